// The netCDF dialog over small files made with ncgen, driven by scripts
// that define the hook functions the dialog calls: lists and combo texts,
// attribute forms, Set, read-only rules, lock file, filter, Load, F9, the
// worksheet mode's events and the script functions' answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "ncdf/ncdf_attr_text.h"
#include "ncdf/ncdf_host.h"
#include "ncdf_dialog.h"
#include "ncdf_grid.h"
#include "nc/lm_nc.h"
#include "util/util_profile.h"

namespace fs = std::filesystem;

namespace {

// Exercises the netCDF dialog end to end: small CDL texts become real files through ncgen, scripts
// open the dialog on them, the tests press its controls, and the outcome is read from the widgets,
// from a log kept in script globals, or from the file with ncdump. The fixture gives each test its
// own directory, profile, policy file and script context, so relative names such as "run.nc" stay
// apart. Control goes from a click into the dialog, from there into the script hooks, and back
// through the log. After a close, the posted deferred deletes are sent by hand so that the dialog
// object is really gone before the next step.
const char* kRunCdl = R"(netcdf run {
dimensions:
  n = 4 ;
variables:
  float Temp(n) ;
    Temp:units = "degC" ;
    Temp:missing_value = 3.4028235e38f ;
    Temp:valid_range = 0.f, 50.f ;
  float temp2(n) ;
  double Pressure(n) ;
    Pressure:scale_factor = 0.123456 ;
    Pressure:comment = "a\nb\\c" ;
  short counts(n) ;
    counts:flags = 1s, 2s, 3s ;
  double offset ;
  :title = "run" ;
data:
  Temp = 1, 2, 3, 4 ;
}
)";

// Hook functions: each logs its name (and reason or mode) into globals the
// test reads back; the import types come in unsorted order.
const char* kHooks = R"(
loadlib("lm_ncdf");
names = "";
nums = 0;
filter_answer = 1;
f9_answer = 0;
def _log(name, x) { global names; global nums; names = [names; name]; nums = [nums; x]; return 1 }
def _GridLoadGetTypes() { return ["XY", "Isolines", "Contour"] }
def _GridLoadGetInfo(t) {
  _log(t, 0);
  if (t == "Isolines") { return ["x axis", "y axis", "", "level"] }
  return ["x axis", "y axis", "z axis", ""]
}
def _GridLoad(t) { _log("load " + t, 0); return 1 }
def GridOnCloseOrLoadCallback(r) { _log("callback", r); return 1 }
def NC_FilterCallback(id, path, mode) { global filter_answer; _log("filter", mode); return filter_answer }
def NC_CallbackF9(id, path) {
  global f9_answer;
  _log("f9", 0);
  if (f9_answer) { nc_redef(id); d = nc_dimid(id, "n"); nc_vardef(id, "added", 6, d); nc_endef(id); }
  return f9_answer
}
def TestNames() { global names; return names }
def TestNums() { global nums; return nums }
)";

// At namespace scope because the debug callback is a plain function that gets no pointer to the
// fixture. It outlives a single test, so SetUp empties it.
std::vector<std::pair<int, void*>> g_events;
// Keeps event 200 and drops other events, so the counts checked later are not disturbed by them.
// The data pointer is stored as it came: the worksheet test compares it with the small integers 1
// and 0 cast to pointers, and it is not dereferenced.
int record_event(ScriptContext*, int event, void* data) {
  if (event == 200) g_events.emplace_back(event, data);
  return 1;
}

// Fixture that owns the script context and the scratch directory, with helpers that go through the
// same script calls and widgets a user would. The helpers find the dialog anew at each use instead
// of holding a pointer, since scripts can close it at almost any step.
class DialogTest : public testing::Test {
 protected:
  // The order matters: the process moves into the scratch directory before Cdl writes there by
  // relative name, and the profile and policy locations are set before a dialog can read them. The
  // hooks are loaded last because they need the context, and loading them also loads the library.
  void SetUp() override {
    // Process id plus test name keeps test processes that run side by side out of each other's
    // files; the remove_all that follows clears leftovers of an earlier process with the same id.
    dir_ = fs::temp_directory_path() / ("ncdf_dialog_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    util_set_profile_location((dir_ / "profile.ini").c_str(), nullptr);
    util_set_policy_file_for_testing((dir_ / "policy.ini").c_str(), 0);
    Cdl("run", kRunCdl);
    ctx_ = ql_create();
    ql_set_debug_callback(ctx_, record_event);
    g_events.clear();
    Run(kHooks);
  }
  // The dialog is closed while the context still exists, since closing calls a script hook in it.
  // processEvents alone does not deliver deferred deletes when no event loop is running, so they
  // are sent explicitly before the context is destroyed. The test open function and policy file
  // are process-wide and are put back, and the directory is left before it is removed.
  void TearDown() override {
    if (ncdf::CurrentDialog()) Run("NC_DlgClose();");
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ql_destroy(ctx_);
    ncdf::SetOpenFunctionForTesting(nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // Makes name.nc in the current directory from CDL text. The temporary stream is closed at the
  // end of its statement, so ncgen reads a complete file. A failed assertion leaves this helper,
  // not the calling test.
  void Cdl(const std::string& name, const char* cdl) {
    std::ofstream(name + ".cdl") << cdl;
    std::string cmd = "ncgen -o " + name + ".nc " + name + ".cdl";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // Runs statements in the main context (the dialog keeps it for its hooks).
  void Run(const std::string& text) {
    // Loading just prepares the text; the loop then steps the interpreter until ql_run returns 0.
    // The assertion macro needs a function returning void, which is why helpers with a result call
    // this one instead of asserting themselves.
    ASSERT_EQ(ql_load_text(ctx_, text.c_str()), 1);
    while (ql_run(ctx_)) {
    }
  }
  // A script function's result: a number, or the texts of a string matrix.
  double Number(const std::string& expr) {
    // The expression is stored in a script global and fetched through a small function redefined
    // on each call, so an arbitrary expression can be read back with a plain function call. Script
    // side effects, such as opening the dialog, happen here and not in the fetch.
    Run("__r = " + expr + ";\ndef __get() { global __r; return __r }\n");
    Datum* args = nullptr;
    CallInfo ci{};
    ql_CreateArgs(&args, 0, 0, 1, &ci);
    Datum* res = nullptr;
    // Stays -999 when the call fails or the result is neither a text nor a real matrix with an
    // element. That differs from 0, which the script functions use for a refusal, and from -1000,
    // which marks a text.
    double x = -999;
    if (vn_ExecuteFunction_2(ctx_, "__get", args, &res, &ci) && res) {
      if (res[1].type == DT_REAL_MATRIX && res[1].u.m.count >= 1) x = res[1].u.m.re[1];
      if (res[1].type == DT_STRING_MATRIX) x = -1000;  // a text
    }
    ql_FreeArgs(args, res, &ci);
    return x;
  }
  // Calls a function without arguments by name. Results and matrix elements count from 1. The
  // strings are copied before ql_FreeArgs releases the matrix; a failed call or a result that is
  // not text gives an empty vector.
  std::vector<std::string> Texts(const char* fn) {
    Datum* args = nullptr;
    CallInfo ci{};
    ql_CreateArgs(&args, 0, 0, 1, &ci);
    Datum* res = nullptr;
    std::vector<std::string> out;
    if (vn_ExecuteFunction_2(ctx_, fn, args, &res, &ci) && res && res[1].type == DT_STRING_MATRIX)
      for (int k = 1; k <= res[1].u.m.count; ++k) out.emplace_back(res[1].u.m.str[k]);
    ql_FreeArgs(args, res, &ci);
    return out;
  }
  // The counterpart of Texts for real matrices, with the same handling of failure: an empty
  // vector, not an error.
  std::vector<double> Numbers(const char* fn) {
    Datum* args = nullptr;
    CallInfo ci{};
    ql_CreateArgs(&args, 0, 0, 1, &ci);
    Datum* res = nullptr;
    std::vector<double> out;
    if (vn_ExecuteFunction_2(ctx_, fn, args, &res, &ci) && res && res[1].type == DT_REAL_MATRIX)
      for (int k = 1; k <= res[1].u.m.count; ++k) out.push_back(res[1].u.m.re[k]);
    ql_FreeArgs(args, res, &ci);
    return out;
  }
  // The log as "name reason" lines, the first (empty) entry left out.
  std::string Log() {
    // The hooks append to both globals in one step, so equal positions belong together. With names
    // "", "Isolines", "callback" and numbers 0, 0, 2 the result is "Isolines 0" and "callback 2",
    // one per line.
    auto names = Texts("TestNames");
    auto nums = Numbers("TestNums");
    std::string out;
    for (size_t k = 1; k < names.size() && k < nums.size(); ++k)
      out += names[k] + " " + std::to_string(int(nums[k])) + "\n";
    return out;
  }
  ncdf::CNCBrowserDlg* Dialog() { return static_cast<ncdf::CNCBrowserDlg*>(GetNCBrowserWnd()); }
  template <class T>
  T* Ctl(int id) {
    // Controls carry their numeric id as object name, so a lookup goes by that text and by widget
    // type. Null means no dialog, no such id, or a control of another type; asking for QWidget
    // finds it whatever its kind.
    return Dialog() ? Dialog()->findChild<T*>(QString::number(id)) : nullptr;
  }
  // Works for list boxes and combo boxes alike: an id matches one of the two types, and the other
  // lookup gives null. Without a dialog the list is empty.
  QStringList Items(int id) {
    QStringList out;
    if (auto* l = Ctl<QListWidget>(id))
      for (int k = 0; k < l->count(); ++k) out << l->item(k)->text();
    if (auto* c = Ctl<QComboBox>(id))
      for (int k = 0; k < c->count(); ++k) out << c->itemText(k);
    return out;
  }
  // The whole line must match, with its three spaces before the size, and exactly once. Changing
  // the current item emits the list's signals, so the dialog reacts as it does to a user's choice.
  void SelectVariable(const QString& line) {
    auto* l = Ctl<QListWidget>(ncdf::kIdVariables);
    auto found = l->findItems(line, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << line.toStdString();
    l->setCurrentItem(found[0]);
  }
  // Matches by prefix because the rest of the line is the value, which the tests change. The name
  // must therefore begin just one line of the list.
  void SelectAttribute(const QString& prefix) {
    auto* l = Ctl<QListWidget>(ncdf::kIdAttributes);
    auto found = l->findItems(prefix, Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1) << prefix.toStdString();
    l->setCurrentItem(found[0]);
  }
  // Reads the file through ncdump, independently of the dialog's own view of it. The result is
  // empty when ncdump fails. header.txt lands in the scratch directory.
  std::string Header(const char* file = "run.nc") {
    std::string cmd = std::string("ncdump -h ") + file + " > header.txt";
    if (std::system(cmd.c_str()) != 0) return "";
    std::ifstream in("header.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_, old_;
  ScriptContext* ctx_ = nullptr;
};

// The expected order ignores case: "Pressure" falls between "offset" and "Temp". The log at the
// end also shows that the refused second dialog called no hook: there is one "Isolines" lookup and
// one closing callback with reason 2.
TEST_F(DialogTest, OpensWithListsCombosAndTypes) {
  double h = Number("_NC_dialog(\"run.nc\")");
  ASSERT_NE(h, 0);
  ASSERT_TRUE(Dialog());
  EXPECT_EQ(Items(ncdf::kIdVariables),
            QStringList({"Global Attribs", "counts   (4), short", "offset, double", "Pressure   (4), double",
                         "Temp   (4), float", "temp2   (4), float"}));
  EXPECT_EQ(Items(ncdf::kIdX), QStringList({"counts(4)", "offset", "Pressure(4)", "Temp(4)", "temp2(4)"}));
  // Types sorted; the stored index 1 is "Isolines", whose z2 label is set.
  EXPECT_EQ(Items(ncdf::kIdType), QStringList({"Contour", "Isolines", "XY"}));
  EXPECT_EQ(Ctl<QComboBox>(ncdf::kIdType)->currentText(), "Isolines");
  EXPECT_EQ(Ctl<QLabel>(ncdf::kIdXLabel)->text(), "x axis");
  // The hook's labels for "Isolines" are "x axis", "y axis", "" and "level". An empty label
  // disables its combo, hence z is off and z2 is on.
  EXPECT_FALSE(Ctl<QComboBox>(ncdf::kIdZ)->isEnabled());
  EXPECT_EQ(Ctl<QLabel>(ncdf::kIdZLabel)->text(), "");
  EXPECT_TRUE(Ctl<QComboBox>(ncdf::kIdZ2)->isEnabled());
  // The caption of a collapsed dialog: the path, at most 30 characters.
  EXPECT_EQ(Dialog()->windowTitle(), "run.nc");
  EXPECT_TRUE(Dialog()->collapsed());
  EXPECT_FALSE(Ctl<QPushButton>(ncdf::kIdSet)->isVisible());
  // A second dialog is refused, the first stays.
  ncdf::CNCBrowserDlg* first = Dialog();
  EXPECT_EQ(Number("_NC_dialog(\"run.nc\")"), 0);
  EXPECT_EQ(Dialog(), first);
  // Options: the defaults, x 0, y 1 and z 2 are the variables in those places.
  EXPECT_EQ(Number("NC_DlgGetOptions()[1]"), 1);
  EXPECT_EQ(Number("NC_DlgGetOptions()[5]"), 1);
  EXPECT_EQ(Number("NC_DlgGetFileName() == \"run.nc\""), 1);
  // ">>" expands: Set appears, the caption may be longer.
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdExpand), Qt::LeftButton);
  EXPECT_FALSE(Dialog()->collapsed());
  EXPECT_TRUE(Ctl<QPushButton>(ncdf::kIdSet)->isVisible());
  EXPECT_GT(Dialog()->width(), Ctl<QWidget>(ncdf::kIdAttributes)->geometry().right());
  EXPECT_EQ(Number("NC_DlgClose()"), 1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(Number("NC_DlgGetOptions()"), -1000);  // the empty text
  EXPECT_EQ(Log(), "Isolines 0\ncallback 2\n");
}

// Seven numbers are not taken in part: the leading 0 would mean "Contour", yet "Isolines" comes
// up. With eight, the type is an index into the sorted types, while x is the variable's position
// in the file: Temp 0, temp2 1, Pressure 2, counts 3, offset 4. In the sorted combo offset is at
// index 1, so the two numberings must not be mixed.
TEST_F(DialogTest, SevenOptionsGiveTheDefaultsAndEightAreTaken) {
  ASSERT_NE(Number("_NC_dialog(\"run.nc\", [0, 4, 3, 2, 0, 0, 0])"), 0);
  EXPECT_EQ(Ctl<QComboBox>(ncdf::kIdType)->currentText(), "Isolines");
  EXPECT_TRUE(Ctl<QCheckBox>(ncdf::kIdAxes)->isChecked());
  Run("NC_DlgClose();");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Eight: type 2 ("XY"), axes off; x is variable 4 (offset).
  ASSERT_NE(Number("_NC_dialog(\"run.nc\", [2, 4, 3, 2, 0, 0, 0, 0])"), 0);
  EXPECT_EQ(Ctl<QComboBox>(ncdf::kIdType)->currentText(), "XY");
  EXPECT_FALSE(Ctl<QCheckBox>(ncdf::kIdAxes)->isChecked());
  EXPECT_EQ(Ctl<QComboBox>(ncdf::kIdX)->currentText(), "offset");
  EXPECT_EQ(Number("NC_DlgGetOptions()[2]"), 4);
}

TEST_F(DialogTest, MissingFileAndBadArguments) {
  EXPECT_EQ(Number("_NC_dialog(\"missing.nc\")"), 0);
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(Number("_NC_dialog(\"\")"), 0);
  EXPECT_EQ(Number("NC_SetNewFile(\"run.nc\")"), 0);
  // With no dialog open the answer is a text, which Number turns into -1000; a close that did
  // something answers 1.
  EXPECT_EQ(Number("NC_DlgClose()"), -1000);
  EXPECT_EQ(NC_UpdateReadWriteMode(), 0);
}

TEST_F(DialogTest, SortChannels) {
  Cdl("sorted", "netcdf sorted { variables: double b ; double _a ; double A ; }");
  ASSERT_NE(Number("_NC_dialog(\"sorted.nc\")"), 0);
  // "_a" comes after "b", which fits a comparison in upper case: '_' is 95, above 'B' at 66. In
  // lower case it would come first, as 'a' is 97.
  EXPECT_EQ(Items(ncdf::kIdVariables), QStringList({"Global Attribs", "A, double", "b, double", "_a, double"}));
  Run("NC_DlgClose();");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Written between two dialogs, so the next one opens with sorting off and shows the file's own
  // order b, _a, A.
  util_write_profile_int("GRID_OPTIONS", "SortChannels", 0);
  ASSERT_NE(Number("_NC_dialog(\"sorted.nc\")"), 0);
  EXPECT_EQ(Items(ncdf::kIdVariables), QStringList({"Global Attribs", "b, double", "_a, double", "A, double"}));
  Run("NC_DlgClose();");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Cdl("empty", "netcdf empty { :title = \"none\" ; }");
  ASSERT_NE(Number("_NC_dialog(\"empty.nc\")"), 0);
  EXPECT_EQ(Items(ncdf::kIdVariables), QStringList({"Global Attribs"}));
  // A file without variables still has the "Global Attribs" row, and that row is selected.
  EXPECT_EQ(Ctl<QListWidget>(ncdf::kIdVariables)->currentRow(), 0);
}

TEST_F(DialogTest, AttributeForms) {
  ASSERT_NE(Number("_NC_dialog(\"run.nc\")"), 0);
  SelectVariable("Temp   (4), float");
  EXPECT_EQ(Items(ncdf::kIdAttributes),
            QStringList({"units = degC", "missing_value = 3.403e+38", "valid_range = 0, 50"}));
  SelectAttribute("missing_value");
  // The list shortens the value to four significant digits, while the edit field shows this one
  // with twenty: the stored float widened to double, hence the digits differ from the 3.4028235e38
  // in the CDL.
  EXPECT_EQ(Ctl<QLineEdit>(ncdf::kIdValue)->text(), "3.4028234663852885981e+38");
  // The list selection drives the active axis combo (z2 is active for
  // "Isolines": the list no longer drives a combo).
  SelectVariable("Pressure   (4), double");
  EXPECT_EQ(Items(ncdf::kIdAttributes), QStringList({"scale_factor = 0.1235", "comment = a\\nb\\\\c"}));
  // No attribute was picked here: choosing a variable selects its first attribute and fills the
  // edit field.
  EXPECT_EQ(Ctl<QLineEdit>(ncdf::kIdValue)->text(), "0.1235");
  SelectAttribute("comment");
  EXPECT_EQ(Ctl<QLineEdit>(ncdf::kIdValue)->text(), "a\\nb\\\\c");
  // "Global Attribs" disables the attribute controls and loads the global view.
  SelectVariable("Global Attribs");
  EXPECT_FALSE(Ctl<QListWidget>(ncdf::kIdAttributes)->isEnabled());
  EXPECT_TRUE(Dialog()->grid()->global_view());
  EXPECT_EQ(Dialog()->grid()->record_count(), 1);  // the one global attribute
}

TEST_F(DialogTest, SetWritesOnlyValuesThatFit) {
  ASSERT_NE(Number("_NC_dialog(\"run.nc\")"), 0);
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdExpand), Qt::LeftButton);
  SelectVariable("counts   (4), short");
  SelectAttribute("flags");
  struct Case {
    const char* typed;
    const char* line;  // the list line afterwards
  };
  // The cases share one file and run in order, so each expected line is what the previous accepted
  // case left. The refused ones come first: too few values, 70000 beyond a short's 32767, a
  // fraction, a letter and an empty item. The last case takes both ends of the range, -32768 and
  // 32767, and its values are looked for in the file later.
  const Case cases[] = {
      {"1, 2", "flags = 1, 2, 3"},        {"1, 2, 70000", "flags = 1, 2, 3"}, {"1, 2.5, 3", "flags = 1, 2, 3"},
      {"1, x, 3", "flags = 1, 2, 3"},     {"1,,3", "flags = 1, 2, 3"},        {"4, 5, 6", "flags = 4, 5, 6"},
      {"-32768, 0, 32767", "flags = -32768, 0, 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Ctl<QLineEdit>(ncdf::kIdValue)->setText(c.typed);
    QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdSet), Qt::LeftButton);
    EXPECT_EQ(Ctl<QListWidget>(ncdf::kIdAttributes)->currentItem()->text().toStdString(), c.line);
  }
  // valid_range: a float pair.
  SelectVariable("Temp   (4), float");
  SelectAttribute("valid_range");
  Ctl<QLineEdit>(ncdf::kIdValue)->setText("0, 100");
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdSet), Qt::LeftButton);
  // From the 4 characters of "degC" to 15: a classic netCDF file lets an attribute grow only in
  // define mode, so this takes another path than the equally long values above.
  SelectAttribute("units");
  Ctl<QLineEdit>(ncdf::kIdValue)->setText("degrees Celsius");  // longer: define mode
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdSet), Qt::LeftButton);
  // The escaped char value goes back unchanged.
  SelectVariable("Pressure   (4), double");
  SelectAttribute("comment");
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdSet), Qt::LeftButton);
  Run("NC_DlgClose();");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::string h = Header();
  EXPECT_NE(h.find("counts:flags = -32768s, 0s, 32767s ;"), std::string::npos) << h;
  EXPECT_NE(h.find("Temp:valid_range = 0.f, 100.f ;"), std::string::npos) << h;
  EXPECT_NE(h.find("Temp:units = \"degrees Celsius\" ;"), std::string::npos) << h;
  // ncdump breaks a string after a newline, so the text is printed in pieces and just the first is
  // looked for here.
  EXPECT_NE(h.find("Pressure:comment = \"a\\n\",\n"), std::string::npos) << h;
  // An outside reader sees the newline and the backslash as they were.
  if (std::system("/usr/bin/python3 -c 'import netCDF4' 2>/dev/null") == 0) {
    // The backslashes pass three readers. The eight in this literal become four in the command,
    // two after the shell's double quotes, and one in Python. The "\\n" reaches Python as a
    // backslash and n, which it reads as a newline.
    std::string cmd =
        "/usr/bin/python3 -c \"import netCDF4; d = netCDF4.Dataset('run.nc'); "
        "import sys; sys.exit(0 if d['Pressure'].comment == 'a\\nb\\\\\\\\c' else 1)\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST_F(DialogTest, ReadOnlyRules) {
  // The policy opens read-only, permanently.
  std::ofstream("policy.ini") << "[Settings]\nBrowserReadOnly=1\n";
  // Taken before the dialog opens and compared after each part, so a write that slipped through
  // would show up as a changed header.
  std::string before = Header();
  ASSERT_NE(Number("_NC_dialog(\"run.nc\")"), 0);
  EXPECT_EQ(Dialog()->windowTitle(), "run.nc  [Read Only]");
  for (int id : {ncdf::kIdSet, ncdf::kIdSortX, ncdf::kIdFilterCheck, ncdf::kIdFilterButton})
    EXPECT_FALSE(Ctl<QWidget>(id)->isEnabled()) << id;
  // Nothing writes, whatever is asked.
  SelectVariable("counts   (4), short");
  SelectAttribute("flags");
  Ctl<QLineEdit>(ncdf::kIdValue)->setText("7, 8, 9");
  // Called directly because the disabled controls would swallow a click: the refusal has to be in
  // these methods too, not just in the widgets.
  Dialog()->OnSetAttribute();
  Dialog()->WriteXSortFlag(true);
  EXPECT_EQ(NC_UpdateReadWriteMode(), 0);
  // SetNewFile under the same policy opens read-only too.
  Cdl("other", "netcdf other { variables: double v ; }");
  EXPECT_EQ(Number("NC_SetNewFile(\"other.nc\")"), 1);
  EXPECT_EQ(Dialog()->windowTitle(), "other.nc  [Read Only]");
  Run("NC_DlgClose();");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Header(), before);
  // With the policy gone, the read-only state in the next part can come only from the refused
  // open.
  fs::remove("policy.ini");

  // A file that refuses writing opens read-only, with Set disabled.
  ncdf::SetOpenFunctionForTesting([](const char* path, int mode) { return mode == 1 ? -1 : lm_nc::ncopen(path, mode); });
  // The substitute answers -1 for mode 1 and passes other modes on to the real ncopen, so the
  // dialog has to fall back to a second, read-only attempt.
  ASSERT_NE(Number("_NC_dialog(\"run.nc\")"), 0);
  EXPECT_EQ(Dialog()->windowTitle(), "run.nc  [Read Only]");
  EXPECT_FALSE(Ctl<QWidget>(ncdf::kIdSet)->isEnabled());
  Run("NC_DlgClose();");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Neither mode: no dialog.
  ncdf::SetOpenFunctionForTesting([](const char*, int) { return -1; });
  EXPECT_EQ(Number("_NC_dialog(\"run.nc\")"), 0);
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(Header(), before);
}

TEST_F(DialogTest, LockFileMakesTheDialogTemporarilyReadOnly) {
  ASSERT_NE(Number("_NC_dialog(\"run.nc\")"), 0);
  EXPECT_EQ(NC_UpdateReadWriteMode(), 1);
  EXPECT_EQ(Dialog()->windowTitle(), "run.nc");
  // The name is the data file's plus ".lock"; an empty file is enough. The loop below waits up to
  // 40 times 50 ms, 2 s in all, which leaves room beyond the timer's 1.5 s and ends early once the
  // title changes.
  std::ofstream("run.nc.lock") << "";
  // The dialog's own timer looks within 1.5 s.
  for (int k = 0; k < 40 && Dialog()->windowTitle() == "run.nc"; ++k) QTest::qWait(50);
  EXPECT_EQ(Dialog()->windowTitle(), "run.nc  [Temp Read Only]");
  EXPECT_FALSE(Ctl<QWidget>(ncdf::kIdSet)->isEnabled());
  EXPECT_FALSE(Ctl<QWidget>(ncdf::kIdSortX)->isEnabled());
  fs::remove("run.nc.lock");
  // Asks for the check at once instead of waiting for the timer. Unlike the policy's read-only
  // state, this one is lifted when the lock file goes.
  EXPECT_EQ(NC_UpdateReadWriteMode(), 1);
  EXPECT_EQ(Dialog()->windowTitle(), "run.nc");
  EXPECT_TRUE(Ctl<QWidget>(ncdf::kIdSortX)->isEnabled());
}

TEST_F(DialogTest, FilterFlagsAndCallbacks) {
  // One dimension everywhere: the filter can run; the callback's variable
  // "__Filter__" keeps the flag.
  Cdl("flt", R"(netcdf flt { dimensions: n = 3 ; variables: double a(n) ; double b(n) ;
      byte __Filter__(n) ; __Filter__:__Filter__ = 0b ; char label(n) ; })");
  ASSERT_NE(Number("_NC_dialog(\"flt.nc\")"), 0);
  auto* check = Ctl<QCheckBox>(ncdf::kIdFilterCheck);
  EXPECT_TRUE(check->isEnabled());
  EXPECT_FALSE(check->isChecked());
  EXPECT_FALSE(Ctl<QWidget>(ncdf::kIdFilterButton)->isEnabled());
  // The hook merely returns filter_answer and does not touch the file, so the flag read back below
  // is the dialog's own writing. The box stays checked because the answer is 1.
  QTest::mouseClick(check, Qt::LeftButton);  // on: the callback says yes
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(Ctl<QWidget>(ncdf::kIdFilterButton)->isEnabled());
  EXPECT_TRUE(Dialog()->ReadFilterFlag());
  Run("filter_answer = 0;");
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdFilterButton), Qt::LeftButton);  // no: cleared
  EXPECT_FALSE(check->isChecked());
  EXPECT_FALSE(Dialog()->ReadFilterFlag());
  // x-sort: a global byte attribute made on the first click.
  QTest::mouseClick(Ctl<QCheckBox>(ncdf::kIdSortX), Qt::LeftButton);
  EXPECT_TRUE(Dialog()->ReadXSortFlag());
  // Both filter controls send the general callback with reason 3 before asking the filter hook,
  // the check box with mode 2 and the button with mode 3. The x-sort click calls no hook.
  EXPECT_EQ(Log(), "Isolines 0\ncallback 3\nfilter 2\ncallback 3\nfilter 3\n");
  Run("NC_DlgClose();");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(Header("flt.nc").find(":__XSort__ = 1b ;"), std::string::npos);
  // A two-dimensional variable: no filter.
  Cdl("two", R"(netcdf two { dimensions: n = 3 ; m = 2 ; variables: double a(n, m) ; })");
  ASSERT_NE(Number("_NC_dialog(\"two.nc\")"), 0);
  EXPECT_FALSE(Ctl<QWidget>(ncdf::kIdFilterCheck)->isEnabled());
  EXPECT_FALSE(Ctl<QWidget>(ncdf::kIdFilterButton)->isEnabled());
}

TEST_F(DialogTest, LoadF9AndGridFocus) {
  ASSERT_NE(Number("_NC_dialog(\"run.nc\")"), 0);
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdLoad), Qt::LeftButton);
  // The callback with reason 1 comes before the load itself, which gives a script the chance to
  // step in.
  EXPECT_EQ(Log(), "Isolines 0\ncallback 1\nload Isolines 0\n");
  // Help hands the keyword to the host.
  static std::string g_keyword;
  // The handler is a plain function pointer, so the lambda cannot capture; the keyword goes into a
  // static variable instead. The former handler is kept and put back below.
  NC_HelpHandler old = NC_SetHelpHandler([](const char* k) { g_keyword = k; });
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdHelp), Qt::LeftButton);
  EXPECT_EQ(g_keyword, "File=>Import Data");
  NC_SetHelpHandler(old);
  // Enter with the focus on the grid moves down in the grid.
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdExpand), Qt::LeftButton);
  Dialog()->activateWindow();
  // Keyboard focus counts only in the active window, so the dialog is made active before the grid
  // takes the focus.
  QApplication::setActiveWindow(Dialog());
  Dialog()->grid()->setFocus();
  Dialog()->grid()->setCurrentIndex(Dialog()->grid()->model()->index(0, 0));
  // With the grid focused this moves from row 0 to row 1 and loads nothing, as the unchanged log
  // confirms.
  Dialog()->OnLoad();
  EXPECT_EQ(Dialog()->grid()->currentIndex().row(), 1);
  EXPECT_EQ(Log(), "Isolines 0\ncallback 1\nload Isolines 0\n");
  // F9: a script that adds a variable makes the lists grow.
  Run("f9_answer = 1;");
  // Counted before F9. The hook then adds one variable over dimension n, whose length is 4, so the
  // list grows by one row and the combo gains "added(4)".
  int before = Ctl<QListWidget>(ncdf::kIdVariables)->count();
  QTest::keyClick(Dialog(), Qt::Key_F9);
  EXPECT_EQ(Ctl<QListWidget>(ncdf::kIdVariables)->count(), before + 1);
  EXPECT_TRUE(Items(ncdf::kIdX).contains("added(4)"));
  // Closing while expanded keeps the window rectangle.
  QRect r = Dialog()->geometry();
  Run("NC_DlgClose();");
  EXPECT_EQ(util_get_profile_int("GRID_OPTIONS", "left", -1), r.left());
  // The stored bottom is top plus height, one more than QRect::bottom() would give: top 100 and
  // height 400 are kept as 500, not 499.
  EXPECT_EQ(util_get_profile_int("GRID_OPTIONS", "bottom", -1), r.top() + r.height());
}

// The dialog is opened from code inside eval, which has finished by the time Load is clicked. The
// hooks must still run, so the dialog may not depend on anything that ends with the evaluation.
TEST_F(DialogTest, HooksOutliveAnEvaluationThatOpenedTheDialog) {
  Run("eval(\"_NC_dialog(\\\"run.nc\\\")\");");
  ASSERT_TRUE(Dialog());
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdLoad), Qt::LeftButton);
  EXPECT_EQ(Log(), "Isolines 0\ncallback 1\nload Isolines 0\n");
}

TEST_F(DialogTest, ScriptsClosingTheDialogFromItsCallbacks) {
  // Closing from within the callback reports reason 2 to this same function, which asks for a
  // close again. The log ends there, so the nested request starts no third callback. Load must
  // also notice that the dialog was closed and skip _GridLoad.
  Run("def GridOnCloseOrLoadCallback(r) { _log(\"callback\", r); NC_DlgClose(); return 1 }");
  ASSERT_NE(Number("_NC_dialog(\"run.nc\")"), 0);
  QTest::mouseClick(Ctl<QPushButton>(ncdf::kIdLoad), Qt::LeftButton);  // closed before _GridLoad
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(Log(), "Isolines 0\ncallback 1\ncallback 2\n");
}

TEST_F(DialogTest, WorksheetModeRunsModallyAndReportsItsEvents) {
  // A missing file: 0, with the pair of events around the attempt.
  EXPECT_EQ(Number("_NC_Edit(\"missing.nc\")"), 0);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0], std::make_pair(200, (void*)1));
  EXPECT_EQ(g_events[1], std::make_pair(200, (void*)0));
  g_events.clear();
  // An open import dialog is closed first; the worksheet shows only its own controls.
  ASSERT_NE(Number("_NC_dialog(\"run.nc\")"), 0);
  bool seen = false;
  // Number does not return while the modal worksheet is open, so the checks are queued beforehand
  // and run from its event loop. Without a dialog, seen stays false and the test fails instead of
  // using a null pointer.
  QTimer::singleShot(100, [&] {
    ncdf::CNCBrowserDlg* d = ncdf::CurrentDialog();
    if (!d) return;
    seen = d->mode() == ncdf::CNCBrowserDlg::kWorksheet && !d->collapsed() && !d->control(ncdf::kIdLoad)->isVisible() &&
           d->control(ncdf::kIdSet)->isVisible() && d->windowTitle() == "run.nc" &&
           static_cast<QComboBox*>(d->control(ncdf::kIdX))->count() == 5;
    // Ends the modal loop; without it the _NC_Edit call below would not come back.
    d->OnClose();
  });
  EXPECT_EQ(Number("_NC_Edit(\"run.nc\")"), 1);
  EXPECT_TRUE(seen);
  EXPECT_EQ(ncdf::CurrentDialog(), nullptr);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0], std::make_pair(200, (void*)1));
  EXPECT_EQ(g_events[1], std::make_pair(200, (void*)0));
  // The first reason 2 is the import dialog being closed to make way, the second is the worksheet.
  // "Isolines" appears once, so the worksheet does not ask for import labels.
  EXPECT_EQ(Log(), "Isolines 0\ncallback 2\ncallback 2\n");
}

}  // namespace
