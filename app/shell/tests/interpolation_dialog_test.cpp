// The interpolation settings dialog, alone and through the page view's
// interpolation command on scattered data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdlib>
#include <memory>
#include <string>

#include "diagram/dataset_xyz.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "dialog_driver.h"
#include "dialogs/interpolation_dialog.h"
#include "dialogs/script_dialogs.h"
#include "gui_test_app.h"
#include "model/doc_page.h"
#include "model/options_file.h"
#include "model/shell_services.h"
#include "dialogs/dialog_bases.h"
#include "shell/page_window.h"
#include "shell/view_commands.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

namespace {

// The own grid and the axis grid hold different numbers on purpose: 20 columns against 11, Y up to
// 10 against 5. A test can so tell from a field's text which grid the dialog is showing.
INTERPOLCONFIG Record() {
  INTERPOLCONFIG c;
  XYZ_DefaultINTERPOLCONFIG(&c);
  // Type 1 is the linear method, checked below through its radio button, and grid selector 0 makes
  // the own grid the one in use.
  c.smoothing = 1, c.smoothFactor = 2, c.type = 1, c.gridSelector = 0;
  c.columns = 20, c.rows = 20;
  c.xmin = 0, c.xmax = 10, c.ymin = 0, c.ymax = 10;
  c.axisColumns = 11, c.axisRows = 6;
  c.axisXmin = 0, c.axisXmax = 10, c.axisYmin = 0, c.axisYmax = 5;
  return c;
}

void Type(QWidget& d, int id, const char* text) { DialogField(&d, id)->setText(text); }

// Widgets need the application object, so it is made once before the suite's first dialog.
struct Interpolation : ::testing::Test {
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
};

}  // namespace

TEST_F(Interpolation, AllowedRangeIsTheDataWidenedByHalf) {
  // The data limits go in as X-Min, Y-Min, X-Max, Y-Max. X from 0 to 10 is widened by 5 on each
  // side to -5 and 15; Y from 2 to 4 is widened by 1 to 1 and 5.
  CInterpolationDlg dlg(Record(), 0, 2, 10, 4);
  EXPECT_EQ(dlg.XLower(), -5);
  EXPECT_EQ(dlg.XUpper(), 15);
  EXPECT_EQ(dlg.YLower(), 1);
  EXPECT_EQ(dlg.YUpper(), 5);
  EXPECT_EQ(dlg.windowTitle(), "Interpolation");
  EXPECT_TRUE(dlg.findChild<QRadioButton*>(QString::number(kInterpolLinear))->isChecked());
  EXPECT_EQ(DialogField(&dlg, kInterpolColumns)->text(), "20");
}

// OK's checks in order, as a table: the fields typed, the message shown
// (empty when OK closes the dialog).
TEST_F(Interpolation, OkChecksFieldsInOrder) {
  // The message doubles as the expected outcome: an empty one means that OK must accept the row.
  struct Case {
    const char* factor;
    bool gridLines;
    const char* columns;
    const char* rows;
    const char* xMin;
    const char* xMax;
    const char* message;
  } cases[] = {
      {"0", false, "20", "20", "0", "10", "The factor must be greater than 0 and smaller than 6."},
      {"6", false, "20", "20", "0", "10", "The factor must be greater than 0 and smaller than 6."},
      {"5", false, "20", "20", "0", "10", ""},
      {"5", true, "4", "1000", "-99", "99", ""},  // grid lines: the own grid is not read
      {"1", false, "4", "20", "0", "10",
       "The number of columns must be greater than or equal to 5 and smaller than or equal to 100."},
      {"1", false, "20", "101", "0", "10",
       "The number of rows must be greater than or equal to 5 and smaller than or equal to 100."},
      {"1", false, "20", "20", "-5", "15", ""},
      {"1", false, "20", "20", "-5.5", "10", "The value of X-Min can not be smaller than -5."},
      {"1", false, "20", "20", "0", "15.5", "The value of X-Max can not be greater than 15."},
      {"1", false, "20", "20", "7", "7", ""},  // equal limits pass
      {"1", false, "20", "20", "8", "7", "The minimum value must be smaller than maximum value."},
  };
  for (const Case& c : cases) {
    // A new driver for each row starts with no boxes, so a size of 1 means that this row alone
    // brought up exactly one message.
    DialogDriver driver;
    // Data from 0 to 10 allow X from -5 to 15, the bounds that the rows below meet exactly or just
    // pass.
    CInterpolationDlg dlg(Record(), 0, 0, 10, 10);
    dlg.findChild<QCheckBox*>(QString::number(kInterpolGridLines))->setChecked(c.gridLines);
    Type(dlg, kInterpolFactor, c.factor);
    Type(dlg, kInterpolColumns, c.columns);
    Type(dlg, kInterpolRows, c.rows);
    Type(dlg, kInterpolXMin, c.xMin);
    Type(dlg, kInterpolXMax, c.xMax);
    // The dialog is never run modally; accept is called directly. After a refusal the result is
    // still Rejected, its value from construction.
    dlg.accept();
    const bool accepted = dlg.result() == QDialog::Accepted;
    EXPECT_EQ(accepted, !*c.message) << c.factor << " " << c.columns << " " << c.xMin;
    if (*c.message) {
      ASSERT_EQ(driver.boxes.size(), 1u);
      EXPECT_EQ(driver.boxes[0], c.message);
    } else {
      EXPECT_EQ(dlg.Record().gridSelector, c.gridLines ? 1 : 0);
      EXPECT_EQ(dlg.Record().smoothFactor, std::atoi(c.factor));
    }
  }
}

TEST_F(Interpolation, GridLinesShowTheAxisGridAndTheSpinsStayInBounds) {
  INTERPOLCONFIG r = Record();
  r.gridSelector = 1;
  CInterpolationDlg dlg(r, 0, 0, 10, 10);
  EXPECT_EQ(DialogField(&dlg, kInterpolColumns)->text(), "11");
  EXPECT_EQ(DialogField(&dlg, kInterpolYMax)->text(), "5");
  EXPECT_FALSE(DialogField(&dlg, kInterpolColumns)->isEnabled());
  dlg.findChild<QCheckBox*>(QString::number(kInterpolGridLines))->click();
  EXPECT_EQ(DialogField(&dlg, kInterpolColumns)->text(), "20");
  EXPECT_TRUE(DialogField(&dlg, kInterpolColumns)->isEnabled());
  // The factor spin: 1 to 5, a beep at the bound.
  auto* spin = dlg.findChild<CSpinButton*>(QString::number(kInterpolFactorSpin));
  // The factor starts at 2, so three presses go through 3 and 4 to the upper bound 5.
  for (int k = 0; k < 3; ++k) spin->Press(0);
  EXPECT_EQ(DialogField(&dlg, kInterpolFactor)->text(), "5");
  // The beep count runs on across dialogs, so only its growth is compared.
  const int beeps = DialogBeepCount();
  spin->Press(0);
  EXPECT_EQ(DialogBeepCount(), beeps + 1);
  // A method click is stored at once; Cancel leaves the record.
  dlg.findChild<QRadioButton*>(QString::number(kInterpolThinPlate))->click();
  // The type is read without OK having been pressed, which shows that the click itself wrote it to
  // the dialog's record.
  EXPECT_EQ(dlg.Record().type, 3);
  INTERPOLCONFIG kept = Record();
  DialogDriver driver;
  driver.Then([](QDialog& d) { DialogDriver::Cancel(d); });
  // Cancel gives 0 and the caller's record keeps its linear type.
  EXPECT_EQ(DoInterpolationDialog(nullptr, &kept, 0, 0, 10, 10), 0);
  EXPECT_EQ(kept.type, 1);
}

// Data=>Interpolation on scattered data: 50 columns, thin-plate spline; OK
// grids the surface again, one undo step restores the settings.
TEST_F(Interpolation, ViewCommandRegridsTheSelectedDataset) {
  // The name must be a writable array, because mkdtemp puts the real directory name in place of
  // the X marks.
  char tmpl[] = "/tmp/kvinterpXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  auto doc = std::make_unique<CZdxDoc>();
  doc->OnNewDocument();
  stg::StoragePtr root;
  ASSERT_TRUE(stg::succeeded(stg::create_file(
      dir + "/a.zdx", stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root)));
  doc->SetRootStorage(root);
  doc->AddPage(doc->NewPageEntry(), true);
  doc->ShowPage(0);
  auto v = std::make_unique<CZdxViewWnd>(doc.get(), doc->GetCurrentPage());
  v->SetScreenResolution(4.0, 4.0);
  v->resize(800, 600);
  v->show();
  QApplication::processEvents();
  v->OnInitialUpdate();
  v->OnActivateView(true);
  CDocPage* page = doc->GetCurrentPage();
  auto* l = new CLayer(GetBrenvikSettings().DefaultLayer());
  l->SetRect(GdiRect{500, -1500, 1200, -500});
  page->GetLayerList()->AddLayer(l);
  // Elements 1 to 9 form a 3 by 3 grid with z = x + y + 1, and 9 is the count passed on. Element 0
  // repeats the point (0, 0) with z 0.
  double x[10] = {0, 0, 1, 2, 0, 1, 2, 0, 1, 2}, y[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2};
  double z[10] = {0, 1, 2, 3, 2, 3, 4, 3, 4, 5};
  auto* ds = new diagram::CXYZDataSet();
  ASSERT_NE(ds->CreateScattered("points", x, y, z, 9), 0);
  ASSERT_EQ(ds->ApplyCreationDefaults(GetSharedMeasureContext()), 1);
  l->DataSets().AddDataSet(ds, 1);
  // This gives up the creator's reference. The pointer stays usable below because the layer's list
  // holds the dataset.
  ds->Release();
  page->GetLayerList()->Select(l, nullptr);
  l->DataSets().SelectDataSet(ds, nullptr, 0, 0);
  // Building the page may have left undo steps; clearing them lets the count of 1 below stand for
  // the command alone.
  page->GetUndoStack().Clear();
  ASSERT_TRUE(UpdateViewCommand(v.get(), 32844).enabled);
  INTERPOLCONFIG before;
  XYZ_GetINTERPOLCONFIG(ds->LibraryHandle(), &before);
  DialogDriver driver;
  // The answer is queued first, since the command does not return until its modal dialog has been
  // closed.
  driver.Then([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Interpolation");
    // The grid lines must be off for the typed 50 to count as the own grid's columns.
    d.findChild<QCheckBox*>(QString::number(kInterpolGridLines))->setChecked(false);
    Type(d, kInterpolColumns, "50");
    d.findChild<QRadioButton*>(QString::number(kInterpolThinPlate))->click();
    DialogDriver::Ok(d);
  });
  ASSERT_TRUE(RunViewCommand(v.get(), 32844));
  // Nothing pending proves that the dialog did open and that the checks inside the answer ran.
  EXPECT_EQ(driver.Pending(), 0);
  INTERPOLCONFIG after;
  XYZ_GetINTERPOLCONFIG(ds->LibraryHandle(), &after);
  EXPECT_EQ(after.columns, 50);
  EXPECT_EQ(after.type, 3);
  EXPECT_EQ(after.gridSelector, 0);
  int32_t cols = 0;
  // The settings alone could change without any new calculation, so the matrix itself is asked for
  // its columns.
  XYZ_GetMatrixNCols(ds->LibraryHandle(), &cols);
  EXPECT_EQ(cols, 50);
  ASSERT_EQ(page->GetUndoStack().StepCount(), 1);
  page->GetUndoStack().Undo();
  INTERPOLCONFIG undone;
  XYZ_GetINTERPOLCONFIG(ds->LibraryHandle(), &undone);
  // Undo is compared with the settings read before the command, as these come from the creation
  // defaults and not from this test.
  EXPECT_EQ(undone.columns, before.columns);
  EXPECT_EQ(undone.type, before.type);
  // The view was built on raw pointers to the document and its page, so it has to go first.
  v.reset();
  doc.reset();
  const std::string cmd = "rm -rf '" + dir + "'";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
}
