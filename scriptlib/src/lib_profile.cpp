// The eight profile functions: ini files by name (private-profile rules of
// lm_util's ini module; a bare name lies in the settings folder) or the
// program's settings store and its policy scope.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib_args.h"
#include "lib_functions.h"
#include "lib_text.h"
#include "util/util_ini.h"
#include "util/util_profile.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"

using namespace lmlib;

namespace {

constexpr int kStringBuffer = 4096;

uint32_t check_texts(Datum* a, int from, int to) {
  for (int k = from; k <= to; ++k)
    if (uint32_t e = check_text(a[k])) return e;
  return 0;
}

std::string ini_path(const char* file) { return util::ini_resolve_path(script_text_to_utf8(file)); }

// A settings-store string read whole: the buffer grows while it is full.
std::string store_string(const char* section, const char* key, const char* def) {
  for (int size = kStringBuffer;; size *= 16) {
    std::vector<char> buf(size_t(size), '\0');
    int n = util_get_profile_string(section, key, def, buf.data(), size);
    if (n < size - 1 || size >= (64 << 20)) return std::string(buf.data(), size_t(n));
  }
}

std::string policy_string(const char* section, const char* key, const char* def) {
  for (int size = kStringBuffer;; size *= 16) {
    std::vector<char> buf(size_t(size), '\0');
    int n = util_get_policy_string(section, key, def, buf.data(), size);
    if (n < size - 1 || size >= (64 << 20)) return std::string(buf.data(), size_t(n));
  }
}

// A string column of the lines, or the empty text when there are none.
Datum* column(const std::vector<std::string>& lines, CallInfo* ci) {
  if (lines.empty()) return or_no_memory(new_text(""), ci);
  Datum* r = new_strings(int32_t(lines.size()), 1);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (size_t i = 0; i < lines.size(); ++i) {
    r[1].u.m.str[i + 1] = ql_StrDup(lines[i].c_str());
    if (!r[1].u.m.str[i + 1]) {
      vn_FreeMatrix(&r[1]);
      x_free(r);
      return fail(ci, QL_E_NOMEM);
    }
  }
  return r;
}

// The leading decimal integer of a value, as the private-profile functions
// read it (blanks, a sign, digits; wraps like the system's 32-bit result).
int leading_int(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  uint32_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + uint32_t(s[i] - '0');
  return int32_t(neg ? 0u - v : v);
}

const char* empty_as_null(const char* s) { return s && *s ? s : nullptr; }

}  // namespace

Datum* GetProfileSectionNames_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_text(a[1])) return fail(ci, e);
  const char* file = text_of(a[1]);
  if (!file) return or_no_memory(new_text(""), ci);
  return column(util::ini_read_section_names(ini_path(file)), ci);
}

Datum* GetProfileSection_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, 2)) return fail(ci, e);
  const char *section = text_of(a[1]), *file = text_of(a[2]);
  if (!section || !file) return or_no_memory(new_text(""), ci);
  auto lines = util::ini_read_section(ini_path(file), section);
  return column(lines ? *lines : std::vector<std::string>{}, ci);
}

Datum* GetProfileString_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2 || ci->nargs > 4) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, ci->nargs)) return fail(ci, e);
  for (int k = 1; k <= ci->nargs; ++k)
    if (!text_of(a[k])) return or_no_memory(new_text(""), ci);
  const char *section = text_of(a[1]), *key = text_of(a[2]);
  const char* def = ci->nargs == 4 ? text_of(a[4]) : "";
  std::string value;
  if (ci->nargs >= 3 && *text_of(a[3])) {
    // Values are read whole; the system's 4095-character cut is not kept.
    auto v = util::ini_read_string(ini_path(text_of(a[3])), section, key);
    value = v ? *v : def;
  } else {
    value = store_string(section, key, def);
  }
  return or_no_memory(new_text(value.c_str()), ci);
}

Datum* WriteProfileString_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 3 || ci->nargs > 4) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, ci->nargs)) return fail(ci, e);
  const char* section = text_of(a[1]);
  const char* key = empty_as_null(text_of(a[2]));
  const char* value = empty_as_null(text_of(a[3]));
  int ok = 0;
  if (ci->nargs == 3) {
    errno = 0;
    ok = util_write_profile_string(section, key, value);
    // Names and values the store refuses leave errno alone; a file that
    // cannot be written says why.
    if (!ok && errno) x_log_error("WriteProfileString: the settings cannot be written: %s", std::strerror(errno));
  } else if (section && text_of(a[4]) && *text_of(a[4])) {
    errno = 0;
    ok = util::ini_write_string(ini_path(text_of(a[4])), section, key, value) ? 1 : 0;
    if (!ok && errno) x_log_error("WriteProfileString: %s: %s", ini_path(text_of(a[4])).c_str(), std::strerror(errno));
    return or_no_memory(new_number(ok), ci);
  }
  return or_no_memory(new_number(ok), ci);
}

Datum* GetProfileInt_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2 || ci->nargs > 4) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, ci->nargs < 3 ? 2 : 3)) return fail(ci, e);
  if (ci->nargs == 4)
    if (uint32_t e = check_number(a[4])) return fail(ci, e);
  const char *section = text_of(a[1]), *key = text_of(a[2]);
  const char* file = ci->nargs >= 3 ? text_of(a[3]) : "";
  if (!section || !key || !file) return or_no_memory(new_number(0), ci);
  int def = ci->nargs == 4 ? to_int(number_of(a[4])) : 0;
  int value;
  if (*file) {
    auto v = util::ini_read_string(ini_path(file), section, key);
    value = v ? leading_int(*v) : def;
  } else {
    value = util_get_profile_int(section, key, def);
  }
  return or_no_memory(new_number(value), ci);
}

Datum* WriteProfileInt_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 3 || ci->nargs > 4) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, 2)) return fail(ci, e);
  if (uint32_t e = check_number(a[3])) return fail(ci, e);
  if (ci->nargs == 4)
    if (uint32_t e = check_text(a[4])) return fail(ci, e);
  const char* section = text_of(a[1]);
  const char* key = empty_as_null(text_of(a[2]));
  int value = to_int(number_of(a[3]));
  int ok = 0;
  if (ci->nargs == 3) {
    ok = util_write_profile_int(section, key, value);
  } else if (section && text_of(a[4]) && *text_of(a[4])) {
    std::string text = std::to_string(value);
    ok = util::ini_write_string(ini_path(text_of(a[4])), section, key, text.c_str()) ? 1 : 0;
  }
  return or_no_memory(new_number(ok), ci);
}

Datum* GetProfileInt_Policy_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 3) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, 2)) return fail(ci, e);
  if (uint32_t e = check_number(a[3])) return fail(ci, e);
  const char *section = text_of(a[1]), *key = text_of(a[2]);
  double def = number_of(a[3]);
  if (!section || !key) return or_no_memory(new_number(def), ci);
  return or_no_memory(new_number(util_get_policy_int(section, key, to_int(def))), ci);
}

Datum* GetProfileString_Policy_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 3) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, 3)) return fail(ci, e);
  const char *section = text_of(a[1]), *key = text_of(a[2]), *def = text_of(a[3]);
  if (!section || !key) return or_no_memory(new_text(def), ci);
  return or_no_memory(new_text(policy_string(section, key, def).c_str()), ci);
}
