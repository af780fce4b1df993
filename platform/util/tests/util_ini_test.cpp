// Ini files: private-profile reading rules, edits that keep foreign lines,
// safe writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "util/util_ini.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_reason.h"

namespace {

using util::IniFile;

const char kFixture[] =
    "; written by hand\r\n"
    "stray=before any section\r\n"
    "[Settings]\r\n"
    "  Width  =  640  \r\n"
    "Title=\"  quoted blanks  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Flag\r\n"
    "width=second wins never\r\n"
    "\r\n"
    "[ settings ]\r\n"
    "Other=from the duplicate section\r\n"
    "[Empty]\r\n"
    "[Last]\r\n"
    "k=v";  // no line end at the very end

TEST(Ini, ReadingRules) {
  IniFile f(kFixture);
  struct Q {
    const char *section, *key;
    std::optional<std::string> want;
  } qs[] = {
      {"settings", "WIDTH", "640"},                 // case-free, trimmed
      {" Settings ", "width", "640"},               // first duplicate wins
      {"Settings", "Title", "  quoted blanks  "},   // quotes removed, inside kept
      {"Settings", "Single", "x"},
      {"Settings", "Half", "\"open"},               // unpaired quote stays
      {"Settings", "Flag", ""},                     // key line without "="
      {"Settings", "Other", std::nullopt},          // second section is never seen
      {"Settings", "stray", std::nullopt},          // lines before any section
      {"Settings", "; written by hand", std::nullopt},
      {"Last", "k", "v"},
      {"Missing", "k", std::nullopt},
  };
  for (const Q& q : qs) EXPECT_EQ(f.GetString(q.section, q.key), q.want) << q.section << "/" << q.key;
  EXPECT_EQ(f.SectionNames(), (std::vector<std::string>{"Settings", "Empty", "Last"}));
  EXPECT_EQ(*f.SectionLines("SETTINGS"),
            (std::vector<std::string>{"Width=640", "Title=\"  quoted blanks  \"", "Single='x'",
                                      "Half=\"open", "Flag", "width=second wins never"}));
  EXPECT_TRUE(f.SectionLines("Empty")->empty());
  EXPECT_FALSE(f.SectionLines("nope").has_value());
  EXPECT_EQ(f.Keys("Settings"),
            (std::vector<std::string>{"Width", "Title", "Single", "Half", "Flag"}));
  EXPECT_EQ(f.Text(), kFixture);  // reading changes no byte
}

TEST(Ini, EditsTouchOnlyTheirLines) {
  IniFile f(kFixture);
  ASSERT_TRUE(f.SetString("SETTINGS", "WIDTH", "800"));
  ASSERT_TRUE(f.SetString("Settings", "New", "1"));
  ASSERT_TRUE(f.SetString("Empty", "a", "b"));
  ASSERT_TRUE(f.SetString("Last", "k2", "v2"));
  ASSERT_TRUE(f.SetString("Fresh", "x", "y"));
  ASSERT_TRUE(f.RemoveKey("settings", "single"));
  EXPECT_FALSE(f.RemoveKey("settings", "absent"));
  EXPECT_EQ(f.Text(),
            "; written by hand\r\n"
            "stray=before any section\r\n"
            "[Settings]\r\n"
            "Width=800\r\n"
            "Title=\"  quoted blanks  \"\r\n"
            "Half=\"open\r\n"
            "Flag\r\n"
            "width=second wins never\r\n"
            "New=1\r\n"
            "\r\n"
            "[ settings ]\r\n"
            "Other=from the duplicate section\r\n"
            "[Empty]\r\n"
            "a=b\r\n"
            "[Last]\r\n"
            "k=v\r\n"
            "k2=v2\r\n"
            "\r\n"
            "[Fresh]\r\n"
            "x=y\r\n");
  ASSERT_TRUE(f.RemoveSection("settings"));
  // The duplicate is now the first of its name.
  EXPECT_EQ(f.GetString("Settings", "Other"), "from the duplicate section");
}

TEST(Ini, RefusesWhatWouldNotReadBack) {
  IniFile f("[a]\nk=v\n");
  EXPECT_FALSE(f.SetString("a", "k", "two\nlines"));
  EXPECT_FALSE(f.SetString("a]b", "k", "v"));
  EXPECT_FALSE(f.SetString("a", "k=j", "v"));
  EXPECT_FALSE(f.SetString("a", "  ", "v"));
  EXPECT_FALSE(f.SetString("a", ";k", "v"));
  EXPECT_EQ(f.Text(), "[a]\nk=v\n");
}

TEST(Ini, ByteOrderMarkAndEmptyText) {
  IniFile f("\xEF\xBB\xBF[s]\nk=1\n");
  EXPECT_EQ(f.GetString("s", "k"), "1");
  ASSERT_TRUE(f.SetString("s", "k", "2"));
  EXPECT_EQ(f.Text(), "\xEF\xBB\xBF[s]\nk=2\n");
  IniFile e;
  ASSERT_TRUE(e.SetString("s", "k", "v"));
  EXPECT_EQ(e.Text(), "[s]\nk=v\n");
}

class IniFiles : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/util_ini_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { (void)system(("chmod -R u+w " + dir_ + "; rm -rf " + dir_).c_str()); }
  std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string dir_;
};

TEST_F(IniFiles, WriteRemoveAndRead) {
  std::string p = dir_ + "/a.ini";
  EXPECT_TRUE(util::ini_read_section_names(p).empty());  // missing file: empty
  EXPECT_FALSE(util::ini_read_string(p, "s", "k").has_value());
  ASSERT_TRUE(util::ini_write_string(p, "s", "k", "v"));
  ASSERT_TRUE(util::ini_write_string(p, "s", "k2", "v2"));
  ASSERT_TRUE(util::ini_write_string(p, "t", "x", "1"));
  EXPECT_EQ(util::ini_read_string(p, "S", "K"), "v");
  ASSERT_TRUE(util::ini_write_string(p, "s", "k", nullptr));  // null value: key goes
  EXPECT_FALSE(util::ini_read_string(p, "s", "k").has_value());
  ASSERT_TRUE(util::ini_write_string(p, "s", nullptr, nullptr));  // null key: section goes
  EXPECT_EQ(util::ini_read_section_names(p), std::vector<std::string>{"t"});
  EXPECT_EQ(Read(p), "[t]\nx=1\n");
  // Removing what is not there succeeds without touching the file.
  ASSERT_TRUE(util::ini_write_string(p, "gone", nullptr, nullptr));
  EXPECT_EQ(*util::ini_read_section(p, "t"), std::vector<std::string>{"x=1"});
}

TEST_F(IniFiles, FailedWriteKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  std::string p = dir_ + "/keep.ini";
  Write(p, "[s]\r\nk=old\r\n");
  chmod(dir_.c_str(), 0555);  // no temporary file can be made beside it
  EXPECT_FALSE(util::ini_write_string(p, "s", "k", "new"));
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(Read(p), "[s]\r\nk=old\r\n");
  // An unreadable file is never overwritten by an empty profile.
  chmod(p.c_str(), 0200);
  EXPECT_FALSE(util::ini_write_string(p, "s", "k2", "v"));
  chmod(p.c_str(), 0644);
  EXPECT_EQ(Read(p), "[s]\r\nk=old\r\n");
}

TEST_F(IniFiles, FailedWriteKeepsTheOldFileAsRoot) {
  // A path whose folder is a file fails for every user.
  std::string p = dir_ + "/plain/x.ini";
  Write(dir_ + "/plain", "not a folder");
  EXPECT_FALSE(util::ini_write_string(p, "s", "k", "v"));
  EXPECT_EQ(Read(dir_ + "/plain"), "not a folder");
}

// A FIFO is no ini file: neither read (the read would wait for a writer)
// nor replaced; the write says what it is.
TEST_F(IniFiles, AFifoIsNeitherReadNorReplaced) {
  std::string p = dir_ + "/pipe.ini";
  ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
  EXPECT_FALSE(util::ini_read_string(p, "s", "k").has_value());
  EXPECT_TRUE(util::ini_read_section_names(p).empty());
  errno = 0;
  EXPECT_FALSE(util::ini_write_string(p, "s", "k", "v"));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(util::IniFile::LastFailure(), p + " cannot be written: it is a FIFO, not a regular file, and is left as it is");
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A FIFO whose writer pours lines without a pause is read as it comes, and
// a request to stop (a signal's) amid the burst ends the read there: nothing
// read is parsed, the read fails as interrupted. Without a request the
// FIFO's text is read to its end.
TEST_F(IniFiles, ARequestToStopEndsTheReadOfAFifoAmidABurst) {
  std::string p = dir_ + "/burst.ini";
  ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
  for (bool stop : {false, true}) {
    // Held open for reading and writing: the FIFO has a writer when the
    // reader opens it.
    const int out = open(p.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(out, 0);
    std::atomic<bool> done{false}, finished{false};
    std::atomic<size_t> total{0};
    std::thread writer([out, stop, &done, &finished, &total] {
      std::string chunk = "[s]\nk=v\n";
      while (chunk.size() < 65536) chunk += "; a comment line of the burst\n";
      size_t sent = 0;
      // The request comes after 4 MiB; 256 MiB bound a reader that never stops.
      while (!done && sent < (size_t(256) << 20)) {
        if (!stop && sent >= (size_t(1) << 20)) break;
        const ssize_t n = write(out, chunk.data(), chunk.size());
        if (n <= 0) break;
        sent += size_t(n);
        total = sent;
        chunk = std::string(chunk.size(), ';');
        chunk.back() = '\n';
        if (stop && sent >= (size_t(4) << 20) && !x_interrupt_pending()) x_interrupt_request();
      }
      finished = true;
    });
    std::string text;
    if (!stop) {
      // The writer's end: the reader gets the end of the text once the
      // writer has sent its last chunk and this end is closed.
      std::thread closer([&] {
        writer.join();
        close(out);
      });
      EXPECT_TRUE(IniFile::LoadText(p, IniFile::Use::read, &text));
      closer.join();
      EXPECT_EQ(text.size(), total.load());
      EXPECT_EQ(text.substr(0, 8), "[s]\nk=v\n");
      continue;
    }
    errno = 0;
    EXPECT_FALSE(IniFile::LoadText(p, IniFile::Use::read, &text));
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(IniFile::LastFailure(), p + " cannot be read: " + x_reason(EINTR));
    done = true;
    char buf[65536];
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    while (!finished) (void)!read(out, buf, sizeof buf);
    writer.join();
    close(out);
    x_interrupt_clear();
  }
}

TEST_F(IniFiles, BareNamesLiveInTheConfigFolder) {
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  EXPECT_EQ(util::util_config_dir(), dir_ + "/korvane");
  EXPECT_EQ(util::ini_resolve_path("a.ini"), dir_ + "/korvane/a.ini");
  EXPECT_EQ(util::ini_resolve_path("./a.ini"), "./a.ini");
  EXPECT_EQ(util::ini_resolve_path("/x/a.ini"), "/x/a.ini");
  ASSERT_TRUE(util::util_make_config_dir());
  ASSERT_TRUE(util::ini_write_string(util::ini_resolve_path("b.ini"), "s", "k", "v"));
  EXPECT_EQ(Read(dir_ + "/korvane/b.ini"), "[s]\nk=v\n");
}

}  // namespace
