// The layer's undo kinds, kind switches and the context-menu hook (shared
// axes: layer_links.cpp; the waterfall slice offset: layer_draw_waterfall.cpp).
#include "layer_undo.h"

#include <cstring>
#include <string>

#include "axis_list.h"
#include "dataset.h"
#include "layer.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"
#include "model/shell_services.h"

namespace {

// Everything a layer kind records; each kind fills and applies its part.
struct LayerSnapshot {
  GdiRect rect{};
  BLOCKSTYLE style{};
  uint16_t attributes = 0;
  // Saved from and put back into the AXISCONFIG part of l.Config(i) only, x, y, z in that order.
  AXISCONFIG config[3]{};
  int yAxisPos = 1, xAxisPos = 1, zAxisPos = 1;
  LAYERVIEW view;
  REC102 box{};
  int kind = 1;
  // Just the kScaleBits of each axis's range flags, so that an undo leaves the other flags as they
  // are by then.
  uint16_t scaleTypes[3] = {0, 0, 0};
  uint16_t clipSides = 15;
  double waterfallWidth = 0, waterfallHeight = 0;
  uint16_t waterfallFlags = 0, waterfallLabelMode = 0;
  int32_t waterfallLabelStep = 0;
  REC279 polar{};
  int polarInnerOffset = 0;
  std::string name;
  CLayer* yGridMaster = nullptr;  // kept alive by the layer list
};

const char* UndoText(int kind) {
  switch (kind) {
    case 3: return "Move Diagram";
    case 6: return "Edit View Parameters";
    case 7: return "Edit 3D configuration";
    case 8: return "Switch 2D / 3D";
    case 9: return "Edit X Axis Configuration";
    case 10: return "Edit Y Axis Configuration";
    case 11: return "Edit Z Axis Configuration";
    case 700: return "Edit Name";
    default: return "Edit Diagram";
  }
}

// Any other kind makes SaveUndoState answer 0 before it allocates anything.
bool LayerKind(int kind) { return (kind >= 3 && kind <= 15) || kind == 700; }

// The scale-type bits of axis range flags.
constexpr uint16_t kScaleBits = 0x4 | 0x10 | 0x20 | 0x4000 | 0x8000;

// A record's data is a pointer to the snapshot, not the snapshot itself; a record of another size
// gives null.
LayerSnapshot* SnapshotOf(const UNDORECORD* r) {
  if (!r || !r->data || r->size != int(sizeof(LayerSnapshot*))) return nullptr;
  LayerSnapshot* s;
  std::memcpy(&s, r->data, sizeof s);
  return s;
}

}  // namespace

// Must run here: in the base destructor a virtual call would no longer reach this class's
// FreeUndoRecord.
CLayerUndo::~CLayerUndo() { FreeAllRecords(); }

CDocPage* CLayerUndo::GetPage() const { return m_layer ? m_layer->GetPage() : nullptr; }

// Takes the whole state whatever the kind, and RestoreUndoState picks the fields by kind. Call it
// before the change it is to undo.
int CLayerUndo::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page || !LayerKind(kind)) return 0;
  CLayer& l = *m_layer;
  auto* s = new LayerSnapshot();
  s->rect = l.GetRect();
  s->style = l.BlockPart().m_style;
  s->attributes = l.BlockPart().m_attributes;
  for (int i = 0; i < 3; ++i) {
    s->config[i] = l.Config(i);
    s->scaleTypes[i] = uint16_t(l.AxisData(i)->range.flags & kScaleBits);
  }
  s->xAxisPos = l.xAxisPos;
  s->yAxisPos = l.yAxisPos;
  s->zAxisPos = l.zAxisPos;
  s->view = l.view;
  s->box = l.box;
  s->kind = l.kind;
  s->clipSides = l.clipSides;
  s->waterfallWidth = l.waterfallWidth;
  s->waterfallHeight = l.waterfallHeight;
  s->waterfallFlags = l.waterfallFlags;
  s->waterfallLabelMode = l.waterfallLabelMode;
  s->waterfallLabelStep = l.waterfallLabelStep;
  s->polar = l.polar;
  s->polarInnerOffset = l.polarInnerOffset;
  s->name = l.GetName();
  s->yGridMaster = l.yGridMaster;
  // Room for the pointer only: the snapshot holds a std::string and cannot be copied as raw bytes.
  void* data = x_malloc(sizeof s);
  if (!data) {
    delete s;
    return 0;
  }
  std::memcpy(data, &s, sizeof s);
  if (!noStackEntry) page->GetUndoStack().AppendObject(UndoText(kind), this);
  // Once added, the record owns the buffer and the snapshot until FreeUndoRecord; when it is
  // refused, both are released here.
  if (!AddUndoRecord(kind, data, int(sizeof s))) {
    delete s;
    x_free(data);
    return 0;
  }
  return 1;
}

void CLayerUndo::RestoreUndoState(UNDORECORD* r) {
  LayerSnapshot* s = SnapshotOf(r);
  if (!s || !m_layer) return;
  CLayer& l = *m_layer;
  switch (r->kind) {
    case 3:
    case 4: {
      GdiRect n = s->rect;
      if (n.left > n.right) std::swap(n.left, n.right);
      if (n.top > n.bottom) std::swap(n.top, n.bottom);
      // The blocks go back with the layer at the relayout.
      const GdiRect was = l.GetRect();
      l.SetRect(n);
      // The corner the layer had before SetRect, set ahead of RecalcLayout, which needs it to
      // carry the blocks along.
      l.layoutOrigin = {was.left, was.top};
      if (r->kind == 4) {
        l.BlockPart().m_style = s->style;
        l.BlockPart().m_attributes = s->attributes;
      }
      l.RecalcLayout();
      break;
    }
    case 5:
    case 9:
    case 10:
    case 11:
      // Kind 5 restores all three axes, kinds 9 to 11 one each: kind 10 matches i = 1, the y axis.
      for (int i = 0; i < 3; ++i)
        if (r->kind == 5 || r->kind == 9 + i) static_cast<AXISCONFIG&>(l.Config(i)) = s->config[i];
      if (r->kind == 10) l.yAxisPos = s->yAxisPos;
      l.RecalcLayout();
      break;
    // From here on the fields go back without a relayout in this method.
    case 6: l.view = s->view; break;
    case 7: l.box = s->box; break;
    case 8:
      // Assigned directly, since SetKind would record a new undo state.
      l.kind = s->kind;
      for (int i = 0; i < 3; ++i) {
        uint16_t& f = l.AxisData(i)->range.flags;
        // 0x3FCB is the complement of kScaleBits (0xC034). Flags 0x4011 with saved bits 0x4 become
        // 0x0001 | 0x4 = 0x0005.
        f = uint16_t((f & 0x3FCB) | s->scaleTypes[i]);
      }
      break;
    case 12:
      l.clipSides = s->clipSides;
      l.xAxisPos = s->xAxisPos;
      l.yAxisPos = s->yAxisPos;
      l.zAxisPos = s->zAxisPos;
      break;
    case 13:
      l.waterfallWidth = s->waterfallWidth;
      l.waterfallHeight = s->waterfallHeight;
      l.waterfallFlags = s->waterfallFlags;
      l.waterfallLabelMode = s->waterfallLabelMode;
      l.waterfallLabelStep = s->waterfallLabelStep;
      break;
    case 14:
      l.polar = s->polar;
      l.polarInnerOffset = s->polarInnerOffset;
      break;
    // May be null, which leaves the layer without a master.
    case 15: l.yGridMaster = s->yGridMaster; break;
    case 700: l.SetName(s->name.c_str()); break;
    default: break;
  }
}

void CLayerUndo::FreeUndoRecord(UNDORECORD* r) {
  if (!r) return;
  // Linked records go first, down the whole chain.
  if (r->link) {
    FreeUndoRecord(r->link);
    r->link = nullptr;
  }
  // Before the buffer is freed, because SnapshotOf reads the pointer out of it.
  delete SnapshotOf(r);
  x_free(r->data);
  r->data = nullptr;
  x_free(r);
}

// ---- CLayer ------------------------------------------------------------------------

int CLayer::SaveUndoState(int kind, int noStackEntry) {
  if (!m_page) return 0;
  switch (kind) {
    case 101:
    case 102:
    case 103:
    case 104:
    case 130:
    // These kinds belong to the datasets, which keep their own records.
    case 131: return m_dataSets->SaveUndoState(kind, noStackEntry);
  }
  // The undo object is made at the first save that needs it.
  if (!m_undo) m_undo = std::make_unique<CLayerUndo>(this);
  return m_undo->SaveUndoState(kind, noStackEntry);
}

int CLayer::SetKind(int k) {
  // The unsigned cast also refuses negative kinds.
  if (unsigned(k) > 3) return 0;
  // Must come before the scale bits are cleared and the kind changes. Its answer is ignored, so a
  // layer without a page still switches.
  SaveUndoState(8, 0);
  // Leaving a polar diagram: its axes lose the angle and radius scales.
  if (kind == 3)
    for (int i = 0; i < 2; ++i) m_data[i]->range.flags &= 0x3FCB;
  kind = k;
  return 1;
}

void CLayer::DropHandle() {
  if (m_handle) objreg_destroy_handle(m_handle);
  // Both copies are zeroed, so a second call destroys nothing.
  m_handle = 0;
  m_part->m_handle = 0;
}

int CLayer::OnShowMenu(int x, int y, void*) { return ShowScriptMenu("LayerOnShowMenu", m_handle, x, y); }
