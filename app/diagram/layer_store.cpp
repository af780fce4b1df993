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
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/item_list.h"

namespace {

enum : uint16_t { TAG_DATASETS = 271, TAG_DATASETS_OLD = 130, TAG_LINK = 139, TAG_MAIN = 300,
                  TAG_MAIN_138 = 138, TAG_MAIN_274 = 274, TAG_MAIN_278 = 278 };

struct AxisDataRef {
  CAxisData* p = nullptr;
  ~AxisDataRef() {
    if (p) p->Release();
  }
  CAxisData* take() {
    CAxisData* t = p;
    p = nullptr;
    return t;
  }
};

struct BlockRef {
  CBlock* p = nullptr;
  ~BlockRef() { delete p; }
};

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
  uint16_t tag = 0, flag = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);  // taken as it comes
  ar >> flag;
  out->p = new CAxisData();
  out->p->owner = layer;
  out->p->axisIndex = index;
  if (flag) {
    fc::NewSerializeString(ar, linkName);
    out->p->range.minimum = out->p->range.tickMinimum = 0;
    out->p->range.maximum = out->p->range.tickMaximum = 10;
    out->p->range.step = 1;
    out->p->range.precision = 0;
    out->p->CalcTicks();
    return;
  }
  linkName->clear();
  out->p->NewSerialize(ar);
}

}  // namespace

void CLayer::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    BlockPart().NewSerialize(ar);
    for (auto& c : m_config) c->NewSerialize(ar);
    NewSerializeRec102(ar, &box);
    std::string name = GetName();
    fc::NewSerializeString(ar, &name);
    m_list->NewSerialize(ar);
    m_axes->NewSerialize(ar);
    // Datasets cannot be stored yet: the save fails whole rather than
    // dropping them.
    if (!m_dataSets->Items().empty()) throw fc::CArchiveException(fc::CArchiveException::badSchema, "datasets");
    fc::WriteRecordHeader(ar, TAG_DATASETS, 2);
    ar << uint16_t(0);
    StoreLinkedAxis(ar, xLinkName, m_data[0]);
    StoreLinkedAxis(ar, yLinkName, m_data[1]);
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
  BlockRef part;
  part.p = new CLayerPart();
  part.p->NewSerialize(ar);
  std::unique_ptr<CAxisConfig> config[3];
  for (auto& c : config) {
    c = std::make_unique<CAxisConfig>();
    c->NewSerialize(ar);
  }
  REC102 newBox = box;
  NewSerializeRec102(ar, &newBox);
  std::string name;
  fc::NewSerializeString(ar, &name);
  auto list = std::make_unique<CBlockList>();
  list->SetOwner(this);
  list->NewSerialize(ar);
  auto axes = std::make_unique<CAxisList>();
  axes->SetOwner(this);
  axes->NewSerialize(ar);
  uint16_t tag = 0, count = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);
  if ((tag != TAG_DATASETS && tag != TAG_DATASETS_OLD) || size != 2)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "datasets");
  ar >> count;
  if (count != 0) throw fc::CArchiveException(fc::CArchiveException::badSchema, "datasets");
  std::string xLink, yLink;
  AxisDataRef x, y, z;
  LoadLinkedAxis(ar, this, 1, &xLink, &x);
  LoadLinkedAxis(ar, this, 2, &yLink, &y);
  z.p = new CAxisData();
  z.p->owner = this;
  z.p->axisIndex = 3;
  z.p->NewSerialize(ar);

  fc::ReadRecordHeader(ar, &tag, &size);
  if (tag != TAG_MAIN && tag != TAG_MAIN_138 && tag != TAG_MAIN_274 && tag != TAG_MAIN_278)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "CLayer");
  uint16_t clip, reserved, projection;
  int32_t xPos, yPos, zPos, newKind;
  LAYERVIEW newView;
  ar >> clip >> reserved >> xPos >> yPos >> zPos >> newKind;
  ar >> projection >> newView.distance >> newView.elevation >> newView.rotation;
  newView.projection = projection;
  uint16_t wFlags = 1, wMode = 1;
  double wWidth = 3.0, wHeight = 2.0;
  int32_t wStep = 1;
  if (tag != TAG_MAIN_138) ar >> wFlags >> wWidth >> wHeight >> wStep >> wMode;
  REC279 newPolar{{0, 2, 1, 2, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
  if (tag == TAG_MAIN || tag == TAG_MAIN_278) NewSerializeRec279(ar, &newPolar);

  // Take everything over.
  const int handle = m_handle;
  m_part->m_handle = 0;
  m_part.reset(part.p);
  part.p = nullptr;
  m_part->m_handle = handle;
  const GdiRectL r = m_part->GetRect();
  m_rect = {r.left, r.top, r.right, r.bottom};
  for (int i = 0; i < 3; ++i) m_config[i] = std::move(config[i]);
  box = newBox;
  SetName(name.c_str());
  m_list = std::move(list);
  m_axes = std::move(axes);
  CAxisData* data[3] = {x.take(), y.take(), z.take()};
  for (int i = 0; i < 3; ++i) {
    if (m_data[i]->owner == this) m_data[i]->owner = nullptr;
    m_data[i]->Release();
    m_data[i] = data[i];
  }
  xLinkName = xLink;
  yLinkName = yLink;
  clipSides = clip;
  reserved202 = reserved;
  xAxisPos = xPos;
  yAxisPos = yPos;
  zAxisPos = zPos;
  kind = newKind;
  view = newView;
  waterfallFlags = wFlags;
  waterfallWidth = wWidth;
  waterfallHeight = wHeight;
  waterfallLabelStep = wStep;
  waterfallLabelMode = wMode;
  polar = newPolar;
  SetPage(m_page);
}
