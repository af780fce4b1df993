// Whole-or-nothing file replacement: links, modes, folders, a full disk.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
// read-only file that root replaces (root passes the file's permissions as
// it does for open), which gets its own permissions back at the commit.
// Root passes every permission check, so the bits are read with stat.
TEST(AtomicFile, TheTemporaryFileByNameInPlaceOfAReadOnlyFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root replaces a read-only file";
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

// A FIFO, a device or a socket is never replaced, also not by root and not
// through a link: a new file under its name would cut off what it leads to
// (as root, /dev/null would become a file). The refusal says what it is,
// before anything is opened (opening a FIFO would block).
TEST(AtomicFile, SpecialFilesAreNeverReplaced) {
  Scratch s;
  ASSERT_EQ(mkfifo(s.file("fifo").c_str(), 0666), 0);
  const std::string sock = s.file("sock");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  fs::create_symlink("fifo", s.dir / "to-fifo");
  struct Case {
    const char* name;
    const char* what;
  } cases[] = {{"fifo", "a FIFO"}, {"sock", "a socket"}, {"to-fifo", "a FIFO"}, {"null", "a character device"}};
  // The null device's own numbers; only root makes a device node.
  const bool device = mknod(s.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  for (const Case& c : cases) {
    if (!device && !std::strcmp(c.name, "null")) {
      std::printf("note: the character device case needs root\n");
      continue;
    }
    SCOPED_TRACE(c.name);
    const std::string p = s.file(c.name);
    struct stat before;
    ASSERT_EQ(stat(p.c_str(), &before), 0);
    x_error* e = nullptr;
    EXPECT_EQ(x_atomic_open(p.c_str(), &e), nullptr);
    EXPECT_EQ(x_error_get_code(e), EINVAL);
    EXPECT_EQ(message_of(e),
              p + " cannot be written: it is " + c.what + ", not a regular file, and is left as it is");
    e = nullptr;
    EXPECT_FALSE(x_file_write_atomic(p.c_str(), "x", 1, &e));
    x_error_free(e);
    EXPECT_FALSE(x_atomic_may_replace(p.c_str(), nullptr));
    struct stat after;
    ASSERT_EQ(stat(p.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  EXPECT_TRUE(fs::is_symlink(s.dir / "to-fifo"));
  EXPECT_EQ(s.entries(), device ? 4u : 3u);  // no temporary file made
}

// Runs `body` as the ordinary user 65534 in a child process (root passes
// every permission, so as root the folder `dir` is first given to that
// user; as another user the body runs as that one) and answers its exit
// code: 0 when everything it checked held, else the number of the first
// check that failed, said on stderr.
int as_user(const fs::path& dir, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0) {
      if (chown(dir.c_str(), 65534, 65534) != 0 || setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
          setresuid(65534, 65534, 65534) != 0)
        _exit(100);
    }
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 101;
  return WEXITSTATUS(status);
}

// A rename needs only the folder's permissions: the file's own are asked as
// opening it for writing would. A file its user may not write is refused
// and left as it was; a file in a folder that takes no new file is refused
// saying so, naming the folder (not the file, which may be writable).
TEST(AtomicFile, AReadOnlyFileOrFolderIsRefusedAsOpeningWouldRefuse) {
  Scratch s;
  const int rc = as_user(s.dir, [&] {
    const std::string ro = s.file("ro.bin");
    put(ro, "old");
    if (chmod(ro.c_str(), 0444) != 0) return 1;
    x_error* e = nullptr;
    if (x_atomic_open(ro.c_str(), &e) || x_error_get_code(e) != EACCES) return 2;
    const std::string m = message_of(e);
    if (m != ro + " cannot be written: it is read-only") return std::fprintf(stderr, "%s\n", m.c_str()), 3;
    if (x_file_write_atomic(ro.c_str(), "new", 3, nullptr) || slurp(ro) != "old") return 4;
    // Through a link alike; the link stays.
    if (symlink("ro.bin", s.file("to-ro").c_str()) != 0) return 5;
    if (x_file_write_atomic(s.file("to-ro").c_str(), "new", 3, nullptr) || slurp(ro) != "old") return 6;
    // A read-only folder: its writable file is not the reason.
    if (mkdir(s.file("folder").c_str(), 0755) != 0) return 7;
    const std::string inner = s.file("folder/w.bin");
    put(inner, "old");
    if (chmod(s.file("folder").c_str(), 0555) != 0) return 8;
    e = nullptr;
    if (x_atomic_open(inner.c_str(), &e) || x_error_get_code(e) != EACCES) return 9;
    const std::string f = message_of(e);
    if (f != inner + ": the folder " + s.file("folder") + " cannot take a new file: " + std::strerror(EACCES))
      return std::fprintf(stderr, "%s\n", f.c_str()), 10;
    if (slurp(inner) != "old") return 11;
    chmod(s.file("folder").c_str(), 0755);
    // The same file, writable again, is replaced.
    if (chmod(ro.c_str(), 0644) != 0 || !x_file_write_atomic(ro.c_str(), "new", 3, nullptr) || slurp(ro) != "new")
      return 12;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

// In a sticky folder (mode 1777) a file of another user that everyone may
// write cannot be renamed over: it is refused at the open, naming the
// folder, rather than after everything was written. The user's own file
// there is replaced.
TEST(AtomicFile, AStickyFolderRefusesAnotherUsersFileNamingTheFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "only root makes a file of another user";
  Scratch s;
  const std::string sticky = s.file("sticky");
  ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string theirs = sticky + "/theirs.bin";
  put(theirs, "old");
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
  ASSERT_EQ(chmod(s.dir.c_str(), 0755), 0);
  const int rc = as_user(s.dir, [&] {
    x_error* e = nullptr;
    if (x_atomic_open(theirs.c_str(), &e) || x_error_get_code(e) != EPERM) return 1;
    const std::string m = message_of(e);
    if (m != theirs + " cannot be written: the folder " + sticky +
                 " is sticky and the file belongs to another user: only its owner may replace it")
      return std::fprintf(stderr, "%s\n", m.c_str()), 2;
    if (slurp(theirs) != "old") return 3;
    const std::string mine = sticky + "/mine.bin";
    if (!x_file_write_atomic(mine.c_str(), "one", 3, nullptr) || !x_file_write_atomic(mine.c_str(), "two", 3, nullptr))
      return 4;
    return slurp(mine) == "two" ? 0 : 5;
  });
  EXPECT_EQ(rc, 0);
  // Root may replace it, as it may remove it.
  EXPECT_TRUE(x_file_write_atomic(theirs.c_str(), "root", 4, nullptr));
  EXPECT_EQ(slurp(theirs), "root");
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
  // A folder is said in the runtime's words, as its readers say it; the
  // others by the system's reason.
  struct Case {
    std::string path;
    int code;
    std::string said;
  } cases[] = {
      {"", ENOENT, ": " + std::string(std::strerror(ENOENT))},
      {s.dir.string(), EISDIR, " cannot be written: it is a folder"},
      {s.file("missing/x.txt"), ENOENT, ": " + std::string(std::strerror(ENOENT))},
  };
  for (const Case& c : cases) {
    x_error* e = nullptr;
    EXPECT_EQ(x_atomic_open(c.path.c_str(), &e), nullptr) << c.path;
    EXPECT_EQ(x_error_get_code(e), c.code) << c.path;
    EXPECT_EQ(message_of(e), c.path + c.said);
  }
  // The check before a write says a folder as the open does.
  x_error* folder = nullptr;
  EXPECT_EQ(x_atomic_may_replace(s.dir.c_str(), &folder), 0);
  EXPECT_EQ(message_of(folder), s.dir.string() + " cannot be written: it is a folder");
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

// A program ending on SIGTERM removes its temporary files in its handler:
// those of writes not yet committed or aborted go, the targets stay as
// they were, and the writes then fail; a file committed before is not
// touched.
TEST(AtomicFile, RemoveTempsInASignalHandlerLeavesOnlyTheTargets) {
  Scratch s;
  const std::string a = s.file("a.txt"), b = s.file("b.txt"), c = s.file("c.txt");
  put(a, "old a");
  x_atomic_file* done = x_atomic_open(c.c_str(), nullptr);
  ASSERT_NE(done, nullptr);
  x_atomic_write(done, "c", 1);
  ASSERT_TRUE(x_atomic_commit(done, nullptr));
  pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    signal(SIGTERM, [](int sig) {
      x_atomic_remove_temps();
      signal(sig, SIG_DFL);
      raise(sig);
    });
    x_atomic_file* fa = x_atomic_open(a.c_str(), nullptr);
    x_atomic_file* fb = x_atomic_open(b.c_str(), nullptr);
    if (!fa || !fb) _exit(2);
    x_atomic_write(fa, "new a", 5);
    x_atomic_write(fb, "new b", 5);
    raise(SIGTERM);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(kid, &status, 0), kid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(slurp(a), "old a");
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(slurp(c), "c");
  EXPECT_EQ(s.entries(), 2u);
  // In this process: an uncommitted write loses its file and fails.
  x_atomic_file* cut = x_atomic_open(a.c_str(), nullptr);
  ASSERT_NE(cut, nullptr);
  const std::string temp = x_atomic_temp(cut);
  x_atomic_write(cut, "cut", 3);
  x_atomic_remove_temps();
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(x_atomic_commit(cut, nullptr));
  EXPECT_EQ(slurp(a), "old a");
  EXPECT_EQ(s.entries(), 2u);
}

// A second name of an existing file, committed as any replacement (a
// backup kept without copying): the older file under the name goes, the
// file keeps its own mode, and only the two names are left. Given a name
// that is already the same file, the commit leaves no temporary name (a
// rename between two names of one file does nothing).
TEST(AtomicFile, LinkGivesTheFileASecondName) {
  Scratch s;
  const std::string doc = s.file("a.zdx"), bak = s.file("a.zdx.bak");
  put(doc, "document");
  chmod(doc.c_str(), 0640);
  put(bak, "older backup");
  chmod(bak.c_str(), 0600);
  x_atomic_file* f = x_atomic_open_link(doc.c_str(), bak.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(slurp(x_atomic_temp(f)), "document");
  EXPECT_EQ(slurp(bak), "older backup");
  ASSERT_TRUE(x_atomic_commit(f, nullptr));
  struct stat a, b;
  ASSERT_EQ(stat(doc.c_str(), &a), 0);
  ASSERT_EQ(stat(bak.c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(b.st_mode & 07777, 0640u);
  EXPECT_EQ(s.entries(), 2u);
  // Again, onto a name that is that file already.
  f = x_atomic_open_link(doc.c_str(), bak.c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(x_atomic_commit(f, nullptr));
  EXPECT_EQ(s.entries(), 2u);
  // Aborted, and refused where the name may not be replaced.
  f = x_atomic_open_link(doc.c_str(), s.file("c").c_str(), nullptr);
  ASSERT_NE(f, nullptr);
  x_atomic_abort(f);
  EXPECT_EQ(s.entries(), 2u);
  x_error* e = nullptr;
  EXPECT_EQ(x_atomic_open_link(s.file("missing").c_str(), s.file("d").c_str(), &e), nullptr);
  EXPECT_EQ(x_error_get_code(e), ENOENT);
  x_error_free(e);
  ASSERT_EQ(mkfifo(s.file("fifo").c_str(), 0644), 0);
  EXPECT_EQ(x_atomic_open_link(doc.c_str(), s.file("fifo").c_str(), &e), nullptr);
  EXPECT_EQ(x_error_get_code(e), EINVAL);
  x_error_free(e);
  EXPECT_EQ(s.entries(), 3u);
}

// A name the writer chooses itself (a backup) is never followed: a link
// there, to a file or to nothing, is replaced by the writer's file, and
// what it names is left alone, for a new file and for a second name alike.
TEST(AtomicFile, AWritersOwnNameReplacesALinkThere) {
  Scratch s;
  const std::string doc = s.file("a.zdx");
  put(doc, "document");
  put(s.file("victim"), "victim");
  const std::function<x_atomic_file*(const std::string&)> ways[] = {
      [&](const std::string& name) { return x_atomic_open_link(doc.c_str(), name.c_str(), nullptr); },
      [&](const std::string& name) {
        x_atomic_file* f = x_atomic_open_own(name.c_str(), nullptr);
        if (f) x_atomic_write(f, "document", 8);
        return f;
      },
  };
  for (const auto& open : ways) {
    for (const char* points_to : {"victim", "missing"}) {
      const std::string bak = s.file("a.zdx.bak");
      fs::remove(bak);
      fs::create_symlink(points_to, bak);
      x_atomic_file* f = open(bak);
      ASSERT_NE(f, nullptr) << points_to;
      EXPECT_TRUE(fs::is_symlink(bak));  // until the commit
      ASSERT_TRUE(x_atomic_commit(f, nullptr)) << points_to;
      EXPECT_FALSE(fs::is_symlink(bak)) << points_to;
      EXPECT_EQ(slurp(bak), "document") << points_to;
      EXPECT_EQ(slurp(s.file("victim")), "victim") << points_to;
      EXPECT_FALSE(fs::exists(s.dir / "missing")) << points_to;
      EXPECT_EQ(s.entries(), 3u) << points_to;
    }
  }
  // Aborted, the link stays as it was.
  const std::string own = s.file("own");
  fs::create_symlink("victim", own);
  x_atomic_abort(x_atomic_open_own(own.c_str(), nullptr));
  EXPECT_TRUE(fs::is_symlink(own));
  EXPECT_EQ(slurp(s.file("victim")), "victim");
  EXPECT_EQ(s.entries(), 4u);
}

// What a writer killed outright left of a target goes when asked, before
// any write: the unheld temporary files of that target alone.
TEST(AtomicFile, RemoveOrphansAsked) {
  Scratch s;
  const std::string p = s.file("a.nc");
  put(p, "old");
  put(s.file("a.nc.k1ll3d.kvtmp~"), "left");
  put(s.file("b.nc.k1ll3d.kvtmp~"), "another target's");
  x_atomic_file* living = x_atomic_open(p.c_str(), nullptr);
  ASSERT_NE(living, nullptr);
  x_atomic_remove_orphans(p.c_str());
  EXPECT_FALSE(fs::exists(s.file("a.nc.k1ll3d.kvtmp~")));
  EXPECT_TRUE(fs::exists(s.file("b.nc.k1ll3d.kvtmp~")));
  EXPECT_TRUE(fs::exists(x_atomic_temp(living)));
  x_atomic_abort(living);
  x_atomic_remove_orphans(nullptr);
  x_atomic_remove_orphans("");
  EXPECT_EQ(s.entries(), 2u);
}

// The handlers a tool installs: SIGTERM, SIGINT and SIGHUP remove the
// temporary files of the writes under way and end the program by that
// signal; a signal the program ignores stays ignored.
TEST(AtomicFile, EndOnSignalsRemovesTheTemporaryFiles) {
  Scratch s;
  const std::string a = s.file("a.txt");
  put(a, "old a");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      // As in a program started from a terminal, also when the suite was
      // started in the background (SIGINT ignored there).
      signal(sig, SIG_DFL);
      x_atomic_end_on_signals();
      x_atomic_file* f = x_atomic_open(a.c_str(), nullptr);
      if (!f) _exit(2);
      x_atomic_write(f, "new a", 5);
      raise(sig);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_EQ(slurp(a), "old a");
    EXPECT_EQ(s.entries(), 1u) << sig;
  }
  pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    signal(SIGHUP, SIG_IGN);
    x_atomic_end_on_signals();
    raise(SIGHUP);
    _exit(7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(kid, &status, 0), kid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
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
