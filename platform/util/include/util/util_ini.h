// Ini files read and written by the rules of the Windows private-profile
// functions, so that files made there read the same here and the lines we do
// not touch stay byte for byte.
//
// Reading rules: section and key names are compared without regard to ASCII
// case; blanks and tabs around names and values are trimmed; a value enclosed
// in a pair of equal quotes (' or ") loses them; only the first section of a
// name counts, and in it the first line of a key. Lines before the first
// section, blank lines and comments (";" first) are kept but never found.
// A UTF-8 byte-order mark at the start is kept and skipped.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "util/util_export.h"

namespace util {

class UTIL_API IniFile {
 public:
  IniFile() = default;
  // Any byte sequence is an ini text: parsing cannot fail.
  explicit IniFile(std::string_view text);

  // What a file is loaded for: only read, or read to be written again.
  enum class Use { read, rewrite };
  // Reads a file. A missing file gives an empty object and true (it is an
  // empty profile); any other failure to read gives false. To be read, a
  // FIFO (a pipe handed over as /dev/stdin) is read to its end without ever
  // waiting to be opened: one without a writer reads as an empty file at
  // once. A device or socket is no ini file and is not opened (a device
  // might never end): false, errno EINVAL. To be rewritten, anything but a
  // regular file is refused so, said as the write would say it.
  bool Load(const std::string& path, Use use = Use::read);
  // The bytes Load would read, by the same rules, without making lines of
  // them (an editor of a large file that keeps most of it as it is).
  static bool LoadText(const std::string& path, Use use, std::string* text);
  // Writes a whole text as Save writes one.
  static bool SaveText(const std::string& path, std::string_view text);
  // What a line is to the reader: a section header (its name), an entry
  // (key, raw value behind "=", trimmed) or anything else (blank, comment).
  struct LineParts {
    enum Kind { other, header, entry } kind = other;
    std::string_view name, value;
    bool has_eq = false;
  };
  static LineParts ParseLine(std::string_view line);
  // Names compared as the reader compares them (trimmed, ASCII case ignored).
  static bool SameName(std::string_view a, std::string_view b);
  // Whether SetString takes the names and value (see there).
  static bool Settable(std::string_view section, std::string_view key, std::string_view value);
  // Writes the text through a temporary file renamed over `path`; false
  // (errno set) leaves the old file as it was. A file its user may not
  // write, and anything but a regular file, is refused as every file
  // replaced whole refuses it.
  bool Save(const std::string& path) const;
  // The last failure of Load or Save on this thread in words, naming the
  // file and saying why ("PATH cannot be written: it is read-only").
  static const std::string& LastFailure();
  // The whole text, as it would be saved.
  std::string Text() const;

  // The value of a key, trimmed and unquoted; nullopt when the section or key
  // is missing. A key line without "=" has the empty value.
  std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
  // The same trimmed but with its quotes kept, for formats where a quoted
  // value means something else than the same text unquoted.
  std::optional<std::string> GetRawString(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // Section names in file order, each name once (its first spelling).
  std::vector<std::string> SectionNames() const;
  // The lines of the section's entries as the section listing of the private-
  // profile functions gives them: "key=value" with both trimmed and quotes
  // kept, a line without "=" trimmed; blank and comment lines left out.
  // nullopt when the section is missing.
  std::optional<std::vector<std::string>> SectionLines(std::string_view section) const;
  // Key names of the section in file order, each once.
  std::vector<std::string> Keys(std::string_view section) const;

  // Sets a key: the first line of the key gets the new value (keeping the
  // key's spelling in the file); a missing key goes behind the section's last
  // entry, a missing section to the end. False, changing nothing, for names
  // or values that would not read back as given: a line break anywhere, "]"
  // in a section name, "=" in a key, an empty key.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);
  // Removes the first line of the key; false when there is none.
  bool RemoveKey(std::string_view section, std::string_view key);
  // Removes the first section of the name with all its lines; false when
  // there is none.
  bool RemoveSection(std::string_view section);

 private:
  struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n", "\r" or "" (last line)
  };
  // Index range [begin, end) of the lines of the first section of the name,
  // begin being its header line; nullopt when missing.
  std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const;
  std::optional<size_t> FindKey(size_t begin, size_t end, std::string_view key) const;
  void Insert(size_t at, std::string text);
  std::string DefaultEol() const;

  std::string bom_;
  std::vector<Line> lines_;
};

// The private-profile operations on a file, each reading the file anew.
// Reads of a file that cannot be read behave as reads of an empty file.
UTIL_API std::optional<std::string> ini_read_string(const std::string& path, std::string_view section,
                                           std::string_view key);
UTIL_API std::vector<std::string> ini_read_section_names(const std::string& path);
UTIL_API std::optional<std::vector<std::string>> ini_read_section(const std::string& path,
                                                         std::string_view section);
// Writes like WritePrivateProfileString: a null key removes the section, a
// null value removes the key, else the key is set. True on success, also when
// a removal found nothing to remove (the file is then not rewritten). False
// when the file exists but cannot be read (it is not overwritten), the names
// are refused (IniFile::SetString) or the write fails (the old file stays).
UTIL_API bool ini_write_string(const std::string& path, std::string_view section, const char* key,
                      const char* value);

// Ini files may hold lines of two encodings (the desktop's UTF-8 beside a
// Windows program's Windows-1252): each line is UTF-8 when it is well-formed
// UTF-8 with a non-ASCII byte, else Windows-1252. A line written into a text
// uses Windows-1252 when the text holds Windows-1252 and no UTF-8 (and no
// byte-order mark), else UTF-8 (ASCII-only and empty texts included).
UTIL_API bool ini_line_is_utf8(std::string_view line);
UTIL_API bool ini_writes_cp1252(std::string_view text);
// A value read from an ini file as UTF-8, by its own bytes.
UTIL_API std::string ini_value_as_utf8(const std::string& value);
// A UTF-8 value as the file's encoding wants it: Windows-1252 for a file
// that ini_writes_cp1252 says so when every character has a byte there,
// else unchanged (a character Windows-1252 lacks is never lost).
UTIL_API std::string ini_value_for_file(const std::string& utf8_value, bool file_cp1252);

// The folder of the user's settings: $XDG_CONFIG_HOME/korvane, else
// $HOME/.config/korvane. Bare ini file names are taken to be in it.
UTIL_API std::string util_config_dir();
// A file name without a folder ("a.ini") names a file in util_config_dir();
// any other path is returned unchanged.
UTIL_API std::string ini_resolve_path(std::string_view file);
// Creates util_config_dir() with its parents when missing; true when it exists.
UTIL_API bool util_make_config_dir();

}  // namespace util
