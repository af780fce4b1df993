// Growable byte strings.
#include "xlib/x_string.h"
#include "xlib/x_mem.h"

#include <cstring>

namespace {
// Makes room for `need` bytes plus the terminator; doubles to keep appends cheap.
bool reserve(x_string* s, size_t need) {
  // With need + 1 at most half the range of size_t, the doubling below cannot wrap around and loop
  // forever.
  if (need >= size_t(-1) / 2) return false;
  if (need + 1 <= s->allocated) return true;
  // An empty string asked for 40 bytes goes 16, 32, 64, as 41 are needed with the terminator.
  size_t cap = s->allocated ? s->allocated : 16;
  while (cap < need + 1) cap *= 2;
  auto* p = static_cast<char*>(x_realloc(s->data, cap));
  if (!p) return false;
  s->data = p;
  s->allocated = cap;
  return true;
}
}  // namespace

// Only sets room aside; len stays 0. Even a request for 0 bytes gets a block, so data can hold the
// terminator.
x_string* x_string_new_len(size_t reserve_bytes) {
  auto* s = static_cast<x_string*>(x_malloc(sizeof(x_string)));
  if (!s) return nullptr;
  *s = x_string{nullptr, 0, 0};
  if (!reserve(s, reserve_bytes)) {
    x_free(s);
    return nullptr;
  }
  s->data[0] = '\0';
  return s;
}

x_string* x_string_new(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  x_string* s = x_string_new_len(n);
  if (s && n) x_string_append_len(s, text, n);  // room is reserved: cannot fail
  return s;
}

int x_string_append_len(x_string* s, const char* bytes, size_t n) {
  if (!s || (!bytes && n)) return 0;
  // Appending a piece of the string itself must survive the block moving.
  bool inside = s->data && bytes >= s->data && bytes < s->data + s->allocated;
  size_t offset = inside ? size_t(bytes - s->data) : 0;
  // Subtracting first means s->len + n is only computed once it is known not to overflow.
  if (n > size_t(-1) / 2 - s->len || !reserve(s, s->len + n)) return 0;
  if (inside) bytes = s->data + offset;
  if (n) std::memmove(s->data + s->len, bytes, n);
  s->len += n;
  s->data[s->len] = '\0';
  return 1;
}

// A zero byte is appended and counted like any other, so len can exceed what strlen finds.
int x_string_append_c(x_string* s, char c) { return x_string_append_len(s, &c, 1); }

int x_string_append(x_string* s, const char* text) {
  return x_string_append_len(s, text, text ? std::strlen(text) : 0);
}

// Growing fills the new bytes with zeros; shrinking keeps the block and only moves the end.
int x_string_set_size(x_string* s, size_t n) {
  if (!s) return 0;
  if (n > s->len) {
    if (!reserve(s, n)) return 0;
    std::memset(s->data + s->len, 0, n - s->len);
  }
  s->len = n;
  s->data[n] = '\0';
  return 1;
}

// The struct goes in either case. With free_data 0 the caller gets the bytes and must release
// them.
char* x_string_free(x_string* s, int free_data) {
  if (!s) return nullptr;
  char* data = s->data;
  x_free(s);
  if (free_data) {
    x_free(data);
    return nullptr;
  }
  return data;
}
