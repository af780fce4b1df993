// The text form of an emulated registry root: a .reg file ("Windows
// Registry Editor Version 5.00" or "REGEDIT4", keys in brackets, values as
// "name"=value lines). Key and value names compare without regard to ASCII
// case. Values are kept as the text after "=", so types this library does
// not read (binary, multi-string, qword...) survive a rewrite unchanged.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lib2 {

struct RegValue {
  std::string name;  // empty: the key's default value ("@")
  std::string raw;   // the text after "=", continuation lines joined
};

struct RegKey {
  std::string path;  // full path, root name first ("HKEY_CURRENT_USER\Software")
  std::vector<RegValue> values;
};

// A value as this library reads it.
struct RegData {
  enum Kind { STRING, EXPAND, DWORD, OTHER } kind = OTHER;
  std::string text;     // STRING and EXPAND (Windows-1252)
  uint32_t dword = 0;   // DWORD
};

bool iequal(std::string_view a, std::string_view b);

class RegFile {
 public:
  // Reads the text of a file (UTF-16LE with its byte-order mark, or 8-bit).
  // Empty text gives an empty file. False when the text is not a .reg file.
  bool Parse(std::string_view text);
  std::string Serialize() const;

  const RegKey* Find(std::string_view path) const;
  // The key and, when missing, its parents; created keys go to the end.
  RegKey& Ensure(std::string_view path);
  // True when the key is listed or lies above a listed key.
  bool Exists(std::string_view path) const;
  // The names of the direct subkeys, sorted without regard to case.
  std::vector<std::string> Children(std::string_view path) const;
  // Removes the key and every key below it; false when none was there.
  bool Remove(std::string_view path);
  // The key and the keys below it, as a file of their own.
  RegFile Subtree(std::string_view path) const;

  static RegData Decode(const std::string& raw);
  static std::string EncodeString(std::string_view text);
  static std::string EncodeExpand(std::string_view text);
  static std::string EncodeDword(uint32_t v);

  std::vector<RegKey> keys;
};

}  // namespace lib2
