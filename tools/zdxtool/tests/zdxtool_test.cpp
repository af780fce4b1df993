// zdxtool: its command lines, round trips between the sector sizes read
// back by other readers, and a failure at every step of a conversion that
// leaves the document as it was.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "cfb_test_util.h"
#include "damaged_streams.h"
#include "kv_version.h"
#include "zdx_convert.h"

using namespace cfbtest;
namespace fs = std::filesystem;

namespace {

const std::string kTool = ZDXTOOL_PATH;
const std::string kChecker = std::string(STORAGE_TESTS) + "/olefile_check.py";

bool have_olefile() { return run("/usr/bin/python3 -c 'import olefile' 2>/dev/null") == 0; }
bool have_gsf() { return run("command -v gsf >/dev/null 2>&1") == 0; }

const stg::Clsid kClass = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

// A folder of files as the streams and storages of a document.
void make_tree(const fs::path& root, size_t big = 0) {
  fs::create_directories(root / "Pages" / "Page 1");
  put_file((root / "Contents").string(), pattern(3000, 1));
  put_file((root / "small").string(), pattern(100, 2));
  put_file((root / "empty").string(), {});
  put_file((root / "Pages" / "Page 1" / "Blocks").string(), pattern(5000, 3));
  put_file((root / "Pages" / "Index").string(), pattern(64, 4));
  if (big) put_file((root / "big").string(), pattern(big, 5));
}

void write_tree(stg::Storage& s, const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (e.is_directory()) {
      stg::StoragePtr sub;
      ASSERT_EQ(s.create_storage(name, kNew, &sub), stg::S_OK);
      ASSERT_EQ(sub->set_class(kClass), stg::S_OK);
      ASSERT_EQ(sub->set_state_bits(0x55u, 0xFFFFFFFFu), stg::S_OK);
      write_tree(*sub, e.path());
    } else {
      write_stream(s, name, file_bytes(e.path().string()));
    }
  }
}

// A document with the tree's elements, a class id and state bits.
void make_document(const std::string& file, const fs::path& tree, uint32_t sector) {
  stg::StoragePtr root;
  ASSERT_EQ(stg::create_file(file, kNew, sector, &root), stg::S_OK);
  write_tree(*root, tree);
  ASSERT_EQ(root->set_class(kClass), stg::S_OK);
  ASSERT_EQ(root->set_state_bits(0xA5u, 0xFFFFFFFFu), stg::S_OK);
  ASSERT_EQ(root->commit(), stg::S_OK);
}

// Our reader, stream by stream, with class ids and state bits.
void expect_tree(stg::Storage& s, const fs::path& dir, bool root) {
  stg::StatStg st;
  ASSERT_EQ(s.stat(&st), stg::S_OK);
  EXPECT_EQ(st.clsid, kClass);
  EXPECT_EQ(st.state_bits, root ? 0xA5u : 0x55u);
  size_t count = 0;
  for (auto& e : fs::directory_iterator(dir)) {
    ++count;
    std::string name = e.path().filename().string();
    if (e.is_directory()) {
      stg::StoragePtr sub;
      ASSERT_EQ(s.open_storage(name, kRead, &sub), stg::S_OK) << name;
      expect_tree(*sub, e.path(), false);
    } else {
      EXPECT_EQ(read_stream(s, name), file_bytes(e.path().string())) << name;
    }
  }
  std::vector<stg::StatStg> elems;
  ASSERT_EQ(s.enum_elements(&elems), stg::S_OK);
  EXPECT_EQ(elems.size(), count);
}

// The document read by us, olefile and gsf (those that are installed).
void expect_document(const std::string& file, const fs::path& tree, uint32_t sector) {
  stg::StoragePtr root;
  ASSERT_EQ(stg::open_file(file, kRead, &root), stg::S_OK);
  EXPECT_EQ(root->sector_size(), sector);
  expect_tree(*root, tree, true);
  root.reset();
  if (have_olefile()) {
    std::string out;
    EXPECT_EQ(run("/usr/bin/python3 " + kChecker + " '" + file + "' '" + tree.string() + "'", &out), 0) << out;
    EXPECT_EQ(out, "OK " + std::to_string(sector) + "\n");
  }
  if (have_gsf()) {
    for (const char* p : {"Contents", "small", "Pages/Page 1/Blocks", "Pages/Index"})
      EXPECT_EQ(run("gsf cat '" + file + "' '" + p + "' | cmp -s - '" + (tree / p).string() + "'"), 0) << p;
  }
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs zdxtool in `dir` with a command-line tail (shell words).
Outcome zdxtool(const fs::path& dir, const std::string& args, const std::string& prefix = "") {
  std::string o = (dir / ".out").string(), e = (dir / ".err").string();
  Outcome r;
  r.status = run("cd '" + dir.string() + "' && " + prefix + "'" + kTool + "' " + args + " >'" + o + "' 2>'" + e + "'");
  auto text = [](const std::string& p) {
    auto b = file_bytes(p);
    return std::string(b.begin(), b.end());
  };
  r.out = text(o);
  r.err = text(e);
  fs::remove(o);
  fs::remove(e);
  return r;
}

const std::string kUsage = std::string("zdxtool (Korvane) ") + KV_VERSION +
                           "\n\nUsage:\n zdxtool convert -s 512|4096 filename(s)\n"
                           " zdxtool convert -i          filename(s)\n zdxtool help\n";

TEST(Zdxtool, CommandLines) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  make_document(dir.file("a.zdx"), tree, 4096);
  make_document(dir.file("B.ZDX"), tree, 512);
  put_file(dir.file("notes.txt"), pattern(40, 9));
  fs::create_directories(dir.path() / "sub");
  make_document(dir.file("sub/c.zdx"), tree, 512);
  struct Case {
    const char* args;
    int status;
    const char* out;
    const char* err;
  };
  const std::string bogus = "zdxtool: unknown option --bogus\n" + kUsage;
  const Case cases[] = {
      {"help", 0, "", kUsage.c_str()},
      {"HELP", 0, "", kUsage.c_str()},
      {"", 1, "", kUsage.c_str()},
      {"list", 1, "", kUsage.c_str()},
      {"--bogus", 2, "", bogus.c_str()},
      {"convert", 1, "", kUsage.c_str()},
      {"convert a.zdx", 1, "", kUsage.c_str()},
      {"convert -i -s 512 a.zdx", 1, "", kUsage.c_str()},
      {"convert -s 512 -s 4096 a.zdx", 1, "", kUsage.c_str()},
      {"convert -s 1024 a.zdx", 1, "Error: Parameter. The only valid values for the 's' switch are 512 or 4096.\n", ""},
      {"convert -s 512x a.zdx", 1, "Error: Parameter. The only valid values for the 's' switch are 512 or 4096.\n", ""},
      {"convert -s", 1, "", "Option -s requires an operand\n"},
      {"convert -x a.zdx", 1, "", "Unrecognised option: -x\n"},
      {"convert -i", 0, "", ""},
      {"CONVERT -i a.zdx B.ZDX", 0, "4096 bytes/sector a.zdx\n 512 bytes/sector B.ZDX\n", ""},
      // Patterns the shell left alone: without case, sorted, files only.
      {"convert -i '*.zdx'", 0, "4096 bytes/sector a.zdx\n 512 bytes/sector B.ZDX\n", ""},
      {"convert -i 'sub/?.ZDX'", 0, " 512 bytes/sector sub/c.zdx\n", ""},
      {"convert -i '*.none'", 0, "", ""},
      // A file that is no document stops the run there.
      {"convert -i a.zdx notes.txt B.ZDX", 1, "4096 bytes/sector a.zdx\n", "Error: 'notes.txt' is not an ZDX-File.\n"},
      {"convert -i missing.zdx", 1, "", "Error: cannot read 'missing.zdx': No such file or directory.\n"},
      {"convert -s 512 notes.txt", 1, "", "Error: 'notes.txt' is not an ZDX-File.\n"},
  };
  for (const Case& c : cases) {
    Outcome r = zdxtool(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// What is no regular file is refused before it is opened, for -i and -s
// alike: a FIFO (opening it to read would wait for a writer), a link to
// one, a folder; the run stops there, as for a file that cannot be read.
// Bounded, so that a run that waits fails instead of hanging the suite.
TEST(Zdxtool, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  make_document(dir.file("a.zdx"), tree, 512);
  ASSERT_EQ(mkfifo(dir.file("p.zdx").c_str(), 0644), 0);
  ASSERT_EQ(symlink("p.zdx", dir.file("link.zdx").c_str()), 0);
  fs::create_directories(dir.path() / "folder.zdx");
  struct Case {
    const char* args;
    const char* err;
  };
  const Case cases[] = {
      {"convert -i p.zdx", "Error: 'p.zdx' is no regular file: it is a FIFO.\n"},
      {"convert -s 4096 p.zdx", "Error: 'p.zdx' is no regular file: it is a FIFO.\n"},
      {"convert -i link.zdx", "Error: 'link.zdx' is no regular file: it is a FIFO.\n"},
      {"convert -s 4096 link.zdx", "Error: 'link.zdx' is no regular file: it is a FIFO.\n"},
      {"convert -i folder.zdx", "Error: 'folder.zdx' is no regular file: it is a folder.\n"},
      {"convert -s 512 folder.zdx a.zdx", "Error: 'folder.zdx' is no regular file: it is a folder.\n"},
  };
  for (const Case& c : cases) {
    Outcome r = zdxtool(dir.path(), c.args, "timeout 60 ");
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  // A pattern matches the document alone; the FIFO and the folder are no files.
  EXPECT_EQ(zdxtool(dir.path(), "convert -i '*.zdx'", "timeout 60 ").out, " 512 bytes/sector a.zdx\n");
  struct stat st;
  ASSERT_EQ(lstat(dir.file("p.zdx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(fs::exists(dir.file("a.zdx.bak")));
}

TEST(Zdxtool, RoundTripKeepsEveryStream) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  const std::string a = dir.file("a.zdx");
  make_document(a, tree, 512);
  const auto original = file_bytes(a);
  chmod(a.c_str(), 0640);

  Outcome r = zdxtool(dir.path(), "convert -s 4096 a.zdx");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "a.zdx: done.\n");
  expect_document(a, tree, 4096);
  EXPECT_EQ(file_bytes(a + ".bak"), original);
  struct stat st;
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The second conversion replaces the older backup.
  const auto at4096 = file_bytes(a);
  r = zdxtool(dir.path(), "convert -s 512 a.zdx");
  EXPECT_EQ(r.status, 0) << r.err;
  expect_document(a, tree, 512);
  EXPECT_EQ(file_bytes(a + ".bak"), at4096);
  EXPECT_EQ(zdxtool(dir.path(), "convert -i a.zdx a.zdx.bak").out, " 512 bytes/sector a.zdx\n4096 bytes/sector a.zdx.bak\n");

  // Only the document and its backup are left: no temporary files.
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(dir.path())) entries += e.path().filename() != "tree";
  EXPECT_EQ(entries, 2u);
}

// A document big enough for its allocation table to need DIFAT sectors at
// 512 bytes per sector (more than 109 table sectors: over 7 MB).
TEST(Zdxtool, DifatSizedDocument) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree, 8u << 20);
  const std::string a = dir.file("big.zdx");
  make_document(a, tree, 4096);
  for (uint32_t size : {512u, 4096u}) {
    std::string why;
    ASSERT_TRUE(zdxtool::ConvertFile(a, size, &why)) << why;
    expect_document(a, tree, size);
  }
}

TEST(Zdxtool, SymbolicLinkIsRefused) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  make_document(dir.file("a.zdx"), tree, 512);
  ASSERT_EQ(symlink("a.zdx", dir.file("link.zdx").c_str()), 0);
  Outcome r = zdxtool(dir.path(), "convert -s 4096 link.zdx");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("link.zdx: Failed to open file 'link.zdx': it is a symbolic link"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.zdx")));
  EXPECT_EQ(zdxtool(dir.path(), "convert -i a.zdx").out, " 512 bytes/sector a.zdx\n");
}

// The backup's name is the tool's own: a link at a.zdx.bak, to a file or
// to nothing, is replaced by the backup, whether the backup is a second
// name of the old file or (no hard links) a copy; the file the link names
// is left alone and nothing is made where a dangling one points.
TEST(Zdxtool, ALinkAtTheBackupsNameIsReplacedNeverFollowed) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  const std::string a = dir.file("a.zdx"), bak = a + ".bak", victim = dir.file("victim");
  put_file(victim, pattern(100, 3));
  for (int no_links : {0, 1})
    for (const char* points_to : {"victim", "missing"}) {
      make_document(a, tree, 512);
      const auto before = file_bytes(a);
      fs::remove(bak);
      ASSERT_EQ(symlink(points_to, bak.c_str()), 0);
      zdxtool::SetStepHook([no_links](zdxtool::Step s) { return no_links && s == zdxtool::Step::Link ? EPERM : 0; });
      std::string why;
      EXPECT_TRUE(zdxtool::ConvertFile(a, 4096, &why)) << why;
      zdxtool::SetStepHook(nullptr);
      EXPECT_FALSE(fs::is_symlink(bak)) << points_to << no_links;
      EXPECT_EQ(file_bytes(bak), before) << points_to << no_links;
      EXPECT_EQ(file_bytes(victim), pattern(100, 3)) << points_to << no_links;
      EXPECT_FALSE(fs::exists(dir.file("missing"))) << no_links;
      expect_document(a, tree, 4096);
    }
}

// Anything else at the backup's name (a FIFO, a socket, a folder, a
// device) is no backup the tool made: the run is refused before anything
// is written, saying what is there, and the document and that name stay.
TEST(Zdxtool, ASpecialFileAtTheBackupsNameIsRefusedWithWhatItIs) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  const std::string a = dir.file("a.zdx"), bak = a + ".bak";
  struct Case {
    const char* kind;
    std::function<bool()> plant;
  };
  const Case cases[] = {
      {"a FIFO", [&] { return mkfifo(bak.c_str(), 0644) == 0; }},
      {"a socket",
       [&] {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un at{};
         at.sun_family = AF_UNIX;
         std::snprintf(at.sun_path, sizeof at.sun_path, "%s", bak.c_str());
         const bool ok = s >= 0 && bak.size() < sizeof at.sun_path &&
                         bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
         if (s >= 0) close(s);
         return ok;
       }},
      {"a folder", [&] { return fs::create_directory(bak); }},
  };
  for (const Case& c : cases) {
    make_document(a, tree, 512);
    const auto before = file_bytes(a);
    fs::remove_all(bak);
    ASSERT_TRUE(c.plant()) << c.kind;
    std::string why;
    EXPECT_FALSE(zdxtool::ConvertFile(a, 4096, &why)) << c.kind;
    EXPECT_EQ(why, "Failed to create file '" + bak + "': it is " + c.kind + ", not a regular file") << c.kind;
    EXPECT_EQ(file_bytes(a), before) << c.kind;
    EXPECT_TRUE(fs::exists(fs::symlink_status(bak))) << c.kind;
  }
  fs::remove_all(bak);
  // Through the command line the same words, and the run ends with 1.
  ASSERT_EQ(mkfifo(bak.c_str(), 0644), 0);
  Outcome r = zdxtool(dir.path(), "convert -s 4096 a.zdx", "timeout 60 ");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'a.zdx.bak': it is a FIFO, not a regular file"), std::string::npos) << r.err;
}

// Patterns by what they take, many stars among them: '*' takes any run,
// also across a character of several bytes, and a star taken too soon is
// taken again further on.
TEST(Zdxtool, PatternsWithManyStars) {
  ScratchDir dir;
  const std::string name = "abcabcabcabcabcabcabcabcabcab\xc3\xa4";  // 30 characters
  put_file(dir.file(name.c_str()), pattern(10, 1));
  put_file(dir.file(".hidden"), pattern(10, 1));
  struct Case {
    const char* pattern;
    bool hit;
  };
  const Case cases[] = {
      {"*", true},           {"************", true},      {"a*a*a*a*a*a*a*a*a*a*", true},
      {"*a*b*c*a*b*c*\xc3\xa4", true}, {"************x", false}, {"*a*a*a*a*a*a*a*a*a*a*a*z", false},
      {"*cab?", true},       {"*cab??", false},          {"*[!a]?", true},
      {"ABC*AB\xc3\xa4", true},  {"*c*c*c*c*c*c*c*c*c*c*c", false}, {"*.hidden", false},
      {".h*", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = zdxtool::ExpandWord((dir.path() / c.pattern).string());
    EXPECT_EQ(got.size(), c.hit ? 1u : 0u) << c.pattern;
  }
}

// A document cut short inside its last sector, or whose directory claims
// more of a stream than the file holds, is refused: copied, the damaged
// stream would read as zeros in a file that looks whole. The document stays
// as it was, no backup or temporary file is made, and the next file is
// still converted.
TEST(Zdxtool, DamagedDocumentIsRefusedAndKept) {
  struct Case {
    const char* damage;
    std::function<bool(const std::string&)> make;
  } cases[] = {
      // The one stream beyond the small ones lies last in the file and
      // fills 320 bytes of its last sector: the cut takes 108 of them.
      {"cut inside its last sector",
       [](const std::string& p) { return truncate(p.c_str(), off_t(fs::file_size(p) - 300)) == 0; }},
      {"an entry claiming more than its chain", [](const std::string& p) { return ClaimMoreThanHeld(p, "small"); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    fs::path tree = dir.path() / "tree";
    fs::create_directories(tree);
    put_file((tree / "Contents").string(), pattern(3000, 1));
    put_file((tree / "small").string(), pattern(100, 2));
    put_file((tree / "Data 10006").string(), pattern(15 * 512 + 320, 3));
    const std::string a = dir.file("a.zdx"), b = dir.file("b.zdx");
    make_document(a, tree, 512);
    make_document(b, tree, 512);
    ASSERT_TRUE(c.make(a)) << c.damage;
    std::vector<std::string> damaged;
    {
      stg::StoragePtr root;
      ASSERT_EQ(stg::open_file(a, kRead, &root), stg::S_OK) << c.damage;
      ASSERT_EQ(root->find_damaged_streams(&damaged), stg::S_OK);
    }
    ASSERT_FALSE(damaged.empty()) << c.damage;
    const auto before = file_bytes(a);
    Outcome r = zdxtool(dir.path(), "convert -s 4096 a.zdx b.zdx");
    EXPECT_EQ(r.status, 1) << c.damage;
    const std::string said = "a.zdx: Failed to convert file 'a.zdx': the file is damaged (cut short or overwritten) "
                             "and does not hold these streams whole: \"" + damaged.front() + "\"";
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << c.damage << ": " << r.err;
    EXPECT_NE(r.err.find("\nb.zdx: done.\n"), std::string::npos) << c.damage << ": " << r.err;
    EXPECT_EQ(file_bytes(a), before) << c.damage;
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "tree") left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.zdx", "b.zdx", "b.zdx.bak"})) << c.damage;
  }
}

// Every failure leaves the document exactly as it was, an older backup
// untouched, and no temporary file; but for the last step, the backup's
// rename, which comes after the document was replaced: then the new
// document stays, beside the older backup.
TEST(Zdxtool, FailureAtEachStepLeavesTheDocument) {
  using zdxtool::Step;
  struct Case {
    Step step;
    int error;
    const char* verb;  // "Failed to <verb> file '<folder>/<name>': <reason>"
    const char* name;
    bool replaced;  // the document is the converted one
  };
  const Case cases[] = {
      {Step::Create, EACCES, "create", "a.zdx'", false},
      {Step::Convert, ENOSPC, "convert", "a.zdx'", false},
      {Step::Link, EACCES, "create", "a.zdx.bak'", false},
      {Step::Commit, EIO, "convert", "a.zdx'", false},
      {Step::Backup, EBUSY, "move", "a.zdx.bak'", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    fs::path tree = dir.path() / "tree";
    make_tree(tree);
    const std::string a = dir.file("a.zdx");
    make_document(a, tree, 512);
    put_file(a + ".bak", pattern(10, 7));
    const auto before = file_bytes(a);
    zdxtool::SetStepHook([&](Step s) { return s == c.step ? c.error : 0; });
    std::string why;
    EXPECT_FALSE(zdxtool::ConvertFile(a, 4096, &why));
    zdxtool::SetStepHook(nullptr);
    // The message names the file and the reason.
    EXPECT_EQ(why.rfind(std::string("Failed to ") + c.verb + " file '" + dir.file(c.name), 0), 0u) << why;
    const std::string reason = std::string(": ") + std::strerror(c.error);
    EXPECT_EQ(why.substr(why.size() - std::min(why.size(), reason.size())), reason) << why;
    if (c.replaced)
      expect_document(a, tree, 4096);
    else
      EXPECT_EQ(file_bytes(a), before) << why;
    EXPECT_EQ(file_bytes(a + ".bak"), pattern(10, 7)) << why;
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir.path())) entries += e.path().filename() != "tree";
    EXPECT_EQ(entries, 2u) << why;
  }
}

// A word is a file when a file has that name, also one holding '?' or
// '*'; a file named by two words, or by a word and a pattern, is converted
// once (its backup is then the original, not the first conversion); '?'
// takes one character, however many bytes it is in UTF-8.
TEST(Zdxtool, EachFileOnceAndPatternsByCharacter) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  make_document(dir.file("x\xc3\xa4.zdx"), tree, 512);
  struct Case {
    const char* args;
    const char* err;
  };
  const Case cases[] = {
      {"convert -s 4096 'N_?.zdx' N_a.zdx", "N_?.zdx: done.\nN_a.zdx: done.\n"},
      {"convert -s 4096 N_a.zdx ./N_a.zdx 'N_*.zdx'", "N_a.zdx: done.\nN_?.zdx: done.\n"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"N_?.zdx", "N_a.zdx"}) {
      make_document(dir.file(name), tree, 512);
      fs::remove(dir.file(std::string(name) + ".bak"));
    }
    const auto original = file_bytes(dir.file("N_a.zdx"));
    Outcome r = zdxtool(dir.path(), c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(file_bytes(dir.file("N_a.zdx.bak")), original) << c.args;
    expect_document(dir.file("N_a.zdx"), tree, 4096);
  }
  EXPECT_EQ(zdxtool(dir.path(), "convert -i 'x?.zdx'").out, " 512 bytes/sector x\xc3\xa4.zdx\n");
  EXPECT_EQ(zdxtool(dir.path(), "convert -i 'x??.zdx'").out, "");
  EXPECT_EQ(zdxtool(dir.path(), "convert -i 'X[\xc3\xa4" "b]*.ZDX'").out, " 512 bytes/sector x\xc3\xa4.zdx\n");
}

// What a run killed outright (SIGKILL) leaves is removed by the next run:
// the storage's temporary file of the new document, the backup's
// temporary name, and a backup that is a second name of the document (a
// rename between two names of one file does nothing).
TEST(Zdxtool, NextRunRemovesWhatAKilledRunLeft) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  const std::string a = dir.file("a.zdx");
  make_document(a, tree, 512);
  const auto original = file_bytes(a);
  put_file(a + ".k1ll3d.kvtmp~", pattern(5000, 1));
  ASSERT_EQ(link(a.c_str(), (a + ".bak.k1ll3d.kvtmp~").c_str()), 0);
  ASSERT_EQ(link(a.c_str(), (a + ".bak").c_str()), 0);
  Outcome r = zdxtool(dir.path(), "convert -s 4096 a.zdx");
  EXPECT_EQ(r.err, "a.zdx: done.\n");
  expect_document(a, tree, 4096);
  EXPECT_EQ(file_bytes(a + ".bak"), original);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename() != "tree") left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.zdx", "a.zdx.bak"}));
}

// A document the page program wrote reads the same in it after each
// conversion.
TEST(Zdxtool, PageProgramReadsBothSectorSizes) {
  const std::string kvpage = std::string(KVPAGE_PATH);
  if (access(kvpage.c_str(), X_OK) != 0) GTEST_SKIP() << "kvpage is not built";
  ScratchDir dir;
  const std::string a = dir.file("doc.zdx");
  ASSERT_EQ(run("'" + kvpage + "' new '" + a + "' --pages 2 --title Sectors >/dev/null 2>&1"), 0);
  std::string before;
  ASSERT_EQ(run("'" + kvpage + "' info '" + a + "' 2>&1", &before), 0) << before;
  for (uint32_t size : {4096u, 512u}) {
    std::string why, after;
    ASSERT_TRUE(zdxtool::ConvertFile(a, size, &why)) << why;
    EXPECT_EQ(zdxtool::SectorSizeOf(a, &why), size);
    EXPECT_EQ(run("'" + kvpage + "' info '" + a + "' 2>&1", &after), 0) << after;
    EXPECT_EQ(after, before) << size;
  }
}

// Without hard links the backup is a copy.
TEST(Zdxtool, BackupCopiedWhereLinksFail) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  const std::string a = dir.file("a.zdx");
  make_document(a, tree, 512);
  const auto before = file_bytes(a);
  zdxtool::SetStepHook([](zdxtool::Step s) { return s == zdxtool::Step::Link ? EPERM : 0; });
  std::string why;
  EXPECT_TRUE(zdxtool::ConvertFile(a, 4096, &why)) << why;
  zdxtool::SetStepHook(nullptr);
  expect_document(a, tree, 4096);
  EXPECT_EQ(file_bytes(a + ".bak"), before);
}

// A file-size limit below the new file's size: the write fails, the
// program reports it and goes on with the next file; status 1.
TEST(Zdxtool, FileSizeLimitFailsOneFileOnly) {
  ScratchDir dir;
  fs::path tree = dir.path() / "tree";
  make_tree(tree);
  const std::string a = dir.file("a.zdx"), b = dir.file("b.zdx");
  make_document(a, tree, 512);
  make_document(b, tree, 512);
  const auto before = file_bytes(a);
  // 512-byte files of this tree are far smaller than their 4096-byte form.
  const size_t limit = before.size() + 512;
  Outcome r = zdxtool(dir.path(), "convert -s 4096 a.zdx b.zdx",
                      "ulimit -f " + std::to_string(limit / 512) + " && ");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("a.zdx: Failed to convert file 'a.zdx': ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("b.zdx: Failed to convert file 'b.zdx': "), std::string::npos) << r.err;
  EXPECT_EQ(file_bytes(a), before);
  expect_document(a, tree, 512);
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(dir.path())) entries += e.path().filename() != "tree";
  EXPECT_EQ(entries, 2u);
}

// SIGTERM, Ctrl-C (SIGINT) or SIGHUP while a conversion writes: the
// program ends by the signal, the document is as it was, and neither the
// storage's file beside it nor the backup's temporary name is left. Killed
// outright (SIGKILL) they stay, and the next run removes them.
TEST(Zdxtool, SignalDuringConversionLeavesNoTemporaryFile) {
  ScratchDir made;
  make_tree(made.path() / "tree", size_t(16) << 20);
  const std::string original = made.file("a.zdx");
  make_document(original, made.path() / "tree", 512);
  const auto before = file_bytes(original);
  // The new document's temporary file: "a.zdx.XXXXXX.kvtmp~".
  auto is_new_document = [](const std::string& n) {
    return n.size() == 6 + 6 + 7 && n.rfind("a.zdx.", 0) == 0 && n.compare(12, 7, ".kvtmp~") == 0;
  };
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    ScratchDir dir;
    const std::string a = dir.file("a.zdx");
    pid_t kid = -1;
    bool seen = false;
    // The temporary stands for a few tens of milliseconds; on a busy machine
    // the watcher may miss it, and a conversion that ended unseen is run
    // again on a fresh copy.
    for (int tries = 0; tries < 20 && !seen; ++tries) {
      for (auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
      fs::copy_file(original, a);
      kid = fork();
      ASSERT_GE(kid, 0);
      if (kid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(3);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        // As started from a terminal: a suite started in the background has
        // SIGINT ignored, and the tool keeps a signal it was started without.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        execl(kTool.c_str(), kTool.c_str(), "convert", "-s", "4096", "a.zdx", static_cast<char*>(nullptr));
        _exit(4);
      }
      bool ended = false;
      for (int spins = 0; spins < 2000000 && !seen && !ended; ++spins) {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(dir.path(), ec))
          if (is_new_document(e.path().filename().string())) seen = true;
        ended = !seen && waitpid(kid, nullptr, WNOHANG) == kid;
      }
      if (!seen && !ended) {  // neither seen nor ended: no try again
        kill(kid, SIGKILL);
        waitpid(kid, nullptr, 0);
        break;
      }
    }
    ASSERT_TRUE(seen) << "the conversion's new file was never seen";
    kill(kid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    auto left = [&] {
      std::vector<std::string> names;
      for (auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() != "a.zdx") names.push_back(e.path().filename());
      std::sort(names.begin(), names.end());
      return names;
    };
    EXPECT_TRUE(file_bytes(a) == before) << sig;
    if (sig != SIGKILL) {
      EXPECT_EQ(left(), std::vector<std::string>{}) << sig;
      continue;
    }
    EXPECT_FALSE(left().empty()) << "SIGKILL cleaned up";
    Outcome r = zdxtool(dir.path(), "convert -s 4096 a.zdx");
    EXPECT_EQ(r.err, "a.zdx: done.\n");
    EXPECT_EQ(left(), std::vector<std::string>{"a.zdx.bak"});
    EXPECT_TRUE(file_bytes(a + ".bak") == before);
  }
}

}  // namespace
