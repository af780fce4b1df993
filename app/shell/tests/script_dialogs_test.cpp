// The 3D view and 3D box dialogs as their openers use them: the Assign
// button and its apply target, typed values far outside their ranges, the
// preview after a resize, the box lengths in the diagram's hundredths of a
// centimetre; the add-in list with texts missing, and the date/time format
// list opened from the axis dialog. With KV_SHOT_DIR set
// the dialogs are saved there as pictures to look at.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagram/axes.h"
#include "dialog_driver.h"
#include "dialogs/axis_dialogs.h"
#include "dialogs/options_dialog.h"
#include "model/axis_data.h"
#include "model/date_formats.h"
#include "dialogs/script_dialogs.h"
#include "sheet_fixture.h"

namespace {

class ScriptDialogs : public SheetFixture {
 protected:
  static void Shot(QWidget* w, const char* name) {
    if (const char* dir = std::getenv("KV_SHOT_DIR"))
      w->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }
};

// The horizontal extent (cm) of the preview's eleven points as last drawn.
double PreviewWidth(const C3dAnsichtDlg& d) {
  const std::vector<double>& p = d.PreviewPoints();
  if (p.size() != 22) return 0;
  double lo = p[0], hi = p[0];
  for (size_t i = 0; i < p.size(); i += 2) lo = std::min(lo, p[i]), hi = std::max(hi, p[i]);
  return hi - lo;
}

int RedPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == QColor(255, 0, 0);
  return n;
}

}  // namespace

// "&Assign" is for openers with a diagram: disabled without an apply
// target, it hands the values as they stand to the target.
TEST_F(ScriptDialogs, AssignCallsTheApplyTargetOnly) {
  C3dAnsichtDlg dlg(1, 2, 30, 55, nullptr);
  EXPECT_FALSE(dlg.AssignButton()->isEnabled());
  dlg.AssignButton()->click();  // disabled: nothing to call
  std::vector<double> seen;
  dlg.SetApplyTarget([&] { seen = {double(dlg.Projection()), dlg.Distance(), dlg.Elevation(), dlg.Rotation()}; });
  EXPECT_TRUE(dlg.AssignButton()->isEnabled());
  dlg.ElevationField()->setText("60");
  emit dlg.ElevationField()->textEdited("60");
  dlg.ProjectionButton(0)->setChecked(true);
  dlg.AssignButton()->click();
  EXPECT_EQ(seen, (std::vector<double>{0, 2, 60, 55}));
  dlg.SetApplyTarget(nullptr);
  EXPECT_FALSE(dlg.AssignButton()->isEnabled());
}

// A script may hand any numbers: they come back as they were unless
// edited, and the bars stand at their nearer ends.
TEST_F(ScriptDialogs, ViewValuesOutsideEveryRangeOpenTheDialog) {
  C3dAnsichtDlg dlg(1, std::nan(""), -1e300, 1e300, nullptr);
  EXPECT_EQ(dlg.ElevationBar()->value(), 0);
  EXPECT_EQ(dlg.RotationBar()->value(), 360);
  EXPECT_TRUE(std::isnan(dlg.Distance()));
  EXPECT_EQ(dlg.Elevation(), -1e300);
  dlg.show();
  QApplication::processEvents();
  dlg.findChild<QWidget*>(QString::number(kViewPreview))->grab();  // the preview draws nothing for such a view
  dlg.RotationBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(dlg.Rotation(), 359);
  EXPECT_EQ(dlg.RotationField()->text(), "359");
}

// The preview's view is made for the size it draws into: a larger dialog
// draws a larger cube, still with its red axes.
TEST_F(ScriptDialogs, PreviewFollowsTheDialogsSize) {
  C3dAnsichtDlg dlg(0, 2, 30, 55, nullptr);
  dlg.resize(dlg.sizeHint());
  dlg.show();
  QApplication::processEvents();
  QWidget* preview = dlg.findChild<QWidget*>(QString::number(kViewPreview));
  ASSERT_NE(preview, nullptr);
  EXPECT_GT(RedPixels(preview->grab().toImage()), 30);
  const double small = PreviewWidth(dlg);
  const int smallWidth = preview->width();
  ASSERT_GT(small, 0);
  Shot(&dlg, "view_3d_small");
  dlg.resize(dlg.width() + 300, dlg.height() + 300);
  QApplication::processEvents();
  ASSERT_GT(preview->width(), smallWidth + 100);
  const QImage big = preview->grab().toImage();
  EXPECT_GT(RedPixels(big), 30);
  EXPECT_GT(PreviewWidth(dlg), small * 1.3);
  Shot(&dlg, "view_3d_large");
}

// The box lengths are the diagram's hundredths of a centimetre: the default
// 100 cm shows as "100.00"; 0.004 cm rounds to nothing and is refused with
// the axis-length message on that field; OK keeps only the two flags the
// dialog shows.
TEST_F(ScriptDialogs, ThreeDBoxOfTheDefaultDiagram) {
  CBrenvikSettings& o = GetBrenvikSettings();
  CLayer& layer = o.DefaultLayer();
  layer.box.value16 = 0x0007;  // 0x0004 is no flag of the dialog
  layer.box.value32[0] = layer.box.value32[1] = layer.box.value32[2] = 10000;
  int format = 9;
  DialogDriver driver;
  std::vector<std::string> refusals;
  QString shown, focused;
  driver.Then([&](QDialog& d) {
    shown = DialogDriver::Text(d, kLayout3DXLength);
    EXPECT_TRUE(d.findChild<QCheckBox*>(QString::number(kLayout3DClosedBox))->isChecked());
    EXPECT_TRUE(d.findChild<QRadioButton*>(QString::number(kLayout3DHorizontalLabels))->isChecked());
    Shot(&d, "layout_3d");
    DialogDriver::Type(d, kLayout3DYLength, "141.146");
    DialogDriver::Type(d, kLayout3DZLength, "0.004");
    d.accept();  // Y is the first field out of range
    DialogDriver::Type(d, kLayout3DYLength, "141.14");
    d.accept();  // then Z
    focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
    refusals = driver.boxes;
    EXPECT_TRUE(d.isVisible());
    DialogDriver::Type(d, kLayout3DXLength, "12.375");
    DialogDriver::Type(d, kLayout3DZLength, "0.005");
    d.findChild<QRadioButton*>(QString::number(kLayout3DSpatialLabels))->setChecked(true);
    d.accept();
  });
  CGlobalSettingsDlg dlg(&o, &format);
  dlg.OnDefaultButton(kSettingsDefault3DConfiguration);
  dlg.reject();
  EXPECT_EQ(shown, "100.00");
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_EQ(refusals[0], refusals[1]);
  if (app) {
    EXPECT_EQ(refusals[0], "The length of the axis must be greater than 0 cm and smaller than 141.14 cm.");
  }
  EXPECT_EQ(focused, QString::number(kLayout3DZLength));
  EXPECT_EQ(layer.box.value16, 0x0001);
  EXPECT_EQ(layer.box.value32[0], 1238u);  // 1237.5 rounded half away from zero
  EXPECT_EQ(layer.box.value32[1], 14114u);
  EXPECT_EQ(layer.box.value32[2], 1u);
}

// The add-in list takes what the caller has: texts missing from a column
// show empty rather than reading past it.
TEST_F(ScriptDialogs, AddInsWithMissingTextsShowThemEmpty) {
  CAddInDlg dlg({{"One", "Two"}, {"a1"}}, {1, 0, 1}, nullptr);
  ASSERT_EQ(dlg.List()->count(), 3);
  EXPECT_EQ(dlg.List()->item(2)->text(), "");
  dlg.List()->setCurrentRow(0);
  EXPECT_EQ(dlg.Text(0), "One");
  EXPECT_EQ(dlg.Text(1), "a1");
  EXPECT_EQ(dlg.Text(4), "");
  dlg.List()->setCurrentRow(2);
  EXPECT_EQ(dlg.Text(0), "");
  EXPECT_EQ(dlg.States(), (std::vector<double>{1, 0, 1}));
  dlg.List()->setCurrentRow(-1);
  EXPECT_EQ(dlg.Text(1), "");
}

// The axis dialog opens the date/time format list at its own format and,
// after OK, shows the format chosen there.
TEST_F(ScriptDialogs, AxisDialogTakesTheFormatChosenInTheList) {
  AXISRANGE& r = upper->AxisData(0)->range;
  r.minimum = r.tickMinimum = DoubleFromDate(45000);
  r.maximum = r.tickMaximum = DoubleFromDate(45010.5);
  r.step = 2;
  r.flags = AXIS_DATE;
  ASSERT_GE(GetDateFormats().Count(), 4);
  int openedAt = -1, shown = -1;
  DialogDriver driver;
  driver.Then([&](QDialog& d) {
    auto* axis = dynamic_cast<CAxisDataDlgUi*>(&d);
    ASSERT_NE(axis, nullptr);
    axis->Combo(kAxisFormat)->setCurrentIndex(1);
    axis->Button(kAxisDateFormat)->click();
    shown = axis->Combo(kAxisFormat)->currentIndex();
    d.reject();
  });
  driver.Then([&](QDialog& d) {
    auto* list = dynamic_cast<CDateTimeDlg*>(&d);
    ASSERT_NE(list, nullptr);
    openedAt = list->Selected();
    list->List()->setCurrentRow(3);
    d.accept();
  });
  GdiRectL invalid{};
  upper->GetXAxis()->EditProperties(&invalid, 0, 0, nullptr);
  EXPECT_EQ(openedAt, 1);
  EXPECT_EQ(shown, 3);
}

// The file list starts with the caller's names in their order; "Delete"
// and "Delete All" are its only editing buttons (files come by dropping).
TEST_F(ScriptDialogs, FileListStartsWithTheCallersNames) {
  CDropFileDlg dlg({"/data/run1.mdf", "/data/run2.mdf", "/data/notes.txt"}, nullptr);
  EXPECT_EQ(dlg.windowTitle(), "Files");
  EXPECT_TRUE(dlg.acceptDrops());
  ASSERT_EQ(dlg.List()->count(), 3);
  EXPECT_EQ(dlg.List()->item(2)->text(), "/data/notes.txt");
  EXPECT_NE(dlg.findChild<QPushButton*>(QString::number(kFilesDelete)), nullptr);
  EXPECT_NE(dlg.findChild<QPushButton*>(QString::number(kFilesDeleteAll)), nullptr);
  dlg.List()->setCurrentRow(1);
  dlg.show();
  QApplication::processEvents();
  Shot(&dlg, "file_list");
  DialogDriver::Click(dlg, kFilesDeleteAll);
  EXPECT_TRUE(dlg.Names().empty());
}
