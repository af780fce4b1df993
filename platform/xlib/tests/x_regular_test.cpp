// Opening only regular files: every other kind is refused without waiting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "xlib/xlib.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path dir;
  Scratch() {
    char tmpl[] = "/tmp/x-regular-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string file(const char* name) const { return (dir / name).string(); }
};

}  // namespace

// Each kind with the code and message it is refused with; a FIFO nobody
// writes and a link to it answer at once.
TEST(OpenRegular, EveryKindButARegularFileIsRefusedAtOnce) {
  Scratch s;
  std::ofstream(s.file("plain")) << "bytes";
  ASSERT_EQ(mkfifo(s.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo", s.file("link").c_str()), 0);
  fs::create_directory(s.file("folder"));
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, s.file("sock").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    const char* name;
    int code;
    const char* said;  // after the path
  };
  const Case cases[] = {
      {"fifo", EINVAL, " is no regular file: it is a FIFO"},
      {"link", EINVAL, " is no regular file: it is a FIFO"},
      {"folder", EISDIR, " is no regular file: it is a folder"},
      {"sock", EINVAL, " is no regular file: it is a socket"},
      {"missing", ENOENT, ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::string path = s.file(c.name);
    x_error* e = nullptr;
    EXPECT_EQ(x_open_regular(path.c_str(), &e), -1) << c.name;
    EXPECT_EQ(x_error_get_code(e), c.code) << c.name;
    EXPECT_EQ(std::string(x_error_get_message(e)), path + c.said) << c.name;
    x_error_free(e);
    EXPECT_EQ(x_is_regular_file(path.c_str(), nullptr), 0) << c.name;
  }
  // The device the system has for it, where there is one.
  struct stat null;
  if (stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode)) {
    x_error* e = nullptr;
    EXPECT_EQ(x_open_regular("/dev/null", &e), -1);
    EXPECT_EQ(std::string(x_error_get_message(e)), "/dev/null is no regular file: it is a character device");
    x_error_free(e);
  }
  close(sock);

  // A regular file opens for reading, in blocking mode.
  const int fd = x_open_regular(s.file("plain").c_str(), nullptr);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  EXPECT_EQ(read(fd, buf, sizeof buf), 5);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
  EXPECT_EQ(x_is_regular_file(s.file("plain").c_str(), nullptr), 1);
}

// Inputs read as a stream: a regular file, and a FIFO or pipe a program
// writes to, read whole with not a byte lost to the look that tells a
// writer is there; a FIFO no program writes to is refused at once, and so
// is every other kind.
TEST(OpenInput, PipesWithAWriterAreReadAndIdleOnesRefusedAtOnce) {
  Scratch s;
  std::ofstream(s.file("plain")) << "bytes";
  ASSERT_EQ(mkfifo(s.file("fifo").c_str(), 0644), 0);
  fs::create_directory(s.file("folder"));
  struct Case {
    const char* name;
    int code;
    const char* said;
  };
  for (const Case& c : {Case{"fifo", EPIPE, " is no regular file: it is a FIFO no program writes to"},
                        Case{"folder", EISDIR, " is no regular file: it is a folder"},
                        Case{"missing", ENOENT, ": No such file or directory"}}) {
    const std::string path = s.file(c.name);
    x_error* e = nullptr;
    EXPECT_EQ(x_open_input(path.c_str(), &e), -1) << c.name;
    EXPECT_EQ(x_error_get_code(e), c.code) << c.name;
    EXPECT_EQ(std::string(x_error_get_message(e)), path + c.said) << c.name;
    x_error_free(e);
    size_t n = 99;
    EXPECT_EQ(x_read_input(path.c_str(), &n, nullptr), nullptr) << c.name;
    EXPECT_EQ(n, 0u) << c.name;
  }
  const char* said = nullptr;
  const int opened = x_file_open_input(s.file("fifo").c_str(), &said);
  const int err = errno;
  EXPECT_EQ(opened, -1);
  EXPECT_EQ(std::string(said ? said : ""), "it is a FIFO no program writes to");
  EXPECT_EQ(err, EPIPE);
  size_t n = 0;
  char* text = x_read_input(s.file("plain").c_str(), &n, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, n), "bytes");
  x_free(text);

  // A pipe whose writer has written and closed (a shell's `cat d.txt |`):
  // read through its name, the bytes all arrive.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "1 2\n3 4\n", 8), 8);
  close(ends[1]);
  const std::string piped = "/proc/self/fd/" + std::to_string(ends[0]);
  text = x_read_input(piped.c_str(), &n, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, n), "1 2\n3 4\n");
  x_free(text);
  close(ends[0]);

  // A named FIFO whose writer is there and says nothing yet: opened at
  // once, and its bytes read as they come; the look takes none of them.
  const int writer = open(s.file("fifo").c_str(), O_RDWR | O_CLOEXEC);  // holds both ends: a writer
  ASSERT_GE(writer, 0);
  const int fd = x_open_input(s.file("fifo").c_str(), nullptr);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ASSERT_EQ(write(writer, "abc", 3), 3);
  char buf[8] = {};
  EXPECT_EQ(read(fd, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // Bytes already waiting when it is opened are not taken by the look.
  ASSERT_EQ(write(writer, "xyz", 3), 3);
  const int again = x_open_input(s.file("fifo").c_str(), nullptr);
  ASSERT_GE(again, 0);
  close(writer);
  EXPECT_EQ(read(again, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "xyz");
  close(again);
  close(fd);
}
