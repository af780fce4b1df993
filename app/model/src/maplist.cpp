// Named maps of page objects: the map list of an object, its maps, their
// undo snapshots and their storage in document streams and archives.
#include "model/maplist.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "fc/fc_tagged.h"
#include "model/block.h"
#include "model/doc_page.h"
#include "kvstore/kv_values.h"
#include "records/records.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "zd_doc/zd_doc.h"

// Keeps named maps for an object, each held in a reference-counted CMapInfo that the list shares
// with its undo snapshots. Values are read on demand from a numbered document stream, and callers
// reach a loaded map through its handle. Changes to the set of names are undone from in-memory
// snapshots of pointers and names; changes to a map's values are undone from copies written as
// further streams. Both kinds of state have to be saved before the change is made. NewSerialize
// stores and reads the list, with the map bytes placed in the archive as well when the inline flag
// is set.
FC_IMPLEMENT_SERIAL(CMapList, nullptr, 0)

namespace {

std::string MapStream(int32_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Map %0d", n);
  return buf;
}

const char* Text(const char* english) { return x_get_text("korvane", english); }

// Stores the address itself, lowest byte first, so a snapshot has meaning in this process alone
// and depends on the references taken with it.
void PutPtr(std::string& out, const void* p) {
  uint64_t v = reinterpret_cast<uintptr_t>(p);
  for (int i = 0; i < 8; ++i) out.push_back(char(v >> (8 * i)));
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void* GetPtr(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return reinterpret_cast<void*>(uintptr_t(v));
}

// Walks a kind-2001 snapshot: f(info, name).
template <class F>
void WalkSnapshot(const UNDORECORD* r, F f) {
  // The layout is a 4-byte count, then for each map an 8-byte pointer, a 4-byte length and the
  // name with its closing zero. One map named "props" takes 4 + 8 + 4 + 6 = 22 bytes.
  const auto* p = static_cast<const uint8_t*>(r->data);
  size_t n = size_t(r->size), at = 4;
  if (!p || n < 4) return;
  uint32_t count = Get32(p);
  for (uint32_t i = 0; i < count && at + 12 <= n; ++i) {
    auto* info = static_cast<CMapInfo*>(GetPtr(p + at));
    uint32_t len = Get32(p + at + 8);
    at += 12;
    // The length counts the closing zero, so 0 is malformed and would make len - 1 wrap around.
    // The loop condition has already ensured that n - at cannot go below zero.
    if (len == 0 || len > n - at) return;
    f(info, std::string(reinterpret_cast<const char*>(p + at), len - 1));
    at += len;
  }
}

// A map stream that does not read whole, named with its file.
void ReportDamagedMap(CZdxDoc* doc, const std::string& stream) {
  const std::string file = doc ? doc->FileForReports() : std::string();
  std::string text = Text("The stream \"%1\" of %2 is damaged; its named map is not read.");
  text.replace(text.find("%2"), 2, file);
  text.replace(text.find("%1"), 2, stream);
  x_log_entry(X_REPORT_ERROR, "Map", "%s", text.c_str());
}

// Gives up a reference (the last one deletes the record and its map).
struct ReleaseMapInfo {
  void operator()(CMapInfo* info) const { info->Release(); }
};

}  // namespace

// ---- CMapInfo --------------------------------------------------------------------------

CMapInfo::CMapInfo() { m_refCount = 1; }

CMapInfo::~CMapInfo() {
  FreeAllRecords();
  if (values) {
    // The handle number is copied out first, because the map that holds it is gone when the handle
    // is destroyed.
    int h = values->handle;
    delete values;
    if (h) objreg_destroy_handle(h);
  }
}

int CMapInfo::Release() {
  int n = --m_refCount;
  if (n <= 0) delete this;
  return n;
}

intptr_t CMapInfo::SetDeleted(intptr_t mark) {
  // The map stays in memory and just its handle is marked detached, so undo can bring back the
  // same map under the same handle.
  if (Handle()) objreg_set_detached(Handle(), mark ? 1 : 0);
  return mark;
}

bool CMapInfo::Load(CZdxDoc* doc) {
  if (values) return true;
  // Said once: a map asked for again (a script, a layer's properties at
  // every drawing) stays without values.
  if (damaged) return false;
  std::vector<uint8_t> bytes;
  stg::Storage* st = doc ? doc->GetRootStorage() : nullptr;
  // Stream number 0 means that none has been assigned, so such a record has nothing to load.
  if (!st || !stream || !KvReadStream(*st, MapStream(stream), &bytes)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "cannot open stream MAP %d\n", stream);
    KvTrace(buf);
    return false;
  }
  auto m = std::make_unique<KvMap>();
  if (!KvMapReadStream(m.get(), bytes.data(), bytes.size())) {
    // Half a map would pass for the whole: none is given, and the stream
    // stays in the file as it is.
    damaged = true;
    if (doc) doc->NoteDamagedStream(MapStream(stream));
    ReportDamagedMap(doc, MapStream(stream));
    return false;
  }
  // On failure the unique_ptr frees the map and values stays null; damaged is not set, so a later
  // call tries again.
  if (!KvMapCreateHandle(m.get())) return false;
  // The mark makes CMapList::Attach refuse this map, which keeps two records from owning it.
  m->attached = 1;
  m->hooks = this;
  values = m.release();
  return true;
}

// Must run while the old values are still in place, since SaveUndoState writes them out as they
// stand. Without an owner the page or document is still flagged as modified, but no undo state is
// saved.
void CMapInfo::BeforeChange(KvMap*) {
  if (m_page)
    m_page->SetModifiedFlag(1);
  else if (document)
    document->SetModifiedFlag(1);
  if (!owner) return;
  SaveUndoState(UNDO_MAPVALUES, 0);
  owner->SetModifiedFlag(1);
}

int CMapInfo::SaveUndoState(int kind, int noStackEntry) {
  if (kind != UNDO_MAPVALUES || !owner || !owner->GetPage() || !values) return 0;
  stg::Storage* st = document ? document->GetRootStorage() : nullptr;
  if (!st) return 0;
  if (!noStackEntry) owner->GetPage()->GetUndoStack().AppendObject(Text("Edit Map"), this);
  int32_t n = document->NextObjectNumber();
  if (!KvWriteStream(*st, MapStream(n), KvMapStreamBytes(*values))) return 0;
  // Two 32-bit numbers fit in the 8 bytes: the stream of the copy and the map's handle. Restoring
  // and freeing read the first.
  auto* d = static_cast<int32_t*>(x_malloc(8));
  if (!d) return 0;
  d[0] = n;
  d[1] = values->handle;
  // Once added, the block belongs to the undo record; on failure it is still ours to free.
  if (!AddUndoRecord(kind, d, 8)) {
    x_free(d);
    return 0;
  }
  return 1;
}

void CMapInfo::RestoreUndoState(UNDORECORD* r) {
  if (r->kind != UNDO_MAPVALUES || !r->data || !values) return;
  stg::Storage* st = document ? document->GetRootStorage() : nullptr;
  std::vector<uint8_t> bytes;
  const std::string name = MapStream(static_cast<int32_t*>(r->data)[0]);
  if (!st || !KvReadStream(*st, name, &bytes)) return;
  // The values before the change are read whole first: a damaged copy
  // leaves the map as it is.
  KvMap before;
  if (!KvMapReadStream(&before, bytes.data(), bytes.size())) {
    ReportDamagedMap(document, name);
    return;
  }
  // The contents are exchanged inside the existing KvMap instead of replacing the object, so
  // pointers to it stay valid.
  values->Clear();
  values->values.swap(before.values);
}

void CMapInfo::FreeUndoRecord(UNDORECORD* r) {
  // The stream has to go before the base class frees the record, because its number is read from
  // the record's data.
  if (r && r->kind == UNDO_MAPVALUES && r->data && document && document->GetRootStorage())
    document->GetRootStorage()->destroy_element(MapStream(static_cast<int32_t*>(r->data)[0]));
  CUndoObject::FreeUndoRecord(r);
}

// ---- CMapList ------------------------------------------------------------------------------

CMapList::~CMapList() {
  FreeAllRecords();
  for (auto& [name, info] : m_names) info->Release();
}

int CMapList::Release() {
  int n = --m_refCount;
  if (n <= 0) delete this;
  return n;
}

intptr_t CMapList::SetDeleted(intptr_t mark) {
  CUndoObject::SetDeleted(mark);
  for (auto& [name, info] : m_names) info->SetDeleted(mark);
  return mark;
}

void CMapList::SetPage(CDocPage* page, CZdxDoc* document) {
  m_page = page;
  m_document = document;
  // Each record carries its own page and document, which BeforeChange and SaveUndoState use, so
  // they must follow the list's.
  for (auto& [name, info] : m_names) {
    info->m_page = page;
    info->document = document;
  }
}

int CMapList::SaveUndoState(int kind, int noStackEntry) {
  if (kind != UNDO_MAPLIST || !m_page) return 0;
  if (!noStackEntry) m_page->GetUndoStack().AppendObject(Text("Add/Remove Map"), this);
  std::string s;
  Put32(s, uint32_t(m_names.size()));
  for (auto& [name, info] : m_names) {
    PutPtr(s, info);
    Put32(s, uint32_t(name.size() + 1));
    s.append(name.c_str(), name.size() + 1);
  }
  void* d = x_malloc(s.size());
  if (!d) return 0;
  std::memcpy(d, s.data(), s.size());
  // The snapshot holds its own reference to each map. A map with count 1 goes to 2 here, back to 1
  // when Remove drops the list's reference, and to 2 again when the snapshot is restored. If the
  // record cannot be added, these references are given back.
  for (auto& [name, info] : m_names) info->AddRef();
  if (!AddUndoRecord(kind, d, int(s.size()))) {
    for (auto& [name, info] : m_names) info->Release();
    x_free(d);
    return 0;
  }
  return 1;
}

void CMapList::RestoreUndoState(UNDORECORD* r) {
  if (r->kind != UNDO_MAPLIST) return;
  // Everything now listed is detached and released first. A map that is also in the snapshot
  // survives this through the snapshot's reference and is marked live again below.
  for (auto& [name, info] : m_names) {
    info->SetDeleted(1);
    info->Release();
  }
  m_names.clear();
  WalkSnapshot(r, [&](CMapInfo* info, const std::string& name) {
    info->AddRef();
    info->SetDeleted(0);
    m_names[name] = info;
  });
}

void CMapList::FreeUndoRecord(UNDORECORD* r) {
  // Gives back the references taken in SaveUndoState. The walk reads the record's data, so it must
  // precede the base call.
  if (r && r->kind == UNDO_MAPLIST) WalkSnapshot(r, [](CMapInfo* info, const std::string&) { info->Release(); });
  CUndoObject::FreeUndoRecord(r);
}

int CMapList::Attach(const std::string& name, int handle, CUndoObject2* owner) {
  // A refused map records no step, so that the redo steps stay.
  if (handle <= 0) return 0;
  auto* map = static_cast<KvMap*>(objreg_lookup_typed(handle, "OBJ_MAP"));
  // A successful attach hands the map to a CMapInfo, whose destructor deletes it. An attached map
  // already has such an owner, and a second one would delete it twice.
  if (!map || map->attached) return 0;
  // Taken before the list changes, so the snapshot holds a replaced map but not the new one.
  SaveUndoState(UNDO_MAPLIST, 0);
  auto* info = new CMapInfo();
  info->values = map;
  info->owner = owner;
  info->m_page = m_page;
  info->document = m_document;
  map->attached = 1;
  map->hooks = info;
  auto it = m_names.find(name);
  if (it != m_names.end()) {
    it->second->SetDeleted(1);
    it->second->Release();
    it->second = info;
  } else {
    m_names.emplace(name, info);
  }
  return handle;
}

int CMapList::Get(const std::string& name, CUndoObject2* owner) {
  auto it = m_names.find(name);
  if (it == m_names.end()) return 0;
  CMapInfo* info = it->second;
  // The owner of the latest call replaces the earlier one, and later value changes are recorded
  // and flagged through it.
  info->owner = owner;
  if (!info->values && !info->Load(m_document)) return 0;
  return info->Handle();
}

int CMapList::Remove(const std::string& name) {
  auto it = m_names.find(name);
  if (it == m_names.end()) return 0;
  // Undone with its owner's page, as an attachment is (a document's own
  // maps have no page and no undo).
  SaveUndoState(UNDO_MAPLIST, 0);
  // Marking comes before Release, which may delete the record.
  it->second->SetDeleted(1);
  it->second->Release();
  m_names.erase(it);
  return 1;
}

std::vector<std::string> CMapList::Names() const {
  std::vector<std::string> out;
  for (auto& [name, info] : m_names) out.push_back(name);
  return out;
}

void CMapList::AssignStreamNumbers() {
  if (!m_document) return;
  // Numbers already assigned are kept, so a map stays with its stream.
  for (auto& [name, info] : m_names)
    if (!info->stream) info->stream = m_document->NextObjectNumber();
}

void CMapList::LoadAll() {
  for (auto& [name, info] : m_names) {
    if (!info->stream) return;
    if (!info->values) info->Load(m_document);
  }
}

bool CMapList::GetPropsNumber(const std::string& key, double* value) {
  *value = 0;
  auto it = m_names.find("props");
  if (it == m_names.end() || (!it->second->values && !it->second->Load(m_document))) return false;
  // A number qualifies when element 1 of the value is a real matrix with at least one entry; re[1]
  // is then returned and further entries are ignored. On every failure *value stays 0.
  auto v = it->second->values->values.find(key);
  if (v == it->second->values->values.end() || !v->second || v->second[1].type != DT_REAL_MATRIX ||
      v->second[1].u.m.count < 1)
    return false;
  *value = v->second[1].u.m.re[1];
  return true;
}

void CMapList::NewSerialize(fc::CArchive& ar, CUndoObject2* owner) {
  auto* doc = static_cast<CZdxDoc*>(ar.m_pDocument);
  if (!doc) return;
  stg::Storage* st = doc->GetRootStorage();
  if (ar.IsStoring()) {
    fc::WriteRecordHeader(ar, 282, 0);
    int32_t count = int32_t(m_names.size());
    NewSerializeRec281(ar, &count);
    // An empty list ends after its count, without an inline flag; the reading side stops at the
    // same point.
    if (!count) return;
    uint16_t inlineFlag = doc->InlineMaps() ? 1 : 0;
    NewSerializeRec149(ar, &inlineFlag);
    for (auto& [name, info] : m_names) {
      if (!info->stream) info->stream = doc->NextObjectNumber();
      std::string n = name;
      fc::NewSerializeString(ar, &n);
      NewSerializeRec281(ar, &info->stream);
      // A map not yet loaded is read here when its bytes must go into the archive. Otherwise it
      // stays unloaded and its existing stream is left alone.
      if (inlineFlag && !info->values) info->Load(doc);
      std::vector<uint8_t> bytes;
      if (info->values) {
        bytes = KvMapStreamBytes(*info->values);
        if (st) KvWriteStream(*st, MapStream(info->stream), bytes);
      }
      if (!inlineFlag) continue;
      ar << uint32_t(bytes.size());
      // Bytes go out in pieces of at most 1024: 2500 bytes are written as 1024, 1024 and 452.
      for (size_t at = 0; at < bytes.size(); at += 1024)
        ar.Write(bytes.data() + at, std::min<size_t>(1024, bytes.size() - at));
    }
    return;
  }
  fc::ExpectRecordHeader(ar, 282, 0);
  int32_t count = 0;
  NewSerializeRec281(ar, &count);
  if (count < 0) throw fc::CArchiveException(fc::CArchiveException::badSchema, "named maps");
  if (!count) return;
  uint16_t inlineFlag = 0;
  NewSerializeRec149(ar, &inlineFlag);
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    fc::NewSerializeString(ar, &name);
    int32_t stream = 0;
    NewSerializeRec281(ar, &stream);
    // Owned here until it joins the list: a stream cut short throws below.
    std::unique_ptr<CMapInfo, ReleaseMapInfo> info(new CMapInfo());
    info->owner = owner;
    info->document = doc;
    info->m_page = doc->GetCurrentPage();
    if (inlineFlag) {
      uint32_t size = 0;
      ar >> size;
      // The bytes arrive in pieces: nothing is reserved ahead of them.
      std::vector<uint8_t> bytes;
      uint8_t piece[1024];
      for (uint32_t left = size; left;) {
        uint32_t n = std::min<uint32_t>(left, sizeof piece);
        ar.ReadExact(piece, n);
        bytes.insert(bytes.end(), piece, piece + n);
        left -= n;
      }
      auto m = std::make_unique<KvMap>();
      if (!KvMapReadStream(m.get(), bytes.data(), bytes.size()))
        throw fc::CArchiveException(fc::CArchiveException::badSchema, "named map \"" + name + "\"");
      // The number read from the archive is passed over for inline maps; the bytes get a number
      // from the receiving document.
      stream = doc->NextObjectNumber();
      if (st) KvWriteStream(*st, MapStream(stream), bytes);
      m->attached = 1;
      m->hooks = info.get();
      info->values = m.release();
      KvMapCreateHandle(info->values);
      info->stream = stream;
    } else {
      info->stream = stream;
      info->Load(doc);
    }
    // Old documents' small numbers are replaced at the next save.
    if (info->stream < 10000) info->stream = 0;
    auto it = m_names.find(name);
    // When a name occurs twice, the later map replaces the earlier one.
    if (it != m_names.end()) {
      it->second->Release();
      it->second = info.release();
    } else {
      // Ownership is given up after emplace has succeeded, so the record is still released if the
      // insertion throws.
      m_names.emplace(name, info.get());
      info.release();
    }
  }
}
