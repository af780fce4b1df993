// Y-grid groups: follower layers line their tops and bottoms up with the
// label steps of a master layer's y axis.
//
// The pitch is the master's height divided by its number of label steps.
// A pitch (or a scale of a master's move) that is not finite and positive -
// a master without height or label steps - leaves every follower as it is.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/shell_services.h"
#include "layer.h"
#include "layer_list.h"
#include "model/axis_data.h"
#include "model/doc_page.h"

namespace {

GdiRect Normalized(GdiRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

bool Usable(double v) { return std::isfinite(v) && v > 0; }

// A coordinate computed in doubles, stored truncated toward zero; values
// no coordinate can hold are refused by the callers' checks first.
int32_t Trunc(double v) { return int32_t(std::trunc(std::clamp(v, -2.0e9, 2.0e9))); }

// Undo group "Edit Axis Scaling" on the page's stack, with the list's
// record of every layer's geometry.
struct Group {
  CUndoStack* stack = nullptr;
  Group(CDocPage* page, CLayerList* list) {
    if (page) {
      stack = &page->GetUndoStack();
      stack->AppendStart(LoadResString(10044).c_str());
    }
    if (list) list->SaveUndoState(8, 0);
  }
  ~Group() {
    if (stack) stack->AppendEnd();
  }
};

}  // namespace

void CLayer::AlignYAxisToMaster(int force) {
  CLayer* master = GetYAxisMaster();
  if (!master || !m_layerList) return;
  const GdiRect M = Normalized(master->GetRect());
  const AXISRANGE& mr = master->AxisData(1)->range;
  const double W = std::round((mr.tickMaximum - mr.tickMinimum) / mr.step);
  const double pitch = double(M.bottom - M.top) / W;
  if (!Usable(W) || !Usable(pitch)) return;
  const double Mtop = M.top, Mbottom = M.bottom;
  auto snap = [&](double v) { return Trunc(Mtop - pitch * std::round((Mtop - v) / pitch)); };
  auto steps = [&](double d) { return Trunc(std::round(d / pitch) * pitch); };
  auto needsWork = [&](CLayer* f) {
    const GdiRect G = Normalized(f->prevRect), Lr = Normalized(f->GetRect());
    return std::memcmp(&G, &Lr, sizeof G) != 0 || Lr.left != M.left || Lr.right != M.right ||
           Lr.top != snap(Lr.top) || Lr.bottom != snap(Lr.bottom) || force;
  };
  std::vector<CLayer*> layers = m_layerList->Layers();
  bool any = false;
  for (CLayer* f : layers) any |= f->yGridMaster == master && needsWork(f);
  if (!any) return;
  Group group(m_page, m_layerList);
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    CLayer* f = *it;
    if (f->yGridMaster != master || !needsWork(f)) continue;
    GdiRect G = Normalized(f->prevRect);
    GdiRect Lr = Normalized(f->GetRect());
    Lr.left = M.left;
    Lr.right = M.right;
    if (G.top - Lr.top == G.bottom - Lr.bottom && !force) {
      // Moved: onto the grid, inside the master.
      Lr.top = snap(Lr.top);
      Lr.bottom = snap(Lr.bottom);
      if (Lr.bottom > Mbottom) {
        const int32_t d = steps(Lr.bottom - Mbottom);
        Lr.top -= d, Lr.bottom -= d;
      }
      if (Lr.top < Mtop) {
        const int32_t d = steps(Mtop - Lr.top);
        Lr.top += d, Lr.bottom += d;
      }
    } else {
      // Resized: the follower's y axis gains or loses label steps.
      CAxisData* a = f->AxisData(1);
      AXISRANGE& r = a->range;
      const AXISRANGE before = r;
      a->SaveUndoState(4, 0);
      r.minimum = r.tickMinimum;
      r.maximum = r.tickMaximum;
      r.flags &= uint16_t(~(AXIS_FIRST_SET | AXIS_LAST_SET));
      Lr.top = snap(Lr.top);
      Lr.bottom = snap(Lr.bottom);
      if (Lr.top == Lr.bottom) continue;
      if ((G.left == G.right && G.top == G.bottom) || force) G = Lr;
      if (!Usable(r.step)) continue;
      const double J = std::round((r.tickMaximum - r.tickMinimum) / r.step) + 1;
      const double Gn = std::round((G.bottom - G.top) / pitch) + 1;
      if (Gn != J) {
        r.maximum += (Gn - J) * r.step;
        r.tickMaximum = r.maximum;
        a->CalcTicks();
      }
      if (Lr.bottom > Mbottom) Lr.bottom -= steps(Lr.bottom - Mbottom);
      if (Lr.top < Mtop) Lr.top += steps(Mtop - Lr.top);
      double da = 0, db = 0;
      if (Lr.top != G.top) {
        if (Lr.top == Lr.bottom) Lr.top = Trunc(Lr.top - pitch);
        da = std::round((G.top - Lr.top) / pitch);
      }
      if (Lr.bottom != G.bottom) {
        if (Lr.top == Lr.bottom) Lr.bottom = Trunc(Lr.bottom + pitch);
        db = std::round((G.bottom - Lr.bottom) / pitch);
      }
      Lr = Normalized(Lr);
      const double n = std::round((Lr.bottom - Lr.top) / pitch) + 1;
      r.intervalCount = int16_t(std::clamp(n, -32768.0, 32767.0));
      if (da != 0 && db != 0 && n != J) {
        r.maximum -= (J - n) * r.step;
        r.tickMaximum = r.maximum;
        a->CalcTicks();
      } else if (da != 0 && db == 0) {
        r.minimum -= da * r.step;
        r.tickMinimum = r.minimum;
        a->CalcTicks();
      } else if (db != 0 && da == 0) {
        r.maximum -= db * r.step;
        r.tickMaximum = r.maximum;
        a->CalcTicks();
      }
      // A follower far outside its master's span would end with its
      // minimum above its maximum: its axis keeps the range it had.
      if (!(r.maximum > r.minimum) || !std::isfinite(r.maximum) || !std::isfinite(r.minimum)) {
        r = before;
        a->CalcTicks();
      }
    }
    f->SetRect(Lr);
    f->prevRect = Lr;
    f->RecalcLayout();
  }
}

void CLayer::MoveYGridFollowers(const GdiRect& newRect) {
  if (!m_layerList) return;
  const GdiRect G = Normalized(prevRect), R = Normalized(newRect);
  CLayer* master = yGridMaster ? yGridMaster : this;
  const AXISRANGE& mr = master->AxisData(1)->range;
  const double scale = double(R.bottom - R.top) / double(G.bottom - G.top);
  const double n = std::trunc((mr.tickMaximum - mr.tickMinimum) / mr.step + 1) - 1;
  const double pitch = double(R.bottom - R.top) / n;
  if (!Usable(scale) || !Usable(n) || !Usable(pitch)) return;
  Group group(m_page, m_layerList);
  std::vector<CLayer*> layers = m_layerList->Layers();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    CLayer* f = *it;
    if (f == this || (f->yGridMaster != master && f != master)) continue;
    GdiRect Lr = f->GetRect();
    const double top = (Lr.top - G.top) * scale, bottom = (Lr.bottom - G.top) * scale;
    Lr.top = Trunc(top) + G.top + (R.top - G.top);
    Lr.bottom = Trunc(bottom) + G.top + (R.top - G.top);
    Lr.left = R.left;
    Lr.right = R.right;
    Lr.top = Trunc(R.top - pitch * std::round((R.top - Lr.top) / pitch));
    Lr.bottom = Trunc(R.top - pitch * std::round((R.top - Lr.bottom) / pitch));
    f->prevRect = Lr;
    f->SetRect(Lr);
    f->RecalcLayout();
  }
}
