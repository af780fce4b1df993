// The font chooser around the platform's font dialog.
#include "choose_font.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "duv2a/duv2a_color.h"
#include "model/choose_font.h"
#include "dialogs/owner_drawn.h"

namespace {

std::function<int(FontChooserDialog&)> g_hook;
int g_fixedDpi = 0;
QPointer<QWidget> g_owner;

// The colour list: the palette's 16 entries as swatches with their names.
void FillColours(QComboBox* box) {
  static const char* const kNames[16] = {"Black", "Dark red", "Dark green", "Olive", "Navy", "Purple",
                                         "Teal",  "Grey",     "Silver",     "Red",   "Lime", "Yellow",
                                         "Blue",  "Fuchsia",  "Aqua",       "White"};
  for (int i = 0; i < 16; ++i) {
    const uint32_t ref = G__ConvertColor(i);
    QPixmap swatch(24, 12);
    swatch.fill(QColor(int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF)));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 23, 11);
    p.end();
    box->addItem(QIcon(swatch), QApplication::translate("ChooseFont", kNames[i]));
  }
}

}  // namespace

int FontMulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = int64_t(a) * int64_t(b);
  const int64_t half = (c > 0 ? c : -int64_t(c)) / 2;
  const bool negative = (p < 0) != (c < 0);
  const int64_t q = ((p < 0 ? -p : p) + half) / (c > 0 ? c : -int64_t(c));
  return int(negative ? -q : q);
}

int FontHeightToPixels(int height, int dpi) { return -FontMulDiv(height, dpi, 254); }
int FontPointsToHeight(int tenthsOfPoint) { return -FontMulDiv(tenthsOfPoint, 254, 720); }
int FontPixelsToHeight(int pixels, int dpi) { return -FontMulDiv(pixels, 254, dpi); }

int FontChooserDpi() {
  if (g_fixedDpi > 0) return g_fixedDpi;
  QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
  return dpi > 0 ? dpi : 96;
}

void SetFontChooserDpiForTesting(int dpi) { g_fixedDpi = dpi; }
void SetFontChooserHook(std::function<int(FontChooserDialog&)> hook) { g_hook = std::move(hook); }

bool ChooseFontDlg(QWidget* owner, G_TEXTSTYLE* style) {
  if (!style || !QApplication::instance()) return false;
  const int dpi = FontChooserDpi();
  const G_TEXTSTYLE before = *style;
  const QString face = QString::fromLatin1(style->faceName, int(strnlen(style->faceName, sizeof style->faceName)));
  // The dialog works in points: the record's character height (0.1 mm)
  // through the screen's pixels, to the nearest half point.
  const int pixels = std::max(1, std::abs(FontHeightToPixels(style->height, dpi)));
  const double presetPoints = std::max(1.0, std::round(pixels * 72.0 / dpi * 2) / 2);
  QFont initial(face);
  initial.setPointSizeF(presetPoints);
  if (style->weight > 0) initial.setWeight(QFont::Weight(std::clamp(style->weight, 1, 1000)));
  initial.setItalic(style->italic != 0);
  initial.setUnderline(style->underline != 0);
  initial.setStrikeOut(style->strikeOut != 0);

  QDialog dlg(owner);
  dlg.setWindowTitle(QApplication::translate("ChooseFont", "Font"));
  auto* fonts = new QFontDialog(&dlg);
  fonts->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons | QFontDialog::ScalableFonts);
  fonts->setWindowFlags(Qt::Widget);
  fonts->setCurrentFont(initial);
  // What the dialog shows for the record: a face that is not installed
  // shows as the family the platform puts in its place. What the user
  // leaves as shown stays as the record has it.
  const QFont shown = fonts->currentFont();
  // The embedded dialog takes Escape and Enter itself: they end the whole
  // chooser, or it would hide and leave an empty frame.
  QObject::connect(fonts, &QDialog::rejected, &dlg, &QDialog::reject);
  QObject::connect(fonts, &QDialog::accepted, &dlg, &QDialog::accept);
  auto* colours = new QComboBox(&dlg);
  FillColours(colours);
  // The record's colour chooses the entry when it is one of the palette's.
  const int index = G__GetColorIndex(style->color);
  colours->setCurrentIndex(style->color == G__ConvertColor(index) ? index : 0);
  auto* colourRow = new QHBoxLayout;
  auto* colourLabel = new QLabel(QApplication::translate("ChooseFont", "&Colour:"), &dlg);
  colourLabel->setBuddy(colours);
  colourRow->addWidget(colourLabel);
  colourRow->addWidget(colours, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dlg);
  const bool substituted = !face.isEmpty() && shown.family().compare(face, Qt::CaseInsensitive) != 0;
  if (substituted) {
    auto* note = new QLabel(QApplication::translate("ChooseFont",
                                                    "The font \"%1\" is not installed here and shows as \"%2\". "
                                                    "It stays \"%1\" unless you choose another font.")
                                .arg(face, shown.family()),
                            &dlg);
    note->setObjectName(QStringLiteral("substitutedFace"));
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  layout->addWidget(fonts);
  layout->addLayout(colourRow);
  layout->addWidget(buttons);

  FontChooserDialog view{&dlg, fonts, colours};
  const int result = g_hook ? g_hook(view) : dlg.exec();
  if (result != QDialog::Accepted) {
    *style = before;
    return false;
  }
  const QFont chosen = fonts->currentFont();
  if (chosen.family() != shown.family()) {
    std::memset(style->faceName, 0, sizeof style->faceName);
    const QByteArray name = chosen.family().toUtf8();
    std::memcpy(style->faceName, name.constData(), std::min<size_t>(size_t(name.size()), sizeof style->faceName - 1));
  }
  // The size in tenths of a point: a pixel-sized font through the screen.
  const double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize() * 72.0 / dpi;
  if (std::abs(points - shown.pointSizeF()) > 1e-6)
    style->height = FontPointsToHeight(int(std::lround(points * 10)));
  if (chosen.weight() != shown.weight()) style->weight = int32_t(chosen.weight());
  style->italic = chosen.italic() ? 1 : 0;
  style->underline = chosen.underline() ? 1 : 0;
  style->strikeOut = chosen.strikeOut() ? 1 : 0;
  // The colour of the list's position (the dialog's own value is not used).
  style->color = G__ConvertColor(std::max(0, colours->currentIndex()));
  return true;
}

void InstallFontChooser(QWidget* owner) {
  g_owner = owner;
  SetChooseFontEditor([](G_TEXTSTYLE& style) { return ChooseFontDlg(g_owner.data(), &style); });
}
