// A fixture of check-retries: one loop that outlives a signal, and the
// forms that pass.
#include <cerrno>
#include <unistd.h>

#include "xlib/x_interrupt.h"

long read_all(int fd, char* buf, long n) {
  long done = 0;
  while (done < n) {
    long r = read(fd, buf + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += r;
  }
  return done;
}

long read_some(int fd, char* buf, long n) {
  long r;
  do {
    r = read(fd, buf, n);
  } while (r < 0 && x_interrupt_retry(errno));
  return r;
}

void reap(int pid) {
  // A thread of its own: it reaps the child whatever comes.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

const char* kText = "errno == EINTR in a text is no code";
