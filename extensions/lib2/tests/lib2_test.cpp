// lm_lib2 called as the interpreter calls it, in a private settings folder:
// folders made along a path, space against df, the registry's keys and
// values as the settings store sees them, and two writers at once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "reg_file.h"
#include "util/util_ini.h"
#include "util/util_profile.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"

namespace {

using Fn = Datum* (*)(Datum*, CallInfo*);
using Arg = std::variant<double, std::string, std::nullptr_t>;

// A result: a number, a text, a column of texts, or the error code.
struct Result {
  int32_t error = 0;
  double num = NAN;
  std::vector<std::string> texts;
};

class Lib2 : public ::testing::Test {
 protected:
  static void* lib;
  std::string dir;

  static void SetUpTestSuite() { lib = dlopen(LMLIB2_PATH, RTLD_NOW); }
  static void TearDownTestSuite() {
    if (lib) dlclose(lib);
  }
  void SetUp() override {
    ASSERT_NE(lib, nullptr) << dlerror();
    char tmpl[] = "/tmp/lmlib2_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  Result call(const char* name, std::vector<Arg> in) {
    auto fn = reinterpret_cast<Fn>(dlsym(lib, (std::string(name) + "_").c_str()));
    EXPECT_NE(fn, nullptr) << name;
    std::vector<Datum> a(in.size() + 1);
    for (size_t k = 0; k < in.size(); ++k) {
      Datum& d = a[k + 1];
      if (auto* x = std::get_if<double>(&in[k])) {
        ql_Number(&d, *x);
      } else if (auto* s = std::get_if<std::string>(&in[k])) {
        ql_String(&d, s->c_str());
      } else {
        d.type = DT_STRING_MATRIX;
        vn_AllocStringMatrix(&d.u.m, 1, 1);
      }
    }
    CallInfo ci{0, int32_t(in.size()), 1, nullptr};
    Datum* r = fn(a.data(), &ci);
    Result out;
    out.error = ci.error;
    if (r) {
      if (r[1].type == DT_REAL_MATRIX) out.num = r[1].u.m.re[1];
      if (r[1].type == DT_STRING_MATRIX)
        for (int k = 1; k <= r[1].u.m.count; ++k) out.texts.emplace_back(r[1].u.m.str[k] ? r[1].u.m.str[k] : "");
      vn_FreeMatrix(&r[1]);
      x_free(r);
    }
    for (size_t k = 1; k < a.size(); ++k) vn_FreeMatrix(&a[k]);
    return out;
  }
  double num(const char* name, std::vector<Arg> in) { return call(name, std::move(in)).num; }
  std::string text(const char* name, std::vector<Arg> in) {
    Result r = call(name, std::move(in));
    return r.texts.size() == 1 ? r.texts[0] : "<not one text>";
  }
};
void* Lib2::lib = nullptr;

TEST_F(Lib2, MakeDirectoryCreatesEveryFolderAndReportsTheLast) {
  std::string p = dir + "/out/a/b";
  EXPECT_EQ(num("FS_MakeDirectory", {p}), 1);
  struct stat st{};
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(num("FS_MakeDirectory", {p}), 0);
  EXPECT_EQ(num("FS_MakeDirectory", {dir + "\\out\\c\\"}), 1);
  EXPECT_EQ(stat((dir + "/out/c").c_str(), &st), 0);
  EXPECT_EQ(num("FS_MakeDirectory", {nullptr}), 0);
  EXPECT_EQ(num("FS_MakeDirectory", {""}), 0);
  EXPECT_EQ(call("FS_MakeDirectory", {1.0}).error, int32_t(0xE0000008));
  EXPECT_EQ(call("FS_MakeDirectory", {}).error, int32_t(0xE0000006));
}

TEST_F(Lib2, SpaceMatchesDfAndDriveFormsGiveMinusOne) {
  FILE* p = popen(("df --output=avail,size -B1 '" + dir + "' | tail -1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  double avail = 0, size = 0;
  ASSERT_EQ(fscanf(p, "%lf %lf", &avail, &size), 2);
  pclose(p);
  // Other processes write meanwhile: a few hundred megabytes of slack.
  EXPECT_NEAR(num("FS_GetFreeSpace", {dir}), avail, 512.0 * 1024 * 1024);
  EXPECT_NEAR(num("FS_GetTotalSpace", {dir}), size, 512.0 * 1024 * 1024);
  for (const char* s : {"c:", "c:\\", "C:/x", "", "/no/such/folder"}) {
    EXPECT_EQ(num("FS_GetFreeSpace", {std::string(s)}), -1) << s;
    EXPECT_EQ(num("FS_GetTotalSpace", {std::string(s)}), -1) << s;
  }
  EXPECT_EQ(num("FS_GetFreeSpace", {nullptr}), -1);
}

// A name that lost a character on the way into the script (0x1A, from
// "dir_\u2192") makes no folder: "dir_\u2192" and "dir_\u2190" would both be
// "dir_?". A real '?' still names one.
TEST_F(Lib2, NamesThatLostACharacterNameNoFolder) {
  struct stat st{};
  EXPECT_EQ(num("FS_MakeDirectory", {dir + "/lost/dir_\x1A"}), 0);
  EXPECT_NE(stat((dir + "/lost").c_str(), &st), 0);  // not even the folders before it
  EXPECT_EQ(num("FS_GetFreeSpace", {dir + "/\x1A"}), -1);
  EXPECT_EQ(num("FS_MakeDirectory", {dir + "/lost/dir_?"}), 1);
  EXPECT_EQ(stat((dir + "/lost/dir_?").c_str(), &st), 0);
}

// Scripts write paths in Windows-1252; the file system names them in UTF-8.
TEST_F(Lib2, PathsAreNamedAsTheSystemNamesThem) {
  struct stat st{};
  EXPECT_EQ(num("FS_MakeDirectory", {dir + "/fs/\xC4 \xB5\xB0"}), 1);  // "fs/Ä µ°"
  EXPECT_EQ(stat((dir + "/fs/\xC3\x84 \xC2\xB5\xC2\xB0").c_str(), &st), 0);
  EXPECT_NE(stat((dir + "/fs/\xC4 \xB5\xB0").c_str(), &st), 0);

  ASSERT_EQ(mkdir((dir + "/sp_\xC3\xA4").c_str(), 0700), 0);  // "sp_ä"
  EXPECT_GE(num("FS_GetFreeSpace", {dir + "/sp_\xE4"}), 0);
  EXPECT_EQ(num("FS_GetTotalSpace", {dir + "/sp_\xE4"}), num("FS_GetTotalSpace", {dir}));

  ASSERT_EQ(num("RegConnect", {"HKEY_CURRENT_USER"}), 1);
  ASSERT_EQ(num("RegCreate", {"Software\\Paths"}), 1);
  EXPECT_EQ(num("RegSave", {dir + "/reg_\xE4.reg"}), 1);
  EXPECT_EQ(stat((dir + "/reg_\xC3\xA4.reg").c_str(), &st), 0);
  EXPECT_EQ(num("RegSave", {dir + "/reg_\xE4.reg"}), 0);  // the same file: it exists

  // Keys, names and texts in the registry file are UTF-8 too, as the
  // settings store writes and reads them.
  ASSERT_EQ(num("RegCreate", {"Software\\Halvek\\Korvane\\Gr\xF6\xDF""e"}), 1);
  EXPECT_EQ(text("RegCurKey", {}), "Software\\Halvek\\Korvane\\Gr\xF6\xDF""e");
  EXPECT_EQ(num("RegSetValue", {"\xB5", "T [\xB0""C]"}), 1);
  util_set_profile_location(nullptr, "Korvane");
  char buf[64];
  util_get_profile_string("Gr\xC3\xB6\xC3\x9F""e", "\xC2\xB5", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "T [\xC2\xB0""C]");
  ASSERT_EQ(util_write_profile_string("Gr\xC3\xB6\xC3\x9F""e", "w", "\xE2\x82\xAC"), 1);
  EXPECT_EQ(text("RegGetValue", {"w"}), "\x80");
  EXPECT_EQ(text("RegGetValue", {"\xB5"}), "T [\xB0""C]");
  EXPECT_EQ(text("RegEnumerateValues", {0.0}), "\xB5");
  ASSERT_EQ(num("RegOpen", {"Software\\Halvek\\Korvane"}), 1);
  EXPECT_EQ(text("RegEnumerateKeys", {0.0}), "Gr\xF6\xDF""e");
}

TEST_F(Lib2, FileSystemListIsSortedMountPoints) {
  Result r = call("FS_GetFileSystemList", {});
  ASSERT_FALSE(r.texts.empty());
  EXPECT_EQ(r.texts[0], "/");
  for (size_t k = 1; k < r.texts.size(); ++k) {
    EXPECT_LT(r.texts[k - 1], r.texts[k]);
    EXPECT_EQ(r.texts[k].back(), '/');
  }
}

// Mount points as scripts write them: "Mnt_ä" listed in Windows-1252, so
// its space is found again; a name Windows-1252 cannot hold ("Mnt_Ω") is
// left out and said once, with any other such name.
std::vector<std::string> g_warnings;
void collect_warning(int kind, const char* text) {
  if (kind == X_REPORT_WARNING) g_warnings.emplace_back(text);
}

TEST_F(Lib2, MountPointsListAsScriptsWriteThem) {
  auto use = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "lm_lib2_use_mounts_file"));
  ASSERT_NE(use, nullptr);
  const std::string names[] = {"Mnt_\xC3\xA4", "Mnt_\xCE\xA9", "Mnt_\xE4\xB8\xAD"};
  std::string table;
  for (const std::string& n : names) {
    ASSERT_EQ(mkdir((dir + "/" + n).c_str(), 0700), 0);
    table += "tmpfs " + dir + "/" + n + " tmpfs rw 0 0\n";
  }
  std::ofstream(dir + "/mounts") << table;
  use((dir + "/mounts").c_str());
  g_warnings.clear();
  x_set_report_handler(collect_warning);
  Result r = call("FS_GetFileSystemList", {});
  x_set_report_handler(nullptr);
  use(nullptr);
  EXPECT_EQ(r.texts, std::vector<std::string>{dir + "/Mnt_\xE4/"});
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_EQ(num("FS_GetTotalSpace", {r.texts[0]}), num("FS_GetTotalSpace", {dir}));
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_NE(g_warnings[0].find(dir + "/Mnt_\xCE\xA9/, " + dir + "/Mnt_\xE4\xB8\xAD/"), std::string::npos)
      << g_warnings[0];
}

TEST_F(Lib2, RegistryKeysAndValuesReachTheSettingsStore) {
  EXPECT_EQ(num("RegConnect", {"hkey_current_user"}), 0);
  EXPECT_EQ(num("RegConnect", {"HKEY_CURRENT_USER", "otherhost"}), 0);
  EXPECT_EQ(num("RegConnect", {}), 0);
  EXPECT_EQ(num("RegCreate", {"Software\\Test"}), 0);  // not connected
  ASSERT_EQ(num("RegConnect", {"HKEY_CURRENT_USER"}), 1);
  EXPECT_EQ(text("RegCurReg", {}), "HKEY_CURRENT_USER");
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(text("RegCurComputer", {}), host);
  ASSERT_EQ(num("RegCreate", {"\\Software\\Halvek\\Korvane\\Sec\\"}), 1);
  EXPECT_EQ(text("RegCurKey", {}), "Software\\Halvek\\Korvane\\Sec");
  EXPECT_EQ(num("RegSetValue", {"n", 5.9}), 1);
  EXPECT_EQ(num("RegGetValue", {"N"}), 5);
  EXPECT_EQ(num("RegSetValue", {"s", "a \"quoted\" \\ text"}), 1);
  EXPECT_EQ(text("RegGetValue", {"s"}), "a \"quoted\" \\ text");
  EXPECT_EQ(num("RegSetValue", {"e", "%%PATH%"}), 1);
  EXPECT_EQ(text("RegGetValue", {"e"}), "%PATH%");
  EXPECT_EQ(num("RegSetValue", {"big", 4294967295.0}), 1);
  EXPECT_EQ(num("RegGetValue", {"big"}), 4294967295.0);
  EXPECT_EQ(num("RegSetValue", {"bad", NAN}), 0);
  EXPECT_EQ(num("RegSetValue", {"bad", 1e10}), 0);
  EXPECT_EQ(text("RegGetValue", {"bad"}), "");
  EXPECT_EQ(text("RegEnumerateValues", {0.0}), "n");
  EXPECT_EQ(text("RegEnumerateValues", {3.0}), "big");
  EXPECT_EQ(text("RegEnumerateValues", {4.0}), "");
  EXPECT_EQ(text("RegEnumerateKeys", {0.0}), "");
  // The settings store reads the same file in registry mode.
  util_set_profile_location(nullptr, "Korvane");
  EXPECT_EQ(util_get_profile_int("Sec", "n", 0), 5);
  char buf[64];
  util_get_profile_string("Sec", "s", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "a \"quoted\" \\ text");
  ASSERT_EQ(util_write_profile_string("Sec", "w", "from the store"), 1);
  EXPECT_EQ(text("RegGetValue", {"w"}), "from the store");
  // Keys below, enumeration, saving and deleting.
  ASSERT_EQ(num("RegOpen", {"Software\\Halvek"}), 1);
  EXPECT_EQ(text("RegEnumerateKeys", {0.0}), "Korvane");
  EXPECT_EQ(text("RegEnumerateKeys", {1.0}), "");
  EXPECT_EQ(num("RegOpen", {"Software\\Nothing"}), 0);
  EXPECT_EQ(text("RegCurKey", {}), "");
  ASSERT_EQ(num("RegOpen", {"software\\halvek"}), 1);
  std::string saved = dir + "/saved.reg";
  EXPECT_EQ(num("RegSave", {saved}), 1);
  EXPECT_EQ(num("RegSave", {saved}), 0);  // an existing file stays
  std::ifstream in(saved);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("[HKEY_CURRENT_USER\\Software\\Halvek\\Korvane\\Sec]"), std::string::npos);
  EXPECT_EQ(ss.str().find("[HKEY_CURRENT_USER\\Software]"), std::string::npos);
  lib2::RegFile f;
  EXPECT_TRUE(f.Parse(ss.str()));
  EXPECT_EQ(num("RegDelete", {""}), 0);
  EXPECT_EQ(num("RegDelete", {"Software\\Halvek"}), 1);
  EXPECT_EQ(num("RegDelete", {"Software\\Halvek"}), 0);
  EXPECT_EQ(util_get_profile_int("Sec", "n", 7), 7);
  // The empty roots refuse writes.
  ASSERT_EQ(num("RegConnect", {"HKEY_USERS"}), 1);
  EXPECT_EQ(num("RegCreate", {"X"}), 0);
  EXPECT_EQ(call("RegSetValue", {"n", std::string("x")}).error, 0);
  EXPECT_EQ(call("RegEnumerateKeys", {"x"}).error, int32_t(0xE0000008));
}

TEST_F(Lib2, OtherValueTypesReadAsEmptyAndSurviveWrites) {
  std::string cfg = dir + "/config/korvane";
  ASSERT_EQ(std::system(("mkdir -p '" + cfg + "'").c_str()), 0);
  {
    std::ofstream out(cfg + "/registry.reg", std::ios::binary);
    out << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n"
           "\"b\"=hex:01,02,\\\r\n  03\r\n\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n";
  }
  ASSERT_EQ(num("RegConnect", {"HKEY_CURRENT_USER"}), 1);
  ASSERT_EQ(num("RegOpen", {"Software\\T"}), 1);
  EXPECT_EQ(text("RegGetValue", {"b"}), "");
  EXPECT_EQ(num("RegSetValue", {"n", 1.0}), 1);
  std::ifstream in(cfg + "/registry.reg");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("\"b\"=hex:01,02,03\n"), std::string::npos) << ss.str();
  EXPECT_NE(ss.str().find("\"q\"=hex(b):01,00,00,00,00,00,00,00\n"), std::string::npos);
  // A file that is no .reg file is neither read nor replaced.
  {
    std::ofstream out(cfg + "/registry.reg", std::ios::binary);
    out << "not a registry\n";
  }
  EXPECT_EQ(num("RegSetValue", {"n", 2.0}), 0);
  EXPECT_EQ(text("RegGetValue", {"n"}), "");
}

TEST_F(Lib2, TwoWritersAtOnceLoseNothing) {
  // Each write rewrites the whole file, so the time grows with the square of
  // the writes; a few hundred writes started at the same moment overlap
  // hundreds of times, which is what a lost update needs.
  const int kWrites = std::getenv("LMLIB2_WRITES") ? std::atoi(std::getenv("LMLIB2_WRITES")) : 200;
  ASSERT_EQ(num("RegConnect", {"HKEY_CURRENT_USER"}), 1);
  ASSERT_EQ(num("RegCreate", {"Software\\Race"}), 1);
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t kids[2];
  for (int w = 0; w < 2; ++w) {
    kids[w] = fork();
    ASSERT_GE(kids[w], 0);
    if (kids[w] == 0) {
      close(start[1]);
      char go = 0;
      if (read(start[0], &go, 1) != 1) _exit(2);
      int bad = 0;
      for (int i = 0; i < kWrites; ++i)
        if (num("RegSetValue", {"w" + std::to_string(w) + "_" + std::to_string(i), double(i)}) != 1) ++bad;
      _exit(bad ? 1 : 0);
    }
  }
  close(start[0]);
  ASSERT_EQ(write(start[1], "gg", 2), 2);
  close(start[1]);
  for (pid_t k : kids) {
    int status = 0;
    waitpid(k, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int count = 0;
  while (!text("RegEnumerateValues", {double(count)}).empty()) ++count;
  EXPECT_EQ(count, 2 * kWrites);
  for (int w = 0; w < 2; ++w)
    EXPECT_EQ(num("RegGetValue", {"w" + std::to_string(w) + "_" + std::to_string(kWrites - 1)}), kWrites - 1);
}

// A save killed while it writes (here by the file-size limit's signal at
// its first byte) leaves nothing under the name: the next save to it
// succeeds and leaves that one file, whole. A name already there, even a
// link to nothing, is still refused and left as it is.
TEST_F(Lib2, RegSaveKilledMidWriteLeavesTheNameFree) {
  ASSERT_EQ(num("RegConnect", {"HKEY_CURRENT_USER"}), 1);
  ASSERT_EQ(num("RegCreate", {"Software\\Killed"}), 1);
  ASSERT_EQ(num("RegSetValue", {"v", std::string("some text to write")}), 1);
  const std::string out = dir + "/out";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  const std::string saved = out + "/k.reg";
  pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
    num("RegSave", {saved});
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(kid, &status, 0), kid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  struct stat st{};
  EXPECT_NE(lstat(saved.c_str(), &st), 0) << "a cut file under the name, " << st.st_size << " bytes";
  EXPECT_EQ(num("RegSave", {saved}), 1);
  std::ifstream in(saved);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("\"v\"=\"some text to write\""), std::string::npos) << ss.str();
  FILE* ls = popen(("ls -A '" + out + "'").c_str(), "r");
  char names[256] = {};
  ASSERT_NE(ls, nullptr);
  size_t got = fread(names, 1, sizeof names - 1, ls);
  pclose(ls);
  EXPECT_EQ(std::string(names, got), "k.reg\n");
  EXPECT_EQ(num("RegSave", {saved}), 0);
  const std::string dangling = out + "/d.reg";
  ASSERT_EQ(symlink("nowhere.reg", dangling.c_str()), 0);
  EXPECT_EQ(num("RegSave", {dangling}), 0);
  EXPECT_NE(stat((out + "/nowhere.reg").c_str(), &st), 0);
}

// Every way a RegSave fails answers 0 and says why on the event log, once,
// naming the file; nothing is left under the name.
TEST_F(Lib2, RegSaveThatFailsSaysWhy) {
  const std::string cfg = dir + "/config/korvane", reg = cfg + "/registry.reg";
  ASSERT_EQ(std::system(("mkdir -p '" + cfg + "'").c_str()), 0);
  auto write_reg = [&](const std::string& text) {
    std::system(("rm -rf '" + reg + "'").c_str());
    std::ofstream(reg, std::ios::binary) << text;
  };
  const std::string good = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\S]\r\n\"v\"=\"1\"\r\n";
  const std::string out = dir + "/out.reg", kept = dir + "/kept.reg";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string file;
    std::string said;  // the one error line holds this
  };
  const std::vector<Case> cases = {
      {"no name", [] {}, "", "RegSave: no file name given"},
      {"not connected", [&] { num("RegConnect", {"HKEY_CURRENT_USER", "far.example"}); }, out,
       "RegSave: " + out + ": no registry root is connected (RegConnect first)"},
      // A folder under the name is said before the missing root, and as
      // such with one.
      {"a folder, not connected", [&] { num("RegConnect", {"HKEY_CURRENT_USER", "far.example"}); }, cfg,
       "RegSave: " + cfg + " cannot be written: it is a folder"},
      {"a folder",
       [&] {
         write_reg(good);
         num("RegConnect", {"HKEY_CURRENT_USER"});
       },
       cfg, "RegSave: " + cfg + " cannot be written: it is a folder"},
      {"the root's file is no .reg file",
       [&] {
         write_reg("not a registry\n");
         num("RegConnect", {"HKEY_CURRENT_USER"});
       },
       out, "RegSave: " + out + ": the registry file " + reg + " is not a .reg file"},
      {"the root's file cannot be read",
       [&] {
         std::system(("rm -f '" + reg + "' && mkdir '" + reg + "'").c_str());
         num("RegConnect", {"HKEY_CURRENT_USER"});
       },
       out, "RegSave: " + out + ": the registry file " + reg + " cannot be read: it is a folder, not a file"},
      {"the open key went away",
       [&] {
         write_reg(good);
         num("RegConnect", {"HKEY_CURRENT_USER"});
         num("RegOpen", {"Software\\S"});
         write_reg("Windows Registry Editor Version 5.00\r\n");
       },
       out, "RegSave: " + out + ": the key HKEY_CURRENT_USER\\Software\\S no longer exists"},
      {"the file exists",
       [&] {
         write_reg(good);
         num("RegConnect", {"HKEY_CURRENT_USER"});
         std::ofstream(kept) << "old";
       },
       kept, "RegSave: " + kept + " exists and is left as it is"},
      {"no such folder",
       [&] {
         write_reg(good);
         num("RegConnect", {"HKEY_CURRENT_USER"});
       },
       dir + "/none/x.reg", "RegSave: " + dir + "/none/x.reg: "},
      {"a name that lost a character",
       [&] {
         write_reg(good);
         num("RegConnect", {"HKEY_CURRENT_USER"});
       },
       dir + "/x_\x1A.reg", "RegSave: " + dir + "/x_?.reg: the name holds a character a script cannot hold"},
  };
  static std::vector<std::string> said;
  for (const Case& c : cases) {
    c.arrange();
    said.clear();
    x_set_report_handler([](int kind, const char* t) {
      if (kind == X_REPORT_ERROR) said.push_back(t);
    });
    const double answer = num("RegSave", {c.file});
    x_set_report_handler(nullptr);
    EXPECT_EQ(answer, 0) << c.what;
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_EQ(said[0].compare(0, c.said.size(), c.said), 0) << c.what << ": " << said[0];
  }
  struct stat st{};
  EXPECT_NE(lstat(out.c_str(), &st), 0);
  std::ifstream in(kept);
  std::string old;
  in >> old;
  EXPECT_EQ(old, "old");
}

// Through the interpreter: loadlib registers every function.
TEST(Lib2Script, LoadlibRegistersTheFunctions) {
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  static std::string out;
  out.clear();
  ql_set_output_callback(ctx, [](ScriptContext*, const char* t, int n) { out.append(t, size_t(n)); });
  ql_set_abortable(ctx, 1);
  std::string script = std::string("print loadlib(\"") + LMLIB2_PATH +
                       "\"); print RegConnect(\"HKEY_CLASSES_ROOT\"); print RegCurReg(); print FS_GetFreeSpace(\"c:\");";
  ql_load_text(ctx, script.c_str());
  ql_run(ctx);
  ql_destroy(ctx);
  EXPECT_EQ(out, "    1.0000 \n    1.0000 \nHKEY_CLASSES_ROOT\n   -1.0000 \n");
}

}  // namespace

// Values ending in backslashes: what is read is written back and read again
// unchanged, however often; only binary values go on over lines.
TEST(RegFileText, TrailingBackslashesSurviveRoundTrips) {
  struct Case {
    const char* line;  // a value line under one key
    const char* raw;   // what it reads as
  } cases[] = {
      {"@=abc\\\\", "abc\\\\"},
      {"\"v\"=dword:\\", "dword:\\"},
      {"\"s\"=\"C:\\\\dir\\\\\"", "\"C:\\\\dir\\\\\""},
      {"\"a=b\"=x\\\\", "x\\\\"},
      {"\"b\"=hex:01,02,\\", "hex:01,02,"},
      {"@=HEX(2):41,00,\\\\", "HEX(2):41,00,"},
  };
  // The value of key K and the count of values of key L.
  auto read = [](const lib2::RegFile& f, std::string* raw, size_t* others) {
    *raw = "(none)";
    *others = 0;
    for (const lib2::RegKey& k : f.keys) {
      if (k.path == "HKEY_CURRENT_USER\\K" && k.values.size() == 1) *raw = k.values[0].raw;
      if (k.path == "HKEY_CURRENT_USER\\L") *others = k.values.size();
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lib2::RegFile f;
    ASSERT_TRUE(f.Parse(std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n") + c.line +
                        "\n\n[HKEY_CURRENT_USER\\L]\n\"n\"=dword:00000001\n"));
    std::string raw;
    size_t others = 0;
    read(f, &raw, &others);
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(others, 1u);
    std::string text = f.Serialize();
    for (int round = 0; round < 3; ++round) {
      lib2::RegFile g;
      ASSERT_TRUE(g.Parse(text));
      read(g, &raw, &others);
      EXPECT_EQ(raw, c.raw);
      EXPECT_EQ(others, 1u);
      EXPECT_EQ(g.Serialize(), text);
      text = g.Serialize();
    }
  }
}

TEST(RegFileText, EmptyPathComponentsFoldAwayAndTheTextReadsBackTheSame) {
  lib2::RegFile f;
  ASSERT_TRUE(f.Parse("Windows Registry Editor Version 5.00\r\n\r\n[\\\\\\HKEY_CURRENT_USER\\\\Soft\\]\r\n"
                      "\"n\"=dword:00000002\r\n"));
  ASSERT_EQ(f.keys.size(), 2u);
  EXPECT_EQ(f.keys[0].path, "HKEY_CURRENT_USER");
  EXPECT_EQ(f.keys[1].path, "HKEY_CURRENT_USER\\Soft");
  ASSERT_EQ(f.keys[1].values.size(), 1u);
  std::string once = f.Serialize();
  lib2::RegFile g;
  ASSERT_TRUE(g.Parse(once));
  EXPECT_EQ(g.Serialize(), once);
  // A removal behind an empty component is a removal, not a key named "-".
  lib2::RegFile h;
  ASSERT_TRUE(h.Parse("REGEDIT4\n\n[\\-\\HKEY_CURRENT_USER\\Gone]\n\"n\"=\"x\"\n"));
  EXPECT_TRUE(h.keys.empty());
}
