// Numbers in text files, read alike by every kvdata command: as strtod reads
// them (NaN and infinities included, as the script functions read text
// files), with a UTF-8 byte-order mark before the first line skipped.
#pragma once
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "xlib/x_atomic.h"
#include "xlib/x_mem.h"
#include "xlib/x_regular.h"

namespace kvdata {

// "PATH is no regular file: it is a FIFO" (or a device, a socket, a folder)
// for an input that is there but no regular file, asked before it is
// opened: a FIFO would wait for a writer, a device might never end. ""
// otherwise (a missing file is said by its reader).
inline std::string not_an_input_file(const std::string& path) { return x_not_regular_input(path.c_str()); }

// The whole text of an input: a regular file, or a pipe or FIFO a program
// writes to (`cat d.txt | kvdata ... /dev/stdin`, a shell's <(...)), read
// to its end. False with *why the refusal of one that is none ("PATH is no
// regular file: it is a FIFO no program writes to", a device, a socket, a
// folder), or with *why empty and errno set when the system could not open
// or read it, which the caller says in its own words.
inline bool read_input_text(const std::string& path, std::string* text, std::string* why) {
  why->clear();
  x_error* refused = nullptr;
  size_t n = 0;
  char* bytes = x_read_input(path.c_str(), &n, &refused);
  if (!bytes) {
    const int code = x_error_get_code(refused);
    if (code == EINVAL || code == EISDIR || code == EPIPE) *why = x_error_get_message(refused);
    x_error_free(refused);
    errno = code;
    return false;
  }
  text->assign(bytes, n);
  x_free(bytes);
  return true;
}

// Drops a UTF-8 byte-order mark from the front of a file's first line.
inline void skip_byte_order_mark(std::string* line) {
  if (line->compare(0, 3, "\xEF\xBB\xBF") == 0) line->erase(0, 3);
}

// The shared writers' refusal of an output, in their words ("PATH cannot
// be written: it is a FIFO, not a regular file, and is left as it is",
// "PATH cannot be written: it is a folder", a read-only file, another user's file in a sticky
// folder), asked before anything is made; "" when nothing speaks against it.
inline std::string refused_output(const std::string& path) {
  x_error* refused = nullptr;
  if (x_atomic_may_replace(path.c_str(), &refused)) return "";
  std::string said = x_error_get_message(refused);
  x_error_free(refused);
  return said;
}

// "cannot write PATH", or the shared writers' refusal with its reason
// when they refuse the path, for a writer that failed.
inline std::string cannot_write(const std::string& path) {
  std::string why = refused_output(path);
  return why.empty() ? "cannot write " + path : why;
}

enum class NumberText { kNumber, kNone, kOutOfRange };

// The number at the front of `s`; *end goes past it. kNone when no number
// starts there; kOutOfRange for one too large for a double (1e400), which
// strtod would turn into an infinity that the file does not hold. A number
// too small (1e-400) is the nearest double, as strtod gives it.
inline NumberText read_number(const char* s, double* v, char** end) {
  errno = 0;
  *v = std::strtod(s, end);
  if (*end == s) return NumberText::kNone;
  if (errno == ERANGE && std::isinf(*v)) return NumberText::kOutOfRange;
  return NumberText::kNumber;
}

// A token as messages quote it: a long one cut to its first 32 bytes (not
// inside a UTF-8 character) followed by "...", so that a number of 100,000
// digits makes a line of a message, not 100 KB.
inline std::string quoted_token(const std::string& s) {
  constexpr size_t kShown = 32;
  if (s.size() <= kShown) return s;
  size_t n = kShown;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n) + "...";
}

// A whole text as one number (nothing after it); false when it is none or
// out of range.
inline bool whole_number(const std::string& s, double* v) {
  char* end = nullptr;
  return !s.empty() && read_number(s.c_str(), v, &end) == NumberText::kNumber && *end == '\0';
}

}  // namespace kvdata
