// ReadDataColumns under a host's wait (SetLongReadHandler): the reading
// runs where the host runs it, the host sees the lines read so far, and a
// request to stop made by the host while the file waits on its writer ends
// the call as interrupted, with nothing read kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "lib_functions.h"
#include "lm_lib/lm_lib.h"
#include "lm_sl/ql_extension.h"
#include "lmlib_harness.h"
#include "xlib/x_interrupt.h"

namespace {

// What the host's wait saw of its one call.
struct Seen {
  int calls = 0;
  std::string path;
  bool other_thread = false;
  unsigned long long lines_at_end = 0;
  // Lines to wait for before the host asks to stop (0: it never asks).
  unsigned long long stop_after = 0;
} g_seen;

void HostWait(void (*work)(void*), unsigned long long (*lines)(void*), void* arg, const char* path) {
  ++g_seen.calls;
  g_seen.path = path ? path : "";
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    g_seen.other_thread = std::this_thread::get_id() != caller;
    work(arg);
    done = true;
  });
  if (g_seen.stop_after) {
    // A bound against a reader that never counts: the test then fails on
    // the count, not by waiting for ever.
    for (int i = 0; i < 6000 && !done && lines(arg) < g_seen.stop_after; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    x_interrupt_request();
  }
  reader.join();
  g_seen.lines_at_end = lines(arg);
}

class LongRead : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvlongreadXXXXXX";
    dir_ = mkdtemp(tmpl);
    g_seen = Seen{};
    previous_ = SetLongReadHandler(HostWait);
  }
  void TearDown() override {
    SetLongReadHandler(previous_);
    x_interrupt_clear();
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
  LongReadHandler previous_ = nullptr;
};

TEST_F(LongRead, TheHostRunsTheReadingAndCountsItsLines) {
  const std::string path = dir_ + "/run.csv";
  std::ofstream(path) << "x,y\n1,2\n2,4\n3,9\n";
  lmtest::Args a;
  a.text(path.c_str());
  lmtest::Result r = lmtest::call(ReadDataColumns_, a);
  ASSERT_EQ(r.code(), 0u);
  EXPECT_EQ(r.v().u.m.rows, 3);
  EXPECT_EQ(r.v().u.m.cols, 2);
  EXPECT_EQ(r.num(6), 9);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.path, path);
  EXPECT_TRUE(g_seen.other_thread);
  EXPECT_EQ(g_seen.lines_at_end, 4u);
}

// A FIFO whose writer sent two lines and then holds it open saying nothing:
// the host sees the two lines, asks to stop, and the call is interrupted.
TEST_F(LongRead, AStopTheHostAsksEndsAFifoThatWaits) {
  const std::string fifo = dir_ + "/slow.csv";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(8, write(writer, "x,y\n1,2\n", 8));
  g_seen.stop_after = 2;
  lmtest::Args a;
  a.text(fifo.c_str());
  lmtest::Result r = lmtest::call(ReadDataColumns_, a);
  close(writer);
  EXPECT_EQ(r.code(), uint32_t(QL_E_INTERRUPT));
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.lines_at_end, 2u);
}

// Without a host's wait the reading is the caller's own, as before.
TEST_F(LongRead, WithoutAHostTheCallerReads) {
  SetLongReadHandler(nullptr);
  const std::string path = dir_ + "/run.csv";
  std::ofstream(path) << "x;y\n1;2\n";
  lmtest::Args a;
  a.text(path.c_str());
  lmtest::Result r = lmtest::call(ReadDataColumns_, a);
  ASSERT_EQ(r.code(), 0u);
  EXPECT_EQ(r.num(2), 2);
  EXPECT_EQ(g_seen.calls, 0);
}

}  // namespace
