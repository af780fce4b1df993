// Map objects of scripts: values by key, stream and file forms, OBJ_MAP.
#include "kvstore/kv_map.h"

#include <algorithm>
#include <cstring>

#include "kvstore/kv_values.h"
#include "kvstore/script_values.h"
#include "xlib/x_atomic.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "fc/fc_codepage.h"

namespace {
// Null until a hook is set; KvTrace then drops its text.
void (*g_trace)(const char*) = nullptr;

// Merges records into the map. A key record sets the current key, and the values after it are
// stored under that key, so key "a" followed by the values 1 and 2 leaves a = 2. A value ahead of
// the first key goes under the empty key. Entries already in the map stay unless the same key is
// read again, and a failure keeps what earlier records stored.
bool ReadInto(KvMap* map, KvReader& r) {
  std::string key;
  for (;;) {
    uint16_t tag;
    uint32_t len;
    // Bytes that run out before an end record fail here, so a cut-off input is told from a
    // complete one.
    if (!r.Header(&tag, &len)) return false;
    if (tag == KV_REC_END) return true;
    if (tag == KV_REC_KEY) {
      if (!r.PrefixedString(&key, len)) return false;
      continue;
    }
    if (tag == KV_REC_REAL || tag == KV_REC_STRING || tag == KV_REC_COMPLEX) {
      Datum* v = r.Value(tag, len);
      if (!v) return false;
      // The old value is looked up and freed only after the new one was read in full; a broken
      // record leaves the entry as it was.
      auto it = map->values.find(key);
      if (it != map->values.end()) {
        KvFreeValue(it->second);
        it->second = v;
      } else {
        map->values.emplace(key, v);
      }
      continue;
    }
    // Records of other tags are passed over by their length, which puts the reader on the next
    // header.
    if (!r.Skip(len)) return false;
  }
}

// Builds both forms of a map: tagged picks the header layout, and the version must be the one the
// matching read function asks for.
std::vector<uint8_t> Bytes(const KvMap& map, bool tagged, uint16_t version) {
  KvWriter w(tagged);
  w.FileHeader(version);
  // Written in the order of their keys, not of the hash table: a table
  // read back from its stream holds its keys in another order (each key
  // read goes in front), and a document opened and saved with nothing
  // changed must write the same bytes again.
  std::vector<std::pair<const std::string*, const Datum*>> keys;
  // Only pointers into the map are sorted; they stay valid because the map is const here and no
  // entry moves.
  keys.reserve(map.values.size());
  for (const auto& [key, value] : map.values) keys.emplace_back(&key, value);
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  for (const auto& [key, value] : keys) {
    w.Key(*key);
    // An entry without a value writes its key alone. On reading, the next key record replaces that
    // key, so no entry comes back for it.
    if (value) w.Value(value[1]);
  }
  w.End();
  return std::move(w.Data());
}

}  // namespace

void KvSetTraceHook(void (*hook)(const char*)) { g_trace = hook; }
void KvTrace(const std::string& text) {
  // The text lives only as long as the caller's string, so a hook that keeps it must copy it.
  if (g_trace) g_trace(text.c_str());
}

void KvMap::Clear() {
  // The map owns its values through raw pointers, and clearing the table alone would lose them.
  for (auto& [k, v] : values) KvFreeValue(v);
  values.clear();
}

bool KvMap::Set(const std::string& key, const Datum& value) {
  // Copied before the lookup for two reasons: a failed copy leaves the old entry in place, and a
  // value that belongs to this very entry is still readable while it is copied.
  Datum* copy = KvCopyValue(value);
  if (!copy) return false;
  auto it = values.find(key);
  if (it != values.end()) {
    KvFreeValue(it->second);
    it->second = copy;
  } else {
    values.emplace(key, copy);
  }
  return true;
}

bool KvMap::Remove(const std::string& key) {
  auto it = values.find(key);
  if (it == values.end()) return false;
  KvFreeValue(it->second);
  values.erase(it);
  return true;
}

// Tagged headers and version 2 belong together; KvMapReadStream expects exactly this pair.
std::vector<uint8_t> KvMapStreamBytes(const KvMap& map) { return Bytes(map, true, 2); }

bool KvMapReadStream(KvMap* map, const uint8_t* data, size_t size) {
  KvReader r(data, size, true);
  // The map is not cleared first, so callers that want only the stream's entries start with an
  // empty map.
  return r.FileHeader(2) && ReadInto(map, r);
}

bool KvMapReadFileBytes(KvMap* map, const uint8_t* data, size_t size) {
  KvReader r(data, size, false);
  // Version 1 with untagged headers is the pair MapSave writes.
  return r.FileHeader(1) && ReadInto(map, r);
}

// Written whole beside the target and renamed over it: a full disk, a
// read-only file or folder leaves the old file as it was, and the reason is
// logged as every writer logs it.
int MapSave(const KvMap& map, const xtext::SystemName& path) {
  const std::vector<uint8_t> bytes = Bytes(map, false, 1);
  x_error* err = nullptr;
  x_atomic_file* f = x_atomic_open(path.utf8().c_str(), &err);
  if (f) {
    x_atomic_write(f, bytes.data(), bytes.size());
    if (x_atomic_commit(f, &err)) return 1;
  }
  KvTrace("MapSave: Cant open File " + path.utf8() + "\n");
  x_log_error("MapSave: %s", err ? x_error_get_message(err) : (path.utf8() + " cannot be written").c_str());
  // Freed only now because the message logged above is taken from it.
  x_error_free(err);
  return 0;
}

int MapLoad(KvMap* map, const xtext::SystemName& path) {
  std::vector<uint8_t> bytes;
  if (!KvReadFile(path.utf8(), &bytes)) {
    KvTrace("MapLoad: Cant open File " + path.utf8() + "\n");
    return 0;
  }
  // Malformed contents give 0 just like a file that cannot be read, but without the trace line.
  return KvMapReadFileBytes(map, bytes.data(), bytes.size()) ? 1 : 0;
}

int KvMapCreateHandle(KvMap* map) {
  map->handle = objreg_create_handle(OBJ_MAP, map, "Map");
  return map->handle;
}

// ---- the script object ------------------------------------------------------------

namespace {

// Returns 0 so that a callback can fail in one return statement. The error field is what tells a
// failure from an ordinary 0, such as removing an absent key.
intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

// One string argument of one element at k.
bool StringArg(Datum* args, int k, ObjStatus* st, std::string* out) {
  // The comma runs Fail for its effect on the status and then yields false; the caller just
  // returns 0.
  if (!SvIsString(args[k])) return Fail(st, QL_E_ARGTYPE), false;
  if (args[k].u.m.count != 1) return Fail(st, QL_E_ARGFORMAT), false;
  *out = args[k].u.m.str[1] ? args[k].u.m.str[1] : "";
  return true;
}

intptr_t Result(Datum* d) { return reinterpret_cast<intptr_t>(d); }

// Builds a 1 x n string matrix in the second of two Datum slots, the layout KvFreeValue expects.
// The keys come in hash table order, unlike the sorted order of the saved forms.
Datum* KeysValue(const KvMap& map, int32_t* err) {
  auto* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return *err = int32_t(QL_E_NOMEM), nullptr;
  r[1].type = DT_STRING_MATRIX;
  int n = int(map.values.size());
  if (!vn_AllocStringMatrix(&r[1].u.m, 1, n ? n : 1)) {
    x_free(r);
    return *err = int32_t(QL_E_NOMEM), nullptr;
  }
  // No keys: one empty string.
  int k = 1;
  for (const auto& kv : map.values) {
    char* s = static_cast<char*>(x_malloc(kv.first.size() + 1));
    if (!s) {
      KvFreeValue(r);
      return *err = int32_t(QL_E_NOMEM), nullptr;
    }
    std::memcpy(s, kv.first.c_str(), kv.first.size() + 1);
    r[1].u.m.str[k++] = s;
  }
  if (n == 0) {
    char* s = static_cast<char*>(x_malloc(1));
    if (s) s[0] = 0;
    r[1].u.m.str[1] = s;
  }
  return r;
}

}  // namespace

// Arguments count from 1, as nargs does. Create returns a handle, a get returns a Datum pointer
// cast to an integer, and a set returns 1 or 0. A wrong count or type of argument is reported
// through the status before the map is touched.
intptr_t ObjMapCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* map = static_cast<KvMap*>(object);
  int32_t err = 0;
  std::string key;
  switch (message) {
    case OBJ_MSG_CREATE: {
      auto* m = new KvMap();
      // Without a handle no script could reach or destroy the map, so it is deleted at once.
      if (!KvMapCreateHandle(m)) {
        delete m;
        return 0;
      }
      return m->handle;
    }
    case OBJ_MSG_DESTROY: {
      if (map->attached) return 0;  // attached maps belong to their object
      // Read before the delete, since the field goes away with the map.
      int h = map->handle;
      delete map;
      if (h) objreg_destroy_handle(h);
      return 1;
    }
    case OBJ_MSG_GET:
      switch (method) {
        case 1:
        case 4: {
          if (st->nargs != 1) return Fail(st, QL_E_NARGS);
          if (!StringArg(args, 1, st, &key)) return 0;
          auto it = map->values.find(key);
          bool found = it != map->values.end() && it->second;
          if (method == 4) return Result(SvNumber(found ? 1 : 0, &st->error));
          // A missing key reads as the number 0, the same as a stored 0; method 4 tells the two
          // apart.
          if (!found) return Result(SvNumber(0, &st->error));
          // The script gets its own copy, because a later set or remove frees the one in the map.
          Datum* v = KvCopyValue(it->second[1]);
          if (!v) return Fail(st, QL_E_NOMEM);
          return Result(v);
        }
        case 2:
          if (st->nargs != 0) return Fail(st, QL_E_NARGS);
          return Result(SvNumber(double(map->values.size()), &st->error));
        case 3:
          if (st->nargs != 0) return Fail(st, QL_E_NARGS);
          return Result(KeysValue(*map, &st->error));
        default: return 0;
      }
    case OBJ_MSG_SET:
      switch (method) {
        case 1: {
          if (st->nargs != 2) return Fail(st, QL_E_NARGS);
          if (!StringArg(args, 1, st, &key)) return 0;
          const Datum& v = args[2];
          // Tested here because Set gives the same false for a refused type as for a failed copy,
          // and false is reported as lack of memory below.
          if (v.type != DT_REAL_MATRIX && v.type != DT_REAL_SCALAR && v.type != DT_STRING_MATRIX &&
              v.type != DT_COMPLEX_MATRIX)
            return Fail(st, QL_E_ARGTYPE);
          // Called while the old contents are still in place, and only once the arguments have
          // passed.
          if (map->hooks) map->hooks->BeforeChange(map);
          if (!map->Set(key, v)) return Fail(st, QL_E_NOMEM);
          return 1;
        }
        case 2:
          if (st->nargs != 1) return Fail(st, QL_E_NARGS);
          if (!StringArg(args, 1, st, &key)) return 0;
          // An absent key changes nothing, so it returns before the hook is told of a change.
          if (!map->values.count(key)) return 0;
          if (map->hooks) map->hooks->BeforeChange(map);
          return map->Remove(key) ? 1 : 0;
        case 3:
        case 4: {
          if (st->nargs != 1) return Fail(st, QL_E_NARGS);
          if (!StringArg(args, 1, st, &key)) return 0;
          const auto name = xtext::name_for("ObjSet", xtext::ScriptText::of_bytes(key));
          if (!name) return 0;  // a name that lost a character names no file
          if (method == 3) return MapSave(*map, *name);
          // Loading changes the map and announces it; saving above does not.
          if (map->hooks) map->hooks->BeforeChange(map);
          return MapLoad(map, *name);
        }
        case 5: {
          if (st->nargs != 1) return Fail(st, QL_E_NARGS);
          if (!SvCheckReal(args[1], 1, &err)) return Fail(st, uint32_t(err));
          // Rehashing keeps every entry; the bucket count is only a hint.
          double n = SvElem(args[1], 1);
          // Limited before the cast, since a double too large for size_t has no defined
          // conversion: 5e9 becomes 1048576. Negative numbers and NaN fail the test and become 0,
          // which lets the table pick its own size.
          size_t buckets = n > 0 ? size_t(std::min(n, double(1 << 20))) : 0;
          map->values.rehash(buckets);
          return 1;
        }
        default: return 0;
      }
    default: return 0;
  }
}
