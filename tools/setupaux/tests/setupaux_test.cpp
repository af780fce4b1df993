// A host that plays the installer: loads setupaux by file name, looks the
// functions up by name and hands them a variable table.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "setupaux.h"

namespace {

using PluginFn = void (*)(void*, int, char*, void**);

class Installer {
 public:
  Installer() {
    lib_ = dlopen(SETUPAUX_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib_, nullptr) << dlerror();
  }
  ~Installer() {
    if (lib_) dlclose(lib_);
  }
  PluginFn fn(const char* name) {
    return lib_ ? reinterpret_cast<PluginFn>(dlsym(lib_, name)) : nullptr;
  }

 private:
  void* lib_ = nullptr;
};

// The variable table of `size`-byte slots, each filled with a marker, with a
// guard area behind it that nothing may touch.
struct Table {
  explicit Table(int size) : size(size), bytes(size_t(size) * SETUPAUX_SLOTS + 64, '#') {}
  char* data() { return bytes.data(); }
  std::string slot(int i) const {
    const char* s = bytes.data() + size_t(i) * size_t(size);
    return std::string(s, strnlen(s, size_t(size)));
  }
  void set(int i, const std::string& text) {  // unterminated when it fills the slot
    std::memcpy(bytes.data() + size_t(i) * size_t(size), text.data(), std::min(text.size(), size_t(size)));
    if (text.size() < size_t(size)) bytes[size_t(i) * size_t(size) + text.size()] = 0;
  }
  bool guard_intact() const { return bytes.substr(size_t(size) * SETUPAUX_SLOTS) == std::string(64, '#'); }
  int size;
  std::string bytes;
};

std::string program_folder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  std::string p(buf, size_t(n));
  return p.substr(0, p.rfind('/') + 1);
}

TEST(Setupaux, ExportsBothFunctions) {
  Installer host;
  EXPECT_NE(host.fn("GetModulePath"), nullptr);
  EXPECT_NE(host.fn("StripFileNameFromPath"), nullptr);
}

TEST(Setupaux, StripFileNameFromPathSlotCases) {
  const std::string longPath = "/" + std::string(1500, 'd') + "/setup";
  struct Case {
    int size;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {1024, "/opt/Program Files/App/setup.run", "/opt/Program Files/App/"},
      {1024, "setup.run", ""},  // no folder
      {1024, "/", "/"},
      {1024, "/setup", "/"},
      {1024, "dist/", "dist/"},
      {1024, "", ""},
      {2, "/", "/"},
      {2, "a/", "a"},          // "a/" fills the slot: read as "a/", written back cut to one byte
      {1, "", ""},
      {1, "/", ""},            // an unterminated "/" in a one-byte slot
      {1024, longPath, "/"},   // longer than the slot: read up to its end, only "/" lies there
      {2048, longPath, "/" + std::string(1500, 'd') + "/"},
      {16, "/aaaa/bbbb/cc/dd", "/aaaa/bbbb/cc/"},  // fills the slot, no zero: read to its end
      {16, "/aaaa/bbbb/cccc/dd", "/aaaa/bbbb/cccc"},  // read as "/aaaa/bbbb/cccc/", cut to 15 bytes
  };
  Installer host;
  PluginFn strip = host.fn("StripFileNameFromPath");
  ASSERT_NE(strip, nullptr);
  for (const Case& c : cases) {
    Table t(c.size);
    t.set(1, c.in);
    t.set(2, "");
    strip(nullptr, c.size, t.data(), nullptr);
    EXPECT_EQ(t.slot(1), c.out) << c.size << " " << c.in.substr(0, 40);
    EXPECT_TRUE(t.guard_intact()) << c.size;
    EXPECT_EQ(t.slot(0), std::string(size_t(c.size), '#')) << "slot 0 untouched";
  }
}

TEST(Setupaux, GetModulePathSlotCases) {
  const std::string folder = program_folder();
  Installer host;
  PluginFn get = host.fn("GetModulePath");
  ASSERT_NE(get, nullptr);
  struct Case {
    int size;
    std::string out;
  };
  const Case cases[] = {{1024, folder},
                        {int(folder.size()) + 1, folder},
                        {int(folder.size()), folder.substr(0, folder.size() - 1)},
                        {2, folder.substr(0, 1)},
                        {1, ""}};
  for (const Case& c : cases) {
    Table t(c.size);
    get(nullptr, c.size, t.data(), nullptr);
    EXPECT_EQ(t.slot(0), c.out) << c.size;
    EXPECT_TRUE(t.guard_intact());
  }
}

TEST(Setupaux, NoTableOrNoSlotSizeDoesNothing) {
  Installer host;
  PluginFn get = host.fn("GetModulePath"), strip = host.fn("StripFileNameFromPath");
  ASSERT_TRUE(get && strip);
  get(nullptr, 1024, nullptr, nullptr);
  strip(nullptr, 1024, nullptr, nullptr);
  for (int size : {0, -5}) {
    Table t(8);
    t.set(1, "/a/b");
    get(nullptr, size, t.data(), nullptr);
    strip(nullptr, size, t.data(), nullptr);
    EXPECT_EQ(t.slot(0), std::string(8, '#'));
    EXPECT_EQ(t.slot(1), "/a/b");
  }
}

}  // namespace
