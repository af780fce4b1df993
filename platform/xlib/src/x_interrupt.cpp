// Requests to stop waiting: a mark a signal handler sets, and a pipe it
// writes to for waits that poll.
#include "xlib/x_interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace {

volatile std::sig_atomic_t g_pending = 0;
// Set by x_interrupt_request_end: the request outlives every clear.
volatile std::sig_atomic_t g_ending = 0;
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

void x_interrupt_request_end(void) {
  // Marked before the request: a clear between the two cannot take it.
  g_ending = 1;
  x_interrupt_request();
}

int x_interrupt_ending(void) { return g_ending ? 1 : 0; }

int x_interrupt_pending(void) { return g_pending ? 1 : 0; }

void x_interrupt_clear(void) {
  if (g_ending) return;
  g_pending = 0;
  const int fd = g_read_end.load();
  if (fd >= 0) drain(fd);
  // A request to end that came while the mark was cleared: marked again.
  if (g_ending) x_interrupt_request();
}

void x_interrupt_reset(void) {
  g_ending = 0;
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

ssize_t x_read_or_stop(int fd, void* buf, size_t size) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ssize_t got;
    do {
      got = read(fd, buf, size);
    } while (got < 0 && errno == EINTR);
    return got;
  }
  const int wake = x_interrupt_fd();
  for (;;) {
    // Asked before the poll, after the pipe was made: a request marked
    // before the pipe existed has its byte there too (x_interrupt_fd).
    if (g_pending) {
      errno = EINTR;
      return -1;
    }
    pollfd waits[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = poll(waits, wake >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;  // the loop's top says whether to stop
      return -1;
    }
    if (g_pending) continue;
    if (wake >= 0 && (waits[1].revents & POLLIN)) {
      // A byte whose request was cleared while it was written: spent.
      drain(wake);
      if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    }
    const ssize_t got = read(fd, buf, size);
    // Another reader of the FIFO took the bytes first, or the descriptor
    // does not block: wait again.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return got;
  }
}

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
