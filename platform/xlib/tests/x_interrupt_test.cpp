// Files opened to be read whole refuse what is no regular file before
// anything waits on it, and a request to stop from a signal handler ends the
// retrying of calls a signal cut short.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "xlib/x_error.h"
#include "xlib/x_file.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_regular.h"

namespace {

struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/xlib-regular-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Folder() { [[maybe_unused]] int rc = std::system(("rm -rf '" + path + "'").c_str()); }
};

// Every kind of file there is: only the regular one opens. A FIFO without a
// writer would wait in open and a device would never end; neither is
// opened at all (the call returning is the proof that nothing waited).
TEST(XFileRegular, EveryKindOfFile) {
  Folder dir;
  const std::string file = dir.path + "/f.txt", fifo = dir.path + "/p", sock = dir.path + "/s";
  FILE* w = std::fopen(file.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  std::fputs("text", w);
  std::fclose(w);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int sfd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sfd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    std::string path;
    int code;         // errno after a refusal, 0 when it opens
    const char* why;  // the words of a refusal
  } cases[] = {
      {file, 0, nullptr},
      {dir.path + "/missing", ENOENT, nullptr},
      {dir.path, EISDIR, "it is a folder, not a file"},
      {fifo, EINVAL, "it is a FIFO, not a regular file"},
      {"/dev/zero", EINVAL, "it is a character device, not a regular file"},
      {sock, EINVAL, "it is a socket, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const char* why = "unset";
    FILE* f = x_file_fopen_regular(c.path.c_str(), &why);
    if (!c.code) {
      ASSERT_NE(f, nullptr);
      char buf[8] = {};
      EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);  // blocking reads again, to the end
      std::fclose(f);
      EXPECT_EQ(why, nullptr);
      continue;
    }
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(errno, c.code);
    if (c.why) {
      EXPECT_STREQ(why, c.why);
    } else {
      EXPECT_EQ(why, nullptr);
    }
    // The whole-file reader says the same, naming the file.
    x_error* err = nullptr;
    EXPECT_EQ(x_file_read_text(c.path.c_str(), nullptr, &err), nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(x_error_get_code(err), c.code);
    if (c.why) {
      EXPECT_EQ(std::string(x_error_get_message(err)), c.path + ": " + c.why);
    }
    x_error_free(err);
  }
  close(sfd);
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// A call a signal cut short is made again, unless a request to stop is
// marked; the descriptor waits watch is readable exactly while one is.
TEST(XInterrupt, RequestStopsRetriesAndWakesWaits) {
  x_interrupt_clear();
  const int fd = x_interrupt_fd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(readable(fd));
  EXPECT_EQ(x_interrupt_pending(), 0);
  EXPECT_EQ(x_interrupt_retry(EINTR), 1);
  EXPECT_EQ(x_interrupt_retry(EIO), 0);
  x_interrupt_request();
  x_interrupt_request();
  EXPECT_EQ(x_interrupt_pending(), 1);
  EXPECT_TRUE(readable(fd));
  EXPECT_EQ(x_interrupt_retry(EINTR), 0);
  x_interrupt_clear();
  EXPECT_EQ(x_interrupt_pending(), 0);
  EXPECT_FALSE(readable(fd));
  EXPECT_EQ(x_interrupt_retry(EINTR), 1);
}

}  // namespace

// A read of a pipe through x_read_or_stop ends on a request to stop whether
// bytes are there (a writer that never pauses) or not (one that is slow),
// takes nothing from the pipe then, and leaves the request marked for its
// taker; once that has cleared it the next read starts clean. A regular
// file's read never waits, and goes on as it is asked.
TEST(XInterrupt, ReadOrStopEndsAPipesReadOnARequest) {
  x_interrupt_clear();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "abc", 3), 3);
  char buf[8];
  x_interrupt_request();
  errno = 0;
  EXPECT_EQ(x_read_or_stop(ends[0], buf, sizeof buf), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(x_interrupt_pending(), 1) << "the read took the request from its taker";
  x_interrupt_clear();
  ASSERT_EQ(x_read_or_stop(ends[0], buf, sizeof buf), 3) << "the stopped read took bytes";
  EXPECT_EQ(std::string(buf, 3), "abc");
  // Nothing in the pipe, its writer there: the request, made before the
  // read waits or while it does, ends the wait.
  std::thread asker([] { x_interrupt_request(); });
  errno = 0;
  EXPECT_EQ(x_read_or_stop(ends[0], buf, sizeof buf), -1);
  EXPECT_EQ(errno, EINTR);
  asker.join();
  x_interrupt_clear();
  // The writer gone: the end of the pipe, as read(2) says it.
  close(ends[1]);
  EXPECT_EQ(x_read_or_stop(ends[0], buf, sizeof buf), 0);
  close(ends[0]);

  Folder d;
  const std::string plain = d.path + "/plain";
  FILE* f = std::fopen(plain.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("regular", f);
  std::fclose(f);
  const int fd = x_open_regular(plain.c_str(), nullptr);
  ASSERT_GE(fd, 0);
  x_interrupt_request();
  EXPECT_EQ(x_read_or_stop(fd, buf, sizeof buf), 7);
  x_interrupt_clear();
  close(fd);
}

// The request of a signal that ends the process stays through every clear
// (the interrupt of the script it came during takes it no more), so that a
// read of a pipe begun after that clear still ends at once; only a reset (a
// new program in the same process) takes it back. The wait descriptor stays
// readable as long.
TEST(XInterrupt, ARequestToEndOutlivesEveryClear) {
  x_interrupt_reset();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "abc", 3), 3);
  EXPECT_EQ(x_interrupt_ending(), 0);
  x_interrupt_request_end();
  for (int clears = 0; clears < 3; ++clears) {
    x_interrupt_clear();
    EXPECT_EQ(x_interrupt_pending(), 1);
    EXPECT_EQ(x_interrupt_ending(), 1);
    EXPECT_EQ(x_interrupt_retry(EINTR), 0);
    pollfd wake{x_interrupt_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 1) << "a wait that polls would not hear it";
    char buf[8];
    errno = 0;
    EXPECT_EQ(x_read_or_stop(ends[0], buf, sizeof buf), -1);
    EXPECT_EQ(errno, EINTR);
  }
  x_interrupt_reset();
  EXPECT_EQ(x_interrupt_pending(), 0);
  EXPECT_EQ(x_interrupt_ending(), 0);
  pollfd wake{x_interrupt_fd(), POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 0), 0);
  char buf[8];
  ASSERT_EQ(x_read_or_stop(ends[0], buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  close(ends[0]);
  close(ends[1]);
}

// A stream over an input: a pipe's reads are x_read_or_stop's, so that a
// request makes the stream's read fail (EINTR) with the bytes behind it
// kept, a byte put back first; a regular file's stream seeks as ever.
TEST(XInterrupt, InputStreamsOfPipesEndOnARequest) {
  x_interrupt_clear();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "0123456789", 10), 10);
  FILE* in = x_fdopen_input(ends[0]);
  ASSERT_NE(in, nullptr);
  char buf[16] = {};
  ASSERT_EQ(std::fread(buf, 1, 4, in), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  std::ungetc('3', in);
  x_interrupt_request();
  // The stream's own bytes come first; the pipe's read then fails.
  errno = 0;
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, in), 7u);
  EXPECT_TRUE(std::ferror(in));
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(std::string(buf, 7), "3456789");
  x_interrupt_clear();
  std::clearerr(in);
  ASSERT_EQ(write(ends[1], "ab", 2), 2);
  close(ends[1]);
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, in), 2u);
  EXPECT_TRUE(std::feof(in));
  EXPECT_EQ(std::fclose(in), 0);

  Folder d;
  const std::string plain = d.path + "/plain";
  FILE* f = std::fopen(plain.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("regular", f);
  std::fclose(f);
  FILE* r = x_fdopen_input(x_open_regular(plain.c_str(), nullptr));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(std::fseek(r, 3, SEEK_SET), 0);
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, r), 4u);
  EXPECT_EQ(std::string(buf, 4), "ular");
  std::fclose(r);
}
