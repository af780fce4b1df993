// The page's layer list (see the header).
#include "layer_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "diagram/layer_dlg.h"
#include "model/layer_combo_items.h"
#include "model/page_view.h"
#include "model/shell_services.h"
#include "axis_list.h"
#include "axis_range_cmds.h"
#include "data_cursor.h"
#include "dataset.h"
#include "fc/fc_except.h"
#include "fc/fc_tagged.h"
#include "layer.h"
#include "stored_texts.h"
#include "layer_page_store.h"
#include "layer_tools.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "xlib/x_mem.h"

namespace {

GdiRectL Unite(const GdiRectL& a, const GdiRectL& b) {
  if (a.left >= a.right && a.top >= a.bottom) return b;
  if (b.left >= b.right && b.top >= b.bottom) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool LayerHidden(const CLayer* l) { return (GetLayerAttributes(*l) & 0x400) != 0; }

// One layer of an undo record. Kinds 5, 6, 30, 31 use the layer alone;
// 7, 10, 20 also the axis links; 8 also the geometry.
struct Entry {
  CLayer* layer = nullptr;
  CAxisData* x = nullptr;
  CAxisData* y = nullptr;
  CLayer* xLink = nullptr;
  CLayer* yLink = nullptr;
  CLayer* yGridMaster = nullptr;
  uint16_t state = 0;
  GdiRect rect{0, 0, 0, 0};
  GdiRect prevRect{0, 0, 0, 0};
  uint16_t attributes = 0;
  BLOCKSTYLE style;
  int xAxisPos = 0, yAxisPos = 0, zAxisPos = 0;
  uint16_t clipSides = 0;
};

// The record the undo list keeps: entries from the top of the z-order
// down, holding references on the axis data they name. It stays in memory.
struct Record {
  std::vector<Entry> entries;
  ~Record() {
    for (Entry& e : entries) {
      if (e.x) e.x->Release();
      if (e.y) e.y->Release();
    }
  }
};

// The entries of a record of the kind, from the top of the z-order down.
void FillRecord(const std::vector<CLayer*>& layers, int kind, Record* rec) {
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    CLayer* l = *it;
    Entry e;
    e.layer = l;
    if (kind == 7 || kind == 8 || kind == 10 || kind == 20) {
      e.x = l->AxisData(0);
      e.y = l->AxisData(1);
      e.x->AddRef();
      e.y->AddRef();
      e.xLink = l->xLinkLayer;
      e.yLink = l->yLinkLayer;
      e.yGridMaster = l->yGridMaster;
      e.state = l->IsSelectedLayer() ? 1 : 0;
    }
    if (kind == 8) {
      e.rect = l->GetRect();
      e.prevRect = l->prevRect;
      e.attributes = l->BlockPart().m_attributes;
      e.style = l->BlockPart().m_style;
      e.xAxisPos = l->xAxisPos;
      e.yAxisPos = l->yAxisPos;
      e.zAxisPos = l->zAxisPos;
      e.clipSides = l->clipSides;
    }
    rec->entries.push_back(e);
  }
}

bool SameRect(const GdiRect& a, const GdiRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameStyle(const BLOCKSTYLE& a, const BLOCKSTYLE& b) {
  return a.fillColor == b.fillColor && a.gradientStart == b.gradientStart && a.gradientEnd == b.gradientEnd &&
         a.pen.style == b.pen.style && a.pen.width == b.pen.width && a.pen.color == b.pen.color &&
         a.reserved == b.reserved && a.cornerSize == b.cornerSize && a.shadowOffset == b.shadowOffset &&
         a.styleFlags == b.styleFlags;
}

// Whether two kind-8 records hold the same diagrams with the same geometry,
// links and looks (which diagram is selected does not count).
bool SameGeometry(const Record& a, const Record& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const Entry& p = a.entries[i];
    const Entry& q = b.entries[i];
    if (p.layer != q.layer || p.x != q.x || p.y != q.y || p.xLink != q.xLink || p.yLink != q.yLink ||
        p.yGridMaster != q.yGridMaster || !SameRect(p.rect, q.rect) || !SameRect(p.prevRect, q.prevRect) ||
        p.attributes != q.attributes || !SameStyle(p.style, q.style) || p.xAxisPos != q.xAxisPos ||
        p.yAxisPos != q.yAxisPos || p.zAxisPos != q.zAxisPos || p.clipSides != q.clipSides)
      return false;
  }
  return true;
}

int UndoTextId(int kind) {
  switch (kind) {
    case 5: return 10045;
    case 6: return 10046;
    case 7: return 10047;
    case 8: return 10048;
    case 10: return 10034;
    case 20: return 10035;
    case 30: return 10064;
    case 31: return 10065;
    default: return 0;
  }
}

// Trailing blanks, then the trailing digits when something else stands
// before them, then blanks again.
std::string NameBase(std::string base) {
  auto trimBlanks = [&] {
    while (!base.empty() && base.back() == ' ') base.pop_back();
  };
  trimBlanks();
  size_t end = base.size();
  while (end > 0 && base[end - 1] >= '0' && base[end - 1] <= '9') --end;
  if (end > 0) base.resize(end);
  trimBlanks();
  return base;
}

// `start` when free, else the first free one of base + "1", base + "2", ...
// (base from NameBase, `fallback` when nothing is left of it).
template <class IsFree>
std::string PickFreeName(const std::string& start, const std::string& fallback, IsFree isFree) {
  if (isFree(start)) return start;
  std::string base = NameBase(start);
  if (base.empty()) base = fallback;
  for (long i = 1;; ++i) {
    std::string n = base + std::to_string(i);
    if (isFree(n)) return n;
  }
}

}  // namespace

CLayerList::CLayerList(CDocPage* page) : m_page(page) { CreateBandLine(); }

CLayerList::~CLayerList() {
  DestroyBandLine();
  DropTools();
  if (m_page) m_page->GetUndoStack().Clear();
  FreeAllRecords();
  for (CLayer* l : m_owned) delete l;
}

bool CLayerList::Contains(const CLayer* layer) const {
  return std::find(m_layers.begin(), m_layers.end(), layer) != m_layers.end();
}

bool CLayerList::Owns(const CLayer* layer) const {
  return std::find(m_owned.begin(), m_owned.end(), layer) != m_owned.end();
}

bool CLayerList::IsSelected(const CLayer* layer) const {
  return std::find(m_selected.begin(), m_selected.end(), layer) != m_selected.end();
}

void CLayerList::SetModified() {
  if (m_page) m_page->SetModifiedFlag(1);
}

void CLayerList::Invalidate(CZdxView* view, GdiDC* dc, const GdiRectL& r) {
  if (!view || !dc || (r.left >= r.right && r.top >= r.bottom)) return;
  GdiPoint p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  dc->LPtoDP(p, 2);
  view->InvalidateDeviceRect({std::min(p[0].x, p[1].x) - 2, std::min(p[0].y, p[1].y) - 2,
                              std::max(p[0].x, p[1].x) + 2, std::max(p[0].y, p[1].y) + 2});
}

// ---- undo ----------------------------------------------------------------------------

int CLayerList::SaveUndoState(int kind, int noStackEntry) {
  const int id = UndoTextId(kind);
  if (!id) return 0;
  auto* rec = new (std::nothrow) Record();
  if (!rec) return 0;
  FillRecord(m_layers, kind, rec);
  if (!noStackEntry && m_page) m_page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  // The record travels as a pointer; FreeUndoRecord deletes it.
  auto* data = static_cast<Record**>(x_malloc(sizeof(Record*)));
  if (!data) {
    delete rec;
    return 0;
  }
  *data = rec;
  if (!AddUndoRecord(kind, data, int(sizeof(Record*)))) {
    delete rec;
    x_free(data);
    return 0;
  }
  return 1;
}

void CLayerList::FreeUndoRecord(UNDORECORD* r) {
  if (!r) return;
  if (r->link) {
    FreeUndoRecord(r->link);
    r->link = nullptr;
  }
  if (r->data && r->size == int(sizeof(Record*))) delete *static_cast<Record**>(r->data);
  x_free(r->data);
  x_free(r);
}

void CLayerList::RestoreUndoState(UNDORECORD* r) {
  if (!r || !r->data || r->size != int(sizeof(Record*))) return;
  const Record& rec = **static_cast<Record**>(r->data);
  const int kind = r->kind;
  if (kind == 5 || kind == 6 || kind == 30 || kind == 31) {
    m_layers.clear();
    for (const Entry& e : rec.entries) m_layers.insert(m_layers.begin(), e.layer);
  } else if (kind == 7 || kind == 8 || kind == 10 || kind == 20) {
    m_selected.clear();
    for (CLayer* l : m_layers) l->SetDeleted(1);
    m_layers.clear();
    for (const Entry& e : rec.entries) {
      CLayer* l = e.layer;
      l->SetDeleted(0);
      l->RestoreAxisLink(0, e.x, e.xLink);
      l->RestoreAxisLink(1, e.y, e.yLink);
      l->yGridMaster = e.yGridMaster;
      l->SetSelectedLayer(e.state & 1);
      if (kind == 8) {
        l->SetRect(e.rect);
        l->prevRect = e.prevRect;
        l->BlockPart().m_attributes = e.attributes;
        l->BlockPart().m_style = e.style;
        l->xAxisPos = e.xAxisPos;
        l->yAxisPos = e.yAxisPos;
        l->zAxisPos = e.zAxisPos;
        l->clipSides = e.clipSides;
      }
      m_layers.insert(m_layers.begin(), l);
    }
    // The selection in z-order, the topmost selected layer current.
    for (CLayer* l : m_layers)
      if (l->IsSelectedLayer()) m_selected.insert(m_selected.begin(), l);
    for (CLayer* l : m_layers) l->RecalcLayout();
  }
  UpdateLayerCombo();
}

// ---- layers --------------------------------------------------------------------------

int CLayerList::AddLayer(CLayer* layer) {
  SaveUndoState(10, 0);
  DeselectAll(nullptr);
  if (std::find(m_owned.begin(), m_owned.end(), layer) == m_owned.end()) m_owned.push_back(layer);
  layer->SetLayerList(this);
  layer->SetPage(m_page);
  layer->SetDeleted(0);
  layer->RecalcLayout();
  m_layers.push_back(layer);
  Select(layer, nullptr);
  // Each dataset in turn, seeing the names given before it; the names of the
  // page are counted once rather than walked again for every candidate.
  DataSetNameCounts used = CountDataSetNames(nullptr);
  for (diagram::CDataSet* ds : layer->DataSets().Items()) {
    auto own = used.find(ds->GetObjectName());
    if (own != used.end() && --own->second == 0) used.erase(own);
    std::string name = PickFreeName(ds->GetObjectName().empty() ? "Data1" : ds->GetObjectName(), "Data1",
                                    [&](const std::string& n) { return !used.count(n); });
    ++used[name];
    ds->SetObjectName(name);
  }
  UpdateLayerCombo();
  return 1;
}

int CLayerList::BeginAddLayer() {
  newLayerName = MakeUniqueName(nullptr, nullptr);
  mode = 1;
  tool = 20;
  return 1;
}

void CLayerList::AppendLayer(CLayer* layer) {
  if (std::find(m_owned.begin(), m_owned.end(), layer) == m_owned.end()) m_owned.push_back(layer);
  m_layers.push_back(layer);
  layer->SetLayerList(this);
  layer->SetPage(m_page);
  m_selected.assign(1, layer);
}

void CLayerList::DiscardLayer(CLayer* layer) {
  // It never joined the page: the page's undo steps do not name it.
  layer->SetPage(nullptr);
  delete layer;
}

int CLayerList::RemoveLayer(CLayer* layer, GdiDC* dc, bool record) {
  // A layer of another list, or one already out, is left alone, not even
  // marked.
  if (!layer || !Contains(layer)) return 0;
  layer->SetDeleted(1);
  if (record) SaveUndoState(20, 0);
  m_layers.erase(std::find(m_layers.begin(), m_layers.end(), layer));
  for (CLayer* l : m_layers)
    if (l->xLinkLayer == layer) {
      UnlinkXFollowers(layer);
      break;
    }
  for (CLayer* l : m_layers)
    if (l->yLinkLayer == layer) {
      UnlinkYFollowers(layer);
      break;
    }
  // Its y-grid group dissolves (a master releases its followers, a
  // follower leaves); the record above holds the relations.
  layer->SetYGridMaster(nullptr);
  for (CLayer* l : m_layers)
    if (l->yGridMaster == layer) l->SetYGridMaster(nullptr);
  if (IsSelected(layer)) {
    m_selected.erase(std::find(m_selected.begin(), m_selected.end(), layer));
    layer->SetSelectedLayer(false);
    if (!m_layers.empty()) Select(m_layers.front(), dc);
  }
  // The tools let go of it at once: their selection, point editing on it.
  if (CLayerTools* tools = FindTools()) tools->Prune(nullptr, nullptr);
  UpdateLayerCombo();
  return 1;
}

int CLayerList::MoveLayerTo(CLayer* layer, int position) {
  auto it = std::find(m_layers.begin(), m_layers.end(), layer);
  if (it == m_layers.end()) return 0;
  SaveUndoState(30, 0);
  m_layers.erase(it);
  const size_t n = size_t(std::max(position, 1));
  m_layers.insert(n >= m_layers.size() ? m_layers.end() : m_layers.begin() + ptrdiff_t(n), layer);
  return 1;
}

void CLayerList::SetOrder(const std::vector<CLayer*>& order) {
  std::vector<CLayer*> named;
  for (CLayer* l : order)
    if (Contains(l) && std::find(named.begin(), named.end(), l) == named.end()) named.push_back(l);
  std::vector<CLayer*> result;
  for (CLayer* l : m_layers)
    if (std::find(named.begin(), named.end(), l) == named.end()) result.push_back(l);
  result.insert(result.end(), named.begin(), named.end());
  m_layers = result;
  UpdateLayerCombo();
}

int CLayerList::SetYAxisMaster(CLayer* layer, CLayer* master) {
  if (!layer) return 0;
  if (master) {
    if (master->yGridMaster || master == layer) return 0;
    for (CLayer* l : m_layers)
      if (l->yGridMaster == layer) return 0;
    layer->SaveUndoState(15, 0);
    layer->SetYGridMaster(master);
    return 1;
  }
  if (!layer->yGridMaster) {
    for (CLayer* l : m_layers)
      if (l->yGridMaster == layer) {
        l->SaveUndoState(15, 0);
        l->SetYGridMaster(nullptr);
      }
    return 1;
  }
  layer->SaveUndoState(15, 0);
  layer->SetYGridMaster(nullptr);
  return 1;
}

void CLayerList::UnlinkXFollowers(CLayer* layer) {
  if (!layer || layer->xLinkLayer) return;
  for (CLayer* l : m_owned)
    if (l->xLinkLayer == layer) l->LinkXAxis(nullptr);
}

void CLayerList::UnlinkYFollowers(CLayer* layer) {
  if (!layer || layer->yLinkLayer) return;
  for (CLayer* l : m_owned)
    if (l->yLinkLayer == layer) l->LinkYAxis(nullptr);
}

// ---- names ---------------------------------------------------------------------------

CLayer* CLayerList::FindLayerByName(const std::string& name) const {
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it)
    if ((*it)->GetName() == name) return *it;
  return nullptr;
}

int CLayerList::IsLayerNameUsed(const std::string& name, const CLayer* except) const {
  for (CLayer* l : m_layers)
    if (l != except && l->GetName() == name) return 0;
  return 1;
}

std::string CLayerList::MakeUniqueName(const char* name, const CLayer* except) const {
  std::string fallback = LoadResString(11098);
  if (fallback.empty()) fallback = "Diagram1";
  return PickFreeName(name && *name ? name : fallback, fallback,
                      [&](const std::string& n) { return IsLayerNameUsed(n, except) == 1; });
}

int CLayerList::FindDataSetName(const std::string& name, const diagram::CDataSet* except) const {
  for (CLayer* l : m_layers)
    if (!l->DataSets().IsNameFree(name, except)) return 0;
  return 1;
}

CLayerList::DataSetNameCounts CLayerList::CountDataSetNames(const diagram::CDataSet* except) const {
  DataSetNameCounts used;
  for (CLayer* l : m_layers)
    for (diagram::CDataSet* ds : l->DataSets().Items())
      if (ds != except) ++used[ds->GetObjectName()];
  return used;
}

std::string CLayerList::MakeUniqueDataSetName(const std::string& name, const diagram::CDataSet* except) const {
  // The names in use gathered once: asking FindDataSetName for every
  // candidate walks the page again each time.
  const DataSetNameCounts used = CountDataSetNames(except);
  return PickFreeName(name.empty() ? "Data1" : name, "Data1",
                      [&](const std::string& n) { return !used.count(n); });
}

// ---- selection -----------------------------------------------------------------------

void CLayerList::Select(CLayer* layer, GdiDC*) {
  if (!layer) {
    m_selected.clear();
    return;
  }
  auto it = std::find(m_selected.begin(), m_selected.end(), layer);
  if (it != m_selected.end()) m_selected.erase(it);
  m_selected.insert(m_selected.begin(), layer);
  layer->SetSelectedLayer(true);
  layercombo::SetCurSel(ComboEntry(layer));
}

int CLayerList::ComboEntry(const CLayer* layer) const {
  // The box lists the shown layers from the bottom up: the entry at the
  // layer's place, when it bears the layer's name, tells apart layers
  // without a name or with the same name.
  int entry = 0;
  for (CLayer* l : m_layers) {
    if (l == layer) break;
    if (!LayerHidden(l)) ++entry;
  }
  const std::vector<std::string>& items = layercombo::Items();
  if (Contains(layer) && entry < int(items.size()) && items[size_t(entry)] == layer->GetName()) return entry;
  return layercombo::FindStringExact(0, layer->GetName());
}

void CLayerList::Deselect(CLayer* layer, GdiDC* dc) {
  if (!layer) return;
  layer->SetSelectedLayer(false);
  auto it = std::find(m_selected.begin(), m_selected.end(), layer);
  if (it != m_selected.end()) m_selected.erase(it);
  layer->GetBlockList().DeselectAll(dc);
  layer->DataSets().DeselectAll(nullptr, 0, 0);
}

void CLayerList::DeselectAll(GdiDC* dc) {
  for (CLayer* l : m_selected) {
    l->GetBlockList().DeselectAll(dc);
    if (l->kind != 0 && !LayerHidden(l)) l->DataSets().DeselectAll(nullptr, 0, 0);
    l->SetSelectedLayer(false);
  }
  // Blocks selected in layers that are not (a block list's own selection).
  for (CLayer* l : m_layers) l->GetBlockList().DeselectAll(dc);
  Select(static_cast<CLayer*>(nullptr), dc);
}

int CLayerList::ActivateLayerByName(GdiDC* dc, const std::string& name, int entry) {
  DeselectAll(dc);
  CLayer* listed = nullptr;
  for (CLayer* l : m_layers)
    if (!LayerHidden(l) && entry-- == 0) listed = l;
  if (listed && listed->GetName() != name) listed = nullptr;
  if (CLayer* l = listed ? listed : FindLayerByName(name)) {
    Select(l, dc);
    return 1;
  }
  return 0;
}

void CLayerList::UpdateLayerCombo() {
  layercombo::ResetContent();
  for (CLayer* l : m_layers)
    if (!LayerHidden(l)) layercombo::AddString(l->GetName());
  if (CLayer* c = GetCurrent()) layercombo::SetCurSel(ComboEntry(c));
}

// ---- z-order -------------------------------------------------------------------------

namespace {
bool Diagram(const CLayer* l) { return !l->IsBlocksOnly(); }
}  // namespace

int CLayerList::TakeOrder(std::vector<CLayer*> order, const std::vector<CLayer*>& moved, CZdxView* view,
                          GdiDC* dc) {
  // Only the moved diagrams change what shows on top.
  invalidRect = {0, 0, 0, 0};
  for (CLayer* l : moved)
    if (Diagram(l)) invalidRect = Unite(invalidRect, l->GetBoundingRect(0));
  m_layers = std::move(order);
  Invalidate(view, dc, invalidRect);
  SetModified();
  UpdateLayerCombo();
  return 1;
}

int CLayerList::BringToFront(CZdxView* view, GdiDC* dc) {
  bool any = false;
  for (CLayer* l : m_layers) any |= IsSelected(l) && Diagram(l);
  if (!any) return 0;
  SaveUndoState(5, 0);
  std::vector<CLayer*> moved, rest;
  for (CLayer* l : m_layers) {
    if (IsSelected(l) && Diagram(l)) moved.insert(moved.begin(), l);
    else rest.push_back(l);
  }
  rest.insert(rest.end(), moved.begin(), moved.end());
  return TakeOrder(std::move(rest), moved, view, dc);
}

int CLayerList::SendToBack(CZdxView* view, GdiDC* dc) {
  bool any = false;
  for (CLayer* l : m_layers) any |= !Diagram(l) || IsSelected(l);
  if (!any) return 0;
  SaveUndoState(6, 0);
  std::vector<CLayer*> temp, rest;
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
    CLayer* l = *it;
    if (!Diagram(l) || IsSelected(l)) temp.push_back(l);
    else rest.insert(rest.begin(), l);
  }
  // Each at the bottom in turn: blocks-only layers (taken last) end lowest.
  for (CLayer* l : temp) rest.insert(rest.begin(), l);
  // Keep the blocks-only layers below the diagrams moved with them.
  std::stable_partition(rest.begin(), rest.begin() + ptrdiff_t(temp.size()),
                        [](const CLayer* l) { return !Diagram(l); });
  return TakeOrder(std::move(rest), temp, view, dc);
}

int CLayerList::OneLayerUp(CZdxView* view, GdiDC* dc) {
  // The layer directly above the topmost selected diagram is the anchor.
  CLayer* anchor = nullptr;
  bool found = false;
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
    if (IsSelected(*it) && Diagram(*it)) {
      found = true;
      break;
    }
    anchor = *it;
  }
  if (!found || !anchor) return 0;
  SaveUndoState(30, 0);
  std::vector<CLayer*> moved, rest;
  for (CLayer* l : m_layers) (IsSelected(l) && Diagram(l) ? moved : rest).push_back(l);
  auto at = std::find(rest.begin(), rest.end(), anchor) + 1;
  rest.insert(at, moved.begin(), moved.end());
  return TakeOrder(std::move(rest), moved, view, dc);
}

int CLayerList::OneLayerDown(CZdxView* view, GdiDC* dc) {
  // The last unselected diagram below the lowest selected one.
  CLayer* anchor = nullptr;
  bool found = false;
  for (CLayer* l : m_layers) {
    if (!Diagram(l)) continue;
    if (IsSelected(l)) {
      found = true;
      break;
    }
    anchor = l;
  }
  if (!found || !anchor) return 0;
  SaveUndoState(31, 0);
  std::vector<CLayer*> moved, rest;
  for (CLayer* l : m_layers) (IsSelected(l) && Diagram(l) ? moved : rest).push_back(l);
  auto at = std::find(rest.begin(), rest.end(), anchor);
  rest.insert(at, moved.begin(), moved.end());
  return TakeOrder(std::move(rest), moved, view, dc);
}

bool CLayerList::CanBringForward() const {
  if (m_selected.empty() || m_layers.size() < 3) return 0;
  bool unselected = false;
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
    if (IsSelected(*it) && unselected) return 1;
    if (!IsSelected(*it)) unselected = true;
  }
  return 0;
}

bool CLayerList::CanSendBackward() const {
  if (m_selected.empty() || m_layers.size() < 3) return 0;
  bool unselectedDiagram = false;
  for (CLayer* l : m_layers) {
    if ((IsSelected(l) || !Diagram(l)) && unselectedDiagram) return 1;
    if (!IsSelected(l) && Diagram(l)) unselectedDiagram = true;
  }
  return 0;
}

// ---- commands ------------------------------------------------------------------------

int CLayerList::EditLayers(CZdxView* view, GdiDC* dc) {
  if (!GetCurrent() && !m_layers.empty()) Select(m_layers.front(), dc);
  // The state before the dialog is kept aside and becomes the step "Edit
  // Diagrams" only when the dialog changed something: closing it without a
  // change leaves the page, its undo steps and its modified flag alone.
  std::vector<std::string> names;
  for (CLayer* l : m_layers) names.push_back(l->GetName());
  UNDORECORD* before = SaveUndoState(8, 1) ? UndoRecords().front() : nullptr;
  CLayerDlg dlg;
  dlg.list = this;
  const int answer = dlg.DoModal();
  bool changed = !before || names.size() != m_layers.size();
  for (size_t i = 0; !changed && i < names.size(); ++i) changed = names[i] != m_layers[i]->GetName();
  if (!changed) {
    Record now;
    FillRecord(m_layers, 8, &now);
    changed = !SameGeometry(**static_cast<Record**>(before->data), now);
  }
  if (!changed) {
    DropUndoRecord(before);
    return 0;
  }
  if (before && m_page) m_page->GetUndoStack().AppendObject(LoadResString(UndoTextId(8)).c_str(), this);
  if (answer != 1) return 0;
  // The view may have let the layers' contexts go while the dialog ran (its
  // devices follow the window's size): a layer laid out without one would
  // lose the places of its titles and labels.
  for (CLayer* l : m_layers) {
    if (dc && !l->GetGraphics()) l->SetupGraphics(dc);
    l->RecalcLayout();
  }
  SetModified();
  if (view) view->InvalidateDeviceRect({-100000, -100000, 100000, 100000});
  UpdateLayerCombo();
  return 1;
}

int CLayerList::EditCycleLength(CZdxView* view, GdiDC* dc, int command) {
  return ::EditCycleLength(this, view, dc, command, nullptr);
}

int CLayerList::DeleteSelection(CZdxView* view, GdiDC* dc) {
  if (m_selected.empty()) return 0;
  bool any = false;
  for (CLayer* l : std::vector<CLayer*>(m_selected))
    if (!(GetLayerAttributes(*l) & 0x10) && !l->GetBlockList().GetSelection().empty())
      any |= l->GetBlockList().DeleteSelection(view, dc) != 0;
  if (any) return 1;
  for (CLayer* l : std::vector<CLayer*>(m_selected)) {
    if (!l->DataSets().GetSelected()) continue;
    l->DataSets().DeleteSelected();
    invalidRect = l->GetBoundingRect(0);
    Invalidate(view, dc, invalidRect);
    SetModified();
    any = true;
  }
  if (any) return 1;
  bool removed = false;
  // One undo step for all the diagrams removed.
  CUndoStack* stack = m_page ? &m_page->GetUndoStack() : nullptr;
  if (stack) stack->AppendStart(LoadResString(10035).c_str());
  for (CLayer* l : std::vector<CLayer*>(m_selected)) {
    if (!Diagram(l)) continue;
    invalidRect = l->GetBoundingRect(0);
    RemoveLayer(l, dc);
    Invalidate(view, dc, invalidRect);
    SetModified();
    removed = true;
  }
  if (stack) stack->AppendEnd();
  UpdateLayerCombo();
  return removed ? 1 : 0;
}

// ---- character formats of the selection ------------------------------------------------

namespace {

bool SomeBlockCurrent(const std::vector<CLayer*>& selection) {
  for (CLayer* l : selection)
    if (l->GetBlockList().HasCurrent()) return true;
  return false;
}

}  // namespace

const CHARFORMAT* CLayerList::GetSelectionStyle() {
  m_charFormat.dwMask = 0;
  if (m_selected.empty()) return &m_charFormat;
  if (SomeBlockCurrent(m_selected)) {
    for (CLayer* l : m_selected) l->GetBlockList().GetCharFormat(&m_charFormat);
  } else {
    for (CLayer* l : m_selected)
      if (!l->IsBlocksOnly()) l->GetCharFormat(&m_charFormat);
  }
  return &m_charFormat;
}

int CLayerList::SetSelectionStyle(CHARFORMAT format) {
  if (m_selected.empty()) return 0;
  CUndoStack* stack = m_page ? &m_page->GetUndoStack() : nullptr;
  const bool blocks = SomeBlockCurrent(m_selected);
  if (stack) stack->AppendStart(LoadResString(blocks ? 10019 : 10048).c_str());
  GdiRectL u{0, 0, 0, 0};
  for (CLayer* l : m_selected) {
    if (blocks) {
      u = Unite(u, l->GetBlockList().SetCharFormat(format));
    } else if (!l->IsBlocksOnly()) {
      u = Unite(u, l->SetCharFormat(format));
    }
  }
  invalidRect = u;
  SetModified();
  if (stack) stack->AppendEnd();
  return 1;
}

uint16_t CLayerList::GetSelectionStyleBits() {
  uint16_t bits = 0;
  if (m_selected.empty()) return 0;
  if (SomeBlockCurrent(m_selected)) {
    for (CLayer* l : m_selected)
      for (CBlock* b : l->GetBlockList().GetSelection()) bits = uint16_t(bits | b->GetAlignment());
  } else {
    for (CLayer* l : m_selected)
      if (!l->IsBlocksOnly()) bits = uint16_t(bits | l->GetAxisList().GetAlignment());
  }
  return bits;
}

int CLayerList::SetSelectionStyleBits(int bits) {
  if (m_selected.empty()) return 0;
  CUndoStack* stack = m_page ? &m_page->GetUndoStack() : nullptr;
  const bool blocks = SomeBlockCurrent(m_selected);
  if (stack) stack->AppendStart(LoadResString(blocks ? 10019 : 10048).c_str());
  GdiRectL u{0, 0, 0, 0};
  for (CLayer* l : m_selected) {
    if (blocks) {
      for (CBlock* b : l->GetBlockList().GetSelection()) u = Unite(u, b->SetAlignment(bits));
    } else if (!l->IsBlocksOnly()) {
      l->GetAxisList().SetHorzAlignment(bits);
      u = Unite(u, l->GetBoundingRect(0));
    }
  }
  invalidRect = u;
  SetModified();
  if (stack) stack->AppendEnd();
  return 1;
}

// ---- geometry and data ranges ----------------------------------------------------------

GdiRectL CLayerList::GetBoundingRect() const {
  GdiRectL u{0, 0, 0, 0};
  for (CLayer* l : m_layers) {
    if (LayerHidden(l)) continue;
    u = Unite(u, l->IsBlocksOnly() ? l->GetBlockList().GetBoundingRect() : l->GetBoundingRect(0));
  }
  return u;
}

GdiRectL CLayerList::GetXAxisGroupRect(CLayer* layer) const {
  GdiRectL u = layer->GetBoundingRect(0);
  for (CLayer* l : m_layers)
    if (l != layer && !LayerHidden(l) && l->AxisData(0) == layer->AxisData(0)) u = Unite(u, l->GetBoundingRect(0));
  return u;
}

GdiRectL CLayerList::GetYAxisGroupRect(CLayer* layer) const {
  GdiRectL u = layer->GetBoundingRect(0);
  for (CLayer* l : m_layers)
    if (l != layer && !LayerHidden(l) && l->AxisData(1) == layer->AxisData(1)) u = Unite(u, l->GetBoundingRect(0));
  return u;
}

GdiRectL CLayerList::GetAxisGroupRect(CLayer* layer) const {
  return Unite(GetXAxisGroupRect(layer), GetYAxisGroupRect(layer));
}

namespace {

int CalcRange(const std::vector<CLayer*>& layers, CLayer* layer, int axis, double& min, double& max) {
  double lo, hi;
  auto dataRange = [&](CLayer* l) {
    return (axis == 0 ? l->DataSets().GetXRange(&lo, &hi) : l->DataSets().GetYRange(&lo, &hi)) == 1;
  };
  int found = dataRange(layer);
  if (found) min = lo, max = hi;
  // The layer itself is counted once (a page of many datasets would pay
  // for every dataset twice at each rescale).
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    CLayer* l = *it;
    if (l == layer || l->AxisData(axis) != layer->AxisData(axis)) continue;
    const int has = dataRange(l);
    if (!has) continue;
    if (!found) min = lo, max = hi, found = 1;
    min = std::min(min, lo);
    max = std::max(max, hi);
  }
  return found ? 1 : 0;
}

}  // namespace

int CLayerList::CalcXDataRange(CLayer* layer, double& min, double& max) const {
  return CalcRange(m_layers, layer, 0, min, max);
}

int CLayerList::CalcYDataRange(CLayer* layer, double& min, double& max) const {
  return CalcRange(m_layers, layer, 1, min, max);
}

int LayerCalcZDataRange(CLayer* layer, double& min, double& max) {
  return layer ? layer->DataSets().GetZRange(&min, &max) : 0;
}

GdiRectL CLayerList::GetContentsRect() {
  GdiRectL u{0, 0, 0, 0};
  for (CLayer* l : std::vector<CLayer*>(m_selected)) {
    CAxisData* x = l->AxisData(0);
    CAxisData* y = l->AxisData(1);
    if (!x || !y) continue;
    double x0 = x->range.minimum, x1 = x->range.maximum, y0 = y->range.minimum, y1 = y->range.maximum;
    CalcXDataRange(l, x0, x1);
    CalcYDataRange(l, y0, y1);
    u = Unite(u, Unite(GetXAxisGroupRect(l), GetYAxisGroupRect(l)));
    x->SaveUndoState(4, 0);
    y->SaveUndoState(4, 0);
    x->range.minimum = x0, x->range.maximum = x1;
    y->range.minimum = y0, y->range.maximum = y1;
    x->AutoScale();
    y->AutoScale();
    for (CLayer* o : m_layers)
      if (o->AxisData(0) == x || o->AxisData(1) == y) u = Unite(u, o->RecalcLayout());
    u = Unite(u, Unite(GetXAxisGroupRect(l), GetYAxisGroupRect(l)));
  }
  return u;
}

// ---- storage -------------------------------------------------------------------------

// Shared axes and y-grid groups are stored by their master's name: a master
// without a name of its own among the layers (a diagram a script added, or
// one named like another) gets a free one, or the link would be lost.
static void NameLinkMasters(const std::vector<CLayer*>& layers) {
  auto nameTaken = [&](const CLayer* layer, const std::string& name) {
    for (CLayer* other : layers)
      if (other != layer && other->GetName() == name) return true;
    if (CLayerList* list = layer->GetLayerList())
      if (list->IsLayerNameUsed(name, layer) == 0) return true;
    return false;
  };
  for (CLayer* l : layers) {
    for (CLayer* master : {l->xLinkLayer, l->yLinkLayer, l->yGridMaster}) {
      if (!master || master == l) continue;
      const std::string name = master->GetName();
      if (!name.empty() && !HoldsSeparator(name, kLayerMasterSeparator) && !nameTaken(master, name)) continue;
      std::string fresh = LoadResString(11098);
      if (fresh.empty()) fresh = "Diagram1";
      fresh = PickFreeName(name.empty() || HoldsSeparator(name, kLayerMasterSeparator) ? fresh : name, fresh,
                           [&](const std::string& n) { return !nameTaken(master, n); });
      master->SetName(fresh.c_str());
    }
  }
}

void CLayerList::WriteLayers(fc::CArchive& ar, const std::vector<CLayer*>& layers) {
  NameLinkMasters(layers);
  fc::WriteRecordHeader(ar, TAG_ITEMCOUNT, 2);
  ar << uint16_t(layers.size());
  for (CLayer* l : layers) {
    fc::WriteRecordHeader(ar, TAG_LAYER, 0);
    l->NewSerialize(ar);
  }
}

std::vector<CLayer*> CLayerList::ReadLayers(fc::CArchive& ar) {
  fc::ExpectRecordHeader(ar, TAG_ITEMCOUNT, 2);
  uint16_t count = 0;
  ar >> count;
  std::vector<CLayer*> read;
  try {
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t tag = 0;
      uint32_t size = 0;
      fc::ReadRecordHeader(ar, &tag, &size);
      if (tag != TAG_LAYER) throw fc::CArchiveException(fc::CArchiveException::badSchema, "CLayer");
      auto* l = new CLayer();
      read.push_back(l);
      l->SetLayerList(this);
      l->SetPage(m_page);
      l->NewSerialize(ar);
    }
  } catch (...) {
    for (CLayer* l : read) DiscardLayer(l);
    throw;
  }
  return read;
}

void CLayerList::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    WriteLayers(ar, m_layers);
    return;
  }
  for (CLayer* l : ReadLayers(ar)) AppendLayer(l);
  ResolveLinks();
}

void CLayerList::ResolveLinks() {
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
    CLayer* l = *it;
    if (!l->xLinkName.empty()) l->LinkXAxis(FindLayerByName(l->xLinkName));
    if (!l->yLinkName.empty()) l->LinkYAxis(FindLayerByName(l->yLinkName));
  }
  for (CLayer* l : m_layers) l->SetPage(m_page);
  // With its axes linked, a layer drawn beyond its rectangle (a waterfall's
  // slices, a 3D box's labels) measures that extent: its area is part of
  // what the file's reader answers before any drawing.
  for (CLayer* l : m_layers) l->MeasureDrawnExtent();
  // "name::master": the layer follows the master's y grid under its own
  // name; without such a master the name stays as it was.
  for (CLayer* l : std::vector<CLayer*>(m_layers)) {
    const std::string name = l->GetName();
    const size_t sep = name.find(kLayerMasterSeparator);
    if (sep == std::string::npos) continue;
    CLayer* master = FindLayerByName(name.substr(sep + std::strlen(kLayerMasterSeparator)));
    if (!master) continue;
    SetYAxisMaster(l, master);
    l->SetName(name.substr(0, sep).c_str());
  }
}

std::vector<CLayer*> CLayerList::ShownLayers() const {
  std::vector<CLayer*> shown;
  shown.reserve(m_layers.size());
  for (CLayer* l : m_layers)
    if (!LayerHidden(l)) shown.push_back(l);
  return shown;
}

int CLayerList::Draw(GdiDC* dc, int exportFlag) {
  // A dataset that stops (an interrupted drawing) ends the datasets of
  // every later layer too; frames, grids and axes are still drawn.
  int status = 1;
  // Diagrams being moved or resized show as their track frames only (the
  // waterfall depth and y-axis drags draw no frame of the diagram); a
  // picture made meanwhile shows them where they are.
  const bool moving = !exportFlag && mode == 2 && tracking && hitHandle != 11 && hitHandle != 12;
  const std::vector<CLayer*> shown = ShownLayers();
  for (CLayer* l : shown) {
    if (moving && IsSelected(l)) continue;
    if (GetLayerAttributes(*l) & 0x200) {
      // The page's blocks-only layer carries no axes.
      l->GetBlockList().Draw(dc, l->SetupGraphics(dc));
      l->ReleaseGraphics();
    } else {
      status = l->Draw(dc, status);
    }
    if (!exportFlag && IsSelected(l)) l->DrawSelection(dc, l == GetCurrent() ? 1 : 0);
  }
  if (!exportFlag) {
    DrawDataCursors(shown, dc);
  } else {
    // Exports and linked pages show a cursor only when it is to be printed.
    for (CLayer* l : shown)
      if (CM2Cursor* c = FindDataCursor(l); c && c->IsActive()) c->DrawPlain(dc);
  }
  return 1;
}
