// The font chooser: the height conversions between 0.1 mm, pixels and
// points, OK and Cancel on a text-style record, the colour taken from the
// colour list's position, the page model's seam reaching the chooser, and
// the ascending comparison of doubles.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QKeyEvent>

#include <cmath>
#include <cstring>
#include <limits>

#include "duv2a/duv2a_color.h"
#include "gui_test_app.h"
#include "model/choose_font.h"
#include "model/xyz_defaults.h"
#include "shell/choose_font.h"

namespace {

class FontChooser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  // A desktop started earlier in the process leaves its chooser in the
  // model's seam: each case starts from the seam without one.
  void SetUp() override {
    SetChooseFontEditor(nullptr);
    SetFontChooserDpiForTesting(96);
  }
  void TearDown() override {
    SetFontChooserHook(nullptr);
    SetFontChooserDpiForTesting(0);
    SetChooseFontEditor(nullptr);
  }
  static G_TEXTSTYLE Arial(int height) {
    G_TEXTSTYLE s{};
    std::strcpy(s.faceName, "Liberation Sans");
    s.height = height;
    s.weight = 400;
    s.color = G__ConvertColor(12);
    return s;
  }
};

TEST_F(FontChooser, HeightConversions) {
  struct Case {
    int tenths, height;
  } points[] = {{100, -35}, {80, -28}, {120, -42}, {0, 0}, {720, -254}, {95, -34}};
  for (const Case& c : points) EXPECT_EQ(c.height, FontPointsToHeight(c.tenths)) << c.tenths;
  struct Px {
    int height, dpi, pixels;
  } px[] = {{-35, 96, 13}, {-35, 254, 35}, {-50, 96, 19}, {35, 96, -13}, {-35, 120, 17}};
  for (const Px& c : px) {
    EXPECT_EQ(c.pixels, FontHeightToPixels(c.height, c.dpi)) << c.height << " " << c.dpi;
    // Back within rounding.
    EXPECT_NEAR(c.height, FontPixelsToHeight(c.pixels, c.dpi), 2) << c.height << " " << c.dpi;
  }
  // Halves go away from zero, a zero divisor gives -1.
  EXPECT_EQ(2, FontMulDiv(3, 1, 2));
  EXPECT_EQ(-2, FontMulDiv(-3, 1, 2));
  EXPECT_EQ(-1, FontMulDiv(5, 5, 0));
}

TEST_F(FontChooser, TenPointsGiveMinus35AndTheColourOfTheListPosition) {
  G_TEXTSTYLE s = Arial(-50);
  SetFontChooserHook([](FontChooserDialog& d) {
    QFont f = d.fonts->currentFont();
    f.setPointSize(10);
    d.fonts->setCurrentFont(f);
    d.colours->setCurrentIndex(9);
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(ChooseFontDlg(static_cast<QWidget*>(nullptr), &s));
  EXPECT_EQ(-35, s.height);
  EXPECT_EQ(G__ConvertColor(9), s.color);
}

TEST_F(FontChooser, CancelRestoresTheHeightAndKeepsTheColour) {
  for (int height : {-35, -50, -100, -254}) {
    G_TEXTSTYLE s = Arial(height);
    const uint32_t colour = s.color;
    int seenPixels = 0;
    SetFontChooserHook([&](FontChooserDialog& d) {
      // The dialog keeps sizes in points: 96 pixels per inch here.
      const QFont f = d.fonts->currentFont();
      seenPixels = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(f.pointSizeF() * 96 / 72));
      d.colours->setCurrentIndex(3);
      return int(QDialog::Rejected);
    });
    EXPECT_FALSE(ChooseFontDlg(static_cast<QWidget*>(nullptr), &s));
    EXPECT_NEAR(FontHeightToPixels(height, 96), seenPixels, 1) << height;
    EXPECT_NEAR(height, s.height, 2) << height;
    EXPECT_EQ(colour, s.color);
    EXPECT_STREQ("Liberation Sans", s.faceName);
  }
}

TEST_F(FontChooser, EscapeInTheFontListCancelsTheWholeChooser) {
  G_TEXTSTYLE s = Arial(-35);
  bool fontsStayed = false;
  SetFontChooserHook([&](FontChooserDialog& d) {
    d.dialog->setResult(-1);
    d.dialog->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(d.fonts, &escape);
    fontsStayed = !d.fonts->isHidden() || d.dialog->isHidden();
    return d.dialog->result();
  });
  EXPECT_FALSE(ChooseFontDlg(static_cast<QWidget*>(nullptr), &s));
  EXPECT_TRUE(fontsStayed);
  EXPECT_NEAR(-35, s.height, 1);
}

TEST_F(FontChooser, TheModelsSeamReachesTheChooser) {
  // Headless the seam answers Cancel and changes nothing.
  G_TEXTSTYLE s = Arial(-35);
  EXPECT_FALSE(ChooseFontDlg(static_cast<void*>(nullptr), &s));
  EXPECT_EQ(-35, s.height);
  InstallFontChooser(nullptr);
  SetFontChooserHook([](FontChooserDialog& d) {
    QFont f = d.fonts->currentFont();
    f.setPointSize(20);
    d.fonts->setCurrentFont(f);
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(ChooseFontDlg(static_cast<void*>(nullptr), &s));
  EXPECT_EQ(-71, s.height);
}

// A face that is not installed shows as the family put in its place, and
// OK without a change keeps the record's face, size and weight; a family
// the user chooses replaces it.
TEST_F(FontChooser, AFaceTheUserDidNotChangeStaysAsTheRecordHasIt) {
  G_TEXTSTYLE s = Arial(-35);
  std::strcpy(s.faceName, "Face Nowhere Installed");
  s.weight = 0;
  double shownPoints = 0;
  std::string note;
  SetFontChooserHook([&](FontChooserDialog& d) {
    shownPoints = d.fonts->currentFont().pointSizeF();
    if (auto* label = d.dialog->findChild<QLabel*>("substitutedFace")) note = label->text().toStdString();
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(ChooseFontDlg(static_cast<QWidget*>(nullptr), &s));
  EXPECT_STREQ("Face Nowhere Installed", s.faceName);
  EXPECT_EQ(-35, s.height);
  EXPECT_EQ(0, s.weight);
  EXPECT_EQ(10.0, shownPoints);  // -35 is 10 points
  EXPECT_NE(note.find("\"Face Nowhere Installed\" is not installed"), std::string::npos) << note;

  // Another family chosen: the record takes it.
  std::string other;
  SetFontChooserHook([&](FontChooserDialog& d) {
    QFont f = d.fonts->currentFont();
    for (const QString& family : QFontDatabase::families())
      if (family != f.family() && QFontDatabase::isScalable(family)) {
        other = family.toStdString();
        break;
      }
    f.setFamily(QString::fromStdString(other));
    d.fonts->setCurrentFont(f);
    other = d.fonts->currentFont().family().toStdString();
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(ChooseFontDlg(static_cast<QWidget*>(nullptr), &s));
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(other.substr(0, sizeof s.faceName - 1), std::string(s.faceName));
  EXPECT_EQ(-35, s.height);
}

TEST_F(FontChooser, CompareDoublesAscendsAndTreatsNaNAsEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, b;
    int want;
  } cases[] = {{1, 2, -1}, {2, 1, 1}, {3, 3, 0}, {nan, 1, 0}, {1, nan, 0}, {nan, nan, 0},
               {-0.0, 0.0, 0}, {-INFINITY, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.want, CompareDoubles(&c.a, &c.b)) << c.a << " " << c.b;
}

}  // namespace
