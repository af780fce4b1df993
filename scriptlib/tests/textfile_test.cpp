// Text files of unknown code page: one choice for the whole text, wherever
// its first non-ASCII byte and its first fault lie, and a conversion that
// survives chunk ends; through the reader itself (files and pipes) and
// through FileToField2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "lib_functions.h"
#include "lib_textfile.h"
#include "lmlib_harness.h"

namespace {

std::string temp_file(const std::string& bytes) {
  char path[] = "/tmp/lmlib_textfile_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Everything the reader gives, `chunk` bytes a call.
std::string read_all(FILE* f, bool eof_mark, size_t chunk) {
  lmlib::TextFile t(f, eof_mark);
  std::string out, buf(chunk, '\0');
  while (size_t n = t.Read(buf.data(), chunk)) out.append(buf.data(), n);
  return out;
}

// ASCII lines up to `at`, so that what follows starts at that offset.
std::string ascii_to(size_t at) {
  std::string s;
  while (s.size() + 11 <= at) s += "1234567;8\n";
  s += std::string(at - s.size() - 1, 'x') + "\n";
  return s;
}

struct Case {
  const char* what;
  std::string in, want;
};

std::vector<Case> cases() {
  const std::string deg = "\xC2\xB0";  // ° in UTF-8
  return {
      {"ASCII", "1 2\n3 4\n", "1 2\n3 4\n"},
      {"UTF-8", "T [\xC2\xB0" "C];\xC2\xB5m;\xC3\xA4;\xE2\x82\xAC;\xCE\xA9\n", "T [\xB0" "C];\xB5m;\xE4;\x80;?\n"},  // Ω: lost; a plain '?', as byte 26 would end this text
      {"Windows-1252", "T [\xB0" "C];\xB5m\n", "T [\xB0" "C];\xB5m\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" "a\xC2\xB0", "a\xB0"},
      {"first non-ASCII past the first chunks", ascii_to(70000) + deg + "C\n", ascii_to(70000) + "\xB0" "C\n"},
      {"a sequence across a chunk end", ascii_to(8191) + deg + "\n", ascii_to(8191) + "\xB0\n"},
      // reading 4096 bytes at a time, the look-ahead's first chunk ends in the euro sign
      {"a sequence across the look-ahead's chunk end", deg + ascii_to(4096 + 65536 - 1 - 2) + "\xE2\x82\xAC\n",
       "\xB0" + ascii_to(4096 + 65536 - 1 - 2) + "\x80\n"},
      {"a fault far behind the first UTF-8", deg + ascii_to(100000) + "\xB0\n", deg + ascii_to(100000) + "\xB0\n"},
      {"cut short at the end", deg + "\xE2\x82", deg + "\xE2\x82"},
      {"a fault behind the end of the text is no part of it", deg + "x\x1A\xB0", "\xB0x\x1A\xB0"},
  };
}

TEST(TextFile, OneChoiceForTheWholeText) {
  for (const Case& c : cases()) {
    std::string path = temp_file(c.in);
    for (size_t chunk : {size_t(4), size_t(4096), size_t(8192)}) {
      FILE* f = std::fopen(path.c_str(), "rb");
      ASSERT_TRUE(f);
      EXPECT_EQ(read_all(f, true, chunk), c.want) << c.what << ", chunks of " << chunk;
    }
    unlink(path.c_str());
  }
  // Without the end-of-file mark the byte 26 is text, and so is what follows.
  std::string path = temp_file("\xC2\xB0x\x1A\xB0");
  EXPECT_EQ(read_all(std::fopen(path.c_str(), "rb"), false, 4096), "\xC2\xB0x\x1A\xB0");
  unlink(path.c_str());
}

// A pipe cannot seek back: what was read while deciding is read again from
// memory.
TEST(TextFile, PipesToo) {
  for (const Case& c : cases()) {
    if (c.in.size() > 60000) continue;  // more than a pipe holds unread
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.in.data(), c.in.size()), ssize_t(c.in.size()));
    close(fds[1]);
    EXPECT_EQ(read_all(fdopen(fds[0], "rb"), true, 4096), c.want) << c.what;
  }
}

// The fields of a file that turns UTF-8 only past the first chunk of the
// import, and of one that a single Windows-1252 byte at its end keeps
// Windows-1252.
TEST(TextFile, FileToFieldDecidesPerFile) {
  struct FieldCase {
    std::string in;
    const char* want;  // the first field of the last row
  } fields[] = {
      {ascii_to(8191) + "\xC2\xB0" "C;1\n", "\xB0" "C"},
      {ascii_to(8191) + "\xC2\xB0" "C;1\n" + ascii_to(20000) + "\xB0;2\n", "\xB0"},
  };
  for (const FieldCase& c : fields) {
    std::string path = temp_file(c.in);
    lmtest::Args a;
    a.text(path.c_str()).text(";");
    CallInfo ci{0, a.count(), 2, nullptr};
    Datum* r = FileToField2_(a.data(), &ci);
    ASSERT_TRUE(r);
    const MatrixDesc& s = r[1].u.m;
    const char* last = s.str[s.rows];  // column 1, last row
    EXPECT_STREQ(last ? last : "<null>", c.want);
    // row 821 (behind 819 lines and an empty one): the UTF-8 line of the
    // second file keeps its bytes
    const char* mid = s.str[821];
    EXPECT_STREQ(mid ? mid : "<null>", c.in.size() > 10000 ? "\xC2\xB0" "C" : "\xB0" "C");
    for (int k = 1; k <= 2; ++k) vn_FreeMatrix(&r[k]);
    x_free(r);
    unlink(path.c_str());
  }
}

}  // namespace
