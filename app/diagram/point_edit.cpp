// Point editing: the y value of single points of an XY dataset, dragged
// with the mouse (tool 22 of the diagram tools). The dataset shows a symbol
// at every point while it is under edit; a script follows and may veto
// each step through "EditPointCallback".
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/app_services.h"
#include "dataset.h"
#include "layer.h"
#include "layer_list.h"
#include "layer_tools.h"
#include "lm_data/xy.h"
#include "model/doc_page.h"
#include "model/scale.h"

namespace {

// The look a dataset gets for editing: a symbol at every point.
void GiveEditLook(DATASETHANDLE h) {
  // The config is read back after the first two writes, so each later change starts from what the
  // library then holds. TogglePointEdit has to save the dataset's own settings before this runs,
  // because the symbol style, display flag and interval are overwritten here.
  XYCONFIG2 c;
  XY_GetConfig(h, &c);
  c.symbol.shape = 4;
  c.symbol.size = 0.2;
  c.symbol.lineColor = 0;
  c.symbol.fillColor = 0xDCFFDC;
  c.symbol.lineWidth = 1;
  XY_SetConfig(h, c);
  XY_GetConfig(h, &c);
  c.displayFlags |= XY_SHOW_SYMBOLS;
  XY_SetConfig(h, c);
  XY_GetConfig(h, &c);
  c.symbolInterval = 1;
  XY_SetConfig(h, c);
  XY_UseMarkerOrgData(h, 1);
}

// Its own look back (the unfiltered-markers flag only where asked).
void GiveOwnLook(DATASETHANDLE h, const POINTEDIT& pe) {
  // Starts from the current config and replaces the symbol, its display bit and the interval, so
  // other settings changed during editing survive. The marker source set by XY_UseMarkerOrgData is
  // not touched here; EndPointEdit restores it separately.
  XYCONFIG2 c;
  XY_GetConfig(h, &c);
  c.symbol = pe.savedSymbol;
  if (pe.savedSymbolsOn)
    c.displayFlags |= XY_SHOW_SYMBOLS;
  else
    c.displayFlags &= ~int32_t(XY_SHOW_SYMBOLS);
  c.symbolInterval = pe.savedSymbolInterval;
  XY_SetConfig(h, c);
}

// Device point to data coordinates through the layer's context.
bool ToData(CLayer* layer, HANDL gc, int x, int y, double* dx, double* dy) {
  double wx, wy;
  // On failure the outputs keep their old values, so a caller that ignores the result must have
  // set them beforehand.
  if (!gc || !G_LCtoWC(gc, x, y, &wx, &wy)) return false;
  *dx = ScaleInverse(layer->XScaleType(), wx);
  *dy = ScaleInverse(layer->YScaleType(), wy);
  return true;
}

}  // namespace

// Codes used here: 2 after a point is picked, 3 before the new value is written, 4 after it is
// written, 5 when editing ends. A result of 1 stops the step for codes 2 and 3; for 4 and 5 the
// result is ignored. The handle is 0 when no dataset is under edit.
int CLayerTools::CallEditPointCallback(int code) {
  const double handle = pointEdit.dataSet ? double(pointEdit.dataSet->GetHandle()) : 0.0;
  return CallVectorHook("EditPointCallback",
                        {handle, double(code), double(pointEdit.curIndex), pointEdit.xValue, pointEdit.yValue});
}

int CLayerTools::CallDeleteCallback() {
  CDocPage* page = list->GetPage();
  if (!page) return 0;
  return CallVectorHook("OnDeleteCallback", {double(page->GetHandle())});
}

// Reads pointEdit.active as the wanted state, which the caller sets beforehand. Returns 1 when the
// tool has ended and 0 when editing is on.
int CLayerTools::TogglePointEdit(CZdxView* view, GdiDC* dc, CLayer* layer) {
  auto endTool = [&] {
    tool = 0;
    mode = TM_IDLE;
    tracking = 0;
    Cursor(view, 0);
    return 1;
  };
  if (!pointEdit.active) {
    // Taken before EndPointEdit, which clears pointEdit.layer; the rectangle to repaint still
    // needs it.
    CLayer* edited = pointEdit.layer ? pointEdit.layer : layer;
    if (pointEdit.dataSet && EndPointEdit() && edited) {
      invalidRect = LayerInvalidRect(edited);
      MarkModified();
      if (view && dc) Repaint(view, dc, invalidRect);
    }
    return endTool();
  }
  if (!layer) return endTool();
  diagram::CDataSet* ds = layer->DataSets().GetSelectedXY();
  if (!ds || (ds->flags & diagram::DS_HIDDEN) || !ds->LibraryHandle()) {
    pointEdit.active = 0;
    return endTool();
  }
  // EndPointEdit clears active as well, so the flag is carried across the call, otherwise the new
  // dataset would start with editing switched off.
  if (pointEdit.dataSet && pointEdit.dataSet != ds) {
    // Another dataset was under edit: it gets its own look back first.
    const int keepActive = pointEdit.active;
    EndPointEdit();
    pointEdit.active = keepActive;
  }
  // Skipped when the same dataset is already under edit: saving again would store the edit look as
  // the dataset's own look, and the original would be lost.
  if (pointEdit.dataSet != ds) {
    const DATASETHANDLE h = ds->LibraryHandle();
    XYCONFIG2 c;
    XY_GetConfig(h, &c);
    pointEdit.savedSymbol = c.symbol;
    pointEdit.savedSymbolInterval = c.symbolInterval;
    pointEdit.savedSymbolsOn = (c.displayFlags & XY_SHOW_SYMBOLS) ? 1 : 0;
    pointEdit.savedOrgMarkers = XY_IsMarkerOrgData(h);
    // This reference is given back by the Release in EndPointEdit, or in PickPoint when another
    // dataset is picked.
    ds->AddRef();
    pointEdit.dataSet = ds;
    pointEdit.layer = layer;
    GiveEditLook(h);
  }
  invalidRect = LayerInvalidRect(layer);
  MarkModified();
  if (view && dc) Repaint(view, dc, invalidRect);
  return 0;
}

// Finds the point inside the given data rectangle and fills in its index, its neighbours and their
// positions for the band. Indices count from 1, and 0 means no point. Returns 1 on a hit.
int CLayerTools::PickPoint(HANDL gc, diagram::CDataSet* ds, double xMin, double yMin, double xMax, double yMax) {
  POINTEDIT& pe = pointEdit;
  pe.xValue = pe.yValue = 0.0;
  pe.prevIndex = pe.curIndex = pe.nextIndex = 0;
  if (!ds) return 0;
  if (pe.dataSet && pe.dataSet != ds) {
    GiveOwnLook(pe.dataSet->LibraryHandle(), pe);
    pe.dataSet->Release();
    pe.dataSet = nullptr;
  }
  if (pe.dataSet != ds) {
    ds->AddRef();
    pe.dataSet = ds;
  }
  const DATASETHANDLE h = ds->LibraryHandle();
  double px = 0, py = 0;
  pe.curIndex = XY_FindPointInRect(h, yMin, yMax, xMin, xMax, &px, &py);
  if (pe.curIndex <= 0) {
    pe.curIndex = 0;
    pe.xValue = pe.yValue = 0.0;
    return 0;
  }
  int32_t n = 0;
  XY_GetNPoints(h, &n, DS_SET_CURRENT);
  // At either end the missing neighbour becomes the point itself, which DrawPointBand tests for.
  // With n = 5, point 1 gives 1, 1, 2 and point 5 gives 4, 5, 5.
  pe.prevIndex = pe.curIndex > 1 ? pe.curIndex - 1 : pe.curIndex;
  pe.nextIndex = (n > 1 && pe.curIndex < n) ? pe.curIndex + 1 : pe.curIndex;
  CLayer* layer = pe.layer ? pe.layer : Current();
  const int xt = layer ? layer->XScaleType() : 0, yt = layer ? layer->YScaleType() : 0;
  const int32_t idx[3] = {pe.prevIndex, pe.curIndex, pe.nextIndex};
  GdiPoint* pts[3] = {&pe.prevPoint, &pe.curPoint, &pe.nextPoint};
  for (int k = 0; k < 3; ++k) {
    // The library fills these arrays from element 1, hence two elements for one point and the
    // reads of xs[1] and ys[1].
    double xs[2] = {0, 0}, ys[2] = {0, 0};
    if (XY_GetData(h, xs, ys, idx[k], 1, 0) <= 0) continue;
    // The reverse of ToData: the axis scale is applied first, then world coordinates become
    // logical ones.
    G_WCtoLC(gc, ScaleTransform(xt, xs[1]), ScaleTransform(yt, ys[1]), pts[k]);
  }
  return 1;
}

void CLayerTools::DrawPointBand(GdiDC* dc) {
  if (!dc) return;
  const POINTEDIT& pe = pointEdit;
  // With this raster mode, drawing the same line twice restores the pixels, so one routine both
  // shows and erases the band. The points must not change between the two calls.
  const int oldRop = dc->SetROP2(GDI_R2_NOTXORPEN);
  const GdiPen oldPen = dc->SelectPen(GdiPen{GDI_PS_DOT, 1, 0});
  const GdiBrush oldBrush = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  // A dataset with a single point also lands here: nextPoint keeps the original position while
  // curPoint moves, so the line runs from the old place to the new one.
  if (pe.prevIndex == pe.curIndex) {
    GdiPoint p[2] = {pe.curPoint, pe.nextPoint};
    dc->Polyline(p, 2);
  } else if (pe.curIndex == pe.nextIndex) {
    GdiPoint p[2] = {pe.prevPoint, pe.curPoint};
    dc->Polyline(p, 2);
  } else {
    GdiPoint p[3] = {pe.prevPoint, pe.curPoint, pe.nextPoint};
    dc->Polyline(p, 3);
  }
  dc->SelectBrush(oldBrush);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
  pointEdit.bandShown = !pointEdit.bandShown;
}

void CLayerTools::MovePointBand(GdiDC* dc, int x, int y) {
  pointEdit.lastPoint = {x, y};
  DrawPointBand(dc);
}

void CLayerTools::SetPointBandOrigin(GdiDC*, int x, int y) { pointEdit.lastPoint = {x, y}; }

// Returns 1 when a drag has started. A miss, a hidden dataset or a veto from the script gives 0,
// and no band has been drawn by then.
int CLayerTools::BeginPointDrag(CZdxView* view, GdiDC* dc, int x, int y, int m) {
  if (!pointEdit.active) {
    Cursor(view, 0);
    tracking = tool = mode = 0;
    return 0;
  }
  CLayer* layer = Current() ? Current() : list->GetCurrent();
  if (!layer || !dc) return 0;
  diagram::CDataSet* ds = layer->DataSets().GetSelectedXY();
  if (!ds) return 0;
  if (ds->flags & diagram::DS_HIDDEN) return 0;
  HANDL gc = layer->SetupGraphics(dc);
  if (!gc) return 0;
  XYCONFIG2 c;
  XY_GetConfig(ds->LibraryHandle(), &c);
  // The pick box grows with the symbol, never below the box of size 0.2.
  const double s = std::max(c.symbol.size, 0.2);
  // Size 0.2 gives r = 10, a box 20 units wide; size 0.5 gives r = 25.
  const int r = int(std::lround(50 * s));
  double x0, y0, x1, y1;
  if (!ToData(layer, gc, x - r, y - r, &x0, &y0) || !ToData(layer, gc, x + r, y + r, &x1, &y1)) return 0;
  // Must be set before PickPoint, which takes the scale types from this layer.
  pointEdit.layer = layer;
  // The corners may come back in swapped order, since an axis can run against the logical
  // coordinates, so they are sorted into minimum and maximum.
  if (!PickPoint(gc, ds, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))) return 0;
  if (CallEditPointCallback(2) == 1) {
    tracking = 0;
    mode = TM_IDLE;
    return 0;
  }
  MovePointBand(dc, x, y);
  tracking = 1;
  mode = m;
  // The tooltip's first text.
  double dx, dy;
  if (ToData(layer, gc, pointEdit.curPoint.x, pointEdit.curPoint.y, &dx, &dy)) {
    char tip[96];
    std::snprintf(tip, sizeof tip, "i  = %d             \ny = %g", pointEdit.curIndex, dy);
    toolTipText = tip;
  }
  return 1;
}

int CLayerTools::DragPoint(CZdxView* view, GdiDC* dc, int x, int y, int trackFlags, int) {
  POINTEDIT& pe = pointEdit;
  if (!pe.dataSet) return 0;
  // The point moves by the mouse's step since the last call, not to the mouse position, so a press
  // slightly beside the point does not make the band jump.
  int dx = x - pe.lastPoint.x, dy = y - pe.lastPoint.y;
  if (trackFlags & TF_WIDTH) dy = 0;
  if (trackFlags & TF_HEIGHT) dx = 0;
  // Erase with the old points before curPoint changes; afterwards the old line could no longer be
  // matched.
  if (pe.bandShown) DrawPointBand(dc);
  pe.curPoint.x += dx;
  pe.curPoint.y += dy;
  DrawPointBand(dc);
  pe.lastPoint = {x, y};
  CLayer* layer = pe.layer ? pe.layer : Current();
  if (!layer) return 1;
  HANDL gc = layer->SetupGraphics(dc);
  double vx = 0, vy = 0;
  ToData(layer, gc, x, y, &vx, &vy);
  char status[96], tip[96];
  std::snprintf(status, sizeof status, "i = %d,  y = %g", pe.curIndex, vy);
  std::snprintf(tip, sizeof tip, "i  = %d             \ny = %g", pe.curIndex, vy);
  toolTipText = tip;
  if (view) {
    view->SetStatusText(status, "");
    // The tooltip sits right of the rightmost of the three points, at the height of the moving
    // one, so that it does not cover the band.
    GdiPoint at{std::max({pe.prevPoint.x, pe.curPoint.x, pe.nextPoint.x}), pe.curPoint.y};
    if (dc) dc->LPtoDP(&at, 1);
    view->TrackToolTip(true, toolTipText, GdiPoint{at.x + 5, at.y + 5});
  }
  return 1;
}

int CLayerTools::EndPointDrag(GdiDC* dc, int x, int y) {
  POINTEDIT& pe = pointEdit;
  CLayer* layer = pe.layer ? pe.layer : Current();
  if (!layer || !dc) return 0;
  // The band goes first, so that the early returns below, a veto included, leave none on the
  // screen.
  if (pe.bandShown) DrawPointBand(dc);
  HANDL gc = layer->SetupGraphics(dc);
  ToData(layer, gc, x, y, &pe.xValue, &pe.yValue);
  if (pe.curIndex == 0 || !pe.dataSet) return 1;
  if (CallEditPointCallback(3) == 1) return 1;
  const DATASETHANDLE h = pe.dataSet->LibraryHandle();
  // The undo step takes the dataset in its own look, so that undoing gives
  // back the point and not the edit look.
  GiveOwnLook(h, pe);
  pe.dataSet->SaveUndoState(10000 + pe.curIndex, 0);
  GiveEditLook(h);
  int32_t rangeChanged = 0;
  // Comes after SaveUndoState, so the undo step holds the old value.
  XY_SetPointTo(h, pe.curIndex, pe.xValue, pe.yValue, &rangeChanged);
  CallEditPointCallback(4);
  // Rescaling precedes LayerInvalidRect, so the rectangle is taken from the layer with its final
  // axes.
  if (rangeChanged) layer->AutoScaleAxes();
  SetPointBandOrigin(dc, x, y);
  invalidRect = LayerInvalidRect(layer);
  MarkModified();
  return 1;
}

// Returns 1 if a dataset was under edit, otherwise 0; the state is reset in both cases.
int CLayerTools::EndPointEdit() {
  POINTEDIT& pe = pointEdit;
  pe.lastPoint = pe.prevPoint = pe.curPoint = pe.nextPoint = {0, 0};
  pe.xValue = pe.yValue = 0.0;
  pe.prevIndex = pe.curIndex = pe.nextIndex = 0;
  pe.bandShown = false;
  int result = 0;
  if (pe.dataSet) {
    // The index and values are already cleared, so the script gets zeros for them, but the dataset
    // is still held and its handle is valid.
    CallEditPointCallback(5);
    const DATASETHANDLE h = pe.dataSet->LibraryHandle();
    if (h) {
      GiveOwnLook(h, pe);
      XY_UseMarkerOrgData(h, pe.savedOrgMarkers);
    }
    pe.dataSet->Release();
    result = 1;
  }
  pe.active = 0;
  pe.dataSet = nullptr;
  pe.layer = nullptr;
  pe.savedSymbolInterval = 1;
  pe.savedSymbolsOn = 1;
  return result;
}

int CLayerTools::CheckPointEditTarget(CZdxView* view, GdiDC* dc) {
  POINTEDIT& pe = pointEdit;
  if (!pe.dataSet) return 0;
  bool onPage = false;
  const std::vector<CLayer*>& layers = list->Layers();
  // The layer may already be gone, so its pointer is first looked up in the page's list and
  // dereferenced only if found there.
  if (pe.layer && std::find(layers.begin(), layers.end(), pe.layer) != layers.end() && !pe.dataSet->IsDeleted()) {
    for (diagram::CDataSet* d : pe.layer->DataSets().Items()) onPage |= d == pe.dataSet;
  }
  if (onPage) return 0;
  // The dataset or its diagram left the page (deleted, or undone away):
  // editing ends; the dataset object is still valid through our reference.
  EndPointEdit();
  // Another tool may be in use by now; its mode and cursor are left alone.
  if (mode == TM_POINT_EDIT) {
    tool = 0;
    mode = TM_IDLE;
    tracking = 0;
    Cursor(view, 0);
  }
  (void)dc;
  return 1;
}
