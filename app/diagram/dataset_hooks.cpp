// What XY datasets and a layer's dataset list do beyond holding data: the
// script hooks ("DatasetCallback", "XYConfigDlg", "XYOnShowMenu", the object
// mouse hook; for XYZ datasets "XYZConfigDlg", "XYZOnShowMenu" and
// "XYZEditIsolineCallback"), the dataset dialog, picks at a point, the waterfall slice
// offset, linked creation and the z range.
#include <cmath>
#include <cstring>
#include <string>

#include "diagram/xy_data_dlg.h"
#include "model/app_services.h"
#include "model/shell_services.h"
#include "dataset.h"
#include "dataset_xyz.h"
#include "event/event_log.h"
#include "duv2a/duv2a.h"
#include "layer.h"
#include "layer_list.h"
#include "layer_tools.h"
#include "lm_data/xy.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "lm_sl/quillet.h"
#include "model/doc_page.h"
#include "model/drawfuncs.h"
#include "model/item_list.h"
#include "model/maplist.h"
#include "model/page_view.h"

namespace diagram {

namespace {

// Calls `function` with one real column (or row) of `values`. 1 when it ran, with
// its first answer truncated in *answer (0 when the answer is no real
// value); 0 when the argument cannot be made or the function is missing
// or fails.
int CallWithColumn(const char* function, std::initializer_list<double> values, int* answer, bool row = false) {
  // Cleared first, so that each early return leaves the caller a 0 instead of an old value.
  if (answer) *answer = 0;
  if (!function || !*function) return 0;
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 1, 0, 1, &ci)) return 0;
  args[1].type = DT_REAL_MATRIX;
  if (!vn_AllocRealMatrix(&args[1].u.m, row ? 1 : int32_t(values.size()), row ? int32_t(values.size()) : 1)) {
    // The cell is already marked as a matrix but got no storage, so it is turned into a plain
    // number before ql_FreeArgs goes over the arguments.
    args[1].type = DT_REAL_SCALAR;
    args[1].u.num = 0;
    ql_FreeArgs(args, nullptr, &ci);
    return 0;
  }
  // Matrix elements count from 1, as the arguments do: {handle, event} lands in re[1] and re[2].
  int k = 1;
  for (double v : values) args[1].u.m.re[k++] = v;
  Datum* results = nullptr;
  if (!vn_ExecuteFunction(function, args, &results, &ci)) {
    ql_FreeArgs(args, nullptr, &ci);
    return 0;
  }
  if (answer && results) {
    const Datum& r = results[1];
    // Only the first element counts. 2.9 gives 1 x 2 and -2.9 gives -2, while NaN, an infinity or
    // 3e9 gives 0, since converting those to int would be undefined.
    double v = 0;
    if (r.type == DT_REAL_MATRIX && r.u.m.count > 0) v = r.u.m.re[1];
    else if (r.type == DT_REAL_SCALAR) v = r.u.num;
    *answer = std::isfinite(v) && std::fabs(v) < 2e9 ? int(std::trunc(v)) : 0;
  }
  // Freed only now, because r refers into the results.
  ql_FreeArgs(args, results, &ci);
  return 1;
}

// The pick rectangle around a point: the handle extent of the device context shifted to it, or
// five units to each side without one, so that x = 100 spans 95 to 105.
GdiRect PickAt(GdiDC* dc, int x, int y) {
  if (!dc) return GdiRect{x - 5, y - 5, x + 5, y + 5};
  const GdiRectL e = GetHandleExtent(dc);
  return GdiRect{int(e.left) + x, int(e.top) + y, int(e.right) + x, int(e.bottom) + y};
}

// The clip of a layer that follows a y-grid master: the master's rectangle.
void ClipToMaster(CLayer* layer, HANDL gc) {
  CLayer* m = layer ? layer->GetYAxisMaster() : nullptr;
  // A layer without a master, or one that is its own master, keeps the clip it has.
  if (!m || m == layer || !gc) return;
  const GdiRect r = m->GetRect();
  // The call takes left, right, bottom, top, which is not the field order of GdiRect.
  G_SetClipViewport(gc, r.left, r.right, r.bottom, r.top);
}

}  // namespace

// ---- CDataSet -----------------------------------------------------------------------

void CDataSet::SetOwner(CDataSetList* list) {
  m_owner = list;
  CLayer* layer = list ? list->GetOwner() : nullptr;
  // The owner is stored in any case, but the maps keep their former page until this is called with
  // a list that already has its layer. Attach the list to the layer first.
  if (!layer) return;
  CDocPage* page = layer->GetPage();
  m_maps->SetPage(page, page ? page->GetDocument() : nullptr);
}

// ---- CXYDataSet --------------------------------------------------------------------

DATASETHANDLE CXYDataSet::CreateLinked(const char* text, const double* x, const double* y, int32_t n,
                                       stg::Storage* storage, uint32_t xid, uint32_t yid, int32_t format,
                                       int32_t selector) {
  // The old library dataset goes before the new one is made, so a failed link leaves the object
  // without data and not with its former points.
  if (m_lib) XY_Destroy(m_lib, 0);
  m_lib = XY_CreateLink(x, y, n, storage, xid, yid, format, selector);
  // Counted after a failure as well, since the old handle is gone either way.
  CDataSetList::RangeChanged();
  // A text holding the separator would be cut in the wrong places when the stored string is split,
  // so it is replaced by an empty one, as a null text is.
  m_info = text && IsStorableDataSetText(text) ? text : "";
  return m_lib;
}

// Both outputs are set to 0 before the tests, so they are defined even after false. The list index
// counts from the tail, so the front-most dataset asks for the offset of index 0. The layer's
// offsets are scaled by 100: 0.5 becomes 50 logical units.
bool CXYDataSet::SliceOffset(double* dx, double* dy) const {
  *dx = *dy = 0;
  CLayer* layer = m_owner ? m_owner->GetOwner() : nullptr;
  if (!layer || layer->kind != 2) return false;
  double wx = 0, wy = 0;
  if (!layer->GetWaterfallOffset(GetListIndex(), &wx, &wy)) return false;
  *dx = wx * 100;
  *dy = wy * 100;
  return true;
}

// The hook answers whether the dataset changed (its dialog's OK): a
// Cancel must not mark the page changed.
int CXYDataSet::RunConfigHook(void*) {
  int changed = 0;
  return CallWithColumn("XYConfigDlg", {double(m_script)}, &changed) && changed != 0;
}

int CXYDataSet::OnShowMenu(int x, int y, int) { return ShowScriptMenu("XYOnShowMenu", m_script, x, y); }

// ---- CXYZDataSet -------------------------------------------------------------------

int CXYZDataSet::RunConfigHook(void*) {
  // A hook that is missing or fails gives the same 0 as one that changed nothing.
  int changed = 0;
  return CallWithColumn("XYZConfigDlg", {double(m_script)}, &changed) && changed != 0;
}

int CXYZDataSet::OnShowMenu(int x, int y, int) { return ShowScriptMenu("XYZOnShowMenu", m_script, x, y); }

// Asks the script about an isoline edit with four arguments: handle, action and mode as 1 by 1
// matrices, and the point as the row [x, y]. The result is 1 whenever the question cannot be put
// or gets no real answer. CallWithColumn does not serve here, as it passes a single argument and
// drops the error code needed below.
int CXYZDataSet::EditIsolineCallback(int action, int mode, double x, double y) {
  static const char* const kName = "XYZEditIsolineCallback";
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 4, 0, 1, &ci)) return 1;
  const double scalars[3] = {double(m_script), double(action), double(mode)};
  bool made = true;
  for (int k = 1; k <= 4 && made; ++k) {
    args[k].type = DT_REAL_MATRIX;
    made = vn_AllocRealMatrix(&args[k].u.m, 1, k == 4 ? 2 : 1) != 0;
    if (!made) {
      // As in CallWithColumn, the cell without storage becomes a number, so that the arguments can
      // be freed.
      args[k].type = DT_REAL_SCALAR;
      args[k].u.num = 0;
      break;
    }
    if (k < 4) {
      args[k].u.m.re[1] = scalars[k - 1];
    } else {
      args[k].u.m.re[1] = x;
      args[k].u.m.re[2] = y;
    }
  }
  if (!made) {
    ql_FreeArgs(args, nullptr, &ci);
    return 1;
  }
  Datum* results = nullptr;
  if (!vn_ExecuteFunction(kName, args, &results, &ci)) {
    ql_FreeArgs(args, nullptr, &ci);
    // A script without the function lets the tools work unasked; a
    // function that fails is reported.
    if (uint32_t(ci.error) != QL_E_UNKNOWNFN) {
      char text[96] = {0};
      ql_get_exception_string(unsigned(ci.error), text);
      event_log_add(2, kName, text);
    }
    return 1;
  }
  int answer = 1;
  if (results) {
    const Datum& r = results[1];
    // NAN stands for "no real answer" and keeps the default 1. Otherwise 0.4 gives 0 and -2.7
    // gives -2, and a value too large for int gives only its sign, so 3e9 becomes 1 and -3e9
    // becomes -1.
    double v = NAN;
    if (r.type == DT_REAL_MATRIX && r.u.m.count > 0) v = r.u.m.re[1];
    else if (r.type == DT_REAL_SCALAR) v = r.u.num;
    if (!std::isnan(v)) answer = std::fabs(v) < 2e9 ? int(std::trunc(v)) : (v > 0 ? 1 : -1);
  }
  ql_FreeArgs(args, results, &ci);
  return answer;
}

// The dialog works on copies of the configuration, scale factors and texts, and this method writes
// them back only after OK. Each undo state is saved before the change it belongs to, and AppendEnd
// follows the last of them. Keep that order when adding a property.
int CXYDataSet::EditProperties(void* owner) {
  if (!m_lib) return 0;
  XYCONFIG2 cfg;
  XY_GetConfig(m_lib, &cfg);
  const std::string info = m_info, name = GetObjectName();
  // The dialog gets a pointer to cfg and may change it, so the values to compare with after OK are
  // kept here.
  const double xStart = cfg.xStart, xStep = cfg.xStep;
  CLayer* layer = m_owner ? m_owner->GetOwner() : nullptr;
  int mode = 0;
  if (m_owner) {
    int32_t n = 0;
    XY_GetNPoints(m_lib, &n, -1);
    mode = n == 1 ? 39 : 0;
    // Kind 3 overrides the choice made for a single point: one linked point there gives 62 and not
    // 39. A dataset without an owner stays at 0.
    if (layer && layer->kind == 3) mode = XY_IsLinked(m_lib) ? 62 : 24;
  }
  CXYDataDlg dlg(info, &cfg, mode, owner);
  dlg.legend = m_legend.empty() ? name : m_legend;
  dlg.name = name;
  XY_GetScaleValues(m_lib, &dlg.xScale, &dlg.xOffset, &dlg.yScale, &dlg.yOffset);
  dlg.dataSet = this;
  CDocPage* page = GetPage();
  if (page) {
    dlg.layers = layer && layer->GetLayerList() ? layer->GetLayerList() : page->GetLayerList();
    dlg.undo = &page->GetUndoStack();
  }
  // A second copy of the factors, left out of the dialog's reach, shows after OK whether any of
  // them changed.
  double xScale = 1, xOffset = 0, yScale = 1, yOffset = 0;
  XY_GetScaleValues(m_lib, &xScale, &xOffset, &yScale, &yOffset);
  if (dlg.DoModal() != 1) return 0;
  if (m_owner) {
    // Must come before XY_SetMinDelta, XY_SetConfig and XY_SetScaleValues, because the record has
    // to hold the state before them.
    SaveUndoState(5, 0);
    if (!cfg.xValuesFlag && (cfg.xStart != xStart || cfg.xStep != xStep))
      XY_SetMinDelta(m_lib, cfg.xStart, cfg.xStep, -1);
  }
  XY_SetConfig(m_lib, cfg);
  // Scale factors of 0 are refused by the dialog and by the library.
  if (dlg.xScale != xScale || dlg.xOffset != xOffset || dlg.yScale != yScale || dlg.yOffset != yOffset)
    XY_SetScaleValues(m_lib, dlg.xScale, dlg.xOffset, dlg.yScale, dlg.yOffset);
  // A negative value means that the marker setting stays as it is.
  if (dlg.markerOrgData >= 0) XY_UseMarkerOrgData(m_lib, dlg.markerOrgData);
  // Texts the stored form could not split back are refused.
  if (dlg.legend != m_legend && IsStorableDataSetText(dlg.legend)) {
    SaveUndoState(200, 0);
    m_legend = dlg.legend;
  }
  if (dlg.info != m_info && IsStorableDataSetText(dlg.info)) {
    SaveUndoState(201, 0);
    m_info = dlg.info;
  }
  if (m_owner && page) {
    std::string newName = dlg.name;
    if (IsStorableDataSetText(newName)) {
      // Works on the copy, so the dataset still has its old name when the undo state is saved on
      // the next line. A name that cannot be stored skips all three steps and the old one stays.
      m_owner->MakeUniqueName(newName, this);
      SaveUndoState(7, 0);
      SetObjectName(newName);
    }
    // Called after all the changes, so that a script reading the dataset through its handle sees
    // the new values. The answer is not used.
    m_owner->CallDatasetCallback(m_script, 2);
    page->UpdateFields(4, 0);
    // A script's ObjGet(a, 26) has no view command to show the result.
    page->SetModifiedFlag(1);
    if (page->m_view) page->m_view->RedrawPage(nullptr);
  }
  if (dlg.undo) dlg.undo->AppendEnd();
  return 1;
}

// ---- CDataSetList ------------------------------------------------------------------

int CDataSetList::CallDatasetCallback(int handle, int event) {
  int answer = 0;
  // The return value can be ignored because a call that fails leaves 0 in answer; the caller
  // cannot tell that from a script answering 0.
  CallWithColumn("DatasetCallback", {double(handle), double(event)}, &answer);
  return answer;
}

CDataSet* CDataSetList::FindDataSetAt(void*, GdiDC* dc, int, int x, int y) {
  if (!m_layer) return nullptr;
  HANDL gc = m_layer->SetupGraphics(dc);
  if (!gc) return nullptr;
  const GdiRect pick = PickAt(dc, x, y);
  ClipToMaster(m_layer, gc);
  const int plotFlags = m_layer->GetPlotFlags();
  CDataSet* found = nullptr;
  for (CDataSet* ds : m_sel) {
    if (ds->flags & DS_HIDDEN) continue;
    if (ds->HitTest(gc, pick, plotFlags)) {
      found = ds;
      // Leaves the loop and not the method, so that G_SetClip below also runs after a hit.
      break;
    }
  }
  G_SetClip(gc, 16);
  return found;
}

int CDataSetList::OnLButtonDblClk(void*, GdiDC* dc, HANDL gc, int x, int y, int* modified, unsigned keys) {
  // Two conversions start from the same device point: p in logical units for the pick, and wx, wy
  // in world coordinates for the mouse hook. Without dc, p keeps the device values; without gc, wx
  // and wy stay 0.
  GdiPoint p{x, y};
  if (dc) dc->DPtoLP(&p, 1);
  const GdiRect pick = PickAt(dc, p.x, p.y);
  double wx = 0, wy = 0;
  if (gc) G_DCtoWC(gc, x, y, &wx, &wy);
  ClipToMaster(m_layer, gc);
  if (modified) *modified = 0;
  const int plotFlags = m_layer ? m_layer->GetPlotFlags() : 0;
  CDataSet* hit = nullptr;
  // Goes from the tail, so the front-most of several overlapping datasets wins and those behind it
  // are not asked.
  for (auto it = m_items.rbegin(); it != m_items.rend() && !hit; ++it)
    if (!((*it)->flags & DS_HIDDEN) && (*it)->HitTest(gc, pick, plotFlags)) hit = *it;
  if (hit) {
    // The application's object mouse hook may take the double click.
    int taken = 0;
    const std::string& hook = zdxapp::ObjectMouseCallback();
    // The hook gets one row: handle, 1, keys, wx, wy. An empty name, a missing function or an
    // answer that truncates to 0, such as 0.9, leaves taken at 0, and the dataset's own hook runs.
    CallWithColumn(hook.c_str(), {double(hit->GetHandle()), 1, double(keys), wx, wy}, &taken, true);
    // RunConfigHook stands before the test of modified, so the dialog runs for a caller that
    // passes null too.
    if (!taken && hit->RunConfigHook(nullptr) && modified) *modified = 1;
  }
  if (gc) G_SetClip(gc, 16);
  return hit ? 1 : 0;
}

int CDataSetList::GetZRange(double* lo, double* hi) {
  // The range starts inverted, so the first finite one replaces both ends; [2, 5] and [-1, 3] then
  // give [-1, 5]. A dataset with one end that is not finite is left out whole.
  double a = HUGE_VAL, b = -HUGE_VAL;
  int found = 0;
  for (CDataSet* ds : m_items) {
    double l, h;
    if ((ds->flags & DS_HIDDEN) || !ds->GetZRange(&l, &h) || !std::isfinite(l) || !std::isfinite(h)) continue;
    a = std::min(a, l);
    b = std::max(b, h);
    found = 1;
  }
  if (found) *lo = a, *hi = b;
  return found;
}

void CDataSetList::PointEditOff() {
  CDocPage* page = GetPage();
  // The layer's own list comes before the page's, because the tools are looked up by layer list.
  CLayerList* layers = !page ? nullptr : m_layer->GetLayerList() ? m_layer->GetLayerList() : page->GetLayerList();
  // A list that never had tools has no editing to end.
  CLayerTools* tools = layers ? FindLayerTools(layers) : nullptr;
  if (!tools) return;
  tools->pointEdit.active = 0;
  tools->TogglePointEdit(nullptr, nullptr, m_layer);
}

}  // namespace diagram
