// Dialog bases: the number rule as a table, field errors with the focus
// back, spin steps at the bounds, the plain-dialog reads, help and the
// colour gradient.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "dialogs/dialog_bases.h"
#include "dialogs/number_texts.h"
#include "dialogs/app_help.h"
#include "dialogs/shell_base.h"
#include "duv2a/duv2a_color.h"

namespace {

// Exercises the number parsing, spin steps, help calls and colour helpers of the dialog bases on
// real widgets. A single QApplication serves the suite, and for the length of a test message boxes
// go to a script that stores the text in boxes_ and answers OK, so nothing waits for a user. The
// error flag, help context, beep count and help log are process-wide; tests therefore reset them
// or compare with a count taken beforehand.
class DialogBases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object per process, and another suite may have made it already.
    if (!QCoreApplication::instance()) {
      // QApplication keeps references to argc and argv for its whole life, so they must outlast
      // this function; hence the statics.
      static int argc = 1;
      static char arg0[] = "shell_tests";
      static char* argv[] = {arg0, nullptr};
      new QApplication(argc, argv);
    }
  }
  void SetUp() override {
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes_.push_back(text);
      return IDOK;
    });
  }
  // The script captures this fixture, so it has to go before the fixture is destroyed.
  void TearDown() override { SetMessageBoxScript(nullptr); }
  // A field with control id 1001 (and 1002) in the widget.
  static QLineEdit* AddField(QWidget* w, int id) {
    // The first field creates the layout and later ones join it.
    if (!w->layout()) new QVBoxLayout(w);
    auto* e = new QLineEdit(w);
    // The dialog functions find a field by its id through this object name.
    e->setObjectName(QString::number(id));
    w->layout()->addWidget(e);
    return e;
  }
  std::vector<std::string> boxes_;
};

TEST_F(DialogBases, NumberRuleTable) {
  const struct {
    const char* text;
    int message;
    double value;
  } cases[] = {{"12.5", 0, 12.5},          {" 12.5\t", 0, 12.5},       {"\t12.5  ", 0, 12.5},
               {"12,5", 35004, 0},         {"2d3", 0, 2000},           {"2D3", 0, 2000},
               {"-1.5E-2", 0, -0.015},     {"1e99", 0, 1e99},          {"-1e99", 0, -1e99},
               {"1.0000001e99", 35005, 0}, {"1e999", 35005, 0},        {"", 0, 0},
               {"   ", 0, 0},              {"abc", 35004, 0},          {".5", 0, 0.5},
               {"5.", 0, 5},               {"+7", 0, 7},               {"1e", 35004, 0},
               {"1 2", 35004, 0},          {"12.5x", 35004, 0}};
  for (const auto& c : cases) {
    // Starting from -1 proves that the rule writes a value in every row, including 0 for refused
    // and for blank text. Message 35004 stands for a malformed number and 35005 for one beyond
    // 1e99 in size.
    double v = -1;
    EXPECT_EQ(c.message, ReadNumberRule(c.text, &v)) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(c.value, v) << "'" << c.text << "'";
  }
  // Only 29 characters are read: the 30th and later never count.
  double v = 0;
  // The x is character 30; if it were read, the text would be refused like "12.5x" above.
  EXPECT_EQ(0, ReadNumberRule(std::string(29, '1') + "x", &v));
  EXPECT_DOUBLE_EQ(11111111111111111111111111111.0, v);
}

// Numbers as the short decimals they stand for, yet never two different
// numbers of a group alike.
TEST(NumberTexts, ShortDecimalsThatStayDistinct) {
  // The sum 0.1 + 0.1 + 0.1 is a double slightly above 0.3. Alone it shows as "0.3", but next to a
  // true 0.3 it needs all 17 digits to stay distinct. Equal values, such as the two zeros, may
  // share a text.
  const struct {
    std::vector<double> values;
    std::vector<std::string> texts;
  } cases[] = {
      {{0.1 + 0.1 + 0.1}, {"0.3"}},
      {{0, 0.1 + 0.1 + 0.1, 0.1, 0, 0.1 + 0.1 + 0.1}, {"0", "0.3", "0.1", "0", "0.3"}},
      {{1765000000, 1765000020}, {"1765000000", "1765000020"}},
      {{1765000000.0000002, 1765000020}, {"1765000000", "1765000020"}},
      {{0.3, 0.1 + 0.1 + 0.1}, {"0.3", "0.30000000000000004"}},
      {{1, 2.5, 1e-7, 123456789}, {"1", "2.5", "1e-07", "123456789"}},
      {{0, 1e20, -4.25}, {"0", "1e+20", "-4.25"}},
      {{1.0 / 3}, {"0.333333333333333"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DistinctNumberTexts(c.values), c.texts) << c.texts.back();
}

TEST_F(DialogBases, BadFieldShowsTheMessageAndGetsTheFocus) {
  CModalDialog1 dlg(115, nullptr);
  QLineEdit* a = AddField(&dlg, 1001);
  QLineEdit* b = AddField(&dlg, 1002);
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  // Focus starts on the other field, so finding it on a later proves that the error moved it. The
  // window was made active first because hasFocus() is false in an inactive one.
  b->setFocus();
  a->setText("12,5");
  EXPECT_DOUBLE_EQ(0.0, dlg.GetDlgItemDouble(1001));
  EXPECT_EQ(-1, dlg.m_errorFlag);
  ASSERT_EQ(1u, boxes_.size());
  // Position 0 means the message begins with this sentence; the rest is left open.
  EXPECT_EQ(0u, boxes_[0].find("The number format should have the following form:"));
  QApplication::processEvents();
  EXPECT_TRUE(a->hasFocus());
  EXPECT_EQ("12,5", a->text().toStdString());
  a->setText("2d3");
  EXPECT_DOUBLE_EQ(2000.0, dlg.GetDlgItemDouble(1001));
  EXPECT_EQ(0, dlg.m_errorFlag);
  a->setText("-3.9");
  // Conversion to long cuts toward zero; rounding down would give -4.
  EXPECT_EQ(-3, dlg.GetDlgItemLong(1001));
  a->setText("1e999");
  EXPECT_EQ(0, dlg.GetDlgItemLong(1001));
  EXPECT_EQ("The value is either too big or too small.", boxes_.back());
  EXPECT_DOUBLE_EQ(1.5, dlg.StrToDouble("1.5"));
  EXPECT_EQ(0, dlg.m_errorFlag);
  dlg.SetDlgItemDouble(1002, 0.25);
  EXPECT_EQ("0.25", b->text().toStdString());
  // A new QLineEdit takes 32767 characters, so 30 shows that the dialog calls set a limit.
  EXPECT_EQ(30, b->maxLength());
}

TEST_F(DialogBases, SpinStepsAtTheBound) {
  CModalDialog1 dlg(115, nullptr);
  QLineEdit* f = AddField(&dlg, 1001);
  f->setText("9.5");
  double v = 9.5;
  int beeps = DialogBeepCount();
  // One step up from 9.5 would be 10.5, past the bound of 10. The modal dialog refuses the step,
  // beeps and leaves value and text alone.
  dlg.StepDlgItemDouble(&v, 0, 1001, 0, 10, 1);
  EXPECT_DOUBLE_EQ(9.5, v);
  EXPECT_EQ(beeps + 1, DialogBeepCount());
  EXPECT_EQ("9.5", f->text().toStdString());
  dlg.StepDlgItemDouble(&v, 1, 1001, 0, 10, 1);
  EXPECT_DOUBLE_EQ(8.5, v);
  EXPECT_EQ("8.500000", f->text().toStdString());
  dlg.StepDlgItemDouble(&v, 5, 1001, 0, 10, 1);  // other codes change nothing
  EXPECT_DOUBLE_EQ(8.5, v);

  CPropertyPage1 page(200, 0);
  QLineEdit* g = AddField(&page, 1001);
  double p = 9.5;
  beeps = DialogBeepCount();
  // The property page treats the same step differently: it stops at the bound, 10, and still
  // beeps. It also takes a format, hence "10" rather than six decimals.
  page.StepDlgItemDouble(&p, 0, 1001, "%g", 0, 10, 1);
  EXPECT_DOUBLE_EQ(10.0, p);
  EXPECT_EQ("10", g->text().toStdString());
  EXPECT_EQ(beeps + 1, DialogBeepCount());

  int32_t n = 3;
  beeps = DialogBeepCount();
  // Code 1 would go from 3 to 2, below the lower bound, so the integer stays and a beep is
  // counted.
  StepDlgItemInteger(&n, 1, &page, 1001, 3, 9);
  EXPECT_EQ(3, n);
  EXPECT_EQ(beeps + 1, DialogBeepCount());
  StepDlgItemInteger(&n, 0, &page, 1001, 3, 9);
  EXPECT_EQ(4, n);
  EXPECT_EQ("4", g->text().toStdString());
}

TEST_F(DialogBases, PlainDialogReads) {
  QWidget w;
  QLineEdit* f = AddField(&w, 1001);
  f->setText("5e9");
  // The free functions differ from the dialog's members: too large a number is clamped to the
  // 32-bit range, trailing letters are ignored, and no message box appears.
  EXPECT_EQ(2147483647, GetDlgItemLong(&w, 1001));
  f->setText("-5e9");
  EXPECT_EQ(-2147483647 - 1, GetDlgItemLong(&w, 1001));
  f->setText("7.9xyz");
  EXPECT_EQ(7, GetDlgItemLong(&w, 1001));
  // Cleared by hand because the flag is global and a read never clears it.
  g_fieldErrorFlag = 0;
  f->setText("2.5 \t");
  EXPECT_DOUBLE_EQ(2.5, GetDlgItemDouble(&w, 1001));
  EXPECT_EQ(0, g_fieldErrorFlag);
  f->setText("2,5");
  GetDlgItemDouble(&w, 1001);
  EXPECT_EQ(-1, g_fieldErrorFlag);
  f->setText("3");
  GetDlgItemDouble(&w, 1001);
  EXPECT_EQ(-1, g_fieldErrorFlag);  // never cleared by a read
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(DialogBases, HelpByKeyThenByContext) {
  CModalDialog1 dlg(115, nullptr);
  const int before = HelpCallLog().keywords;
  dlg.m_helpKey = "Data=>Interpolation";
  dlg.OnCommandHelp();
  EXPECT_EQ(before + 1, HelpCallLog().keywords);
  EXPECT_STREQ("Data=>Interpolation", HelpCallLog().lastKeyword);
  dlg.m_helpKey.clear();
  g_plainDialogHelpContext = 126;
  dlg.OnCommandHelp();
  // Without a key, help falls back to the context number: 0x20000 + 126 = 0x2007E.
  EXPECT_EQ(0x20000u + 126, HelpCallLog().lastData);
  EXPECT_EQ(unsigned(HELP_CONTEXT), HelpCallLog().lastCommand);
  g_plainDialogHelpContext = 0;
}

TEST_F(DialogBases, ColourGradientAndLineSample) {
  uint32_t c[3] = {7, 7, 7};
  MakeColorGradient(0x000000, 0x0000FF, c, 2);
  EXPECT_EQ(0u, c[0]);
  EXPECT_EQ(0xFFu, c[1]);
  MakeColorGradient(0x000000, 0x0000FF, c, 3);
  EXPECT_EQ(0u, c[0]);
  // Red sits in the low byte. The midpoint is 255 / 2 = 127.5, cut to 127.
  EXPECT_EQ(127u, c[1]);  // red 127, green 0, blue 0
  EXPECT_EQ(0xFFu, c[2]);
  // A 1 mm red line across a 100 x 20 sample at 254 dpi (10 pixels).
  LINESAMPLEPEN pen;
  pen.width = 10;
  pen.color = 0x0000FF;
  const QImage img = LineSampleImage(100, 20, 254, 0xFFFFFF, pen);
  ASSERT_FALSE(img.isNull());
  // Setting the alpha bits on the pixel limits the comparison to red, green and blue. The 10-pixel
  // band is centred on row 10, so row 6 is inside it and row 1 is not.
  EXPECT_EQ(qRgb(255, 0, 0), img.pixel(50, 10) | 0xFF000000);
  EXPECT_EQ(qRgb(255, 0, 0), img.pixel(50, 6) | 0xFF000000);
  EXPECT_EQ(qRgb(255, 255, 255), img.pixel(50, 1) | 0xFF000000);
  // A thin line starts 5 pixels in.
  pen.width = 1;
  const QImage thin = LineSampleImage(100, 20, 254, 0xFFFFFF, pen);
  EXPECT_EQ(qRgb(255, 255, 255), thin.pixel(1, 10) | 0xFF000000);
  EXPECT_NE(qRgb(255, 255, 255), thin.pixel(20, 10) | 0xFF000000);
}

}  // namespace
