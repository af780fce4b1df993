// The mouse and key tools of a page's diagrams.
#include "layer_tools.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "model/app_services.h"
#include "model/brenvik_settings.h"
#include "blocks/line_block.h"
#include "blocks/rect_block.h"
#include "model/shell_services.h"
#include "axis_list.h"
#include "data_cursor.h"
#include "dataset.h"
#include "dataset_xyz.h"
#include "duv2a/duv2a.h"
#include "layer.h"
#include "layer_list.h"
#include "layer_page_store.h"
#include "lm_data/isoconfig.h"
#include "lm_data/xy.h"
#include "lm_data/xyz.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "diagram/axes.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/item_list.h"
#include "model/axis_data_dlg.h"
#include "model/label_dlg.h"
#include "model/undo.h"
#include "model/scale.h"
#include "util/util_profile.h"
#include "xlib/x_mem.h"

// ---- dialogs as editor interfaces ---------------------------------------------------------

namespace {
// The four editors stand where modal dialogs would run, and each may be empty. An empty one is
// never called: the DoModal functions answer 2, RunLayoutSheet answers 0, and EditLayersDialog
// falls back on the list's own dialog. The last function takes the place of the script call in
// CallVectorHook.
std::function<int(CIsoInsert&)> g_isoEditor;
std::function<int(CPeriodDlg&)> g_periodEditor;
std::function<int(LayoutSheetData&)> g_layoutEditor;
std::function<int(CLayerList*)> g_editLayers;
std::function<double(const std::string&, const std::vector<double>&)> g_hookForTesting;
}  // namespace

// The callers compare the answer with 1, so the 2 given when no editor is installed has the same
// effect as a dialog the user cancelled.
int CIsoInsert::DoModal() { return g_isoEditor ? g_isoEditor(*this) : 2; }
void CIsoInsert::SetEditor(std::function<int(CIsoInsert&)> editor) { g_isoEditor = std::move(editor); }
int CPeriodDlg::DoModal() { return g_periodEditor ? g_periodEditor(*this) : 2; }
void CPeriodDlg::SetEditor(std::function<int(CPeriodDlg&)> editor) { g_periodEditor = std::move(editor); }
namespace {
// Axis 0 is x, 1 is y and any other number gives z. The axis list may have no block for a title,
// so callers test the result before they use it.
CTextBlock* TitleBlock(CLayer* l, int axis) {
  CAxisList& a = l->GetAxisList();
  return axis == 0 ? static_cast<CTextBlock*>(a.GetXTitle())
         : axis == 1 ? static_cast<CTextBlock*>(a.GetYTitle())
                     : static_cast<CTextBlock*>(a.GetZTitle());
}
}  // namespace

// Fills the sheet with copies, so an editor can change them freely and a cancelled sheet leaves
// the layer as it was. d->layer must be set. The polar words are laid out as flags at 0, the three
// spokes at 1 to 3 and the inner radius in hundredths at 4; a stored 25 is shown as 0.25.
void LoadLayoutSheet(LayoutSheetData* d) {
  CLayer* l = d->layer;
  for (int i = 0; i < 3; ++i) {
    d->axes[i] = l->Config(i);
    CTextBlock* t = TitleBlock(l, i);
    // An axis without a title block still gets a usable format here. ApplyLayoutSheet drops it
    // again, because it writes a format only where the block exists.
    d->titles[i] = t ? t->m_format : DefaultTextFormat();
  }
  d->waterfallWidth = l->waterfallWidth;
  d->waterfallHeight = l->waterfallHeight;
  d->waterfallFlags = l->waterfallFlags;
  d->waterfallLabelMode = l->waterfallLabelMode;
  d->waterfallLabelStep = l->waterfallLabelStep;
  for (int i = 0; i < 3; ++i) d->spokes[i] = int16_t(l->polar.value16[1 + i]);
  d->innerRadius = l->polar.value16[4] / 100.0;
  d->polarFlags = l->polar.value16[0];
}

// The edited layer takes over the whole sheet, whatever d.apply says. The other selected layers
// get only the groups ticked in d.apply: 0 for the axis line, labels and title format, 1 for the
// grid, 2 for the ticks. Without a page nothing is recorded for undo, but the values are still
// written.
void ApplyLayoutSheet(const LayoutSheetData& d) {
  CLayer* edited = d.layer;
  CDocPage* page = d.page;
  // Opens one undo group around the changes to all layers, so they are undone together. The
  // AppendEnd at the bottom has to match it, so an early return must not be added in between.
  if (page) page->GetUndoStack().AppendStart(LoadResString(10055).c_str());
  if (d.layers && (d.apply[0] || d.apply[1] || d.apply[2])) {
    for (CLayer* l : d.layers->Layers()) {
      // The edited layer is left out because it is written in full after this loop.
      if (l == edited || !l->IsSelectedLayer()) continue;
      AXISCONFIG merged[3];
      for (int i = 0; i < 3; ++i) {
        // Starting from the layer's own configuration keeps every group that is not ticked as it
        // was.
        merged[i] = l->Config(i);
        const AXISCONFIG& e = d.axes[i];
        if (d.apply[0]) {
          // The low two bits switch the labels (1) and the title (2) of an axis, as the hit tests
          // read them. They come from the sheet and the higher bits stay the layer's own: parts
          // 0x0D with a sheet value of 2 becomes 0x0E.
          merged[i].parts = uint16_t((merged[i].parts & ~3) | (e.parts & 3));
          merged[i].distance = e.distance;
          merged[i].linePen = e.linePen;
          merged[i].labelFormat = e.labelFormat;
          merged[i].labelShiftX = e.labelShiftX;
          merged[i].labelShiftY = e.labelShiftY;
        }
        if (d.apply[1]) {
          merged[i].gridFlags = e.gridFlags;
          for (int k = 0; k < 3; ++k) merged[i].gridPens[k] = e.gridPens[k];
        }
        if (d.apply[2]) {
          merged[i].tickFlags = e.tickFlags;
          merged[i].majorTickLength = e.majorTickLength;
          merged[i].minorTickLength = e.minorTickLength;
          merged[i].majorTickWidth = e.majorTickWidth;
          merged[i].minorTickWidth = e.minorTickWidth;
        }
      }
      if (d.apply[0])
        for (int i = 0; i < 3; ++i)
          if (CTextBlock* t = TitleBlock(l, i)) t->m_format = d.titles[i];
      if (page) l->SaveUndoState(5, 0);
      // The cast assigns only the AXISCONFIG part. Whatever CAxisConfig holds beyond it stays with
      // this layer.
      for (int i = 0; i < 3; ++i) static_cast<AXISCONFIG&>(l->Config(i)) = merged[i];
      l->RecalcLayout();
    }
  }
  // The edited layer makes three records, each just before its fields are overwritten: 5 for the
  // axes, 13 for the waterfall depth and 14 for the polar settings. A record made after the
  // assignment would hold the new values.
  if (page) edited->SaveUndoState(5, 0);
  for (int i = 0; i < 3; ++i) {
    static_cast<AXISCONFIG&>(edited->Config(i)) = d.axes[i];
    if (CTextBlock* t = TitleBlock(edited, i)) t->m_format = d.titles[i];
  }
  edited->RecalcLayout();
  if (page) edited->SaveUndoState(13, 0);
  edited->waterfallWidth = d.waterfallWidth;
  edited->waterfallHeight = d.waterfallHeight;
  // Only the low three flag bits belong to the sheet; the others keep the layer's values. The
  // polar flags below are merged in the same way.
  edited->waterfallFlags = uint16_t((edited->waterfallFlags & ~7) | (d.waterfallFlags & 7));
  edited->waterfallLabelMode = d.waterfallLabelMode;
  edited->waterfallLabelStep = d.waterfallLabelStep;
  if (page) edited->SaveUndoState(14, 0);
  for (int i = 0; i < 3; ++i) edited->polar.value16[1 + i] = uint16_t(d.spokes[i]);
  edited->polar.value16[4] = uint16_t(int(d.innerRadius * 100));
  edited->polar.value16[0] = uint16_t((edited->polar.value16[0] & ~7) | (d.polarFlags & 7));
  if (page) page->GetUndoStack().AppendEnd();
}

// Answers 1 only when the editor accepted with 1 and the sheet was applied. A missing editor, a
// null layer or any other answer gives 0 and changes nothing. list and page may be null: then no
// other layers are touched, or no undo is recorded.
int RunLayoutSheet(CLayerList* list, CLayer* layer, CDocPage* page, int startPage) {
  if (!g_layoutEditor || !layer) return 0;
  LayoutSheetData d;
  d.layers = list;
  d.layer = layer;
  d.page = page;
  d.startPage = startPage;
  LoadLayoutSheet(&d);
  if (g_layoutEditor(d) != 1) return 0;
  ApplyLayoutSheet(d);
  return 1;
}
void SetLayoutSheetEditor(std::function<int(LayoutSheetData&)> editor) { g_layoutEditor = std::move(editor); }
// Edits the range of the third axis (index 2). The answer is 0, with *invalid untouched, when the
// layer is null, has no data for that axis, or the dialog is not accepted with 1.
int EditZAxisParameters(CLayer* layer, GdiRectL* invalid) {
  CAxisData* data = layer ? layer->AxisData(2) : nullptr;
  if (!data) return 0;
  CAxisDataDlg dlg;
  dlg.layer = layer;
  dlg.axis = 2;
  dlg.format = "%c";
  dlg.tickCount = int(data->ticks.size());
  dlg.range = data->range;
  if (dlg.DoModal() != 1) return 0;
  // The record comes before the new range is stored. The ticks are computed from that range, so
  // CalcTicks must follow the assignment, and the axes are scaled after both.
  data->SaveUndoState(4, 0);
  data->range = dlg.range;
  data->CalcTicks();
  layer->AutoScaleAxes();
  if (CDocPage* page = layer->GetPage()) page->SetModifiedFlag(1);
  if (invalid) *invalid = LayerInvalidRect(layer);
  return 1;
}

// Works like EditZAxisParameters, but the dialog reads from and writes back to both the axis
// configuration and the axis data. Nothing is written unless the dialog answers 1.
int EditZAxisLabel(CLayer* layer, GdiRectL* invalid) {
  CAxisData* data = layer ? layer->AxisData(2) : nullptr;
  if (!data) return 0;
  CAxisConfig& cf = layer->Config(2);
  CLabelDlg dlg;
  dlg.layer = layer;
  dlg.axis = 2;
  dlg.ReadFrom(cf, *data);
  if (dlg.DoModal() != 1) return 0;
  dlg.WriteBack(cf, *data);
  if (CDocPage* page = layer->GetPage()) page->SetModifiedFlag(1);
  if (invalid) *invalid = LayerInvalidRect(layer);
  return 1;
}

// view and dc are used only by the list's own dialog; an installed editor receives just the list.
int EditLayersDialog(CLayerList* list, CZdxView* view, GdiDC* dc) {
  return g_editLayers ? g_editLayers(list) : list->EditLayers(view, dc);
}
void SetEditLayersEditor(std::function<int(CLayerList*)> editor) { g_editLayers = std::move(editor); }

void SetVectorHookForTesting(std::function<double(const std::string&, const std::vector<double>&)> hook) {
  g_hookForTesting = std::move(hook);
}

// Calls a script function with one row vector and gives back its first number, cut towards zero:
// 1.9 becomes 1 and -0.5 becomes 0. Since 0 is also the answer of a failed call, a caller that
// must tell the two apart passes ran, which is true only when the function was carried out.
int CallVectorHook(const char* name, const std::vector<double>& values, bool* ran) {
  if (ran) *ran = false;
  if (g_hookForTesting) {
    const double a = g_hookForTesting(name, values);
    // The test hook says "no such function" by returning NaN, which leaves ran false just as a
    // failed script call does.
    if (std::isnan(a)) return 0;
    if (ran) *ran = true;
    return int(std::trunc(a));
  }
  if (values.empty()) return 0;
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 1, 0, 1, &ci)) return 0;
  // Arguments, results and matrix elements are counted from 1 here. values[0] therefore goes to
  // re[1] of args[1], and the answer is read from re[1] of res[1].
  args[1].type = DT_REAL_MATRIX;
  if (!vn_AllocRealMatrix(&args[1].u.m, 1, int32_t(values.size()))) {
    // From the moment ql_CreateArgs has succeeded, each way out has to pass through ql_FreeArgs.
    // The result goes along only when the call succeeded and there is one to free.
    ql_FreeArgs(args, nullptr, &ci);
    return 0;
  }
  for (size_t i = 0; i < values.size(); ++i) args[1].u.m.re[i + 1] = values[i];
  Datum* res = nullptr;
  int answer = 0;
  if (vn_ExecuteFunction(name, args, &res, &ci)) {
    if (ran) *ran = true;
    const Datum& r = res[1];
    // An empty matrix, or a result that is neither a real matrix nor a real scalar, leaves the
    // answer at 0 although ran is true.
    if (r.type == DT_REAL_MATRIX && r.u.m.count) answer = int(std::trunc(r.u.m.re[1]));
    else if (r.type == DT_REAL_SCALAR) answer = int(std::trunc(r.u.num));
    ql_FreeArgs(args, res, &ci);
  } else {
    ql_FreeArgs(args, nullptr, &ci);
  }
  return answer;
}

// Pen styles run from 0 to 6. Both -1 and 7 become 0, so neither a damaged profile entry nor a
// dialog value can bring in a style outside that range.
int CheckedPenStyle(int style) { return style >= 0 && style <= 6 ? style : 0; }

INSERTISOSETTINGS ReadInsertIsoSettings() {
  INSERTISOSETTINGS s;
  s.style = CheckedPenStyle(util_get_profile_int("INSERTISO", "Style", 0));
  s.color = uint32_t(util_get_profile_int("INSERTISO", "Linecr", 0));
  s.width = util_get_profile_int("INSERTISO", "Width", 1);
  // Widths from 0 to 100 are taken as they are, including 0; anything else falls back to 1.
  if (s.width < 0 || s.width > 100) s.width = 1;
  return s;
}

// Writes the values unchecked, as the range tests sit in ReadInsertIsoSettings. A width of 250
// stored here is read back as 1.
void WriteInsertIsoSettings(const INSERTISOSETTINGS& s) {
  util_write_profile_int("INSERTISO", "Style", s.style);
  util_write_profile_int("INSERTISO", "Linecr", int(s.color));
  util_write_profile_int("INSERTISO", "Width", s.width);
}

// Needs a list, since it hands out a reference. DropLayerTools and FindLayerTools accept null, and
// FindLayerTools may answer null, so code that can run without tools should use that one.
CLayerTools& LayerToolsOf(CLayerList* list) { return list->Tools(); }

void DropLayerTools(CLayerList* list) {
  if (list) list->DropTools();
}

CLayerTools* FindLayerTools(CLayerList* list) { return list ? list->FindTools() : nullptr; }

// ---- geometry of diagrams -----------------------------------------------------------------

uint16_t LayerFlags(CLayer* layer) { return layer ? GetLayerAttributes(*layer) : 0; }

namespace {
// The diagram grid ("Snap-To-Grid for Diagram Objects") and the drawing
// object grid of the options.
void SnapDiagram(GdiPoint* p) {
  const int g = GetBrenvikSettings().general.diagramGrid;
  p->x = SnapValue(p->x, g);
  p->y = SnapValue(p->y, g);
}
void SnapDrawing(GdiPoint* p) {
  const int g = GetBrenvikSettings().general.drawingGrid;
  p->x = SnapValue(p->x, g);
  p->y = SnapValue(p->y, g);
}
// These tests name the attribute bits the tools obey, and all of them are false for a null layer.
// Hidden layers are skipped when a press or a hover looks for a target. 0x200 leaves a layer with
// its blocks but no datasets or axis items to hit, 0x10 shuts out its blocks and 0x20 its axis
// items.
bool Hidden(CLayer* l) { return (LayerFlags(l) & 0x400) != 0; }
bool BlocksOnly(CLayer* l) { return (LayerFlags(l) & 0x200) != 0; }
bool MoveProtected(CLayer* l) { return (LayerFlags(l) & 2) != 0; }
// Any of the low three bits is enough to keep a diagram from being dragged, while MoveProtected
// asks for bit 2 alone.
bool AnyProtected(CLayer* l) { return (LayerFlags(l) & 7) != 0; }
bool ObjectsProtected(CLayer* l) { return (LayerFlags(l) & 0x10) != 0; }
bool AxesProtected(CLayer* l) { return (LayerFlags(l) & 0x20) != 0; }

GdiRectL Union(const GdiRectL& a, const GdiRectL& b) {
  // A rectangle with neither width nor height counts as nothing. This lets callers start from {0,
  // 0, 0, 0} and add areas in a loop without stretching the result to the origin. A rectangle that
  // is flat in one direction only still counts.
  if (a.left == a.right && a.top == a.bottom) return b;
  if (b.left == b.right && b.top == b.bottom) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

GdiRectL ToL(const GdiRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The waterfall depth handle's centre.
GdiPoint WaterfallHandleCentre(CLayer* l) {
  // The handle sits at the upper right corner, shifted by the depth at 100 units for each 1.0.
  // With a right edge at 1000, an upper edge at 800, a width of 1.5 and a height of 0.5 the centre
  // is (1150, 850). The larger values are taken because the rectangle may be stored either way
  // round.
  const GdiRect r = l->GetRect();
  const int W = int(l->waterfallWidth * 100), H = int(l->waterfallHeight * 100);
  return {std::max(r.left, r.right) + W, std::max(r.top, r.bottom) + H};
}
}  // namespace

// The layer's own hit tests (layer_geometry.cpp).
int LayerHitTestWaterfallHandle(CLayer* layer, GdiDC* dc, GdiPoint lp) {
  // Accepts a null layer and answers 0. The two tests below pass the call straight on and need a
  // layer.
  return layer ? layer->HitTestWaterfallHandle(dc, lp) : 0;
}

int LayerHitTestHandles(CLayer* layer, GdiDC* dc, GdiPoint lp) { return layer->HitTestHandles(dc, lp); }

int LayerHitTest(CLayer* layer, GdiDC* dc, GdiPoint lp) { return layer->HitTest(dc, lp); }

// The area to repaint for a diagram: its area joined with its frame, 10 units wider on each side.
// Code that moves or changes a diagram asks for it before and after and joins the two, so the old
// picture is wiped as well.
GdiRectL LayerInvalidRect(CLayer* layer) {
  GdiRectL r = layer->GetArea();
  const GdiRect lr = layer->GetRect();
  r = Union(r, ToL(lr));
  r.left -= 10;
  r.top -= 10;
  r.right += 10;
  r.bottom += 10;
  // For kind 2 the depth handle can lie well outside the frame, so a square of 120 units around
  // its centre is added.
  if (layer->kind == 2) {
    const GdiPoint c = WaterfallHandleCentre(layer);
    r = Union(r, GdiRectL{c.x - 60, c.y - 60, c.x + 60, c.y + 60});
  }
  return r;
}

// The height of one y axis interval of the master in page units, or 0 when there is no usable
// grid. For a range of 0 to 10 with step 2 there are 5 intervals, so a frame 1000 units high gives
// 200.
int MasterGridStep(CLayer* master) {
  if (!master || !master->AxisData(1)) return 0;
  const AXISRANGE& a = master->AxisData(1)->range;
  // Written as a negated comparison so that a NaN step is turned away together with zero and
  // negative ones.
  if (!(a.step > 0) || !std::isfinite(a.step)) return 0;
  const double n = std::trunc((a.maximum - a.minimum) / a.step + 1.0) - 1;
  const GdiRect r = master->GetRect();
  const double h = double(std::max(r.top, r.bottom)) - double(std::min(r.top, r.bottom));
  if (!(n > 0) || !std::isfinite(n) || h == 0) return 0;
  return int(std::lround(h / n));
}

// Moves *y to the nearest grid line of the master; on false *y is unchanged. The interval count is
// found as in MasterGridStep, and the two must agree, or key moves and mouse moves would land on
// different lines.
bool SnapToMasterGrid(CLayer* master, int* y) {
  if (!master || !master->AxisData(1)) return false;
  const AXISRANGE& a = master->AxisData(1)->range;
  if (!(a.step > 0) || !std::isfinite(a.step)) return false;
  const double n = std::trunc((a.maximum - a.minimum) / a.step + 1.0) - 1;
  const GdiRect r = master->GetRect();
  const double lower = std::min(r.top, r.bottom), upper = std::max(r.top, r.bottom);
  // No intervals or no height: no grid to snap to.
  if (!(n > 0) || !std::isfinite(n) || upper == lower) return false;
  // With edges at 100 and 1100 and 5 intervals d is 200. A y of 430 is 1.65 intervals up, rounds
  // to 2 and lands on 500. Nothing limits the result to the frame, so points above or below it
  // snap to the same lines carried on.
  const double d = (upper - lower) / n;
  *y = int(lower + d * std::round((*y - lower) / d));
  return true;
}

// ---- the tools object -------------------------------------------------------------------

namespace {
// The frame of a diagram while it is tracked.
class CTrackPart : public CBlock {
 public:
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  // Counts down and never deletes, because the part belongs to the unique_ptr in m_parts. Deleting
  // it here as well would free it twice.
  int Release() override { return --m_refCount; }
};
}  // namespace

// Makes the frame that is dragged in place of the layer. It gets a copy of the rectangle, so the
// layer keeps its own until the release stores the result. The returned pointer lasts until the
// layer gets a new part or m_parts is cleared.
CBlock* CLayerTools::NewTrackPart(CLayer* layer) {
  auto part = std::make_unique<CTrackPart>();
  const GdiRect r = layer->GetRect();
  part->m_rect = GdiRectL{r.left, r.top, r.right, r.bottom};
  CBlock* p = part.get();
  m_parts[layer] = std::move(part);
  return p;
}

// l must not be null, as the state is taken from its fields at once. The selection is the list's
// own m_selected, which is why DeselectAll can leave the emptying to the list.
CLayerTools::CLayerTools(CLayerList* l)
    : list(l),
      selection(l->m_selected),
      tool(l->tool),
      mode(l->mode),
      tracking(l->tracking),
      trackMode(l->trackMode),
      hitHandle(l->hitHandle),
      dragOrigin(l->dragOrigin),
      keyMoveActive(l->keyMoveActive),
      invalidRect(l->invalidRect),
      toolTipText(l->toolTipText),
      pointEdit(l->pointEdit),
      newLayerName(l->newLayerName) {}

CLayerTools::~CLayerTools() { EndPointEdit(); }

void CLayerTools::Prune(CZdxView* view, GdiDC* dc) {
  // Diagrams taken off the page (deleted, or undone away) leave the
  // selection; so does a dataset under edit that left it.
  const std::vector<CLayer*>& layers = list->Layers();
  // Looks for the bare pointer in the page's list and never follows it, since a diagram that has
  // left the page may no longer exist. Prune therefore has to run before code that uses the
  // selected diagrams.
  auto gone = [&](CLayer* l) { return std::find(layers.begin(), layers.end(), l) == layers.end(); };
  selection.erase(std::remove_if(selection.begin(), selection.end(), gone), selection.end());
  if (pointEdit.dataSet) CheckPointEditTarget(view, dc);
}

bool CLayerTools::IsSelected(const CLayer* l) const {
  return std::find(selection.begin(), selection.end(), l) != selection.end();
}

// Puts l at the front of the selection without ever holding it twice: choosing C in [A, B, C]
// gives [C, A, B]. The front diagram is the one named in the combo box. A null l is ignored.
void CLayerTools::SelectLayer(CLayer* l, CZdxView* view) {
  if (!l) return;
  auto it = std::find(selection.begin(), selection.end(), l);
  if (it != selection.end()) selection.erase(it);
  selection.insert(selection.begin(), l);
  // The list then selects the layer's own entry of the combo box, also
  // among entries of the same name.
  if (view) view->SetComboText(l->GetName());
  list->Select(l, nullptr);
}

void CLayerTools::DeselectLayer(CLayer* l, CZdxView*) {
  auto it = std::find(selection.begin(), selection.end(), l);
  if (it != selection.end()) selection.erase(it);
  // The list's selection decides which diagrams show marks; the view draws
  // the page again when it changes.
  list->Deselect(l, nullptr);
}

void CLayerTools::DeselectAll(CZdxView*, GdiDC* dc) {
  // The list empties the selection (its own) after clearing each layer.
  list->DeselectAll(dc);
}

// Without a device context the point comes back unconverted, so device and logical units are then
// the same.
GdiPoint CLayerTools::ToLogical(GdiDC* dc, int x, int y) const {
  GdiPoint p{x, y};
  if (dc) dc->DPtoLP(&p, 1);
  return p;
}

// Counts and remembers each request, even when there is no view or the area is empty. After that
// it adds 20 logical units on each side and invalidates the area in device units.
void CLayerTools::Repaint(CZdxView* view, GdiDC* dc, const GdiRectL& r) {
  ++repaints;
  lastRepaint = r;
  if (!view || (r.left == r.right && r.top == r.bottom)) return;
  GdiPoint p[2] = {{r.left - 20, r.top - 20}, {r.right + 20, r.bottom + 20}};
  if (dc) dc->LPtoDP(p, 2);
  // The corners are sorted again because the conversion can turn them round: y grows upwards on
  // the page.
  view->InvalidateDeviceRect({std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                              std::max(p[0].y, p[1].y)});
}

void CLayerTools::MarkModified() {
  if (CDocPage* page = list->GetPage()) page->SetModifiedFlag(1);
}

void CLayerTools::Cursor(CZdxView* view, int id) {
  if (view) view->SetCursorId(id);
}

// May be called more than once or without an open group, since groupOpen lets only the first call
// through. The ends of gestures can therefore call it without checking.
void CLayerTools::CloseUndoGroup() {
  if (!groupOpen) return;
  groupOpen = false;
  if (CDocPage* page = list->GetPage()) page->GetUndoStack().AppendEnd();
}

// Opens an undo group and leaves it open while the drag goes on; CloseUndoGroup ends it at release
// or cancel. It has to run before the first change, so that the records hold the state from before
// the gesture. Without a page neither happens.
void CLayerTools::RecordMoveUndo(int kind) {
  CDocPage* page = list->GetPage();
  if (!page) return;
  page->GetUndoStack().AppendStart(LoadResString(10028).c_str());
  groupOpen = true;
  if (selection.size() < 2) {
    if (CLayer* c = Current()) c->SaveUndoState(kind, 0);
  } else {
    for (CLayer* l : selection) l->SaveUndoState(kind, 0);
  }
}

// ---- tools --------------------------------------------------------------------------------

int CLayerTools::SetTool(CZdxView* view, GdiDC* dc, int t) {
  Prune(view, dc);
  // When nothing is selected here, the list's own current diagram is used instead.
  CLayer* cur = Current() ? Current() : list->GetCurrent();
  if (!cur) return 0;
  MarkModified();
  // Drawing and grouping tools belong to the current diagram's blocks.
  if (((t >= 2 && t <= 9) || t == 14 || t == 15) && !ObjectsProtected(cur) && cur->GetBlockList().SetTool(view, dc, t)) {
    // The block list already holds the real tool. 21 only notes that the next press has to go
    // there first.
    tool = 21;
    tracking = 0;
    mode = TM_IDLE;
    Cursor(view, 0);
    return 1;
  }
  tool = t;
  switch (t) {
    case 1:
      tracking = 0;
      mode = TM_IDLE;
      Cursor(view, CUR_ISO);
      return 1;
    case 10:
    case 11:
    case 12:
    case 13: {
      // Selected blocks first, then selected datasets, then the diagrams.
      CBlockList& bl = cur->GetBlockList();
      if (!ObjectsProtected(cur) && bl.HasCurrent()) {
        if (t == 10) bl.OneLayerUp(view, dc);
        if (t == 11) bl.OneLayerDown(view, dc);
        if (t == 12) bl.BringToFront(view, dc);
        if (t == 13) bl.SendToBack(view, dc);
        tool = 0;
        mode = TM_IDLE;
        Cursor(view, 0);
        return 1;
      }
      diagram::CDataSetList& ds = cur->DataSets();
      // Datasets take the command only while the selected ones can still move that way. Once they
      // cannot, the same command moves the diagrams.
      const bool datasets = (t == 10 || t == 12) ? ds.CanMoveSelectionUp() : ds.CanMoveSelectionDown();
      if (datasets) {
        if (t == 10) ds.OneLayerUp(nullptr);
        if (t == 11) ds.OneLayerDown(nullptr);
        if (t == 12) ds.BringToFront();
        if (t == 13) ds.SendToBack();
        invalidRect = LayerInvalidRect(cur);
        Repaint(view, dc, invalidRect);
      } else {
        // The diagram order of the page: the selected diagrams move.
        std::vector<CLayer*> order = list->Layers();
        // Collected in page order, not in the order of selection, so several selected diagrams
        // keep their order among each other. The last diagram of the list is the topmost.
        std::vector<CLayer*> sel;
        for (CLayer* l : order)
          if (IsSelected(l)) sel.push_back(l);
        if (!sel.empty()) {
          // The list's own order records: 5 to front, 6 to back, 30 one up,
          // 31 one down.
          list->SaveUndoState(t == 12 ? 5 : t == 13 ? 6 : t == 10 ? 30 : 31, 0);
          std::vector<CLayer*> rest;
          for (CLayer* l : order)
            if (!IsSelected(l)) rest.push_back(l);
          if (t == 12) {
            order = rest;
            order.insert(order.end(), sel.begin(), sel.end());
          } else if (t == 13) {
            order = sel;
            order.insert(order.end(), rest.begin(), rest.end());
          } else if (t == 10) {
            // Runs from the top down so that each diagram climbs one place at most. With a and b
            // selected, [a, b, C] becomes [a, C, b] and then [C, a, b]. From the bottom up, a
            // single selected diagram would be met again after each swap and carried to the top.
            for (int i = int(order.size()) - 2; i >= 0; --i)
              if (IsSelected(order[size_t(i)]) && !IsSelected(order[size_t(i) + 1]))
                std::swap(order[size_t(i)], order[size_t(i) + 1]);
          } else {
            // The mirror case runs from the bottom up: with b and c selected, [A, b, c] becomes
            // [b, A, c] and then [b, c, A]. A diagram whose lower neighbour is also selected waits
            // until that one has moved, and at the bottom both stay.
            for (size_t i = 1; i < order.size(); ++i)
              if (IsSelected(order[i]) && !IsSelected(order[i - 1])) std::swap(order[i], order[i - 1]);
          }
          ReorderLayers(list, order);
          GdiRectL inv{0, 0, 0, 0};
          for (CLayer* l : sel) inv = Union(inv, LayerInvalidRect(l));
          invalidRect = inv;
          Repaint(view, dc, inv);
        }
      }
      tool = 0;
      mode = TM_IDLE;
      Cursor(view, 0);
      return 1;
    }
    case 16:
    case 17:
    case 18:
    case 19:
      tracking = 0;
      mode = TM_ISOLINE;
      Cursor(view, CUR_ISO);
      return 1;
    case 22:
      if (TogglePointEdit(view, dc, cur)) return 0;
      tracking = 0;
      mode = TM_POINT_EDIT;
      Cursor(view, CUR_CROSS);
      return 1;
    case 20:
      // Set through BeginAddLayer.
      mode = TM_NEW_DIAGRAM;
      tracking = 0;
      Cursor(view, CUR_NEW);
      return 1;
    default:
      tool = 0;
      mode = TM_IDLE;
      Cursor(view, 0);
      return 0;
  }
}

// Only arms the tool; the diagram is made by the press that follows. Unlike SetTool it needs no
// current diagram, so it also works on an empty page.
int CLayerTools::BeginAddLayer(CZdxView* view, GdiDC*) {
  tool = 20;
  mode = TM_NEW_DIAGRAM;
  tracking = 0;
  Cursor(view, CUR_NEW);
  return 1;
}

// ---- presses ------------------------------------------------------------------------------

int CLayerTools::OnLButtonDown(CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  if (keyMoveActive) return 0;
  Prune(view, dc);
  trackMode = 0;
  GdiPoint lp = ToLogical(dc, x, y);
  switch (tool) {
    case 1:
      BeginRectBand(dc, lp.x, lp.y, TM_BAND);
      // The tool is used up by the press. TM_BAND alone leads the release to EndRubberBand.
      tool = 0;
      return 0;
    case 16:
      // The isoline tools keep their number during the drag, because IsolineChange picks the
      // operation by it on release. A line is drawn for 16 and a rectangle for 17 and 19.
      BeginLineBand(dc, lp.x, lp.y, TM_ISOLINE);
      return 1;
    case 17:
    case 19:
      BeginRectBand(dc, lp.x, lp.y, TM_ISOLINE);
      return 1;
    case 18:
      // This tool works at a single point, so it shows no band and does everything on release.
      tracking = 0;
      mode = TM_ISOLINE;
      return 1;
    case 20: {
      DeselectAll(view, dc);
      trackMode = 1;
      auto* layer = new CLayer(defaultLayer ? *defaultLayer : GetBrenvikSettings().DefaultLayer());
      layer->SetPage(list->GetPage());
      // The diagram starts with an empty frame. Its size is set by the drag, or by NewDiagramRect
      // when the press was only a click.
      layer->SetRect(GdiRect{0, 0, 0, 0});
      // A name set beforehand may already be in use on the page, so it too passes through
      // MakeUniqueName before it is given to the layer.
      std::string name = newLayerName.empty() ? list->MakeUniqueName(nullptr, layer) : newLayerName;
      layer->SetName(list->MakeUniqueName(name.c_str(), layer).c_str());
      if (view) view->AddComboString(layer->GetName());
      // Holding Ctrl turns off the grid, here as in SnapTrackPoint.
      if (!(keys & MK_CONTROL)) SnapDiagram(&lp);
      if (CDocPage* page = list->GetPage()) {
        // Opened before AddLayer so that the record of the new diagram falls into the group. The
        // group stays open through the drag, and EndTrackLayers or CancelGesture closes it.
        page->GetUndoStack().AppendStart(LoadResString(10034).c_str());
        groupOpen = true;
      }
      list->AddLayer(layer);  // records kind 10, on top
      SelectLayer(layer, view);
      layer->BlockPart().m_state |= 2;
      CBlock* part = NewTrackPart(layer);
      part->BeginTrack(dc, lp.x, lp.y, 0);
      m_frameShown[layer] = true;
      m_lastTrack[layer] = lp;
      tracking = 1;
      mode = TM_NEW_DIAGRAM;
      MarkModified();
      return 1;
    }
    case 21: {
      CLayer* cur = Current();
      if (cur) {
        CBlockList& bl = cur->GetBlockList();
        bl.OnButtonDown(view, dc, keys, GdiPoint{x, y});
        // If the block list took up the press, it carries on the drag and the tools stay idle. If
        // not, the press counts as an ordinary selection.
        if (bl.m_tracking || bl.m_dragMode) {
          tool = 0;
          tracking = 0;
          return 1;
        }
      }
      tool = 0;
      return SelectionWalk(view, dc, keys, lp, x, y);
    }
    case 22: {
      CLayer* cur = Current();
      CLayer* master = cur ? cur->GetYAxisMaster() : nullptr;
      // A diagram with a y axis master accepts a point drag only where its own frame and the
      // master's both contain the press. A press elsewhere clears the active mark and goes to
      // TogglePointEdit.
      const bool inside = cur && cur->BlockPart().PtInBlock(lp) &&
                          (!master || master->BlockPart().PtInBlock(lp));
      if (!inside) {
        pointEdit.active = 0;
        TogglePointEdit(view, dc, cur);
        return 1;
      }
      if (BeginPointDrag(view, dc, lp.x, lp.y, TM_POINT_EDIT) && view) {
        view->TrackToolTip(true, toolTipText, GdiPoint{x, y});
      }
      return 1;
    }
    case 0:
      return SelectionWalk(view, dc, keys, lp, x, y);
    default:
      tracking = 0;
      return 1;
  }
}

// Applies the usual selection keys to a diagram that was hit. Without Shift it becomes the front
// diagram; with Shift a left press adds it or takes it away, and a right press never takes it
// away. stepF is true for hits on axis items and false for hits on the area or border.
void CLayerTools::SelectWithShift(CLayer* l, CZdxView* view, GdiDC* dc, int keys, bool stepF) {
  const bool shift = keys & MK_SHIFT, right = keys & MK_RBUTTON;
  const bool selected = IsSelected(l);
  if (!shift) {
    // A right press on the area of an already selected diagram keeps the whole selection, so a
    // command can apply to all of it. On an unselected diagram it replaces the selection. With
    // stepF a right press never clears it.
    if (stepF ? !right : (!selected || !right)) DeselectAll(view, dc);
    SelectLayer(l, view);
    tracking = 0;
    mode = TM_IDLE;
    Cursor(view, 0);
    return;
  }
  if (!selected) {
    SelectLayer(l, view);
    return;
  }
  if (!right) DeselectLayer(l, view);
  // After a diagram has been taken away, the one now at the front gives its name to the combo box
  // and is selected in the list. With none left the box is emptied.
  if (view) view->SetComboText(selection.empty() ? std::string() : selection.front()->GetName());
  if (!selection.empty()) list->Select(selection.front(), nullptr);
  tracking = 0;
  mode = TM_IDLE;
  Cursor(view, 0);
}

// Finds what a press hits, and the order of the tests decides which of several overlapping things
// wins. The current diagram's handles and blocks come first, then each visible diagram from the
// top down, then the wider border zones. The answer is 1 when something took the press.
int CLayerTools::SelectionWalk(CZdxView* view, GdiDC* dc, int keys, GdiPoint lp, int x, int y) {
  CLayer* cur = Current();
  // Step 2: the current diagram's handles and axis handle.
  if (cur && !Hidden(cur) && !MoveProtected(cur) && LayerHitTestHandles(cur, dc, lp)) {
    if (BeginLayerTrack(cur, view, dc, keys, x, y)) return 1;
  }
  // A press on a free block goes to its diagram's block list, which selects
  // the block (or arms its move or resize) and makes the diagram current.
  auto pressBlocks = [&](CLayer* l) {
    // Receives the device point, not lp, because the block list does its own conversion.
    if (ObjectsProtected(l) || !l->GetBlockList().OnButtonDown(view, dc, keys, GdiPoint{x, y})) return false;
    if (l != cur)
      SelectLayer(l, view);
    else
      tool = 0;
    tracking = 0;
    mode = TM_IDLE;
    return true;
  };
  // The current diagram's own blocks come first, wherever they lie: a block
  // drawn on the Background layer under a diagram stays reachable once that
  // layer is made current.
  if (cur && !Hidden(cur) && pressBlocks(cur)) return 1;
  const std::vector<CLayer*>& layers = list->Layers();
  // Walks backwards because the last diagram in the list lies on top.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    CLayer* l = *it;
    if (Hidden(l)) continue;
    // a. the diagram's free blocks.
    if (l != cur && pressBlocks(l)) return 1;
    // b. handles.
    if (!MoveProtected(l) && LayerHitTestHandles(l, dc, lp) && BeginLayerTrack(l, view, dc, keys, x, y)) return 1;
    // c. a data cursor line.
    if (CM2Cursor* c = FindDataCursor(l); c && c->IsActive() && c->HitTest(dc, lp.x, lp.y)) {
      tool = 0;
      // A press on the cursor line is used up even when no xy dataset is selected; there is just
      // nothing to drag then.
      if (!l->DataSets().GetSelectedXY()) return 1;
      if (l != cur) {
        if (!(keys & (MK_SHIFT | MK_RBUTTON))) DeselectAll(view, dc);
        SelectLayer(l, view);
      }
      c->view = view;
      c->BeginDrag(view);
      tracking = 1;
      mode = TM_CURSOR;
      Cursor(view, CUR_WE);
      // Moves the cursor to the pressed point straight away, without waiting for the first mouse
      // move.
      c->MoveTo(view, dc, x, y);
      return 1;
    }
    // d. datasets.
    if (!BlocksOnly(l) && l->kind != 0) {
      HANDL gc = l->SetupGraphics(dc);
      // Without a graphics context the datasets cannot be tested, and the whole walk ends here,
      // including the diagrams further down.
      if (!gc) return 0;
      // Clipping to the data area is left out for kind 2.
      if (l->kind != 2) l->SetDataClip(gc);
      const int hit = l->DataSets().OnLButtonDown(dc, gc, lp.x, lp.y, unsigned(keys), l->GetPlotFlags());
      l->ResetDataClip(gc);
      if (hit) {
        if (l != cur) {
          if (!(keys & (MK_SHIFT | MK_RBUTTON))) DeselectAll(view, dc);
          SelectLayer(l, view);
        }
        tracking = 0;
        invalidRect = LayerInvalidRect(l);
        Repaint(view, dc, invalidRect);
        return 1;
      }
    }
    // e. handles or border.
    if (!MoveProtected(l) && (LayerHitTestHandles(l, dc, lp) || LayerHitTest(l, dc, lp)) &&
        BeginLayerTrack(l, view, dc, keys, x, y))
      return 1;
    // f. the axis items.
    if (!BlocksOnly(l) && l->kind != 0 && !AxesProtected(l)) {
      // The first six items are axis, labels and title of x, followed by the same three of y. Item
      // 4 is therefore the y labels and counts only if the y axis has a position and bit 1 of its
      // parts is set. Items from 6 on count without such a test.
      const auto& items = l->GetAxisList().Items();
      bool decided = false;
      for (size_t i = 0; i < items.size() && !decided; ++i) {
        CBlock* b = items[i];
        if (!b->PtInBlock(lp)) continue;
        bool counts = true;
        if (i < 6) {
          const bool yAxis = i >= 3;
          const int pos = yAxis ? l->yAxisPos : l->xAxisPos;
          const uint16_t parts = l->Config(yAxis ? 1 : 0).parts;
          const size_t k = i % 3;
          counts = pos != 0 && (k == 0 || (k == 1 && (parts & 1)) || (k == 2 && (parts & 2)));
        }
        // A hit on an item that is switched off ends the search through the axis items. The press
        // then goes on to the area test below.
        if (!counts) break;
        SelectWithShift(l, view, dc, keys, true);
        return 1;
      }
    }
    // g. the diagram's area.
    if (LayerHitTest(l, dc, lp) || l->BlockPart().PtInBlock(lp)) {
      SelectWithShift(l, view, dc, keys, false);
      return 1;
    }
  }
  // Runs only after no diagram took the press exactly. Were the widened border tested in the first
  // walk, the edge of an upper diagram would take presses meant for something inside a lower one.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (Hidden(*it)) continue;
    if ((*it)->BlockPart().HitTestInflated(dc, lp)) {
      SelectWithShift(*it, view, dc, keys, false);
      return 1;
    }
  }
  // On empty ground Shift leaves everything alone, the right button empties the combo box but
  // keeps the selection, and a plain left press deselects all. The answer is 0 in each case.
  if (keys & MK_SHIFT) return 0;
  if (view) view->SetComboText(std::string());
  if (keys & MK_RBUTTON) return 0;
  DeselectAll(view, dc);
  return 0;
}

// Only prepares a drag: the press is remembered as TM_PENDING and a timer is started. The drag
// itself begins in OnTimer, or in OnMouseMove once the pointer has gone far enough, so a short
// click does not shift a diagram. On 0 nothing has been changed.
int CLayerTools::BeginLayerTrack(CLayer* layer, CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  if (AnyProtected(layer)) return 0;
  GdiPoint lp = ToLogical(dc, x, y);
  const int k = LayerHitTestHandles(layer, dc, lp);
  if (k) {
    if (!IsSelected(layer) && !(keys & (MK_SHIFT | MK_RBUTTON))) DeselectAll(view, dc);
    hitHandle = k;
    // Handles 2 and 6 change the height only, 4 and 8 the width only. The others leave both
    // directions free.
    trackMode = (k == 2 || k == 6) ? (TF_RESIZE | TF_HEIGHT) : (k == 4 || k == 8) ? (TF_RESIZE | TF_WIDTH) : TF_RESIZE;
    Cursor(view, CUR_CROSS);
  } else {
    if (!LayerHitTest(layer, dc, lp)) return 0;
    if (!IsSelected(layer) && !(keys & (MK_SHIFT | MK_RBUTTON))) DeselectAll(view, dc);
    hitHandle = 0;
    trackMode = TF_RESIZE | TF_MOVE;
    Cursor(view, CUR_MOVE);
  }
  if (!IsSelected(layer) || layer != Current()) SelectLayer(layer, view);
  mode = TM_PENDING;
  // Kept in device units, since the drag threshold is compared with the raw mouse position.
  dragOrigin = {x, y};
  if (view) view->StartTimer(PRESS_TIMER, GetBrenvikSettings().general.dragDelay);
  return 1;
}

// ---- the press-and-hold timer -------------------------------------------------------------

GdiPoint CLayerTools::SnapTrackPoint(GdiPoint p, int keys) {
  // Decides where a tracked point may lie. Ctrl leaves it free, the y axis uses the drawing grid,
  // a follower the lines of its master, and everything else the diagram grid.
  CLayer* cur = Current();
  if (keys & MK_CONTROL) return p;
  if (hitHandle == 12 || (cur && AxesProtected(cur) && hitHandle == 12)) {
    SnapDrawing(&p);
    return p;
  }
  // A follower moves on its master's grid lines only; a master moves
  // freely (its followers align to it afterwards).
  if (cur && cur->yGridMaster) {
    SnapToMasterGrid(cur->yGridMaster, &p.y);
    // A follower keeps the x of its last tracked point, so it slides up and down only.
    auto it = m_lastTrack.find(cur);
    if (it != m_lastTrack.end()) p.x = it->second.x;
    return p;
  }
  SnapDiagram(&p);
  return p;
}

// Replaces all parts by fresh ones for the selected diagrams. invalidRect then holds the area they
// cover before the drag, and the release needs it to wipe the old picture.
void CLayerTools::PrepareTrack() {
  GdiRectL inv{0, 0, 0, 0};
  m_parts.clear();
  for (CLayer* l : selection) {
    inv = Union(inv, LayerInvalidRect(l));
    NewTrackPart(l)->FlipByHandle(hitHandle);
  }
  invalidRect = inv;
}

// Turns a pending press into a running drag. It is called by the timer with fromTimer set, and by
// OnMouseMove with 0 when the threshold is passed before the time is up. In any other mode it just
// stops the timer.
int CLayerTools::OnTimer(CZdxView* view, GdiDC* dc, int timerId, int keys, int fromTimer) {
  CLayer* cur = Current();
  if (!cur) {
    if (view && timerId == PRESS_TIMER) view->StopTimer(PRESS_TIMER);
    return 0;
  }
  if (timerId != PRESS_TIMER) {
    if (timerId == 5) cur->GetBlockList().OnTimer5(view, dc);
    return 0;
  }
  if (mode == TM_PENDING) {
    // The pointer may have wandered a little during the delay, so it is put back to where the
    // press was. When a mouse move started the drag this is left out, as the pointer would jump
    // against the hand.
    if (fromTimer && view) view->WarpCursor(dragOrigin);
    PrepareTrack();
    GdiPoint p = ToLogical(dc, dragOrigin.x, dragOrigin.y);
    // The start point of a move is snapped like the points that follow, so the diagram shifts by
    // the difference of two snapped points. A resize starts at the exact point pressed.
    if (!(keys & MK_CONTROL)) {
      if (hitHandle == 12)
        SnapDrawing(&p);
      else if (trackMode & TF_MOVE)
        SnapDiagram(&p);
    }
    // The y axis records its configuration (distance and side), which the
    // drag changes besides the axis blocks the layout places again.
    RecordMoveUndo(hitHandle == 11 ? 13 : hitHandle == 12 ? 10 : 3);
    for (CLayer* l : selection) {
      if (hitHandle == 12) {
        // Only the current diagram's y axis is dragged, even when several diagrams are selected.
        if (l != cur) continue;
        axisTrack.clear();
        // The axis, its labels and its title travel as one group; blocks that do not exist are
        // left out.
        for (CBlock* b : {static_cast<CBlock*>(l->GetAxisList().GetYAxis()),
                          static_cast<CBlock*>(l->GetAxisList().GetYLabel()),
                          static_cast<CBlock*>(l->GetAxisList().GetYTitle())})
          if (b) {
            axisTrack.push_back(b);
            b->BeginTrack(dc, p.x, p.y, TF_RESIZE | TF_MOVE);
          }
      } else if (hitHandle == 11) {
        // The depth handle tracks by offsets from here, shown inverted.
        m_depthStart[l] = {l->waterfallWidth, l->waterfallHeight};
        DrawDepthHandle(dc, l);
      } else {
        m_parts[l]->m_trackOrigin = p;
        m_parts[l]->BeginTrack(dc, p.x, p.y, trackMode);
        m_frameShown[l] = true;
      }
      m_lastTrack[l] = p;
    }
    tracking = 1;
    mode = TM_TRACK;
  }
  if (view) view->StopTimer(PRESS_TIMER);
  return 1;
}

// ---- moves --------------------------------------------------------------------------------

void CLayerTools::TrackSelected(GdiDC* dc, GdiPoint p, int flags, int keys) {
  (void)keys;
  // Takes every selected diagram one step further and stores the point as its last one. The depth
  // drag works with the difference from that stored point, so the store has to stay at the end of
  // the loop body.
  for (CLayer* l : selection) {
    if (hitHandle == 12) {
      if (l != Current()) continue;
      for (CBlock* b : axisTrack) b->Track(dc, p.x, p.y, TF_RESIZE | TF_MOVE);
    } else if (hitHandle == 11) {
      if (!m_depthStart.count(l)) continue;
      GdiPoint& last = m_lastTrack[l];
      // The handle is inverted at the place given by the stored depth. It must be drawn once to
      // remove it before the depth changes, and once more after.
      DrawDepthHandle(dc, l);
      // The factor 0.01 undoes the 100 units for each 1.0 in WaterfallHandleCentre, so the handle
      // follows the pointer: 30 units to the right add 0.30. The height cannot go below 0; the
      // width has no such limit.
      l->waterfallWidth += (p.x - last.x) * 0.01;
      l->waterfallHeight = std::max(0.0, l->waterfallHeight + (p.y - last.y) * 0.01);
      DrawDepthHandle(dc, l);
    } else if (m_parts.count(l)) {
      m_parts[l]->Track(dc, p.x, p.y, flags);
    }
    m_lastTrack[l] = p;
  }
}

int CLayerTools::OnMouseMove(CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  if (keyMoveActive) return 0;
  // Diagrams are pruned only between gestures, so the selection is not thinned out while parts and
  // start points for it are in use.
  if (mode == TM_IDLE || (mode == TM_POINT_EDIT && !tracking)) Prune(view, dc);
  GdiPoint lp = ToLogical(dc, x, y);
  switch (mode) {
    case TM_NEW_DIAGRAM:
      Cursor(view, CUR_NEW);
      [[fallthrough]];
    case TM_TRACK: {
      CLayer* cur = Current();
      // Before the press of the new-diagram tool tracking is still 0. The move then only sets the
      // cursor shape.
      GdiPoint p = cur ? SnapTrackPoint(lp, keys) : lp;
      if (tracking) {
        TrackSelected(dc, p, mode == TM_NEW_DIAGRAM ? 0 : trackMode, keys);
        // The point with the frame the current diagram is dragged to.
        if (view && cur) {
          // During the drag the layer still has its old rectangle, so the frame shown is that of
          // the tracked part.
          const GdiRect r = m_parts.count(cur) ? GdiRect{int(m_parts[cur]->m_rect.left), int(m_parts[cur]->m_rect.top),
                                                         int(m_parts[cur]->m_rect.right), int(m_parts[cur]->m_rect.bottom)}
                                               : cur->GetRect();
          view->ShowCursorPosition(p, &r);
        } else if (view) {
          view->ShowCursorPosition(p);
        }
      }
      return 1;
    }
    case TM_BAND:
      if (tracking && bandVisible) {
        // The first call removes the band at its old end and the second shows it at the new one,
        // so bandEnd may change only between the two.
        DrawBand(dc);
        bandEnd = lp;
        DrawBand(dc);
      }
      if (view) view->ShowCursorPosition(lp);
      return 1;
    case TM_PENDING: {
      const GENERALOPTIONS& g = GetBrenvikSettings().general;
      // The distance must be exceeded in one direction: with a dragWidth of 4, a shift of 4 still
      // counts as a click and 5 starts the drag.
      if (std::abs(x - dragOrigin.x) > g.dragWidth || std::abs(y - dragOrigin.y) > g.dragHeight) {
        OnTimer(view, dc, PRESS_TIMER, keys, 0);
        // The move goes on to this point at once.
        if (mode == TM_TRACK) TrackSelected(dc, SnapTrackPoint(lp, keys), trackMode, keys);
      }
      return 1;
    }
    case TM_ISOLINE:
      Cursor(view, CUR_ISO);
      if (tracking) {
        if (tool == 18) {
          tracking = 0;
        } else if (bandVisible) {
          DrawBand(dc);
          bandEnd = lp;
          DrawBand(dc);
        }
      }
      if (view) view->ShowCursorPosition(lp);
      return 1;
    case TM_CURSOR:
      if (CLayer* cur = Current())
        if (CM2Cursor* c = FindDataCursor(cur)) c->MoveTo(view, dc, x, y);
      return 1;
    case TM_POINT_EDIT:
      if (tracking) return DragPoint(view, dc, lp.x, lp.y, TF_HEIGHT, keys);
      return SetHoverCursor(view, dc, lp.x, lp.y, Current());
    default:
      break;
  }
  // Idle: a drag of blocks under way in the selected diagrams goes on (the
  // one pressed starts it past the drag threshold and takes the others'
  // selected blocks along).
  bool dragging = false;
  // Walks a copy, so a block list that changes the selection during its move cannot upset the
  // loop.
  for (CLayer* l : std::vector<CLayer*>(selection)) {
    CBlockList& bl = l->GetBlockList();
    if (ObjectsProtected(l) || !bl.m_dragMode) continue;
    bl.OnMouseMove(view, dc, keys, GdiPoint{x, y});
    dragging = true;
  }
  if (dragging) return 1;
  // Idle: the hover cursor.
  if (Current()) {
    // Blocks of the selected diagrams decide the cursor first, in the order of selection. After
    // that all visible diagrams are asked from the top down, and the first one that sets a cursor
    // ends the search.
    for (CLayer* l : selection) {
      if (ObjectsProtected(l)) continue;
      if (l->GetBlockList().SetCursorForPoint(view, dc, lp)) return 1;
    }
  }
  const std::vector<CLayer*>& layers = list->Layers();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (Hidden(*it)) continue;
    if (!ObjectsProtected(*it) && (*it)->GetBlockList().SetCursorForPoint(view, dc, lp)) return 1;
    if (SetHoverCursor(view, dc, lp.x, lp.y, *it)) return 1;
  }
  if (view) view->ShowCursorPosition(lp);
  Cursor(view, 0);
  return 0;
}

// Shows what a press at this point would act on, and answers 1 when it set a cursor. It also
// stores the handle it found in hitHandle.
int CLayerTools::SetHoverCursor(CZdxView* view, GdiDC* dc, int x, int y, CLayer* layer) {
  if (!layer) return 0;
  int id = 0;
  GdiPoint lp{x, y};
  if (tool == 22 && pointEdit.dataSet) {
    HANDL gc = layer->SetupGraphics(dc);
    XYCONFIG2 cfg;
    XY_GetConfig(pointEdit.dataSet->LibraryHandle(), &cfg);
    // The search box reaches 50 units to each side for a symbol size of 1. The lower limit of 0.2
    // keeps it at 10 units or more, so very small symbols can still be caught.
    const double s = std::max(cfg.symbol.size, 0.2);
    double wx0, wy0, wx1, wy1;
    G_LCtoWC(gc, int32_t(std::lround(x - 50 * s)), int32_t(std::lround(y - 50 * s)), &wx0, &wy0);
    G_LCtoWC(gc, int32_t(std::lround(x + 50 * s)), int32_t(std::lround(y + 50 * s)), &wx1, &wy1);
    const int xt = layer->XScaleType(), yt = layer->YScaleType();
    double px, py;
    // The corners go from world to data values through the inverse of each axis scale. They are
    // sorted afterwards, because a reversed axis swaps lower and upper.
    const int32_t k = XY_FindPointInRect(pointEdit.dataSet->LibraryHandle(), std::min(ScaleInverse(yt, wy0), ScaleInverse(yt, wy1)),
                                         std::max(ScaleInverse(yt, wy0), ScaleInverse(yt, wy1)),
                                         std::min(ScaleInverse(xt, wx0), ScaleInverse(xt, wx1)),
                                         std::max(ScaleInverse(xt, wx0), ScaleInverse(xt, wx1)), &px, &py);
    Cursor(view, k > 0 ? CUR_NS : CUR_CROSS);
    return 1;
  }
  if (tool != 0) return 0;
  if (CM2Cursor* c = FindDataCursor(layer); c && c->IsActive() && c->HitTest(dc, x, y)) {
    id = CUR_WE;
  } else if (LayerHitTestWaterfallHandle(layer, dc, lp)) {
    hitHandle = 11;
    id = CUR_MOVE;
  } else {
    CLayer* cur = Current();
    int k = 0;
    // The handles tested are those of the current diagram, whichever layer was passed in, since a
    // press tries these first too.
    if (cur && !MoveProtected(cur)) {
      k = LayerHitTestHandles(cur, dc, lp);
      hitHandle = k;
      if (k == 1 || k == 7) id = CUR_NESW;
      else if (k == 2 || k == 6) id = CUR_NS;
      else if (k == 3 || k == 5) id = CUR_NWSE;
      else if (k == 4 || k == 8 || k == 12) id = CUR_WE;
    }
    if (!id && layer->kind != 3 && !BlocksOnly(layer) && layer->kind != 0 && !AxesProtected(layer)) {
      const auto& items = layer->GetAxisList().Items();
      for (size_t i = 0; i < items.size() && !id; ++i) {
        if (!items[i]->PtInBlock(lp)) continue;
        if (i < 6) {
          const bool yAxis = i >= 3;
          const int pos = yAxis ? layer->yAxisPos : layer->xAxisPos;
          const uint16_t parts = layer->Config(yAxis ? 1 : 0).parts;
          const size_t k3 = i % 3;
          const bool counts = pos != 0 && (k3 == 0 || (k3 == 1 && (parts & 1)) || (k3 == 2 && (parts & 2)));
          // An item that is switched off ends the search, as in SelectionWalk, so the cursor does
          // not promise a hit the press would refuse.
          if (!counts) break;
          id = k3 == 0 ? CUR_AXIS : k3 == 1 ? CUR_LABEL : CUR_TITLE;
        } else if (i < 9) {
          // Items 6 to 8 are the third axis with its labels and title. No position or parts test
          // is made for them.
          id = i == 6 ? CUR_AXIS : i == 7 ? CUR_LABEL : CUR_TITLE;
        }
      }
    }
    if (!id && (BlocksOnly(layer) || !(LayerFlags(layer) & 4)) && LayerHitTest(layer, dc, lp)) id = CUR_CROSS;
  }
  if (!id) return 0;
  Cursor(view, id);
  return 1;
}

// ---- releases -----------------------------------------------------------------------------

int CLayerTools::OnLButtonUp(CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  if (keyMoveActive) return 0;
  switch (mode) {
    case TM_IDLE:
      for (CLayer* l : selection) l->GetBlockList().OnButtonUp(view, dc, keys, GdiPoint{x, y});
      return 1;
    case TM_NEW_DIAGRAM:
    case TM_TRACK:
      return EndTrackLayers(view, dc, keys, x, y);
    case TM_BAND:
      return EndRubberBand(view, dc, x, y);
    case TM_PENDING:
      // Released before the drag began, so it was a plain click. The selection made by the press
      // stays and only the waiting drag is dropped.
      return EndTool(view, dc);
    case TM_ISOLINE:
      return EndIsolineTool(view, dc, keys, x, y);
    case TM_CURSOR: {
      if (view) {
        view->TrackToolTip(false, std::string(), GdiPoint{x, y});
      }
      tracking = 0;
      tool = 0;
      mode = TM_IDLE;
      if (CLayer* cur = Current())
        if (CM2Cursor* c = FindDataCursor(cur)) c->EndDrag(view, dc, x, y);
      Cursor(view, 0);
      return 1;
    }
    case TM_POINT_EDIT: {
      if (!tracking) return 0;
      tracking = 0;
      GdiPoint lp = ToLogical(dc, x, y);
      if (EndPointDrag(dc, lp.x, lp.y)) {
        if (view) view->TrackToolTip(false, std::string(), GdiPoint{x, y});
        Repaint(view, dc, invalidRect);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

int CLayerTools::EndTool(CZdxView* view, GdiDC*) {
  if (mode == TM_PENDING && view) view->StopTimer(PRESS_TIMER);
  mode = TM_IDLE;
  tracking = 0;
  Cursor(view, 0);
  return 1;
}

// The rectangle of a diagram drawn with the new-diagram tool. A drag keeps
// what was drawn (at least one unit each way); a click, a drag smaller than
// the click tolerance box each way, would leave a diagram too small to see
// or grab: it gets the default diagram's size, its upper left corner at the
// point clicked.
GdiRectL CLayerTools::NewDiagramRect(GdiDC* dc, const GdiRectL& drawn) const {
  const GdiRectL box = GetHandleExtent(dc);
  const int64_t w = drawn.right - drawn.left, h = drawn.bottom - drawn.top;
  // One direction as large as the box is enough to count as a drag. With a box of 60 by 60 and a
  // default size of 1000 by 800, a click that drew 10 by 5 units from left 200 with its upper edge
  // at 900 gives 200 to 1200 across and 100 to 900 upwards.
  if (w >= box.right - box.left || h >= box.bottom - box.top) return drawn;
  const GdiRect d = (defaultLayer ? *defaultLayer : GetBrenvikSettings().DefaultLayer()).GetRect();
  const int64_t dw = std::abs(int64_t(d.right) - d.left), dh = std::abs(int64_t(d.bottom) - d.top);
  // The default size is used only if it is larger than what was drawn in both directions.
  if (dw <= w || dh <= h) return drawn;
  // y runs up the page: the upper edge is the larger y.
  if (drawn.left + dw > INT32_MAX || drawn.bottom - dh < INT32_MIN) return drawn;
  return GdiRectL{drawn.left, int32_t(drawn.bottom - dh), int32_t(drawn.left + dw), drawn.bottom};
}

// Ends a drag for all selected diagrams: frames are removed, results stored, layouts computed
// again and old and new areas repainted. Only here does a dragged diagram receive its new
// rectangle.
int CLayerTools::EndTrackLayers(CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  GdiPoint lp = ToLogical(dc, x, y);
  CLayer* cur = Current();
  if (!cur) {
    tracking = tool = mode = 0;
    Cursor(view, 0);
    // Even with no diagram left the group has to be closed, or later records would end up inside
    // it.
    CloseUndoGroup();
    return 0;
  }
  GdiPoint p = SnapTrackPoint(lp, keys);
  // Starts with the area from before the drag. The loop adds each diagram's new area, so a single
  // repaint covers both.
  GdiRectL inv = invalidRect;
  if (tracking) {
    for (CLayer* l : selection) {
      if (hitHandle == 12 && mode == TM_TRACK) {
        if (l != cur) continue;
        GdiRectL r{0, 0, 0, 0};
        for (CBlock* b : axisTrack) {
          b->DrawTrackFrame(dc);
          b->EndTrack(&r, dc, p.x, p.y, TF_RESIZE | TF_MOVE);
        }
        if (CYAxis* ya = l->GetYAxis()) {
          // The axis distance from the diagram's edge it was dropped at.
          const GdiRect lr = l->GetRect();
          const GdiRectL ar = ya->GetRect();
          const int left = std::min(lr.left, lr.right), right = std::max(lr.left, lr.right);
          int dist;
          // The distance is measured outwards from the edge the axis belongs to. For a frame from
          // 1000 to 3000, a right axis dropped with its left edge at 3100 gets 100, and a left
          // axis whose right edge is at 800 gets 200. With Shift held, dropping it beyond the
          // opposite edge moves it to that side.
          if (l->yAxisPos == 2) {
            if (ar.left >= left || !(keys & MK_SHIFT)) {
              dist = int(ar.left - right);
            } else {
              l->yAxisPos = 1;
              dist = int(left - ar.left);
            }
          } else {
            if (ar.right >= right && (keys & MK_SHIFT)) {
              l->yAxisPos = 2;
              dist = int(ar.right - right);
            } else {
              dist = int(left - ar.right);
            }
          }
          // Close to the edge the axis clings to it: 6 units become 0, 9 stay 9.
          if (dist >= -8 && dist <= 8) dist = 0;
          // The distance is stored in 16 bits, so it is limited first; a plain cast of a larger
          // value would wrap round.
          l->Config(1).distance = int16_t(std::clamp(dist, -32768, 32767));
        }
        axisTrack.clear();
      } else if (hitHandle == 11 && mode == TM_TRACK) {
        // Brings the depth handles of all selected diagrams to the release point. The call is
        // repeated for each diagram of the loop, but by then the last points equal p and nothing
        // is added. The handle is then drawn once more to remove it.
        TrackSelected(dc, p, trackMode, keys);
        if (m_depthStart.count(l)) DrawDepthHandle(dc, l);
        m_depthStart.erase(l);
      } else if (m_parts.count(l)) {
        CBlock* part = m_parts[l].get();
        part->DrawTrackFrame(dc);
        GdiRectL r{0, 0, 0, 0};
        part->EndTrack(&r, dc, p.x, p.y, mode == TM_NEW_DIAGRAM ? 0 : trackMode);
        GdiRectL pr = part->m_rect;
        if (mode == TM_NEW_DIAGRAM) pr = NewDiagramRect(dc, pr);
        l->MoveRect(GdiRect{int(pr.left), int(pr.top), int(pr.right), int(pr.bottom)});
      }
      // The area is taken after the new frame and again after the layout, because the layout can
      // change how far the diagram reaches.
      inv = Union(inv, LayerInvalidRect(l));
      l->RecalcLayout();
      inv = Union(inv, LayerInvalidRect(l));
    }
    CloseUndoGroup();
    MarkModified();
  }
  m_parts.clear();
  m_frameShown.clear();
  invalidRect = inv;
  Repaint(view, dc, inv);
  tracking = tool = mode = 0;
  Cursor(view, 0);
  return 1;
}

// The depth handle inverted where the layer's depth puts it: drawn twice,
// the pixels are as before.
void CLayerTools::DrawDepthHandle(GdiDC* dc, CLayer* l) {
  if (!dc || !l) return;
  const GdiRectL box = GetHandleExtent(dc);
  const GdiPoint c = WaterfallHandleCentre(l);
  // Inverting needs no colour, so the pen is empty and only the filled box acts. Pen, brush and
  // drawing mode are put back in reverse order, as later drawing on this context relies on them.
  const int oldRop = dc->SetROP2(GDI_R2_NOT);
  const GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
  const GdiBrush oldBrush = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0, 0});
  dc->Rectangle(int(c.x + box.left), int(c.y + box.top), int(c.x + box.right), int(c.y + box.bottom));
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
}

// ---- rubber bands -------------------------------------------------------------------------

void CLayerTools::DrawBand(GdiDC* dc) {
  // The list's band blocks carry the band: the rubber-band line of the
  // isoline tools, the tracker rectangle of the others.
  if (bandKind == 3) {
    // The line keeps its direction from start to end, while the rectangle below is stored with
    // sorted edges.
    if (list->bandLine) list->bandLine->m_rect = {bandStart.x, bandStart.y, bandEnd.x, bandEnd.y};
  } else if (list->trackerRect) {
    list->trackerRect->m_rect = {std::min(bandStart.x, bandEnd.x), std::min(bandStart.y, bandEnd.y),
                                 std::max(bandStart.x, bandEnd.x), std::max(bandStart.y, bandEnd.y)};
  }
  if (!dc) return;
  // In this drawing mode a second identical call restores the pixels. Each call that shows the
  // band therefore needs one that removes it with the same end points, and bandVisible tells
  // whether that is still due.
  const int oldRop = dc->SetROP2(GDI_R2_NOTXORPEN);
  const GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_DOT, 1, 0});
  const GdiBrush oldBrush = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  if (bandKind == 3) {
    dc->MoveTo(bandStart.x, bandStart.y);
    dc->LineTo(bandEnd.x, bandEnd.y);
  } else {
    dc->Rectangle(std::min(bandStart.x, bandEnd.x), std::min(bandStart.y, bandEnd.y),
                  std::max(bandStart.x, bandEnd.x), std::max(bandStart.y, bandEnd.y));
  }
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
}

// Puts the frames back after the page has been painted over them. Only parts marked as shown are
// drawn, as the next step of the drag expects a frame to remove and would leave a stray one
// otherwise.
void CLayerTools::RedrawTrackFrames(GdiDC* dc) {
  if (!dc || !(mode == TM_TRACK || mode == TM_NEW_DIAGRAM) || !tracking) return;
  for (auto& [layer, part] : m_parts)
    if (m_frameShown[layer]) part->DrawTrackFrame(dc);
}

// Shared by the block selection and the isoline tools. m is the mode that decides which function
// handles the release.
int CLayerTools::BeginRectBand(GdiDC* dc, int x, int y, int m) {
  trackMode = 1;
  bandKind = 1;
  bandStart = bandEnd = {x, y};
  bandVisible = true;
  DrawBand(dc);
  mode = m;
  tracking = 1;
  return 1;
}

// Differs from BeginRectBand in the band kind 3, which makes DrawBand draw a line.
int CLayerTools::BeginLineBand(GdiDC* dc, int x, int y, int m) {
  trackMode = 3;
  bandKind = 3;
  bandStart = bandEnd = {x, y};
  bandVisible = true;
  DrawBand(dc);
  mode = m;
  tracking = 1;
  return 1;
}

int CLayerTools::EndRubberBand(CZdxView* view, GdiDC* dc, int x, int y) {
  if (!Current()) {
    if (bandVisible) DrawBand(dc);
    bandVisible = false;
    list->trackerRect->m_rect = {0, 0, 0, 0};
    tracking = 0;
    mode = TM_IDLE;
    return 0;
  }
  GdiPoint lp = ToLogical(dc, x, y);
  if (tracking && bandVisible) {
    // Removes the band while bandEnd still holds the point it was last drawn at. Setting the new
    // end first would leave the old band on the screen.
    DrawBand(dc);
    bandEnd = lp;
    bandVisible = false;
    const GdiRectL r{std::min(bandStart.x, bandEnd.x), std::min(bandStart.y, bandEnd.y),
                     std::max(bandStart.x, bandEnd.x), std::max(bandStart.y, bandEnd.y)};
    // Only blocks of diagrams already selected are picked up.
    for (CLayer* l : selection)
      if (!ObjectsProtected(l)) l->GetBlockList().SelectInRect(dc, r);
    bandStart = bandEnd = {0, 0};
    list->trackerRect->m_rect = {0, 0, 0, 0};
  }
  tracking = tool = mode = 0;
  Cursor(view, 0);
  return 1;
}

// ---- double clicks ------------------------------------------------------------------------

int CLayerTools::OnLButtonDblClk(CZdxView* view, GdiDC* dc, int keys, int x, int y, int* modified) {
  if (modified) *modified = 0;
  CLayer* cur = Current();
  if (keyMoveActive || !cur) return 0;
  if (mode == TM_ISOLINE) {
    Cursor(view, CUR_ISO);
    return 1;
  }
  GdiPoint lp = ToLogical(dc, x, y);
  if (CM2Cursor* c = FindDataCursor(cur); c && c->IsActive() && c->HitTest(dc, lp.x, lp.y)) {
    if (view) view->OnCursorConfig();
    return 1;
  }
  if (LayerHitTestWaterfallHandle(cur, dc, lp)) {
    // Taken before the sheet runs, since a smaller depth would leave the old handle outside the
    // new area.
    const GdiRectL before = LayerInvalidRect(cur);
    if (RunLayoutSheet(list, cur, list->GetPage(), 3) == 1) {
      Repaint(view, dc, Union(before, LayerInvalidRect(cur)));
      if (modified) *modified = 1;
    }
    return 1;
  }
  if (!ObjectsProtected(cur)) {
    int result = 0;
    if (cur->GetBlockList().OnDoubleClick(view, dc, keys, GdiPoint{x, y}, &result)) {
      if (modified) *modified = result;
      return 1;
    }
  }
  if (!BlocksOnly(cur)) {
    HANDL gc = cur->SetupGraphics(dc);
    if (!gc) return 0;
    // A dataset under the point: the script hook or the dataset's dialog.
    int changed = 0;
    if (cur->DataSets().OnLButtonDblClk(view, dc, gc, x, y, &changed, unsigned(keys))) {
      if (modified) *modified = changed;
      if (changed) Repaint(view, dc, LayerInvalidRect(cur));
      return 1;
    }
    // An axis, its labels or its title: the block's property dialog.
    if (!AxesProtected(cur) && cur->kind != 3) {
      int result = 0;
      if (cur->GetAxisList().OnDoubleClick(view, dc, keys, GdiPoint{x, y}, &result)) {
        if (modified) *modified = result;
        return 1;
      }
    }
  }
  CLayer* target = nullptr;
  const std::vector<CLayer*>& layers = list->Layers();
  // Picks the topmost visible diagram whose border is hit. If there is none, the callback gets the
  // page's handle, or 0 without a page.
  for (auto it = layers.rbegin(); it != layers.rend() && !target; ++it)
    if (!Hidden(*it) && LayerHitTest(*it, dc, lp)) target = *it;
  int handle = target ? target->GetHandle() : (list->GetPage() ? list->GetPage()->GetHandle() : 0);
  const int answered = view ? view->CallObjectMouseCallback(handle, 1, keys, lp.x, lp.y) : 0;
  // A callback that answers nonzero has dealt with the double click, so the layers dialog stays
  // closed.
  if (!answered) {
    const int r = EditLayersDialog(list, view, dc);
    if (modified) *modified = r;
  }
  tracking = tool = mode = 0;
  Cursor(view, 0);
  return 1;
}

// ---- keys ---------------------------------------------------------------------------------

int CLayerTools::OnKeyDown(CZdxView* view, GdiDC* dc, int key, int repeat, int flags) {
  (void)repeat;
  if (!keyMoveActive) Prune(view, dc);
  const bool shift = flags & MK_SHIFT, ctrl = flags & MK_CONTROL;
  const std::vector<CLayer*>& layers = list->Layers();
  if (key == 9) {
    keyMoveActive = 0;
    if (layers.empty()) return 0;
    CLayer* cur = Current();
    if (!cur) {
      SelectLayer(layers.back(), view);
      return 1;
    }
    auto it = std::find(layers.begin(), layers.end(), cur);
    // Goes to the diagram below and from the lowest back to the top: in [A, B, C] B leads to A,
    // and A to C. With Shift the selection is kept and the next diagram is added.
    CLayer* next = (it == layers.end() || it == layers.begin()) ? layers.back() : *(it - 1);
    if (!shift) DeselectAll(view, dc);
    SelectLayer(next, view);
    invalidRect = LayerInvalidRect(next);
    Repaint(view, dc, invalidRect);
    return 1;
  }
  CLayer* cur = Current();
  if (!cur) {
    keyMoveActive = 0;
    return 0;
  }
  if (key < 37 || key > 40) return 0;
  for (CLayer* l : selection) {
    if (ObjectsProtected(l)) continue;
    CBlockList& bl = l->GetBlockList();
    // The first selected diagram with a current block takes the arrow key, and the diagrams stay
    // where they are. keyMoveActive is set so that OnKeyUp passes the release on to that block
    // list.
    if (bl.HasCurrent()) {
      bl.OnKeyDown(view, dc, key, flags);
      keyMoveActive = 1;
      return 1;
    }
  }
  // Protected diagrams do not move.
  std::vector<CLayer*> movable;
  for (CLayer* l : selection)
    if (!AnyProtected(l)) movable.push_back(l);
  if (movable.empty()) return 0;
  const bool autoRepeat = flags & 0x4000;
  // Recorded at the first press only, so a held key gives one undo step and not one for each
  // repeat.
  if (!keyMoveActive) {
    RecordMoveUndo(3);
    keyMoveActive = 1;
  }
  if (shift) {
    trackMode = TF_RESIZE;
    hitHandle = 7;
  } else {
    trackMode = TF_RESIZE | TF_MOVE;
    hitHandle = 0;
  }
  int sx, sy;
  if (ctrl) {
    // With Ctrl the step is one device pixel in logical units, but never less than 1. If a pixel
    // covers 3 units the step is 3; at a high zoom, where it covers less than one, it is 1.
    GdiPoint p[2] = {{0, 0}, {1, 1}};
    if (dc) dc->DPtoLP(p, 2);
    sx = std::max(1, std::abs(p[1].x - p[0].x));
    sy = std::max(1, std::abs(p[1].y - p[0].y));
  } else {
    sx = sy = GetBrenvikSettings().general.diagramGrid;
  }
  // Repeats of a held key go on with the frames already being tracked; new ones are made only when
  // none are under way or the key was pressed afresh.
  if (!autoRepeat || !tracking) {
    tracking = 1;
    mode = TM_TRACK;
    PrepareTrack();
    for (CLayer* l : selection) {
      if (!m_parts.count(l)) continue;
      GdiRectL r = m_parts[l]->m_rect;
      // Start the frame at the corner that moves.
      GdiPoint start = (trackMode & TF_MOVE) ? GdiPoint{0, 0} : GdiPoint{int(r.right), int(r.bottom)};
      m_parts[l]->BeginTrack(dc, start.x, start.y, trackMode);
      m_frameShown[l] = true;
      m_lastTrack[l] = start;
    }
  }
  GdiPoint p = m_lastTrack[cur];
  CLayer* master = cur->yGridMaster;
  // A follower moves by whole grid intervals of its master, and only up and down; left, right and
  // Ctrl have no effect. If the master has no usable grid the step is 0 and it stays in place.
  if (master) {
    const int step = MasterGridStep(master);
    if (key == 38) p.y += step;
    if (key == 40) p.y -= step;
  } else {
    if (key == 37) p.x -= sx;
    if (key == 38) p.y += sy;
    if (key == 39) p.x += sx;
    if (key == 40) p.y -= sy;
  }
  for (CLayer* l : selection) {
    if (!m_parts.count(l)) continue;
    GdiPoint q = p;
    if (l != cur) {
      GdiPoint d{p.x - m_lastTrack[cur].x, p.y - m_lastTrack[cur].y};
      q = {m_lastTrack[l].x + d.x, m_lastTrack[l].y + d.y};
    }
    m_parts[l]->Track(dc, q.x, q.y, trackMode);
    m_lastTrack[l] = q;
  }
  if (view && m_parts.count(cur)) {
    // The diagram's upper left corner (y grows upwards).
    const GdiRectL r = m_parts[cur]->m_rect;
    view->ShowCursorPosition(GdiPoint{int(std::min(r.left, r.right)), int(std::max(r.top, r.bottom))});
  }
  return 1;
}

// Finishes an arrow key move: the tracked frames become the diagrams' rectangles and the undo
// group is closed. If a block was being moved, its block list finishes the move instead.
int CLayerTools::OnKeyUp(CZdxView* view, GdiDC* dc, int key, int repeat, int flags) {
  (void)key;
  (void)repeat;
  if (!keyMoveActive) return 0;
  keyMoveActive = 0;
  CLayer* cur = Current();
  if (!cur) {
    CloseUndoGroup();
    return 0;
  }
  for (CLayer* l : selection) {
    CBlockList& bl = l->GetBlockList();
    if (bl.m_keyMoving) {
      bl.OnKeyUp(view, dc, flags);
      return 1;
    }
  }
  hitHandle = 2;
  const GdiRectL old = invalidRect;
  GdiRectL inv{0, 0, 0, 0};
  for (CLayer* l : selection) {
    if (!m_parts.count(l)) continue;
    CBlock* part = m_parts[l].get();
    part->DrawTrackFrame(dc);
    // A key release has no position of its own, so the track ends at the last point the arrow keys
    // reached.
    const GdiPoint last = m_lastTrack[l];
    part->EndTrack(nullptr, dc, last.x, last.y, trackMode);
    const GdiRectL pr = part->m_rect;
    l->MoveRect(GdiRect{int(pr.left), int(pr.top), int(pr.right), int(pr.bottom)});
    l->RecalcLayout();
    inv = Union(inv, LayerInvalidRect(l));
  }
  CloseUndoGroup();
  MarkModified();
  Repaint(view, dc, old);
  Repaint(view, dc, inv);
  invalidRect = inv;
  m_parts.clear();
  tracking = mode = tool = 0;
  return 1;
}

// ---- ends of gestures ---------------------------------------------------------------------

int CLayerTools::CancelGesture(CZdxView* view, GdiDC* dc) {
  // Has to be worked out first, because everything it looks at is cleared below.
  const bool running = mode != TM_IDLE || tracking || keyMoveActive || groupOpen;
  if (view) view->StopTimer(PRESS_TIMER);
  if (bandVisible) {
    DrawBand(dc);
    bandVisible = false;
  }
  if (tracking && (mode == TM_TRACK || mode == TM_NEW_DIAGRAM || keyMoveActive)) {
    // The frames go; the diagrams keep the rectangles they had.
    for (auto& [l, part] : m_parts) {
      // Only frames on the screen go (a depth or y-axis drag shows none).
      if (m_frameShown[l]) part->DrawTrackFrame(dc);
      const GdiRect r = l->GetRect();
      part->m_rect = GdiRectL{r.left, r.top, r.right, r.bottom};
    }
    for (CBlock* b : axisTrack) b->DrawTrackFrame(dc);
    axisTrack.clear();
    // The depth handle goes and the depth is the one the drag began with.
    for (auto& [l, start] : m_depthStart) {
      // The handle is removed while the dragged depth is still stored. With the old depth put back
      // first, it would be drawn in the wrong place.
      DrawDepthHandle(dc, l);
      l->waterfallWidth = start.first;
      l->waterfallHeight = start.second;
    }
  }
  m_depthStart.clear();
  if (mode == TM_CURSOR) {
    if (CLayer* cur = Current())
      if (CM2Cursor* c = FindDataCursor(cur)) c->EndDrag(view, dc, INT32_MIN, INT32_MIN);
  }
  if (mode == TM_POINT_EDIT && tracking && pointEdit.bandShown) DrawPointBand(dc);
  if (view) {
    view->TrackToolTip(false, std::string(), GdiPoint{0, 0});
    view->SetCapture(false);
  }
  m_parts.clear();
  m_frameShown.clear();
  CloseUndoGroup();
  keyMoveActive = 0;
  tracking = 0;
  // Point editing stays armed; every other gesture ends.
  if (mode != TM_POINT_EDIT) {
    mode = TM_IDLE;
    // The isoline tools stay chosen, so the next press starts them again. All others return to
    // plain selection.
    if (tool != 16 && tool != 17 && tool != 18 && tool != 19) tool = 0;
  }
  Cursor(view, 0);
  return running ? 1 : 0;
}

// ---- isoline tools ------------------------------------------------------------------------

namespace {
// Finds the first selected dataset with an xyz handle. *out is set only then; otherwise the answer
// is 0 and *out keeps its value.
DATASETHANDLE SelectedXYZ(CLayer* layer, diagram::CDataSet** out) {
  for (diagram::CDataSet* ds : layer->DataSets().Selection()) {
    if (ds->GetHandleOfType("OBJ_XYZDATASET")) {
      *out = ds;
      return ds->LibraryHandle();
    }
  }
  return 0;
}
}  // namespace

namespace {
std::function<void(diagram::CDataSet*, int, int)> g_xyzSettingWordSetter;
}
// Until a setter is installed, the setting words of an xyz dataset are not written and the isoline
// changes go on without them.
void SetXyzSettingWordSetter(std::function<void(diagram::CDataSet*, int, int)> setter) {
  g_xyzSettingWordSetter = std::move(setter);
}

void ReorderLayers(CLayerList* list, const std::vector<CLayer*>& order) { list->SetOrder(order); }

// Finishes one use of an isoline tool. After a successful change it answers 0 and the tool stays
// armed for the next one. When nothing was changed, or no xyz dataset is selected, it answers 1
// and the tool is put away.
int CLayerTools::EndIsolineTool(CZdxView* view, GdiDC* dc, int keys, int x, int y) {
  (void)keys;
  CLayer* cur = Current() ? Current() : list->GetCurrent();
  auto endTool = [&](int answer) {
    // IsolineChange may have removed the band already. Drawing it again would bring it back, hence
    // the test.
    if (bandVisible) DrawBand(dc);
    bandVisible = false;
    tracking = 0;
    if (answer) {
      tool = 0;
      mode = TM_IDLE;
      Cursor(view, 0);
    }
    return answer;
  };
  if (!cur) return endTool(0);
  GdiPoint lp = ToLogical(dc, x, y);
  diagram::CDataSet* ds = nullptr;
  DATASETHANDLE h = BlocksOnly(cur) ? 0 : SelectedXYZ(cur, &ds);
  if (!h) return endTool(1);
  HANDL gc = cur->SetupGraphics(dc);
  if (!gc) return endTool(0);
  const int changed = IsolineChange(view, dc, cur, h, ds, gc, lp);
  return endTool(changed ? 0 : 1);
}

// Carries out one isoline edit in world coordinates. The dataset's hook is asked with phase 1
// before anything changes and told with phase 2 after success; the answer to phase 2 is not used.
// Nonzero means the dataset was changed.
int CLayerTools::IsolineChange(CZdxView* view, GdiDC* dc, CLayer* layer, DATASETHANDLE h, diagram::CDataSet* ds,
                               HANDL gc, GdiPoint lp) {
  const GdiRectL box = GetHandleExtent(dc);
  const int bw = int(box.right - box.left), bh = int(box.bottom - box.top);
  const GdiPoint a = bandStart;
  const GdiPoint b = (tool == 18) ? lp : lp;
  // The band goes before the dataset is redrawn or a dialog opens, while the pixels beneath it are
  // still those it was drawn on.
  if (bandVisible) {
    DrawBand(dc);
    bandVisible = false;
  }
  // A shift smaller than the handle box in both directions counts as a click and acts on one spot.
  // Otherwise the whole band applies.
  const bool click = std::abs(b.x - a.x) < bw && std::abs(b.y - a.y) < bh;
  auto world = [&](double x, double y, double* wx, double* wy) {
    G_LCtoWC(gc, int32_t(std::lround(x)), int32_t(std::lround(y)), wx, wy);
  };
  const int op = tool == 16 ? 1 : tool == 17 ? 2 : tool == 18 ? 3 : 4;
  double hx, hy;
  if ((tool == 17 && click) || tool == 18)
    world(lp.x, lp.y, &hx, &hy);
  else
    world(b.x, b.y, &hx, &hy);
  const int dsHandle = ds ? ds->GetHandle() : 0;
  // The dataset's hook sees each change first; an answer of 0 refuses it.
  // Without the function the change goes ahead.
  auto hook = [&](int phase) {
    if (auto* xyz = dynamic_cast<diagram::CXYZDataSet*>(ds)) return xyz->EditIsolineCallback(phase, op, hx, hy) != 0;
    bool ran = false;
    const int a = CallVectorHook("XYZEditIsolineCallback", {double(dsHandle), double(phase), double(op), hx, hy}, &ran);
    return !ran || a != 0;
  };
  if (!hook(1)) return 0;
  auto setWord = [&](int which, int value) {
    if (g_xyzSettingWordSetter) g_xyzSettingWordSetter(ds, which, value);
  };
  int ok = 0;
  switch (tool) {
    case 16: {
      double x1, y1, x2, y2;
      if (click) {
        world(lp.x + box.left, lp.y + box.top, &x1, &y1);
        // A click has no extent, so the handle box around the point serves as the search area. A
        // drag passes its two ends in the order they were drawn.
        world(lp.x + box.right, lp.y + box.bottom, &x2, &y2);
        ok = XYZ_InsertSingleLabel(h, gc, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
      } else {
        world(a.x, a.y, &x1, &y1);
        world(b.x, b.y, &x2, &y2);
        ok = XYZ_InsertLabels(h, gc, 68, x1, y1, x2, y2);
      }
      if (ok) {
        setWord(0, 1);
        MarkModified();
      }
      break;
    }
    case 17: {
      double x1, y1, x2, y2;
      if (click) {
        ok = XYZ_DeleteSingleLabel(h, gc, hx, hy);
      } else {
        world(a.x, a.y, &x1, &y1);
        world(b.x, b.y, &x2, &y2);
        ok = XYZ_DeleteLabels(h, gc, 134, x1, y1, x2, y2);
      }
      if (ok) {
        MarkModified();
        setWord(0, 1);
      }
      break;
    }
    case 18: {
      ISOCONFIG cfg;
      XYZ_GetISOCONFIG(h, &cfg);
      INSERTISOSETTINGS s = ReadInsertIsoSettings();
      double z = 300.0;
      // Outside the frame, or where the dataset yields no z value, no dialog appears. ok stays 0,
      // so the tool is put away.
      if (!layer->BlockPart().PtInBlock(lp) || !XYZ_GetSingleZValue(h, hx, hy, &z)) break;
      // The capture is released so that the dialog can receive the mouse, and taken again after it
      // closes.
      if (view) view->SetCapture(false);
      CIsoInsert dlg;
      dlg.x = hx;
      dlg.y = hy;
      dlg.z = z;
      dlg.style = s.style;
      dlg.width = s.width;
      dlg.color = s.color;
      if (dlg.DoModal() == 1) {
        double level = dlg.z;
        // When the position was edited, the level comes from the data at that position and not
        // from the z in the dialog. If there is no value, NAN keeps the level from being added,
        // though the pen settings are still saved.
        if (dlg.editPosition && !XYZ_GetSingleZValue(h, dlg.x, dlg.y, &level)) level = NAN;
        s.style = CheckedPenStyle(dlg.style);
        s.width = dlg.width;
        s.color = dlg.color;
        if (std::isfinite(level) && cfg.n < ISO_MAX_LEVELS) {
          // Levels stay in ascending order.
          int at = 0;
          while (at < cfg.n && cfg.levels[at].value < level) ++at;
          // A level that already exists is not added twice; only its pen is changed below.
          if (at >= cfg.n || cfg.levels[at].value != level) {
            // For levels 10, 20, 30 and a new 25, at is 2: 30 moves up to place 3 and 25 takes
            // place 2. The loop runs from the end so that no entry is overwritten before it is
            // copied, and the test on cfg.n above guarantees the free place.
            for (int k = cfg.n; k > at; --k) cfg.levels[k] = cfg.levels[k - 1];
            // The new level copies its other settings from the one below, here from 20. At the
            // bottom it copies from place 1, where the former first level now stands; in an empty
            // table it copies itself.
            cfg.levels[at] = cfg.levels[at > 0 ? at - 1 : std::min(1, cfg.n)];
            cfg.levels[at].value = level;
            ++cfg.n;
          }
          cfg.levels[at].line.style = int16_t(s.style);
          cfg.levels[at].line.width = int16_t(s.width);
          cfg.levels[at].line.color = s.color;
          setWord(1, 0);
          // The dataset is updated only if it accepted the new table.
          ok = XYZ_SetISOCONFIG(h, &cfg);
          if (ok) {
            XYZ_Update(h, gc, 0);
            MarkModified();
          }
        }
        WriteInsertIsoSettings(s);
      } else {
        WriteInsertIsoSettings(s);
      }
      if (view) view->SetCapture(true);
      break;
    }
    case 19: {
      double x1, y1, x2, y2;
      if (click) {
        world(lp.x + box.left, lp.y + box.top, &x1, &y1);
        world(lp.x + box.right, lp.y + box.bottom, &x2, &y2);
      } else {
        world(a.x, a.y, &x1, &y1);
        world(b.x, b.y, &x2, &y2);
      }
      // The corners are sorted because the band may have been drawn in any direction. After a
      // click they come from the handle box around the point.
      ok = XYZ_DeleteLinesInRect(h, gc, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
      if (ok) {
        setWord(1, 0);
        MarkModified();
      }
      break;
    }
    default:
      break;
  }
  if (ok) {
    hook(2);
    invalidRect = LayerInvalidRect(layer);
    Repaint(view, dc, invalidRect);
  }
  return ok;
}

// In cursor mode a tip needs an active data cursor. In point editing the answer is 1 even when no
// point is active, and text then keeps what the caller put in.
int CLayerTools::CanShowToolTip(CZdxView*, std::string& text) {
  if (mode == TM_CURSOR) {
    CLayer* cur = Current();
    CM2Cursor* c = cur ? FindDataCursor(cur) : nullptr;
    if (!c || !c->IsActive()) return 0;
    text = toolTipText;
    return 1;
  }
  if (mode == TM_POINT_EDIT) {
    if (pointEdit.active) text = toolTipText;
    return 1;
  }
  return 0;
}
