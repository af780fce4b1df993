/*
 * Reads .reg text into a list of keys, looks up and edits that list in memory, and writes it back
 * as text. Parse fills the list through Ensure, which adds parent keys as well, and Serialize
 * walks it in stored order. A value keeps its data as the raw text after the equals sign, and
 * Decode and the Encode functions translate that text only when a caller asks, so data of a kind
 * Decode does not know still survives a read and rewrite. Paths and value names are compared
 * through iequal, while their first spelling is what gets stored.
 */
#include "reg_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "xlib/x_utf8.h"

namespace lib2 {

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
const char kHeader4[] = "REGEDIT4";

// Folds ASCII letters only, whatever the locale; bytes from 0x80 up stay as they are, so accented
// letters match only in the same case.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Registry editors on Windows write UTF-16LE with a byte-order mark.
std::string from_utf16le(std::string_view s) {
  std::string out;
  // Starts past the two-byte mark without looking at it, so a caller must supply one. An odd last
  // byte is dropped.
  for (size_t i = 2; i + 1 < s.size(); i += 2) {
    uint32_t cp = uint8_t(s[i]) | uint32_t(uint8_t(s[i + 1])) << 8;
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < s.size()) {
      uint32_t lo = uint8_t(s[i + 2]) | uint32_t(uint8_t(s[i + 3])) << 8;
      if (lo >= 0xDC00 && lo < 0xE000) {
        // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. Without the join, one character would be converted as two.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    int b = x_unicode_to_cp1252(cp);
    out.push_back(b < 0 ? '?' : char(b));
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Only the backslash and the quote are escaped, the exact reverse of unquote: a\b is written
    // "a\\b".
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The text of a quoted string at s[0] == '"'; *end is the index after the
// closing quote. Nullopt without one.
std::optional<std::string> unquote(std::string_view s, size_t* end) {
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      // The character after a backslash is taken literally, so an escaped quote does not end the
      // string.
      out.push_back(s[++i]);
    } else if (s[i] == '"') {
      *end = i + 1;
      return out;
    } else {
      out.push_back(s[i]);
    }
  }
  return std::nullopt;
}

// A value line whose data is binary ("hex:" or "hex(n):").
bool is_binary_value(std::string_view line) {
  size_t end = 0;
  if (line.empty()) return false;
  if (line[0] == '@') {
    end = 1;
  } else if (line[0] != '"' || !unquote(line, &end)) {
    return false;
  }
  // The search for the equals sign starts after the name's closing quote, so one inside the name
  // is not mistaken for the separator.
  std::string_view rest = trim(line.substr(end));
  if (rest.empty() || rest[0] != '=') return false;
  rest = trim(rest.substr(1));
  return rest.size() >= 3 && lower(rest[0]) == 'h' && lower(rest[1]) == 'e' && lower(rest[2]) == 'x';
}

// A key path with its empty components dropped: \A\\B\ is A\B. Keys
// have no empty names, and a path kept with them would make parent keys
// named by backslashes alone, which no file can hold.
std::string fold_empty_components(std::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && (out.empty() || out.back() == '\\')) continue;
    out.push_back(path[i]);
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool under(std::string_view path, std::string_view key) {
  // Requires a backslash right after the prefix: A\B is under A, but AB is not, and neither is A
  // itself.
  return path.size() > key.size() && path[key.size()] == '\\' && iequal(path.substr(0, key.size()), key);
}

}  // namespace

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool RegFile::Parse(std::string_view text) {
  keys.clear();
  // Lives until the end of the call because text becomes a view of it after a UTF-16 conversion.
  std::string converted;
  if (text.size() >= 2 && uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) {
    converted = from_utf16le(text);
    text = converted;
  }
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
  bool header = false;
  // Points into keys, so it is good only until Ensure runs again; each section header that names a
  // key sets it anew.
  RegKey* key = nullptr;
  std::unordered_map<std::string, size_t> seen;  // value names of the key, folded
  bool skip_key = false;  // inside a "[-...]" section, which removes a key
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string line(trim(text.substr(pos, nl - pos)));
    pos = nl + 1;
    // A binary value may go on over lines ending in a backslash, up to an
    // empty line. Hex digits hold no backslash: those at the end all go,
    // even on the last line, so that no value read ends in one and what is
    // written reads back the same. Other values keep theirs.
    while (!line.empty() && line.back() == '\\' && is_binary_value(line)) {
      while (!line.empty() && line.back() == '\\') line.pop_back();
      // After a last line without a newline, pos is one past the end, and substr would throw
      // there.
      if (pos >= text.size()) break;
      nl = text.find('\n', pos);
      if (nl == std::string_view::npos) nl = text.size();
      const std::string_view next = trim(text.substr(pos, nl - pos));
      // The empty line is not consumed; the outer loop reads and skips it.
      if (next.empty()) break;
      // Both parts are trimmed, so "hex:01,\" followed by an indented "02" becomes "hex:01,02".
      line += std::string(next);
      pos = nl + 1;
    }
    if (line.empty() || line[0] == ';') continue;
    // The first line that is neither empty nor a comment must be a header, matched exactly. Text
    // with no such line parses as an empty registry.
    if (!header) {
      if (line != kHeader && line != kHeader4) return false;
      header = true;
      continue;
    }
    if (line[0] == '[') {
      // The last bracket closes the path, so a key name may itself contain one: [A]B] is A]B.
      size_t close = line.rfind(']');
      if (close == std::string::npos || close < 2) return false;
      // Folded first: "[\-A]" removes a key as "[-A]" does, and is never
      // kept as a key that would be written as the removal.
      const std::string path = fold_empty_components(line.substr(1, close - 1));
      if (path.empty()) return false;
      skip_key = path[0] == '-';
      if (skip_key) {
        key = nullptr;
        continue;
      }
      // A section that repeats a key, in any ASCII case, continues the earlier one, so the map of
      // names is refilled from the values it already has.
      key = &Ensure(path);
      seen.clear();
      for (size_t i = 0; i < key->values.size(); ++i) {
        std::string folded = key->values[i].name;
        for (char& c : folded) c = lower(c);
        seen.emplace(folded, i);
      }
      continue;
    }
    // Lines under a removal section are passed over unchecked, malformed ones included.
    if (skip_key) continue;
    if (!key) return false;
    RegValue v;
    size_t end = 0;
    if (line[0] == '@') {
      end = 1;
    } else if (line[0] == '"') {
      auto name = unquote(line, &end);
      if (!name) return false;
      v.name = *name;
    } else {
      return false;
    }
    std::string_view rest = trim(std::string_view(line).substr(end));
    if (rest.empty() || rest[0] != '=') return false;
    v.raw = std::string(trim(rest.substr(1)));
    // A name given twice keeps its first place and its last value.
    std::string folded = v.name;
    for (char& c : folded) c = lower(c);
    // The map holds positions rather than pointers, since push_back may move the values.
    auto [it, fresh] = seen.emplace(folded, key->values.size());
    if (fresh)
      key->values.push_back(std::move(v));
    else
      key->values[it->second].raw = v.raw;
  }
  if (!header && !keys.empty()) return false;
  return true;
}

// The version 5 header is written even when the text read began with REGEDIT4. An empty name
// becomes @, which Parse reads back as the empty name.
std::string RegFile::Serialize() const {
  std::string out = std::string(kHeader) + "\n\n";
  for (const RegKey& k : keys) {
    out += "[" + k.path + "]\n";
    for (const RegValue& v : k.values) out += (v.name.empty() ? std::string("@") : quote(v.name)) + "=" + v.raw + "\n";
    out += "\n";
  }
  return out;
}

const RegKey* RegFile::Find(std::string_view path) const {
  for (const RegKey& k : keys)
    if (iequal(k.path, path)) return &k;
  return nullptr;
}

RegKey& RegFile::Ensure(std::string_view raw_path) {
  const std::string folded = fold_empty_components(raw_path);
  const std::string_view path = folded;
  for (RegKey& k : keys)
    if (iequal(k.path, path)) return k;
  size_t cut = path.rfind('\\');
  // Parents are added first, so A\B\C on an empty list stores A, A\B, A\B\C. Reading the written
  // text back then adds nothing and keeps the order.
  if (cut != std::string_view::npos && cut > 0) Ensure(path.substr(0, cut));
  keys.push_back(RegKey{std::string(path), {}});
  return keys.back();
}

// Unlike Find, this also accepts a path that has no entry of its own but has keys below it.
bool RegFile::Exists(std::string_view path) const {
  for (const RegKey& k : keys)
    if (iequal(k.path, path) || under(k.path, path)) return true;
  return false;
}

std::vector<std::string> RegFile::Children(std::string_view path) const {
  std::vector<std::string> out;
  for (const RegKey& k : keys) {
    if (!under(k.path, path)) continue;
    // The path and its backslash are cut off, then the text up to the next backslash is the direct
    // child: for A, the key A\B\C yields B.
    std::string_view rest = std::string_view(k.path).substr(path.size() + 1);
    std::string name(rest.substr(0, rest.find('\\')));
    if (name.empty()) continue;
    bool seen = false;
    for (const std::string& n : out) seen = seen || iequal(n, name);
    if (!seen) out.push_back(name);
  }
  // Sorted regardless of case, with a shorter name before a longer one it begins, so that an
  // enumeration by index has a stable order.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (lower(a[i]) != lower(b[i])) return lower(a[i]) < lower(b[i]);
    return a.size() < b.size();
  });
  return out;
}

bool RegFile::Remove(std::string_view path) {
  size_t before = keys.size();
  // A copy, because path may be a view of a key that remove_if moves while the comparison still
  // needs it.
  std::string p(path);
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const RegKey& k) { return iequal(k.path, p) || under(k.path, p); }),
             keys.end());
  return keys.size() != before;
}

// Copied keys keep their full paths from the root, so the saved text names the same place when
// read again.
RegFile RegFile::Subtree(std::string_view path) const {
  RegFile f;
  for (const RegKey& k : keys)
    if (iequal(k.path, path) || under(k.path, path)) f.keys.push_back(k);
  return f;
}

RegData RegFile::Decode(const std::string& raw) {
  RegData d;
  if (!raw.empty() && raw[0] == '"') {
    size_t end = 0;
    auto s = unquote(raw, &end);
    // Anything but blanks after the closing quote leaves the value undecoded.
    if (s && trim(std::string_view(raw).substr(end)).empty()) {
      d.kind = RegData::STRING;
      d.text = *s;
    }
    return d;
  }
  if (raw.compare(0, 6, "dword:") == 0) {
    std::string hex = raw.substr(6);
    // At most eight hex digits, so stoul can neither throw nor exceed 32 bits; "dword:1f" gives
    // 31.
    if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return d;
    d.kind = RegData::DWORD;
    d.dword = uint32_t(std::stoul(hex, nullptr, 16));
    return d;
  }
  if (raw.compare(0, 7, "hex(2):") == 0) {
    // UTF-16LE bytes, comma separated, with a terminating zero character.
    std::string bytes;
    std::string_view s = std::string_view(raw).substr(7);
    while (!s.empty()) {
      size_t comma = s.find(',');
      std::string_view h = trim(s.substr(0, comma));
      if (h.size() != 2 || !isxdigit(uint8_t(h[0])) || !isxdigit(uint8_t(h[1]))) return RegData{};
      bytes.push_back(char(std::stoi(std::string(h), nullptr, 16)));
      if (comma == std::string_view::npos) break;
      s.remove_prefix(comma + 1);
    }
    if (bytes.size() % 2) return RegData{};
    // The mark is prepended because from_utf16le skips two bytes. For example, 41,00,42,00,00,00
    // becomes "AB" and a zero, where the text is then cut.
    std::string text = from_utf16le("\xFF\xFE" + bytes);
    size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    d.kind = RegData::EXPAND;
    d.text = text;
    return d;
  }
  return d;
}

std::string RegFile::EncodeString(std::string_view text) { return quote(text); }

std::string RegFile::EncodeExpand(std::string_view text) {
  std::string out = "hex(2):";
  char buf[16];
  auto put = [&](uint32_t unit) {
    std::snprintf(buf, sizeof buf, "%02x,%02x", unsigned(unit & 0xFF), unsigned((unit >> 8) & 0xFF));
    // The prefix is seven characters long, so every pair but the first gets a comma before it.
    if (out.size() > 7) out += ",";
    out += buf;
  };
  for (char c : text) put(x_cp1252_to_unicode(uint8_t(c)));
  // The terminating zero is written even for empty text, which gives "hex(2):00,00".
  put(0);
  return out;
}

std::string RegFile::EncodeDword(uint32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(v));
  return buf;
}

}  // namespace lib2
