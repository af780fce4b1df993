// The bases of the program's dialogs and property pages: one number rule
// for numeric fields (the point as decimal separator whatever the locale,
// exponent letters e, E, d and D, at most 29 characters read, |value| up to
// 1e99), the warning box that names a bad field and gives it the focus
// back, spin steps between bounds, F1 help by the dialog's key, and the
// line sample that dialogs share (the colour gradient is the drawing
// library's MakeColorGradient, duv2a/duv2a_color.h).
// A field is the child widget (a QLineEdit) whose object name is its
// control id in decimal.
#pragma once
#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <string>

class QImage;
class QLabel;
class QLineEdit;

// Messages of the number rule, and the messages MessageText knows without a
// language library.
enum : int { IDS_NUMBER_FORMAT = 35004, IDS_NUMBER_RANGE = 35005, IDS_ERROR_CAPTION = 43006, IDS_NAME_EXISTS = 12069 };

// The number rule on a text (its first 29 characters): 0 and *value, or the
// message id 35004 (not a number, or something other than blanks and tabs
// behind it) or 35005 (out of range) and *value 0. An empty or blank text
// is 0.
int ReadNumberRule(const std::string& text, double* value);

// The shared field-error flag of the window-handle reads (-1 after a bad
// field; never cleared by the reads). The help context of the running plain
// dialog is g_plainDialogHelpContext of the help service.
extern int32_t g_fieldErrorFlag;

// The field widget of a control id inside `dialog`, or null.
QLineEdit* DialogField(QWidget* dialog, int id);

class CModalDialog1 : public QDialog {
 public:
  CModalDialog1(int templateId, QWidget* parent);
  int TemplateId() const { return m_template; }

  void GetFieldText(int id, char text[100]);
  double GetDlgItemDouble(int id);
  int32_t GetDlgItemLong(int id);
  double StrToDouble(const std::string& text);
  void SetDlgItemDouble(int id, double value);
  void SetDlgItemLimited(int id, const std::string& text);
  void ShowFieldError(int messageId, int id);
  void StepDlgItemDouble(double* value, int code, int id, double lower, double upper, double step);
  void StepDlgItemDoubleFormat(double* value, int code, int id, const char* format, double lower, double upper,
                               double step);
  void SetDlgItemFormat(int id, const char* format, double value);
  void SetDlgItemInteger(int id, int32_t value);
  // F1: help on the help key, else on the plain dialog's context, else
  // nothing (Qt has no default dialog help).
  void OnCommandHelp();

  int32_t m_errorFlag = 0;
  std::string m_helpKey;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // OK is refused while a field that goes into a document's text holds a
  // character the document cannot keep (document_texts.h).
  void done(int result) override;

 private:
  int m_template;
};

class CPropertyPage1 : public QWidget {
 public:
  CPropertyPage1(int templateId, int captionId, QWidget* parent = nullptr);
  double GetDlgItemDouble(int id);
  void ShowFieldError(int messageId, int id);
  // Clamps to the bound, shows the bound and beeps.
  void StepDlgItemDouble(double* value, int code, int id, const char* format, double lower, double upper,
                         double step);
  void SetDlgItemFormat(int id, const char* format, double value);
  void SetDlgItemInteger(int id, int32_t value);
  int TemplateId() const { return m_template; }

  int32_t m_errorFlag = 0;

 private:
  int m_template;
};

// Window-handle forms for plain dialogs.
double GetDlgItemDouble(QWidget* dialog, int id);
int32_t GetDlgItemLong(QWidget* dialog, int id);
void SetDlgItemDouble(QWidget* dialog, int id, double value);
void SetDlgItemInteger(QWidget* dialog, int id, int32_t value);
void StepDlgItemInteger(int32_t* value, int code, QWidget* dialog, int id, int32_t lower, int32_t upper);

// The beep of refused spin steps (tests count it).
void DialogBeep();
int DialogBeepCount();

// Pen of a line sample: style, width (0.1 mm), colour 0x00BBGGRR.
struct LINESAMPLEPEN {
  int32_t style = 0, width = 1;
  uint32_t color = 0;
};
// The sample drawn through the device layer in 0.1 mm: a line across a
// w x h picture at its vertical middle, 5 pixels in from each side, on the
// background colour (0x00BBGGRR).
QImage LineSampleImage(int w, int h, int dpi, uint32_t background, const LINESAMPLEPEN& pen);
// Shows the sample in the label, on its background.
void DrawLineSample(QLabel* control, const LINESAMPLEPEN& pen);

// The width a top-level window needs so that its title bar shows the whole
// caption: the caption in a bold face of the window's font (title bars
// mostly draw bold) and room for the bar's buttons.
int CaptionWidth(const QWidget* window);
// From now on every dialog that opens is at least as wide as its caption
// needs (the application's event filter; the shell installs it once).
void InstallCaptionFitter();
