// The user command table.
#include "user_commands.h"

#include <cstring>
#include <initializer_list>

#include "xlib/x_mem.h"

namespace {

// One slot of the table. An id of -1 marks it free; a real id with a null function marks a
// reserved slot. The slot owns its texts, which come from x_malloc and go back through free_texts.
struct Entry {
  int id;
  char* function;
  char* status;
  char* tooltip;
  char* text;
  char* extra;
  char* bitmap;
};

Entry g_userCommands[USER_COMMAND_SLOTS];
bool g_initialised = false;

// Lengths without the terminator. A status of 253 bytes plus the added "\n" and the zero makes
// 255, the buffer size GetUserCommandStatus asks for.
enum { FUNCTION_MAX = 78, STATUS_MAX = 253, TEXT_MAX = 255 };

// Static storage starts with id 0, which would not count as free, so every entry point that may
// write the table calls this first.
void init_table() {
  if (g_initialised) return;
  for (Entry& e : g_userCommands) e = Entry{-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  g_initialised = true;
}

// The pointers are cleared so that freeing a slot twice does no harm. The id is left alone; a
// caller that empties the slot sets it to -1 itself.
void free_texts(Entry& e) {
  for (char** p : {&e.function, &e.status, &e.tooltip, &e.text, &e.extra, &e.bitmap}) {
    x_free(*p);
    *p = nullptr;
  }
}

// A copy of at most `max` bytes of text (plus `suffix`); null for null text.
// *failed is set when memory runs out.
char* copy_text(const char* text, size_t max, const char* suffix, bool* failed) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  if (n > max) n = max;
  size_t s = suffix ? std::strlen(suffix) : 0;
  char* out = static_cast<char*>(x_malloc(n + s + 1));
  if (!out) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(out, text, n);
  if (s) std::memcpy(out + n, suffix, s);
  out[n + s] = 0;
  return out;
}

void copy_out(char* dst, const char* src, size_t size) {
  if (!dst) return;
  if (!src) src = "";
  // strncpy fills the rest of the buffer with zeros, so dst must really have size bytes even for a
  // short text.
  std::strncpy(dst, src, size - 1);
  dst[size - 1] = 0;
}

// The name cut at the first "(" into buf (FUNCTION_MAX + 1 bytes).
void cut_name(const char* function, char* buf) {
  // "Plot(1,2)" becomes "Plot"; "(1)" becomes the empty name, which DefineUserCommand takes as a
  // removal.
  size_t n = std::strcspn(function, "(");
  if (n > FUNCTION_MAX) n = FUNCTION_MAX;
  std::memcpy(buf, function, n);
  buf[n] = 0;
}

int find_by_name(const char* name, int* id) {
  for (int i = 0; i < USER_COMMAND_SLOTS; ++i) {
    const Entry& e = g_userCommands[i];
    // An entry without a function (a reserved id) names nothing.
    if (e.id != -1 && e.function && std::strcmp(e.function, name) == 0) {
      if (id) *id = e.id;
      // Counted from 1, so that 0 can mean not found. find_by_id counts from 0 and uses -1 for
      // that.
      return i + 1;
    }
  }
  if (id) *id = -1;
  return 0;
}

// Called with -1 this finds the first free slot.
int find_by_id(int id) {
  for (int i = 0; i < USER_COMMAND_SLOTS; ++i)
    if (g_userCommands[i].id == id) return i;
  return -1;
}

// First slot holding a defined command with this id.
int find_defined(int id) {
  for (int i = 0; i < USER_COMMAND_SLOTS; ++i)
    if (g_userCommands[i].id == id && g_userCommands[i].function) return i;
  return -1;
}

}  // namespace

int AllocUserCommandId() {
  init_table();
  // Starting at 256 keeps slot 0 out, so the result 0 can only mean a full range. The first id
  // given in an empty table is 40256.
  for (int i = 256; i < USER_COMMAND_SLOTS; ++i) {
    if (g_userCommands[i].id != -1) continue;
    g_userCommands[i].id = USER_COMMAND_FIRST + i;
    return i;
  }
  return 0;
}

int DefineUserCommand(int id, const char* function, const char* tooltip, const char* status, const char* text,
                      const char* extra, const char* bitmap) {
  if (!function) return 0;
  init_table();
  char name[FUNCTION_MAX + 1];
  cut_name(function, name);
  if (id == -1) {
    // A hit writes the found id into id; a miss leaves -1 there, and a slot is reserved, such as
    // 300 for id 40300.
    if (!find_by_name(name, &id)) {
      int slot = AllocUserCommandId();
      if (!slot) return 0;
      id = USER_COMMAND_FIRST + slot;
    }
  }
  if (!name[0]) {  // removal
    int slot = find_by_id(id);
    if (slot < 0) return 0;
    g_userCommands[slot].id = -1;
    free_texts(g_userCommands[slot]);
    return slot + 1;
  }
  // The entry holding this id (a slot reserved for it included) is filled
  // before a free one, so that an id never lives in two entries.
  int slot = find_by_id(id);
  if (slot < 0) {
    // A given id need not match its slot: 40005 defined first in an empty table lands in slot 0.
    slot = find_by_id(-1);
    if (slot < 0) return 0;
  }
  Entry& e = g_userCommands[slot];
  free_texts(e);
  bool failed = false;
  // The new texts are gathered aside, so one check after all copies covers every failed
  // allocation. The old texts are gone by then, which is why a failure frees the slot.
  Entry n{id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  n.function = copy_text(name, FUNCTION_MAX, nullptr, &failed);
  n.status = copy_text(status, STATUS_MAX, "\n", &failed);
  n.tooltip = copy_text(tooltip, TEXT_MAX, nullptr, &failed);
  n.text = copy_text(text, TEXT_MAX, nullptr, &failed);
  n.extra = copy_text(extra, TEXT_MAX, nullptr, &failed);
  n.bitmap = copy_text(bitmap, TEXT_MAX, nullptr, &failed);
  if (failed) {
    free_texts(n);
    e.id = -1;
    return 0;
  }
  e = n;
  return slot + 1;
}

int GetUserCommandFunction(int id, char* buffer) {
  init_table();
  int slot = find_defined(id);
  if (slot < 0) {
    int reserved = find_by_id(id);
    if (reserved >= 0) buffer[0] = 0;  // an entry without a name gives an empty buffer
    return 0;
  }
  copy_out(buffer, g_userCommands[slot].function, FUNCTION_MAX + 1);
  return slot + 1;
}

int FindUserCommand(const char* function, int* id) {
  if (!g_initialised || !function) return 0;
  char name[FUNCTION_MAX + 1];
  cut_name(function, name);
  return find_by_name(name, id);
}

int FindUserCommandText(const char* function, int* id, const char** text) {
  if (!g_initialised || !function) return 0;
  int pos = find_by_name(function, id);
  // The text belongs to the table and lasts until the entry is redefined, removed or reset.
  if (text) *text = pos ? g_userCommands[pos - 1].text : nullptr;
  return pos;
}

int GetUserCommandStatus(int id, char* buffer) {
  init_table();
  buffer[0] = 0;
  int slot = find_defined(id);
  if (slot < 0 || !g_userCommands[slot].status) return 0;
  copy_out(buffer, g_userCommands[slot].status, STATUS_MAX + 2);
  return 1;
}

const char* GetUserCommandTooltip(int position) {
  if (!g_initialised || position < 1 || position > USER_COMMAND_SLOTS) return nullptr;
  // Position 1 is slot 0 here, whereas GetUserCommandEntry takes 0 for the same entry.
  return g_userCommands[position - 1].tooltip;
}

int GetUserCommandEntry(int position, int* id, char* function, char* status, char* tooltip, char* text,
                        char* extra, char* bitmap) {
  init_table();
  if (position < 0 || position >= USER_COMMAND_SLOTS) {
    if (id) *id = -1;
    for (char* p : {function, status, tooltip, text, extra, bitmap})
      if (p) p[0] = 0;
    return 0;
  }
  const Entry& e = g_userCommands[position];
  if (id) *id = e.id;
  copy_out(function, e.function, FUNCTION_MAX + 1);
  copy_out(status, e.status, TEXT_MAX + 1);
  copy_out(tooltip, e.tooltip, TEXT_MAX + 1);
  copy_out(text, e.text, TEXT_MAX + 1);
  copy_out(extra, e.extra, TEXT_MAX + 1);
  copy_out(bitmap, e.bitmap, TEXT_MAX + 1);
  return 1;
}

void ResetUserCommands() {
  if (!g_initialised) return;
  for (Entry& e : g_userCommands) free_texts(e);
  // The ids can stay as they are, because clearing the flag makes init_table rewrite every slot at
  // the next use.
  g_initialised = false;
}
