// Container objects: copies of script values in a growable array, stored in
// compound files under names or read from plain value files.
#include "kvstore/container.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "kvstore/kv_map.h"
#include "kvstore/kv_values.h"

using namespace stg;
#include "kvstore/script_values.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "fc/fc_codepage.h"

namespace {

// The 0 flag has no width and so pads nothing: number 3 gives "Container 3". The buffer holds the
// longest 32-bit number with its sign.
std::string StreamName(int32_t number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Container %0d", number);
  return buf;
}

bool ReadStream(stg::Storage& st, const std::string& name, std::vector<uint8_t>* out) {
  return KvReadStream(st, name, out);
}

bool WriteStream(stg::Storage& st, const std::string& name, const std::vector<uint8_t>& bytes) {
  return KvWriteStream(st, name, bytes);
}

// An index argument: a real value of one element, truncated.
bool IndexArg(const Datum& d, int32_t* error, int64_t* index) {
  if (!SvCheckReal(d, 1, error)) return false;
  // Truncates toward zero, so 2.9 gives 2 and 0.5 gives 0. NaN becomes 0, which callers refuse
  // because positions start at 1. Large values are held at 1e15 either way before the cast, since
  // converting a double beyond the integer's range is undefined.
  double v = SvElem(d, 1);
  *index = v != v ? 0 : v > 1e15 ? int64_t(1e15) : v < -1e15 ? int64_t(-1e15) : int64_t(v);
  return true;
}

// The types KvCopyValue accepts. Checking them first lets the caller report a failed copy as lack
// of memory and not as a wrong type.
bool IsValueType(const Datum& d) {
  return d.type == DT_REAL_MATRIX || d.type == DT_STRING_MATRIX || d.type == DT_COMPLEX_MATRIX ||
         d.type == DT_REAL_SCALAR;
}

}  // namespace

// The container owns its copies. Empty slots are null, which KvFreeValue accepts.
KvContainer::~KvContainer() {
  for (Datum* d : items) KvFreeValue(d);
}

// ---- directory and values ---------------------------------------------------------------

bool ParseContainerDirectory(const uint8_t* data, size_t size, std::vector<KvDirEntry>* out) {
  KvReader r(data, size, true);
  if (!r.FileHeader(2)) return false;
  uint16_t tag;
  uint32_t len, count;
  if (!r.Header(&tag, &len) || tag != KV_REC_COUNT || len != 4 || !r.U32(&count)) return false;
  // Every entry takes at least a two-byte header and eight bytes.
  if (uint64_t(count) * 10 > r.Left()) return false;
  // Cleared only once the count is plausible. A bad record further on returns false with the
  // earlier entries still in the list, so a caller must not use it after a failure.
  out->clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t num, nlen;
    if (!r.Header(&tag, &len) || tag != KV_REC_DIRENTRY || len < 8) return false;
    // The name must fill the record exactly: "Container 1" has 11 bytes, so the record length must
    // be 19. The sum is made in 64 bits so that a huge name length cannot wrap around and match.
    if (!r.U32(&num) || !r.U32(&nlen) || uint64_t(nlen) + 8 != len) return false;
    KvDirEntry e{int32_t(num), {}};
    if (!r.Bytes(&e.name, nlen)) return false;
    out->push_back(std::move(e));
  }
  // The list counts as complete only with an empty end record behind it.
  return r.Header(&tag, &len) && tag == KV_REC_END && len == 0;
}

bool ReadContainerDirectory(stg::Storage& storage, std::vector<KvDirEntry>* out) {
  std::vector<uint8_t> bytes;
  return ReadStream(storage, "ContentsContainer", &bytes) &&
         ParseContainerDirectory(bytes.data(), bytes.size(), out);
}

// Appends values as they are read, so on a malformed stream the container keeps those that came
// before the bad record. Data that runs out before an end record is malformed too.
bool ParseContainerValues(const uint8_t* data, size_t size, bool tagged, KvContainer* c) {
  KvReader r(data, size, tagged);
  if (!r.FileHeader(tagged ? 2 : 1)) return false;
  for (;;) {
    uint16_t tag;
    uint32_t len;
    if (!r.Header(&tag, &len)) return false;
    if (tag == KV_REC_END) return true;
    if (tag == KV_REC_REAL || tag == KV_REC_STRING || tag == KV_REC_COMPLEX) {
      Datum* v = r.Value(tag, len);
      if (!v) return false;
      // The container now owns the value and frees it.
      c->items.push_back(v);
      continue;
    }
    // Records of other kinds are passed over by their length. This is how a plain map file loads
    // as a container: its key records are skipped and its values kept.
    if (!r.Skip(len)) return false;
  }
}

// ---- saving and loading ---------------------------------------------------------------------

namespace {

// Writes what ParseContainerDirectory reads, in the same order: header, count, entries, end. The
// two must change together.
std::vector<uint8_t> DirectoryBytes(const std::vector<KvDirEntry>& dir) {
  KvWriter w(true);
  w.FileHeader(2);
  w.Header(KV_REC_COUNT, 4);
  w.U32(uint32_t(dir.size()));
  for (const KvDirEntry& e : dir) {
    w.Header(KV_REC_DIRENTRY, uint32_t(8 + e.name.size()));
    w.U32(uint32_t(e.number));
    w.U32(uint32_t(e.name.size()));
    w.Bytes(e.name.data(), e.name.size());
  }
  w.End();
  // Data() returns a reference to the writer's buffer, so without the move the bytes would be
  // copied.
  return std::move(w.Data());
}

// Gives the number of the stream to write. A known name keeps its number, so saving replaces its
// old values; a new name gets the highest number plus one, so 1 and 4 lead to 5 and an empty
// directory to 1. The new entry is added in memory only, and SaveInto stores it.
int32_t ChooseNumber(std::vector<KvDirEntry>* dir, const std::string& name) {
  int32_t highest = 0;
  for (const KvDirEntry& e : *dir) {
    if (e.name == name) return e.number;
    highest = std::max(highest, e.number);
  }
  dir->push_back({highest + 1, name});
  return highest + 1;
}

// Builds all value records before writing anything, so a value without a stored form gives 0 with
// the storage's streams untouched. Empty slots are left out, which moves later items down when the
// container is loaded again.
int SaveInto(KvContainer* c, stg::Storage& st, std::vector<KvDirEntry>& dir, int32_t number) {
  KvWriter w(true);
  w.FileHeader(2);
  for (Datum* d : c->items)
    if (d && !w.Value(d[1])) return 0;
  w.End();
  // Values go before the directory, so a failed write here leaves no new entry pointing at a
  // missing stream. The commit comes last and decides the result.
  if (!WriteStream(st, StreamName(number), w.Data())) return 0;
  if (!WriteStream(st, "ContentsContainer", DirectoryBytes(dir))) return 0;
  return stg::succeeded(st.commit()) ? 1 : 0;
}

}  // namespace

int ContainerSaveStorage(KvContainer* c, const std::string* path, stg::Storage* storage,
                         const std::string& name) {
  // The directory reader of the original cannot take names this long.
  if (name.size() >= 247) return 0;
  std::vector<KvDirEntry> dir;
  if (storage) {
    // A storage without a readable directory is treated as having no containers; the clear drops
    // entries left by a parse that failed midway.
    if (!ReadContainerDirectory(*storage, &dir)) dir.clear();
    int32_t n = ChooseNumber(&dir, name);
    return SaveInto(c, *storage, dir, n);
  }
  if (!path) return 0;
  stg::StoragePtr st;
  const uint32_t rw = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  if (!stg::is_compound_file(*path, nullptr)) {
    // A file of another kind (a map file, a document of some other program)
    // is never replaced by a container file.
    if (access(path->c_str(), F_OK) == 0 || errno != ENOENT) return 0;
    // Reached only when the file does not exist, so the create flag has nothing to overwrite.
    if (!stg::succeeded(stg::create_file(*path, STGM_CREATE | rw, 512, &st))) return 0;
  } else {
    if (!stg::succeeded(stg::open_file(*path, rw, &st))) return 0;
    if (!ReadContainerDirectory(*st, &dir)) dir.clear();
  }
  int32_t n = ChooseNumber(&dir, name);
  return SaveInto(c, *st, dir, n);
}

// An open storage takes precedence over a path. Values are appended to what the container already
// holds, also when a later record turns out malformed.
int ContainerLoadStorage(KvContainer* c, const std::string* path, stg::Storage* storage,
                         const std::string& name) {
  // Keeps a storage opened here alive until the function returns; the plain pointer used below
  // does not own it.
  stg::StoragePtr own;
  if (!storage) {
    if (!path) return 0;
    // A plain value file has no directory, so the name is ignored and all its values are read.
    if (!stg::is_compound_file(*path, nullptr)) {
      std::vector<uint8_t> bytes;
      if (!KvReadFile(*path, &bytes)) {
        KvTrace("CnLoad: Cant open File " + *path + "\n");
        return 0;
      }
      return ParseContainerValues(bytes.data(), bytes.size(), false, c) ? 1 : 0;
    }
    if (!stg::succeeded(stg::open_file(*path, STGM_READ | STGM_SHARE_EXCLUSIVE, &own))) return 0;
    storage = own.get();
  }
  std::vector<KvDirEntry> dir;
  if (!ReadContainerDirectory(*storage, &dir)) return 0;
  // The first entry with the name decides; a name not in the directory falls through to 0.
  for (const KvDirEntry& e : dir) {
    if (e.name != name) continue;
    std::vector<uint8_t> bytes;
    if (!ReadStream(*storage, StreamName(e.number), &bytes)) return 0;
    return ParseContainerValues(bytes.data(), bytes.size(), true, c) ? 1 : 0;
  }
  return 0;
}

// The table holds a pointer to a heap copy of the smart pointer, so the handle keeps its own
// reference to the storage until it is unregistered.
HANDL ContainerRegisterStorage(stg::StoragePtr storage) {
  HANDL h = handl_alloc(HANDL_STORAGE);
  if (!h) return 0;
  auto* held = new stg::StoragePtr(std::move(storage));
  // When attaching fails, both the reference and the handle must be given back here, because the
  // caller gets only 0.
  if (!handl_attach(h, HANDL_STORAGE, held)) {
    delete held;
    handl_free(h, HANDL_STORAGE);
    return 0;
  }
  return h;
}

// The pointer is fetched before the handle is freed, as the handle is the only way to reach it.
// Deleting null does nothing.
void ContainerUnregisterStorage(HANDL h) {
  delete static_cast<stg::StoragePtr*>(handl_get(h, HANDL_STORAGE));
  handl_free(h, HANDL_STORAGE);
}

// ---- the script object -------------------------------------------------------------------

namespace {

// Error codes such as 0xE0000008 do not fit a positive 32-bit integer, so they are taken unsigned
// and stored as int32_t. Returning 0 lets callers fail in one statement.
intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

// Set 5 and 6: a file name or a registered storage, and an optional name.
intptr_t SaveOrLoad(KvContainer* c, Datum* args, ObjStatus* st, bool save) {
  if (st->nargs != 1 && st->nargs != 2) return Fail(st, QL_E_NARGS);
  // Used when the script gives no name, so saving twice without one replaces the first container.
  std::string name = "Container";
  if (st->nargs == 2) {
    if (!SvIsString(args[2])) return Fail(st, QL_E_ARGTYPE);
    if (args[2].u.m.count != 1) return Fail(st, QL_E_ARGFORMAT);
    name = args[2].u.m.str[1] ? args[2].u.m.str[1] : "";
  }
  if (SvIsString(args[1])) {
    if (args[1].u.m.count != 1) return Fail(st, QL_E_ARGFORMAT);
    const auto system = xtext::name_for("ObjSet", xtext::ScriptText::of_bytes(args[1].u.m.str[1]));
    if (!system) return 0;  // a name that lost a character names no file
    std::string path = system->utf8();
    return save ? ContainerSaveStorage(c, &path, nullptr, name) : ContainerLoadStorage(c, &path, nullptr, name);
  }
  if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
  if (SvCount(args[1]) != 1) return Fail(st, QL_E_ARGFORMAT);
  // A number names a storage only through the storage table.
  auto* held = static_cast<stg::StoragePtr*>(handl_get(SvInt(args[1]), HANDL_STORAGE));
  if (!held || !*held) return 0;
  stg::StoragePtr keep = *held;  // our own reference for the duration
  return save ? ContainerSaveStorage(c, nullptr, keep.get(), name)
              : ContainerLoadStorage(c, nullptr, keep.get(), name);
}

}  // namespace

// Entry point for all script calls on a container. Create returns a handle, get a new value cast
// to an integer, set and destroy 1. A failure returns 0: wrong arguments also set st->error, while
// a position outside the container gives a bare 0. Arguments count from 1.
intptr_t ObjContainerCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* c = static_cast<KvContainer*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      auto* n = new KvContainer();
      for (int k = 1; k <= st->nargs; ++k) {
        Datum* v = KvCopyValue(args[k]);
        if (!v) {
          // Frees the copies already made along with the container.
          delete n;
          return 0;
        }
        n->items.push_back(v);
      }
      int h = objreg_create_handle(OBJ_CONTAINER, n, "Container");
      if (!h) delete n;
      return h;
    }
    case OBJ_MSG_DESTROY: {
      // The handle is looked up by the object's address, so this comes before the delete.
      int h = objreg_find_handle(c);
      delete c;
      if (h) objreg_destroy_handle(h);
      return 1;
    }
    case OBJ_MSG_GET: {
      int32_t err = 0;
      if (method == 1) {
        if (st->nargs != 1) return Fail(st, QL_E_NARGS);
        int64_t i;
        if (!IndexArg(args[1], &err, &i)) return Fail(st, uint32_t(err));
        // An empty slot and a position out of range look the same to a script: 0 and no error
        // code.
        if (i < 1 || i > int64_t(c->items.size()) || !c->items[size_t(i - 1)]) return 0;
        // Values are one-based arrays, so the record is at [1]. The script gets a copy and the
        // container keeps its own.
        Datum* v = KvCopyValue(c->items[size_t(i - 1)][1]);
        if (!v) return Fail(st, QL_E_NOMEM);
        return reinterpret_cast<intptr_t>(v);
      }
      if (method == 2) {
        if (st->nargs != 0) return Fail(st, QL_E_NARGS);
        Datum* v = SvNumber(double(c->items.size()), &err);
        st->error = err;
        return reinterpret_cast<intptr_t>(v);
      }
      return 0;
    }
    case OBJ_MSG_SET: {
      int32_t err = 0;
      int64_t i = 0;
      switch (method) {
        case 1:
          // Values appended before one that cannot be copied stay in the container, although the
          // call returns 0.
          for (int k = 1; k <= st->nargs; ++k) {
            Datum* v = KvCopyValue(args[k]);
            if (!v) return 0;
            c->items.push_back(v);
          }
          return 1;
        case 2:
        case 3: {
          if (st->nargs != 2) return Fail(st, QL_E_NARGS);
          if (!IndexArg(args[1], &err, &i)) return Fail(st, uint32_t(err));
          if (!IsValueType(args[2])) return Fail(st, QL_E_ARGTYPE);
          if (method == 2 && (i < 1 || i > int64_t(c->items.size()))) return 0;
          // Limits the position to 2^28, since an insert far past the end allocates a slot for
          // each position in between.
          if (method == 3 && (i < 1 || i > (int64_t(1) << 28))) return 0;
          // Copied before anything changes, so running out of memory leaves the items as they
          // were.
          Datum* v = KvCopyValue(args[2]);
          if (!v) return Fail(st, QL_E_NOMEM);
          if (method == 2) {
            KvFreeValue(c->items[size_t(i - 1)]);
            c->items[size_t(i - 1)] = v;
            return 1;
          }
          // Pads with empty slots up to the one before the position: with 3 items and position 6
          // the size becomes 5, and the insert makes it 6. Position 4 needs no padding and simply
          // appends; a position within the array moves later items up.
          if (i > int64_t(c->items.size()) + 1) c->items.resize(size_t(i - 1), nullptr);
          c->items.insert(c->items.begin() + (i - 1), v);
          return 1;
        }
        case 4:
          if (st->nargs != 1) return Fail(st, QL_E_NARGS);
          if (!IndexArg(args[1], &err, &i)) return Fail(st, uint32_t(err));
          if (i < 1 || i > int64_t(c->items.size())) return 0;
          KvFreeValue(c->items[size_t(i - 1)]);
          // Later items move down by one, so their positions change, unlike a replace with method
          // 2.
          c->items.erase(c->items.begin() + (i - 1));
          return 1;
        case 5: return SaveOrLoad(c, args, st, true);
        case 6: return SaveOrLoad(c, args, st, false);
        default: return 0;
      }
    }
    default: return 0;
  }
}
