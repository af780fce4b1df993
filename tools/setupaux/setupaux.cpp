// setupaux: the installer's path helpers (see the header).
#include "setupaux.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The arguments of the last call, as the installer gave them.
void* g_parent = nullptr;
int g_stringSize = 0;
char* g_variables = nullptr;
void** g_stack = nullptr;

void remember(void* parent, int string_size, char* variables, void** stack) {
  g_parent = parent;
  g_stringSize = string_size;
  g_variables = variables;
  g_stack = stack;
}

bool usable() { return g_variables && g_stringSize >= 1; }

// The slot's address, or null for a number outside the table.
char* slot(int i) {
  if (!usable() || i < 0 || i >= SETUPAUX_SLOTS) return nullptr;
  return g_variables + size_t(i) * size_t(g_stringSize);
}

// The slot's text: up to its zero or the slot's end.
std::string read_slot(int i) {
  const char* s = slot(i);
  if (!s) return {};
  return std::string(s, strnlen(s, size_t(g_stringSize)));
}

// Writes the text with its zero: at most string size - 1 bytes of it, the
// way the installer keeps every text of its own, cut before a character
// rather than inside one.
void write_slot(int i, const std::string& text) {
  char* s = slot(i);
  if (!s) return;
  size_t n = std::min(text.size(), size_t(g_stringSize) - 1);
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(s, text.data(), n);
  s[n] = 0;
}

// The folder part of a path with its "/", or empty without one.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The running program's path, read whole however long it is.
std::string program_path() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (size_t(n) < buf.size()) return buf.substr(0, size_t(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

extern "C" void GetModulePath(void* parent, int string_size, char* variables, void** stack) {
  remember(parent, string_size, variables, stack);
  if (!usable()) return;
  write_slot(0, folder_of(program_path()));
}

extern "C" void StripFileNameFromPath(void* parent, int string_size, char* variables, void** stack) {
  remember(parent, string_size, variables, stack);
  if (!usable()) return;
  write_slot(1, folder_of(read_slot(1)));
}
