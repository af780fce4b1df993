// Test helper: a child process that meets a full disk. The size limit makes
// every write past `bytes` fail with EFBIG (SIGXFSZ ignored, as a process
// that handles its errors would see ENOSPC), so writers' error paths run for
// real. Use inside EXPECT_EXIT with gtest's "threadsafe" death-test style,
// which runs the body in a fresh copy of the test program.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

inline void kv_limit_file_size(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit r{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &r);
}

// Ends the child without running exit handlers (the leak checker's among
// them), so only the code tells the parent how the write went.
[[noreturn]] inline void kv_child_exit(bool ok) { _exit(ok ? 0 : 3); }
