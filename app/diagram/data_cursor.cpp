// The data cursor of a diagram.
#include "data_cursor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "model/app_services.h"
#include "dataset.h"
#include "duv2a/duv2a.h"
#include "fc/fc_codepage.h"
#include "layer.h"
#include "layer_list.h"
#include "layer_tools.h"
#include "lm_data/xy.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "zd_doc/zd_doc.h"
#include "model/drawfuncs.h"
#include "model/scale.h"
#include "model/date_formats.h"
#include "util/util_profile.h"

int CMeasureDlg::s_failNew = 0;
int CMeasureDlg::s_failCreate = 0;

namespace {
CMeasureDlg::WindowMaker g_windowMaker = nullptr;
}

void CMeasureDlg::SetWindowMaker(WindowMaker maker) { g_windowMaker = maker; }

namespace {
// Every value table alive, for the one window shown at a time.
std::vector<CMeasureDlg*>& Tables() {
  static std::vector<CMeasureDlg*> tables;
  return tables;
}
}  // namespace

CMeasureDlg::CMeasureDlg() { Tables().push_back(this); }

CMeasureDlg::~CMeasureDlg() {
  auto& t = Tables();
  t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

void CMeasureDlg::Show() {
  for (CMeasureDlg* other : Tables()) {
    if (other == this || !other->shown) continue;
    other->shown = false;
    other->displaced = true;
    if (other->window) other->window->GiveWay();
  }
  shown = true;
  displaced = false;
  if (!window && g_windowMaker) window = g_windowMaker(*this);
  if (window) window->Refresh();
}

void CMeasureDlg::SetCell(int row, int column, const std::string& text) {
  if (row < 0 || column < 0 || row > 100000 || column > 1000) return;
  if (int(rows.size()) <= row) rows.resize(size_t(row) + 1);
  auto& r = rows[size_t(row)];
  if (int(r.size()) <= column) r.resize(size_t(column) + 1);
  r[size_t(column)] = text;
}

MEASURECURSORSETTINGS ReadMeasureCursorSettings() {
  MEASURECURSORSETTINGS s;
  const char* sec = "MEASURECURSOR";
  s.attrib = util_get_profile_int(sec, "Attrib", 3);
  s.nDecimals = util_get_profile_int(sec, "nDecimals", 2);
  if (s.nDecimals < 0 || s.nDecimals > 10) s.nDecimals = 2;
  const char* styles[2] = {"Cur1Style", "Cur2Style"};
  const char* widths[2] = {"Cur1Width", "Cur2Width"};
  const char* colors[2] = {"Cur1Color", "Cur2Color"};
  const uint32_t defaults[2] = {0x008000, 0x000080};
  for (int k = 0; k < 2; ++k) {
    s.style[k] = CheckedPenStyle(util_get_profile_int(sec, styles[k], 0));
    s.width[k] = util_get_profile_int(sec, widths[k], 5);
    if (s.width[k] < 0 || s.width[k] > 100) s.width[k] = 10;
    s.color[k] = uint32_t(util_get_profile_int(sec, colors[k], int(defaults[k])));
  }
  return s;
}

void WriteMeasureCursorSettings(const MEASURECURSORSETTINGS& s) {
  const char* sec = "MEASURECURSOR";
  util_write_profile_int(sec, "Attrib", s.attrib);
  util_write_profile_int(sec, "nDecimals", s.nDecimals);
  util_write_profile_int(sec, "Cur1Style", s.style[0]);
  util_write_profile_int(sec, "Cur1Width", s.width[0]);
  util_write_profile_int(sec, "Cur1Color", int(s.color[0]));
  util_write_profile_int(sec, "Cur2Style", s.style[1]);
  util_write_profile_int(sec, "Cur2Width", s.width[1]);
  util_write_profile_int(sec, "Cur2Color", int(s.color[1]));
}

namespace {

// Never destroyed: layers that live until the end of the process (the
// options' default diagram) forget their cursors after static destruction
// has begun.
std::map<const CLayer*, std::unique_ptr<CM2Cursor>>& Cursors() {
  static auto* m = new std::map<const CLayer*, std::unique_ptr<CM2Cursor>>;
  return *m;
}

bool IsDateAxis(const CAxisData* d) {
  return d && (d->range.flags & AXIS_DATE) && !(d->range.flags & (AXIS_LOG | AXIS_SQUARE));
}

// v with `decimals` places, as "%.*f" gives it (LC_NUMERIC stays "C" in
// the program); the value window writes a dozen of them at every mouse move,
// and printf's path for them cost more than the move's reading.
std::string FormatValue(double v, int decimals) {
  char buf[400];
  if (std::isfinite(v) && decimals >= 0 && decimals <= 20) {
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) return std::string(buf, r.ptr);
  }
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 20), v);
  return buf;
}

// v as "%g" gives it, the same way.
std::string FormatG(double v) {
  char buf[64];
  if (std::isfinite(v)) {
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    if (r.ec == std::errc()) return std::string(buf, r.ptr);
  }
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Spaces before text up to `width` characters, as printf's field widths.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string FormatDate(const CAxisData* d, double v) {
  return FormatOleDate(DateFromDouble(v), GetDateFormats().GetFormat(d->range.precision));
}

// Where a line stands: the 0-based number of the point, and the values
// there. A dataset with increasing x is searched by halving (a few point
// reads, whatever its size) instead of a walk along the points; the result
// follows the library's rule: the point at x itself, else (interpolate) y
// on the segment and the nearer end's number, else the nearer point. Where
// a gap (a point that is not finite) takes part, the library's walk
// decides, so that a gap reads the same everywhere.
int32_t CursorPos(diagram::CDataSet* ds, double* x, double* y, int interpolate) {
  if (!ds || !ds->LibraryHandle()) return -1;
  const DATASETHANDLE h = ds->LibraryHandle();
  int32_t n = 0;
  XY_GetNPoints(h, &n, DS_SET_CURRENT);
  if (n <= 0 || !XY_IsXIncreasing(h, DS_SET_CURRENT)) return XY_GetCursorPos(h, x, y, interpolate);
  auto at = [&](int32_t i, double* px, double* py) {  // i 0-based
    double xs[2] = {0, 0}, ys[2] = {0, 0};
    if (XY_GetData(h, xs, ys, i + 1, 1, DS_SET_CURRENT) <= 0) return false;
    *px = xs[1];
    *py = ys[1];
    return true;
  };
  const double v = *x;
  // The ends from the set's own range (no point read).
  double x0 = 0, x1 = -1;
  if (!XY_GetXRange(h, &x0, &x1, DS_SET_CURRENT)) return XY_GetCursorPos(h, x, y, interpolate);
  if (!(v >= x0 && v <= x1)) return -1;
  auto gap = [](double a, double b) { return !std::isfinite(a) || !std::isfinite(b); };
  auto finish = [&](int32_t lo, double px, double py, double cx, double cy) -> int32_t {
    if (gap(px, py) || gap(cx, cy)) return XY_GetCursorPos(h, x, y, interpolate);
    if (cx == v) {
      *y = cy;
      return lo;
    }
    if (interpolate) {
      *y = cx == px ? py : py + (v - px) * (cy - py) / (cx - px);
      return v - px >= cx - v ? lo : lo - 1;
    }
    const bool toCurrent = cx - v <= v - px;
    *x = toCurrent ? cx : px;
    *y = toCurrent ? cy : py;
    return toCurrent ? lo : lo - 1;
  };
  if (n > 2 && x1 > x0) {
    // Evenly spaced x (generated ones): the guess of the index is checked
    // against the two points around it, which one read gives.
    const double guess = std::ceil((v - x0) / (x1 - x0) * double(n - 1));
    if (guess >= 1 && guess <= double(n - 1)) {
      const int32_t g = int32_t(guess);
      double xs[3] = {0, 0, 0}, ys[3] = {0, 0, 0};
      if (XY_GetData(h, xs, ys, g, 2, DS_SET_CURRENT) > 0 && xs[1] < v && xs[2] >= v)
        return finish(g, xs[1], ys[1], xs[2], ys[2]);
    }
  }
  // The first point at or right of v, by halving.
  int32_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    double mx, my;
    // A point whose x is not finite (a gap) has no place in the order:
    // the library's walk steps over it.
    if (!at(mid, &mx, &my) || !std::isfinite(mx)) return XY_GetCursorPos(h, x, y, interpolate);
    if (mx < v)
      lo = mid + 1;
    else
      hi = mid;
  }
  double cx, cy;
  if (!at(lo, &cx, &cy)) return -1;
  if (cx == v || lo == 0) {
    if (gap(cx, cy)) return XY_GetCursorPos(h, x, y, interpolate);
    *y = cy;
    return lo;
  }
  double px, py;
  if (!at(lo - 1, &px, &py)) return -1;
  return finish(lo, px, py, cx, cy);
}

GdiRect Normal(const GdiRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace

CM2Cursor& DataCursorOf(CLayer* layer) {
  auto& m = Cursors();
  auto it = m.find(layer);
  if (it == m.end()) it = m.emplace(layer, std::make_unique<CM2Cursor>(layer)).first;
  return *it->second;
}

CM2Cursor* FindDataCursor(const CLayer* layer) {
  auto& m = Cursors();
  auto it = m.find(layer);
  return it == m.end() ? nullptr : it->second.get();
}

void ForgetDataCursor(const CLayer* layer) { Cursors().erase(layer); }

CM2Cursor::CM2Cursor(CLayer* l) : lines{CMCursor(this), CMCursor(this)}, layer(l) {}
CM2Cursor::~CM2Cursor() = default;

diagram::CDataSet* CM2Cursor::SelectedIncreasing() const {
  diagram::CDataSet* ds = layer ? layer->DataSets().GetSelectedXY() : nullptr;
  if (!ds || !ds->LibraryHandle() || !XY_IsXIncreasing(ds->LibraryHandle(), -1)) return nullptr;
  return ds;
}

std::vector<diagram::CDataSet*> CM2Cursor::ReportedDataSets() const {
  std::vector<diagram::CDataSet*> out;
  if (!layer) return out;
  auto increasing = [](diagram::CDataSet* ds) {
    return ds->GetHandleOfType("OBJ_XYDATASET") && ds->LibraryHandle() && !(ds->flags & diagram::DS_HIDDEN) &&
           XY_IsXIncreasing(ds->LibraryHandle(), -1);
  };
  if (attrib & 0x40) {
    if (diagram::CDataSet* ds = SelectedIncreasing()) out.push_back(ds);
  } else if (attrib & 0x20) {
    for (diagram::CDataSet* ds : layer->DataSets().Items())
      if (increasing(ds)) out.push_back(ds);
  } else if (CLayerList* list = layer->GetLayerList()) {
    for (CLayer* l : list->Layers()) {
      if (l->AxisData(0) != layer->AxisData(0)) continue;
      for (diagram::CDataSet* ds : l->DataSets().Items())
        if (increasing(ds)) out.push_back(ds);
    }
  } else {
    for (diagram::CDataSet* ds : layer->DataSets().Items())
      if (increasing(ds)) out.push_back(ds);
  }
  return out;
}

int CM2Cursor::Start(GdiDC* dc) {
  active = 1;
  const MEASURECURSORSETTINGS s = ReadMeasureCursorSettings();
  attrib = s.attrib;
  nDecimals = s.nDecimals;
  for (int k = 0; k < 2; ++k) {
    lines[k].pen = GdiPen{uint32_t(s.style[k]), s.width[k], s.color[k]};
    lines[k].drawn = false;
  }
  HANDL gc = dc ? layer->SetupGraphics(dc) : layer->GetGraphics();
  if (dc) Draw(dc);
  if (gc) {
    double x0, x1, y0, y1;
    G_GetWindow(gc, &x0, &x1, &y0, &y1);
    windowMin = ScaleInverse(layer->XScaleType(), std::min(x0, x1));
    windowMax = ScaleInverse(layer->XScaleType(), std::max(x0, x1));
  }
  UpdateValues();
  CallDataCursorCallback(1);
  return 1;
}

void CM2Cursor::EraseLines(GdiDC* dc) {
  for (int k = 0; k < 2; ++k)
    if (lines[k].drawn) lines[k].DrawLine(dc);
}

void CM2Cursor::Stop(GdiDC* dc) {
  if (dc) EraseLines(dc);
  for (auto& l : lines) l.drawn = false;
  if (dialog) dialog.reset();
  active = 0;
}

void CM2Cursor::Draw(GdiDC* dc) {
  if (!active || !dc) return;
  HANDL gc = layer->SetupGraphics(dc);
  if (!gc) return;
  PlaceLines(dc, gc, layer->XScaleType());
  if (attrib & 1) lines[0].Place(dc, gc, layer->XScaleType(), layer->YScaleType());
  lines[1].Place(dc, gc, layer->XScaleType(), layer->YScaleType());
}

void CM2Cursor::DrawPlain(GdiDC* dc) {
  if (!active || !dc || !(attrib & 8)) return;
  HANDL gc = layer->SetupGraphics(dc);
  if (!gc) return;
  PlaceLines(dc, gc, layer->XScaleType());
  const GdiRect r = Normal(layer->GetRect());
  for (int k = (attrib & 1) ? 0 : 1; k < 2; ++k) {
    CMCursor& c = lines[k];
    GdiPoint p;
    G_WCtoLC(gc, ScaleTransform(layer->XScaleType(), c.xValue), ScaleTransform(layer->YScaleType(), c.yValue), &p);
    const GdiPen old = dc->SelectPen(c.pen);
    if (attrib & 2) {
      dc->MoveTo(r.left, p.y);
      dc->LineTo(r.right, p.y);
    }
    dc->MoveTo(p.x, r.top);
    dc->LineTo(p.x, r.bottom);
    dc->SelectPen(old);
  }
}

void CM2Cursor::PlaceLines(GdiDC*, HANDL gc, int xScaleType) {
  diagram::CDataSet* ds = SelectedIncreasing();
  if (!ds || !gc) return;
  double wx0, wx1, wy0, wy1;
  G_GetWindow(gc, &wx0, &wx1, &wy0, &wy1);
  double a = ScaleInverse(xScaleType, std::min(wx0, wx1)), b = ScaleInverse(xScaleType, std::max(wx0, wx1));
  double dlo, dhi;
  if (!XY_GetXRange(ds->LibraryHandle(), &dlo, &dhi, -1)) return;
  const double lo = std::max(a, dlo), hi = std::min(b, dhi);
  if (lo > hi) return;
  bool moved = false;
  auto place = [&](CMCursor& c, double fallback) {
    double x = c.xValue;
    if (!(x >= lo && x <= hi)) {
      x += lo - windowMin;  // follow a scrolled window
      moved = true;
      if (!(x >= lo && x <= hi)) x = fallback;
    }
    double y = 0;
    const int32_t i = CursorPos(ds, &x, &y, (attrib & 4) ? 1 : 0);
    if (i < 0) return;
    c.xValue = x;
    c.yValue = y;
    c.pointIndex = i;
  };
  place(lines[1], lo + (hi - lo) * 0.5);
  if (attrib & 1) place(lines[0], lo + (hi - lo) * 0.5 - (hi - lo) * 0.05);
  if (moved) {
    UpdateValues();
    CallDataCursorCallback(4);
  }
  windowMin = lo;
  windowMax = hi;
}

void CMCursor::Place(GdiDC* dc, HANDL gc, int xScaleType, int yScaleType) {
  GdiPoint p;
  G_WCtoLC(gc, ScaleTransform(xScaleType, xValue), ScaleTransform(yScaleType, yValue), &p);
  if (drawn) DrawLine(dc);  // the old position goes first
  linePos = p;
  DrawLine(dc);
}

void CMCursor::DrawLine(GdiDC* dc) {
  if (!dc) return;
  const GdiRect r = Normal(m_owner->layer->GetRect());
  const int oldRop = dc->SetROP2(GDI_R2_NOTXORPEN);
  const GdiPen oldPen = dc->SelectPen(pen);
  if (m_owner->attrib & 2) {
    dc->MoveTo(r.left, linePos.y);
    dc->LineTo(r.right, linePos.y);
  }
  dc->MoveTo(linePos.x, r.top);
  dc->LineTo(linePos.x, r.bottom);
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
  drawn = !drawn;
}

void CMCursor::MoveLine(GdiDC* dc, int x, int y) {
  if (drawn) DrawLine(dc);
  const GdiRect r = Normal(m_owner->layer->GetRect());
  linePos = {std::clamp(x, r.left, r.right), std::clamp(y, r.top, r.bottom)};
  DrawLine(dc);
}

int CMCursor::HitTest(GdiDC* dc, int x, int y, const GdiRect& layerRect) const {
  const GdiRect r = Normal(layerRect);
  const GdiRectL e = GetHandleExtent(dc);
  const int half = int(std::max<int64_t>(1, (e.right - e.left) / 2));
  return y >= r.top && y <= r.bottom && std::abs(x - linePos.x) <= half ? 1 : 0;
}

int CM2Cursor::HitTest(GdiDC* dc, int x, int y) {
  const GdiRect r = layer->GetRect();
  if (lines[1].HitTest(dc, x, y, r)) {
    grabbed = 1;
    return 1;
  }
  if ((attrib & 1) && lines[0].HitTest(dc, x, y, r)) {
    grabbed = 0;
    return 1;
  }
  return 0;
}

void CM2Cursor::BeginDrag(CZdxView* v) {
  view = v;
  if (v) {
    v->SetCapture(true);
    v->TrackToolTip(true, std::string(), GdiPoint{0, 0});
  }
}

void CM2Cursor::EndDrag(CZdxView* v, GdiDC* dc, int x, int y) {
  // The line goes to the release point first: that move shows the tip at
  // its new place, and the tip is to go with the drag.
  if (x != INT32_MIN) MoveTo(v, dc, x, y);
  if (v) {
    v->TrackToolTip(false, std::string(), GdiPoint{x, y});
    v->SetCapture(false);
  }
  CallDataCursorCallback(3);
}

int CMCursor::MoveTo(CZdxView* view, GdiDC* dc, int x, int y, int decimals) {
  CLayer* layer = m_owner->layer;
  diagram::CDataSet* ds = m_owner->SelectedIncreasing();
  if (!ds || !dc) return 0;
  const int xt = layer->XScaleType(), yt = layer->YScaleType();
  HANDL gc = layer->SetupGraphics(dc);
  if (!gc) return 0;
  GdiPoint lp{x, y};
  dc->DPtoLP(&lp, 1);
  double wx, wy;
  G_LCtoWC(gc, lp.x, lp.y, &wx, &wy);
  double dx = ScaleInverse(xt, wx), dy = ScaleInverse(yt, wy);
  const int32_t i = CursorPos(ds, &dx, &dy, (m_owner->attrib & 4) ? 1 : 0);
  if (i < 0) return 0;
  xValue = dx;
  yValue = dy;
  pointIndex = i;
  GdiPoint np;
  G_WCtoLC(gc, ScaleTransform(xt, dx), ScaleTransform(yt, dy), &np);
  // The tooltip: point number, x and y ("i = %10d", "x = %10.*f").
  std::string tip = "i = " + Padded(std::to_string(i + 1), 10) + "\n";
  const CAxisData* xd = layer->AxisData(0);
  const CAxisData* yd = layer->AxisData(1);
  tip += IsDateAxis(xd) ? "x = " + FormatDate(xd, dx) : "x = " + Padded(FormatValue(dx, decimals), 10);
  tip += IsDateAxis(yd) ? "\n" + FormatDate(yd, dy) : "\ny = " + Padded(FormatValue(dy, decimals), 10);
  if (CLayerList* list = layer->GetLayerList()) list->toolTipText = tip;
  if (view) {
    GdiPoint at{x, std::min(layer->GetRect().top, layer->GetRect().bottom)};
    GdiPoint d = at;
    dc->LPtoDP(&d, 1);
    view->TrackToolTip(true, tip, GdiPoint{x + 5, d.y + 5});
  }
  if (np.x != linePos.x || np.y != linePos.y || !drawn) MoveLine(dc, np.x, np.y);
  return 1;
}

int CM2Cursor::MoveTo(CZdxView* v, GdiDC* dc, int x, int y) {
  if (v) view = v;
  if (!lines[grabbed].MoveTo(v, dc, x, y, nDecimals)) return 0;
  UpdateValues();
  CallDataCursorCallback(2);
  return 1;
}

namespace {
// The diagram a value window names: its name, or for a diagram without one
// its document's, so that two windows of two documents can be told apart.
std::string CursorWindowTitle(CLayer* layer) {
  if (!layer->GetName().empty()) return layer->GetName();
  CDocPage* page = layer->GetPage();
  CZdxDoc* doc = page ? page->GetDocument() : nullptr;
  if (!doc) return {};
  // The table holds the model's Windows-1252; the document's name is the
  // system's.
  const std::string t = doc->GetDisplayName();
  return fc::Utf8ToCp1252(t.substr(t.rfind('/') + 1));
}

// What the value window and the status line call a dataset: the text the
// user gave it, which the legend shows too ("Temperatur [°C]"), rather
// than the name the diagram numbered it with ("Data1"); the name where
// there is no such text.
std::string CursorDataSetLabel(const diagram::CDataSet* ds) {
  return ds->GetInfoText().empty() ? ds->GetObjectName() : ds->GetInfoText();
}
}  // namespace

void CM2Cursor::OpenDialog(CZdxView*) {
  if (!dialog) {
    if (CMeasureDlg::s_failNew) {
      zdxapp::StopMessage("Cursor Dialog: New failed");
      return;
    }
    auto d = std::make_unique<CMeasureDlg>();
    d->layer = layer;
    d->title = CursorWindowTitle(layer);
    if (CMeasureDlg::s_failCreate) {
      zdxapp::StopMessage("Cursor Dialog: Create failed");
      return;
    }
    dialog = std::move(d);
  }
  dialog->Show();
  UpdateDialog();
}

void CM2Cursor::SetAttrib(int32_t word) {
  if ((attrib & 1) && !(word & 1)) {
    lines[1].xValue = lines[0].xValue;
    lines[1].yValue = lines[0].yValue;
    lines[1].pointIndex = lines[0].pointIndex;
    lines[1].linePos = lines[0].linePos;
    grabbed = 1;
  }
  attrib = word;
}

void CM2Cursor::UpdateDialog() {
  if (!dialog) return;
  if (attrib & 1)
    dialog->SetColumns({"Name", "Cursor 1", "Cursor 2", "C2 - C1"});
  else
    dialog->SetColumns({"Name", "Cursor 1"});
  if (HANDL gc = layer->GetGraphics()) PlaceLines(nullptr, gc, layer->XScaleType());
  UpdateValues();
  CallDataCursorCallback(4);
}

void CM2Cursor::UpdateValues() {
  if (!dialog) return;
  dialog->title = CursorWindowTitle(layer);
  const bool two = attrib & 1;
  diagram::CDataSet* sel = layer->DataSets().GetSelectedXY();
  const std::string selName = sel ? CursorDataSetLabel(sel).substr(0, 25) : std::string();
  const CAxisData* xd = layer->AxisData(0);
  auto xText = [&](double v) { return IsDateAxis(xd) ? FormatDate(xd, v) : FormatValue(v, nDecimals); };
  dialog->SetCell(0, 0, "x-Position");
  // The status line, as "Cursor(%s): i1=%5d, x1=%5g, ..." gives it (printf
  // took more than the rest of the listing).
  auto g5 = [](double v) { return Padded(FormatG(v), 5); };
  auto i5 = [](int v) { return Padded(std::to_string(v), 5); };
  if (two) {
    dialog->SetCell(0, 1, xText(lines[0].xValue));
    dialog->SetCell(0, 2, xText(lines[1].xValue));
    dialog->SetCell(0, 3, FormatValue(lines[1].xValue - lines[0].xValue, nDecimals));
    statusText = "Cursor(" + selName + "): i1=" + i5(lines[0].pointIndex + 1) + ", x1=" + g5(lines[0].xValue) +
                 ", y1=" + g5(lines[0].yValue) + ", i2=" + i5(lines[1].pointIndex + 1) + ", x2=" +
                 g5(lines[1].xValue) + ", y2=" + g5(lines[1].yValue) +
                 ", dx=" + g5(lines[1].xValue - lines[0].xValue) + ", dy=" + g5(lines[1].yValue - lines[0].yValue);
  } else {
    dialog->SetCell(0, 1, xText(lines[1].xValue));
    statusText = "Cursor(" + selName + "): i=" + std::to_string(lines[1].pointIndex + 1) +
                 " x=" + FormatG(lines[1].xValue) + ", y=" + FormatG(lines[1].yValue);
  }
  // The line holds the model's Windows-1252; the status bar the system's.
  if (zdxapp::InterpreterWaiting()) zdxapp::SetStatusText(fc::Cp1252ToUtf8(statusText).c_str(), nullptr, nullptr);
  int row = 1;
  for (diagram::CDataSet* ds : ReportedDataSets()) {
    dialog->SetCell(row, 0, CursorDataSetLabel(ds));
    double y[2] = {0, 0};
    bool have[2] = {false, false};
    // A line outside the dataset's x range has no value there.
    double lo = 0, hi = -1;
    XY_GetXRange(ds->LibraryHandle(), &lo, &hi, -1);
    for (int k = two ? 0 : 1; k < 2; ++k) {
      double x = lines[k].xValue;
      have[k] = x >= lo && x <= hi && CursorPos(ds, &x, &y[k], 1) >= 0;
    }
    if (two) {
      dialog->SetCell(row, 1, have[0] ? FormatValue(y[0], nDecimals) : "#####");
      dialog->SetCell(row, 2, have[1] ? FormatValue(y[1], nDecimals) : "#####");
      dialog->SetCell(row, 3, have[0] && have[1] ? FormatValue(y[1] - y[0], nDecimals) : "#####");
    } else {
      dialog->SetCell(row, 1, have[1] ? FormatValue(y[1], nDecimals) : "#####");
    }
    ++row;
  }
  dialog->DeleteRowsFrom(row);
  dialog->Changed();
}

int CM2Cursor::CallDataCursorCallback(int code) {
  if (!(attrib & 0x10) || !layer || !layer->GetPage()) return 0;
  std::vector<double> v{double(code), double(layer->GetHandle())};
  for (diagram::CDataSet* ds : ReportedDataSets()) {
    if (v.size() >= 512) break;
    v.push_back(double(ds->GetHandle()));
  }
  return CallVectorHook("DataCursorCallback", v);
}

int CM2Cursor::SetDialogRow(const double* values, int count) {
  if (!dialog) return 0;
  const int row = dialog->RowCount();
  const int cols = (attrib & 1) ? 4 : 2;
  for (int k = 0; k < count && k < cols; ++k) dialog->SetCell(row, k, FormatValue(values[k], nDecimals));
  dialog->Changed();
  return 1;
}

int CM2Cursor::SetDialogCell(const char* text, int row, int column) {
  if (!dialog || !text) return 0;
  dialog->SetCell(row, column, text);
  dialog->Changed();
  return 1;
}

int ToggleDataCursor(CLayer* layer, CZdxView* view, GdiDC* dc, std::string* message) {
  if (!layer) return 0;
  CM2Cursor& c = DataCursorOf(layer);
  if (c.IsActive()) {
    c.Stop(dc);
    return 0;
  }
  diagram::CDataSet* ds = layer->DataSets().GetSelectedXY();
  if (!ds || !ds->LibraryHandle()) return 0;
  if (!XY_IsXIncreasing(ds->LibraryHandle(), -1)) {
    if (message) *message = "x-Data is not increasing: x1 <= x2 <= ... <= xn";
    return 0;
  }
  c.view = view;
  c.attrib = ReadMeasureCursorSettings().attrib;
  c.OpenDialog(view);
  c.Start(dc);
  return 1;
}

void DrawDataCursors(const std::vector<CLayer*>& layers, GdiDC* dc) {
  if (!dc) return;
  const bool screen = dc->Kind() == GdiKind::Image || dc->Kind() == GdiKind::Widget;
  for (CLayer* l : layers) {
    CM2Cursor* c = FindDataCursor(l);
    if (!c || !c->IsActive()) continue;
    if (screen) {
      // A fresh drawing holds no line yet.
      for (auto& line : c->lines) line.drawn = false;
      c->Draw(dc);
    } else {
      c->DrawPlain(dc);
    }
  }
}

// ---- script ids -------------------------------------------------------------------------

namespace {

// What a script changed shows at once in the window that shows the page.
void RedrawView(CZdxView* view) {
  if (!view) return;
  view->SetRedrawBuffer(1);
  view->RedrawPage(nullptr);
}

// Starts the cursor for a script: in the page's window as the view's command
// does; without a window the lines are placed on a scratch context, so that
// their values (window, state, hook) are there at once.
void StartForScript(CM2Cursor& c, CZdxView* view) {
  if (view) {
    c.Start(view->GetDC());
    RedrawView(view);
    return;
  }
  GdiImageDC image(16, 16, 96);
  image.SetMapMode(GDI_MM_LOMETRIC);
  c.Start(&image);
  // Nothing of the scratch drawing is on any screen.
  for (auto& line : c.lines) line.drawn = false;
  if (c.layer->GetGraphics()) c.layer->ReleaseGraphics();
}

}  // namespace

int LayerCursorSet61(CLayer* layer, CZdxView* view, double value) {
  CM2Cursor& c = DataCursorOf(layer);
  if (value != 0) {
    if (!c.IsActive() && layer->DataSets().GetSelectedXY() && c.SelectedIncreasing()) {
      c.view = view;
      c.attrib = ReadMeasureCursorSettings().attrib;
      c.OpenDialog(view);
      StartForScript(c, view);
    }
    return 0;
  }
  if (!c.IsActive()) return 0;
  c.Stop(view ? view->GetDC() : nullptr);
  RedrawView(view);
  return 1;
}

int LayerCursorSet62(CLayer* layer, double value, CZdxView* view) {
  if (!std::isfinite(value)) return 0;
  CM2Cursor& c = DataCursorOf(layer);
  c.SetAttrib(int32_t(std::trunc(std::clamp(value, -2147483648.0, 2147483647.0))));
  // A running cursor shows the new word at once: one or two lines, the
  // window's columns, the datasets it reports.
  if (c.IsActive()) {
    c.UpdateDialog();
    RedrawView(view);
  }
  return 1;
}

int LayerCursorSet63(CLayer* layer, const GdiPen& first, const GdiPen& second, CZdxView* view) {
  CM2Cursor& c = DataCursorOf(layer);
  c.lines[0].pen = first;
  c.lines[1].pen = second;
  if (c.IsActive()) RedrawView(view);
  return 1;
}

int LayerCursorSet64(CLayer* layer, const std::vector<double>& xs, CZdxView* view) {
  if (xs.size() != 1 && xs.size() != 2) return 0;
  CM2Cursor& c = DataCursorOf(layer);
  auto put = [](CMCursor& l, double x) {
    l.xValue = x;
    l.yValue = 0;
    l.pointIndex = -1;
  };
  if (xs.size() == 1) {
    put(c.lines[1], xs[0]);
  } else {
    put(c.lines[0], xs[0]);
    put(c.lines[1], xs[1]);
  }
  // The lines find their points at once.
  if (diagram::CDataSet* ds = c.SelectedIncreasing()) {
    for (auto& l : c.lines) {
      if (l.pointIndex != -1) continue;
      double x = l.xValue, y = 0;
      const int32_t i = CursorPos(ds, &x, &y, (c.attrib & 4) ? 1 : 0);
      if (i >= 0) l.xValue = x, l.yValue = y, l.pointIndex = i;
    }
  }
  c.UpdateValues();
  if (c.IsActive()) RedrawView(view);
  return 1;
}

int LayerCursorSet65(CLayer* layer, const std::vector<std::string>& texts) {
  CM2Cursor& c = DataCursorOf(layer);
  if (!c.dialog) return 0;
  const size_t at = (c.attrib & 1) ? 4 : 2;
  auto& cols = c.dialog->columns;
  if (cols.size() < at) cols.resize(at);
  // Any number of texts (the table's cells stop at column 1000).
  const size_t n = std::min<size_t>(texts.size(), 1000 - std::min<size_t>(cols.size(), 1000));
  cols.insert(cols.begin() + long(at), texts.begin(), texts.begin() + long(n));
  for (auto& row : c.dialog->rows)
    if (row.size() > at) row.insert(row.begin() + long(at), n, std::string());
  c.dialog->Changed();
  return 1;
}

int LayerCursorSet66(CLayer* layer, int row, const std::vector<std::string>& texts) {
  CM2Cursor& c = DataCursorOf(layer);
  if (!c.dialog || row < 0) return 0;
  const int at = (c.attrib & 1) ? 4 : 2;
  for (size_t k = 0; k < texts.size() && at + k <= 1000; ++k) c.dialog->SetCell(row, at + int(k), texts[k]);
  c.dialog->Changed();
  return 1;
}

int LayerCursorGet73(CLayer* layer) {
  CM2Cursor* c = FindDataCursor(layer);
  return c && c->IsActive() ? 1 : 0;
}

int LayerCursorGet74(CLayer* layer) {
  CM2Cursor* c = FindDataCursor(layer);
  return c ? c->attrib : ReadMeasureCursorSettings().attrib;
}

void LayerCursorGet75(CLayer* layer, GdiPen* first, GdiPen* second) {
  CM2Cursor& c = DataCursorOf(layer);
  *first = c.lines[0].pen;
  *second = c.lines[1].pen;
}

bool LayerCursorGet76(CLayer* layer, double out[3][3]) {
  CM2Cursor* c = FindDataCursor(layer);
  if (!c || !c->IsActive()) return false;
  diagram::CDataSet* ds = c->SelectedIncreasing();
  if (!ds) return false;
  const bool two = c->attrib & 1;
  const int free = (c->attrib & 4) ? 1 : 0;
  double x1 = two ? c->lines[0].xValue : c->lines[1].xValue, y1 = two ? c->lines[0].yValue : c->lines[1].yValue;
  double x2 = two ? c->lines[1].xValue : 0, y2 = two ? c->lines[1].yValue : 0;
  double px = x1, py = y1;
  const int32_t i1 = CursorPos(ds, &px, &py, free);
  int32_t i2 = 0;
  if (two) {
    px = x2;
    py = y2;
    i2 = CursorPos(ds, &px, &py, free);
  }
  const double rows[3][3] = {{x1, y1, double(i1)}, {x2, y2, double(i2)},
                             {double(ds->GetHandle()), two ? 2.0 : 1.0, double(free)}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out[r][k] = rows[r][k];
  return true;
}

std::vector<std::vector<std::string>> LayerCursorGet95(CLayer* layer) {
  CM2Cursor* c = FindDataCursor(layer);
  if (!c || !c->IsActive() || !c->dialog) return {};
  return c->dialog->rows;
}
