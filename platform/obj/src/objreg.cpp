// The script object registry: types by number and name, handles to native objects.
#include "obj/objreg.h"
#include "obj/objreg_names.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "xlib/x_alloc.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace {

// Two tables behind one mutex: registered types in a vector and live handles in an ordered map. A
// handle stores its type's number, not a pointer, and the type is looked up again at each use, so
// a type may be registered after its handles and a replaced callback takes effect at the next
// call. Dispatch copies callback and object under the lock, releases it, and only then calls.
// Refusal reasons and handed-over handles lie outside the lock in thread-local storage, so they
// must be collected on the thread that left them, a reason before that thread's next dispatch.
struct Type {
  int id;
  char name[OBJREG_TYPE_NAME_SIZE];
  ObjClassCallback callback;
};

// Has no destructor: copying an entry copies the bare name pointer, and erasing one frees nothing.
// Whoever removes an entry or replaces its name must free the old text.
struct Entry {
  int type = 0;
  void* object = nullptr;
  char* name = nullptr;  // x_malloc'ed, or null
  bool detached = false;
  int options = 0;
  int value = 0;
};

using EntryMap = std::map<int, Entry, std::less<int>, xlib::XAlloc<std::pair<const int, Entry>>>;

struct Registry {
  std::mutex lock;
  std::vector<Type, xlib::XAlloc<Type>> types;  // registration order
  EntryMap handles;
  int last = 0;  // the last handle number given out

  // Call with the lock held, and drop the result before releasing it: a later registration can
  // move the vector's records.
  const Type* type_by_id(int id) const {
    for (const Type& t : types)
      if (t.id == id) return &t;
    return nullptr;
  }
  const Type* type_by_name(const char* name) const {
    if (!name) return nullptr;
    for (const Type& t : types)
      if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
  }
  // The caller holds the lock; the pointer is good until this handle is erased.
  Entry* entry(int handle) {
    if (handle <= 0) return nullptr;
    auto it = handles.find(handle);
    return it == handles.end() ? nullptr : &it->second;
  }
  // The next free number: counts up, and only after the counter ran out
  // does it search for a gap, so stale handles stay dead as long as possible.
  int fresh_number() {
    // Once the counter stands at INT_MAX it stays there, and each later call searches from 1. The
    // map is sorted, so the first key that differs from n marks a gap: with 1, 2 and 4 live, the
    // loop stops at 4 and gives 3.
    if (last < INT_MAX) return ++last;
    int n = 1;
    for (const auto& [h, e] : handles) {
      if (h != n) break;
      ++n;
    }
    return n > 0 ? n : 0;
  }
};

Registry& registry() {
  static Registry* r = new Registry;  // used until the very end of the process
  return *r;
}

void copy_out(char* buf, size_t size, const char* text) {
  if (buf && size) x_str_ncpy(buf, text ? text : "", size);
}

}  // namespace

// ---- types

int objreg_register_type(int type, const char* name, ObjClassCallback callback) {
  // A name of 80 characters or more is refused, not cut, because a shortened name could no longer
  // be found by exact comparison.
  if (type <= 0 || !name || !*name || std::strlen(name) >= OBJREG_TYPE_NAME_SIZE) return 0;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  const Type* by_id = r.type_by_id(type);
  const Type* by_name = r.type_by_name(name);
  if (by_id || by_name) {
    // Both lookups must end at the same record. With 4 registered as "OBJ_LAYER", offering 4 as
    // "OBJ_PAGE" finds a record by number but a different one, or none, by name, and is refused.
    if (by_id != by_name) return 0;  // number and name belong to different types
    const_cast<Type*>(by_id)->callback = callback;
    return 1;
  }
  Type t{type, {}, callback};
  x_str_ncpy(t.name, name, sizeof t.name);
  try {
    r.types.push_back(t);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int objreg_find_type(const char* name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  const Type* t = r.type_by_name(name);
  return t ? t->id : 0;
}

int objreg_get_type_name_of(int type, char* buf, size_t size) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  const Type* t = r.type_by_id(type);
  copy_out(buf, size, t ? t->name : "");
  return t != nullptr;
}

ObjClassCallback objreg_get_type_callback(int type) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  const Type* t = r.type_by_id(type);
  return t ? t->callback : nullptr;
}

int objreg_type_count(void) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  return int(r.types.size());
}

int objreg_type_at(int index) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  return index >= 0 && size_t(index) < r.types.size() ? r.types[size_t(index)].id : 0;
}

// ---- handles

int objreg_create_handle(int type, void* object, const char* name) {
  if (type <= 0) return 0;
  char* copy = nullptr;
  // Copied before the lock is taken, so the allocation does not hold up other threads.
  if (name && !(copy = x_str_dup(name))) return 0;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  // The number is used up even if the insertion below fails; the counter is not set back.
  int h = r.fresh_number();
  if (h <= 0) {
    x_free(copy);
    return 0;
  }
  try {
    Entry e;
    e.type = type;
    e.object = object;
    e.name = copy;
    r.handles.emplace(h, e);
  } catch (const std::bad_alloc&) {
    x_free(copy);
    return 0;
  }
  return h;
}

namespace {
// Atomic so that it can be read without the registry's lock. It also counts setting an equal name
// and destroying a nameless handle; creating a named handle does not count.
std::atomic<unsigned long long> g_name_changes{0};
}  // namespace

unsigned long long objreg_name_changes(void) { return g_name_changes.load(); }

int objreg_destroy_handle(int handle) {
  Registry& r = registry();
  char* name;
  {
    std::lock_guard<std::mutex> g(r.lock);
    Entry* e = r.entry(handle);
    if (!e) return 0;
    // Fetched before the erase, which would lose the only pointer to the text.
    name = e->name;
    r.handles.erase(handle);
    ++g_name_changes;
  }
  x_free(name);
  return 1;
}

void* objreg_lookup(int handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  return e ? e->object : nullptr;
}

void* objreg_lookup_typed(int handle, const char* type_name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  const Type* t = r.type_by_name(type_name);
  return e && t && t->id == e->type ? e->object : nullptr;
}

int objreg_get_type(int handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  return e ? e->type : 0;
}

int objreg_get_type_name(int handle, char* buf, size_t size) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  const Type* t = e ? r.type_by_id(e->type) : nullptr;
  copy_out(buf, size, t ? t->name : "");
  return e != nullptr;
}

int objreg_set_name(int handle, const char* name) {
  char* copy = nullptr;
  if (name && !(copy = x_str_dup(name))) return 0;
  Registry& r = registry();
  char* old;
  {
    std::lock_guard<std::mutex> g(r.lock);
    Entry* e = r.entry(handle);
    if (!e) {
      x_free(copy);
      return 0;
    }
    old = e->name;
    // The old text can be freed after the lock is released, since readers copy names out under the
    // lock and never keep the pointer.
    e->name = copy;
    ++g_name_changes;
  }
  x_free(old);
  return 1;
}

int objreg_get_name(int handle, char* buf, size_t size) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  copy_out(buf, size, e ? e->name : "");
  return e != nullptr;
}

int objreg_set_detached(int handle, int flag) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  if (!e) return 0;
  e->detached = flag != 0;
  return 1;
}

int objreg_is_detached(int handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  return e && e->detached;
}

int objreg_set_options(int handle, int value) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  if (!e) return 0;
  e->options = value;
  return 1;
}

int objreg_get_options(int handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  return e ? e->options : 0;
}

int objreg_set_value(int handle, int value) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  if (!e) return 0;
  e->value = value;
  return 1;
}

int objreg_get_value(int handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Entry* e = r.entry(handle);
  return e ? e->value : 0;
}

int objreg_find_handle(const void* object) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  // Walks all handles in ascending order, detached ones included, so the cost grows with their
  // number.
  for (const auto& [h, e] : r.handles)
    if (e.object == object) return h;
  return 0;
}

int objreg_next_handle(int type, int after) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  // Searches by number and keeps no iterator between calls, so `after` need not exist any more:
  // with 5 and 9 attached, destroying 5 and passing 5 still gives 9.
  for (auto it = r.handles.upper_bound(after > 0 ? after : 0); it != r.handles.end(); ++it)
    if (!it->second.detached && (type <= 0 || it->second.type == type)) return it->first;
  return 0;
}

int objreg_handle_count(int type) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  int n = 0;
  for (const auto& [h, e] : r.handles)
    if (type <= 0 || e.type == type) ++n;
  return n;
}

// ---- reaching a class callback

namespace {

// The reason of the calling thread's last refusal, with its code.
struct Reason {
  // An empty text, not code 0, means that no reason is left.
  int32_t code = 0;
  char text[256] = {0};
};
thread_local Reason t_reason;

// Unlike the reason, this list is not cleared by a dispatch; it grows until it is taken.
thread_local std::vector<int> t_handed;

}  // namespace

void objreg_hand_over(int handle) {
  try {
    t_handed.push_back(handle);
  } catch (const std::bad_alloc&) {
    // Out of memory: the object stays the registry's until the process ends.
  }
}

void objreg_take_handed(void (*fn)(int handle, void* arg), void* arg) {
  std::vector<int> handed;
  // Emptied before fn runs, so a handle that fn itself hands over goes into the fresh list for the
  // next take and does not disturb this loop.
  handed.swap(t_handed);
  if (fn)
    for (int h : handed) fn(h, arg);
}

intptr_t objreg_refuse(ObjStatus* status, int32_t code, const char* reason) {
  if (status && code) status->error = code;
  t_reason.code = code;
  x_str_ncpy(t_reason.text, reason ? reason : "", sizeof t_reason.text);
  // A reason cut to fit ends before the character it would have split
  // (it is UTF-8), never on half of one.
  if (reason) {
    // reason[n] is the first byte left out, or the terminator if all fitted. While it is a
    // continuation byte, the cut lies inside a character and moves back. With 254 ASCII bytes and
    // then a two-byte character, a cut at 255 moves to 254 and drops the character whole.
    size_t n = std::strlen(t_reason.text);
    while (n > 0 && (static_cast<unsigned char>(reason[n]) & 0xC0) == 0x80) --n;
    t_reason.text[n] = 0;
  }
  return 0;
}

int objreg_take_reason(int32_t code, char* buf, size_t size) {
  // A reason left with another code is not reported, yet it is cleared below all the same.
  const bool have = t_reason.code == code && t_reason.text[0];
  if (buf && size) copy_out(buf, size, have ? t_reason.text : "");
  t_reason = Reason{};
  return have ? 1 : 0;
}

int objreg_call(int handle, int message, int method, struct Datum* args, ObjStatus* status,
                intptr_t* result) {
  // Cleared even if the handle turns out wrong, so a reason found afterwards belongs to this call.
  // A dispatch made inside a callback clears it too, so a callback must refuse after its nested
  // calls.
  t_reason = Reason{};
  if (result) *result = 0;
  ObjClassCallback cb = nullptr;
  void* object = nullptr;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    Entry* e = r.entry(handle);
    if (!e || e->detached) return 0;
    const Type* t = r.type_by_id(e->type);
    if (!t || !t->callback) return 0;
    // Copied out because the callback may destroy the handle or register types; nothing of the
    // entry is touched after the lock is released.
    cb = t->callback;
    object = e->object;
  }
  intptr_t v = cb(object, message, method, args, status);  // without the lock: it may call back in
  if (result) *result = v;
  return 1;
}

int objreg_call_type(int type, int message, int method, struct Datum* args, ObjStatus* status,
                     intptr_t* result) {
  t_reason = Reason{};
  if (result) *result = 0;
  // Takes and releases the lock itself, so the callback runs without it.
  ObjClassCallback cb = objreg_get_type_callback(type);
  if (!cb) return 0;
  intptr_t v = cb(nullptr, message, method, args, status);
  if (result) *result = v;
  return 1;
}

int objreg_rename(int handle, const char* name, struct Datum* args, ObjStatus* status) {
  // The old name whole, however long, to put back.
  std::vector<char> old(256);
  while (true) {
    if (!objreg_get_name(handle, old.data(), old.size())) return 0;
    // Only a spare byte beyond the terminator proves the name was not cut: 255 characters fill the
    // 256 bytes exactly, so the buffer doubles to 512 and the name is read again.
    if (std::strlen(old.data()) + 1 < old.size()) break;
    old.resize(old.size() * 2);
  }
  if (!objreg_set_name(handle, name)) return 0;
  // The new name is already set, so the object can read it from the registry. status->error must
  // be 0 on entry, since an older error would count as a refusal below.
  objreg_call(handle, OBJ_MSG_NAME_CHANGED, 0, args, status, nullptr);
  // Refused with an error or without one (a reason left): the old name stays.
  if ((status && status->error) || t_reason.text[0]) objreg_set_name(handle, old[0] ? old.data() : nullptr);
  // Also the answer after a refusal; the caller learns of that from the status or
  // objreg_take_reason.
  return 1;
}
