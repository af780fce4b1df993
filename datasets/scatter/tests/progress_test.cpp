// The progress procedure against a fake window and clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lm_data/scatter.h"

using namespace lmdata;

namespace {

// Drives ProgressCallback with a fake window and a hand-set clock, and checks the exact order of
// the window calls that result. FakeWindow appends a text for its visible actions to g_events, and
// the tests compare that log with the sequence they expect. Time moves when a test adds to g_now,
// so the throttle can be tested to the millisecond without waiting. The hooks are global state, so
// the fixture installs them before a test and removes them afterwards. The last test uses the
// terminal window instead and reads what it drew on standard error.
std::vector<std::string> g_events;
uint32_t g_now = 100000;
// SetUp does not reset this, so a test that expects the question sets its answer first.
bool g_answer = false;
bool g_cancelInPump = false;

class FakeWindow : public ProgressWindow {
 public:
  bool Show(bool cancelEnabled) override {
    g_events.push_back(cancelEnabled ? "show" : "show-nocancel");
    return true;
  }
  bool Exists() const override { return true; }
  void SetStageText(const char* t) override { g_events.push_back(std::string("stage ") + t); }
  void SetPosition(int p) override { g_events.push_back("pos " + std::to_string(p)); }
  void Pump() override {
    g_events.push_back("pump");
    // Clears itself before the request, so one armed flag yields one cancel however often the
    // window is pumped.
    if (g_cancelInPump) {
      g_cancelInPump = false;
      ProgressRequestCancel();
    }
  }
  bool Ask(const char* q) override {
    g_events.push_back(std::string("ask ") + q);
    return g_answer;
  }
  void Close() override { g_events.push_back("close"); }
};

std::unique_ptr<ProgressWindow> Factory() { return std::make_unique<FakeWindow>(); }
uint32_t Clock() { return g_now; }

struct ProgressTest : ::testing::Test {
  void SetUp() override {
    SetProgressWindowFactory(Factory);
    SetProgressClock(Clock);
    SetProgressCancelDisabled(0);
    g_events.clear();
    // Puts the clock far past the 300 ms throttle of the test before, so the first position of a
    // test is not dropped.
    g_now += 10000;
  }
  void TearDown() override {
    // Ends a run that a test left open while the fake clock is still installed.
    ProgressCallback(0, -3);
    SetProgressWindowFactory(nullptr);
    SetProgressClock(nullptr);
  }
};

using Events = std::vector<std::string>;

TEST_F(ProgressTest, ThrottleAndStageTenths) {
  EXPECT_EQ(ProgressCallback(1, -1), 1);
  EXPECT_EQ(ProgressCallback(1, 1000), 1);
  g_now += 300;
  EXPECT_EQ(ProgressCallback(1, 500), 1);  // within 300 ms: dropped
  // Now 301 ms have passed since the last position, so the next one gets through. Stage 1 counts
  // in tenths of a percent (1000 became 100), stage 6 in percent (37 stays 37).
  g_now += 1;
  EXPECT_EQ(ProgressCallback(6, 37), 1);
  EXPECT_EQ(ProgressCallback(0, -2), 1);
  EXPECT_EQ(ProgressCallback(0, -3), 1);
  EXPECT_EQ(g_events, (Events{"show", "stage Partial Deviation (Phase 1) ...", "pos 100", "pump",
                              "pos 37", "pump", "pump", "close"}));
  EXPECT_FALSE(ProgressWindowShown());
}

TEST_F(ProgressTest, CancelThenNoThenYes) {
  ProgressCallback(6, -1);
  ProgressRequestCancel();
  g_answer = false;
  // After a No the window is closed, shown again and given its stage text anew; position 10 itself
  // is not drawn.
  EXPECT_EQ(ProgressCallback(6, 10), 1);
  ProgressRequestCancel();
  g_answer = true;
  EXPECT_EQ(ProgressCallback(6, 20), 0);
  EXPECT_FALSE(ProgressWindowShown());
  EXPECT_EQ(ProgressCallback(0, -3), 1);  // no window: nothing
  EXPECT_EQ(g_events, (Events{"show", "stage Linear Interpolation...", "ask Abort ?", "close", "show",
                              "stage Linear Interpolation...", "ask Abort ?", "pump", "close"}));
}

TEST_F(ProgressTest, CancelDisabled) {
  SetProgressCancelDisabled(1);
  ProgressCallback(5, -1);
  ProgressRequestCancel();
  EXPECT_EQ(ProgressCallback(5, 50), 1);
  EXPECT_EQ(g_events[0], "show-nocancel");
  // rfind with start 0 can match just at the beginning, so npos means the event is not a question.
  for (auto& e : g_events) EXPECT_EQ(e.rfind("ask", 0), std::string::npos);
}

TEST_F(ProgressTest, EndWithoutAWindowAndNoFactory) {
  EXPECT_EQ(ProgressCallback(0, -3), 1);
  EXPECT_TRUE(g_events.empty());
  SetProgressWindowFactory(nullptr);
  ProgressRequestCancel();
  EXPECT_EQ(ProgressCallback(6, 50), 1);
  EXPECT_EQ(ProgressCallback(6, 60), 1);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(ProgressTest, CancelDuringAPumpIsAskedAtTheNextCall) {
  ProgressCallback(2, -1);
  g_cancelInPump = true;
  EXPECT_EQ(ProgressCallback(0, -2), 1);  // Cancel pressed while this call pumps
  g_answer = true;
  EXPECT_EQ(ProgressCallback(2, 60), 0);
  EXPECT_EQ(g_events.back(), "close");
  // A Yes ends with ask, pump, close, which puts the question third from the end.
  EXPECT_EQ(g_events[g_events.size() - 3], "ask Abort ?");
}

TEST_F(ProgressTest, ACancelLeftAtTheEndIsDropped) {
  ProgressCallback(6, -1);
  ProgressRequestCancel();
  EXPECT_EQ(ProgressCallback(0, -3), 1);
  EXPECT_FALSE(ProgressWindowShown());
  // The next computation starts without a question.
  g_events.clear();
  EXPECT_EQ(ProgressCallback(6, -1), 1);
  EXPECT_EQ(g_events, (Events{"show", "stage Linear Interpolation..."}));
}

}  // namespace

namespace {

std::unique_ptr<ProgressWindow> Terminal() { return MakeTerminalProgressWindow(); }

TEST(TerminalProgress, DrawsOnStandardErrorAndStopsOnCtrlC) {
  SetProgressWindowFactory(Terminal);
  SetProgressClock(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ProgressCallback(6, -1), 1);
  EXPECT_EQ(ProgressCallback(6, 37), 1);
  ProgressRequestCancel();  // what the host's Ctrl-C handler does
  // The window has gone with this 0, so the end call below finds nothing to close and still
  // returns 1.
  EXPECT_EQ(ProgressCallback(6, 40), 0);
  EXPECT_EQ(ProgressCallback(0, -3), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Linear Interpolation..."), std::string::npos);
  EXPECT_NE(err.find(" 37%"), std::string::npos);
  SetProgressWindowFactory(nullptr);
}

}  // namespace
