// The layer's stored form in the tagged-field records.
//
// In order: the block part (record 301 and the style records), the x, y and
// z axis configurations (record 111 and its sub-records), record 102 (3D
// box: u16 flags, three i32 length ratios), the name (string record 114),
// the block list (record 116, items with class tags), the axis list (the
// same, then the z title), the dataset list (record 271: u16 count), record
// 139 (u16 x link flag) followed by the x master's name or the x axis data,
// the same for y, the z axis data, record 300 and record 279.
//
// Record 300, 70 bytes:
//   0 u16 clipSides         2 u16 reserved202        4 i32 xAxisPos
//   8 i32 yAxisPos         12 i32 zAxisPos          16 i32 kind
//  20 u16 view projection  22 f64 view distance     30 f64 view elevation
//  38 f64 view rotation    46 u16 waterfallFlags    48 f64 waterfallWidth
//  56 f64 waterfallHeight  64 i32 waterfallLabelStep 68 u16 waterfallLabelMode
// Older main records: 138 (bytes 0 to 45 of record 300, waterfall defaults,
// no record 279), 274 (as 300, no record 279), 278 (as 300, record 279).
#include <memory>

#include "axis_list.h"
#include "dataset.h"
#include "fc/fc_except.h"
#include "fc/fc_tagged.h"
#include "layer.h"
#include "stored_texts.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/item_list.h"

namespace {

enum : uint16_t { TAG_LINK = 139, TAG_MAIN = 300,
                  TAG_MAIN_138 = 138, TAG_MAIN_274 = 274, TAG_MAIN_278 = 278 };

// Axis data is reference counted: a reference read but not yet taken over
// is given up when reading fails.
struct ReleaseAxisData {
  void operator()(CAxisData* d) const { d->Release(); }
};
using AxisDataRef = std::unique_ptr<CAxisData, ReleaseAxisData>;

// One axis: the link record, then the master's name or the axis data.
void StoreLinkedAxis(fc::CArchive& ar, const std::string& linkName, CAxisData* data) {
  fc::WriteRecordHeader(ar, TAG_LINK, 2);
  if (!linkName.empty()) {
    ar << uint16_t(1);
    std::string name = linkName;
    fc::NewSerializeString(ar, &name);
    return;
  }
  ar << uint16_t(0);
  data->NewSerialize(ar);
}

// Reads one axis; with a master's name the layer keeps fresh data of its
// own until the layer list links it.
void LoadLinkedAxis(fc::CArchive& ar, CLayer* layer, int16_t index, std::string* linkName, AxisDataRef* out) {
  uint16_t flag = 0;
  // Another record here means the layer is misread: stop rather than take
  // the following bytes as axis data.
  fc::ExpectRecordHeader(ar, TAG_LINK, 2);
  ar >> flag;
  out->reset(new CAxisData());
  (*out)->owner = layer;
  (*out)->axisIndex = index;
  if (flag) {
    fc::NewSerializeString(ar, linkName);
    (*out)->range.minimum = (*out)->range.tickMinimum = 0;
    (*out)->range.maximum = (*out)->range.tickMaximum = 10;
    (*out)->range.step = 1;
    (*out)->range.precision = 0;
    (*out)->CalcTicks();
    return;
  }
  linkName->clear();
  (*out)->NewSerialize(ar);
}

}  // namespace

struct CLayer::StoredLayer {
  std::unique_ptr<CLayerPart> part;
  std::unique_ptr<CAxisConfig> config[3];
  REC102 box;
  std::string name;
  std::string xLink, yLink;
  AxisDataRef x, y, z;
  uint16_t clip = 0, reserved = 0;
  int32_t xPos = 0, yPos = 0, zPos = 0, kind = 0;
  LAYERVIEW view;
};

void CLayer::TakeOverStored(StoredLayer& s, std::unique_ptr<CBlockList> list, std::unique_ptr<CAxisList> axes) {
  const int handle = m_handle;
  m_part->m_handle = 0;
  m_part = std::move(s.part);
  m_part->m_handle = handle;
  const GdiRectL r = m_part->GetRect();
  m_rect = {r.left, r.top, r.right, r.bottom};
  layoutOrigin = {m_rect.left, m_rect.top};
  for (int i = 0; i < 3; ++i) m_config[i] = std::move(s.config[i]);
  box = s.box;
  SetName(s.name.c_str());
  m_list = std::move(list);
  m_axes = std::move(axes);
  m_list->SetOwner(this);
  m_axes->SetOwner(this);
  CAxisData* data[3] = {s.x.release(), s.y.release(), s.z.release()};
  // Links the layer had end here (the list re-links by name).
  RestoreAxisLink(0, m_data[0], nullptr);
  RestoreAxisLink(1, m_data[1], nullptr);
  for (int i = 0; i < 3; ++i) {
    if (m_data[i]->owner == this) m_data[i]->owner = nullptr;
    m_data[i]->Release();
    m_data[i] = data[i];
  }
  xLinkName = s.xLink;
  yLinkName = s.yLink;
  xLinkLayer = yLinkLayer = yGridMaster = nullptr;
  clipSides = s.clip;
  reserved202 = s.reserved;
  xAxisPos = s.xPos;
  yAxisPos = s.yPos;
  zAxisPos = s.zPos;
  kind = s.kind;
  view = s.view;
}

void CLayer::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    BlockPart().NewSerialize(ar);
    for (auto& c : m_config) c->NewSerialize(ar);
    NewSerializeRec102(ar, &box);
    std::string name = GetName();
    if (yGridMaster) name += kLayerMasterSeparator + yGridMaster->GetName();
    fc::NewSerializeString(ar, &name);
    m_list->NewSerialize(ar);
    m_axes->NewSerialize(ar);
    m_dataSets->Serialize(ar);
    // A layer read but not linked yet keeps its masters' names.
    StoreLinkedAxis(ar, xLinkLayer ? xLinkLayer->GetName() : xLinkName, m_data[0]);
    StoreLinkedAxis(ar, yLinkLayer ? yLinkLayer->GetName() : yLinkName, m_data[1]);
    m_data[2]->NewSerialize(ar);
    fc::WriteRecordHeader(ar, TAG_MAIN, 70);
    ar << clipSides << reserved202 << int32_t(xAxisPos) << int32_t(yAxisPos) << int32_t(zAxisPos)
       << int32_t(kind);
    ar << view.projection << view.distance << view.elevation << view.rotation;
    ar << waterfallFlags << waterfallWidth << waterfallHeight << waterfallLabelStep << waterfallLabelMode;
    NewSerializeRec279(ar, &polar);
    return;
  }

  // Everything is read into new objects first and taken over only when the
  // whole layer has been read: a damaged layer leaves this one as it was.
  StoredLayer s;
  s.part = std::make_unique<CLayerPart>();
  s.part->NewSerialize(ar);
  for (auto& c : s.config) {
    c = std::make_unique<CAxisConfig>();
    c->NewSerialize(ar);
  }
  s.box = box;
  NewSerializeRec102(ar, &s.box);
  fc::NewSerializeString(ar, &s.name);
  auto list = std::make_unique<CBlockList>();
  list->SetOwner(this);
  list->NewSerialize(ar);
  auto axes = std::make_unique<CAxisList>();
  axes->SetOwner(this);
  axes->NewSerialize(ar);
  auto dataSets = std::make_unique<diagram::CDataSetList>();
  dataSets->Serialize(ar);
  uint16_t tag = 0;
  uint32_t size = 0;
  LoadLinkedAxis(ar, this, 1, &s.xLink, &s.x);
  LoadLinkedAxis(ar, this, 2, &s.yLink, &s.y);
  s.z.reset(new CAxisData());
  s.z->owner = this;
  s.z->axisIndex = 3;
  s.z->NewSerialize(ar);

  fc::ReadRecordHeader(ar, &tag, &size);
  if (tag != TAG_MAIN && tag != TAG_MAIN_138 && tag != TAG_MAIN_274 && tag != TAG_MAIN_278)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "CLayer");
  uint16_t projection;
  ar >> s.clip >> s.reserved >> s.xPos >> s.yPos >> s.zPos >> s.kind;
  ar >> projection >> s.view.distance >> s.view.elevation >> s.view.rotation;
  s.view.projection = projection;
  uint16_t wFlags = 1, wMode = 1;
  double wWidth = 3.0, wHeight = 2.0;
  int32_t wStep = 1;
  if (tag != TAG_MAIN_138) ar >> wFlags >> wWidth >> wHeight >> wStep >> wMode;
  REC279 newPolar{{0, 2, 1, 2, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
  if (tag == TAG_MAIN || tag == TAG_MAIN_278) NewSerializeRec279(ar, &newPolar);

  m_dataSets = std::move(dataSets);
  TakeOverStored(s, std::move(list), std::move(axes));
  waterfallFlags = wFlags;
  waterfallWidth = wWidth;
  waterfallHeight = wHeight;
  waterfallLabelStep = wStep;
  waterfallLabelMode = wMode;
  polar = newPolar;
  SetPage(m_page);
}

// ---- the old archive form (documents of versions 202 and 203; read only) ----
//
// In order: the block part (CBlock's old record), the three configurations
// (old 16-bit-tag records), the old record 102, the name (archive string),
// clipSides u16, reserved202 u16, then the block list, the axis list and the
// dataset list as archive objects (class tags "CBlockList", "CAxisList",
// "CDataSetList"), the x link (u16 flag; nonzero: the master's name as an
// archive string, zero: a "CAxisData" object), the same for y, the z axis
// data object, xAxisPos, yAxisPos, zAxisPos (i32 each), the 32-byte view
// (u16 projection, 6 bytes padding, f64 distance, elevation, rotation) and
// kind (i32). An archive list is a count (u16, or 0xFFFF and a u32) followed
// by its objects, front-most first. The layer list is such a list of
// "CLayer" objects.
//
// The lists and layers are no archive objects of their own here, so the
// archive creates holders under their class names; a holder lives until the
// page's read ends (the archive keeps pointers to what it created), and
// whatever was not taken over goes with it.

#include <set>
#include <vector>

#include "layer_list.h"
#include "layer_page_store.h"
#include "diagram/axis_titles.h"

namespace {

struct OldReadSession {
  std::vector<std::unique_ptr<fc::CObject>> holders;
  std::set<const void*> taken;  // objects some list or layer already holds
  CLayer* layer = nullptr;      // the layer being read
  CLayerList* list = nullptr;
  bool inList = false;  // lists and layers do not nest: a stream that says so is damaged
};
thread_local OldReadSession* g_old = nullptr;

[[noreturn]] void BadOld(const char* what) { throw fc::CArchiveException(fc::CArchiveException::badSchema, what); }

OldReadSession& Session() {
  if (!g_old) BadOld("old layer form outside a page");
  return *g_old;
}

uint32_t ReadOldCount(fc::CArchive& ar) {
  uint16_t n16 = 0;
  ar >> n16;
  if (n16 != 0xFFFF) return n16;
  uint32_t n = 0;
  ar >> n;
  return n;
}

// Marks an object as held; an object named twice by the archive is a
// damaged stream (nothing may be owned twice).
void Take(const void* p) {
  if (!Session().taken.insert(p).second) BadOld("an object stored twice");
}

// A holder that read itself whole joins the session (until then the archive
// deletes it on a failure).
class COldHolder : public fc::CObject {
 protected:
  void Keep() { Session().holders.emplace_back(this); }
};

// Reads the items of an archive list into `list`, front-most first.
void ReadOldItems(fc::CArchive& ar, CBlockList* list) {
  OldReadSession& session = Session();
  if (session.inList || !session.layer) BadOld("nested lists");
  session.inList = true;
  struct Restore {
    bool& f;
    ~Restore() { f = false; }
  } restore{session.inList};
  const uint32_t n = ReadOldCount(ar);
  std::vector<CBlock*> items;
  try {
    for (uint32_t i = 0; i < n; ++i) {
      fc::CObject* o = ar.ReadObject();
      if (!o) continue;
      auto* b = dynamic_cast<CBlock*>(o);
      if (!b || dynamic_cast<CZTitle*>(o)) {
        if (!dynamic_cast<COldHolder*>(o) && !Session().taken.count(o)) delete o;
        BadOld("an item that is no page object");
      }
      Take(b);
      items.push_back(b);
    }
  } catch (...) {
    for (CBlock* b : items) b->Release();
    throw;
  }
  for (auto it = items.rbegin(); it != items.rend(); ++it) list->InsertFront(*it);
}

class COldBlockList : public COldHolder {
  FC_DECLARE_SERIAL(COldBlockList)
 public:
  void Serialize(fc::CArchive& ar) override {
    if (ar.IsStoring()) return;
    list = std::make_unique<CBlockList>();
    list->SetOwner(Session().layer);
    ReadOldItems(ar, list.get());
    Keep();
  }
  std::unique_ptr<CBlockList> list;
};

class COldAxisList : public COldHolder {
  FC_DECLARE_SERIAL(COldAxisList)
 public:
  void Serialize(fc::CArchive& ar) override {
    if (ar.IsStoring()) return;
    list = std::make_unique<CAxisList>();
    list->SetOwner(Session().layer);
    ReadOldItems(ar, list.get());
    fc::CObject* o = ar.ReadObject();
    auto* z = dynamic_cast<CZTitle*>(o);
    if (!z) {
      if (o && !dynamic_cast<COldHolder*>(o) && !Session().taken.count(o)) delete o;
      BadOld("CAxisList");
    }
    Take(z);
    list->SetZTitle(z);
    // Axis blocks never carry script handles after a load.
    z->DropHandle();
    for (CBlock* b : list->Items()) b->DropHandle();
    Keep();
  }
  std::unique_ptr<CAxisList> list;
};

// A dataset of the old form: its class name and nothing else (the old form
// of a dataset stores no fields and no data).
class COldXYDataSet : public COldHolder {
  FC_DECLARE_SERIAL(COldXYDataSet)
 public:
  void Serialize(fc::CArchive& ar) override {
    if (ar.IsStoring()) return;
    Keep();
  }
};
class COldXYZDataSet : public COldXYDataSet {
  FC_DECLARE_SERIAL(COldXYZDataSet)
};

// The dataset list of the old form: an archive list of datasets. They
// carry no data, so the layer keeps none of them; the entries are read so
// that the rest of the layer follows in step.
class COldDataSetList : public COldHolder {
  FC_DECLARE_SERIAL(COldDataSetList)
 public:
  void Serialize(fc::CArchive& ar) override {
    if (ar.IsStoring()) return;
    const uint32_t n = ReadOldCount(ar);
    for (uint32_t i = 0; i < n; ++i) {
      fc::CObject* o = ar.ReadObject();
      if (!o) continue;
      if (!dynamic_cast<COldXYDataSet*>(o)) {
        if (!dynamic_cast<COldHolder*>(o) && !Session().taken.count(o)) delete o;
        BadOld("an entry of a dataset list that is no dataset");
      }
      Take(o);
    }
    Keep();
  }
};

class COldLayer : public COldHolder {
  FC_DECLARE_SERIAL(COldLayer)
 public:
  ~COldLayer() override {
    if (layer) CLayerList::DiscardLayer(layer);
  }
  void Serialize(fc::CArchive& ar) override {
    if (ar.IsStoring()) return;
    CLayerList* list = Session().list;
    if (!list || Session().layer) BadOld("CLayer");
    layer = new CLayer();
    layer->SetLayerList(list);
    layer->SetPage(list->GetPage());
    layer->Serialize(ar);
    Keep();
  }
  CLayer* layer = nullptr;
};

// The holders' archive names are those of the classes they stand for.
fc::CObject* COldBlockList::CreateObject() { return new COldBlockList; }
const fc::CRuntimeClass COldBlockList::classCOldBlockList = {"CBlockList", 0, COldBlockList::CreateObject, nullptr};
fc::CObject* COldAxisList::CreateObject() { return new COldAxisList; }
const fc::CRuntimeClass COldAxisList::classCOldAxisList = {"CAxisList", 0, COldAxisList::CreateObject, nullptr};
fc::CObject* COldDataSetList::CreateObject() { return new COldDataSetList; }
const fc::CRuntimeClass COldDataSetList::classCOldDataSetList = {"CDataSetList", 0, COldDataSetList::CreateObject,
                                                                  nullptr};
fc::CObject* COldXYDataSet::CreateObject() { return new COldXYDataSet; }
const fc::CRuntimeClass COldXYDataSet::classCOldXYDataSet = {"CXYDataSet", 0, COldXYDataSet::CreateObject, nullptr};
fc::CObject* COldXYZDataSet::CreateObject() { return new COldXYZDataSet; }
const fc::CRuntimeClass COldXYZDataSet::classCOldXYZDataSet = {"CXYZDataSet", 0, COldXYZDataSet::CreateObject,
                                                                nullptr};
fc::CObject* COldLayer::CreateObject() { return new COldLayer; }
const fc::CRuntimeClass COldLayer::classCOldLayer = {"CLayer", 0, COldLayer::CreateObject, nullptr};
const fc::CRuntimeClass* const kOldClasses[] = {
    fc::CRuntimeClass::Register(&COldBlockList::classCOldBlockList),
    fc::CRuntimeClass::Register(&COldAxisList::classCOldAxisList),
    fc::CRuntimeClass::Register(&COldDataSetList::classCOldDataSetList),
    fc::CRuntimeClass::Register(&COldXYDataSet::classCOldXYDataSet),
    fc::CRuntimeClass::Register(&COldXYZDataSet::classCOldXYZDataSet),
    fc::CRuntimeClass::Register(&COldLayer::classCOldLayer)};

// Reads an object of the expected holder class and hands it over.
template <class T>
T* ReadOldHolder(fc::CArchive& ar, const char* what) {
  fc::CObject* o = ar.ReadObject();
  auto* h = dynamic_cast<T*>(o);
  if (!h) {
    if (o && !dynamic_cast<COldHolder*>(o) && !Session().taken.count(o)) delete o;
    BadOld(what);
  }
  Take(h);
  return h;
}

// An axis data object; one the archive already gave (a shared axis) gets
// one more reference.
void ReadOldAxisData(fc::CArchive& ar, CLayer* layer, int16_t index, AxisDataRef* out) {
  fc::CObject* o = ar.ReadObject();
  auto* d = dynamic_cast<CAxisData*>(o);
  if (!d) {
    if (o && !dynamic_cast<COldHolder*>(o) && !Session().taken.count(o)) delete o;
    BadOld("CAxisData");
  }
  if (!Session().taken.insert(d).second) d->AddRef();
  out->reset(d);
  if (!d->owner) {
    d->owner = layer;
    d->axisIndex = index;
  }
}

void ReadOldLinkedAxis(fc::CArchive& ar, CLayer* layer, int16_t index, std::string* linkName, AxisDataRef* out) {
  uint16_t flag = 0;
  ar >> flag;
  if (!flag) {
    linkName->clear();
    ReadOldAxisData(ar, layer, index, out);
    return;
  }
  ar >> *linkName;
  // Fresh data of its own until the layer list links the master's.
  out->reset(new CAxisData());
  (*out)->owner = layer;
  (*out)->axisIndex = index;
  (*out)->range.minimum = (*out)->range.tickMinimum = 0;
  (*out)->range.maximum = (*out)->range.tickMaximum = 10;
  (*out)->range.step = 1;
  (*out)->range.precision = 0;
  (*out)->CalcTicks();
}

}  // namespace

void CLayer::Serialize(fc::CArchive& ar) {
  if (ar.IsStoring()) return;  // the old form is only read
  OldReadSession& session = Session();
  CLayer* const outer = session.layer;
  session.layer = this;
  struct Restore {
    OldReadSession& s;
    CLayer* l;
    ~Restore() { s.layer = l; }
  } restore{session, outer};

  StoredLayer s;
  s.part = std::make_unique<CLayerPart>();
  s.part->CBlock::Serialize(ar);
  for (auto& c : s.config) {
    c = std::make_unique<CAxisConfig>();
    c->Serialize(ar);
  }
  s.box = box;
  SerializeRec102(ar, &s.box);
  ar >> s.name;
  ar >> s.clip >> s.reserved;
  COldBlockList* list = ReadOldHolder<COldBlockList>(ar, "CBlockList");
  COldAxisList* axes = ReadOldHolder<COldAxisList>(ar, "CAxisList");
  ReadOldHolder<COldDataSetList>(ar, "CDataSetList");
  ReadOldLinkedAxis(ar, this, 1, &s.xLink, &s.x);
  ReadOldLinkedAxis(ar, this, 2, &s.yLink, &s.y);
  ReadOldAxisData(ar, this, 3, &s.z);
  ar >> s.xPos >> s.yPos >> s.zPos;
  uint8_t padding[6];
  ar >> s.view.projection;
  ar.ReadExact(padding, sizeof padding);
  ar >> s.view.distance >> s.view.elevation >> s.view.rotation;
  ar >> s.kind;

  TakeOverStored(s, std::move(list->list), std::move(axes->list));
  SetPage(m_page);
}

void SerializeOldLayers(fc::CArchive& ar, CLayer& pageLayer, CLayerList& list) {
  if (ar.IsStoring()) return;
  (void)kOldClasses;
  OldReadSession session;
  session.list = &list;
  OldReadSession* const outer = g_old;
  g_old = &session;
  struct Restore {
    OldReadSession* o;
    ~Restore() { g_old = o; }
  } restore{outer};
  pageLayer.Serialize(ar);
  const uint32_t n = ReadOldCount(ar);
  std::vector<COldLayer*> layers;
  for (uint32_t i = 0; i < n; ++i) layers.push_back(ReadOldHolder<COldLayer>(ar, "CLayer"));
  for (COldLayer* h : layers) {
    list.AppendLayer(h->layer);
    h->layer = nullptr;
  }
  list.ResolveLinks();
}
