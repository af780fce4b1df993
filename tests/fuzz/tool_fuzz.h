// Shared body of the fuzz targets that run a command-line tool in process:
// the tool's source is compiled with its main renamed, the fuzzed bytes go
// to an input file in a scratch folder, and the tool runs on argument lists
// naming that file. Whatever the bytes, the tool must end with a status and
// a message, never a crash; what it writes is removed after each run.
#pragma once
#include <fcntl.h>
#include <getopt.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

using ToolMain = int (*)(int, char**);

class ToolScratch {
 public:
  explicit ToolScratch(const char* tool) {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + tool + "_fuzz.XXXXXX";
    if (mkdtemp(tmpl.data())) dir_ = tmpl;
    // The tools print what they read: kept off the fuzzer's own output.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), close(null);
  }
  ~ToolScratch() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return !dir_.empty(); }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  // Writes the bytes as the file NAME of the scratch folder; its path.
  std::string write(const char* name, const uint8_t* data, size_t size) const {
    std::string p = path(name);
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    return p;
  }

  static int run(ToolMain tool, std::initializer_list<std::string> args) {
    std::vector<std::string> copy(args);
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    optind = 0;  // a tool parsing with getopt starts afresh, as in a new process
    return tool(int(copy.size()), argv.data());
  }

  // Removes everything the runs wrote.
  void clear() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) std::filesystem::remove_all(e.path(), ec);
  }

 private:
  std::string dir_;
};

}  // namespace fuzz
