// Dialog bases: the number rule and the texts of numbers, field errors,
// spin steps, help, line sample and colour gradient.
#include "dialog_bases.h"
#include "document_texts.h"
#include "number_texts.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "gdi/gdi.h"
#include "app_help.h"
#include "dialog_template.h"
#include "shell_base.h"

// Moves numbers between text fields and variables for three kinds of window: modal dialogs,
// property pages and plain dialogs reached through a widget pointer. A read goes from the field's
// text through one scanner, which works in the point-decimal syntax, and then through the rule
// that rejects trailing characters and values out of range. Modal dialogs and pages report a bad
// field at once and keep the verdict in their own flag, while plain dialogs share this one and
// show no message. Writes format the value and set the field's length limit along with the text.
// The rest picks number texts that stay distinct within a group, draws line samples and widens
// dialogs to fit their captions.
int32_t g_fieldErrorFlag = 0;

namespace {

int g_beeps = 0;

// The buffer holds 255 characters and longer text is cut. A value of 1e99 under "%lf" takes 107:
// 100 digits, the point and six decimals.
std::string Format(const char* format, double value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::string GText(double v, int digits) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

double ReadBack(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The fewest significant digits (6, as "%g", up to 17) whose "%g" text
// reads back as v.
int RoundTripDigits(double v) {
  if (!std::isfinite(v)) return 6;
  for (int p = 6; p < 17; ++p)
    if (ReadBack(GText(v, p)) == v) return p;
  return 17;
}

// The digits (6 to 15) of the short decimal v stands for: 15 significant
// digits tell apart every two numbers a user types or an axis steps to, and
// what lies beyond them is the noise of binary arithmetic (three steps of
// 0.1 make 0.30000000000000004, which this reads as 0.3).
int ShortDigits(double v) {
  // Infinities and NaN get the minimum, because NaN never compares equal to itself and the search
  // below would run to its end for nothing.
  if (!std::isfinite(v)) return 6;
  // The target is v rounded to 15 digits, not v itself. For 0.30000000000000004 it is 0.3, so the
  // search stops at 6 digits, where RoundTripDigits would need 17.
  const double decimal = ReadBack(GText(v, 15));
  for (int p = 6; p < 15; ++p)
    if (ReadBack(GText(v, p)) == decimal) return p;
  return 15;
}

// The decimal exponent of v as "%e" writes it (0 for 0 and non-finite).
int DecimalExponent(double v) {
  if (!std::isfinite(v) || v == 0) return 0;
  char buf[40];
  // Taking the exponent from the printed text avoids the rounding of a logarithm near powers of
  // ten. For 1000000 the text ends in "e+06", which atoi reads as 6.
  std::snprintf(buf, sizeof buf, "%.16e", v);
  const char* e = std::strchr(buf, 'e');
  return e ? std::atoi(e + 1) : 0;
}

}  // namespace

// Returns one text per value, in the order given. Digits are first chosen for each value alone,
// then raised for pairs that would read alike, and last the whole group decides whether large
// numbers are written out.
std::vector<std::string> DistinctNumberTexts(const std::vector<double>& values) {
  const size_t n = values.size();
  std::vector<int> digits(n);
  for (size_t i = 0; i < n; ++i) digits[i] = ShortDigits(values[i]);
  // Different numbers whose short decimals read alike keep every digit
  // that tells them apart.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      // Equal values may share a text, and non-finite ones have no digits to add.
      if (values[i] == values[j] || !std::isfinite(values[i]) || !std::isfinite(values[j])) continue;
      if (ReadBack(GText(values[i], digits[i])) != ReadBack(GText(values[j], digits[j]))) continue;
      // With 1 and 1.0000000000000002, both start at 6 digits and read as 1. The first still needs
      // only 6, the second rises to 17, and the texts become "1" and "1.0000000000000002".
      digits[i] = std::max(digits[i], RoundTripDigits(values[i]));
      digits[j] = std::max(digits[j], RoundTripDigits(values[j]));
    }
  int group = 6;
  for (int d : digits) group = std::max(group, d);
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Where "%g" loses digits of the group, its whole numbers are written
    // out in full rather than in exponent form.
    const int e = DecimalExponent(values[i]);
    // "%g" switches to exponent form once the exponent reaches the digit count, so e + 1 digits
    // keep a number written out. Beside 0.1234567, which needs 7 digits, 1000000 becomes
    // "1000000"; alone it stays "1e+06". The bound on e keeps the count within the 17 digits a
    // double can use.
    out.push_back(GText(values[i], std::max(digits[i], group > 6 && e >= 0 && e < 17 ? e + 1 : 0)));
  }
  return out;
}

std::string DistinctNumberText(double value) { return DistinctNumberTexts({value}).front(); }

namespace {

// The longest leading number of the syntax [ws][+|-][digits][.digits]
// [{e|E|d|D}[+|-]digits]; its end, and the value through *value (0 without
// digits). *range is set when the value lies outside what a double holds.
size_t ScanNumber(const std::string& s, double* value, bool* range) {
  *value = 0;
  *range = false;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
    ++i;
  // Without digits the scan ends here, before any sign. Blank text therefore ends at its own end
  // and passes as 0, while a lone "-" leaves a character behind for the caller to reject.
  const size_t start = i;
  std::string text;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) text += s[i++];
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) text += s[i++], ++digits;
  if (i < s.size() && s[i] == '.') {
    size_t j = i + 1;
    size_t frac = 0;
    std::string part = ".";
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) part += s[j++], ++frac;
    // A point counts only with a digit on at least one side, so "5." and ".5" are numbers and "."
    // is not.
    if (digits + frac > 0) {
      text += part;
      digits += frac;
      i = j;
    }
  }
  if (digits == 0) return start;  // no number: nothing is taken
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    size_t j = i + 1;
    // The letter is normalised to e because from_chars does not know d or D: "1d3" is parsed as
    // "1e3".
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
    size_t ed = 0;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) exp += s[j++], ++ed;
    // An exponent letter without digits is not taken. For "1e" the scan ends at the e with the
    // value 1, and ReadNumberRule then reports a format error.
    if (ed > 0) {
      text += exp;
      i = j;
    }
  }
  const char* b = text.c_str();
  // from_chars accepts a leading minus but not a leading plus.
  if (*b == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(b, text.c_str() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    *range = true;
    v = 0;
  }
  *value = v;
  return i;
}

}  // namespace

// Applies the scan to a whole field, where only blanks and tabs may follow the number. The format
// is checked before the range, so "1e400x" reports the format and "1e400" the range.
int ReadNumberRule(const std::string& full, double* value) {
  const std::string text = full.substr(0, 29);
  bool range = false;
  double v = 0;
  size_t end = ScanNumber(text, &v, &range);
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  *value = 0;
  if (end < text.size()) return IDS_NUMBER_FORMAT;
  if (range) return IDS_NUMBER_RANGE;
  // This limit is narrower than that of a double: 1e99 passes, while 1e100 parses correctly and is
  // still refused.
  if (v > 1e99 || v < -1e99) return IDS_NUMBER_RANGE;
  *value = v;
  return 0;
}

// Only the low 16 bits of the id form the object name looked up.
QLineEdit* DialogField(QWidget* dialog, int id) {
  return dialog ? dialog->findChild<QLineEdit*>(QString::number(id & 0xFFFF)) : nullptr;
}

namespace {

std::string FieldText(QWidget* dialog, int id) {
  QLineEdit* f = DialogField(dialog, id);
  // A missing field reads as empty text, which the number rule accepts as 0 without an error.
  return f ? f->text().toStdString() : std::string();
}

void SetField(QWidget* dialog, int id, const std::string& text, int limit) {
  QLineEdit* f = DialogField(dialog, id);
  if (!f) return;
  // The limit is set before the text because QLineEdit cuts to the maximum length in force when
  // setText runs.
  f->setMaxLength(limit);
  f->setText(QString::fromStdString(text));
}

// The message texts when no language library answers.
std::string MessageText(int id) {
  // The resource text wins; the built-in English is used only when that is empty. An id not listed
  // below then gives an empty string.
  std::string s = ResString(unsigned(id));
  if (!s.empty()) return s;
  switch (id) {
    case IDS_NUMBER_FORMAT:
      return "The number format should have the following form:\n\t[+|-][Digits][.Digits][{d|D|e|E}[+|-]Digits]";
    case IDS_NUMBER_RANGE: return "The value is either too big or too small.";
    case IDS_ERROR_CAPTION: return "Error";
    case IDS_NAME_EXISTS: return "Name exists";
    default: return s;
  }
}

void FieldError(QWidget* dialog, int messageId, int id) {
  std::string text = MessageText(messageId);
  if (text.size() > 255) text.resize(255);
  AppMessageBox(dialog, text, MB_OK | MB_ICONWARNING, MessageText(IDS_ERROR_CAPTION));
  // The focus moves after the message call, so the user returns to the field that failed.
  if (QLineEdit* f = DialogField(dialog, id)) f->setFocus();
}

// Reads a field by the number rule with the message; the flag and value.
double ReadField(QWidget* dialog, int id, int32_t* flag) {
  // The flag is rewritten by each read, -1 or 0, so a good field clears the verdict of an earlier
  // bad one. Callers that read several fields must test it after each. A bad field also returns
  // 0.0, which only the flag tells apart from a typed 0.
  double v = 0;
  const int message = ReadNumberRule(FieldText(dialog, id), &v);
  if (message) {
    FieldError(dialog, message, id);
    *flag = -1;
    return 0.0;
  }
  *flag = 0;
  return v;
}

}  // namespace

void DialogBeep() {
  ++g_beeps;
  QApplication::beep();
}

int DialogBeepCount() { return g_beeps; }

// ---- modal dialogs --------------------------------------------------------------

CModalDialog1::CModalDialog1(int templateId, QWidget* parent) : QDialog(parent), m_template(templateId) {
  LoadDialogTemplate(templateId, this);
}

void CModalDialog1::GetFieldText(int id, char text[100]) {
  const std::string s = FieldText(this, id);
  // The "%s" keeps percent signs in the user's text from acting as a format. The result is cut to
  // 99 bytes plus the terminating zero.
  std::snprintf(text, 100, "%s", s.c_str());
}

double CModalDialog1::GetDlgItemDouble(int id) { return ReadField(this, id, &m_errorFlag); }

int32_t CModalDialog1::GetDlgItemLong(int id) {
  const double v = ReadField(this, id, &m_errorFlag);
  // Counts and sizes lie well inside; beyond, the nearest 32-bit value.
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  // Converting a double outside the 32-bit range is undefined in C++, so both ends are caught
  // before the cast.
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. A bad field arrives
  // here as 0.
  return int32_t(v);
}

// Sets the same flag as the field reads, but shows no message and moves no focus, so the caller
// has to report the error.
double CModalDialog1::StrToDouble(const std::string& text) {
  double v = 0;
  m_errorFlag = ReadNumberRule(text, &v) ? -1 : 0;
  return m_errorFlag ? 0.0 : v;
}

void CModalDialog1::SetDlgItemDouble(int id, double value) { SetField(this, id, Format("%g", value), 30); }
void CModalDialog1::SetDlgItemLimited(int id, const std::string& text) { SetField(this, id, text, 99); }
void CModalDialog1::ShowFieldError(int messageId, int id) { FieldError(this, messageId, id); }
void CModalDialog1::SetDlgItemFormat(int id, const char* format, double value) {
  SetField(this, id, Format(format, value), 30);
}
void CModalDialog1::SetDlgItemInteger(int id, int32_t value) { SetField(this, id, std::to_string(value), 30); }

void CModalDialog1::StepDlgItemDouble(double* value, int code, int id, double lower, double upper, double step) {
  // "%lf" writes six decimals, so a step to 0.5 shows "0.500000".
  StepDlgItemDoubleFormat(value, code, id, "%lf", lower, upper, step);
}

void CModalDialog1::StepDlgItemDoubleFormat(double* value, int code, int id, const char* format, double lower,
                                            double upper, double step) {
  // Code 0 steps up and code 1 down; other codes change nothing.
  if (code != 0 && code != 1) return;
  const double candidate = code == 0 ? *value + step : *value - step;
  // A step past the bound is refused whole. With 9.5, a step of 1 and an upper bound of 10, the
  // value and the field stay as they are and only the beep follows. Only the bound in the
  // direction of the step is tested, so a value below the lower bound can still climb.
  if ((code == 0 && candidate > upper) || (code == 1 && candidate < lower)) {
    DialogBeep();
    return;
  }
  *value = candidate;
  SetField(this, id, Format(format, candidate), 30);
}

void CModalDialog1::OnCommandHelp() {
  if (!m_helpKey.empty()) {
    ShowHelpKeyword(m_helpKey.c_str());
    return;
  }
  // A context of 0 means that none is set, and F1 then does nothing.
  if (g_plainDialogHelpContext) AppWinHelp(0x20000 + g_plainDialogHelpContext, HELP_CONTEXT);
}

void CModalDialog1::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    OnCommandHelp();
    // F1 ends here; other keys go on to QDialog, which handles Enter and Escape.
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---- property pages ---------------------------------------------------------------

void CModalDialog1::done(int result) {
  // QDialog's accept and reject both end in done, so this one check covers OK. Returning without
  // the base call keeps the dialog open, and other results skip the check so that Cancel still
  // works.
  if (result == QDialog::Accepted && !DocumentTextsHeld(this, m_template)) return;
  QDialog::done(result);
}

CPropertyPage1::CPropertyPage1(int templateId, int captionId, QWidget* parent)
    : QWidget(parent), m_template(templateId) {
  LoadDialogTemplate(templateId, this);
  // A caption id of 0 leaves the window title untouched.
  if (captionId) setWindowTitle(QString::fromStdString(ResString(unsigned(captionId))));
}

double CPropertyPage1::GetDlgItemDouble(int id) { return ReadField(this, id, &m_errorFlag); }
void CPropertyPage1::ShowFieldError(int messageId, int id) { FieldError(this, messageId, id); }
void CPropertyPage1::SetDlgItemFormat(int id, const char* format, double value) {
  SetField(this, id, Format(format, value), 30);
}
void CPropertyPage1::SetDlgItemInteger(int id, int32_t value) { SetField(this, id, std::to_string(value), 30); }

void CPropertyPage1::StepDlgItemDouble(double* value, int code, int id, const char* format, double lower,
                                       double upper, double step) {
  if (code != 0 && code != 1) return;
  double candidate = code == 0 ? *value + step : *value - step;
  const bool beyond = (code == 0 && candidate > upper) || (code == 1 && candidate < lower);
  // Unlike the modal dialog, a page moves to the bound: 9.5 plus 1 under an upper bound of 10
  // becomes 10, is shown, and then beeps.
  if (beyond) candidate = code == 0 ? upper : lower;
  *value = candidate;
  SetField(this, id, Format(format, candidate), 30);
  if (beyond) DialogBeep();
}

// ---- plain dialogs ---------------------------------------------------------------

double GetDlgItemDouble(QWidget* dialog, int id) {
  const std::string text = FieldText(dialog, id).substr(0, 29);
  double v = 0;
  bool range = false;
  size_t end = ScanNumber(text, &v, &range);
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  // The flag is only ever set here, so a caller must clear it before a series of reads and can
  // test it once at the end. The leading number is still returned: "12abc" gives 12 with the flag
  // at -1.
  if (end < text.size()) g_fieldErrorFlag = -1;
  return v;
}

int32_t GetDlgItemLong(QWidget* dialog, int id) {
  const std::string text = FieldText(dialog, id).substr(0, 29);
  double v = 0;
  bool range = false;
  // The end of the scan is ignored, so "12abc" gives 12 and the shared flag stays untouched.
  ScanNumber(text, &v, &range);
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

void SetDlgItemDouble(QWidget* dialog, int id, double value) { SetField(dialog, id, Format("%g", value), 30); }
void SetDlgItemInteger(QWidget* dialog, int id, int32_t value) { SetField(dialog, id, std::to_string(value), 30); }

void StepDlgItemInteger(int32_t* value, int code, QWidget* dialog, int id, int32_t lower, int32_t upper) {
  if (code == 0) {
    // The bound is compared before the value changes, so the increment cannot overflow even with
    // the largest 32-bit upper bound.
    if (*value >= upper) {
      DialogBeep();
      return;
    }
    ++*value;
  } else if (code == 1) {
    if (*value <= lower) {
      DialogBeep();
      return;
    }
    --*value;
  } else {
    return;
  }
  SetField(dialog, id, std::to_string(*value), 30);
}

// ---- drawing -----------------------------------------------------------------------

QImage LineSampleImage(int w, int h, int dpi, uint32_t background, const LINESAMPLEPEN& pen) {
  // The line starts and ends 5 pixels from the sides, so a width of 10 or less leaves nothing to
  // draw. The result is then a null image.
  if (w <= 10 || h <= 0) return QImage();
  GdiImageDC dc(w, h, dpi > 0 ? dpi : 96, background);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  GdiPoint p[2] = {{5, h / 2}, {w - 5, h / 2}};
  // The end points are in pixels and are converted after the map mode is set, since the pen width
  // and the drawing calls use units of 0.1 mm.
  dc.DPtoLP(p, 2);
  GdiPen line;
  line.style = uint32_t(pen.style);
  line.width = pen.width;
  line.color = pen.color;
  dc.SelectPen(line);
  dc.MoveTo(p[0].x, p[0].y);
  dc.LineTo(p[1].x, p[1].y);
  // This QImage constructor only wraps the pixels of dc, which is destroyed on return. The copy
  // gives the result its own memory.
  return QImage(dc.Bits(), w, h, dc.BytesPerLine(), QImage::Format_RGB32).copy();
}

void DrawLineSample(QLabel* control, const LINESAMPLEPEN& pen) {
  if (!control) return;
  // The label's own background is used so that the sample blends into the dialog.
  const QColor bg = control->palette().color(control->backgroundRole());
  const QImage img = LineSampleImage(control->width(), control->height(), control->logicalDpiX(),
                                     GdiRGB(bg.red(), bg.green(), bg.blue()), pen);
  control->setPixmap(QPixmap::fromImage(img));
  control->update();
}


int CaptionWidth(const QWidget* window) {
  QFont bold = window->font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  // The window's icon and its three buttons, each about as wide as the bar is
  // high, and the bar's margins.
  const int button = fm.height() + 8;
  // The four squares stand for the icon and three buttons. With a font height of 16 each is 24
  // wide, so the caption gets 96 + 24 = 120 pixels of extra room.
  return fm.horizontalAdvance(window->windowTitle()) + 4 * button + 24;
}

namespace {

// Widens each dialog as it first shows, after its layout chose its size.
class CaptionFitter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // As an application filter this sees the events of every object, so the cheap type test comes
    // first. Each path returns false, which lets the event go on to its receiver.
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow() || dialog->windowTitle().isEmpty()) return false;
    const int need = CaptionWidth(dialog);
    // A dialog whose maximum width is below the need keeps its size, so fixed narrow dialogs are
    // not forced wider.
    if (dialog->width() < need && dialog->maximumWidth() >= need) dialog->resize(need, dialog->height());
    // The raised minimum also stops the user from later shrinking the dialog until its caption is
    // cut.
    if (dialog->minimumWidth() < need && dialog->maximumWidth() >= need) dialog->setMinimumWidth(need);
    return false;
  }
};

}  // namespace

void InstallCaptionFitter() {
  static CaptionFitter* fitter = nullptr;
  // Repeated calls install nothing more. A call made before the application object exists does
  // nothing and leaves a later call free to install the filter.
  if (fitter || !qApp) return;
  // The application object is the parent and so owns the filter.
  fitter = new CaptionFitter(qApp);
  qApp->installEventFilter(fitter);
}
