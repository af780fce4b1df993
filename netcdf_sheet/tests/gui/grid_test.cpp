// The worksheet grid inside the netCDF dialog, offscreen: the key hook and
// its virtual-key vectors, editing that continues in the next cell, Delete,
// frozen columns and their profile, the display settings, and the Grid
// script functions with and without a dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QListWidget>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "nc/lm_nc.h"
#include "ncdf/ncdf_host.h"
#include "ncdf_dialog.h"
#include "ncdf_grid.h"
#include "ncdf_sheet_model.h"
#include "util/util_profile.h"

namespace fs = std::filesystem;

namespace {

// The values identify their cell: a holds 1 to 10, b 11 to 20 and c 21 to 30, so a number read
// back tells both its column and its row. All three share the dimension n, which is why they stand
// side by side as columns of ten rows. Among them, c alone declares a missing_value.
const char* kGridCdl = R"(netcdf g {
dimensions:
  n = 10 ;
variables:
  float a(n) ;
  float b(n) ;
  float c(n) ;
    c:missing_value = -1.f ;
data:
  a = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ;
  b = 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 ;
  c = 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 ;
}
)";

// OnGridKeyDown keeps the vector it was given and returns key_answer, which the tests switch: 1
// takes the key away from the grid, 0 lets the grid act on it too. LastKey exists because Call
// runs a function by name, so a global needs a function to hand it out.
const char* kHooks = R"(
loadlib("lm_ncdf");
last_key = 0;
key_calls = 0;
key_answer = 0;
menu_calls = 0;
def OnGridKeyDown(v) { global last_key; global key_calls; global key_answer; last_key = v; key_calls = key_calls + 1; return key_answer }
def GridOnShowMenu() { global menu_calls; menu_calls = menu_calls + 1; return 1 }
def LastKey() { global last_key; return last_key }
)";

// Gives each test its own directory, profile, policy file, netCDF file and script context.
// Expressions go in through Run and come back through Eval, Number or Texts. Cell reads what the
// grid shows, while Value and PythonValues read what the file holds, so a test can tell a change
// on screen from a change that was written.
class GridTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the directories of tests running side by side apart.
    dir_ = fs::temp_directory_path() / ("ncdf_grid_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    // Must come before the files are made: g.cdl, g.nc, policy.ini and py.txt are named relative
    // to the working directory throughout the tests.
    fs::current_path(dir_);
    util_set_profile_location((dir_ / "profile.ini").c_str(), nullptr);
    util_set_policy_file_for_testing((dir_ / "policy.ini").c_str(), 0);
    std::ofstream("g.cdl") << kGridCdl;
    ASSERT_EQ(std::system("ncgen -o g.nc g.cdl"), 0);
    ctx_ = ql_create();
    Run(kHooks);
  }
  // The order matters: the dialog is closed by a script command, so the context must still exist
  // then, and the widgets are gone before ql_destroy. The directory goes last, once the process
  // has stepped out of it.
  void TearDown() override {
    if (ncdf::CurrentDialog()) Run("NC_DlgClose();");
    QApplication::processEvents();
    // Outside a running event loop processEvents leaves deferred deletions pending, so they are
    // delivered by hand here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ql_destroy(ctx_);
    util_set_policy_file_for_testing(nullptr, 1);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Loads the text and then steps the interpreter until ql_run returns 0. A failed ASSERT leaves
  // this function alone; the calling test goes on with its next line.
  void Run(const std::string& text) {
    ASSERT_EQ(ql_load_text(ctx_, text.c_str()), 1);
    while (ql_run(ctx_)) {
    }
  }
  // The result of an expression: its numbers (a text gives {-1000}).
  std::vector<double> Eval(const std::string& expr) {
    // The value travels through a global: "GridUndo()" becomes "__r = GridUndo();", and __get,
    // defined anew each time, returns __r to Call. The expression must therefore be one that can
    // stand on the right of an assignment.
    Run("__r = " + expr + ";\ndef __get() { global __r; return __r }\n");
    return Call("__get");
  }
  // Calls a script function without arguments through the host interface. The result is in res[1]
  // and its elements count from 1. A call that fails, or a result of another type, gives an empty
  // vector.
  std::vector<double> Call(const char* fn) {
    Datum* args = nullptr;
    CallInfo ci{};
    ql_CreateArgs(&args, 0, 0, 1, &ci);
    Datum* res = nullptr;
    std::vector<double> out;
    if (vn_ExecuteFunction_2(ctx_, fn, args, &res, &ci) && res) {
      if (res[1].type == DT_REAL_MATRIX)
        for (int k = 1; k <= res[1].u.m.count; ++k) out.push_back(res[1].u.m.re[k]);
      if (res[1].type == DT_STRING_MATRIX) out.push_back(-1000);
    }
    ql_FreeArgs(args, res, &ci);
    return out;
  }
  // Takes the first number of a result. The -999 for an empty result differs from the -1 and 0
  // that the Grid functions answer, so a failed call can't pass for an answer.
  double Number(const std::string& expr) {
    auto v = Eval(expr);
    return v.empty() ? -999 : v[0];
  }
  // The counterpart of Eval for texts, with its own global and getter. A null element becomes an
  // empty text; a result that is no text matrix gives an empty vector, so comparing it with an
  // expected text fails.
  std::vector<std::string> Texts(const std::string& expr) {
    Run("__t = " + expr + ";\ndef __gett() { global __t; return __t }\n");
    Datum* args = nullptr;
    CallInfo ci{};
    ql_CreateArgs(&args, 0, 0, 1, &ci);
    Datum* res = nullptr;
    std::vector<std::string> out;
    if (vn_ExecuteFunction_2(ctx_, "__gett", args, &res, &ci) && res && res[1].type == DT_STRING_MATRIX)
      for (int k = 1; k <= res[1].u.m.count; ++k) out.emplace_back(res[1].u.m.str[k] ? res[1].u.m.str[k] : "");
    ql_FreeArgs(args, res, &ci);
    return out;
  }
  void Open(const char* file = "g.nc") {
    ASSERT_NE(Number(std::string("_NC_dialog(\"") + file + "\")"), 0);
    ASSERT_TRUE(Grid());
    // The key tests send their events to the grid and count on it having the focus.
    Grid()->setFocus();
  }
  // Looked up afresh on each call, since tests close the dialog and open another; a pointer kept
  // across that would dangle. Null while no dialog is open.
  ncdf::CNCBrowserGrid* Grid() { return ncdf::CurrentDialog() ? ncdf::CurrentDialog()->grid() : nullptr; }
  // Reads through the dialog's own file id. The index counts from 0, unlike the rows of the Grid
  // functions: Value("b", 1) is row 2 of the grid, 12 in the fresh file.
  float Value(const char* var, long index) {
    float x = 0;
    int id = ncdf::CurrentDialog()->ncid();
    lm_nc::ncvarget1(id, lm_nc::ncvarid(id, var), &index, &x);
    return x;
  }
  // The file as another reader sees it.
  std::string PythonValues(const char* var) {
    // Another process opens g.nc, so the values must have reached the disk and not just the
    // dialog's open handle. Masking is off so that missing values print as numbers, and %g drops
    // trailing zeros: 13.0 prints as 13.
    std::string cmd = std::string("/usr/bin/python3 -c \"import netCDF4; d = netCDF4.Dataset('g.nc'); "
                                  "d.set_auto_mask(False); print(' '.join('%g' % x for x in d['") +
                      var + "'][:]))\" > py.txt";
    if (std::system(cmd.c_str()) != 0) return "python failed";
    std::ifstream in("py.txt");
    std::string line;
    std::getline(in, line);
    return line;
  }
  // Row and column count from 1, like those of the script functions; the model's indexes count
  // from 0.
  QString Cell(int row, int col) { return Grid()->model()->index(row - 1, col - 1).data().toString(); }

  fs::path dir_, old_;
  ScriptContext* ctx_ = nullptr;
};

TEST_F(GridTest, FunctionsWithoutADialogAnswerTheirFixedValue) {
  struct Case {
    const char* call;
    double answer;
  };
  // Two answers stand for "no dialog": -1 for some functions and 0 for others, such as
  // GridCloseNCID, the top row and left column, and several setters. Scripts can depend on either,
  // so the table pins the value function by function.
  const Case cases[] = {
      {"GridCanUndo()", -1}, {"GridUndo()", -1}, {"GridGetUndoString()", -1}, {"GridCanRedo()", -1},
      {"GridRedo()", -1}, {"GridGetRedoString()", -1}, {"GridEmptyUndoRedoList()", -1},
      {"GridGetSelectedCols()", -1}, {"GridGetSelectedRows()", -1}, {"GridGetVarids()", -1},
      {"GridFreezeCols()", -1}, {"GridUnFreezeCols()", -1}, {"GridGetFrozenCols()", -1},
      {"GridGetConfigInfo()", -1}, {"GridGetNCID()", -1}, {"GridGetReadOnly()", -1}, {"GridCloseNCID()", 0},
      {"GridGetTopRow()", 0}, {"GridGetLeftCol()", 0}, {"GridGetSelection()", -1}, {"GridGetRecordCount()", -1},
      {"GridGetColCount()", -1}, {"GridSetValues(1, 1, \"x\")", -1}, {"GridSetConfigInfo([\"1\"])", -1},
      {"GridUpdate(1)", 0}, {"GridSetTopRow(3)", 0}, {"GridSetLeftCol(2)", 0}, {"GridSelectVarid(1)", 0},
      {"GridSetSelection([1, 1, 1, 1])", 0}, {"GridSetSettings([1, 2, 3, 4, 5, 6, 7, 8])", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Number(c.call), c.answer) << c.call;
  EXPECT_EQ(Number("GridSetSelection(\"not a matrix\")"), 0);  // the dialog comes first
}

TEST_F(GridTest, ShowsTheDimensionAndItsFunctionsAnswer) {
  Open();
  EXPECT_EQ(Number("GridGetRecordCount()"), 10);
  EXPECT_EQ(Number("GridGetColCount()"), 3);
  EXPECT_EQ(Eval("GridGetVarids()"), std::vector<double>({0, 1, 2}));
  EXPECT_EQ(Number("GridGetNCID()"), ncdf::CurrentDialog()->ncid());
  EXPECT_EQ(Number("GridGetReadOnly()"), 0);
  EXPECT_EQ(Cell(1, 1), "1.00000");
  EXPECT_EQ(Cell(10, 3), "30.00000");
  // The variable "a" is selected in the list: its whole column is selected.
  EXPECT_EQ(Eval("GridGetSelectedCols()"), std::vector<double>({1, 1}));
  EXPECT_EQ(Number("GridGetSelectedRows()"), -1);
  // Selection round trip; the variable list follows the range's column.
  EXPECT_EQ(Number("GridSetSelection([2, 1, 3, 10])"), 1);
  EXPECT_EQ(Eval("GridGetSelection()"), std::vector<double>({2, 1, 3, 10}));
  auto* list = ncdf::CurrentDialog()->findChild<QListWidget*>(QString::number(ncdf::kIdVariables));
  EXPECT_EQ(list->currentItem()->text(), "b   (10), float");
  // A plain 0 in place of a matrix clears the selection, after which GridGetSelection answers -1.
  EXPECT_EQ(Number("GridSetSelection(0)"), 1);
  EXPECT_EQ(Number("GridGetSelection()"), -1);
  // The global view: names, values, types.
  EXPECT_EQ(Number("GridSelectVarid(-1)"), 1);
  // Row 0 of the list is the global entry and the variables start at row 1. The global view has no
  // variable columns, hence the -1 from GridGetVarids.
  list->setCurrentRow(0);
  EXPECT_TRUE(Grid()->global_view());
  EXPECT_EQ(Number("GridGetVarids()"), -1);
  // Ids count from 0 and columns from 1: id 2 is c, the third column. Selecting it also leaves the
  // global view.
  EXPECT_EQ(Number("GridSelectVarid(2)"), 1);
  EXPECT_EQ(Eval("GridGetSelectedCols()"), std::vector<double>({3, 3}));
}

TEST_F(GridTest, SetValuesIsOneUndoStepThatWritesTheFile) {
  Open();
  // The arguments are row, then column. In the matrix a comma parts columns and a semicolon parts
  // rows, so b gets 1.5 and 2.5 in rows 1 and 2, and c gets 3.5 and 4.5.
  EXPECT_EQ(Number("GridSetValues(1, 2, [\"1.5\", \"3.5\"; \"2.5\", \"4.5\"])"), 1);
  EXPECT_EQ(PythonValues("b"), "1.5 2.5 13 14 15 16 17 18 19 20");
  EXPECT_EQ(PythonValues("c"), "3.5 4.5 23 24 25 26 27 28 29 30");
  EXPECT_EQ(Texts("GridGetUndoString()"), std::vector<std::string>({"SetCells"}));
  EXPECT_EQ(Number("GridCanUndo()"), 1);
  // One undo takes back both columns, which shows that the four cells were stored as a single
  // step.
  EXPECT_EQ(Number("GridUndo()"), 1);
  EXPECT_EQ(PythonValues("b"), "11 12 13 14 15 16 17 18 19 20");
  EXPECT_EQ(PythonValues("c"), "21 22 23 24 25 26 27 28 29 30");
  EXPECT_EQ(Texts("GridGetRedoString()"), std::vector<std::string>({"SetCells"}));
  EXPECT_EQ(Number("GridRedo()"), 1);
  EXPECT_EQ(PythonValues("b"), "1.5 2.5 13 14 15 16 17 18 19 20");
  EXPECT_EQ(Number("GridEmptyUndoRedoList()"), 1);
  EXPECT_EQ(Number("GridCanUndo()"), 0);
  EXPECT_EQ(Number("GridUndo()"), 0);
  // Blocks that do not fit write nothing.
  EXPECT_EQ(Number("GridSetValues(1, 2, [\"1\", \"2\", \"3\"; \"4\", \"5\", \"6\"])"), 0);
  EXPECT_EQ(Number("GridSetValues(10, 1, [\"1\"; \"2\"])"), 0);
  EXPECT_EQ(Number("GridSetValues(0, 1, \"1\")"), 0);
  EXPECT_EQ(Number("GridCanUndo()"), 0);
  // Closing the file: no id afterwards.
  EXPECT_EQ(Number("GridCloseNCID()"), 1);
  EXPECT_EQ(Number("GridGetNCID()"), -1);
}

TEST_F(GridTest, KeysReachTheScriptAsVirtualKeys) {
  Open();
  auto* grid = Grid();
  grid->setCurrentIndex(grid->model()->index(0, 0));
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    // The virtual-key code, followed by a 1 or 0 for Shift, Ctrl and Alt in that order:
    // Shift+Insert is {45, 1, 0, 0}.
    std::vector<double> vector;
  };
  const Case cases[] = {
      {Qt::Key_F5, Qt::NoModifier, {116, 0, 0, 0}},
      {Qt::Key_C, Qt::ControlModifier, {67, 0, 1, 0}},
      {Qt::Key_Insert, Qt::ShiftModifier, {45, 1, 0, 0}},
      {Qt::Key_X, Qt::AltModifier, {88, 0, 0, 1}},
      {Qt::Key_Delete, Qt::NoModifier, {46, 0, 0, 0}},
  };
  // With 1 the script consumes the keys, so the Delete at the end of the table must leave a(1) as
  // it was.
  Run("key_answer = 1;");
  for (const Case& c : cases) {
    QTest::keyClick(grid, c.key, c.mods);
    EXPECT_EQ(Call("LastKey"), c.vector) << c.key;
  }
  // keyClick sends a press and a release; five calls for five clicks mean that the releases aren't
  // reported.
  EXPECT_EQ(Number("key_calls"), 5);
  // A consumed Delete clears nothing; with 0 the grid clears the data cell.
  EXPECT_EQ(Value("a", 0), 1);
  Run("key_answer = 0;");
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(Cell(1, 1), "Missing");
  EXPECT_EQ(Texts("GridGetUndoString()"), std::vector<std::string>({"Clear Cells"}));
  EXPECT_EQ(Number("GridUndo()"), 1);
  EXPECT_EQ(Value("a", 0), 1);
  // Keys without Ctrl or Alt that are not hooked never reach the script.
  QTest::keyClick(grid, Qt::Key_Right);
  // Five from the table and one from the Delete that the grid handled itself; the Right key added
  // none.
  EXPECT_EQ(Number("key_calls"), 6);
}

TEST_F(GridTest, EnterOpensTheNextCellAndEditsWriteTheFile) {
  Open();
  auto* grid = Grid();
  // A widget gets the keyboard focus only in the active window, so the dialog is activated before
  // the editor is expected to open and take keys.
  ncdf::CurrentDialog()->activateWindow();
  QApplication::setActiveWindow(ncdf::CurrentDialog());
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 1));
  // Return on row 1 of b moves to row 2 and opens an editor there, filled with the text as
  // displayed: 12 with five decimals.
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex().row(), 1);
  auto* editor = grid->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), "12.00000");
  editor->setText("7.25");
  QTest::keyClick(editor, Qt::Key_Return);
  // Runs what the key press left in the event queue, so that the store and the move to the next
  // cell are done before they are checked.
  QApplication::processEvents();
  // 7.25 has an exact binary form, so comparing floats for equality holds here; the other values
  // typed in these tests are chosen alike.
  EXPECT_EQ(Value("b", 1), 7.25f);
  EXPECT_EQ(grid->currentIndex().row(), 2);  // moved down, editing again
  EXPECT_TRUE(grid->viewport()->findChild<QLineEdit*>());
  EXPECT_EQ(Texts("GridGetUndoString()"), std::vector<std::string>({"Edit Cell"}));
  EXPECT_EQ(Number("GridUndo()"), 1);
  EXPECT_EQ(Value("b", 1), 12.0f);
  // A text that is no number is refused: the file keeps its value, no step.
  EXPECT_FALSE(grid->model()->setData(grid->model()->index(3, 1), "abc"));
  EXPECT_EQ(Value("b", 3), 14.0f);
}

TEST_F(GridTest, FreezingIsCappedAndComesBackOnReload) {
  // Written before the dialog opens, so that the cap of two is in force for it.
  std::ofstream("policy.ini") << "[GRID_OPTIONS]\nMaxFrozenCols=2\n";
  Open();
  EXPECT_EQ(Number("GridSetSelection([1, 1, 3, 10])"), 1);
  // Columns 2 and 3 first: select them, freeze; only two go.
  EXPECT_EQ(Number("GridSetSelection([2, 1, 3, 10])"), 1);
  // The answer is the number of columns now frozen. They move to the front in their order and the
  // rest follow: b, c, a, which are the ids 1, 2, 0.
  EXPECT_EQ(Number("GridFreezeCols()"), 2);
  EXPECT_EQ(Number("GridGetFrozenCols()"), 2);
  EXPECT_EQ(Eval("GridGetVarids()"), std::vector<double>({1, 2, 0}));
  char kept[256] = "";
  util_get_profile_string("GRID_OPTIONS", "FrozenCols", "", kept, sizeof kept);
  // The profile keeps names, not column numbers, with a semicolon after each name. Names stay
  // right when freezing changes the column order.
  EXPECT_STREQ(kept, "b;c;");
  EXPECT_EQ(Cell(1, 1), "11.00000");  // b now shows first
  // Three selected with nothing frozen yet: the first two only.
  EXPECT_EQ(Number("GridUnFreezeCols()"), 0);
  util_get_profile_string("GRID_OPTIONS", "FrozenCols", "", kept, sizeof kept);
  EXPECT_STREQ(kept, "");
  // With the list in the profile empty, the reload freezes nothing and the columns stand in the
  // file's order.
  EXPECT_EQ(Number("GridUpdate(1)"), 1);
  EXPECT_EQ(Eval("GridGetVarids()"), std::vector<double>({0, 1, 2}));
  EXPECT_EQ(Number("GridSetSelection([1, 1, 3, 10])"), 1);
  EXPECT_EQ(Number("GridFreezeCols()"), 2);
  util_get_profile_string("GRID_OPTIONS", "FrozenCols", "", kept, sizeof kept);
  EXPECT_STREQ(kept, "a;b;");
  // A reload rebuilds the columns and freezes the listed ones again.
  EXPECT_EQ(Number("GridUpdate(1)"), 1);
  EXPECT_EQ(Number("GridGetFrozenCols()"), 2);
  EXPECT_EQ(Eval("GridGetVarids()"), std::vector<double>({0, 1, 2}));
  Run("NC_DlgClose();");
  // The old dialog is really gone before the policy and the profile change, so the next Open
  // starts from the new settings alone.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::ofstream("policy.ini") << "[GRID_OPTIONS]\nMaxFrozenCols=6\n";
  // The order in the list counts, not the file's: c, then a, then the free column b, giving the
  // ids 2, 0, 1.
  util_write_profile_string("GRID_OPTIONS", "FrozenCols", "c;a;");
  Open();
  EXPECT_EQ(Number("GridGetFrozenCols()"), 2);
  EXPECT_EQ(Eval("GridGetVarids()"), std::vector<double>({2, 0, 1}));
  // The frozen columns are gray, the others light yellow.
  EXPECT_EQ(Grid()->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(212, 208, 200));
  EXPECT_EQ(Grid()->model()->index(0, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 230));
}

TEST_F(GridTest, FrozenColumnsStayWhileTheOthersScroll) {
  std::string cdl = "netcdf w { dimensions: n = 100 ; variables:";
  // Twelve columns named v10 to v21, so column k is called v(9 + k): column 4 is v13. The file has
  // dimensions but no data, as this test looks at layout and scrolling.
  for (int k = 0; k < 12; ++k) cdl += " float v" + std::to_string(10 + k) + "(n) ;";
  std::ofstream("w.cdl") << cdl + " }";
  ASSERT_EQ(std::system("ncgen -o w.nc w.cdl"), 0);
  Open("w.nc");
  ncdf::CurrentDialog()->ToggleExpanded();
  // Narrow enough that the twelve columns don't fit, which gives the horizontal bar a range to
  // move in.
  ncdf::CurrentDialog()->resize(500, 400);
  QApplication::processEvents();
  auto* grid = Grid();
  EXPECT_EQ(Number("GridSetSelection([4, 1, 5, 100])"), 1);
  EXPECT_EQ(Number("GridFreezeCols()"), 2);
  // The left column is the first one that scrolls: with two frozen columns in front it is 3.
  EXPECT_EQ(Number("GridGetLeftCol()"), 3);
  EXPECT_EQ(Number("GridSetLeftCol(8)"), 1);
  EXPECT_EQ(Number("GridGetLeftCol()"), 8);
  // The overlay shows the two frozen columns at the left edge of the cells.
  auto* frozen = grid->findChild<QTableView*>();
  ASSERT_TRUE(frozen);
  EXPECT_TRUE(frozen->isVisible());
  // The overlay begins where the cells do, right of the row header and the frame, and is exactly
  // as wide as the two columns it covers.
  EXPECT_EQ(frozen->geometry().left(), grid->verticalHeader()->width() + grid->frameWidth());
  EXPECT_EQ(frozen->width(), grid->columnWidth(0) + grid->columnWidth(1));
  EXPECT_EQ(frozen->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "v13");
  // Rows scroll together.
  EXPECT_EQ(Number("GridSetTopRow(40)"), 1);
  EXPECT_EQ(Number("GridGetTopRow()"), 40);
  // Both views must find the same row at the same height; otherwise the frozen cells would stand
  // beside values of another row.
  EXPECT_EQ(frozen->rowAt(0), grid->rowAt(0));
  // The horizontal bar stands where the columns are.
  EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(grid->horizontalScrollBar()->sliderPosition(), grid->horizontalScrollBar()->value());
  // Up opens the cell above for editing.
  grid->setCurrentIndex(grid->model()->index(45, 7));
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(grid->currentIndex().row(), 44);
  EXPECT_TRUE(grid->viewport()->findChild<QLineEdit*>());
}

TEST_F(GridTest, ConfigInfoReadsAndWritesTheSettings) {
  Open();
  // Six texts; the first is the sort order of the variable list, the fourth the number of decimal
  // places. A shorter vector is refused, as the next call shows.
  EXPECT_EQ(Texts("GridGetConfigInfo()"), std::vector<std::string>({"1", "0", "1", "5", "0", "0"}));
  EXPECT_EQ(Number("GridSetConfigInfo([\"1\", \"0\", \"1\"])"), 0);
  EXPECT_EQ(Number("GridSetConfigInfo([\"1\", \"1\", \"0\", \"25\", \"1\", \"1\"])"), 1);
  // The 25 passed for the decimal places isn't taken: the profile and the settings read back both
  // say 5. The default of -1 would show an entry that was never written.
  EXPECT_EQ(util_get_profile_int("GRID_OPTIONS", "nDecimalPlaces", -1), 5);
  EXPECT_EQ(util_get_profile_int("GRID_OPTIONS", "UseScaleOffset", -1), 1);
  EXPECT_EQ(util_get_profile_int("GRID_OPTIONS", "EnterKeyDirectionRight", -1), 1);
  EXPECT_EQ(Texts("GridGetConfigInfo()"), std::vector<std::string>({"1", "1", "0", "5", "1", "1"}));
  EXPECT_EQ(Number("GridSetConfigInfo([\"1\", \"0\", \"1\", \"2\", \"0\", \"0\"])"), 1);
  EXPECT_EQ(Cell(1, 1), "1.00");
  // Another sort order rebuilds the list: unsorted, the file's order.
  std::ofstream("z.cdl") << "netcdf z { dimensions: n = 2 ; variables: float zz(n) ; float aa(n) ; }";
  ASSERT_EQ(std::system("ncgen -o z.nc z.cdl"), 0);
  EXPECT_EQ(Number("NC_SetNewFile(\"z.nc\")"), 1);
  auto* list = ncdf::CurrentDialog()->findChild<QListWidget*>(QString::number(ncdf::kIdVariables));
  EXPECT_EQ(list->item(1)->text(), "aa   (2), float");
  EXPECT_EQ(Number("GridSetConfigInfo([\"0\", \"0\", \"1\", \"5\", \"0\", \"0\"])"), 1);
  EXPECT_EQ(list->item(1)->text(), "zz   (2), float");
  EXPECT_EQ(util_get_profile_int("GRID_OPTIONS", "SortChannels", -1), 0);
}

TEST_F(GridTest, ContextMenuCallsTheScriptThenTheHost) {
  // Static, so that the lambda needs no capture and can be passed as a plain function pointer.
  static int g_menus = 0;
  // The handler is set before there is a dialog and isn't tied to one, so the previous one is kept
  // and put back at the end for the tests that follow.
  NC_GridMenuHandler old = NC_SetGridMenuHandler([](void*, int, int) { ++g_menus; });
  Open();
  auto* grid = Grid();
  EXPECT_EQ(Number("GridSetSelection(0)"), 1);
  // Index (2, 1) is row 3 of column 2. The selection was cleared just before, so the range found
  // afterwards, {2, 3, 2, 3}, can come only from the click.
  QRect cell = grid->visualRect(grid->model()->index(2, 1));
  QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(grid->viewport(), &event);
  EXPECT_EQ(Number("menu_calls"), 1);
  EXPECT_EQ(g_menus, 1);
  // The clicked cell became the selection.
  EXPECT_EQ(Eval("GridGetSelection()"), std::vector<double>({2, 3, 2, 3}));
  // A right click in the frozen columns: the same, for the cell under it.
  EXPECT_EQ(Number("GridSetSelection([2, 1, 2, 10])"), 1);
  EXPECT_EQ(Number("GridFreezeCols()"), 1);
  EXPECT_EQ(Number("GridSetSelection(0)"), 1);
  auto* frozen = grid->findChild<QTableView*>();
  ASSERT_TRUE(frozen && frozen->isVisible());
  // After freezing, b is the first column, so index (4, 0) of the overlay is row 5 of column 1 and
  // the selection becomes {1, 5, 1, 5}.
  QRect frozen_cell = frozen->visualRect(frozen->model()->index(4, 0));
  QContextMenuEvent on_frozen(QContextMenuEvent::Mouse, frozen_cell.center(),
                              frozen->viewport()->mapToGlobal(frozen_cell.center()));
  QApplication::sendEvent(frozen->viewport(), &on_frozen);
  EXPECT_EQ(Number("menu_calls"), 2);
  EXPECT_EQ(g_menus, 2);
  EXPECT_EQ(Eval("GridGetSelection()"), std::vector<double>({1, 5, 1, 5}));
  NC_SetGridMenuHandler(old);
}

// A dimension longer than the window: the views get kWindowRows rows that
// follow the scrolling, while row numbers, selection, keys, edits and the
// functions count the file's rows.
TEST_F(GridTest, LongDimensionsShowAWindowThatFollowsTheRows) {
  constexpr long kRows = 200000;
  // Row r holds r - 1 times 1, 2 or 3, so a value reveals its row: b in row 150000 is 2 * 149999 =
  // 299998. The largest value, 599997, is far below the 2^24 up to which a float holds whole
  // numbers exactly.
  std::string make = "/usr/bin/python3 -c \"import netCDF4, numpy as np; d = netCDF4.Dataset('long.nc', 'w'); "
                     "d.createDimension('n', " + std::to_string(kRows) + "); "
                     "[d.createVariable(v, 'f4', ('n',)).__setitem__(slice(None), np.arange(" +
                     std::to_string(kRows) + ", dtype='f4') * k) for k, v in ((1, 'a'), (2, 'b'), (3, 'c'))]; "
                     "d.close()\"";
  ASSERT_EQ(std::system(make.c_str()), 0);
  Open("long.nc");
  ncdf::CurrentDialog()->ToggleExpanded();
  ncdf::CurrentDialog()->resize(600, 500);
  QApplication::processEvents();
  auto* grid = Grid();
  auto* model = grid->sheet();
  const int window = ncdf::CNCBrowserGrid::kWindowRows;
  EXPECT_EQ(Number("GridGetRecordCount()"), kRows);
  EXPECT_EQ(model->rowCount(), window);
  // Our bar spans the file, the view's own is hidden.
  QScrollBar* bar = nullptr;
  // The grid has more than one vertical bar; the visible one is the one the user scrolls with.
  for (QScrollBar* b : grid->findChildren<QScrollBar*>())
    if (b->orientation() == Qt::Vertical && b->isVisible()) bar = b;
  ASSERT_TRUE(bar);
  // The bar counts rows from 0 and ends about a screenful before the last row, hence the margin of
  // 100.
  EXPECT_GT(bar->maximum(), kRows - 100);
  EXPECT_TRUE(grid->verticalScrollBar()->isHidden());
  // The selected variable's whole column stays selected wherever the window is.
  EXPECT_EQ(Eval("GridGetSelectedCols()"), std::vector<double>({1, 1}));
  // Both lambdas ask for the row at the top pixel, so they stay right whichever rows the window
  // holds at the moment.
  auto top_text = [&](int col) { return grid->model()->index(grid->rowAt(0), col).data().toString(); };
  auto top_label = [&] { return grid->model()->headerData(grid->rowAt(0), Qt::Vertical).toString(); };
  EXPECT_EQ(Number("GridSetTopRow(150000)"), 1);
  EXPECT_EQ(Number("GridGetTopRow()"), 150000);
  EXPECT_GT(model->window_base(), 0);
  EXPECT_EQ(bar->value(), 149999);
  EXPECT_EQ(top_label(), "150000");
  EXPECT_EQ(top_text(1), "299998.00000");
  EXPECT_EQ(Eval("GridGetSelectedCols()"), std::vector<double>({1, 1}));
  // Our bar and the wheel scroll the file's rows.
  bar->setValue(123456);
  EXPECT_EQ(Number("GridGetTopRow()"), 123457);
  EXPECT_EQ(top_label(), "123457");
  QPointF inside = grid->viewport()->rect().center();
  // An angle delta of -120 is one notch of a wheel turned down.
  QWheelEvent wheel(inside, grid->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid->viewport(), &wheel);
  EXPECT_GT(Number("GridGetTopRow()"), 123457);
  EXPECT_EQ(bar->value(), Number("GridGetTopRow()") - 1);
  // Ranges across and outside the window come back as they were set.
  struct Case {
    const char* ranges;
    // The row scrolled to after selecting. With the jump to 190000 that follows, the window moves
    // while the ranges lie partly or wholly outside it, and they must come back unclipped and in
    // the order given.
    int top_row;
    std::vector<double> selection;
  };
  const Case cases[] = {
      {"[2, 10, 3, 199990]", 1, {2, 10, 3, 199990}},
      {"[2, 10, 3, 199990]", 100000, {2, 10, 3, 199990}},
      {"[1, 5, 1, 5]", 120000, {1, 5, 1, 5}},
      // (one range a row; the numbers come column by column)
      {"[1, 5, 1, 5; 2, 199000, 3, 199999]", 1, {1, 2, 5, 199000, 1, 3, 5, 199999}},
      {"[2, 199000, 3, 199999; 1, 5, 1, 5]", 1, {2, 1, 199000, 5, 3, 1, 199999, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Number(std::string("GridSetSelection(") + c.ranges + ")"), 1);
    EXPECT_EQ(Number("GridSetTopRow(" + std::to_string(c.top_row) + ")"), 1);
    EXPECT_EQ(Number("GridSetTopRow(190000)"), 1);
    EXPECT_EQ(Eval("GridGetSelection()"), c.selection) << c.ranges;
  }
  // Blocks far down the file are written there.
  EXPECT_EQ(Number("GridSetValues(150000, 1, [\"1.5\"; \"2.5\"])"), 1);
  EXPECT_EQ(Value("a", 149999), 1.5f);
  EXPECT_EQ(Value("a", 150000), 2.5f);
  // Three rows from 199999 would end at 200001, one past the file, so nothing is written.
  EXPECT_EQ(Number("GridSetValues(199999, 1, [\"1\"; \"2\"; \"3\"])"), 0);
  // Ctrl+End and Ctrl+Home reach the file's last and first cells.
  grid->setCurrentIndex(grid->model()->index(grid->rowAt(0), 0));
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  // CurrentRow counts the file's rows, while currentIndex counts the rows of the window; the two
  // agree only while the window starts at the file's first row.
  EXPECT_EQ(grid->CurrentRow(), kRows);
  EXPECT_EQ(grid->currentIndex().data().toString(), "599997.00000");
  EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1), window - 1);
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(grid->CurrentRow(), 1);
  EXPECT_EQ(Number("GridGetTopRow()"), 1);
  // Shift+PageDown from the window's end selects on from the same cell.
  grid->setCurrentIndex(grid->model()->index(window - 2, 0));
  QTest::keyClick(grid, Qt::Key_Right);
  QTest::keyClick(grid, Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_GT(model->window_base(), 0);
  EXPECT_GT(grid->CurrentRow(), window + 5);
  EXPECT_EQ(Eval("GridGetSelection()"), std::vector<double>({2, window - 1, 2, double(grid->CurrentRow())}));
  // Brings the window back to the start of the file, so that index window - 1 below is the file's
  // row number window.
  EXPECT_EQ(Number("GridSetTopRow(1)"), 1);
  // Down from the window's last row goes on in the file and edits there.
  ncdf::CurrentDialog()->activateWindow();
  QApplication::setActiveWindow(ncdf::CurrentDialog());
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(window - 1, 1));
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->CurrentRow(), window + 1);
  auto* editor = grid->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  // Row window + 1 of b holds 2 * window. The text 131072 therefore also pins the window at 65536
  // rows.
  EXPECT_EQ(editor->text(), "131072.00000");
  editor->setText("7.5");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Value("b", window), 7.5f);
  EXPECT_EQ(grid->CurrentRow(), window + 2);
  EXPECT_EQ(Number("GridUndo()"), 1);
  EXPECT_EQ(Value("b", window), 131072.0f);
  // An editor open when the window moves stores into its own row.
  editor = nullptr;
  for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  ASSERT_TRUE(editor);
  editor->setText("8.5");
  // The same place in the view now belongs to another row of the file, so the edit must be stored
  // by the row it was opened on.
  EXPECT_EQ(Number("GridSetTopRow(190000)"), 1);
  QApplication::processEvents();
  EXPECT_EQ(Value("b", window + 1), 8.5f);
  // Scrolling the view to the end of its window moves the window once the
  // event is over; the rows on screen stay.
  EXPECT_EQ(Number("GridSetTopRow(60000)"), 1);
  QScrollBar* own = grid->verticalScrollBar();
  // Moves the view's own hidden bar, not ours. The file's top row is the window's base plus this
  // bar's value, and that sum must be the same before and after the window moves.
  own->setValue(own->maximum());
  int at = bar->value();
  EXPECT_EQ(at, model->window_base() + own->maximum());
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), at);
  EXPECT_EQ(model->window_base() + own->value(), at);
  // The moved window leaves more than 4096 rows below the screen, so scrolling on doesn't need
  // another move at once.
  EXPECT_GT(own->maximum() - own->value(), 4096);
}



// A click on a column header selects the whole column of the file, also
// where the view holds only a window of the rows; the file's last row can
// be brought into view.
TEST_F(GridTest, HeaderClicksSelectWholeColumnsAndTheLastRowShows) {
  // The first length fits into one window, the second doesn't; what the user sees must be the same
  // for both.
  for (long rows : {1000L, 100000L}) {
    SCOPED_TRACE(rows);
    std::string make = "/usr/bin/python3 -c \"import netCDF4, numpy as np; d = netCDF4.Dataset('rows.nc', 'w'); "
                       "d.createDimension('n', " + std::to_string(rows) + "); "
                       "[d.createVariable(v, 'f4', ('n',)).__setitem__(slice(None), np.arange(" +
                       std::to_string(rows) + ", dtype='f4')) for v in 'abcde']; d.close()\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Open("rows.nc");
    ncdf::CurrentDialog()->ToggleExpanded();
    QApplication::processEvents();
    auto* grid = Grid();
    QHeaderView* header = grid->horizontalHeader();
    auto click = [&](int col, Qt::KeyboardModifiers m = Qt::NoModifier) {
      // The middle of the section, away from its edges, where a press would start resizing the
      // column. The position depends on the horizontal scrolling, which is why the bar is set to 0
      // before clicking.
      int x = header->sectionViewportPosition(col - 1) + header->sectionSize(col - 1) / 2;
      QTest::mouseClick(header->viewport(), Qt::LeftButton, m, QPoint(x, header->height() / 2));
    };
    grid->horizontalScrollBar()->setValue(0);
    click(5);
    EXPECT_EQ(Eval("GridGetSelection()"), std::vector<double>({5, 1, 5, double(rows)}));
    EXPECT_EQ(Eval("GridGetSelectedCols()"), std::vector<double>({5, 5}));
    // From the file's end: three columns by header, every row.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->CurrentRow(), rows);
    // The current cell, the file's last row, is wholly in view.
    QRect cell = grid->visualRect(grid->currentIndex());
    EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << cell.y() << "+" << cell.height() << " in "
                                                          << grid->viewport()->height();
    // ... and inside the dialog's window, not under its lower edge.
    QWidget* window = grid->window();
    // A viewport can itself reach below the dialog's edge, so a cell inside the viewport isn't yet
    // a visible one; the check is repeated in the window's coordinates.
    QRect on_window(grid->viewport()->mapTo(window, cell.topLeft()), cell.size());
    EXPECT_TRUE(window->rect().contains(on_window)) << on_window.y() << "+" << on_window.height() << " in "
                                                    << window->height();
    // Scrolled to the end by the scroll bar, the last row shows too.
    EXPECT_EQ(Number("GridSetTopRow(1)"), 1);
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : grid->findChildren<QScrollBar*>())
      if (b->orientation() == Qt::Vertical && b->isVisible()) bar = b;
    ASSERT_TRUE(bar);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    int last = grid->rowAt(grid->viewport()->height() - 1);
    // rowAt gives -1 when the last pixel lies below the final row; then the model's last row is
    // the lowest one shown.
    if (last < 0) last = grid->model()->rowCount() - 1;
    QRect end = grid->visualRect(grid->model()->index(grid->model()->rowCount() - 1, 0));
    EXPECT_EQ(grid->model()->headerData(last, Qt::Vertical).toString(), QString::number(rows));
    EXPECT_TRUE(grid->viewport()->rect().contains(end)) << end.y() << "+" << end.height() << " in "
                                                         << grid->viewport()->height();
    grid->horizontalScrollBar()->setValue(0);
    click(1);
    // Shift extends the selection from column 1, clicked just before, to column 3, and the result
    // is one range over every row of the file.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(Eval("GridGetSelection()"), std::vector<double>({1, 1, 3, double(rows)}));
    EXPECT_EQ(Eval("GridGetSelectedCols()"), std::vector<double>({1, 3}));
    // The selection stays whole when the window moves.
    EXPECT_EQ(Number("GridSetTopRow(1)"), 1);
    EXPECT_EQ(Eval("GridGetSelectedCols()"), std::vector<double>({1, 3}));
    // The next round writes rows.nc anew, so the dialog must have let go of it by then.
    Run("NC_DlgClose();");
    QApplication::processEvents();
  }
}


}  // namespace
