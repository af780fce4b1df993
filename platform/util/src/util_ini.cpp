// Ini files with the private-profile rules; lines are kept as read so that a
// change rewrites only the lines it touches.
#include "util/util_ini.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "fc/fc_file.h"
#include "xlib/x_atomic.h"
#include "xlib/x_crossing.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"
#include "xlib/x_regular.h"

namespace util {
namespace {

// Ini text is held as a byte-order mark plus a list of lines, each with its own line end, so
// joining them again gives back the text that was read. Loading goes from LoadText through the
// constructor; saving goes from Text to SaveText. Lookups keep no index: they run parse over the
// lines again on each call, so an edit only has to change the list. The ini_ functions at the end
// load the file anew on each call and save after a change. Refused reads set errno and leave a
// sentence in a per-thread text.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII only and independent of the locale: bytes from 0x80 up pass unchanged, so accented letters
// match only when their bytes are equal.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// " Key\t" and "KEY" are the same name. Comparing the sizes first also keeps b[i] within range in
// the loop.
bool same_name(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// What one line is to the reader.
struct Parsed {
  enum Kind { other, header, entry } kind = other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // raw value behind "=", trimmed
  bool has_eq = false;
};

// The name and value are views into `line`, so the caller must keep that text alive and unchanged
// while using them.
Parsed parse(std::string_view line) {
  Parsed p;
  std::string_view t = trim(line);
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    t.remove_prefix(1);
    // Text behind "]" is ignored, and without a "]" the rest of the line is the name: "[A] x" and
    // "[A" both name section A.
    size_t close = t.find(']');
    p.kind = Parsed::header;
    p.name = trim(close == std::string_view::npos ? t : t.substr(0, close));
    return p;
  }
  p.kind = Parsed::entry;
  // The first "=" splits the line, so "a=b=c" is key a with value "b=c". A ";" further on is part
  // of the value; it marks a comment only at the start of a line.
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    p.name = t;
    return p;
  }
  p.has_eq = true;
  p.name = trim(t.substr(0, eq));
  p.value = trim(t.substr(eq + 1));
  return p;
}

std::string unquote(std::string_view v) {
  // At least two characters are needed, or a lone quote would count as both ends of a pair. One
  // pair is removed at most: ""a"" becomes "a", while 'a" stays as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool has_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

IniFile::IniFile(std::string_view text) {
  // The mark is found by the one rule for texts of unrecorded code page.
  const size_t mark = xtext::read_outside(text).mark;
  // Kept apart from the lines, because a mark in front of "[" would make parse take the first
  // header for an entry.
  bom_ = text.substr(0, mark);
  text.remove_prefix(mark);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    Line line;
    if (end == std::string_view::npos) {
      line.text = text.substr(pos);
      pos = text.size();
    } else {
      line.text = text.substr(pos, end - pos);
      // "\r\n" is one line end, but "\n\r" is two, with an empty line between them. A break at the
      // very end of the text adds no further line.
      size_t eol_len = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
      line.eol = text.substr(end, eol_len);
      pos = end + eol_len;
    }
    lines_.push_back(std::move(line));
  }
}

namespace {
// One text per thread, handed out by reference: a later failure on the same thread replaces it,
// and a success does not clear it.
std::string& last_failure() {
  static thread_local std::string text;
  return text;
}
}  // namespace

namespace {

// What a file that is not read is, for the refusal of a read, in the
// interface's language.
const char* special_kind(mode_t mode) {
  if (S_ISDIR(mode)) return x_said("it is a folder, not a file");
  if (S_ISCHR(mode)) return x_said("it is a character device, not a regular file");
  if (S_ISBLK(mode)) return x_said("it is a block device, not a regular file");
  if (S_ISSOCK(mode)) return x_said("it is a socket, not a regular file");
  return x_said("it is not a regular file");
}

// A refused read in words, the whole sentence in the interface's language.
std::string unreadable(const std::string& path, const char* why) {
  const char* format = x_said("%s cannot be read: %s");
  // The first call only measures. The second may write size() + 1 bytes because its closing zero
  // falls on the string's own terminator. A failed measurement (negative n) gives an empty text.
  const int n = std::snprintf(nullptr, 0, format, path.c_str(), why);
  std::string text(size_t(n > 0 ? n : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, path.c_str(), why);
  return text;
}

// A FIFO's bytes to its end, read as it comes through the one read of
// pipes, so that a request to stop ends it amid a writer's burst as much as
// in a pause. A FIFO no program writes to holds nothing: an empty text, at
// once, without waiting for a writer.
bool read_fifo(const std::string& path, std::string* text) {
  x_error* refused = nullptr;
  const int fd = x_open_input(path.c_str(), &refused);
  if (fd < 0) {
    const int code = x_error_get_code(refused);
    x_error_free(refused);
    // EPIPE is how the open reports a FIFO without a writer, which counts as an empty file.
    if (code == EPIPE) return true;
    // Set only after the error object is freed, so that freeing it cannot disturb the code the
    // caller sees.
    errno = code;
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = x_read_or_stop(fd, buf, sizeof buf);
    if (n > 0) {
      text->append(buf, size_t(n));
      continue;
    }
    if (n == 0) break;
    // close may change errno, so the reason of the failed read is kept across it.
    const int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

// The object is emptied before anything is read, so after a failed load it holds nothing rather
// than its former lines.
bool IniFile::Load(const std::string& path, Use use) {
  *this = IniFile();
  std::string text;
  if (!LoadText(path, use, &text)) return false;
  *this = IniFile(text);
  return true;
}

// The kind of file is settled by stat before anything is opened. If stat itself fails, `special`
// is false and the stream's open below tells a missing file from an unreadable one. After a
// failure `out` may hold the part already read.
bool IniFile::LoadText(const std::string& path, Use use, std::string* out) {
  out->clear();
  struct stat kind;
  // A folder too is refused before it is opened: its stream would open
  // and its first read fail with a bare input/output error.
  const bool special = stat(path.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode);
  // `kind` is filled only when stat succeeded, which `special` guarantees; test it first.
  if (special && use == Use::read && S_ISFIFO(kind.st_mode)) {
    if (!read_fifo(path, out)) {
      last_failure() = unreadable(path, x_reason(errno));
      return false;
    }
    return true;
  }
  if (special && use == Use::read) {
    last_failure() = unreadable(path, special_kind(kind.st_mode));
    errno = S_ISDIR(kind.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (special) {
    // Said as a write would say it: Load comes first in every write.
    x_error* why = nullptr;
    // Called for its message alone: the refusal is already decided, and the general sentence below
    // serves when no message comes back.
    x_atomic_may_replace(path.c_str(), &why);
    last_failure() = why ? x_error_get_message(why) : path + ": " + x_said("it is not a regular file");
    x_error_free(why);
    errno = S_ISDIR(kind.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Saved before the stat below, which sets errno itself. That stat separates a missing file,
    // which is an empty profile and a success, from one that exists but does not open.
    const int err = errno;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    errno = err ? err : EIO;
    last_failure() = unreadable(path, x_reason(errno));
    return false;
  }
  // Read straight into the text: a large file is held once, not copied
  // (room made for a regular file's size).
  struct stat st;
  // The size is only a hint for the reservation; the loop below reads to the real end, even if the
  // file has grown or shrunk since.
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    try {
      out->reserve(size_t(st.st_size));
    } catch (const std::length_error&) {
      // Larger than a text can be: the reads below say so as they grow.
    }
  }
  // The last block is usually short and makes read report failure, so gcount decides whether bytes
  // arrived: 70000 bytes come as 65536 and then 4464.
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) out->append(buf, size_t(in.gcount()));
  // The end of the file sets the eof and fail bits as a matter of course; bad alone means a real
  // read error.
  if (in.bad()) {
    errno = EIO;
    last_failure() = unreadable(path, x_reason(errno));
    return false;
  }
  return true;
}

std::string IniFile::Text() const {
  std::string out = bom_;
  for (const Line& l : lines_) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

bool IniFile::Save(const std::string& path) const { return SaveText(path, Text()); }

bool IniFile::SaveText(const std::string& path, std::string_view text) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  fc::CFile f;
  fc::CFileException err;
  if (!f.Open(path, fc::CFile::modeCreate | fc::CFile::modeWrite, &err)) {
    last_failure() = err.what();  // names the file and the reason
    errno = err.m_lOsError > 0 ? int(err.m_lOsError) : EIO;
    return false;
  }
  // Close stands inside the try because a failure there, too, means the text was not saved; Abort
  // then gives up the write.
  try {
    f.Write(text.data(), text.size());
    f.Close();
  } catch (const fc::CFileException& e) {
    f.Abort();
    errno = e.m_lOsError > 0 ? int(e.m_lOsError) : EIO;
    last_failure() = path + ": " + x_reason(errno);
    return false;
  }
  return true;
}

const std::string& IniFile::LastFailure() { return last_failure(); }

IniFile::LineParts IniFile::ParseLine(std::string_view line) {
  const Parsed p = parse(line);
  LineParts out;
  // Mapped by name, so the private and the public enum need not keep the same order.
  out.kind = p.kind == Parsed::header ? LineParts::header : p.kind == Parsed::entry ? LineParts::entry : LineParts::other;
  out.name = p.name;
  out.value = p.value;
  out.has_eq = p.has_eq;
  return out;
}

bool IniFile::SameName(std::string_view a, std::string_view b) { return same_name(a, b); }

// The names are checked by how parse would read them back: a key starting with ";" would become a
// comment, one starting with "[" a header, and section "a]b" would read as "a". A value may
// contain "=", since only the first one splits the line.
bool IniFile::Settable(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view sname = trim(section), kname = trim(key);
  if (has_break(section) || has_break(key) || has_break(value)) return false;
  if (sname.find(']') != std::string_view::npos) return false;
  return !(kname.empty() || kname.find('=') != std::string_view::npos || kname.front() == ';' ||
           kname.front() == '[');
}

// The range runs to the next header of any name or to the end of the text. For the lines "[A]",
// "x=1", "", "[B]", section A is {0, 3}, so the blank line belongs to it.
std::optional<std::pair<size_t, size_t>> IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    Parsed p = parse(lines_[i].text);
    if (p.kind != Parsed::header || !same_name(p.name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && parse(lines_[end].text).kind != Parsed::header) ++end;
    return std::make_pair(i, end);
  }
  return std::nullopt;
}

// `begin` is the header line, so the search starts one behind it. Of repeated keys the first wins.
std::optional<size_t> IniFile::FindKey(size_t begin, size_t end, std::string_view key) const {
  for (size_t i = begin + 1; i < end; ++i) {
    Parsed p = parse(lines_[i].text);
    if (p.kind == Parsed::entry && same_name(p.name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::GetString(std::string_view section, std::string_view key) const {
  auto s = FindSection(section);
  if (!s) return std::nullopt;
  auto k = FindKey(s->first, s->second, key);
  if (!k) return std::nullopt;
  return unquote(parse(lines_[*k].text).value);
}

std::optional<std::string> IniFile::GetRawString(std::string_view section, std::string_view key) const {
  auto s = FindSection(section);
  if (!s) return std::nullopt;
  auto k = FindKey(s->first, s->second, key);
  if (!k) return std::nullopt;
  return std::string(parse(lines_[*k].text).value);
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section).has_value(); }

namespace {
// A name as same_name compares it: trimmed, ASCII letters in lower case.
std::string folded(std::string_view name) {
  name = trim(name);
  std::string out(name);
  for (char& c : out) c = lower(c);
  return out;
}
}  // namespace

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;  // each name once, in time linear in the file
  for (const Line& l : lines_) {
    Parsed p = parse(l.text);
    if (p.kind != Parsed::header) continue;
    // The folded name decides whether it is new, but the spelling in the file is returned: [Main]
    // followed by [MAIN] gives just "Main".
    if (seen.insert(folded(p.name)).second) names.emplace_back(p.name);
  }
  return names;
}

// Repeated keys are all listed, unlike in Keys. A line "k" stays "k" and "k =" becomes "k=", so
// the two can still be told apart.
std::optional<std::vector<std::string>> IniFile::SectionLines(std::string_view section) const {
  auto s = FindSection(section);
  if (!s) return std::nullopt;
  std::vector<std::string> out;
  for (size_t i = s->first + 1; i < s->second; ++i) {
    Parsed p = parse(lines_[i].text);
    if (p.kind != Parsed::entry) continue;
    std::string line(p.name);
    if (p.has_eq) {
      line += '=';
      line += p.value;
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  auto s = FindSection(section);
  if (!s) return keys;
  std::unordered_set<std::string> seen;
  for (size_t i = s->first + 1; i < s->second; ++i) {
    Parsed p = parse(lines_[i].text);
    if (p.kind != Parsed::entry) continue;
    if (seen.insert(folded(p.name)).second) keys.emplace_back(p.name);
  }
  return keys;
}

// The first line end found sets the style for added lines, so a "\r\n" file gets "\r\n"; a text
// without a line break gets "\n".
std::string IniFile::DefaultEol() const {
  for (const Line& l : lines_)
    if (!l.eol.empty()) return l.eol;
  return "\n";
}

// `at` may be at most the number of lines. Later lines move down by one, so index ranges found
// earlier no longer hold.
void IniFile::Insert(size_t at, std::string text) {
  std::string eol = DefaultEol();
  // The line before a new one must end, or the two would run together.
  if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol;
  lines_.insert(lines_.begin() + std::ptrdiff_t(at), Line{std::move(text), eol});
}

bool IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view sname = trim(section), kname = trim(key);
  if (!Settable(section, key, value)) return false;
  auto s = FindSection(sname);
  if (!s) {
    size_t at = lines_.size();
    // A blank line sets the new section off, unless the text is empty or already ends in one.
    // Setting y=2 in section B of "[A]\nx=1" gives "[A]\nx=1\n\n[B]\ny=2\n".
    if (at > 0 && !trim(lines_[at - 1].text).empty()) Insert(at++, "");
    Insert(at++, "[" + std::string(sname) + "]");
    Insert(at, std::string(kname) + "=" + std::string(value));
    return true;
  }
  if (auto k = FindKey(s->first, s->second, kname)) {
    // Copied because the parsed name is a view into the very text replaced next. The line keeps
    // its line end but loses the blanks around its parts: " Size = 1" set to 5 becomes "Size=5".
    std::string name(parse(lines_[*k].text).name);
    lines_[*k].text = name + "=" + std::string(value);
    return true;
  }
  // Starting at the header puts the first entry of an empty section right below it. Blank lines
  // and comments behind the last entry stay behind the new one.
  size_t after = s->first;
  for (size_t i = s->first + 1; i < s->second; ++i)
    if (parse(lines_[i].text).kind == Parsed::entry) after = i;
  Insert(after + 1, std::string(kname) + "=" + std::string(value));
  return true;
}

// A repeated key comes into view once the first is gone: after removing x from "x=1", "x=2", a
// read gives 2.
bool IniFile::RemoveKey(std::string_view section, std::string_view key) {
  auto s = FindSection(section);
  if (!s) return false;
  auto k = FindKey(s->first, s->second, key);
  if (!k) return false;
  lines_.erase(lines_.begin() + std::ptrdiff_t(*k));
  return true;
}

// Comments and blank lines up to the next header go as well. A second section of the same name is
// then the one found.
bool IniFile::RemoveSection(std::string_view section) {
  auto s = FindSection(section);
  if (!s) return false;
  lines_.erase(lines_.begin() + std::ptrdiff_t(s->first), lines_.begin() + std::ptrdiff_t(s->second));
  return true;
}

std::optional<std::string> ini_read_string(const std::string& path, std::string_view section,
                                           std::string_view key) {
  IniFile f;
  // A file that cannot be read and a missing key give the same nullopt; LastFailure has the reason
  // only for the former.
  if (!f.Load(path)) return std::nullopt;
  return f.GetString(section, key);
}

std::vector<std::string> ini_read_section_names(const std::string& path) {
  IniFile f;
  if (!f.Load(path)) return {};
  return f.SectionNames();
}

std::optional<std::vector<std::string>> ini_read_section(const std::string& path,
                                                         std::string_view section) {
  IniFile f;
  if (!f.Load(path)) return std::nullopt;
  return f.SectionLines(section);
}

bool ini_write_string(const std::string& path, std::string_view section, const char* key,
                      const char* value) {
  // The settings folder is made on the first write into it.
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && path.substr(0, slash) == util_config_dir()) util_make_config_dir();
  IniFile f;
  // Stopping here keeps a file that could not be read from being replaced by an almost empty one.
  if (!f.Load(path, IniFile::Use::rewrite)) return false;
  // Nothing removed gives true without a write; otherwise the result is that of Save. The next
  // line works the same way.
  if (!key) return !f.RemoveSection(section) || f.Save(path);
  if (!value) return !f.RemoveKey(section, key) || f.Save(path);
  return f.SetString(section, key, value) && f.Save(path);
}

// A pure ASCII line gives false because it says nothing about the encoding. The bytes C3 A9 give
// true, a lone E9 false.
bool ini_line_is_utf8(std::string_view line) {
  bool high = false;
  for (unsigned char c : line) high = high || c >= 0x80;
  return high && x_utf8_valid(line.data(), line.size());
}

bool ini_writes_cp1252(std::string_view text) {
  if (xtext::read_outside(text).mark) return false;
  bool cp1252 = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // A single UTF-8 line decides for the whole text, whatever Windows-1252 lines came before it.
    if (ini_line_is_utf8(line)) return false;
    for (unsigned char c : line) cp1252 = cp1252 || c >= 0x80;
    pos = end + 1;
  }
  return cp1252;
}

// ASCII is valid UTF-8 and comes back as it is. When the conversion gives nothing, the raw bytes
// are returned rather than an empty value.
std::string ini_value_as_utf8(const std::string& value) {
  if (x_utf8_valid(value.data(), value.size())) return value;
  char* u = x_locale_to_utf8(value.c_str());
  if (!u) return value;
  std::string r = u;
  x_free(u);
  return r;
}

std::string ini_value_for_file(const std::string& utf8_value, bool file_cp1252) {
  if (!file_cp1252) return utf8_value;
  char* l = x_utf8_to_locale(utf8_value.c_str());
  if (!l) return utf8_value;
  std::string r = l;
  x_free(l);
  // Reading the result back catches characters lost in conversion, and also bytes that would be
  // taken for UTF-8: "Ã©" becomes C3 A9, which reads as "é", so the UTF-8 form is kept.
  return ini_value_as_utf8(r) == utf8_value ? r : utf8_value;
}

std::string util_config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored. With HOME unset or empty as well, the folder lies below
  // the current directory.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/korvane";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/korvane";
}

std::string ini_resolve_path(std::string_view file) {
  // Any "/" makes it a path, so "./a.ini" stays relative to the current directory while "a.ini"
  // goes to the settings folder. An empty name stays empty.
  if (file.empty() || file.find('/') != std::string_view::npos) return std::string(file);
  return util_config_dir() + "/" + std::string(file);
}

bool util_make_config_dir() {
  std::string dir = util_config_dir();
  // Each prefix ending before a "/" is made in turn, then the whole path: /h, /h/.config,
  // /h/.config/korvane. Starting at 1 skips the leading "/".
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes up when a plain file has the name, so only this check shows that the path is
  // a folder.
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace util
