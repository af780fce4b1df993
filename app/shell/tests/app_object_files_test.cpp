// The Application object's file ids without a window: the options file
// (get 12, set 16, set 17) through its access functions, the document
// version (get 27) and the password hash (get 69).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "shell/app_object.h"
#include "shell/app_object_files.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "storage/cfb.h"

namespace {

struct Answer {
  std::string value;  // numbers joined by ",", or the text
  int32_t error = 0;
};

// Runs get (or set) with the arguments; the arguments are freed.
Answer Get(int id, Datum* args, int nargs) {
  ObjStatus st{0, nargs};
  Datum* r = ScriptGetProperty(id, args, &st);
  Answer a;
  a.error = st.error;
  if (r && r[1].type == DT_STRING_MATRIX) a.value = r[1].u.m.str[1] ? r[1].u.m.str[1] : "(null)";
  if (r && r[1].type == DT_REAL_SCALAR) a.value = std::to_string(int64_t(r[1].u.num));
  if (r && r[1].type == DT_REAL_MATRIX)
    for (int k = 1; k <= r[1].u.m.count; ++k) a.value += (k > 1 ? "," : "") + std::to_string(int64_t(r[1].u.m.re[k]));
  CallInfo ci{0, nargs, 1, nullptr};
  ql_FreeArgs(args, r, &ci);
  return a;
}

Answer Set(int id, Datum* args, int nargs) {
  ObjStatus st{0, nargs};
  int r = ScriptSetProperty(id, args, &st);
  CallInfo ci{0, nargs, 0, nullptr};
  ql_FreeArgs(args, nullptr, &ci);
  return {std::to_string(r), st.error};
}

// A compound file whose "Contents" starts with the given bytes.
std::string Compound(const std::string& path, uint32_t sector, const std::string& head) {
  stg::StoragePtr root;
  EXPECT_TRUE(stg::succeeded(stg::create_file(path, stg::STGM_READWRITE | stg::STGM_CREATE | stg::STGM_SHARE_EXCLUSIVE,
                                              sector, &root)));
  stg::StreamPtr s;
  EXPECT_TRUE(stg::succeeded(root->create_stream("Contents", stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s)));
  uint32_t n = 0;
  if (!head.empty()) s->write(head.data(), uint32_t(head.size()), &n);
  s.reset();
  EXPECT_TRUE(stg::succeeded(root->commit()));
  return path;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // A desktop started earlier in the process leaves its access installed.
    SetOptionsFileAccess({});
    char tmpl[] = "/tmp/kvfilesXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    SetOptionsFileAccess({});
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

TEST_F(Files, DocumentVersionOfFilesAsATable) {
  std::string v400 = Compound(dir_ + "/v400.zdx", 512, std::string("\xFF\x31\x23\x02\x90\x01", 6));
  std::string big = Compound(dir_ + "/big.zdx", 4096, std::string("\xFF\x31\x23\x02\x90\x01", 6));
  std::string v203 = Compound(dir_ + "/v203.zdx", 512, std::string("\x03\x78\x44\x5A", 4));
  std::string damaged = Compound(dir_ + "/empty.zdx", 512, "");
  std::ofstream(dir_ + "/v202.zdx", std::ios::binary) << std::string("\x02\x78\x44\x5A", 4) << std::string(20, 'x');
  std::ofstream(dir_ + "/old.zdx", std::ios::binary) << "Brenvik-Daten and more";
  std::ofstream(dir_ + "/text.txt") << "just some text, no document";
  struct Case {
    std::string path;
    bool second;
    std::string want;
  } cases[] = {
      {"", false, "0"},
      {v400, false, "400"},
      {v400, true, "400,512"},
      {big, true, "400,4096"},
      {v203, false, "203"},
      {damaged, false, "65535"},
      {damaged, true, "65535,512"},
      {dir_ + "/v202.zdx", false, "202"},
      {dir_ + "/old.zdx", true, "13,0"},
      {dir_ + "/text.txt", false, "0"},
      {dir_ + "/missing.zdx", true, "0,0"},
  };
  for (const Case& c : cases) {
    Datum* args = c.second ? ql_build_params(nullptr, "sd", c.path.c_str(), 7.0) : ql_build_params(nullptr, "s", c.path.c_str());
    Answer a = Get(27, args, c.second ? 2 : 1);
    EXPECT_EQ(a.error, 0) << c.path;
    EXPECT_EQ(a.value, c.want) << c.path;
  }
  // Only the first element of a longer text list is read; wrong counts and
  // types are errors.
  Datum* two = CreateStringMatrix(1, 2);
  two[1].u.m.str[1] = ql_StrDup(v400.c_str());
  two[1].u.m.str[2] = ql_StrDup("ignored");
  EXPECT_EQ(Get(27, two, 1).value, "400");
  EXPECT_EQ(Get(27, nullptr, 0).error, int32_t(0xE0000006));
  EXPECT_EQ(Get(27, ql_build_params(nullptr, "sdd", v400.c_str(), 1.0, 2.0), 3).error, int32_t(0xE0000006));
  EXPECT_EQ(Get(27, ql_build_params(nullptr, "d", 1.0), 1).error, int32_t(0xE0000008));
  EXPECT_EQ(Get(27, ql_build_params(nullptr, "ss", v400.c_str(), "x"), 2).error, int32_t(0xE0000008));
}

TEST_F(Files, PasswordHashIsTheTraditionalCrypt) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"secret", "qZ4iPFTbs5f7Q"},
      {"", "qZA6PXTNN5QQg"},          // a zero key
      {"secret12", "qZM/N/ZuH.24k"},
      {"secret12345", "qZM/N/ZuH.24k"},  // characters after the eighth do not count
  };
  for (const Case& c : cases) {
    Answer a = Get(69, ql_build_params(nullptr, "s", c.text), 1);
    EXPECT_EQ(a.error, 0);
    EXPECT_EQ(a.value, c.want) << c.text;
  }
  Datum* null_text = CreateStringMatrix(1, 1);  // a null element
  EXPECT_EQ(Get(69, null_text, 1).value, "");
  EXPECT_EQ(Get(69, nullptr, 0).error, int32_t(0xE0000006));
  EXPECT_EQ(Get(69, ql_build_params(nullptr, "d", 3.0), 1).error, int32_t(0xE0000008));
}

TEST_F(Files, OptionsFileIdsGoThroughItsAccess) {
  // Without an options file: no path, nothing loads or is written.
  EXPECT_EQ(Get(12, nullptr, 0).value, "");
  EXPECT_EQ(Set(16, ql_build_params(nullptr, "s", "/x.inb"), 1).value, "0");
  EXPECT_EQ(Set(17, ql_build_params(nullptr, "s", "/x.inb"), 1).value, "0");
  std::string loaded = "/home/u/Korvane/korvane.inb";
  std::vector<std::string> calls;
  SetOptionsFileAccess({[&] { return loaded; },
                        [&](const std::string& p) {
                          calls.push_back("load " + p);
                          if (p.find("good") == std::string::npos) return false;
                          loaded = p;
                          return true;
                        },
                        [&](const std::string& p) {
                          calls.push_back("save " + p);
                          return 1;
                        }});
  EXPECT_EQ(Get(12, nullptr, 0).value, loaded);
  EXPECT_EQ(Get(12, ql_build_params(nullptr, "d", 1.0), 1).error, int32_t(0xE0000006));
  // A file that does not load leaves the options and the path as they were.
  EXPECT_EQ(Set(16, ql_build_params(nullptr, "s", "/tmp/bad.inb"), 1).value, "0");
  EXPECT_EQ(Get(12, nullptr, 0).value, "/home/u/Korvane/korvane.inb");
  // Script texts are Windows-1252; the file system gets UTF-8.
  EXPECT_EQ(Set(16, ql_build_params(nullptr, "s", "/tmp/good\xE4.inb"), 1).value, "1");
  EXPECT_EQ(Get(12, nullptr, 0).value, "/tmp/good\xE4.inb");
  EXPECT_EQ(Set(17, ql_build_params(nullptr, "s", "/tmp/out.inb"), 1).value, "1");
  EXPECT_EQ(Set(16, ql_build_params(nullptr, "d", 1.0), 1).error, int32_t(0xE0000008));
  EXPECT_EQ(Set(17, nullptr, 0).error, int32_t(0xE0000006));
  EXPECT_EQ(Set(16, CreateStringMatrix(1, 1), 1).value, "0");  // a null text loads nothing
  EXPECT_EQ(calls, (std::vector<std::string>{"load /tmp/bad.inb", "load /tmp/good\xC3\xA4.inb", "save /tmp/out.inb"}));
}

}  // namespace
