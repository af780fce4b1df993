// Locales for tests that ask how the code behaves in them (a Turkish one
// folds 'i' and 'I' its own way): the system's, or one made with localedef
// into a folder of the tests (LOCPATH) when the system lacks it.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_locales {

// Sets LC_ALL to `name` ("tr_TR.UTF-8"), making the locale first when the
// system lacks it; false when it cannot be had (no localedef, no sources).
// A made locale is kept in a folder of the user's temporary files, shared
// by the test programs (each test case runs as a program of its own, and
// making a locale takes seconds): made under another name and renamed into
// place whole, so that no program reads one half made. With LOCPATH set
// the C library looks only there, so every locale but C asked for
// afterwards is made too.
inline bool UseLocale(const char* name) {
  if (std::setlocale(LC_ALL, name)) return true;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-test-locales-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && access(folder.c_str(), W_OK) != 0) return false;
  const std::string n = name;
  const size_t dot = n.find('.');
  const std::string base = n.substr(0, dot), charset = dot == std::string::npos ? "UTF-8" : n.substr(dot + 1);
  const std::string made = folder + "/" + n;
  if (access((made + "/LC_CTYPE").c_str(), F_OK) != 0) {
    const std::string part = made + ".part" + std::to_string(getpid());
    const std::string cmd = "localedef -i " + base + " -f " + charset + " '" + part + "' >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    // localedef says 1 for warnings; what it made is asked below.
    if (rc == -1 || access((part + "/LC_CTYPE").c_str(), F_OK) != 0) return false;
    if (std::rename(part.c_str(), made.c_str()) != 0)  // another program was first
      (void)std::system(("rm -rf '" + part + "'").c_str());
  }
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, name) != nullptr;
}

}  // namespace test_locales
