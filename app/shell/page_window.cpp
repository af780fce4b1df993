// The page view window: back buffer, drawing order, invalidation and zoom.
#include "page_window.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "model/app_services.h"
#include "diagram/axis_range_cmds.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "diagram/layer_tools.h"
#include "model/scale.h"
#include "duv2a/duv2a.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "ncdf/ncdf_host.h"
#include "model/options_file.h"
#include "dialogs/shell_base.h"
#include "kv_command_ids.h"
#include "model/shell_services.h"
#include "zd_doc/zd_doc.h"
#include "main_frame.h"
#include "page_frame.h"

namespace {

CZdxViewWnd* g_activeView = nullptr;
CZdxDoc* g_activeDoc = nullptr;
CZdxViewWnd* g_lastActiveView = nullptr;

GdiRect Normalised(GdiRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// The logical rectangle with left <= right and top <= bottom.
GdiRectL NormalisedL(GdiRectL r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// A layer's rectangle in the form of the view's logical rectangles.
GdiRectL LayerRectL(CLayer* l) {
  const GdiRect r = l->GetRect();
  return NormalisedL({r.left, r.top, r.right, r.bottom});
}

bool IntersectL(const GdiRectL& a, const GdiRectL& b, GdiRectL* out) {
  *out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return out->left < out->right && out->top < out->bottom;
}

// The band's corners in the layer's data coordinates (before the inverse
// scale transform); false when the layer has no graphics context.
bool BandToWorld(CLayer* l, GdiDC* dc, const GdiRectL& i, double* x0, double* y0, double* x1, double* y1) {
  HANDL gc = l->SetupGraphics(dc);
  if (!gc) return false;
  const bool ok = G_LCtoWC(gc, i.left, i.top, x0, y0) && G_LCtoWC(gc, i.right, i.bottom, x1, y1);
  l->ReleaseGraphics();
  return ok;
}

// Sets an axis range from two transformed values, first as minimum, with
// undo kind 4. A range the axis cannot show (not finite, empty, or at or
// below 0 on a logarithmic axis) leaves the axis alone.
void SetAxisRange(CAxisData* axis, int scaleType, double w0, double w1) {
  if (!axis) return;
  AXISRANGE r = axis->range;
  r.minimum = ScaleInverse(scaleType, w0);
  r.maximum = ScaleInverse(scaleType, w1);
  if (!std::isfinite(r.minimum) || !std::isfinite(r.maximum) || !(r.minimum < r.maximum)) return;
  if (scaleType == SCALE_LOG10 && r.minimum <= 0) return;
  axis->SaveUndoState(4, 0);
  axis->range.minimum = r.minimum;
  axis->range.maximum = r.maximum;
  if (axis->range.flags & AXIS_AUTO)
    axis->AutoScale();
  else
    axis->CalcTicks();
}

}  // namespace

CZdxViewWnd* GetActivePageView() { return g_activeView; }
CZdxDoc* GetActivePageDocument() { return g_activeDoc; }
CZdxDoc* GetLastActivePageDocument() {
  if (g_activeDoc) return g_activeDoc;
  if (g_lastActiveView) return g_lastActiveView->GetDocument();
  // No page view was activated yet (a page window a script opened while
  // another window kept the focus): the page window latest in the frame's
  // activation order.
  if (!g_mainFrame || !g_mainFrame->MdiArea()) return nullptr;
  const QList<QMdiSubWindow*> order = g_mainFrame->MdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (auto* frame = dynamic_cast<CZdFrame*>(*it); frame && !frame->isHidden() && frame->GetDocument())
      return frame->GetDocument();
  return nullptr;
}

CZdxViewWnd::CZdxViewWnd(CZdxDoc* doc, CDocPage* page, QWidget* parent)
    : CScaleView(parent), m_doc(doc), m_page(page) {
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  m_timer5.setSingleShot(true);
  connect(&m_timer5, &QTimer::timeout, this, [this] { OnToolTimer(5); });
  if (m_page) m_page->m_view = this;
}

CZdxViewWnd::~CZdxViewWnd() {
  ReleaseLayerContexts();
  if (m_page && m_page->m_view == this) m_page->m_view = nullptr;
  if (g_lastActiveView == this) g_lastActiveView = nullptr;
  if (g_activeView == this) {
    g_activeView = nullptr;
    g_activeDoc = nullptr;
  }
}

void CZdxViewWnd::OnInitialUpdate() {
  if (m_page) SetPageSize(m_page->Setup().printableWidth, m_page->Setup().printableHeight);
  SetCentre(true);
  m_currentTool = 0;
  UpdateHandleExtent();
}

void CZdxViewWnd::OnActivateView(bool activate) {
  if (activate) {
    g_activeDoc = m_doc;
    show();
    g_activeView = this;
    g_lastActiveView = this;
    CreateBackBuffer();
    zdxapp::SetStatusText(" ", " ", nullptr);
    // The diagram combo box lists this page's diagrams; the first pane
    // describes its selection.
    if (m_page && m_page->GetLayerList()) {
      m_page->GetLayerList()->UpdateLayerCombo();
      UpdateStatusText();
    }
    viewport()->update();
    return;
  }
  // An open netCDF browser keeps working on the document it was opened on.
  if (g_activeView == this && !GetNCBrowserWnd()) g_activeDoc = nullptr;
  if (m_buffer) {
    DeleteBackBuffer();
    m_redrawPending = true;
  }
}

void CZdxViewWnd::OnUpdate(int hint, CBlock* object) {
  if (hint == 0) viewport()->update();
  if (hint == 1 && object) InvalidateObject(object);
  UpdateHandleExtent();
}

void CZdxViewWnd::CreateBackBuffer() {
  m_bufferScale = devicePixelRatioF();
  const int w = std::max(1, int(std::lround(viewport()->width() * m_bufferScale)));
  const int h = std::max(1, int(std::lround(viewport()->height() * m_bufferScale)));
  ReleaseLayerContexts();
  m_buffer.reset();
  if (m_toolRecord) m_toolRecord->Clear();
  m_buffer = std::make_unique<GdiImageDC>(w, h, int(std::lround(PixelsPerMmX() * 25.4 * m_bufferScale)));
  m_redrawPending = true;
}

void CZdxViewWnd::DeleteBackBuffer() {
  ReleaseLayerContexts();
  m_buffer.reset();
  if (m_toolRecord) m_toolRecord->Clear();
}

void CZdxViewWnd::ReplayToolDrawing() {
  if (!m_toolRecord || m_toolRecord->Records().empty()) return;
  if (m_buffer) {
    // The tools drew in page units: the buffer's mapping puts them on the
    // same spot at its own resolution; what they gave in client pixels (a
    // clip rectangle) is scaled to the buffer's pixels.
    OnPrepareDC(m_buffer.get(), false, m_bufferScale);
    const int level = m_buffer->SaveDC();
    m_toolRecord->Replay(*m_buffer, m_bufferScale);
    m_buffer->RestoreDC(level);
  }
  m_toolRecord->Clear();
}

void CZdxViewWnd::ReleaseLayerContexts() {
  // The layers' graphics contexts keep the device they were made on: they
  // go before one of this view's devices does. A linked page that left the
  // document took its contexts with it.
  CDocPage* linked = m_linkedDrawn && m_linkedDrawn != m_page && m_doc && m_doc->GetPageIndex(m_linkedDrawn) >= 0
                         ? m_linkedDrawn
                         : nullptr;
  for (CDocPage* p : {m_page, linked})
    if (p && p->GetLayerList())
      for (CLayer* l : p->GetLayerList()->AllLayers()) l->ReleaseGraphics();
}

void CZdxViewWnd::PageGoing() {
  ForgetPage(false);
  if (onPageGone) onPageGone(this);
}

void CZdxViewWnd::ForgetPage(bool documentGoes) {
  ReleaseLayerContexts();
  if (m_page && m_page->m_view == this) m_page->m_view = nullptr;
  m_page = nullptr;
  m_linkedDrawn = nullptr;
  m_marksShown.clear();
  m_timer5.stop();
  for (auto& [id, timer] : m_toolTimers) timer->stop();
  if (m_capture) SetCapture(false);
  m_rubberActive = false;
  m_zoomArmed = m_axisZoom = false;
  // Commands reach no view until the frame activates the one it shows now.
  if (g_activeView == this) {
    g_activeView = nullptr;
    g_activeDoc = nullptr;
  }
  if (documentGoes) {
    if (g_lastActiveView == this) g_lastActiveView = nullptr;
    m_doc = nullptr;
  }
}

void CZdxViewWnd::FollowPaperSize() {
  if (!m_page) return;
  if (m_page->Width() == m_contextPaperWidth && m_page->Height() == m_contextPaperHeight) return;
  ReleaseLayerContexts();
  m_contextPaperWidth = m_page->Width();
  m_contextPaperHeight = m_page->Height();
  m_redrawPending = true;
}

GdiColor CZdxViewWnd::BufferPixel(int x, int y) const { return m_buffer ? m_buffer->GetPixel(x, y) : 0xFFFFFFFF; }

void CZdxViewWnd::OnDraw(GdiDC* dc, bool printing) {
  if (!dc || !m_doc || !m_page || !m_page->GetLayerList() || !m_page->GetPageLayer()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++m_renders;
  if (!printing) m_page->DrawPageLayer(dc, false);
  CDocPage* linked = m_doc->GetLinkedPage(m_page);
  m_linkedDrawn = linked;
  if (linked) {
    // The linked page lies under this page's own layers, as a background:
    // no selection marks, no data cursors.
    if (linked != m_page && linked->GetLayerList()) linked->GetLayerList()->Draw(dc, 1);
  }
  // Printing shows no selection marks either.
  m_page->GetLayerList()->Draw(dc, printing ? 1 : 0);
  // The layers keep their contexts on the device they drew on: the back
  // buffer lives on, any other device (a printer, a one-off picture) not.
  if (dc != m_buffer.get()) ReleaseLayerContexts();
  QApplication::restoreOverrideCursor();
}

void CZdxViewWnd::resizeEvent(QResizeEvent* e) {
  CScaleView::resizeEvent(e);
  if (m_doc && m_buffer) CreateBackBuffer();
  m_redrawPending = true;
  viewport()->update();
}

bool CZdxViewWnd::BufferFitsViewport() const {
  if (!m_buffer) return false;
  const double scale = devicePixelRatioF();
  return m_bufferScale == scale &&
         m_buffer->DeviceWidth() == std::max(1, int(std::lround(viewport()->width() * scale))) &&
         m_buffer->DeviceHeight() == std::max(1, int(std::lround(viewport()->height() * scale)));
}

void CZdxViewWnd::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  FollowPaperSize();
  // A size change that came without a resize of this widget (a layout
  // pass, a screen with another pixel ratio) still gets a buffer that
  // covers the whole window.
  if (g_activeView == this && !BufferFitsViewport()) CreateBackBuffer();
  if (!m_buffer) {
    // Without a buffer the page is drawn for this paint only.
    GdiImageDC direct(std::max(1, viewport()->width()), std::max(1, viewport()->height()),
                      int(std::lround(PixelsPerMmX() * 25.4)));
    OnPrepareDC(&direct, false);
    OnDraw(&direct, false);
    QImage img(direct.Bits(), direct.DeviceWidth(), direct.DeviceHeight(), direct.BytesPerLine(),
               QImage::Format_RGB32);
    painter.drawImage(0, 0, img);
    return;
  }
  RenderBuffer();
  QImage img(m_buffer->Bits(), m_buffer->DeviceWidth(), m_buffer->DeviceHeight(), m_buffer->BytesPerLine(),
             QImage::Format_RGB32);
  img.setDevicePixelRatio(m_bufferScale);
  painter.drawImage(0, 0, img);
  if (m_rubberActive) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    const GdiRect r = Normalised(m_rubberBand);
    painter.drawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
}

void CZdxViewWnd::RenderBuffer() {
  if (!m_buffer) return;
  FollowPaperSize();
  // The tools' bands and frames go on the picture they were drawn over.
  ReplayToolDrawing();
  if (SelectionMarksStale()) m_redrawPending = true;
  if (m_redrawPending) {
    m_buffer->SetMapMode(GDI_MM_TEXT);
    m_buffer->SetViewportOrg(0, 0);
    m_buffer->SetWindowOrg(0, 0);
    m_buffer->SelectClipRect(nullptr);
    GdiBrush window;
    window.color = 0xFFFFFF;
    const GdiBrush old = m_buffer->SelectBrush(window);
    GdiPen none;
    none.style = GDI_PS_NULL;
    const GdiPen oldPen = m_buffer->SelectPen(none);
    m_buffer->Rectangle(0, 0, m_buffer->DeviceWidth() + 1, m_buffer->DeviceHeight() + 1);
    m_buffer->SelectBrush(old);
    m_buffer->SelectPen(oldPen);
    OnPrepareDC(m_buffer.get(), false, m_bufferScale);
    OnDraw(m_buffer.get(), false);
    m_redrawPending = false;
    m_marksShown = m_page && m_page->GetLayerList() ? m_page->GetLayerList()->GetSelection() : std::vector<CLayer*>();
    // A band the tools are dragging was drawn on the old picture.
    if (CLayerTools* t = FindLayerTools(m_page ? m_page->GetLayerList() : nullptr)) {
      if (t->bandVisible) t->DrawBand(m_buffer.get());
      t->RedrawTrackFrames(m_buffer.get());
      if (t->pointEdit.bandShown) {
        t->pointEdit.bandShown = false;
        t->DrawPointBand(m_buffer.get());
      }
    }
  }
}

bool CZdxViewWnd::SelectionMarksStale() const {
  // The picture carries the diagrams' selection marks (filled on the
  // current one): a diagram selected, deselected or made current since the
  // last render needs the page rendered again, or the old marks would stay.
  static const std::vector<CLayer*> none;
  const CLayerList* list = m_page ? m_page->GetLayerList() : nullptr;
  return (list ? list->GetSelection() : none) != m_marksShown;
}

GdiDC* CZdxViewWnd::GetDC() {
  FollowPaperSize();
  const int dpi = int(std::lround(PixelsPerMmX() * 25.4));
  if (!m_clientDC || m_clientDC->DeviceWidth() != std::max(1, viewport()->width()) ||
      m_clientDC->DeviceHeight() != std::max(1, viewport()->height()) || m_clientDC->DpiX() != dpi) {
    if (m_clientDC) ReleaseLayerContexts();
    m_clientDC = std::make_unique<GdiMeasureDC>(std::max(1, viewport()->width()), std::max(1, viewport()->height()), dpi);
  }
  OnPrepareDC(m_clientDC.get(), false);
  return m_clientDC.get();
}

void CZdxViewWnd::InvalidateObject(CBlock* object) {
  if (!object) return;
  GdiRect r = LogicalToClient(object->GetInvalidRect());
  viewport()->update(r.left - 1, r.top - 1, r.right - r.left + 2, r.bottom - r.top + 2);
}

void CZdxViewWnd::InvalidateLogicalRect(int left, int top, int right, int bottom) {
  if (m_page) m_page->SetModifiedFlag(1);
  m_redrawPending = true;
  int hw = 0, hh = 0;
  CBlock::HandleHalf(GetDC(), &hw, &hh);
  const GdiRectL r = NormalisedL({left, top, right, bottom});
  const GdiRect c = LogicalToClient({r.left - hw - 2, r.top - hh - 2, r.right + hw + 2, r.bottom + hh + 2});
  viewport()->update(c.left, c.top, c.right - c.left, c.bottom - c.top);
}

void CZdxViewWnd::ClientToLogical(GdiPoint* pts, int n) { GetDC()->DPtoLP(pts, n); }

GdiRect CZdxViewWnd::LogicalToClient(const GdiRectL& r) {
  GdiPoint p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  GetDC()->LPtoDP(p, 2);
  return Normalised({p[0].x, p[0].y, p[1].x, p[1].y});
}

void CZdxViewWnd::UpdateHandleExtent() {
  CBrenvikSettings& s = GetBrenvikSettings();
  const double h = s.general.handleSize;
  int x = int(std::lround(h * PixelsPerMmX()));
  int y = int(std::lround(h * PixelsPerMmY()));
  if (x <= 0) x = 1;
  if (y <= 0) y = 1;
  s.general.handleRect[0] = -x;
  s.general.handleRect[1] = -y;
  s.general.handleRect[2] = x;
  s.general.handleRect[3] = y;
  s.general.runtimeFlag = 0;
}

void CZdxViewWnd::OnReplot() {
  m_redrawPending = true;
  viewport()->update();
  OnUpdate(0, nullptr);
}

// ---- zoom -------------------------------------------------------------------

bool CZdxViewWnd::ZoomToRect(double zoom, const GdiRectL* rect) {
  m_redrawPending = true;
  const GdiSize client = ClientSize();
  GdiPoint c[2] = {{0, 0}, {client.cx, client.cy}};
  ClientToLogical(c, 2);
  const double cw = std::abs(double(c[1].x - c[0].x));
  const double ch = std::abs(double(c[1].y - c[0].y));
  GdiPoint target{std::min(c[0].x, c[1].x), std::max(c[0].y, c[1].y)};
  double z = zoom;
  if (rect) {
    const double rw = double(rect->right) - rect->left;
    const double rh = double(rect->bottom) - rect->top;
    const double fx = rw <= 10 ? 1.0 : std::abs(cw / rw);
    const double fy = std::abs(rh) <= 10 ? 1.0 : std::abs(ch / rh);
    z = std::min(fx, fy) * Zoom();
    if (z > 6.0) z = 6.0;
    target = {rect->left, rect->bottom};
  }
  if (!m_page) return true;
  const int w = m_page->Setup().printableWidth, h = m_page->Setup().printableHeight;
  if (z >= 0.1) {
    SetPageSize(w, h);
    SetScrollSizes(GDI_MM_LOMETRIC, w, h, z);
    ScrollToPosition(target);
    m_zoomArmed = false;
  } else {
    SetPageSize(w, h);
    m_zoomOutState = 2;
  }
  m_redrawPending = true;
  return true;
}

void CZdxViewWnd::ZoomToContents() {
  if (!m_page) return;
  GdiRectL u = m_page->GetLayersBoundingRect();
  if (u.right <= u.left || u.bottom <= u.top) u = {10, -40, 40, -10};
  const GdiSize client = ClientSize();
  GdiPoint c[2] = {{0, 0}, {client.cx, client.cy}};
  ClientToLogical(c, 2);
  const double cw = std::abs(double(c[1].x - c[0].x));
  const double ch = std::abs(double(c[1].y - c[0].y));
  const double rw = double(u.right) - u.left, rh = double(u.bottom) - u.top;
  const double fx = rw <= 10 ? 1.0 : std::abs(cw / rw);
  const double fy = std::abs(rh) <= 10 ? 1.0 : std::abs(ch / rh);
  double z = std::min(fx, fy) * Zoom();
  if (z > 6.0) z = 6.0;
  const int w = m_page->Setup().printableWidth, h = m_page->Setup().printableHeight;
  SetPageSize(w, h);
  SetScrollSizes(GDI_MM_LOMETRIC, w, h, z);
  ScrollToPosition({u.left, u.bottom});
  m_redrawPending = true;
}

void CZdxViewWnd::OnZoomIn() {
  if (!m_page || !m_page->GetLayerList()) return;
  m_redrawPending = true;
  if (!m_zoomArmed) {
    viewport()->setCursor(Qt::CrossCursor);
    m_zoomArmed = true;
    m_zoomOutState = 1;
    return;
  }
  viewport()->unsetCursor();
  GdiRect band = Normalised(m_rubberBand);
  m_rubberBand = {0, 0, 0, 0};
  GdiPoint p[2] = {{band.left, band.top}, {band.right, band.bottom}};
  ClientToLogical(p, 2);
  const GdiRectL r = NormalisedL({p[0].x, p[0].y, p[1].x, p[1].y});
  if (!m_axisZoom) {
    ZoomToRect(0, &r);
    m_zoomOutState = 1;
    return;
  }
  m_axisZoom = false;
  m_zoomArmed = false;
  ZoomAxesToRect(r);
}

void CZdxViewWnd::ZoomAxesToRect(const GdiRectL& r) {
  CLayerList* list = m_page ? m_page->GetLayerList() : nullptr;
  CLayer* current = list ? list->GetCurrent() : nullptr;
  GdiRectL i;
  if (!current || !IntersectL(LayerRectL(current), r, &i)) return;
  GdiDC* dc = GetDC();
  CUndoStack& undo = m_page->GetUndoStack();
  undo.AppendStart(LoadResString(10044).c_str());
  // x from the current diagram; y of every selected diagram the band
  // touches, each converted in its own data coordinates.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (BandToWorld(current, dc, i, &x0, &y0, &x1, &y1))
    SetAxisRange(current->AxisData(0), current->XScaleType(), x0, x1);
  for (CLayer* l : std::vector<CLayer*>(list->GetSelection())) {
    GdiRectL li;
    if (!IntersectL(LayerRectL(l), r, &li)) continue;
    if (BandToWorld(l, dc, li, &x0, &y0, &x1, &y1)) SetAxisRange(l->AxisData(1), l->YScaleType(), y0, y1);
    l->RecalcLayout();
  }
  // Diagrams that share the current one's x axis follow it.
  for (CLayer* l : list->Layers())
    if (l->AxisData(0) == current->AxisData(0)) l->RecalcLayout();
  const GdiRectL g = list->GetXAxisGroupRect(current);
  InvalidateLogicalRect(g.left, g.top, g.right, g.bottom);
  m_page->UpdateFields(3, 0);
  undo.AppendEnd();
  viewport()->update();
}

void CZdxViewWnd::OnZoomOut() {
  m_zoomArmed = false;
  m_rubberActive = false;
  m_redrawPending = true;
  if (!m_page) return;
  if (m_axisZoom) {
    m_axisZoom = false;
    CLayerList* list = m_page->GetLayerList();
    if (!list) return;
    // Every selected diagram's axes back to the data of all diagrams that
    // share them, as one undo step.
    m_page->GetUndoStack().AppendStart(LoadResString(10044).c_str());
    const GdiRectL u = list->GetContentsRect();
    m_page->UpdateFields(3, 0);
    m_page->GetUndoStack().AppendEnd();
    InvalidateLogicalRect(u.left, u.top, u.right, u.bottom);
    viewport()->update();
    return;
  }
  const int w = m_page->Setup().printableWidth, h = m_page->Setup().printableHeight;
  switch (m_zoomOutState) {
    case 1:
      SetPageSize(w, h);
      m_zoomOutState = 2;
      break;
    case 2:
      SetScrollSizes(GDI_MM_LOMETRIC, w, h, Zoom() * 0.5);
      m_zoomOutState = 3;
      break;
    default:
      SetScrollSizes(GDI_MM_LOMETRIC, w, h, 1.2);
      m_zoomOutState = 1;
      break;
  }
  viewport()->update();
}

void CZdxViewWnd::OnLayout() {
  CLayerList* list = m_page ? m_page->GetLayerList() : nullptr;
  CLayer* current = list ? list->GetCurrent() : nullptr;
  if (!current || RunLayoutSheet(list, current, m_page, 0) != 1) return;
  m_page->SetModifiedFlag(1);
  m_redrawPending = true;
  viewport()->update();
}

bool CZdxViewWnd::OnAxisRange(int id) {
  CLayerList* list = m_page ? m_page->GetLayerList() : nullptr;
  if (!list || id < 32942 || id > 32952) return false;
  switch (id) {
    case kvcmd::ID_TOOL_ZOOM_IN:  // Zoom In on the axes: the next drag picks the ranges
      m_zoomArmed = true;
      m_axisZoom = true;
      SetToolCursor();
      return true;
    case kvcmd::ID_TOOL_ZOOM_OUT:  // Zoom Out: every selected diagram to its data
      m_axisZoom = true;
      OnZoomOut();
      return true;
    default:
      m_zoomArmed = false;
      m_axisZoom = false;
      SetToolCursor();
      list->EditCycleLength(this, GetDC(), id);
      m_redrawPending = true;
      viewport()->update();
      return true;
  }
}

bool CZdxViewWnd::AxisRangeEnabled() const {
  CLayerList* list = m_page ? m_page->GetLayerList() : nullptr;
  CLayer* current = list ? list->GetCurrent() : nullptr;
  return current && !(GetLayerAttributes(*current) & 0x200);
}

// ---- the item lists' view interface ----------------------------------------

void CZdxViewWnd::InvalidateDeviceRect(const GdiRect& r) {
  const GdiRect n = Normalised(r);
  viewport()->update(n.left, n.top, n.right - n.left, n.bottom - n.top);
}

void CZdxViewWnd::SetCursor(ViewCursor c) {
  static const Qt::CursorShape shapes[] = {Qt::ArrowCursor, Qt::SizeAllCursor, Qt::SizeFDiagCursor,
                                           Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeVerCursor,
                                           Qt::CrossCursor};
  const int i = int(c);
  viewport()->setCursor(i >= 0 && i < 7 ? shapes[i] : Qt::ArrowCursor);
}

void CZdxViewWnd::SetToolCursor() {
  if (m_zoomArmed) {
    viewport()->setCursor(Qt::CrossCursor);
    return;
  }
  viewport()->unsetCursor();
}

void CZdxViewWnd::StartTimer5(int ms) { m_timer5.start(ms); }
void CZdxViewWnd::StopTimer5() { m_timer5.stop(); }

void CZdxViewWnd::SetStatusText(const std::string& position, const std::string& size) {
  // The position pane (the second) follows the mouse only while the
  // interpreter waits at its prompt; a running script owns the status bar.
  // The first pane keeps the selection's description.
  if (!g_atPrompt) return;
  const std::string text = size.empty() ? position : position + "   (" + size + ")";
  zdxapp::SetStatusText(nullptr, text.c_str(), nullptr);
}

void CZdxViewWnd::WarpCursor(GdiPoint device) { QCursor::setPos(viewport()->mapToGlobal(QPoint(device.x, device.y))); }
