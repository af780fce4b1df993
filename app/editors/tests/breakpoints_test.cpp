// The breakpoint list with a real interpreter: F9 on code, on blank lines
// and on lines without code, clearing, re-applying after a recompile, two
// files of one name, lines moved by editing, Ctrl+F9.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "editors/breakpoints.h"
#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"

namespace {

void quiet(ScriptContext*, const char*, int) {}

// Line numbers matter here.
const char* kScript =
    "def f(x) {\n"      // 1
    "  y = x + 1\n"     // 2
    "\n"                // 3 blank
    "  // a note\n"     // 4
    "  y = y * 2\n"     // 5
    "  return y\n"      // 6
    "}\n"               // 7
    "\n"                // 8 between functions
    "def g() {\n"       // 9
    "  return 1\n"      // 10
    "}\n";              // 11

using ToggleResult = CBreakPointList::ToggleResult;

class BreakpointList : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kv_bp_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/a' '" + dir_ + "/b'").c_str()), 0);
    pathA_ = dir_ + "/a/prog.vn";
    pathB_ = dir_ + "/b/PROG.vn";
    std::ofstream(pathA_) << kScript;
    std::ofstream(pathB_) << kScript;
    ctx_ = ql_create();
    ql_set_output_callback(ctx_, quiet);
    Compile(pathA_);
    CBreakPointList::Clear();
  }
  void TearDown() override {
    CBreakPointList::Clear();
    ql_destroy(ctx_);
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }
  void Compile(const std::string& path) {
    ASSERT_EQ(ql_load(ctx_, path.c_str()), 1);
    ql_run(ctx_);
  }
  std::vector<std::string> Entries(std::initializer_list<std::pair<std::string, int>> list) {
    std::vector<std::string> v;
    for (const auto& [path, line] : list) v.push_back(path + "@" + std::to_string(line));
    return v;
  }
  std::string dir_, pathA_, pathB_;
  ScriptContext* ctx_ = nullptr;
};

TEST_F(BreakpointList, ToggleRules) {
  const struct {
    int line;
    bool marked;
    ToggleResult::Kind kind;
    int markerLine;
  } cases[] = {
      {2, false, ToggleResult::Set, 2},       // a statement
      {3, false, ToggleResult::Set, 5},       // a blank line: the next statement
      {4, false, ToggleResult::Set, 5},       // a comment: the same, once in the list
      {8, false, ToggleResult::Refused, 0},   // between functions: no code
      {1, false, ToggleResult::Refused, 0},   // the head of a function
      {40, false, ToggleResult::Refused, 0},  // past the end
      {2, true, ToggleResult::Cleared, 2},    // F9 again clears
  };
  for (const auto& c : cases) {
    ToggleResult r = CBreakPointList::Toggle(ctx_, pathA_, c.line, c.marked);
    EXPECT_EQ(r.kind, c.kind) << "line " << c.line;
    EXPECT_EQ(r.markerLine, c.markerLine) << "line " << c.line;
  }
  EXPECT_EQ(CBreakPointList::Entries(), Entries({{pathA_, 5}}));
  // An untitled document takes none; without an interpreter nothing happens.
  EXPECT_EQ(CBreakPointList::Toggle(ctx_, "", 2, false).kind, ToggleResult::Refused);
  EXPECT_EQ(CBreakPointList::Toggle(nullptr, pathA_, 2, false).kind, ToggleResult::Refused);
  EXPECT_EQ(CBreakPointList::Entries(), Entries({{pathA_, 5}}));
}

TEST_F(BreakpointList, ClearingWhatTheInterpreterForgot) {
  ASSERT_EQ(CBreakPointList::Toggle(ctx_, pathA_, 6, false).kind, ToggleResult::Set);
  // Compiled again: the interpreter no longer knows the breakpoint, yet the
  // entry and the marker on line 6 go (not an entry and a marker of line 0).
  Compile(pathA_);
  ql_clear_breakpoints(ctx_);
  ToggleResult r = CBreakPointList::Toggle(ctx_, pathA_, 6, true);
  EXPECT_EQ(r.kind, ToggleResult::Cleared);
  EXPECT_EQ(r.markerLine, 6);
  EXPECT_TRUE(CBreakPointList::Entries().empty());
}

TEST_F(BreakpointList, SurvivesRecompileAndDropsLinesWithoutCode) {
  CBreakPointList::Toggle(ctx_, pathA_, 2, false);
  CBreakPointList::Toggle(ctx_, pathA_, 10, false);
  CBreakPointList::Add(pathA_, 8);  // a line that has no code (any more)
  Compile(pathA_);                  // the new code has no breakpoints
  CBreakPointList::Reapply(ctx_);
  EXPECT_EQ(CBreakPointList::Entries(), Entries({{pathA_, 2}, {pathA_, 10}}));
  // They are in the interpreter again: clearing each finds it.
  EXPECT_EQ(ql_set_breakpoint(ctx_, "prog", 2, 0), 2);
  EXPECT_EQ(ql_set_breakpoint(ctx_, "prog", 10, 0), 10);
  // A reopened editor gets its markers from the list.
  EXPECT_EQ(CBreakPointList::Apply(ctx_, pathA_), (std::vector<int>{2, 10}));
  EXPECT_TRUE(CBreakPointList::Apply(ctx_, "").empty());
  // Without code at all (no interpreter) every entry of the file goes.
  EXPECT_TRUE(CBreakPointList::Apply(nullptr, pathA_).empty());
  EXPECT_TRUE(CBreakPointList::Entries().empty());
}

TEST_F(BreakpointList, TwoFilesOfOneName) {
  Compile(pathB_);  // both compile to functions of the source "prog"
  CBreakPointList::Toggle(ctx_, pathA_, 2, false);
  CBreakPointList::Toggle(ctx_, pathB_, 10, false);
  EXPECT_EQ(CBreakPointList::Entries(), Entries({{pathA_, 2}, {pathB_, 10}}));
  // Paths compare exactly: each editor sees its own.
  EXPECT_EQ(CBreakPointList::LinesOf(pathA_), (std::vector<int>{2}));
  EXPECT_EQ(CBreakPointList::LinesOf(pathB_), (std::vector<int>{10}));
  EXPECT_TRUE(CBreakPointList::LinesOf(dir_ + "/A/prog.vn").empty());
  std::string found;
  ASSERT_TRUE(CBreakPointList::FindFullPath("PROG", &found));
  EXPECT_EQ(found, pathA_);
  size_t pos = 0;
  int line = 0;
  EXPECT_EQ(CBreakPointList::GetNextBreakPoint(&pos, &line), "prog");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(CBreakPointList::GetNextBreakPoint(&pos, &line), "PROG");
  EXPECT_EQ(line, 10);
  EXPECT_EQ(CBreakPointList::GetNextBreakPoint(&pos, &line), "");
}

TEST_F(BreakpointList, LinesInsertedAboveFollowTheMarkers) {
  CBreakPointList::Toggle(ctx_, pathA_, 5, false);
  CBreakPointList::Toggle(ctx_, pathA_, 10, false);
  // Two lines typed above: the markers moved to 7 and 12; saving the file
  // rewrites its entries from them, and the recompile sets them there.
  std::ofstream(pathA_) << "// new\n// lines\n" << kScript;
  CBreakPointList::SetLinesOf(pathA_, {7, 12});
  Compile(pathA_);
  CBreakPointList::Reapply(ctx_);
  EXPECT_EQ(CBreakPointList::Entries(), Entries({{pathA_, 7}, {pathA_, 12}}));
  EXPECT_EQ(ql_set_breakpoint(ctx_, "prog", 7, 0), 7);
}

TEST_F(BreakpointList, RemoveAll) {
  CBreakPointList::Toggle(ctx_, pathA_, 2, false);
  CBreakPointList::Toggle(ctx_, pathA_, 6, false);
  CBreakPointList::RemoveAll(ctx_);
  EXPECT_TRUE(CBreakPointList::Entries().empty());
  // Nothing left in the interpreter: setting again reports the line anew,
  // and a run in breakpoint mode does not stop.
  int stops = 0;
  static int* counter;
  counter = &stops;
  ql_set_debug_callback(ctx_, [](ScriptContext*, int event, void*) {
    if (event == QL_EVENT_STOP) ++*counter;
    return 0;
  });
  ql_set_debug_flag(ctx_, QL_DEBUG_BREAKPOINTS);
  ql_load_text(ctx_, "f(1);");
  ql_run(ctx_);
  EXPECT_EQ(stops, 0);
}

}  // namespace
