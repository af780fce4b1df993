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

#include "xlib/x_error.h"
#include "xlib/x_file.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"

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
