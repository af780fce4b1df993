// The scrolling view: fit and zoom mappings, scroll bars, scroll actions
// and the wheel.
#include "scaled_view.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The window system's MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long num = 1LL * a * b;
  // Doubling both sides adds the half without fractions: -60 * 3 / 120 gives (360 + 120) / 240 =
  // 2, and the sign returns afterwards as -2.
  const long long q = (std::llabs(num) * 2 + std::llabs(c)) / (2LL * std::llabs(c));
  return int((num < 0) != (c < 0) ? -q : q);
}

int Trunc(double v) {
  // Only NaN differs from itself; it becomes 0. The limits below keep the cast defined, as
  // converting a double outside the int range is undefined.
  if (!(v == v)) return 0;
  if (v > 2e9) return 2000000000;
  if (v < -2e9) return -2000000000;
  return int(v);
}

// Stands in for an extent of 0, which would leave a mapping without a scale.
int NonZero(int v) { return v == 0 ? 1 : v; }

}  // namespace

CScaleView::CScaleView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  if (QScreen* s = screen()) {
    const QSizeF mm = s->physicalSize();
    const QSize px = s->size();
    if (mm.width() > 0 && mm.height() > 0 && px.width() > 0) {
      m_pxPerMmX = px.width() / mm.width();
      m_pxPerMmY = px.height() / mm.height();
    } else {
      // Without a physical size the logical resolution serves: 96 dots per inch make 96 / 25.4 =
      // 3.78 pixels per mm.
      m_pxPerMmX = s->logicalDotsPerInchX() / 25.4;
      m_pxPerMmY = s->logicalDotsPerInchY() / 25.4;
    }
  }
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnBarAction(SB_HORZ, a); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnBarAction(SB_VERT, a); });
}

CScaleView::~CScaleView() = default;

void CScaleView::SetScreenResolution(double x, double y) {
  if (x > 0) m_pxPerMmX = x;
  if (y > 0) m_pxPerMmY = y;
}

void CScaleView::SetSimpleScrolling(bool on) {
  // Without tracking the bar's value, and so the page, changes only when the
  // thumb is released.
  horizontalScrollBar()->setTracking(!on);
  verticalScrollBar()->setTracking(!on);
}

GdiSize CScaleView::ClientSize() const { return {viewport()->width(), viewport()->height()}; }

GdiSize CScaleView::LogicalToPixels(GdiSize s) const {
  // Sizes are in 0.1 mm and lose their sign: at 4 pixels per mm, {2100, -2970} becomes {840,
  // 1188}.
  return {int(std::lround(std::abs(s.cx) * m_pxPerMmX / 10.0)), int(std::lround(std::abs(s.cy) * m_pxPerMmY / 10.0))};
}

void CScaleView::SetPageSize(int w, int h) {
  m_mapMode = kFitMapMode;
  m_totalLog = {w, h};
  m_settingBars = true;
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_settingBars = false;
  const GdiSize client = ClientSize();
  // The client area in 0.1 mm, the unit of w and h: 800 x 600 pixels at 4 per mm are 2000 x 1500.
  const double cw = client.cx * 10.0 / m_pxPerMmX;
  const double ch = client.cy * 10.0 / m_pxPerMmY;
  const double fx = w ? std::abs(cw / w) : 0.0;
  const double fy = h ? std::abs(ch / h) : 0.0;
  // The tighter direction decides, and 9% of it stays free. For a page of 2100 x 2970 in 2000 x
  // 1500 the factors are 0.952 and 0.505, so the zoom is about 0.46 and the page takes 386 x 546
  // pixels.
  m_zoom = std::min(fy, fx) * 0.91;
  m_totalDev = LogicalToPixels({Trunc(m_zoom * w), Trunc(m_zoom * h)});
  m_pageDev = {m_totalDev.cx / 10, m_totalDev.cy / 10};
  m_lineDev = {m_pageDev.cx / 10, m_pageDev.cy / 10};
  UpdateBars();
  MappingChanged();
  viewport()->update();
}

void CScaleView::SetScrollSizes(int mapMode, int w, int h, double zoom, GdiSize page, GdiSize line) {
  const int oldMode = m_mapMode;
  const double oldZoom = m_zoom;
  m_mapMode = mapMode;
  m_zoom = zoom;
  m_totalLog = {w, h};
  const GdiSize total = LogicalToPixels({w, h});
  const GdiSize pagePx = LogicalToPixels(page);
  const GdiSize linePx = LogicalToPixels(line);
  m_totalDev = {Trunc(total.cx * zoom), Trunc(total.cy * zoom)};
  m_pageDev = pagePx;
  m_lineDev = linePx;
  // A page or line step of 0 is derived per axis: a total of 2000 pixels gives a page of 200 and a
  // line of 20.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  UpdateBars();
  if (oldMode != m_mapMode || oldZoom != m_zoom) {
    MappingChanged();
    viewport()->update();
  }
}

void CScaleView::OnPrepareDC(GdiDC* dc, bool printing, double scale) {
  if (!dc) return;
  const int w = NonZero(m_totalLog.cx), h = NonZero(m_totalLog.cy);
  if (m_mapMode == kFitMapMode) {
    dc->SetMapMode(GDI_MM_ANISOTROPIC);
    dc->SetWindowExt(w, h);
    // The minus sign turns y upward for a positive page height, as device y runs downward.
    dc->SetViewportExt(NonZero(Trunc(m_totalDev.cx * scale)), -NonZero(Trunc(m_totalDev.cy * scale)));
  } else if (printing) {
    if (m_mapMode > 0) dc->SetMapMode(m_mapMode);
  } else {
    const double z = m_zoom > 0 ? m_zoom : 1.0;
    dc->SetMapMode(GDI_MM_ANISOTROPIC);
    // Dividing both extents by the zoom leaves their ratio zoomed, since m_totalDev already
    // contains it: with w 2100, zoom 2 and m_totalDev.cx 1680 the extents are 1260 and 840, or 2/3
    // pixel a unit. The factor 1.2 makes the drawing 1400 of the 1680 pixels wide.
    dc->SetWindowExt(NonZero(Trunc(1.2 * w / z)), NonZero(Trunc(1.2 * h / z)));
    dc->SetViewportExt(NonZero(Trunc(m_totalDev.cx / z * scale)), -NonZero(Trunc(m_totalDev.cy / z * scale)));
  }
  if (!printing) {
    const GdiPoint pos = GetDeviceScrollPosition();
    dc->SetViewportOrg(Trunc(-pos.x * scale), Trunc(-pos.y * scale));
  } else {
    dc->SetViewportOrg(0, 0);
  }
  // The screen keeps the window origin (0, 0) whatever printing stored:
  // printing applies its printer offset itself.
  dc->SetWindowOrg(printing ? m_windowOrg.x : 0, printing ? m_windowOrg.y : 0);
}

GdiPoint CScaleView::GetDeviceScrollPosition() const {
  GdiPoint p{horizontalScrollBar()->value(), verticalScrollBar()->value()};
  if (m_mapMode == kFitMapMode) p = {0, 0};
  if (m_centre) {
    const GdiSize client = ClientSize();
    // A page narrower than the client area is centred through a negative position: client 800 and
    // page 386 give -207, which OnPrepareDC turns into an origin of 207.
    if (m_totalDev.cx < client.cx) p.x = -(client.cx - m_totalDev.cx) / 2;
    if (m_totalDev.cy < client.cy) p.y = -(client.cy - m_totalDev.cy) / 2;
  }
  return p;
}

void CScaleView::ScrollToDevicePosition(GdiPoint p) {
  horizontalScrollBar()->setValue(p.x);
  verticalScrollBar()->setValue(p.y);
}

void CScaleView::ScrollToPosition(GdiPoint logical) {
  GdiPoint p = logical;
  if (m_mapMode != GDI_MM_TEXT) {
    GdiMeasureDC dc(std::max(1, viewport()->width()), std::max(1, viewport()->height()));
    OnPrepareDC(&dc, false);
    dc.LPtoDP(&p, 1);
    const GdiPoint pos = GetDeviceScrollPosition();
    // LPtoDP has the current scroll offset in it, as OnPrepareDC set the origin to minus that
    // position; adding it back gives a position measured from the document's start.
    p.x += pos.x;
    p.y += pos.y;
  }
  p.x = std::clamp(p.x, 0, std::max(0, horizontalScrollBar()->maximum()));
  p.y = std::clamp(p.y, 0, std::max(0, verticalScrollBar()->maximum()));
  ScrollToDevicePosition(p);
}

void CScaleView::UpdateBars() {
  // Changing a range or policy can show or hide a bar, which resizes the viewport and can bring
  // resizeEvent back here; the flag ends that loop.
  if (m_insideUpdate) return;
  m_insideUpdate = true;
  m_settingBars = true;
  if (m_mapMode == kFitMapMode) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
  } else {
    // Qt shows a bar when its range is not empty and takes its room from the
    // viewport, as the scrolling view of the window system does.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const GdiSize client = ClientSize();
    // The last position shows the end of the content: 1680 pixels in a client of 800 scroll from 0
    // to 880. Content that fits gives an empty range, which the scroll methods read as nothing to
    // scroll.
    horizontalScrollBar()->setRange(0, std::max(0, m_totalDev.cx - client.cx));
    verticalScrollBar()->setRange(0, std::max(0, m_totalDev.cy - client.cy));
    horizontalScrollBar()->setPageStep(std::max(1, client.cx));
    verticalScrollBar()->setPageStep(std::max(1, client.cy));
    horizontalScrollBar()->setSingleStep(std::max(1, m_lineDev.cx));
    verticalScrollBar()->setSingleStep(std::max(1, m_lineDev.cy));
  }
  m_settingBars = false;
  m_insideUpdate = false;
}

void CScaleView::OnScroll(int bar, int code, int pos) {
  QScrollBar* sb = bar == SB_HORZ ? horizontalScrollBar() : verticalScrollBar();
  const int max = sb->maximum();
  if (max < 1) return;
  const int cur = sb->value();
  const int line = bar == SB_HORZ ? m_lineDev.cx : m_lineDev.cy;
  const int page = bar == SB_HORZ ? m_pageDev.cx : m_pageDev.cy;
  int next = cur;
  switch (code) {
    case SB_LINEUP: next = cur - line; break;
    case SB_LINEDOWN: next = cur + line; break;
    case SB_PAGEUP: next = cur - page; break;
    case SB_PAGEDOWN: next = cur + page; break;
    case SB_THUMBTRACK: next = pos; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = max; break;
    case SB_ENDSCROLL: next = cur; break;
    default: return;
  }
  // Scrolling past an end stops at it; a changed value reaches scrollContentsBy, which repaints.
  sb->setValue(std::clamp(next, 0, max));
}

void CScaleView::OnBarAction(int bar, int action) {
  if (m_settingBars) return;
  QScrollBar* sb = bar == SB_HORZ ? horizontalScrollBar() : verticalScrollBar();
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    default: return;  // thumb moves go through the bar's own value
  }
  // The page step of a bar is the client size (the thumb's length); a page
  // action moves by the view's own page size instead.
  const int cur = sb->value(), max = sb->maximum();
  const int line = bar == SB_HORZ ? m_lineDev.cx : m_lineDev.cy;
  const int page = bar == SB_HORZ ? m_pageDev.cx : m_pageDev.cy;
  int next = cur;
  if (code == SB_LINEUP) next = cur - line;
  if (code == SB_LINEDOWN) next = cur + line;
  if (code == SB_PAGEUP) next = cur - page;
  if (code == SB_PAGEDOWN) next = cur + page;
  if (code == SB_TOP) next = 0;
  if (code == SB_BOTTOM) next = max;
  // Qt sends actionTriggered once it has moved the slider position but before it takes that as the
  // value. So cur is still the old value, and the position set here replaces Qt's own step.
  sb->setSliderPosition(std::clamp(next, 0, std::max(0, max)));
}

bool CScaleView::DoMouseWheel(Qt::KeyboardModifiers mods, int delta, int lines) {
  // False makes wheelEvent ignore the event, so Qt can offer it to the parent widget.
  if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) return false;
  // The wheel scrolls sideways only when there is nothing to scroll vertically.
  const bool vert = verticalScrollBar()->maximum() > 0;
  const bool horz = !vert && horizontalScrollBar()->maximum() > 0;
  if (!vert && !horz) return true;
  const int line = vert ? m_lineDev.cy : m_lineDev.cx;
  const int page = vert ? m_pageDev.cy : m_pageDev.cx;
  const int n = MulDiv(-delta, lines, 120);
  int disp;
  if (n == -1 || lines == -1) {
    disp = delta > 0 ? -page : page;
  } else {
    // One wheel event moves at most a page: delta 120 with 3 lines gives n = -3, and a line of 20
    // pixels then scrolls up by 60.
    disp = std::clamp(n * line, -page, page);
  }
  OnScrollBy(vert ? 0 : disp, vert ? disp : 0, true);
  return true;
}

bool CScaleView::OnScrollBy(int dx, int dy, bool scrollNow) {
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  if (h->maximum() <= 0) dx = 0;
  if (v->maximum() <= 0) dy = 0;
  const int nx = std::clamp(h->value() + dx, 0, std::max(0, h->maximum()));
  const int ny = std::clamp(v->value() + dy, 0, std::max(0, v->maximum()));
  // The result tells whether the position would change, also when scrollNow is false and nothing
  // is moved.
  if (nx == h->value() && ny == v->value()) return false;
  if (scrollNow) {
    h->setValue(nx);
    v->setValue(ny);
  }
  return true;
}

void CScaleView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (m_mapMode == kFitMapMode) {
    SetPageSize(m_totalLog.cx, m_totalLog.cy);
  } else {
    UpdateBars();
  }
}

void CScaleView::wheelEvent(QWheelEvent* e) {
  if (!DoMouseWheel(e->modifiers(), e->angleDelta().y(), QApplication::wheelScrollLines())) {
    e->ignore();
    return;
  }
  e->accept();
}

void CScaleView::scrollContentsBy(int, int) {
  // Qt calls this when a bar's value changes. The drawing origin depends on the position, so the
  // whole viewport is redrawn instead of shifting its pixels.
  MappingChanged();
  viewport()->update();
}
