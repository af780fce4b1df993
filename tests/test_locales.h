// Locales for tests that ask how the code behaves in them (a Turkish one
// folds 'i' and 'I' its own way): the system's, or one made with localedef
// into a folder of the tests (LOCPATH) when the system lacks it.
#pragma once
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace test_locales {

namespace detail {

// The locales UseLocale has granted in this process: each must still load
// by its name whatever LOCPATH is set to later.
inline std::vector<std::string>& Granted() {
  static std::vector<std::string> granted;
  return granted;
}

inline bool Loads(const std::string& name) {
  const locale_t l = newlocale(LC_ALL_MASK, name.c_str(), locale_t(0));
  if (l == locale_t(0)) return false;
  freelocale(l);
  return true;
}

// The locale `name` made with localedef in `folder` unless it is there
// already: made under another name and renamed into place whole, so that
// no program reads one half made.
inline bool Make(const std::string& folder, const std::string& name) {
  const std::string made = folder + "/" + name;
  if (access((made + "/LC_CTYPE").c_str(), F_OK) == 0) return true;
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot), charset = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
  const std::string part = made + ".part" + std::to_string(getpid());
  const std::string cmd = "localedef -i '" + base + "' -f '" + charset + "' '" + part + "' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  // localedef says 1 for warnings; what it made is asked below.
  if (rc == -1 || access((part + "/LC_CTYPE").c_str(), F_OK) != 0) {
    (void)std::system(("rm -rf '" + part + "'").c_str());
    return false;
  }
  if (std::rename(part.c_str(), made.c_str()) != 0)  // another program was first
    (void)std::system(("rm -rf '" + part + "'").c_str());
  return access((made + "/LC_CTYPE").c_str(), F_OK) == 0;
}

// Says on standard error which locale a test goes without and why (a test
// leaves such a locale out; a run that can make every locale looks for
// this line), and answers false.
inline bool Without(const char* name, const char* why) {
  std::fprintf(stderr, "test_locales: no locale %s: %s\n", name, why);
  return false;
}

// The locales every C library has without files.
inline bool Builtin(const std::string& name) { return name == "C" || name == "POSIX"; }

inline void Restore(const std::string& locpath, bool had) {
  if (had)
    setenv("LOCPATH", locpath.c_str(), 1);
  else
    unsetenv("LOCPATH");
}

}  // namespace detail

// Sets LC_ALL to `name` ("tr_TR.UTF-8"), making the locale first when the
// C library cannot find it; false when it cannot be had (no localedef, no
// sources). Once true for a name, setlocale and newlocale find that name
// for the rest of the process, whatever later calls make.
//
// A made locale is kept in a folder of the user's temporary files, shared
// by the test programs (each test case runs as a program of its own, and
// making a locale takes seconds). LOCPATH names that folder, and with
// LOCPATH set the C library looks nowhere else: neither in the system's
// archive nor where an earlier LOCPATH pointed. So every locale granted
// before, which came from there, is made in the folder too; one that cannot
// be made leaves LOCPATH as it was and `name` is not granted. The C library
// also keeps a locale it did not find in a folder as missing there for the
// rest of the process, so a locale is made before it is looked for there.
inline bool UseLocale(const char* name) {
  std::vector<std::string>& granted = detail::Granted();
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-test-locales-" + std::to_string(getuid());
  const auto in_folder = [&folder] { return mkdir(folder.c_str(), 0700) == 0 || access(folder.c_str(), W_OK) == 0; };
  const char* before = std::getenv("LOCPATH");
  const bool had = before != nullptr;
  const std::string locpath = had ? before : "";
  if (had && locpath == folder) {
    if (!detail::Builtin(name) && !(in_folder() && detail::Make(folder, name)))
      return detail::Without(name, "localedef cannot make it (package locales)");
    if (!std::setlocale(LC_ALL, name)) return detail::Without(name, "made, but the C library does not load it");
  } else if (!std::setlocale(LC_ALL, name) || !detail::Loads(name)) {
    // (setlocale answers a name equal to the current one without loading
    // it, which might have come from a place LOCPATH has since hidden.)
    if (!in_folder()) return detail::Without(name, ("no folder " + folder).c_str());
    if (!detail::Make(folder, name)) return detail::Without(name, "localedef cannot make it (package locales)");
    for (const std::string& g : granted)
      if (!detail::Builtin(g) && !detail::Make(folder, g))
        return detail::Without(name, ("localedef cannot make " + g + ", which LOCPATH would hide").c_str());
    setenv("LOCPATH", folder.c_str(), 1);
    bool all = std::setlocale(LC_ALL, name) != nullptr;
    for (const std::string& g : granted) all = all && detail::Loads(g);
    if (!all) {
      detail::Restore(locpath, had);
      return detail::Without(name, "made, but the C library does not load it together with those used before");
    }
  }
  for (const std::string& g : granted)
    if (g == name) return true;
  granted.push_back(name);
  return true;
}

}  // namespace test_locales
