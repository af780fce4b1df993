// The settings store over ini files and the emulated registry.
#include "util/util_profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "util/util_ini.h"

namespace {

// Guards the five settings below. The helpers in this namespace that read them expect it to be
// held already. std::mutex is not recursive, so code holding it must not call an exported function
// that locks again.
std::mutex g_lock;
std::string g_ini;                 // empty: registry mode
std::string g_profile = "Korvane";  // registry mode's profile name
std::string g_company = "Halvek";
std::string g_policy = "/etc/korvane/policy.ini";
// While true, the policy file counts only if uid 0 owns it.
bool g_policy_root = true;

const char kRegHeader[] = "Windows Registry Editor Version 5.00";

std::string registry_path() { return util::util_config_dir() + "/registry.reg"; }

// The tests show a bare name such as a.ini landing in the config folder, while ./a.ini and
// /x/a.ini stay as given.
std::string profile_path() { return g_ini.empty() ? registry_path() : util::ini_resolve_path(g_ini); }

// With the default names, section View becomes HKEY_CURRENT_USER\Software\Halvek\Korvane\View.
std::string reg_section(const char* section) {
  return "HKEY_CURRENT_USER\\Software\\" + g_company + "\\" + g_profile + "\\" + section;
}

// Value names of a .reg file are quoted; \ and " inside are escaped.
std::string reg_quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string reg_unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return out;
}

// A .reg value: a string ("..."), or a dword (dword:8 hex digits).
struct RegValue {
  bool is_dword = false;
  unsigned long dword = 0;
  std::string text;
};

std::optional<RegValue> reg_read(const char* section, const char* key) {
  util::IniFile f;
  if (!f.Load(registry_path())) return std::nullopt;
  // The ini reader drops one pair of enclosing quotes: what is left of a
  // string value is its escaped text.
  std::optional<std::string> raw = f.GetString(reg_section(section), reg_quote(key));
  if (!raw) return std::nullopt;
  RegValue v;
  // A quoted value is a string even when its text reads "dword:..."; only
  // the bare form is a number.
  const std::optional<std::string> written = f.GetRawString(reg_section(section), reg_quote(key));
  const bool quoted = written && !written->empty() && written->front() == '"';
  if (!quoted && raw->rfind("dword:", 0) == 0) {
    std::string hex = raw->substr(6);
    char* end = nullptr;
    // strtoul sets errno only on failure, so a value left from an earlier call would reject a good
    // number.
    errno = 0;
    unsigned long d = std::strtoul(hex.c_str(), &end, 16);
    // Eight digits keep the number within 32 bits. A malformed number such as dword:12xz counts as
    // absent, not as text, so callers fall back to their default.
    if (hex.empty() || hex.size() > 8 || *end || errno) return std::nullopt;
    v.is_dword = true;
    v.dword = d;
    return v;
  }
  v.text = reg_unescape(*raw);
  return v;
}

// Expects value in its .reg form, either quoted and escaped or dword:XXXXXXXX; null removes the
// key. The whole file is loaded, edited and saved, so callers hold g_lock to keep two edits from
// losing one another.
bool reg_write(const char* section, const char* key, const std::string* value) {
  if (!util::util_make_config_dir()) return false;
  std::string path = registry_path();
  util::IniFile f;
  // Stopping here matters: saving after a failed load would replace the user's file with just this
  // one value.
  if (!f.Load(path)) return false;
  if (f.Text().empty()) f = util::IniFile(std::string(kRegHeader) + "\n\n");
  if (!value) {
    // Removing a key that is not there counts as success and leaves the file unsaved.
    if (!f.RemoveKey(reg_section(section), reg_quote(key))) return true;
  } else if (!f.SetString(reg_section(section), reg_quote(key), *value)) {
    return false;
  }
  return f.Save(path);
}

// Leading decimal integer of an ini value; 0 when there is none.
int leading_int(const std::string& s) {
  const char* p = s.c_str();
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // Capping at each digit keeps v * 10 far from overflow however long the number is. 99999999999
    // ends as 4294967295, which becomes -1 below.
    if (v > 4294967295LL) v = 4294967295LL;
  }
  // Values above INT_MAX wrap like the 32-bit number they were written as.
  unsigned int u = static_cast<unsigned int>(neg ? -v : v);
  return static_cast<int>(u);
}

bool valid_names(const char* section, const char* key) { return section && key && *section && *key; }

// Needs g_lock held. It exists apart from util_get_profile_int so that util_get_policy_int can
// fall back to it without locking twice.
int get_int_locked(const char* section, const char* key, int def) {
  if (!valid_names(section, key)) return def;
  if (g_ini.empty()) {
    std::optional<RegValue> v = reg_read(section, key);
    // dword:ffffffff comes back as -1. A string value gives def here even when its text is all
    // digits.
    return v && v->is_dword ? static_cast<int>(static_cast<unsigned int>(v->dword)) : def;
  }
  std::optional<std::string> s = util::ini_read_string(profile_path(), section, key);
  // def stands only for a missing key; a key whose text has no leading number gives 0.
  return s ? leading_int(*s) : def;
}

}  // namespace

void util_set_profile_location(const char* ini_file, const char* profile_name) {
  std::lock_guard<std::mutex> g(g_lock);
  // A null or empty ini_file selects registry mode, the only mode in which the profile name is
  // used.
  g_ini = ini_file ? ini_file : "";
  g_profile = profile_name && *profile_name ? profile_name : "Korvane";
}

void util_set_registry_key(const char* company) {
  std::lock_guard<std::mutex> g(g_lock);
  g_company = company && *company ? company : "Halvek";
}

int util_profile_is_ini(void) {
  std::lock_guard<std::mutex> g(g_lock);
  return g_ini.empty() ? 0 : 1;
}

int util_get_profile_path(char* buf, int size) {
  std::lock_guard<std::mutex> g(g_lock);
  std::string p = profile_path();
  if (!buf || size <= 0) return 0;
  // One byte is kept for the terminator: with size 5, a longer path is cut to 4 bytes and 4 is
  // returned. A result of size - 1 may therefore mean a cut text.
  size_t n = std::min(p.size(), size_t(size - 1));
  std::memcpy(buf, p.data(), n);
  buf[n] = 0;
  return int(n);
}

int util_get_profile_int(const char* section, const char* key, int def) {
  std::lock_guard<std::mutex> g(g_lock);
  return get_int_locked(section, key, def);
}

int util_get_profile_string(const char* section, const char* key, const char* def, char* buf, int size) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!buf || size <= 0) return 0;
  // Starts as the default and is replaced only when a value is found, so missing names and failed
  // reads also deliver def.
  std::string out = def ? def : "";
  if (valid_names(section, key)) {
    if (g_ini.empty()) {
      std::optional<RegValue> v = reg_read(section, key);
      if (v) out = v->is_dword ? std::to_string(static_cast<int>(static_cast<unsigned int>(v->dword))) : v->text;
    } else if (std::optional<std::string> s = util::ini_read_string(profile_path(), section, key)) {
      out = util::ini_value_as_utf8(*s);  // a Windows program's line reads as what it says
    }
  }
  size_t n = std::min(out.size(), size_t(size - 1));
  std::memcpy(buf, out.data(), n);
  buf[n] = 0;
  return int(n);
}

int util_count_profile_keys(const char* section) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!section || !*section) return 0;
  util::IniFile f;
  if (g_ini.empty()) {
    if (!f.Load(registry_path())) return 0;
    // The cap keeps the cast to int from turning negative.
    return int(std::min<size_t>(f.Keys(reg_section(section)).size(), INT_MAX));
  }
  if (!f.Load(profile_path())) return 0;
  return int(std::min<size_t>(f.Keys(section).size(), INT_MAX));
}

int util_write_profile_int(const char* section, const char* key, int value) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!valid_names(section, key)) return 0;
  if (g_ini.empty()) {
    char dword[16];
    // The unsigned cast writes -1 as ffffffff, which get_int_locked turns back into -1. The
    // longest text is 14 characters plus the terminator. It stays unquoted because reg_read takes
    // only the bare form as a number.
    std::snprintf(dword, sizeof dword, "dword:%08x", static_cast<unsigned int>(value));
    std::string v = dword;
    return reg_write(section, key, &v) ? 1 : 0;
  }
  std::string text = std::to_string(value);
  return util::ini_write_string(profile_path(), section, key, text.c_str()) ? 1 : 0;
}

int util_write_profile_string(const char* section, const char* key, const char* value) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!valid_names(section, key)) return 0;
  if (g_ini.empty()) {
    if (!value) return reg_write(section, key, nullptr) ? 1 : 0;
    std::string v = reg_quote(value);
    // A value occupies one line of the file, so a line break is refused before anything is
    // written.
    if (std::strpbrk(value, "\r\n")) return 0;
    return reg_write(section, key, &v) ? 1 : 0;
  }
  if (!value) return util::ini_write_string(profile_path(), section, key, value) ? 1 : 0;
  // Written in the file's encoding: a file of Windows-1252 lines stays one.
  util::IniFile f;
  // This load serves only to learn the encoding. If it fails, cp1252 is false and ini_write_string
  // decides the outcome.
  const bool cp1252 = f.Load(profile_path()) && util::ini_writes_cp1252(f.Text());
  const std::string v = util::ini_value_for_file(value, cp1252);
  return util::ini_write_string(profile_path(), section, key, v.c_str()) ? 1 : 0;
}

int util_get_policy_int(const char* section, const char* key, int def) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!valid_names(section, key)) return def;
  struct stat st;
  // The policy file counts only if it is a regular file that neither group nor others can write,
  // with the owner checked as g_policy_root demands. Otherwise it is ignored and the profile
  // answers.
  bool trusted = stat(g_policy.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                 (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (!g_policy_root || st.st_uid == 0);
  if (trusted) {
    // A policy entry wins over the user's profile, even when its text has no number and so reads
    // as 0.
    if (std::optional<std::string> s = util::ini_read_string(g_policy, section, key)) return leading_int(*s);
  }
  return get_int_locked(section, key, def);
}

int util_get_policy_string(const char* section, const char* key, const char* def, char* buf, int size) {
  if (!buf || size <= 0) return 0;
  std::optional<std::string> policy;
  {
    // The lock ends with this block because util_get_profile_string below takes it again; holding
    // it across that call would deadlock.
    std::lock_guard<std::mutex> g(g_lock);
    struct stat st;
    bool trusted = valid_names(section, key) && stat(g_policy.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                   (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (!g_policy_root || st.st_uid == 0);
    if (trusted) policy = util::ini_read_string(g_policy, section, key);
    if (policy) policy = util::ini_value_as_utf8(*policy);
  }
  if (!policy) return util_get_profile_string(section, key, def, buf, size);
  size_t n = std::min(policy->size(), size_t(size - 1));
  std::memcpy(buf, policy->data(), n);
  buf[n] = 0;
  return int(n);
}

void util_set_policy_file_for_testing(const char* path, int require_root) {
  std::lock_guard<std::mutex> g(g_lock);
  // A null path restores the default file and the root requirement, whatever require_root says.
  g_policy = path ? path : "/etc/korvane/policy.ini";
  g_policy_root = path ? require_root != 0 : true;
}
