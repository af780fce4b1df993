// Whole-or-nothing file replacement: links, modes, folders, a full disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file_limit.h"
#include "xlib/xlib.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path dir;
  Scratch() {
    char tmpl[] = "/tmp/x-atomic-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string file(const char* name) const { return (dir / name).string(); }
  size_t entries() const {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir)) (void)e, ++n;
    return n;
  }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string message_of(x_error* e) {
  std::string m = x_error_get_message(e);
  x_error_free(e);
  return m;
}

TEST(AtomicFile, ReplacesWholeKeepingModeAndNothingElseStays) {
  Scratch s;
  std::string p = s.file("a.bin");
  put(p, "old");
  ASSERT_EQ(chmod(p.c_str(), 0640), 0);
  x_atomic_file* f = x_atomic_open(p.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(x_atomic_write(f, "new ", 4));
  EXPECT_EQ(slurp(p), "old");  // nothing is seen before the commit
  EXPECT_TRUE(x_atomic_write(f, "bytes", 5));
  ASSERT_TRUE(x_atomic_commit(f, nullptr));
  EXPECT_EQ(slurp(p), "new bytes");
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(s.entries(), 1u);
}

// A library that opens files only by name writes into the temporary file
// by its name: the owner may write it until the commit, also in place of a
// read-only file, which gets its own permissions back at the commit. Root
// passes every permission check, so the bits are read with stat.
TEST(AtomicFile, TheTemporaryFileByNameInPlaceOfAReadOnlyFile) {
  Scratch s;
  std::string p = s.file("ro.bin");
  put(p, "old");
  ASSERT_EQ(chmod(p.c_str(), 0444), 0);
  x_atomic_file* f = x_atomic_open(p.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  const std::string temp = x_atomic_temp(f);
  EXPECT_EQ(fs::path(temp).parent_path(), s.dir);
  struct stat st;
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  put(temp, "by name");
  ASSERT_TRUE(x_atomic_commit(f, nullptr));
  EXPECT_EQ(slurp(p), "by name");
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(s.entries(), 1u);
}

// No replacing: a file that came under the name meanwhile stays, and a free
// name takes the new file; alike on file systems without the rename that
// refuses to replace (a hard link then) or without hard links (an empty
// file made exclusively claims the name first).
TEST(AtomicFile, NoReplaceRefusesAFileThatCameMeanwhile) {
  for (int way : {0, 1, 2}) {
    SCOPED_TRACE(way);
    x_atomic_test_fallback(way);
    Scratch s;
    std::string p = s.file("n.bin");
    x_atomic_file* f = x_atomic_open(p.c_str(), nullptr);
    ASSERT_NE(f, nullptr);
    x_atomic_no_replace(f);
    x_atomic_write(f, "mine", 4);
    put(p, "theirs");
    x_error* e = nullptr;
    EXPECT_FALSE(x_atomic_commit(f, &e));
    EXPECT_EQ(x_error_get_code(e), EEXIST);
    x_error_free(e);
    EXPECT_EQ(slurp(p), "theirs");
    EXPECT_EQ(s.entries(), 1u);
    // The name free again: the file comes, and no other name stays.
    ASSERT_EQ(unlink(p.c_str()), 0);
    f = x_atomic_open(p.c_str(), nullptr);
    ASSERT_NE(f, nullptr);
    x_atomic_no_replace(f);
    x_atomic_write(f, "mine", 4);
    EXPECT_TRUE(x_atomic_commit(f, nullptr));
    EXPECT_EQ(slurp(p), "mine");
    EXPECT_EQ(s.entries(), 1u);
  }
  x_atomic_test_fallback(0);
}

TEST(AtomicFile, NewFileGetsTheUmaskAndAbortLeavesNothing) {
  Scratch s;
  std::string p = s.file("n.bin");
  mode_t old = umask(027);
  ASSERT_TRUE(x_file_write_atomic(p.c_str(), "x", 1, nullptr));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  x_atomic_file* f = x_atomic_open(p.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  x_atomic_write(f, "yy", 2);
  x_atomic_abort(f);
  x_atomic_abort(nullptr);
  EXPECT_EQ(slurp(p), "x");
  EXPECT_EQ(s.entries(), 1u);
}

TEST(AtomicFile, LinksStayAndTheFileTheyNameIsReplaced) {
  Scratch s;
  fs::create_directory(s.dir / "sub");
  std::string target = s.file("sub/t.txt");
  put(target, "old");
  fs::create_symlink("sub/t.txt", s.dir / "rel");  // relative to the link's folder
  fs::create_symlink(s.dir / "rel", s.dir / "chain");
  fs::create_symlink("sub/new.txt", s.dir / "dangling");
  ASSERT_TRUE(x_file_write_atomic(s.file("chain").c_str(), "via chain", 9, nullptr));
  EXPECT_TRUE(fs::is_symlink(s.dir / "chain"));
  EXPECT_TRUE(fs::is_symlink(s.dir / "rel"));
  EXPECT_EQ(slurp(target), "via chain");
  ASSERT_TRUE(x_file_write_atomic(s.file("dangling").c_str(), "made", 4, nullptr));
  EXPECT_TRUE(fs::is_symlink(s.dir / "dangling"));
  EXPECT_EQ(slurp(s.file("sub/new.txt")), "made");
  fs::create_symlink("loop", s.dir / "loop");
  x_error* e = nullptr;
  EXPECT_FALSE(x_file_write_atomic(s.file("loop").c_str(), "x", 1, &e));
  EXPECT_EQ(x_error_get_code(e), ELOOP);
  x_error_free(e);
}

TEST(AtomicFile, RefusalsNameThePathAndTheReason) {
  Scratch s;
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {"", ENOENT},
      {s.dir.string(), EISDIR},
      {s.file("missing/x.txt"), ENOENT},
  };
  for (const Case& c : cases) {
    x_error* e = nullptr;
    EXPECT_EQ(x_atomic_open(c.path.c_str(), &e), nullptr) << c.path;
    EXPECT_EQ(x_error_get_code(e), c.code) << c.path;
    EXPECT_EQ(message_of(e), c.path + ": " + std::strerror(c.code));
  }
  x_error* e = nullptr;
  EXPECT_EQ(x_atomic_open(nullptr, &e), nullptr);
  x_error_free(e);
  EXPECT_FALSE(x_atomic_commit(nullptr, nullptr));
  EXPECT_EQ(s.entries(), 0u);
}

// A name so long that TARGET.XXXXXX.kvtmp~ would pass the longest name the
// folder takes is still written through a temporary file beside it, whose
// name is cut (not inside a UTF-8 character).
TEST(AtomicFile, ALongNameGetsAShorterTemporaryName) {
  Scratch s;
  std::string two_byte;
  for (int i = 0; i < 126; ++i) two_byte += "\xc3\xa9";  // 252 bytes of U+00E9
  for (const std::string& name : {std::string(250, 'n') + ".nc", std::string(255, 'm'), two_byte}) {
    std::string p = s.file(name.c_str());
    put(p, "old");
    x_atomic_file* f = x_atomic_open(p.c_str(), nullptr);
    ASSERT_NE(f, nullptr) << name.size();
    const std::string temp = fs::path(x_atomic_temp(f)).filename().string();
    EXPECT_LE(temp.size(), 255u);
    EXPECT_EQ(fs::path(x_atomic_temp(f)).parent_path(), s.dir);
    const size_t stem = temp.size() - std::strlen(".xxxxxx.kvtmp~");
    EXPECT_EQ(temp.substr(0, stem), name.substr(0, stem));
    EXPECT_NE(static_cast<unsigned char>(name[stem]) & 0xC0, 0x80u) << "a character cut in two";
    EXPECT_EQ(slurp(p), "old");
    x_atomic_write(f, "new", 3);
    ASSERT_TRUE(x_atomic_commit(f, nullptr));
    EXPECT_EQ(slurp(p), "new");
  }
  EXPECT_EQ(s.entries(), 3u);
}

// A writer killed before its commit leaves its temporary file; the next
// write of the same target removes it, but not one a living writer holds,
// nor files that only look alike or belong to another target.
TEST(AtomicFile, TheNextWriteRemovesTemporaryFilesNoOneHolds) {
  Scratch s;
  std::string p = s.file("a.nc");
  put(p, "old");
  put(s.file("a.nc.k1ll3d.kvtmp~"), "left by a killed writer");
  const char* kept[] = {"a.nc.backup~", "a.nc.K1LL3D.kvtmp~", "a.nc.k1ll3d.kvtmp", "b.nc.k1ll3d.kvtmp~",
                        "xa.nc.k1ll3d.kvtmp~", "a.nc.k1ll3d7.kvtmp~"};
  for (const char* name : kept) put(s.file(name), "someone else's");
  x_atomic_file* living = x_atomic_open(p.c_str(), nullptr);
  ASSERT_NE(living, nullptr);
  const std::string held = x_atomic_temp(living);
  EXPECT_FALSE(fs::exists(s.file("a.nc.k1ll3d.kvtmp~")));
  x_atomic_file* second = x_atomic_open(p.c_str(), nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(fs::exists(held)) << "a living writer's temporary file was removed";
  for (const char* name : kept) EXPECT_TRUE(fs::exists(s.file(name))) << name;
  x_atomic_write(second, "second", 6);
  ASSERT_TRUE(x_atomic_commit(second, nullptr));
  x_atomic_write(living, "first", 5);
  ASSERT_TRUE(x_atomic_commit(living, nullptr));
  EXPECT_EQ(slurp(p), "first");
  EXPECT_EQ(s.entries(), 1u + std::size(kept));
}

TEST(AtomicFile, FullDiskLeavesThePreviousFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Scratch s;
  std::string p = s.file("big.bin");
  put(p, "previous");
  std::string big(100000, 'z');
  EXPECT_EXIT(
      {
        kv_limit_file_size(4096);
        x_error* e = nullptr;
        bool ok = x_file_write_atomic(p.c_str(), big.data(), big.size(), &e);
        if (!ok) fprintf(stderr, "%s\n", x_error_get_message(e));
        kv_child_exit(ok);
      },
      testing::ExitedWithCode(3), "big.bin: File too large");
  EXPECT_EQ(slurp(p), "previous");
  EXPECT_EQ(s.entries(), 1u);
}

}  // namespace
