// Dataset objects of a layer and the layer's dataset list.
#include "dataset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <strings.h>
#include <set>
#include <vector>

#include "duv2a/duv2a.h"
#include "fc/fc_tagged.h"
#include "layer.h"
#include "layer_list.h"
#include "lm_data/xy.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/maplist.h"
#include "obj/objreg.h"
#include "obj/objreg_names.h"
#include "records/records.h"
#include "storage/cfb.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "zd_doc/zd_doc.h"
#include "model/shell_services.h"

namespace diagram {

// ---- CDataSet ----------------------------------------------------------------------

CDataSet::CDataSet(int scriptType) {
  m_refCount = 1;
  m_script = objreg_create_handle(scriptType, this, nullptr);
}

CDataSet::~CDataSet() {
  if (m_script > 0) objreg_destroy_handle(m_script);
}

int CDataSet::Release() {
  const int n = --m_refCount;
  if (n <= 0) delete this;
  return n;
}

CDocPage* CDataSet::GetPage() const {
  if (!m_owner || !m_owner->GetOwner()) return nullptr;
  return m_owner->GetOwner()->GetPage();
}

CZdxDoc* CDataSet::GetDocument() const {
  CDocPage* page = GetPage();
  return page ? page->GetDocument() : nullptr;
}

intptr_t CDataSet::SetDeleted(intptr_t mark) {
  CUndoObject2::SetDeleted(mark);
  if (m_script > 0) objreg_set_detached(m_script, mark ? 1 : 0);
  return mark;
}

int CDataSet::SetLegendText(const std::string& text) {
  if (!IsStorableDataSetText(text)) return 0;
  m_legend = text;
  return 1;
}

int CDataSet::SetInfoText(const std::string& text) {
  if (!IsStorableDataSetText(text)) return 0;
  m_info = text;
  return 1;
}

std::string CDataSet::GetObjectName() const {
  if (m_script <= 0) return {};
  // The registry always ends the copy with a zero.
  char buf[512];
  if (!objreg_get_name(m_script, buf, sizeof buf)) return {};
  return buf;
}

int CDataSet::SetObjectName(const std::string& name) {
  if (!IsStorableDataSetText(name)) return 0;
  if (m_script > 0) objreg_set_name(m_script, name.c_str());
  return 1;
}

void CDataSet::NewSerialize(fc::CArchive& ar, int classTag) {
  if (classTag == 284 || classTag == 285) m_maps->NewSerialize(ar, this);
  if (ar.IsStoring()) {
    std::string s = JoinDataSetTexts(GetObjectName(), m_legend, m_info);
    fc::NewSerializeString(ar, &s);
    uint16_t f = flags;
    NewSerializeRec149(ar, &f);
  } else {
    std::string s;
    fc::NewSerializeString(ar, &s);
    std::string name = GetObjectName();
    SplitDataSetTexts(s, &name, &m_legend, &m_info);
    if (m_script > 0) objreg_set_name(m_script, name.c_str());
    uint16_t f = 0;
    NewSerializeRec149(ar, &f);
    flags = f;
  }
}

bool CDataSet::CommonUndoBytes(int kind, std::string* bytes) const {
  switch (kind) {
    case 6: *bytes = {char(flags & 0xFF), char(flags >> 8)}; return true;
    case 7: *bytes = GetObjectName() + std::string(1, '\0'); return true;
    case 200: *bytes = m_legend + std::string(1, '\0'); return true;
    case 201: *bytes = m_info + std::string(1, '\0'); return true;
    default: return false;
  }
}

bool CDataSet::RestoreCommonUndo(const UNDORECORD* r) {
  const char* d = static_cast<const char*>(r->data);
  const size_t size = size_t(r->size);
  switch (r->kind) {
    case 6:
      if (size >= 2) flags = uint16_t(uint8_t(d[0]) | uint8_t(d[1]) << 8);
      return true;
    case 7: SetObjectName(std::string(d, strnlen(d, size))); return true;
    case 200: m_legend.assign(d, strnlen(d, size)); return true;
    case 201: m_info.assign(d, strnlen(d, size)); return true;
    default: return false;
  }
}

void CDataSet::FreeRecordChain(UNDORECORD* r) {
  while (r) {
    UNDORECORD* next = r->link;
    x_free(r->data);
    x_free(r);
    r = next;
  }
}

void CDataSet::StoreLibraryBlock(fc::CArchive& ar, void* block, uint32_t size) {
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
  x_free(block);
  if (!m_blob) m_blob = std::make_unique<CSerData>();
  m_blob->SetData(std::move(bytes));
  m_blob->NewSerialize(ar);
}

std::vector<uint8_t> CDataSet::LoadLibraryBlock(fc::CArchive& ar) {
  m_blob = std::make_unique<CSerData>();
  m_blob->NewSerialize(ar);
  return m_blob->Data();
}

void CDataSet::PickToWorld(HANDL gc, const GdiRect& pick, double* x1, double* y1, double* x2, double* y2) {
  G_LCtoWC(gc, pick.left, pick.top, x1, y1);
  G_LCtoWC(gc, pick.right, pick.bottom, x2, y2);
  if (*x1 > *x2) std::swap(*x1, *x2);
  if (*y1 > *y2) std::swap(*y1, *y2);
}

// ---- CXYDataSet --------------------------------------------------------------------

CXYDataSet::CXYDataSet() : CDataSet(OBJ_XYDATASET) {}

CXYDataSet::~CXYDataSet() {
  // Records of kind 101 reach the document through the owner; free them
  // while the object is whole.
  FreeAllRecords();
  if (m_lib) XY_Destroy(m_lib, 0);
}

DATASETHANDLE CXYDataSet::CreateData(const char* text, const double* x, const double* y, int32_t n,
                                     int32_t format) {
  if (m_lib) XY_Destroy(m_lib, 0);
  m_lib = XY_Create(x, y, n, format);
  CDataSetList::RangeChanged();
  m_info = text && IsStorableDataSetText(text) ? text : "";
  return m_lib;
}

int CXYDataSet::MoveDataToStorage(CZdxDoc* doc) {
  if (!m_lib) return 0;
  if (XY_IsLinked(m_lib)) {
    stg::Storage* own = XY_GetStorage(m_lib);
    stg::Storage* root = doc ? doc->GetRootStorage() : nullptr;
    if (!root || own == root || own == doc->GetPreviousStorage()) return 1;
    // Streams of another document's file (the dataset was made there, or
    // on a diagram of it): the points come into this document's streams
    // under numbers of its own, or its file would name streams it lacks.
    if (!XY_StorageToMem(m_lib)) return 0;
  }
  if (!doc || !doc->GetRootStorage()) return 0;
  XYCONFIG2 cfg;
  XY_GetConfig(m_lib, &cfg);
  uint32_t xid, yid;
  TakeStreamNumbers(doc, cfg.xValuesFlag != 0, &xid, &yid);
  return XY_MemToStorage(m_lib, doc->GetRootStorage(), xid, yid);
}

void TakeStreamNumbers(CZdxDoc* doc, bool withX, uint32_t* xid, uint32_t* yid) {
  const int32_t counter = doc->ObjectCounter();
  *xid = withX ? uint32_t(counter + 1) : 0;
  *yid = uint32_t(counter + (withX ? 2 : 1));
  doc->SetObjectCounter(int32_t(*yid));
}

int CXYDataSet::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page || !m_lib) return 0;
  void* data = nullptr;
  int32_t size = -1;
  std::string text = LoadResString(10040);
  if (kind == 5 || kind == 101 || kind == 102) {
    size = XY_GetState(m_lib, kind, &data);
  } else if (std::string s; CommonUndoBytes(kind, &s)) {
    data = x_malloc(s.size());
    if (!data) return 0;
    std::memcpy(data, s.data(), s.size());
    size = int32_t(s.size());
  } else if (kind > 10000) {
    double xs[2] = {0, 0}, ys[2] = {0, 0};  // the library fills from index 1
    if (XY_GetData(m_lib, xs, ys, kind - 10000, 1, 0) <= 0) return 0;
    const double x = xs[1], y = ys[1];
    data = x_malloc(20);
    if (!data) return 0;
    const int32_t i = kind - 10000;
    std::memcpy(data, &i, 4);
    std::memcpy(static_cast<char*>(data) + 4, &x, 8);
    std::memcpy(static_cast<char*>(data) + 12, &y, 8);
    size = 20;
    char buf[128];
    std::snprintf(buf, sizeof buf, LoadResString(10066).c_str(), i, y);
    text = buf;
  }
  if (size < 0 || !data) return 0;
  if (!noStackEntry) page->GetUndoStack().AppendObject(text.c_str(), this);
  if (!AddUndoRecord(kind, data, size)) {
    x_free(data);
    return 0;
  }
  return 1;
}

void CXYDataSet::RestoreUndoState(UNDORECORD* r) {
  if (!r || !r->data) return;
  const char* d = static_cast<const char*>(r->data);
  if (RestoreCommonUndo(r)) return;
  switch (r->kind) {
    case 5:
    case 101:
    case 102:
      XY_SetState(m_lib, r->kind, r->data, r->size);
      break;
    default:
      if (r->kind > 10000 && r->size == 20) {
        int32_t i;
        double x, y;
        std::memcpy(&i, d, 4);
        std::memcpy(&x, d + 4, 8);
        std::memcpy(&y, d + 12, 8);
        int32_t changed = 0;
        XY_SetPointTo(m_lib, i, x, y, &changed);
      }
  }
}

void CXYDataSet::FreeUndoRecord(UNDORECORD* r) {
  if (!r) return;
  if (r->link) {
    FreeUndoRecord(r->link);
    r->link = nullptr;
  }
  // Streams that a recorded point set alone still named go with the record.
  CZdxDoc* doc = GetDocument();
  if (r->data && r->kind == 101 && r->size >= 16 && doc && doc->GetRootStorage() && m_lib) {
    uint32_t old[4], now[4] = {0, 0, 0, 0};
    std::memcpy(old, r->data, 16);
    XY_GetItemIDs(m_lib, &now[0], &now[1], 0);
    XY_GetItemIDs(m_lib, &now[2], &now[3], 1);
    for (uint32_t id : old) {
      if (!id || std::find(now, now + 4, id) != now + 4) continue;
      char name[32];
      std::snprintf(name, sizeof name, "Data %lu", static_cast<unsigned long>(id));
      doc->GetRootStorage()->destroy_element(name);
    }
  }
  FreeRecordChain(r);
}

int CXYDataSet::GetHandleOfType(const char* type) const {
  return type && x_ascii_casecmp(type, "OBJ_XYDATASET") == 0 ? m_script : 0;
}

std::string CXYDataSet::GetSummaryText() const {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int32_t n = 0;
  if (m_lib) {
    XY_GetXRange(m_lib, &x0, &x1, -1);
    XY_GetYRange(m_lib, &y0, &y1, -1);
    XY_GetNPoints(m_lib, &n, -1);
  }
  char buf[260];
  std::string fmt = LoadResString(12066);
  if (fmt.empty()) fmt = "2D Dataset\n\nX-Range (%lg ... %lg)\nY-Range (%lg ... %lg)\n\nNumber of Points: %0d";
  std::snprintf(buf, sizeof buf, fmt.c_str(), x0, x1, y0, y1, int(n));
  return buf;
}

int CXYDataSet::Draw(HANDL gc, int plotFlags, stg::Storage* root) {
  return m_lib ? XY_Plot(m_lib, gc, plotFlags, root) : 1;
}

int CXYDataSet::HitTest(HANDL gc, const GdiRect& pick, int plotFlags) {
  if (!m_lib) return 0;
  double vx0, vx1, vy0, vy1;
  G_GetViewport(gc, &vx0, &vx1, &vy0, &vy1);
  // A waterfall slice is hit where it is drawn: the viewport moves by its
  // offset (logical units; the viewport is in centimetres).
  double dx, dy;
  if (SliceOffset(&dx, &dy)) G_SetViewport(gc, vx0 + dx / 100, vx1 + dx / 100, vy0 + dy / 100, vy1 + dy / 100);
  double ax, ay, bx, by;
  PickToWorld(gc, pick, &ax, &ay, &bx, &by);
  XYCONFIG2 cfg;
  XY_GetConfig(m_lib, &cfg);
  int hit = 0;
  if (cfg.displayFlags & (1 | 2 | 4 | 8 | 0x40 | 0x80)) hit = XY_IsClicked(m_lib, gc, ay, by, ax, bx, plotFlags);
  G_SetViewport(gc, vx0, vx1, vy0, vy1);
  return hit;
}

void CXYDataSet::DrawHandles(GdiDC* dc, HANDL gc, const GdiRect& r, int flags) {
  if (!m_lib) return;
  // On a waterfall the handles sit on the slice as drawn.
  GdiRect h = r;
  double dx, dy;
  if (SliceOffset(&dx, &dy)) {
    const int ix = int(dx), iy = int(dy);
    h = GdiRect{r.left + ix, r.top + iy, r.right + ix, r.bottom + iy};
  }
  XY_DrawHandle(m_lib, dc, gc, h, flags);
}

int CXYDataSet::GetXRange(double* lo, double* hi, int selector) {
  return m_lib ? XY_GetXRange(m_lib, lo, hi, selector) : 0;
}

int CXYDataSet::GetYRange(double* lo, double* hi, int selector) {
  return m_lib ? XY_GetYRange(m_lib, lo, hi, selector) : 0;
}

void CXYDataSet::NewSerialize(fc::CArchive& ar, int classTag) {
  CDataSet::NewSerialize(ar, classTag);
  if (ar.IsStoring()) {
    void* block = nullptr;
    uint32_t size = 0;
    DATASETHANDLE h = m_lib;
    if (!m_lib || XY_NewSerialize(&h, &block, &size, nullptr) <= 0 || !block)
      throw fc::CArchiveException(fc::CArchiveException::genericException, "dataset");
    StoreLibraryBlock(ar, block, size);
  } else {
    std::vector<uint8_t> bytes = LoadLibraryBlock(ar);
    void* block = bytes.data();
    uint32_t size = uint32_t(bytes.size());
    DATASETHANDLE h = 0;
    CZdxDoc* doc = GetDocument();
    XY_NewSerialize(&h, &block, &size, doc ? doc->GetRootStorage() : nullptr);
    if (m_lib) XY_Destroy(m_lib, 0);
    m_lib = h;
    CDataSetList::RangeChanged();
  }
}

// ---- CDataSetList ------------------------------------------------------------------

namespace {

// Widens [lo, hi] (found: it holds a range) by the dataset's range on one
// axis, unless the dataset is hidden or gives no finite range.
void Widen(CDataSet* ds, int axis, int* found, double* lo, double* hi) {
  double a, b;
  if (ds->flags & DS_HIDDEN) return;
  if (!(axis == 0 ? ds->GetXRange(&a, &b, -1) : ds->GetYRange(&a, &b, -1))) return;
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  if (!*found || a < *lo) *lo = a;
  if (!*found || b > *hi) *hi = b;
  *found = 1;
}

}  // namespace


CDataSetList::~CDataSetList() {
  FreeAllRecords();
  for (CDataSet* ds : m_items) {
    ds->SetOwner(nullptr);
    ds->Release();
  }
  m_items.clear();
  m_sel.clear();
  ReleaseShared(m_shared);
  m_shared = nullptr;
  ListChanged();
}

CDocPage* CDataSetList::GetPage() const { return m_layer ? m_layer->GetPage() : nullptr; }

void CDataSetList::SetOwner(CLayer* layer) {
  m_layer = layer;
  for (CDataSet* ds : m_items) ds->SetOwner(this);
}

int CDataSetList::MoveDataToStorage(CZdxDoc* doc) {
  if (!doc) return 0;
  int ok = 1;
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
    if (auto* xy = dynamic_cast<CXYDataSet*>(*it); xy && doc->GetRootStorage() && !xy->MoveDataToStorage(doc))
      ok = 0;
  return ok;
}

bool CDataSetList::IsSelected(const std::list<CDataSet*>& sel, const CDataSet* ds) {
  return std::find(sel.begin(), sel.end(), ds) != sel.end();
}

static std::string UndoText(int kind) {
  switch (kind) {
    case 101: return "Bring Dataset To Front";
    case 102: return "Send Dataset To Back";
    case 103: return "Create Dataset";
    case 104: return "Delete Dataset";
    case 130: return "Dataset One Layer Up";
    case 131: return "Dataset One Layer Down";
  }
  return {};
}

// Only a list on a page records: without a page no stack can undo the step,
// and a record nobody undoes would keep references to the datasets of the
// state it holds. A dataset that then left this list (moved to another
// layer, freed with it) would still be released by this list's records
// after its last owner let it go.
void CDataSetList::Record(int kind) {
  if (m_layer && GetPage()) SaveUndoState(kind, 0);
}

// The datasets of list states, head first, shared by the undo records of
// a run of additions at the tail: each record holds its state as the first
// `count` of them, so that recording the n-th addition does not copy the
// n - 1 datasets before it. The buffer holds one reference to each dataset
// and is freed with the last record (or list) that holds it.
struct CDataSetList::SharedItems {
  int refs = 0;
  std::vector<CDataSet*> items;
};

void CDataSetList::ReleaseShared(SharedItems* buffer) {
  if (!buffer || --buffer->refs > 0) return;
  for (CDataSet* ds : buffer->items) ds->Release();
  delete buffer;
}

void CDataSetList::ListChanged() {
  Changed();
  m_sharedValid = false;
}

namespace {
// A record's data: the shared buffer and how many of its datasets the
// state holds.
struct SharedRecord {
  void* buffer;
  int32_t count;
};
}  // namespace

int CDataSetList::SaveUndoState(int kind, int noStackEntry) {
  if (kind != 101 && kind != 102 && kind != 103 && kind != 104 && kind != 130 && kind != 131) return 0;
  const size_t n = m_items.size();
  // The list is the buffer's datasets and those added at the tail since
  // they were taken: only the new ones go into the buffer. Anything else
  // starts a new buffer from the whole list.
  const bool extend = m_sharedValid && m_shared && m_shared->items.size() == m_sharedLen && n >= m_sharedLen;
  auto* d = static_cast<SharedRecord*>(x_malloc(sizeof(SharedRecord)));
  if (!d) return 0;
  try {
    if (extend) {
      auto it = m_items.end();
      std::advance(it, -std::ptrdiff_t(n - m_sharedLen));
      m_shared->items.reserve(n);
      for (; it != m_items.end(); ++it) {
        (*it)->AddRef();
        m_shared->items.push_back(*it);
      }
    } else {
      auto* fresh = new SharedItems;
      fresh->refs = 1;  // the list's own
      fresh->items.reserve(n);
      for (CDataSet* ds : m_items) {
        ds->AddRef();
        fresh->items.push_back(ds);
      }
      ReleaseShared(m_shared);
      m_shared = fresh;
    }
  } catch (const std::bad_alloc&) {
    x_free(d);
    m_sharedValid = false;
    return 0;
  }
  m_sharedLen = n;
  m_sharedValid = true;
  d->buffer = m_shared;
  d->count = int32_t(n);
  ++m_shared->refs;
  CDocPage* page = GetPage();
  if (!noStackEntry && page) page->GetUndoStack().AppendObject(UndoText(kind).c_str(), this);
  if (!AddUndoRecord(kind, d, int(sizeof(SharedRecord)))) {
    --m_shared->refs;
    x_free(d);
    return 0;
  }
  return 1;
}

// A record's datasets, tail first.
static std::vector<CDataSet*> RecordItems(const UNDORECORD* r) {
  std::vector<CDataSet*> out;
  if (!r || !r->data || r->size != int(sizeof(SharedRecord))) return out;
  const auto* d = static_cast<const SharedRecord*>(r->data);
  const auto* buffer = static_cast<const CDataSetList::SharedItems*>(d->buffer);
  if (!buffer) return out;
  const int32_t count = std::min<int32_t>(d->count, int32_t(buffer->items.size()));
  for (int32_t i = count - 1; i >= 0; --i) out.push_back(buffer->items[size_t(i)]);
  return out;
}

void CDataSetList::RestoreUndoState(UNDORECORD* r) {
  if (!r) return;
  m_sel.clear();
  for (CDataSet* ds : m_items) {
    ds->SetDeleted(1);
    ds->Release();
  }
  m_items.clear();
  for (CDataSet* ds : RecordItems(r)) {
    ds->AddRef();
    ds->SetDeleted(0);
    ds->SetOwner(this);
    if (ds->flags & DS_SELECTED) SelectDataSet(ds, nullptr, 0, 0);
    m_items.push_front(ds);
  }
  ListChanged();
  Renumber();
}

void CDataSetList::FreeUndoRecord(UNDORECORD* r) {
  if (!r) return;
  if (r->data && r->size == int(sizeof(SharedRecord)))
    ReleaseShared(static_cast<SharedItems*>(static_cast<SharedRecord*>(r->data)->buffer));
  CUndoObject::FreeUndoRecord(r);
}

int CDataSetList::IsNameFree(const std::string& name, const CDataSet* except) const {
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
    if (*it != except && (*it)->GetObjectName() == name) return 0;
  return 1;
}

unsigned long long CDataSetList::s_changes = 0;

namespace {

// The page's dataset names as they are now: the kept index when nothing
// changed behind it, else counted again (one walk over the page).
CLayerList::DataSetNameIndex& FreshNames(CLayerList& layers) {
  CLayerList::DataSetNameIndex& index = layers.DataSetNames();
  const unsigned long long lists = CDataSetList::Changes(), names = objreg_name_changes();
  if (index.listChanges == lists && index.nameChanges == names && index.layers == layers.Layers()) return index;
  index.count.clear();
  index.members.clear();
  index.next.clear();
  index.layers = layers.Layers();
  for (CLayer* l : index.layers)
    for (CDataSet* other : l->DataSets().Items()) {
      ++index.count[other->GetObjectName()];
      index.members.insert(other);
    }
  index.listChanges = lists;
  index.nameChanges = names;
  return index;
}

}  // namespace

int CDataSetList::MakeUniqueName(std::string& name, CDataSet* ds) const {
  CDocPage* page = GetPage();
  if (!page) return 1;
  CLayerList* layers = m_layer->GetLayerList() ? m_layer->GetLayerList() : page->GetLayerList();
  if (!layers) return 1;
  // The names in use on the page come from the page's kept index (a page of
  // many datasets would otherwise be walked again for every new one).
  CLayerList::DataSetNameIndex& index = FreshNames(*layers);
  const bool counted = ds && index.members.count(ds) != 0;
  const std::string own = counted ? ds->GetObjectName() : std::string();
  auto used = [&](const std::string& s) {
    auto it = index.count.find(s);
    int k = it == index.count.end() ? 0 : it->second;
    if (counted && s == own) --k;  // the dataset's own name is no other's
    return k > 0;
  };
  if (!name.empty() && !used(name)) return 1;
  std::string base = name;
  while (!base.empty() && base.back() == ' ') base.pop_back();
  size_t cut = base.size();
  while (cut > 0 && std::isdigit(static_cast<unsigned char>(base[cut - 1]))) --cut;
  base.resize(cut);
  if (base.empty()) base = "Data";
  // The first number after the base that no other dataset bears. While the
  // index holds, names are only added, so no number below the last one
  // found becomes free: the search goes on from there.
  size_t& from = index.next[base];
  size_t i = std::max<size_t>(from, 1);
  while (used(base + std::to_string(i))) ++i;
  from = i;
  name = base + std::to_string(i);
  return 1;
}

int CDataSetList::AddDataSet(CDataSet* ds, int atTail, int autoScale) {
  if (!ds) return 0;
  // Ranges kept before the addition are widened by the new dataset alone:
  // nothing below changes another dataset of the list.
  const bool rangesHeld = RangesHold();
  if (m_layer) {
    // The points go into the document's streams first: a dataset whose
    // points cannot be written there (a full temporary folder) is refused
    // rather than shown and saved without them.
    CDocPage* page = GetPage();
    CZdxDoc* doc = page ? page->GetDocument() : nullptr;
    auto* xy = dynamic_cast<CXYDataSet*>(ds);
    if (xy && doc && doc->GetRootStorage() && !xy->MoveDataToStorage(doc)) {
      x_log_error(x_said("Data: the points of a dataset cannot be written to the document's storage"));
      return 0;
    }
  }
  ds->SetOwner(this);
  DeselectAll(nullptr, 0, 0);
  if (m_layer) Record(103);
  // A dataset comes to a layer under a name no other dataset of the page
  // bears (a layer without page keeps it as it is).
  std::string name;
  MakeUniqueName(name, ds);
  // The page's name index (fresh after MakeUniqueName) learns the new name
  // itself, so that the next dataset is named without a walk of the page.
  CLayerList* layers = m_layer && GetPage()
                           ? (m_layer->GetLayerList() ? m_layer->GetLayerList() : GetPage()->GetLayerList())
                           : nullptr;
  CLayerList::DataSetNameIndex* index = layers ? &layers->DataSetNames() : nullptr;
  if (index && (index->listChanges != Changes() || index->nameChanges != objreg_name_changes())) index = nullptr;
  const bool wasCounted = index && index->members.count(ds) != 0;
  const std::string oldName = wasCounted ? ds->GetObjectName() : std::string();
  if (GetPage()) ds->SetObjectName(name);
  // A dataset moved here from another layer is part of this one now.
  ds->SetDeleted(0);
  ds->AddRef();
  if (atTail) m_items.push_back(ds);
  else m_items.push_front(ds);
  // An addition at the tail leaves the shared undo buffer true (the next
  // record takes the new dataset into it); at the head it does not.
  if (atTail) Changed();
  else ListChanged();
  if (index) {
    if (wasCounted) {
      // A dataset of this page under a new name: its old one may be free
      // now, below the numbers found so far.
      if (--index->count[oldName] == 0) index->count.erase(oldName);
      index->next.clear();
    }
    ++index->count[ds->GetObjectName()];
    index->members.insert(ds);
    index->listChanges = Changes();
    index->nameChanges = objreg_name_changes();
  }
  SelectDataSet(ds, nullptr, 0, 0);
  // At the tail the others keep their places (counted from the head).
  if (atTail) ds->SetListPosition(int(m_items.size()) - 1);
  else Renumber();
  auto* xy = dynamic_cast<CXYDataSet*>(ds);
  if (rangesHeld && xy) {
    if (xy->LibraryHandle()) DS_Watch(xy->LibraryHandle());
    for (int axis = 0; axis < 2; ++axis) Widen(ds, axis, &m_kept.found[axis], &m_kept.lo[axis], &m_kept.hi[axis]);
    m_kept.data = DS_ChangeCount();
    m_kept.lists = Changes();
    m_kept.others = s_rangeChanges;
  }
  if (m_layer && autoScale) m_layer->AutoScaleAxes();
  return 1;
}

int CDataSetList::RemoveDataSet(CDataSet* ds) {
  if (!ds) return 0;
  auto it = std::find(m_items.begin(), m_items.end(), ds);
  // A dataset of another list is left alone: no mark, no undo entry.
  if (it == m_items.end()) return 0;
  Record(104);
  ds->SetDeleted(1);
  m_items.erase(it);
  ListChanged();
  m_sel.remove(ds);
  ds->Release();
  Renumber();
  if (m_layer) {
    m_layer->AutoScaleAxes();
    PointEditOff();
  }
  return 1;
}

int CDataSetList::DeleteSelected() {
  if (m_sel.empty()) return 1;
  Record(104);
  std::list<CDataSet*> sel = m_sel;
  for (CDataSet* ds : sel) {
    DeselectDataSet(ds, nullptr, 0, 0);
    m_items.remove(ds);
    ListChanged();
    ds->SetDeleted(1);
    ds->Release();
  }
  m_sel.clear();
  Renumber();
  if (m_layer) {
    m_layer->AutoScaleAxes();
    PointEditOff();
  }
  return 1;
}

void CDataSetList::SelectDataSet(CDataSet* ds, GdiDC* dc, HANDL gc, int plotFlags) {
  if (!ds) {
    m_sel.clear();
    return;
  }
  if (GetSelected() == ds) return;
  if (dc) {
    GdiRectL e = GetHandleExtent(dc);
    GdiRect r{int(e.left), int(e.top), int(e.right), int(e.bottom)};
    if (ds->flags & DS_SELECTED) ds->DrawHandles(dc, gc, r, plotFlags);
    if (CDataSet* cur = GetSelected()) {
      cur->DrawHandles(dc, gc, r, plotFlags | 0x40);
      cur->DrawHandles(dc, gc, r, plotFlags);
    }
  }
  m_sel.remove(ds);
  ds->flags |= DS_SELECTED;
  m_sel.push_front(ds);
  if (dc) {
    GdiRectL e = GetHandleExtent(dc);
    ds->DrawHandles(dc, gc, GdiRect{int(e.left), int(e.top), int(e.right), int(e.bottom)}, plotFlags | 0x40);
  }
}

void CDataSetList::DeselectDataSet(CDataSet* ds, GdiDC* dc, HANDL gc, int plotFlags) {
  if (!ds) return;
  ds->flags &= uint16_t(~DS_SELECTED);
  if (!IsSelected(m_sel, ds)) return;
  const bool current = GetSelected() == ds;
  GdiRect r{};
  if (dc) {
    GdiRectL e = GetHandleExtent(dc);
    r = GdiRect{int(e.left), int(e.top), int(e.right), int(e.bottom)};
    ds->DrawHandles(dc, gc, r, current ? plotFlags | 0x40 : plotFlags);
  }
  m_sel.remove(ds);
  if (current && dc && !m_sel.empty()) {
    m_sel.front()->DrawHandles(dc, gc, r, plotFlags);
    m_sel.front()->DrawHandles(dc, gc, r, plotFlags | 0x40);
  }
}

void CDataSetList::DeselectAll(GdiDC* dc, HANDL gc, int plotFlags) {
  if (dc) {
    GdiRectL e = GetHandleExtent(dc);
    GdiRect r{int(e.left), int(e.top), int(e.right), int(e.bottom)};
    bool first = true;
    for (CDataSet* ds : m_sel) {
      ds->DrawHandles(dc, gc, r, first ? plotFlags | 0x40 : plotFlags);
      first = false;
    }
  }
  for (CDataSet* ds : m_sel) ds->flags &= uint16_t(~DS_SELECTED);
  m_sel.clear();
}

CDataSet* CDataSetList::GetSelectedXY() const {
  auto isXY = [](CDataSet* ds) { return dynamic_cast<CXYDataSet*>(ds) != nullptr; };
  for (CDataSet* ds : m_sel)
    if (isXY(ds)) return ds;
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
    if (isXY(*it) && !((*it)->flags & DS_HIDDEN)) return *it;
  return nullptr;
}

int CDataSetList::OnLButtonDown(GdiDC* dc, HANDL gc, int x, int y, unsigned keys, int plotFlags) {
  GdiRect pick{x - 5, y - 5, x + 5, y + 5};
  if (dc) {
    const GdiRectL e = GetHandleExtent(dc);
    pick = GdiRect{int(e.left) + x, int(e.top) + y, int(e.right) + x, int(e.bottom) + y};
  }
  CDataSet* hit = nullptr;
  for (auto it = m_items.rbegin(); it != m_items.rend() && !hit; ++it)
    if (!((*it)->flags & DS_HIDDEN) && (*it)->HitTest(gc, pick, plotFlags)) hit = *it;
  const bool shift = keys & 4, right = keys & 2;
  if (!hit) {
    if (!shift) DeselectAll(dc, gc, plotFlags);
    if (CDataSet* cur = GetSelected()) CallDatasetCallback(cur->GetHandle(), 1);
    return 0;
  }
  const bool selected = IsSelected(m_sel, hit);
  if (shift) {
    if (!selected) SelectDataSet(hit, dc, gc, plotFlags);
    else if (!right) DeselectDataSet(hit, dc, gc, plotFlags);
  } else if (selected && right) {
    SelectDataSet(hit, dc, gc, plotFlags);
  } else {
    DeselectAll(dc, gc, plotFlags);
    SelectDataSet(hit, dc, gc, plotFlags);
  }
  if (CDataSet* cur = GetSelected()) CallDatasetCallback(cur->GetHandle(), 1);
  return 1;
}

int CDataSetList::CanMoveSelectionUp() const {
  if (m_sel.empty() || m_items.size() < 2) return 0;
  bool unselectedSeen = false;
  for (CDataSet* ds : m_items) {
    if (!IsSelected(m_sel, ds)) unselectedSeen = true;
    else if (unselectedSeen) return 1;
  }
  return 0;
}

int CDataSetList::CanMoveSelectionDown() const {
  if (m_sel.empty() || m_items.size() < 2) return 0;
  bool unselectedSeen = false;
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
    if (!IsSelected(m_sel, *it)) unselectedSeen = true;
    else if (unselectedSeen) return 1;
  }
  return 0;
}

int CDataSetList::BringToFront() {
  if (!CanMoveSelectionDown()) return 0;
  Record(101);
  std::list<CDataSet*> moving;
  for (auto it = m_items.begin(); it != m_items.end();) {
    if (IsSelected(m_sel, *it)) {
      moving.push_front(*it);
      it = m_items.erase(it);
    } else {
      ++it;
    }
  }
  m_items.splice(m_items.end(), moving);
  ListChanged();
  return Renumber();
}

int CDataSetList::SendToBack() {
  if (!CanMoveSelectionUp()) return 0;
  Record(102);
  std::list<CDataSet*> moving;
  for (auto it = m_items.end(); it != m_items.begin();) {
    --it;
    if (IsSelected(m_sel, *it)) {
      moving.push_back(*it);
      it = m_items.erase(it);
    }
  }
  m_items.splice(m_items.begin(), moving);
  ListChanged();
  return Renumber();
}

std::list<CDataSet*> CDataSetList::TakeOut(CDataSet* ds) {
  std::list<CDataSet*> taken;
  for (auto it = m_items.begin(); it != m_items.end();) {
    if (ds ? *it == ds : IsSelected(m_sel, *it)) {
      taken.push_back(*it);
      it = m_items.erase(it);
    } else {
      ++it;
    }
  }
  ListChanged();
  return taken;
}

int CDataSetList::OneLayerUp(CDataSet* ds) {
  CDataSet* anchor = nullptr;
  if (!ds) {
    if (!CanMoveSelectionDown()) return 0;
    CDataSet* prev = nullptr;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
      if (IsSelected(m_sel, *it)) break;
      prev = *it;
    }
    anchor = prev;
  } else {
    auto it = std::find(m_items.begin(), m_items.end(), ds);
    if (it == m_items.end() || std::next(it) == m_items.end()) return 0;
    anchor = *std::next(it);
  }
  if (!anchor) return 0;
  Record(130);
  std::list<CDataSet*> moving = TakeOut(ds);
  auto at = std::find(m_items.begin(), m_items.end(), anchor);
  if (at == m_items.end()) return 0;
  m_items.splice(std::next(at), moving);
  ListChanged();
  return Renumber();
}

int CDataSetList::OneLayerDown(CDataSet* ds) {
  CDataSet* anchor = nullptr;
  if (!ds) {
    if (!CanMoveSelectionUp()) return 0;
    CDataSet* prev = nullptr;
    for (CDataSet* d : m_items) {
      if (IsSelected(m_sel, d)) break;
      prev = d;
    }
    anchor = prev;
  } else {
    auto it = std::find(m_items.begin(), m_items.end(), ds);
    if (it == m_items.end() || it == m_items.begin()) return 0;
    anchor = *std::prev(it);
  }
  if (!anchor) return 0;
  Record(131);
  std::list<CDataSet*> moving = TakeOut(ds);
  auto at = std::find(m_items.begin(), m_items.end(), anchor);
  if (at == m_items.end()) return 0;
  m_items.splice(at, moving);
  ListChanged();
  return Renumber();
}

int CDataSetList::Renumber() {
  int i = 0;
  for (CDataSet* ds : m_items) ds->SetListPosition(i++);
  return 1;
}

int CDataSet::GetListIndex() const {
  if (!m_owner) return m_listPos;
  return std::max(0, int(m_owner->Items().size()) - 1 - m_listPos);
}

unsigned long long CDataSetList::s_rangeChanges = 0;

DataSetFlags& DataSetFlags::operator=(uint16_t bits) {
  if ((bits ^ m_bits) & DS_HIDDEN) CDataSetList::RangeChanged();
  m_bits = bits;
  return *this;
}

// The kept ranges hold while no watched dataset changed, no list changed
// and no dataset was hidden, shown or given another library handle.
bool CDataSetList::RangesHold() const {
  return m_kept.valid && m_kept.data == DS_ChangeCount() && m_kept.lists == Changes() &&
         m_kept.others == s_rangeChanges;
}

// Counts both ranges over the list. Only lists of XY datasets are kept: the
// library counts their changes once they are watched.
void CDataSetList::CountRanges() {
  m_kept = KeptRanges{};
  bool keep = true;
  for (CDataSet* ds : m_items) {
    auto* xy = dynamic_cast<CXYDataSet*>(ds);
    if (!xy) keep = false;
    else if (xy->LibraryHandle()) DS_Watch(xy->LibraryHandle());
    for (int axis = 0; axis < 2; ++axis) Widen(ds, axis, &m_kept.found[axis], &m_kept.lo[axis], &m_kept.hi[axis]);
  }
  m_kept.valid = keep;
  m_kept.data = DS_ChangeCount();
  m_kept.lists = Changes();
  m_kept.others = s_rangeChanges;
}

int CDataSetList::KeptRange(int axis, double* lo, double* hi) {
  if (m_items.empty()) return 0;
  if (!RangesHold()) CountRanges();
  *lo = HUGE_VAL;
  *hi = -HUGE_VAL;
  if (m_kept.valid) {
    if (!m_kept.found[axis]) return 0;
    *lo = m_kept.lo[axis];
    *hi = m_kept.hi[axis];
    return 1;
  }
  int found = 0;
  for (CDataSet* ds : m_items) Widen(ds, axis, &found, lo, hi);
  if (!found) *lo = HUGE_VAL, *hi = -HUGE_VAL;
  return found;
}

int CDataSetList::GetXRange(double* lo, double* hi) { return KeptRange(0, lo, hi); }

int CDataSetList::GetYRange(double* lo, double* hi) { return KeptRange(1, lo, hi); }

}  // namespace diagram
