// Text files as scripts read them (private to lm_lib): a file records no
// code page, so its text is UTF-8 when the whole text is well-formed UTF-8
// holding a non-ASCII character, and Windows-1252 otherwise. Either way the
// reader hands out Windows-1252, chunk by chunk.
#pragma once
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "xlib/x_crossing.h"

#include "lm_lib/lmlib_export.h"

namespace lmlib {

// Opens a file of text to be read (FileToField, ReadSignalAscii) without
// ever waiting to open it: a FIFO no program writes to is refused at once
// (a FIFO whose writer is there is read as it comes, and a signal ends
// that wait), and so is a folder; a device is read as it comes. Null, with
// *why saying why ("it is a FIFO no program writes to", "it is a folder,
// not a file") or null for the system's reasons, in errno.
LMLIB_API FILE* open_text_file(const std::string& path, const char** why);

class LMLIB_API TextFile {
 public:
  // Takes over `f` (closed with the object). The text ends at the end of
  // the file or at a zero byte, and with `eof_mark_ends` also at the byte
  // 26; what follows is no part of the text and is not looked at.
  TextFile(FILE* f, bool eof_mark_ends);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Up to n bytes (n >= 4) of Windows-1252 text into buf; 0 at the end of
  // the file. A UTF-8 text loses its byte-order mark, and a character that
  // Windows-1252 lacks becomes 0x1A (shown as '?'; lost() tells the first),
  // or a plain '?' where byte 26 ends the text.
  // A Windows-1252 text (any text that is
  // not UTF-8 as a whole) comes as its bytes are.
  size_t Read(char* buf, size_t n);
  // True once the text is known to be UTF-8. The choice is made at the
  // first non-ASCII byte, by a look at the rest of the file (the reading
  // then goes on where it was); an ASCII text needs none.
  bool utf8() const { return kind_ == Kind::utf8; }
  // The first character of the text read so far that Windows-1252 lacks,
  // with its line; empty when none.
  const std::optional<xtext::Lost>& lost() const { return lost_; }

 private:
  enum class Kind { unknown, bytes, utf8 };
  size_t Raw(char* buf, size_t n);
  bool RestIsUtf8(const char* p, size_t n);
  size_t Convert(char* buf, size_t n, bool last);

  FILE* f_;
  bool eof_mark_;
  Kind kind_ = Kind::unknown;
  bool at_start_ = true;   // nothing read yet (where a byte-order mark may stand)
  std::string carry_;      // a UTF-8 sequence cut at the end of a chunk
  std::string held_;       // the rest of a file that cannot seek back, read while deciding
  size_t held_at_ = 0;
  bool failed_ = false;              // a read failed: the text ended there
  int line_ = 1;                     // the line being read (UTF-8 texts)
  std::optional<xtext::Lost> lost_;  // the first character lost
};

}  // namespace lmlib
