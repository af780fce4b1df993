// Conversion between Windows-1252 (the interpreter's strings) and UTF-8 (the
// terminal and the host's file names).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "xlib/x_file.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_crossing.h"
#include "xlib/x_utf8.h"

#include "ql_internal.h"

namespace ql {

// Both directions go through the base runtime's one table: the five bytes
// Windows-1252 leaves unassigned are the C1 controls of the same number.
std::string cp1252_to_utf8(const char* s, size_t n) {
  std::string out;
  out.reserve(n);
  char buf[4];
  for (size_t i = 0; i < n; ++i)
    out.append(buf, x_utf8_encode(x_cp1252_to_unicode(static_cast<unsigned char>(s[i])), buf));
  return out;
}

// Characters that Windows-1252 cannot hold become 0x1A (shown as '?');
// malformed bytes are taken as Windows-1252 already.
std::string utf8_to_cp1252(const char* s, size_t n) {
  return xtext::to_script(xtext::SystemText::of_utf8(std::string(s, n))).bytes();
}

std::string script_file_text(const char* bytes, size_t n, std::optional<xtext::Lost>* lost) {
  return xtext::outside_to_script(std::string_view(bytes, n), lost).bytes();
}

std::optional<xtext::SystemName> system_file_name(const char* function, const char* name) {
  return xtext::name_for(function, xtext::ScriptText::of_bytes(name));
}

bool read_script_file(const char* path, std::string& text, std::optional<xtext::Lost>* lost, const char** why,
                      ScriptFileKinds kinds) {
  text.clear();
  if (why) *why = nullptr;
  if (!path) return false;
  // Read through the descriptor: a signal that asks to stop cuts a wait on
  // a pipe's writer short there, where a stream would hand over the bytes
  // it had and wait again on the next call.
  int fd = -1;
  struct stat st;
  if (kinds == ScriptFileKinds::pipes && stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
    do {
      fd = open(path, O_RDONLY | O_CLOEXEC);  // waits for the FIFO's writer
    } while (fd < 0 && x_interrupt_retry(errno));
  } else if (kinds == ScriptFileKinds::written_pipes) {
    fd = x_file_open_input(path, why);
  } else {
    fd = x_file_open_regular(path, why);
  }
  if (fd < 0) return false;
  std::string bytes;
  char buf[65536];
  bool ok = true;
  for (;;) {
    // A request to stop ends the read between two chunks of a writer that
    // never pauses as much as in a wait for a slow one; the interrupt it
    // becomes takes the request (ql_abort).
    const ssize_t got = x_read_or_stop(fd, buf, sizeof buf);
    if (got > 0) {
      bytes.append(buf, size_t(got));
      continue;
    }
    if (got == 0) break;
    ok = false;
    break;
  }
  const int code = errno;
  close(fd);
  errno = code;
  // Old Windows editors end a file with the DOS end-of-file mark (0x1A)
  // after its last line, and files kept in 128-byte records pad the last
  // one with marks: the run of marks that ends the file ends the script. A
  // 0x1A anywhere else is the file's own byte (a syntax error outside a
  // string), and a character lost in the conversion below is no mark: only
  // the file's last bytes count, before any conversion.
  while (!bytes.empty() && bytes.back() == xtext::kLacking) bytes.pop_back();
  if (ok) text = script_file_text(bytes.data(), bytes.size(), lost);
  return ok;
}

}  // namespace ql

namespace {
char* to_block(const std::string& s) {
  auto* p = static_cast<char*>(x_malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}
}  // namespace

char* ql_utf8_to_cp1252(const char* text) {
  if (!text) return nullptr;
  return to_block(ql::utf8_to_cp1252(text, std::strlen(text)));
}
char* ql_cp1252_to_utf8(const char* text) {
  if (!text) return nullptr;
  return to_block(ql::cp1252_to_utf8(text, std::strlen(text)));
}
