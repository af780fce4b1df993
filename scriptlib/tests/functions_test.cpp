// The library frame (registration, argument refusals) and the functions
// that need no display: scaling, rounding, system, profiles, raw memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "lib_functions.h"
#include "lib_system.h"
#include "lm_lib/lm_lib.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_membuf.h"
#include "lm_sl/ql_object.h"
#include "lm_sl/quillet.h"
#include "lmlib_harness.h"
#include "util/util_profile.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_text.h"

namespace {

using lmtest::Args;
using lmtest::call;

constexpr uint32_t kFail = QL_E_ERROR, kCount = QL_E_NARGS, kType = QL_E_ARGTYPE, kFormat = QL_E_ARGFORMAT;

TEST(Frame, AutoloadRegistersEveryRowWithItsMaximum) {
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(ql_eval(ctx, "loadlib(\"lm_lib\");", nullptr), 0u);
  for (int i = 0; i < lmlib::registration_count(); ++i) {
    int in = -1, out = -1;
    const char* name = lmlib::registration_name(i);
    ASSERT_TRUE(ql_get_max_args(ctx, name, &in, &out)) << name;
    EXPECT_EQ(in, lmlib::registration_max_args(i)) << name;
    EXPECT_EQ(out, lmlib::registration_results(i)) << name;
  }
  // More arguments than the maximum never reach the function.
  ExceptionInfo* info = nullptr;
  EXPECT_EQ(ql_eval(ctx, "getenv(\"a\", \"b\");", &info), 0xE000000Au);
  free_exception_info(info);
  ql_destroy(ctx);
  EXPECT_EQ(SLDialogHasHelp(), 0);
  EXPECT_EQ(DialogBox_Enable(), 0);
}

// The functions are registered in the library's published order, the
// numeric ones among the others by name, not appended at the end.
TEST(Frame, RegistrationOrder) {
  const char* const order[] = {
      "AutoScaleLin", "AutoScaleLog", "cond", "det", "DialogBox", "eig", "fft", "GetLocalTime", "GetOpenFileName",
      "GetSaveFileName", "ifft", "isinf", "isnan", "MessageBox", "nonlin", "norm", "ode", "rand", "ShowWindow",
      "srand", "_system", "fspline", "GetFileAttributes", "SplitPath", "MakePath", "GetProfileString",
      "WriteProfileString", "GetProfileInt", "WriteProfileInt", "MessageBeep", "IsFileText", "GetTempPath",
      "GetWindowsDirectory", "FindFiles", "Round", "RoundUp", "RoundDown", "_control87", "_fpreset",
      "_FindFirstDataRow", "_FindFirstDataRow2", "_FilterBlankLines", "_FilterBlankLines2", "FileToField",
      "StringToField", "ClipboardToField", "FileToField2", "StringToField2", "ClipboardToField2", "SetDlgParentWnd",
      "ReadSignalAscii", "pspline", "FindWindow", "SetWindowText", "GetWindowText", "GetClassName",
      "GetWindowHandles", "BringWindowToTop", "DestroyWindow", "mem_adr", "mem_set", "mem_get", "_IsWin32s",
      "SetFileAttributes", "GetFileTime", "AbbreviatePathName", "GetTempFileName", "getenv", "putenv",
      "_akimaspline", "SetClipboardText", "GetClipboardText", "GetProfileInt_Policy", "GetProfileString_Policy",
      "CompareFileTime", "MessageBoxError", "MessageBoxWarning", "MessageBoxInfo", "MessageBoxQuestionYesNo",
      "MessageBoxQuestionYesNoCancel", "svd", "GetProfileSectionNames", "GetProfileSection", "get_local_time",
      "ReadDataColumns"};
  ASSERT_EQ(lmlib::registration_count(), int(std::size(order)));
  for (int i = 0; i < lmlib::registration_count(); ++i)
    EXPECT_STREQ(lmlib::registration_name(i), order[i]) << "row " << i + 1;
}

// Every function refuses a missing argument and a wrong type, in argument
// order, without running.
TEST(Frame, ArgumentRefusals) {
  struct Row {
    const char* name;
    lmtest::Fn fn;
    const char* kinds;  // n number, t text, m real matrix, s string matrix
  } rows[] = {
      {"AutoScaleLin", AutoScaleLin_, "nn"},       {"AutoScaleLog", AutoScaleLog_, "nn"},
      {"Round", Round_, "m"},                      {"RoundUp", RoundUp_, "m"},
      {"RoundDown", RoundDown_, "m"},              {"getenv", getenv_, "t"},
      {"putenv", putenv_, "t"},                    {"_system", _system_, "t"},
      {"FindWindow", FindWindow_, "tt"},           {"SetWindowText", SetWindowText_, "nt"},
      {"GetWindowText", GetWindowText_, "n"},      {"GetClassName", GetClassName_, "n"},
      {"BringWindowToTop", BringWindowToTop_, "n"}, {"DestroyWindow", DestroyWindow_, "n"},
      {"ShowWindow", ShowWindow_, "nn"},           {"SetDlgParentWnd", SetDlgParentWnd_, "n"},
      {"MessageBox", MessageBox_, "s"},            {"MessageBoxInfo", MessageBoxInfo_, "s"},
      {"MessageBoxError", MessageBoxError_, "s"},  {"MessageBoxWarning", MessageBoxWarning_, "s"},
      {"MessageBoxQuestionYesNo", MessageBoxQuestionYesNo_, "s"},
      {"MessageBoxQuestionYesNoCancel", MessageBoxQuestionYesNoCancel_, "s"},
      {"GetProfileSectionNames", GetProfileSectionNames_, "t"},
      {"GetProfileSection", GetProfileSection_, "tt"},
      {"GetProfileString", GetProfileString_, "tt"}, {"WriteProfileString", WriteProfileString_, "ttt"},
      {"GetProfileInt", GetProfileInt_, "tt"},     {"WriteProfileInt", WriteProfileInt_, "ttn"},
      {"GetProfileInt_Policy", GetProfileInt_Policy_, "ttn"},
      {"GetProfileString_Policy", GetProfileString_Policy_, "ttt"},
      {"mem_adr", mem_adr_, "m"},                  {"mem_set", mem_set_, "nnt"},
      {"mem_get", mem_get_, "nt"},
      {"fspline", fspline_, "mm"},                 {"pspline", pspline_, "mm"},
      {"_akimaspline", _akimaspline_, "mmm"},      {"SplitPath", SplitPath_, "s"},
      {"MakePath", MakePath_, "s"},                {"AbbreviatePathName", AbbreviatePathName_, "sn"},
      {"GetFileAttributes", GetFileAttributes_, "s"}, {"SetFileAttributes", SetFileAttributes_, "tn"},
      {"IsFileText", IsFileText_, "t"},            {"FindFiles", FindFiles_, "t"},
      {"GetFileTime", GetFileTime_, "s"},          {"CompareFileTime", CompareFileTime_, "ss"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    size_t n = std::strlen(r.kinds);
    {
      Args a;  // one argument too few
      for (size_t k = 0; k + 1 < n; ++k) r.kinds[k] == 'n' || r.kinds[k] == 'm' ? a.num(1) : a.text("x");
      EXPECT_EQ(call(r.fn, a).code(), kCount);
    }
    for (size_t bad = 0; bad < n; ++bad) {
      Args a;  // a complex matrix is the wrong type everywhere
      for (size_t k = 0; k < n; ++k) {
        if (k == bad) a.complex(1, 1);
        else if (r.kinds[k] == 'n' || r.kinds[k] == 'm') a.num(1);
        else a.text("x");
      }
      EXPECT_EQ(call(r.fn, a).code(), kType) << "argument " << bad + 1;
    }
    for (size_t k = 0; k < n; ++k) {
      if (r.kinds[k] != 'n' && r.kinds[k] != 't') continue;
      Args a;  // two elements where one is required
      for (size_t j = 0; j < n; ++j) {
        bool num = r.kinds[j] == 'n' || r.kinds[j] == 'm';
        if (j == k) num ? a.real(1, 2, {1, 2}) : a.strs(1, 2, {"x", "y"});
        else num ? a.num(1) : a.text("x");
      }
      EXPECT_EQ(call(r.fn, a).code(), kFormat) << "argument " << k + 1;
    }
  }
  Args none;
  EXPECT_EQ(call(_IsWin32s_, none).num(), 0);
  Args one;
  one.num(1);
  EXPECT_EQ(call(_IsWin32s_, one).code(), kCount);
  EXPECT_EQ(call(GetLocalTime_, one).code(), kCount);
  EXPECT_EQ(call(GetWindowHandles_, one).code(), kCount);
  Args two;
  two.num(1).num(2);
  EXPECT_EQ(call(MessageBeep_, two).code(), kCount);
}

TEST(Scale, AutoScaleAndRound) {
  {
    Args a;
    a.num(0.3).num(9.7);
    auto r = call(AutoScaleLin_, a);
    ASSERT_EQ(r.v().u.m.rows, 1);
    ASSERT_EQ(r.v().u.m.cols, 4);
    EXPECT_EQ(r.num(1), 0);
    EXPECT_EQ(r.num(2), 10);
    EXPECT_EQ(r.num(3), 1);
    EXPECT_EQ(r.num(4), 10);
  }
  {
    Args a;
    a.num(0).num(1).num(4.9);  // the count is truncated
    auto r = call(AutoScaleLin_, a);
    EXPECT_EQ(r.num(3), 0.25);
    EXPECT_EQ(r.num(4), 4);
  }
  {
    Args a;
    a.num(50).num(2000);
    auto r = call(AutoScaleLog_, a);
    EXPECT_EQ(r.num(1), 10);
    EXPECT_EQ(r.num(2), 10000);
    EXPECT_EQ(r.num(4), 3);
  }
  {
    Args a;
    a.real(2, 3, {1.2345, 2.5, -1.25, 0.0004, 7, 1e300}).num(2);
    auto r = call(Round_, a);
    ASSERT_EQ(r.v().u.m.rows, 2);
    ASSERT_EQ(r.v().u.m.cols, 3);
    const double want[] = {1.23, 2.5, -1.25, 0, 7, 1e300};
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(r.num(k), want[k - 1]);
  }
  // Digits outside 0..79 behave as 3; 0 and 79 pass unchanged.
  struct D {
    double digits, want;
  } ds[] = {{-1, 1.235}, {80, 1.235}, {0, 1}, {79, 1.23456789}};
  for (const D& d : ds) {
    Args a;
    a.num(1.23456789).num(d.digits);
    EXPECT_EQ(call(RoundUp_, a).num(), d.digits == 0 ? 2 : d.digits == 79 ? 1.23456789 : 1.235);
  }
  Args c;
  c.num(1.23456789);
  EXPECT_EQ(call(RoundDown_, c).num(), 1.234);  // default 3 digits
}

// Texts entering a script from the system: a character Windows-1252 lacks
// becomes 0x1A (shown as '?', never a '?' that names another file), and the
// first is said once per text, with its line where the text has lines.
std::vector<std::string> g_warnings;
void keep_warning(int kind, const char* text) {
  if (kind == X_REPORT_WARNING) g_warnings.push_back(text);
}

TEST(System, CharactersAScriptCannotHoldAreSaidOnce) {
  g_warnings.clear();
  x_set_report_handler(keep_warning);
  ASSERT_EQ(setenv("LMLIB_LOST", "a\xCE\xA9 b\xE4\xB8\xAD \xC2\xB0", 1), 0);
  Args get;
  get.text("LMLIB_LOST");
  EXPECT_EQ(call(getenv_, get).str(), "a\x1A b\x1A \xB0");
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0], "getenv(LMLIB_LOST): '\xCE\xA9' cannot be held in a script's text; it is read as '?'");
  unsetenv("LMLIB_LOST");

  g_warnings.clear();
  char dir[] = "/tmp/lmlib_lost_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/t.txt";
  std::ofstream(file) << "1 2\n3 \xE2\x86\x92\n4 \xCE\xA9\n";
  Args imp;
  imp.text(file.c_str()).text(" ").text(".").text("\n");
  call(FileToField_, imp);
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0], file + ": line 2: '\xE2\x86\x92' cannot be held in a script's text; it is read as '?'");
  // A name that lost a character opens nothing: not "t?.txt" either.
  std::ofstream(std::string(dir) + "/t?.txt") << "5 6\n";
  Args lost;
  lost.text((std::string(dir) + "/t\x1A.txt").c_str()).text(" ").text(".").text("\n");
  EXPECT_EQ(call(FileToField_, lost).num(), 0);
  x_set_report_handler(nullptr);
  std::remove(file.c_str());
  std::remove((std::string(dir) + "/t?.txt").c_str());
  rmdir(dir);
}

TEST(System, EnvironmentAndTime) {
  Args set;
  set.text("LMLIB_TEST_VAR=some value");
  EXPECT_EQ(call(putenv_, set).num(), 1);
  Args get;
  get.text("LMLIB_TEST_VAR");
  EXPECT_EQ(call(getenv_, get).str(), "some value");
  Args clear;
  clear.text("LMLIB_TEST_VAR=");
  EXPECT_EQ(call(putenv_, clear).num(), 1);
  EXPECT_EQ(call(getenv_, get).str(), std::nullopt);  // undefined: the null element
  Args null_name;
  null_name.strs(1, 1, {nullptr});
  EXPECT_EQ(call(getenv_, null_name).str(), "");
  EXPECT_EQ(call(putenv_, null_name).num(), 0);
  Args bad;
  bad.text("=x");
  EXPECT_EQ(call(putenv_, bad).num(), 0);

  Args none;
  auto t = call(GetLocalTime_, none);
  ASSERT_TRUE(t.str().has_value());
  // 2005-03-08 (2) 14:05:09,042
  EXPECT_EQ(t.str()->size(), 27u);
  EXPECT_EQ(t.str()->substr(10, 2), " (");

  ScriptContext* ctx = ql_create();
  auto m = call(get_local_time_, none, ctx);
  ASSERT_EQ(m.v().type, DT_GC_OBJECT);
  MapData* map = obj_map_data(m.v().u.gc);
  ASSERT_NE(map, nullptr);
  const char* keys[] = {"year", "month", "day", "dayofweek", "hour", "minute", "second", "milliseconds"};
  for (const char* k : keys) EXPECT_NE(map_lookup_ptr_str(map, k), nullptr) << k;
  Datum* dow = map_lookup_ptr_str(map, "dayofweek");
  double d = dow->type == DT_REAL_SCALAR ? dow->u.num : dow->u.m.re[1];
  EXPECT_GE(d, 0);
  EXPECT_LE(d, 6);
  x_free(m.r);
  m.r = nullptr;
  ql_destroy(ctx);
}

// The environment is the system's and holds UTF-8; scripts see Windows-1252.
TEST(System, EnvironmentIsConvertedBothWays) {
  setenv("LMLIB_TEST_SRC", "../dir \xC3\x84\xC2\xB5", 1);  // "../dir Äµ" as the shell sets it
  Args get;
  get.text("LMLIB_TEST_SRC");
  EXPECT_EQ(call(getenv_, get).str(), "../dir \xC4\xB5");
  setenv("LMLIB_TEST_SRC", "\xE2\x82\xAC \xE4\xB8\xAD", 1);  // "€ 中": the second has no byte
  EXPECT_EQ(call(getenv_, get).str(), "\x80 \x1A");  // shown as '?', never a '?' of a name
  // Not UTF-8 (Latin-1 from an old profile): as Windows-1252 the value would
  // name another file than it names, so the byte is a lost character.
  setenv("LMLIB_TEST_SRC", "latin \xB0", 1);
  EXPECT_EQ(call(getenv_, get).str(), "latin \x1A");
  unsetenv("LMLIB_TEST_SRC");

  Args set;
  set.text("LMLIB_TEST_\xC4=T [\xB0""C] \x80");  // name and value in Windows-1252
  EXPECT_EQ(call(putenv_, set).num(), 1);
  const char* seen = std::getenv("LMLIB_TEST_\xC3\x84");
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen, "T [\xC2\xB0""C] \xE2\x82\xAC");
  Args back;
  back.text("LMLIB_TEST_\xC4");
  EXPECT_EQ(call(getenv_, back).str(), "T [\xB0""C] \x80");
  Args clear;
  clear.text("LMLIB_TEST_\xC4=");
  EXPECT_EQ(call(putenv_, clear).num(), 1);
  EXPECT_EQ(std::getenv("LMLIB_TEST_\xC3\x84"), nullptr);
}

TEST(System, CommandLinesSplitByWindowsRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lmlib::split_command_line("gzip -k big.txt"), (V{"gzip", "-k", "big.txt"}));
  EXPECT_EQ(lmlib::split_command_line("  a   \"b c;d\"  e"), (V{"a", "b c;d", "e"}));
  EXPECT_EQ(lmlib::split_command_line("a\\\\\"b c\""), (V{"a\\b c"}));   // 2n backslashes, quote
  EXPECT_EQ(lmlib::split_command_line("a\\\"b"), (V{"a\"b"}));          // 2n+1: literal quote
  EXPECT_EQ(lmlib::split_command_line("a\\b \"x\"\"y\""), (V{"a\\b", "x\"y"}));
  EXPECT_EQ(lmlib::split_command_line("\"\""), (V{""}));
  EXPECT_TRUE(lmlib::split_command_line(" \t ").empty());
}

TEST(System, SystemStartsWithoutAShell) {
  char dir[] = "/tmp/lmlib_sys_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string out = std::string(dir) + "/args";
  // sh -c prints its positional arguments one per line: the quoted one with
  // blanks and ";" arrives whole, nothing is run by a shell of ours.
  std::string cmd = "sh -c \"printf '%s\\n' \\\"$@\\\" > '" + out + "'\" sh \"one two;three\" four";
  Args a;
  a.text(cmd.c_str()).num(0).num(1);
  EXPECT_EQ(call(_system_, a).num(), 1);
  std::string got;
  for (int i = 0; i < 100 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().size() >= 19) got = s.str();
  }
  EXPECT_EQ(got, "one two;three\nfour\n");
  Args missing;
  missing.text("/nonexistent/program arg");
  EXPECT_EQ(call(_system_, missing).num(), 0);
  Args empty;
  empty.text("   ");
  EXPECT_EQ(call(_system_, empty).num(), 0);
  (void)system((std::string("rm -rf ") + dir).c_str());
}

class Profiles : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lmlib_ini_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ini_ = dir_ + "/t.ini";
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    util_set_profile_location((dir_ + "/store.ini").c_str(), nullptr);
    util_set_policy_file_for_testing((dir_ + "/policy.ini").c_str(), 0);
  }
  void TearDown() override {
    util_set_policy_file_for_testing(nullptr, 1);
    (void)system(("rm -rf " + dir_).c_str());
  }
  void Write(const std::string& path, const char* text) { std::ofstream(path, std::ios::binary) << text; }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, ini_;
};

TEST_F(Profiles, IniFiles) {
  Write(ini_, "[One]\r\nA = 1 \r\nB=\"quoted\"\r\nN=12abc\r\n; note\r\n[Two]\r\n");
  {
    Args a;
    a.text(ini_.c_str());
    auto r = call(GetProfileSectionNames_, a);
    ASSERT_EQ(r.v().u.m.rows, 2);
    EXPECT_EQ(r.str(1), "One");
    EXPECT_EQ(r.str(2), "Two");
  }
  {
    Args a;
    a.text((dir_ + "/missing.ini").c_str());
    auto r = call(GetProfileSectionNames_, a);
    EXPECT_EQ(r.v().u.m.count, 1);  // the empty text, not an empty matrix
    EXPECT_EQ(r.str(), "");
  }
  {
    Args a;
    a.text("one").text(ini_.c_str());
    auto r = call(GetProfileSection_, a);
    ASSERT_EQ(r.v().u.m.rows, 3);
    EXPECT_EQ(r.str(1), "A=1");
    EXPECT_EQ(r.str(2), "B=\"quoted\"");
    Args e;
    e.text("Two").text(ini_.c_str());
    EXPECT_EQ(call(GetProfileSection_, e).str(), "");
  }
  {
    Args a;
    a.text("ONE").text("b").text(ini_.c_str());
    EXPECT_EQ(call(GetProfileString_, a).str(), "quoted");
    Args d;
    d.text("One").text("zz").text(ini_.c_str()).text("dflt");
    EXPECT_EQ(call(GetProfileString_, d).str(), "dflt");
    Args n;
    n.text("One").strs(1, 1, {nullptr}).text(ini_.c_str());
    EXPECT_EQ(call(GetProfileString_, n).str(), "");
  }
  {
    Args a;
    a.text("One").text("N").text(ini_.c_str());
    EXPECT_EQ(call(GetProfileInt_, a).num(), 12);
    Args d;
    d.text("One").text("zz").text(ini_.c_str()).num(7);
    EXPECT_EQ(call(GetProfileInt_, d).num(), 7);
    for (int count = 2; count <= 4; ++count) {  // a null key gives 0 for every count
      Args n;
      n.text("One").strs(1, 1, {nullptr});
      if (count >= 3) n.text(ini_.c_str());
      if (count >= 4) n.num(7);
      EXPECT_EQ(call(GetProfileInt_, n).num(), 0) << count;
    }
  }
  {
    Args w;
    w.text("Two").text("V").num(3.9).text(ini_.c_str());
    EXPECT_EQ(call(WriteProfileInt_, w).num(), 1);
    Args k;
    k.text("One").text("A").text("").text(ini_.c_str());  // an empty value removes the key
    EXPECT_EQ(call(WriteProfileString_, k).num(), 1);
    EXPECT_EQ(Read(ini_), "[One]\r\nB=\"quoted\"\r\nN=12abc\r\n; note\r\n[Two]\r\nV=3\r\n");
    Args s;
    s.text("One").text("").text("x").text(ini_.c_str());  // an empty key removes the section
    EXPECT_EQ(call(WriteProfileString_, s).num(), 1);
    EXPECT_EQ(Read(ini_), "[Two]\r\nV=3\r\n");
  }
  {
    // A bare file name lies in the settings folder.
    Args w;
    w.text("S").text("k").text("v").text("bare.ini");
    EXPECT_EQ(call(WriteProfileString_, w).num(), 1);
    EXPECT_EQ(Read(dir_ + "/korvane/bare.ini"), "[S]\nk=v\n");
  }
}

TEST_F(Profiles, SettingsStoreAndPolicy) {
  Args w;
  w.text("Settings").text("Name").text("store value");
  EXPECT_EQ(call(WriteProfileString_, w).num(), 1);
  Args two;
  two.text("Settings").text("Name");
  EXPECT_EQ(call(GetProfileString_, two).str(), "store value");
  Args empty_file;
  empty_file.text("Settings").text("Name").text("").text("d");
  EXPECT_EQ(call(GetProfileString_, empty_file).str(), "store value");
  Args wi;
  wi.text("Settings").text("Count").num(-5.5);
  EXPECT_EQ(call(WriteProfileInt_, wi).num(), 1);
  Args gi;
  gi.text("Settings").text("Count");
  EXPECT_EQ(call(GetProfileInt_, gi).num(), -5);

  Write(dir_ + "/policy.ini", "[Settings]\nCount=9\nName=from policy\n");
  chmod((dir_ + "/policy.ini").c_str(), 0644);
  Args pi;
  pi.text("Settings").text("Count").num(1);
  EXPECT_EQ(call(GetProfileInt_Policy_, pi).num(), 9);
  Args ps;
  ps.text("Settings").text("Name").text("d");
  EXPECT_EQ(call(GetProfileString_Policy_, ps).str(), "from policy");
  Args pn;
  pn.text("Settings").strs(1, 1, {nullptr}).num(2.5);
  EXPECT_EQ(call(GetProfileInt_Policy_, pn).num(), 2.5);  // the default itself, not truncated
  Args psn;
  psn.strs(1, 1, {nullptr}).text("Name").text("dflt");
  EXPECT_EQ(call(GetProfileString_Policy_, psn).str(), "dflt");
  Args pm;
  pm.text("Settings").text("Missing").text("dflt");
  EXPECT_EQ(call(GetProfileString_Policy_, pm).str(), "dflt");
}

// Ini files and the settings store hold UTF-8; scripts read and write
// Windows-1252. A file that does not read as UTF-8 is Windows-1252 (written
// on Windows) and reads as before; a write makes it UTF-8 as a whole.
TEST_F(Profiles, TextsAreUtf8InTheFileAndWindows1252InTheScript) {
  const std::string utf8 = dir_ + "/u.ini", cp = dir_ + "/w.ini";
  Write(utf8, "[Unit]\nT=T [\xC2\xB0""C] \xC2\xB5 \xE2\x82\xAC\n[Gr\xC3\xB6\xC3\x9F""e]\nL=12\n");
  Write(cp, "[Unit]\r\nT=T [\xB0""C]\r\n[Gr\xF6\xDF""e]\r\nL=12\r\n");
  for (const std::string& file : {utf8, cp}) {
    Args names;
    names.text(file.c_str());
    auto n = call(GetProfileSectionNames_, names);
    ASSERT_EQ(n.v().u.m.rows, 2) << file;
    EXPECT_EQ(n.str(2), "Gr\xF6\xDF""e") << file;
    Args sec;
    sec.text("Gr\xF6\xDF""e").text(file.c_str());
    EXPECT_EQ(call(GetProfileSection_, sec).str(), "L=12") << file;
    Args num;
    num.text("Gr\xF6\xDF""e").text("L").text(file.c_str());
    EXPECT_EQ(call(GetProfileInt_, num).num(), 12) << file;
  }
  Args t;
  t.text("Unit").text("T").text(utf8.c_str());
  EXPECT_EQ(call(GetProfileString_, t).str(), "T [\xB0""C] \xB5 \x80");
  Args w;
  w.text("Unit").text("\xB5s").text("\xB0""C").text(utf8.c_str());
  EXPECT_EQ(call(WriteProfileString_, w).num(), 1);
  EXPECT_EQ(Read(utf8), "[Unit]\nT=T [\xC2\xB0""C] \xC2\xB5 \xE2\x82\xAC\n\xC2\xB5s=\xC2\xB0""C\n[Gr\xC3\xB6\xC3\x9F""e]\nL=12\n");

  Args t2;
  t2.text("Unit").text("T").text(cp.c_str());
  EXPECT_EQ(call(GetProfileString_, t2).str(), "T [\xB0""C]");
  Args w2;
  w2.text("Unit").text("E").text("\x80").text(cp.c_str());
  EXPECT_EQ(call(WriteProfileString_, w2).num(), 1);
  // A Windows-1252 file stays one: the new line is written in its encoding
  // and the others keep their bytes.
  EXPECT_EQ(Read(cp), "[Unit]\r\nT=T [\xB0""C]\r\nE=\x80\r\n[Gr\xF6\xDF""e]\r\nL=12\r\n");
  EXPECT_EQ(call(GetProfileString_, t2).str(), "T [\xB0""C]");

  // The settings store: what the desktop writes in UTF-8 and what scripts write.
  ASSERT_EQ(util_write_profile_string("Settings", "User", "J\xC3\xB6rg"), 1);
  Args user;
  user.text("Settings").text("User");
  EXPECT_EQ(call(GetProfileString_, user).str(), "J\xF6rg");
  Args ws;
  ws.text("Settings").text("Unit").text("\xB0""C");
  EXPECT_EQ(call(WriteProfileString_, ws).num(), 1);
  char buf[64];
  util_get_profile_string("Settings", "Unit", "", buf, int(sizeof buf));
  EXPECT_STREQ(buf, "\xC2\xB0""C");
  Write(dir_ + "/policy.ini", "[Settings]\nName=\xC2\xB5m\n");
  chmod((dir_ + "/policy.ini").c_str(), 0644);
  Args ps;
  ps.text("Settings").text("Name").text("d");
  EXPECT_EQ(call(GetProfileString_Policy_, ps).str(), "\xB5m");
}

// Each line is read by its own bytes and a write changes only the line it
// writes, in the file's encoding: a file holding the desktop's UTF-8 lines
// beside a Windows program's Windows-1252 line keeps both as they are.
TEST_F(Profiles, IniLinesKeepTheirBytesAndWritesUseTheFilesEncoding) {
  const std::string mixed = "[Recent]\nFile1=/home/u/M\xC3\xBCller.zdx\n[Script]\nUnit=\xB0""C\nOld=\xE4\n";
  const std::string cp1252 = "[Script]\r\nUnit=\xB0""C\r\nOld=\xE4";  // no line end at the end
  struct Case {
    const char* what;
    std::string file;           // "" : no file yet
    const char *key, *value;    // null value: the key is removed
    std::string want;
  } cases[] = {
      {"mixed, a new key: UTF-8", mixed, "New", "\xB5", mixed + "New=\xC2\xB5\n"},
      {"mixed, a key set: only its line", mixed, "Unit", "\xB5m",
       "[Recent]\nFile1=/home/u/M\xC3\xBCller.zdx\n[Script]\nUnit=\xC2\xB5m\nOld=\xE4\n"},
      {"mixed, a key removed", mixed, "Unit", nullptr, "[Recent]\nFile1=/home/u/M\xC3\xBCller.zdx\n[Script]\nOld=\xE4\n"},
      {"Windows-1252, a key set", cp1252, "Unit", "\xB5m", "[Script]\r\nUnit=\xB5m\r\nOld=\xE4"},
      {"Windows-1252, a key behind the last line", cp1252, "New", "\x80", cp1252 + "\r\nNew=\x80\r\n"},
      // a character the script could not hold (0x1A, shown '?') never as the byte Windows reads as the end
      {"Windows-1252, a lost character", cp1252, "Unit", "\x1A", "[Script]\r\nUnit=?\r\nOld=\xE4"},
      {"ASCII only: UTF-8", "[Script]\nA=1\n", "New", "\xB0", "[Script]\nA=1\nNew=\xC2\xB0\n"},
      {"a new file: UTF-8", "", "New", "\xB0", "[Script]\nNew=\xC2\xB0\n"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF[Script]\nA=\xC3\xA4\n", "A", "\xF6", "\xEF\xBB\xBF[Script]\nA=\xC3\xB6\n"},
  };
  const std::string path = dir_ + "/lines.ini";
  for (const Case& c : cases) {
    unlink(path.c_str());
    if (!c.file.empty()) Write(path, c.file.c_str());
    Args w;
    w.text("Script").text(c.key);
    if (c.value) w.text(c.value);
    else w.text("");
    w.text(path.c_str());
    EXPECT_EQ(call(WriteProfileString_, w).num(), 1) << c.what;
    EXPECT_EQ(Read(path), c.want) << c.what;
  }
  // Reading: each line by its own bytes.
  Write(path, mixed.c_str());
  for (auto [section, key, want] : {std::tuple{"Recent", "File1", "/home/u/M\xFCller.zdx"}, {"Script", "Unit", "\xB0""C"},
                                    {"Script", "Old", "\xE4"}}) {
    Args r;
    r.text(section).text(key).text(path.c_str());
    EXPECT_EQ(call(GetProfileString_, r).str(), want) << key;
  }
}

// A write into a large ini file (20 MB of short lines, as a program's log
// of settings grows) holds the file a few times at most, not a copy of each
// line per step: the peak memory of the process grows by less than eight
// times the file (a loose bound; the size the case was made for lies far
// below it). Every line but the one written keeps its bytes. A request to
// stop (SIGTERM, Ctrl-C) made before or while the file is walked leaves
// the file as it was and answers 0.
TEST_F(Profiles, LargeFilesAreWrittenInMemoryProportionalToThem) {
  const std::string path = dir_ + "/large.ini";
  constexpr int kSections = 33000;
  {
    std::ofstream f(path, std::ios::binary);
    char line[64];
    for (int s = 0; s < kSections; ++s) {
      std::snprintf(line, sizeof line, "[Section%d]\r\n", s);
      f << line;
      for (int k = 0; k < 50; ++k) {
        std::snprintf(line, sizeof line, "Key%d=%d\r\n", k, s * 50 + k);
        f << line;
      }
    }
    f << "[Last]\r\nA=1\r\n";
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const long size = long(st.st_size);
  ASSERT_GT(size, 15L << 20);
  const std::string before = Read(path);
  // Asked to stop first: nothing is written.
  x_interrupt_request();
  {
    Args w;
    w.text("Last").text("A").text("2").text(path.c_str());
    EXPECT_EQ(call(WriteProfileString_, w).num(), 0);
  }
  x_interrupt_clear();
  EXPECT_TRUE(Read(path) == before) << "a stopped write changed the file";
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const long peakBefore = use.ru_maxrss;  // KiB
  {
    Args w;
    w.text("Last").text("A").text("2").text(path.c_str());
    EXPECT_EQ(call(WriteProfileString_, w).num(), 1);
    Args n;
    n.text(("section" + std::to_string(kSections - 1)).c_str()).text("New").text("x").text(path.c_str());
    EXPECT_EQ(call(WriteProfileString_, n).num(), 1);
  }
  getrusage(RUSAGE_SELF, &use);
  const long grown = (use.ru_maxrss - peakBefore) * 1024;
  EXPECT_LT(grown, 8 * size) << "peak memory grew by " << grown << " bytes for a file of " << size;
  const std::string after = Read(path);
  const std::string lastKey = "Key49=" + std::to_string((kSections - 1) * 50 + 49) + "\r\n";
  const size_t last = before.find("[Section" + std::to_string(kSections - 1) + "]");
  ASSERT_NE(last, std::string::npos);
  const size_t key49 = before.find(lastKey, last) + lastKey.size();
  EXPECT_TRUE(after.compare(0, key49, before, 0, key49) == 0) << "the lines before the change changed";
  EXPECT_EQ(after.substr(key49), "New=x\r\n[Last]\r\nA=2\r\n");
}

TEST(Memory, TypedAccessThroughRegisteredAddresses) {
  Args v;
  v.real(1, 3, {0, 0, 0});
  auto adr = call(mem_adr_, v);
  double base = adr.num();
  ASSERT_GT(base, 0);
  auto set = [&](double at, double value, const char* type) {
    Args a;
    a.num(at).num(value).text(type);
    return call(mem_set_, a);
  };
  auto get = [&](double at, const char* type) {
    Args a;
    a.num(at).text(type);
    return call(mem_get_, a);
  };
  EXPECT_EQ(set(base, 300, "uchar").num(), 1);
  EXPECT_EQ(get(base, "uchar").num(), 44);
  EXPECT_EQ(set(base + 1, 255, "UCHAR").num(), 1);
  EXPECT_EQ(get(base + 1, "char").num(), -1);
  EXPECT_EQ(get(base + 1, "uchar").num(), 255);
  EXPECT_EQ(set(base + 2, -2, "short").num(), 1);
  EXPECT_EQ(get(base + 2, "ushort").num(), 65534);
  EXPECT_EQ(set(base + 8, -1, "unsigned int").num(), 1);
  EXPECT_EQ(get(base + 8, "uint").num(), 4294967295.0);
  EXPECT_EQ(get(base + 8, "int").num(), -1);
  EXPECT_EQ(set(base + 12, 0.1, "float").num(), 1);
  EXPECT_EQ(get(base + 12, "float").num(), double(0.1f));
  EXPECT_EQ(set(base + 16, 3.25, "double").num(), 1);
  EXPECT_EQ(v[1].u.m.re[3], 3.25);  // the script's matrix sees the bytes
  // The unsigned 32-bit type has a different name in each direction.
  EXPECT_EQ(set(base, 5, "uint").num(), 0);
  EXPECT_EQ(get(base, "unsigned int").num(), 0);
  EXPECT_EQ(get(base, "uchar").num(), 44);  // nothing written
  // Out of the buffer, negative, fractional and bare numbers are refused.
  EXPECT_EQ(get(base + 17, "double").code(), kFail);
  EXPECT_EQ(set(base + 24, 1, "char").code(), kFail);
  EXPECT_EQ(get(-8, "char").code(), kFail);
  EXPECT_EQ(get(base + 0.5, "char").code(), kFail);
  EXPECT_EQ(get(12345, "char").code(), kFail);
  EXPECT_EQ(get(NAN, "char").code(), kFail);
  // Freed storage makes its addresses stale.
  Args w;
  w.real(1, 1, {1});
  double other = call(mem_adr_, w).num();
  EXPECT_EQ(call(mem_adr_, w).num(), other);  // the same storage keeps its id
  vn_FreeRealMatrix(&const_cast<Datum&>(w[1]).u.m);
  const_cast<Datum&>(w[1]).type = 0;
  EXPECT_EQ(get(other, "double").code(), kFail);
  EXPECT_EQ(ql_mem_resolve(other, 1), nullptr);
}

}  // namespace
