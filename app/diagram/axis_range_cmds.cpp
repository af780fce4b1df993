// The axis range commands of a diagram.
#include "axis_range_cmds.h"

#include <cmath>
#include <limits>

#include "dataset.h"
#include "layer.h"
#include "layer_list.h"
#include "layer_tools.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/undo.h"

// Zooms and scrolls a diagram's axis range by command and edits the length of a scroll cycle.
// LayerAxisCommand computes the new range on a copy, limits it by the extent of the data from
// AxisDataRange, tries it on a trial axis and only then changes the real one. Layers can share one
// axis data object, so the layers in the list that use it are laid out again together. The cycle
// setting lives in two fields of the layer's block part, read and written through the small
// accessors here.
double LayerCycleMode(CLayer* layer) { return layer->BlockPart().m_worldX; }
double LayerCycleLength(CLayer* layer) { return layer->BlockPart().m_worldY; }
void SetLayerCycle(CLayer* layer, double mode, double length) {
  layer->BlockPart().m_worldX = mode;
  layer->BlockPart().m_worldY = length;
}

// Layers belong to the axis when they hold the same data object, so sets spanning 0 to 10 and 5 to
// 40 on a shared axis give 0 to 40. Without any usable data the axis's own range is returned. The
// layer must have data for this axis.
void AxisDataRange(CLayer* layer, CLayerList* list, int axis, double* lo, double* hi) {
  CAxisData* data = layer->AxisData(axis);
  double a = std::numeric_limits<double>::infinity(), b = -a;
  bool any = false;
  auto take = [&](CLayer* l) {
    double l0, l1;
    const int got = axis == 0 ? l->DataSets().GetXRange(&l0, &l1) : l->DataSets().GetYRange(&l0, &l1);
    // A layer without a finite range is passed over, so it cannot spoil the limits of the others.
    if (!got || !std::isfinite(l0) || !std::isfinite(l1)) return;
    a = std::min(a, l0);
    b = std::max(b, l1);
    any = true;
  };
  if (list) {
    for (CLayer* l : list->Layers())
      if (l->AxisData(axis) == data) take(l);
  } else {
    take(layer);
  }
  if (!any) {
    a = data->range.minimum;
    b = data->range.maximum;
  }
  *lo = a;
  *hi = b;
}

namespace {

// A range the axis can show: finite limits, minimum below maximum, and a
// positive minimum on a logarithmic axis.
bool Usable(const AXISRANGE& r) {
  if (!std::isfinite(r.minimum) || !std::isfinite(r.maximum) || !std::isfinite(r.tickMinimum) ||
      !std::isfinite(r.tickMaximum) || !std::isfinite(r.step))
    return false;
  if (!(r.minimum < r.maximum)) return false;
  if ((r.flags & AXIS_LOG) && !(r.minimum > 0)) return false;
  return true;
}

}  // namespace

// Returns 1 when the range was changed and 0 when the command was refused. Up to the undo step
// only the copy r and the trial are altered, so each refusal leaves the axis as it was.
int LayerAxisCommand(CLayer* layer, CLayerList* list, CZdxView* view, GdiDC* dc, HANDL, int command) {
  if (!layer || !layer->GetPage()) return 0;
  const bool yAxis = command == CMD_Y_INCREASE || command == CMD_Y_REDUCE;
  const int axis = yAxis ? 1 : 0;
  CAxisData* data = layer->AxisData(axis);
  if (!data) return 0;
  double dmin, dmax;
  AxisDataRange(layer, list, axis, &dmin, &dmax);
  AXISRANGE r = data->range;
  const double d = r.maximum - r.minimum;
  const uint16_t f = r.flags;
  const bool date = (f & AXIS_DATE) && !(f & (AXIS_LOG | AXIS_SQUARE));
  bool autoScale = false;
  switch (command) {
    case CMD_X_INCREASE:
    case CMD_Y_INCREASE: {
      const double D = 0.2 * d;
      // Each side grows by a fifth of the span but stops at the data. A range of 0 to 100 with
      // data from -10 to 105 becomes -10 to 105, not -20 to 120.
      r.minimum = r.minimum - D > dmin ? r.minimum - D : dmin;
      r.maximum = r.maximum + D < dmax ? r.maximum + D : dmax;
      r.tickMinimum = r.minimum;
      r.tickMaximum = r.maximum;
      autoScale = true;
      break;
    }
    case CMD_X_REDUCE:
    case CMD_Y_REDUCE: {
      const double D = 0.2 * d;
      // A fifth is cut from each side, so 0 to 100 becomes 20 to 80.
      r.minimum += D;
      r.tickMinimum += D;
      r.maximum -= D;
      r.tickMaximum -= D;
      autoScale = true;
      break;
    }
    case CMD_X_STEP_LEFT:
    case CMD_X_STEP_RIGHT: {
      const double s = command == CMD_X_STEP_LEFT ? -r.step : r.step;
      if (!std::isfinite(s) || s == 0) return 0;
      if (date) {
        // On date axes the moved tick limits themselves must stay within the data, and they then
        // become the axis limits as well.
        const double lo = AddDateTimeUnits(f, r.tickMinimum, s), hi = AddDateTimeUnits(f, r.tickMaximum, s);
        if (command == CMD_X_STEP_LEFT && !(lo >= dmin)) return 0;
        if (command == CMD_X_STEP_RIGHT && !(hi <= dmax)) return 0;
        r.minimum = r.tickMinimum = lo;
        r.maximum = r.tickMaximum = hi;
      } else {
        // Here the limit is tested before the move, so the last step may pass the data. With data
        // from -1, a range of 0 to 10 and a step of 2 moves to -2 to 8, and the next step left is
        // refused.
        if (command == CMD_X_STEP_LEFT && !(r.minimum >= dmin)) return 0;
        if (command == CMD_X_STEP_RIGHT && !(r.maximum <= dmax)) return 0;
        r.minimum += s;
        r.maximum += s;
        r.tickMinimum += s;
        r.tickMaximum += s;
      }
      break;
    }
    case CMD_X_CYCLE_LEFT:
    case CMD_X_CYCLE_RIGHT: {
      // With mode 0 one cycle is the visible span, so 0 to 10 scrolls right to 10 to 20.
      double c = LayerCycleMode(layer) != 0.0 ? LayerCycleLength(layer) : d;
      // A cycle that is not a positive, finite length cannot scroll.
      if (!std::isfinite(c) || !(c > 0)) return 0;
      if (command == CMD_X_CYCLE_LEFT) {
        if (!(r.minimum >= dmin)) return 0;
        c = -c;
      } else if (!(r.maximum <= dmax)) {
        return 0;
      }
      r.minimum += c;
      r.maximum += c;
      r.tickMinimum += c;
      r.tickMaximum += c;
      break;
    }
    default:
      return 0;
  }
  // Catches what the arithmetic can produce, such as a logarithmic range widened down to a data
  // minimum of -5.
  if (!Usable(r)) return 0;
  // Try the rounding on a copy first: a result the axis cannot show leaves
  // the axis and the undo stack as they were.
  CAxisData trial(*data);
  trial.range = r;
  if (autoScale)
    trial.AutoScale();
  else
    trial.CalcTicks();
  if (!Usable(trial.range)) return 0;
  // The undo state must be taken before the range is assigned. The same calculation as in the
  // trial then runs on the real axis.
  data->SaveUndoState(4, 0);
  data->range = r;
  if (autoScale)
    data->AutoScale();
  else
    data->CalcTicks();

  // Every diagram sharing the axis follows.
  GdiRectL inv{0, 0, 0, 0};
  bool first = true;
  auto unite = [&](const GdiRectL& a) {
    if (first) {
      inv = a;
      first = false;
      return;
    }
    inv.left = std::min(inv.left, a.left);
    inv.top = std::min(inv.top, a.top);
    inv.right = std::max(inv.right, a.right);
    inv.bottom = std::max(inv.bottom, a.bottom);
  };
  std::vector<CLayer*> sharing;
  if (list) {
    // Layers sharing either axis are laid out again, but only those on the changed axis add to the
    // redraw area.
    for (CLayer* l : list->Layers())
      if (l->AxisData(0) == layer->AxisData(0) || l->AxisData(1) == layer->AxisData(1)) sharing.push_back(l);
  } else {
    sharing.push_back(layer);
  }
  for (CLayer* l : sharing) {
    // The area is added before and after the layout, so both the old and the new place are
    // repainted.
    if (l->AxisData(axis) == data) unite(l->GetArea());
    l->RecalcLayout();
    if (l->AxisData(axis) == data) unite(l->GetArea());
  }
  if (CDocPage* page = layer->GetPage()) {
    page->UpdateFields(0, 0);
    page->SetModifiedFlag(1);
  }
  if (list) {
    CLayerTools& t = LayerToolsOf(list);
    t.invalidRect = inv;
    t.Repaint(view, dc, inv);
  }
  return 1;
}

int EditCycleLength(CLayerList* list, CZdxView* view, GdiDC* dc, int command, CLayer* current) {
  CLayer* layer = current ? current : (list ? list->GetCurrent() : nullptr);
  if (!layer) return 0;
  if (command == CMD_CYCLE_LENGTH) {
    CPeriodDlg dlg;
    const CAxisData* x = layer->AxisData(0);
    if (LayerCycleMode(layer) == 0.0) {
      dlg.option = 0;
      dlg.length = x ? x->range.maximum - x->range.minimum : 0.0;
    } else {
      dlg.option = 1;
      dlg.length = LayerCycleLength(layer);
    }
    if (dlg.DoModal() == 1) {
      // A length that cannot scroll is not stored; the mode stays as it was.
      if (dlg.option == 1 && !(std::isfinite(dlg.length) && dlg.length > 0)) return 1;
      // Switching the cycle off keeps the stored length.
      SetLayerCycle(layer, dlg.option ? 1.0 : 0.0, dlg.option ? dlg.length : LayerCycleLength(layer));
      if (CDocPage* page = layer->GetPage()) page->SetModifiedFlag(1);
    }
    return 1;
  }
  HANDL gc = dc ? layer->SetupGraphics(dc) : 0;
  // The result is dropped, so the caller gets 1 even when the command was refused; 0 means there
  // was no layer.
  LayerAxisCommand(layer, list, view, dc, gc, command);
  return 1;
}
