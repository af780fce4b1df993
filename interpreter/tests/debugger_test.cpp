// The debugger interface, driven the way a script editor drives it: a host
// sets breakpoints, runs, steps into and over functions from inside its
// debug callback, reads variables and checks the events it was sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "lm_sl/ql_debug.h"
#include "lm_sl/quillet.h"

namespace {

std::string g_out;
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

// The host: a queue of commands answered at each stop, and the log of what
// it saw.
struct Host {
  std::deque<std::string> commands;   // "into", "over", "continue", or "local NAME"
  std::vector<std::string> log;
  int depth = 0, over_depth = -1;
  bool breakpoints = true;
  std::string reapply;  // the source whose line 6 is set again on event 5
};
Host* g_host = nullptr;

std::string value_text(const Datum& v) {
  char buf[64];
  if (v.type == DT_UNDEFINED) return "undefined";
  if (v.type == DT_REAL_MATRIX && v.u.m.count == 1) {
    std::snprintf(buf, sizeof buf, "%g", v.u.m.re[1]);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "type %d", v.type);
  return buf;
}

int on_debug(ScriptContext* ctx, int event, void* data) {
  Host& h = *g_host;
  auto* d = static_cast<DebugEventData*>(data);
  char line[160];
  switch (event) {
    case QL_EVENT_ENTER:
      ++h.depth;
      std::snprintf(line, sizeof line, "enter %s:%d", d->source ? d->source : "?", d->line);
      h.log.push_back(line);
      if (h.over_depth >= 0 && h.depth > h.over_depth) ql_set_debug_flag(ctx, 1);  // run through
      return 0;
    case QL_EVENT_LEAVE:
      --h.depth;
      h.log.push_back("leave");
      if (h.over_depth >= 0 && h.depth <= h.over_depth) {
        h.over_depth = -1;
        ql_set_debug_flag(ctx, QL_DEBUG_STEP);
      }
      return 0;
    case QL_EVENT_STOP: {
      if (h.over_depth >= 0 && h.depth > h.over_depth) return 0;  // inside a stepped-over call
      std::snprintf(line, sizeof line, "stop %s:%d", d->source ? d->source : "?", d->line);
      h.log.push_back(line);
      while (!h.commands.empty()) {
        std::string c = h.commands.front();
        h.commands.pop_front();
        if (c.rfind("local ", 0) == 0) {
          Datum v{};
          if (ql_get_local_var(ctx, c.c_str() + 6, &v)) h.log.push_back(c.substr(6) + "=" + value_text(v));
          else h.log.push_back(c.substr(6) + " not found");
          continue;
        }
        if (c == "into") ql_set_debug_flag(ctx, QL_DEBUG_STEP);
        if (c == "over") {
          ql_set_debug_flag(ctx, QL_DEBUG_STEP);
          h.over_depth = h.depth;
        }
        if (c == "continue") ql_set_debug_flag(ctx, h.breakpoints ? QL_DEBUG_BREAKPOINTS : 0);
        break;
      }
      return 0;
    }
    case QL_EVENT_CODE_CHANGED:
      // A host keeps its breakpoints by setting them again here, through
      // the context it holds (the root), also while a file is being loaded.
      if (!h.reapply.empty()) {
        ql_clear_breakpoints(ctx);
        h.log.push_back("reapplied " + std::to_string(ql_set_breakpoint(ql_root_context(ctx), h.reapply.c_str(), 6, 1)));
      }
      return 0;
    default: return 0;  // 0, 99 before statements
  }
}

struct Debugger : ::testing::Test {
  ScriptContext* ctx = nullptr;
  Host host;
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/debugger_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ctx = ql_create();
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
    g_host = &host;
    // line numbers matter: the host stops on them
    std::ofstream(dir + "/dbg.vn") << "def inner(a) {\n"       // 1
                                      "  b = a * 2\n"          // 2
                                      "  return b\n"           // 3
                                      "}\n"                    // 4
                                      "def outer(x) {\n"       // 5
                                      "  y = inner(x)\n"       // 6
                                      "  z = y + 1\n"          // 7
                                      "  return z\n"           // 8
                                      "}\n"                    // 9
                                      "def <p, q> = two(u, v) {\n"
                                      "  p = u\n"
                                      "  q = u\n"
                                      "}\n"                    // 13
                                      "def spin(n) {\n"        // 14
                                      "  s = 0\n"              // 15
                                      "  for (i in 1:n) {\n"   // 16
                                      "    s = s + i\n"        // 17
                                      "    t = s * 2\n"        // 18
                                      "  }\n"                  // 19
                                      "  return s\n"           // 20
                                      "}\n";
    ASSERT_EQ(ql_load(ctx, (dir + "/dbg.vn").c_str()), 1);
    ql_run(ctx);
    ql_set_debug_callback(ctx, on_debug);
  }
  void TearDown() override {
    ql_destroy(ctx);
    g_host = nullptr;
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  std::string run(const char* text) {
    g_out.clear();
    ql_load_text(ctx, text);
    ql_run(ctx);
    return g_out;
  }
  using Log = std::vector<std::string>;
};

TEST_F(Debugger, BreakpointThenStepIntoAndOver) {
  EXPECT_EQ(ql_set_breakpoint(ctx, "DBG", 6, 1), 6);
  ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
  host.commands = {"local x", "into", "local a", "into", "local b", "into", "into", "continue"};
  EXPECT_EQ(run("outer(1)"), "    3.0000 \n");
  EXPECT_EQ(host.log, (Log{"stop dbg:6", "x=1",                 // breakpoint: no entry event
                           "enter dbg:2", "stop dbg:2", "a=1",  // stepped into inner
                           "stop dbg:3", "b=2",                 // next line
                           "stop dbg:4", "leave",               // its return (the closing line), then left
                           "stop dbg:7"}));                     // back in outer
  // step over the call at line 6
  host.log.clear();
  host.depth = 0;
  host.commands = {"over", "over", "over", "continue"};
  EXPECT_EQ(run("outer(2)"), "    5.0000 \n");
  EXPECT_EQ(host.log, (Log{"stop dbg:6", "enter dbg:2", "leave", "stop dbg:7", "stop dbg:8", "stop dbg:9"}));
  // with every breakpoint removed nothing stops
  host.log.clear();
  EXPECT_EQ(ql_clear_breakpoints(ctx), 0);
  ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
  run("outer(1)");
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(ql_set_breakpoint(ctx, "dbg", 5, 1), -1);  // no line instruction there
  EXPECT_EQ(ql_set_breakpoint(ctx, "other", 6, 1), -1);
}

// Loading a file again compiles its functions anew: the host's event 5
// sets the breakpoint again through the root context while the file's
// evaluation context holds the functions, and the run stops there.
TEST_F(Debugger, ABreakpointSetAgainWhileTheFileLoadsHolds) {
  EXPECT_EQ(ql_set_breakpoint(ctx, "dbg", 6, 1), 6);
  host.reapply = "dbg";
  run(("load(\"" + dir + "/dbg.vn\")").c_str());
  EXPECT_EQ(host.log, (Log{"reapplied 6"}));
  host.log.clear();
  ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
  host.commands = {"continue"};
  EXPECT_EQ(run("outer(1)"), "    3.0000 \n");
  EXPECT_EQ(host.log, (Log{"stop dbg:6"}));
  EXPECT_EQ(ql_clear_breakpoints(ctx), 0);
}

TEST_F(Debugger, SingleStepFromAScriptAndUnwinding) {
  host.breakpoints = false;
  host.commands = {"into", "into", "continue"};
  // DebugBreak switches single stepping on from inside the script
  run("DebugBreak()\nouter(1);");
  EXPECT_EQ(host.log, (Log{"stop ?:2", "enter dbg:6", "stop dbg:6", "enter dbg:2", "stop dbg:2"}));
  // an error unwinds the frames: each sends its leave event
  host.log.clear();
  host.depth = 0;
  ql_set_debug_flag(ctx, 1);  // entry and exit events, no stops
  run("def boom(m) { return m * [1, 2, 3] }\ndef mid(m) { return boom(m) }\n");
  run("mid([1, 2])");
  EXPECT_EQ(host.log, (Log{"enter ?:2", "enter ?:1", "leave", "leave"}));
  ql_set_debug_flag(ctx, 0);
}

TEST_F(Debugger, LocalsOfTheRunningFunction) {
  static std::vector<std::string> seen;
  seen.clear();
  ql_set_debug_callback(ctx, [](ScriptContext* c, int event, void*) {
    if (event != QL_EVENT_STOP) return 0;
    char name[32];
    Datum v{};
    std::string all;
    for (int i = 0; ql_get_local(c, i, name, sizeof name, &v); ++i)
      all += std::string(name) + "=" + value_text(v) + " ";
    seen.push_back(all);
    return 0;
  });
  EXPECT_EQ(ql_set_breakpoint(ctx, "dbg", 12, 1), 12);
  ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
  run("<r1, r2> = two(5)");
  ASSERT_EQ(seen.size(), 1u);
  // v was not passed; p has its value already, q not yet
  EXPECT_EQ(seen[0], "u=5 v=undefined p=5 q=undefined ");
  Datum v{};
  EXPECT_EQ(ql_get_local(ctx, 0, nullptr, 0, &v), 0);  // nothing runs now
}

TEST_F(Debugger, GlobalsTypesAndPrototypes) {
  run("g = 2.5; m = [1, 2]; s = \"t\";");
  double x = 0;
  EXPECT_EQ(ql_get_global_scalar(ctx, "g", &x), 1);
  EXPECT_EQ(x, 2.5);
  EXPECT_EQ(ql_get_global_scalar(ctx, "m", &x), 0);
  Datum v{};
  ASSERT_EQ(ql_get_global(ctx, "m", &v), 1);
  EXPECT_EQ(v.type, DT_REAL_MATRIX);
  EXPECT_EQ(v.u.m.cols, 2);
  EXPECT_EQ(ql_get_global(ctx, "outer", &v), 0);
  EXPECT_EQ(ql_get_type(ctx, "s", 1), DT_STRING_MATRIX);
  EXPECT_EQ(ql_get_type(nullptr, "outer", 5), DT_SCRIPT_FUNCTION);
  EXPECT_EQ(ql_get_type(ctx, "nothing", 7), 0);
  EXPECT_EQ(ql_is_defined(ctx, "inner", 5), 1);
  EXPECT_EQ(ql_is_defined(ctx, "g", 1), 0);
  int in = -1, out = -1;
  EXPECT_EQ(ql_get_max_args(ctx, "two", &in, &out), 1);
  EXPECT_EQ(in, 2);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(ql_get_max_args(ctx, "nothing", &in, &out), 0);
  char buf[64];
  ASSERT_EQ(ql_get_prototype(ctx, "two", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "<p, q> = two(u, v);");
  ASSERT_EQ(ql_get_prototype(ctx, "inner", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "inner(a);");
  ASSERT_EQ(ql_get_prototype(ctx, "DebugBreak", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "buildin-func: DebugBreak();");
  ASSERT_EQ(ql_get_prototype(ctx, "two", buf, 6), 1);
  EXPECT_STREQ(buf, "<p, q");
  EXPECT_EQ(ql_get_prototype(ctx, "g", buf, sizeof buf), 0);
}

// A loop whose body is only statements of numbers runs its turns at once
// outside the debugger; under it every line of the body stops, every turn.
TEST_F(Debugger, BreakpointInALoopOfNumberStatementsStopsEveryTurn) {
  EXPECT_EQ(ql_set_breakpoint(ctx, "dbg", 18, 1), 18);
  ql_set_debug_flag(ctx, QL_DEBUG_BREAKPOINTS);
  for (int k = 0; k < 3; ++k)
    for (const char* c : {"local i", "local s", "local t", "continue"}) host.commands.push_back(c);
  EXPECT_EQ(run("spin(3)"), "    6.0000 \n");
  EXPECT_EQ(host.log, (Log{"stop dbg:18", "i=1", "s=1", "t=undefined",  //
                           "stop dbg:18", "i=2", "s=3", "t=2",          //
                           "stop dbg:18", "i=3", "s=6", "t=6"}));
  // single steps go through each line of each turn
  EXPECT_EQ(ql_clear_breakpoints(ctx), 0);
  host.log.clear();
  host.breakpoints = false;
  host.commands = {"into", "into", "into", "into", "into", "into", "into", "into", "into", "continue"};
  ql_set_debug_flag(ctx, QL_DEBUG_STEP);
  EXPECT_EQ(run("spin(2)"), "    3.0000 \n");
  EXPECT_EQ(host.log, (Log{"stop ?:1", "enter dbg:15", "stop dbg:15", "stop dbg:16", "stop dbg:17", "stop dbg:18",
                           "stop dbg:19", "stop dbg:16", "stop dbg:17", "stop dbg:18", "stop dbg:19"}));
  ql_set_debug_flag(ctx, 0);
}

// A debugger switched on while such a loop runs its turns at once (here
// by the host at the abort poll) stops at the next line of the body, with
// the variables as the turns before left them; an interrupt asked for at
// that stop ends the run.
int g_polls = 0;
int step_at_first_poll(ScriptContext* c) {
  if (++g_polls == 1) {
    ql_set_debug_flag(c, QL_DEBUG_STEP);
    return 0;
  }
  return 1;
}
TEST_F(Debugger, DebuggerSwitchedOnInALoopOfNumberStatementsStopsInItsBody) {
  static std::vector<std::string> stops;
  static double i, s;
  stops.clear();
  i = s = -1;
  ql_set_debug_callback(ctx, [](ScriptContext* c, int event, void* data) {
    if (event != QL_EVENT_STOP) return 0;
    stops.push_back(std::to_string(static_cast<DebugEventData*>(data)->line));
    Datum v{};
    if (ql_get_local_var(c, "i", &v) && v.type == DT_REAL_MATRIX && v.u.m.count == 1) i = v.u.m.re[1];
    if (ql_get_local_var(c, "s", &v) && v.type == DT_REAL_MATRIX && v.u.m.count == 1) s = v.u.m.re[1];
    return 0;
  });
  run("for (k in 1:1000) { }");  // a poll now: the next one comes half a second later
  g_polls = 0;
  ql_set_abort_callback(ctx, step_at_first_poll);
  EXPECT_NE(run("spin(200000000)").find("*** Interrupt ***"), std::string::npos);
  ql_set_abort_callback(ctx, nullptr);
  ql_set_debug_flag(ctx, 0);
  EXPECT_EQ(stops, std::vector<std::string>{"17"});
  EXPECT_GT(i, 1000);             // well into the turns run at once
  EXPECT_EQ(s, i * (i - 1) / 2);  // every turn before this one, none of this one
}

TEST_F(Debugger, ProfilerCountsCalls) {
  EXPECT_EQ(run("_profile(1)"), "profiler is on\n");
  run("_profile(0);");
  run("_profile(1); outer(1); outer(2); inner(3);");
  // one row per called function: name, calls, seconds
  std::string rows = run("_profile(0)");
  EXPECT_NE(rows.find("inner3"), std::string::npos) << rows;
  EXPECT_NE(rows.find("\nouter2"), std::string::npos) << rows;
}

}  // namespace
