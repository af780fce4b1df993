// Requests to stop waiting: a mark a signal handler sets, and a pipe it
// writes to for waits that poll.
#include "xlib/x_interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace {

volatile std::sig_atomic_t g_pending = 0;
// The pipe's ends; the handler reads the write end without a lock.
std::atomic<int> g_read_end{-1};
std::atomic<int> g_write_end{-1};
// Long computations running now (x_long_call_begin); read by handlers.
std::atomic<int> g_long_calls{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");

void drain(int fd) {
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

void x_interrupt_request(void) {
  const int saved = errno;
  g_pending = 1;
  const int fd = g_write_end.load(std::memory_order_relaxed);
  // A full pipe is readable already: the byte is not needed.
  if (fd >= 0) (void)!write(fd, "", 1);
  errno = saved;
}

int x_interrupt_pending(void) { return g_pending ? 1 : 0; }

void x_interrupt_clear(void) {
  g_pending = 0;
  const int fd = g_read_end.load();
  if (fd >= 0) drain(fd);
}

int x_interrupt_fd(void) {
  static std::once_flag made;
  std::call_once(made, [] {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_read_end.store(ends[0]);
    g_write_end.store(ends[1]);
    // A request marked before the pipe existed still wakes the first wait.
    if (g_pending) (void)!write(ends[1], "", 1);
  });
  return g_read_end.load();
}

int x_interrupt_retry(int error) { return error == EINTR && !g_pending ? 1 : 0; }

namespace {
std::atomic<void (*)(void)> g_long_call_hook{nullptr};
}  // namespace

void x_long_call_set_hook(void (*hook)(void)) { g_long_call_hook.store(hook); }

void x_long_call_begin(void) {
  g_long_calls.fetch_add(1, std::memory_order_relaxed);
  if (g_pending)
    if (void (*hook)(void) = g_long_call_hook.load()) hook();
}
void x_long_call_end(void) { g_long_calls.fetch_sub(1, std::memory_order_relaxed); }
int x_long_call_running(void) { return g_long_calls.load(std::memory_order_relaxed) > 0 ? 1 : 0; }
