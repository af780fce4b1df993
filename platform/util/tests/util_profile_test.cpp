// The settings store: ini and registry scopes, the policy scope, and the
// files they leave behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "util/util_profile.h"

namespace {

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvprofXXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    util_set_registry_key("Halvek");
    util_set_policy_file_for_testing((dir_ + "/policy.ini").c_str(), 0);
  }
  void TearDown() override {
    util_set_profile_location(nullptr, nullptr);
    util_set_policy_file_for_testing(nullptr, 1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
  std::string dir_;
};

TEST_F(Profile, IniFileReadsAndWritesByThePrivateProfileRules) {
  std::string ini = dir_ + "/t.ini";
  std::ofstream(ini) << "[Settings]\nLanguage = 0\nbig=4294967295\nword=12abc\nneg=-7\nnone=abc\n";
  util_set_profile_location(ini.c_str(), nullptr);
  EXPECT_EQ(util_profile_is_ini(), 1);
  struct Case {
    const char* key;
    int def, want;
  } cases[] = {{"Language", 999, 0}, {"language", 999, 0}, {"big", 0, -1},  {"word", 0, 12},
               {"neg", 0, -7},       {"none", 5, 0},        {"absent", 999, 999}};
  for (const Case& c : cases) EXPECT_EQ(util_get_profile_int("Settings", c.key, c.def), c.want) << c.key;
  EXPECT_EQ(util_write_profile_int("Settings", "Language", 1), 1);
  EXPECT_EQ(util_write_profile_string("Settings", "LastDir", "/data/x"), 1);
  char buf[64];
  EXPECT_EQ(util_get_profile_string("Settings", "LastDir", "", buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "/data/x");
  EXPECT_EQ(util_get_profile_string("Settings", "Missing", "dflt", buf, 3), 2);
  EXPECT_STREQ(buf, "df");
  EXPECT_EQ(slurp(ini), "[Settings]\nLanguage=1\nbig=4294967295\nword=12abc\nneg=-7\nnone=abc\nLastDir=/data/x\n");
  // Names that would not read back are refused and change nothing.
  EXPECT_EQ(util_write_profile_string("Settings", "a=b", "x"), 0);
  EXPECT_EQ(util_write_profile_string("Set]tings", "a", "x"), 0);
  EXPECT_EQ(util_write_profile_string("Settings", "a", "x\ny"), 0);
  EXPECT_EQ(util_write_profile_string("Settings", "LastDir", nullptr), 1);
  EXPECT_EQ(util_get_profile_string("Settings", "LastDir", "gone", buf, sizeof buf), 4);
}

// A profile file's lines may be of two encodings: the desktop's callers get
// each value in UTF-8 by its own line's bytes, and a value is written in the
// file's encoding (Windows-1252 only into a file of Windows-1252 lines, and
// only when every character has a byte there).
TEST_F(Profile, IniValuesReadByTheirLineAndWrittenInTheFilesEncoding) {
  const std::string ini = dir_ + "/enc.ini";
  util_set_profile_location(ini.c_str(), nullptr);
  char buf[64];
  std::ofstream(ini, std::ios::binary) << "[Recent]\nFile1=/home/u/M\xC3\xBCller.zdx\nFile2=/home/u/G\xF6\xDF""e.zdx\n";
  EXPECT_GT(util_get_profile_string("Recent", "File1", "", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "/home/u/M\xC3\xBCller.zdx");
  EXPECT_GT(util_get_profile_string("Recent", "File2", "", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "/home/u/G\xC3\xB6\xC3\x9F""e.zdx");
  EXPECT_EQ(util_write_profile_string("Recent", "File3", "\xC2\xB0""C"), 1);  // a file with UTF-8: UTF-8
  EXPECT_EQ(slurp(ini), "[Recent]\nFile1=/home/u/M\xC3\xBCller.zdx\nFile2=/home/u/G\xF6\xDF""e.zdx\nFile3=\xC2\xB0""C\n");
  std::ofstream(ini, std::ios::binary) << "[Recent]\r\nFile1=/home/u/G\xF6\xDF""e.zdx\r\n";
  EXPECT_EQ(util_write_profile_string("Recent", "File2", "/home/u/M\xC3\xBCller.zdx"), 1);
  EXPECT_EQ(util_write_profile_string("Recent", "File3", "/home/u/\xCE\xA9.zdx"), 1);  // Ω: kept in UTF-8
  EXPECT_EQ(slurp(ini), "[Recent]\r\nFile1=/home/u/G\xF6\xDF""e.zdx\r\nFile2=/home/u/M\xFCller.zdx\r\n"
                        "File3=/home/u/\xCE\xA9.zdx\r\n");
  for (auto [key, want] : {std::pair{"File1", "/home/u/G\xC3\xB6\xC3\x9F""e.zdx"}, {"File2", "/home/u/M\xC3\xBCller.zdx"},
                           {"File3", "/home/u/\xCE\xA9.zdx"}}) {
    EXPECT_GT(util_get_profile_string("Recent", key, "", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, want) << key;
  }
}

TEST_F(Profile, RegistryKeepsValuesPerProfileNameInARegFile) {
  util_set_profile_location(nullptr, nullptr);
  EXPECT_EQ(util_profile_is_ini(), 0);
  EXPECT_EQ(util_get_profile_int("Settings", "Language", 999), 999);
  EXPECT_EQ(util_write_profile_int("Settings", "Language", 0), 1);
  EXPECT_EQ(util_write_profile_int("Settings", "custcolor0", -1), 1);
  EXPECT_EQ(util_write_profile_string("Settings", "LastDir", "C:\\x \"y\""), 1);
  EXPECT_EQ(util_get_profile_int("Settings", "Language", 999), 0);
  EXPECT_EQ(util_get_profile_int("Settings", "custcolor0", 0), -1);
  EXPECT_EQ(util_get_profile_int("Settings", "LastDir", 3), 3);  // a string is no dword
  char buf[64];
  util_get_profile_string("Settings", "LastDir", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "C:\\x \"y\"");
  util_get_profile_string("settings", "language", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "0");
  std::string reg = slurp(dir_ + "/korvane/registry.reg");
  EXPECT_EQ(reg,
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Halvek\\Korvane\\Settings]\n"
            "\"Language\"=dword:00000000\n"
            "\"custcolor0\"=dword:ffffffff\n"
            "\"LastDir\"=\"C:\\\\x \\\"y\\\"\"\n");
  // Another profile name is another key of the same file.
  util_set_profile_location("", "Korvane-Users\\bob");
  EXPECT_EQ(util_get_profile_int("Settings", "Language", 999), 999);
  EXPECT_EQ(util_write_profile_int("Settings", "Language", 1), 1);
  util_set_profile_location(nullptr, nullptr);
  EXPECT_EQ(util_get_profile_int("Settings", "Language", 999), 0);
  EXPECT_NE(slurp(dir_ + "/korvane/registry.reg").find("[HKEY_CURRENT_USER\\Software\\Halvek\\Korvane-Users\\bob\\Settings]"),
            std::string::npos);
}

TEST_F(Profile, RegistryTextsThatLookLikeNumbersStayTexts) {
  util_set_profile_location(nullptr, nullptr);
  // Texts a user may well keep (a unit, a file name) that read "dword:..."
  // once their quotes are gone; each must come back as written.
  const char* texts[] = {"dword:0", "dword:00000010", "dword:0\"", "dword:", "\\dword:1"};
  for (const char* t : texts) {
    ASSERT_EQ(util_write_profile_string("S", "t", t), 1) << t;
    char buf[64];
    util_get_profile_string("S", "t", "", buf, sizeof buf);
    EXPECT_STREQ(buf, t);
    EXPECT_EQ(util_get_profile_int("S", "t", 7), 7) << t;  // a string is no dword
  }
  EXPECT_EQ(util_write_profile_int("S", "n", 16), 1);
  EXPECT_EQ(util_get_profile_int("S", "n", 7), 16);
}

TEST_F(Profile, PolicyComesFromATrustedFileElseTheUserProfile) {
  std::string ini = dir_ + "/u.ini";
  std::ofstream(ini) << "[Settings]\nStartUp=0\nnRecentFiles=4\n";
  util_set_profile_location(ini.c_str(), nullptr);
  EXPECT_EQ(util_get_policy_int("Settings", "StartUp", 1), 0);  // no policy file: the user's value
  std::string pol = dir_ + "/policy.ini";
  std::ofstream(pol) << "[Settings]\nStartUp=1\n";
  chmod(pol.c_str(), 0644);
  EXPECT_EQ(util_get_policy_int("Settings", "StartUp", 7), 1);
  EXPECT_EQ(util_get_policy_int("Settings", "nRecentFiles", 12), 4);   // not in the policy
  EXPECT_EQ(util_get_policy_int("Settings", "Combo1ExtraWidth", 9), 9);  // nowhere
  chmod(pol.c_str(), 0666);  // writable by anyone: not trusted
  EXPECT_EQ(util_get_policy_int("Settings", "StartUp", 7), 0);
  chmod(pol.c_str(), 0644);
  if (geteuid() != 0) {  // a file of an ordinary user is no policy when root ownership is asked for
    util_set_policy_file_for_testing(pol.c_str(), 1);
    EXPECT_EQ(util_get_policy_int("Settings", "StartUp", 7), 0);
  }
}

TEST_F(Profile, UnreadableFileIsNotOverwritten) {
  std::string ini = dir_ + "/locked.ini";
  std::ofstream(ini) << "[Settings]\nA=1\n";
  chmod(ini.c_str(), 0);
  util_set_profile_location(ini.c_str(), nullptr);
  if (geteuid() != 0) {  // root reads any file
    EXPECT_EQ(util_write_profile_int("Settings", "B", 2), 0);
  } else {
    EXPECT_EQ(util_write_profile_int("Settings", "B", 2), 1);
  }
  chmod(ini.c_str(), 0644);
  EXPECT_EQ(slurp(ini), geteuid() != 0 ? "[Settings]\nA=1\n" : "[Settings]\nA=1\nB=2\n");
}

}  // namespace
