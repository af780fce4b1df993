// The eight profile functions: ini files by name (private-profile rules of
// lm_util's ini module; a bare name lies in the settings folder) or the
// program's settings store and its policy scope.
//
// Ini files and the settings store hold UTF-8, as the desktop writes them,
// or Windows-1252, as programs on Windows write them; scripts speak
// Windows-1252. What is read counts as UTF-8 when it is well-formed UTF-8
// with a non-ASCII byte and as Windows-1252 otherwise: each line of an ini
// file by its own bytes (a file may hold the desktop's UTF-8 lines beside a
// Windows program's), a value of the store on its own. A write changes only
// the line it writes, every other line stays byte for byte, and writes in
// the file's encoding: Windows-1252 into a file that holds Windows-1252 text
// and no UTF-8, else (UTF-8, ASCII only, a new file) UTF-8.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib_args.h"
#include "lib_functions.h"
#include "lib_text.h"
#include "util/util_ini.h"
#include "util/util_profile.h"
#include "xlib/x_crossing.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_reason.h"

using namespace lmlib;

namespace {

constexpr int kStringBuffer = 4096;

uint32_t check_texts(Datum* a, int from, int to) {
  for (int k = from; k <= to; ++k)
    if (uint32_t e = check_text(a[k])) return e;
  return 0;
}

// The ini file a script names, through the door of file names (a bare name
// lies in the settings folder); none, said naming the function, for a name
// that lost a character, which would name another file.
std::optional<xtext::SystemName> ini_file(const char* function, const char* file) {
  std::optional<xtext::SystemName> name = xtext::name_for(function, xtext::ScriptText::of_bytes(file));
  if (!name) return std::nullopt;
  // A bare name goes into the settings folder: the folder is the system's,
  // the name has passed the door.
  const std::string path = util::ini_resolve_path(name->utf8());
  return path == name->utf8() ? name : xtext::system_name(xtext::SystemText::of_utf8(path));
}

// A name or value of a script for the file or store (UTF-8); null stays null.
struct Utf8Arg {
  explicit Utf8Arg(const char* script) : has(script != nullptr), text(script ? script_to_system_text(script) : "") {}
  const char* get() const { return has ? text.c_str() : nullptr; }
  bool has;
  std::string text;
};

// A text read from a file or the store as a script text, by the rule above.
std::string script_text_of(const std::string& read) {
  return reads_as_utf8(read) ? system_to_script_text(read) : read;
}

// An ini file's bytes: the UTF-8 byte-order mark it starts with (or none)
// and its lines, each with its line end ("\r\n", "\n", "\r"; none for the
// last), split as util::IniFile splits them.
struct IniBytes {
  std::string bom;
  std::vector<std::string> lines;
};

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    size_t eol = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    lines.emplace_back(text.substr(pos, end + eol - pos));
    pos = end + eol;
  }
  return lines;
}

IniBytes bytes_of(const util::IniFile& f) {
  const std::string text = f.Text();
  // The mark is found by the one rule for texts of unrecorded code page.
  const size_t mark = xtext::read_outside(text).mark;
  IniBytes b;
  b.bom = text.substr(0, mark);
  b.lines = split_lines(std::string_view(text).substr(mark));
  return b;
}

// A line as the script reads it, by its own bytes.
std::string script_line(const std::string& line) {
  return util::ini_line_is_utf8(line) ? system_to_script_text(line) : line;
}

std::vector<std::string> script_lines(const IniBytes& b) {
  std::vector<std::string> view;
  view.reserve(b.lines.size());
  for (const std::string& line : b.lines) view.push_back(script_line(line));
  return view;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

std::string_view without_eol(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// An ini file as the script sees it: names and values in Windows-1252. A
// file that cannot be read (a device, a socket, a file without leave to
// read) reads as an empty one, and why is said as a warning.
util::IniFile load_for_script(const char* function, const xtext::SystemName& path) {
  util::IniFile f;
  if (!f.Load(path.utf8())) {
    // A read a request to stop ended is no fault of the file: the
    // interrupt that follows says what happened.
    if (errno != EINTR || !x_interrupt_pending())
      x_log_warning("%s: %s", function, util::IniFile::LastFailure().c_str());
    return {};
  }
  return util::IniFile(joined(script_lines(bytes_of(f))));
}

// Without the blanks and tabs around it, as the reader trims names.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The lines of an ini text after its byte-order mark, split as
// util::IniFile splits them: where each starts, and how long it is with its
// line end. 16 bytes a line, whatever the line holds.
struct LineSpan {
  size_t at, size;
};

std::vector<LineSpan> line_spans(std::string_view text, size_t from) {
  std::vector<LineSpan> spans;
  // Counted first: the list is made once at its size, not grown by copies.
  spans.reserve(size_t(std::count(text.begin() + ptrdiff_t(from), text.end(), '\n')) + 1);
  size_t pos = from;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      spans.push_back({pos, text.size() - pos});
      break;
    }
    size_t eol = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    spans.push_back({pos, end + eol - pos});
    pos = end + eol;
  }
  return spans;
}

// Lines walked between two looks at a request to stop (a signal): a write
// of a large file ends on the first SIGTERM or Ctrl-C instead of after it.
constexpr size_t kLinesBetweenLooks = 1 << 14;

// WritePrivateProfileString with a script's texts (ini_write_string's rules:
// a null key removes the section, a null value the key; a file that exists
// but cannot be read is not overwritten). Names are found in the script's
// view of each line (its own bytes, or its UTF-8 as Windows-1252); the
// bytes written change only the lines the write changes, new lines in the
// file's encoding. The file is held once with the offsets of its lines and
// walked once, so that a write costs time and memory in proportion to the
// file; a request to stop between lines leaves the file as it was (false,
// errno EINTR).
bool write_ini(const xtext::SystemName& name, const char* section, const char* key, const char* value) {
  const std::string& path = name.utf8();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && path.substr(0, slash) == util::util_config_dir()) util::util_make_config_dir();
  std::string text;
  if (!util::IniFile::LoadText(path, util::IniFile::Use::rewrite, &text)) return false;
  if (key && value && !util::IniFile::Settable(section, key, value)) return false;
  // The mark is found by the one rule for texts of unrecorded code page.
  const size_t mark = xtext::read_outside(text).mark;
  const std::vector<LineSpan> lines = line_spans(text, mark);
  const size_t n = lines.size();
  auto raw = [&](size_t i) { return std::string_view(text).substr(lines[i].at, lines[i].size); };
  std::string converted;  // the view of the last UTF-8 line asked for
  // A line as the script reads it, without its line end.
  auto view = [&](size_t i) -> std::string_view {
    std::string_view line = without_eol(raw(i));
    if (!util::ini_line_is_utf8(line)) return line;
    converted = system_to_script_text(std::string(line));
    return converted;
  };
  auto stopped = [](size_t i) {
    if (i % kLinesBetweenLooks != 0 || !x_interrupt_pending()) return false;
    // The stop asked for, said as EINTR: the walk ends, nothing is retried.
    errno = EINTR;
    return true;
  };
  // The first section of the name and the line after its last.
  size_t first = n, past = n;
  for (size_t i = 0; i < n; ++i) {
    if (stopped(i)) return false;
    const auto parts = util::IniFile::ParseLine(view(i));
    if (parts.kind != util::IniFile::LineParts::header) continue;
    if (first == n) {
      if (util::IniFile::SameName(parts.name, section)) first = i;
    } else {
      past = i;
      break;
    }
  }
  // Its first line of the key, and its last entry.
  size_t found = n, lastEntry = first;
  if (first != n && key) {
    for (size_t i = first + 1; i < past; ++i) {
      if (stopped(i)) return false;
      const auto parts = util::IniFile::ParseLine(view(i));
      if (parts.kind != util::IniFile::LineParts::entry) continue;
      lastEntry = i;
      if (found == n && util::IniFile::SameName(parts.name, key)) found = i;
    }
  }
  // The result: the text before a cut, the lines written anew, the text
  // after it.
  auto keep = [&](size_t from, size_t to) {  // bytes of lines [from, to)
    const size_t a = from < n ? lines[from].at : text.size(), b = to < n ? lines[to].at : text.size();
    return std::string_view(text).substr(a, b - a);
  };
  std::string out;
  if (!key || !value) {
    // A removal that finds nothing leaves the file unwritten.
    if (first == n || (key && found == n)) return true;
    const size_t from = key ? found : first, to = key ? found + 1 : past;
    out.reserve(text.size());
    out.append(std::string_view(text).substr(0, mark)).append(keep(0, from)).append(keep(to, n));
    return util::IniFile::SaveText(path, out);
  }
  // New lines: in the file's encoding, Windows-1252 only for a file that
  // holds Windows-1252 text and no UTF-8; each ends as the file's first
  // ended line does.
  const bool utf8 = mark > 0 || !util::ini_writes_cp1252(std::string_view(text).substr(mark));
  std::string eol = "\n";
  for (size_t i = 0; i < n; ++i) {
    const std::string_view r = raw(i), t = without_eol(r);
    if (t.size() < r.size()) {
      eol = std::string(r.substr(t.size()));
      break;
    }
  }
  auto encoded = [&](const std::string& line) {
    // Windows programs read 0x1A as the end of the text.
    return utf8 ? script_to_system_text(line) : xtext::leaving_script(line);
  };
  const std::string_view sname = trimmed(section), kname = trimmed(key);
  out.reserve(text.size() + std::strlen(section) + std::strlen(key) + std::strlen(value) + 16);
  out.append(std::string_view(text).substr(0, mark));
  if (found != n) {
    // The key's first line gets the value, keeping the key's spelling and
    // its line end; a line that reads the same keeps its bytes.
    std::string line = std::string(util::IniFile::ParseLine(view(found)).name) + "=" + value;
    const std::string_view r = raw(found), t = without_eol(r);
    out.append(keep(0, found));
    if (line == view(found)) out.append(r);
    else out.append(encoded(line)).append(r.substr(t.size()));
    out.append(keep(found + 1, n));
    return util::IniFile::SaveText(path, out);
  }
  // Inserted behind the section's last entry, or a new section at the end
  // (after a blank line unless one ends the file); the line before an
  // inserted one gets a line end when it has none.
  const size_t at = first != n ? lastEntry + 1 : n;
  std::vector<std::string> added;
  if (first == n) {
    if (n > 0 && !trimmed(view(n - 1)).empty()) added.emplace_back();
    added.push_back("[" + std::string(sname) + "]");
  }
  added.push_back(std::string(kname) + "=" + value);
  out.append(keep(0, at));
  if (at > 0 && without_eol(raw(at - 1)).size() == raw(at - 1).size()) out.append(eol);
  for (const std::string& line : added) out.append(encoded(line + eol));
  out.append(keep(at, n));
  return util::IniFile::SaveText(path, out);
}

// A write into the ini file a script names: 1, or 0 with the reason said in
// the ini file's own words (a read-only or special file, a folder that takes
// no new file, the system's reason), naming the function.
int write_to_file(const char* function, const char* file, const char* section, const char* key,
                  const char* value) {
  const auto path = ini_file(function, file);
  if (!path) return 0;
  errno = 0;
  if (write_ini(*path, section, key, value)) return 1;
  // A write stopped on a request (write_ini): said, not retried.
  if (errno == EINTR)
    x_log_error(x_said("%s: %s is left as it was: the write was stopped"), function, path->utf8().c_str());
  else if (errno)
    x_log_error("%s: %s", function, util::IniFile::LastFailure().c_str());
  return 0;
}

// A settings-store string read whole: the buffer grows while it is full.
std::string store_string(const char* section, const char* key, const char* def) {
  const Utf8Arg s(section), k(key), d(def);
  for (int size = kStringBuffer;; size *= 16) {
    std::vector<char> buf(size_t(size), '\0');
    int n = util_get_profile_string(s.get(), k.get(), d.get(), buf.data(), size);
    if (n < size - 1 || size >= (64 << 20)) return script_text_of(std::string(buf.data(), size_t(n)));
  }
}

std::string policy_string(const char* section, const char* key, const char* def) {
  const Utf8Arg s(section), k(key), d(def);
  for (int size = kStringBuffer;; size *= 16) {
    std::vector<char> buf(size_t(size), '\0');
    int n = util_get_policy_string(s.get(), k.get(), d.get(), buf.data(), size);
    if (n < size - 1 || size >= (64 << 20)) return script_text_of(std::string(buf.data(), size_t(n)));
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
  const auto path = ini_file("GetProfileSectionNames", file);
  if (!path) return or_no_memory(new_text(""), ci);
  return column(load_for_script("GetProfileSectionNames", *path).SectionNames(), ci);
}

Datum* GetProfileSection_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, 2)) return fail(ci, e);
  const char *section = text_of(a[1]), *file = text_of(a[2]);
  if (!section || !file) return or_no_memory(new_text(""), ci);
  const auto path = ini_file("GetProfileSection", file);
  if (!path) return or_no_memory(new_text(""), ci);
  auto lines = load_for_script("GetProfileSection", *path).SectionLines(section);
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
    const auto path = ini_file("GetProfileString", text_of(a[3]));
    auto v = path ? load_for_script("GetProfileString", *path).GetString(section, key) : std::nullopt;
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
    ok = util_write_profile_string(Utf8Arg(section).get(), Utf8Arg(key).get(), Utf8Arg(value).get());
    // Names and values the store refuses leave errno alone; a file that
    // cannot be written says why.
    if (!ok && errno) x_log_error(x_said("WriteProfileString: the settings cannot be written: %s"), x_reason(errno));
  } else if (section && text_of(a[4]) && *text_of(a[4])) {
    ok = write_to_file("WriteProfileString", text_of(a[4]), section, key, value);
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
    const auto path = ini_file("GetProfileInt", file);
    auto v = path ? load_for_script("GetProfileInt", *path).GetString(section, key) : std::nullopt;
    value = v ? leading_int(*v) : def;
  } else {
    value = util_get_profile_int(Utf8Arg(section).get(), Utf8Arg(key).get(), def);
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
    errno = 0;
    ok = util_write_profile_int(Utf8Arg(section).get(), Utf8Arg(key).get(), value);
    if (!ok && errno) x_log_error(x_said("WriteProfileInt: the settings cannot be written: %s"), x_reason(errno));
  } else if (section && text_of(a[4]) && *text_of(a[4])) {
    ok = write_to_file("WriteProfileInt", text_of(a[4]), section, key, std::to_string(value).c_str());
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
  return or_no_memory(new_number(util_get_policy_int(Utf8Arg(section).get(), Utf8Arg(key).get(), to_int(def))), ci);
}

Datum* GetProfileString_Policy_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 3) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_texts(a, 1, 3)) return fail(ci, e);
  const char *section = text_of(a[1]), *key = text_of(a[2]), *def = text_of(a[3]);
  if (!section || !key) return or_no_memory(new_text(def), ci);
  return or_no_memory(new_text(policy_string(section, key, def).c_str()), ci);
}
