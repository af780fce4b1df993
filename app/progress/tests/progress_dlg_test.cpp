// The progress dialog on the offscreen platform: the bar's pixels, and a
// real gridding of 5000 points that the user cancels (No, then Yes).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lm_inter/interpol.h"
#include "progress/progress_dlg.h"

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "progress_dlg_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

bool IsBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }
bool IsWhite(QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; }

TEST(ProgressBar, SplitAndTextColours) {
  App();
  CProgressBar bar;
  bar.resize(296, 26);
  bar.Attach(100, 0xFF0000, 0xFFFFFF);
  struct Case {
    uint32_t pos;
    int split;  // first column of the background part
  } cases[] = {{0, 1}, {37, 1 + 37 * 294 / 100}, {100, 295}, {250, 295}};
  for (const Case& c : cases) {
    bar.SetPos(c.pos);
    const QImage img = bar.grab().toImage();
    ASSERT_EQ(img.width(), 296);
    EXPECT_EQ(bar.pos(), std::min(c.pos, 100u));
    // The frame is black; a row just inside it holds no text.
    EXPECT_EQ(img.pixel(0, 10), qRgb(0, 0, 0));
    for (int x = 1; x < 295; ++x) {
      const QRgb px = img.pixel(x, 2);
      if (x < c.split)
        EXPECT_TRUE(IsBlue(px)) << c.pos << " at " << x;
      else
        EXPECT_TRUE(IsWhite(px)) << c.pos << " at " << x;
    }
    // The figures: blue on white right of the split, white on blue left of it.
    int blueOnWhite = 0, whiteOnBlue = 0;
    for (int y = 4; y < 22; ++y)
      for (int x = 100; x < 200; ++x) {
        const QRgb px = img.pixel(x, y);
        if (x >= c.split && !IsWhite(px)) ++blueOnWhite;
        if (x < c.split && !IsBlue(px)) ++whiteOnBlue;
      }
    if (c.pos == 0 || c.pos == 37) {
      EXPECT_GT(blueOnWhite, 10) << c.pos;
    }
    if (c.pos >= 100) {
      EXPECT_GT(whiteOnBlue, 10) << c.pos;
    }
  }
  if (const char* dir = std::getenv("KV_SHOT_DIR")) {
    bar.SetPos(37);
    bar.grab().save(QString(dir) + "/progress-bar-37.png");
  }
}

// Presses a button of whatever the user would see next: the dialog's
// Cancel, or an answer in the question box.
void ClickCancelSoon() {
  QTimer::singleShot(0, [] {
    // Press it once the bar has moved, as a user would.
    CProgressDlg* d = CurrentProgressDialog();
    if (d && d->isVisible() && d->bar()->pos() > 0) {
      if (const char* dir = std::getenv("KV_SHOT_DIR"))
        d->grab().save(QString(dir) + "/progress-dialog.png");
      d->cancelButton()->click();
    } else {
      ClickCancelSoon();
    }
  });
}
std::vector<std::string> g_questions;
// Answers No the first time (and presses Cancel again at the next chance),
// Yes the second time.
void AnswerSoon() {
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      AnswerSoon();
      return;
    }
    g_questions.push_back(box->text().toStdString());
    const bool first = g_questions.size() == 1;
    box->button(first ? QMessageBox::No : QMessageBox::Yes)->click();
    if (first) {
      ClickCancelSoon();
      AnswerSoon();
    }
  });
}

TEST(ProgressDialog, CancelNoThenYesStopsTheGridding) {
  App();
  QWidget main;
  main.resize(400, 300);
  main.show();
  InstallProgressDialog(&main);
  // 5000 scattered points of a smooth surface, Akima on a fine grid.
  const int n = 5000;
  std::vector<double> x(n + 1), y(n + 1), z(n + 1);
  uint32_t seed = 7;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  for (int i = 1; i <= n; ++i) {
    x[size_t(i)] = rnd();
    y[size_t(i)] = rnd();
    z[size_t(i)] = std::sin(6 * x[size_t(i)]) * std::cos(5 * y[size_t(i)]);
  }
  HINTERPOL h = I_Create(2, n, x.data(), y.data(), z.data(), lmdata::ProgressCallback);
  ASSERT_TRUE(h);
  ASSERT_EQ(I_SetGridMinMax(h, 1500, 0, 1, 1500, 0, 1), 1);

  // First Cancel: answered No, the computation goes on with a fresh dialog;
  // second Cancel: answered Yes, the interpolation stops with -2.
  g_questions.clear();
  ClickCancelSoon();
  AnswerSoon();
  EXPECT_EQ(I_Update(h), -2);
  EXPECT_EQ(g_questions, (std::vector<std::string>{"Abort ?", "Abort ?"}));
  EXPECT_EQ(CurrentProgressDialog(), nullptr);
  EXPECT_TRUE(main.isEnabled());
  I_Destroy(h);
  lmdata::SetProgressWindowFactory(nullptr);
}

TEST(ProgressDialog, CancelDisabledGreysTheButton) {
  App();
  QWidget main;
  main.show();
  InstallProgressDialog(&main);
  lmdata::SetProgressCancelDisabled(1);
  EXPECT_EQ(lmdata::ProgressCallback(6, -1), 1);
  CProgressDlg* d = CurrentProgressDialog();
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->cancelButton()->isEnabled());
  EXPECT_FALSE(main.isEnabled());
  d->cancelButton()->setEnabled(true);
  d->cancelButton()->click();  // ignored while cancel is disabled
  EXPECT_EQ(lmdata::ProgressCallback(6, 50), 1);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(lmdata::ProgressCallback(0, -3), 1);
  EXPECT_EQ(CurrentProgressDialog(), nullptr);
  EXPECT_TRUE(main.isEnabled());
  lmdata::SetProgressCancelDisabled(0);
  lmdata::SetProgressWindowFactory(nullptr);
}

}  // namespace
