// Page windows: the scaled view's fit, zoom and scroll numbers, the page
// view's back buffer, the tab frame, the template choice and the opening
// rules of the application.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMdiArea>
#include <QScrollBar>
#include <QToolTip>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>

#include "gui_test_app.h"
#include "diagram/axis_list.h"
#include "diagram/data_cursor.h"
#include "diagram/dataset.h"
#include "diagram/diagram_script.h"
#include "duv2a/duv2a.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "diagram/layer_tools.h"
#include "editors/sci_doc.h"
#include "shell/doc_templates.h"
#include "dialogs/shell_base.h"
#include "model/layer_combo_items.h"
#include "fc/fc_resource.h"
#include "model/app_services.h"
#include "lm_data/xy.h"
#include "diagram/axes.h"
#include "model/axis_data.h"
#include "diagram/axis_titles.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "shell/page_frame.h"
#include "shell/page_window.h"
#include "shell/view_commands.h"
#include "blocks/rect_block.h"
#include "diagram/layer_dlg.h"
#include "model/obj_property_sheet.h"
#include "model/options_file.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

namespace {

class PageWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override {
    char tmpl[] = "/tmp/kvpagesXXXXXX";
    dir_ = mkdtemp(tmpl);
    // New pages are A4 whatever printer a program started earlier in this
    // process read its defaults from.
    zdxapp::SetPageDefaults(PAGESETUP{});
  }
  // A document with n pages, the first one shown.
  static std::unique_ptr<CZdxDoc> NewDoc(int pages) {
    auto doc = std::make_unique<CZdxDoc>();
    doc->OnNewDocument();
    for (int i = 0; i < pages; ++i) doc->AddPage(doc->NewPageEntry(), true);
    doc->ShowPage(0);
    return doc;
  }
  // A view of 800 x 600 pixels at 4 pixels per millimetre, fitted.
  static std::unique_ptr<CZdxViewWnd> NewView(CZdxDoc* doc) {
    auto v = std::make_unique<CZdxViewWnd>(doc, doc->GetCurrentPage());
    v->SetScreenResolution(4.0, 4.0);
    v->resize(800, 600);
    v->show();
    QApplication::processEvents();
    v->OnInitialUpdate();
    return v;
  }
  // Every pixel of the view's back buffer (colour only), row by row.
  static std::vector<GdiColor> BufferPixels(CZdxViewWnd* v) {
    const double ratio = v->devicePixelRatioF();
    const int bw = int(std::lround(v->viewport()->width() * ratio));
    const int bh = int(std::lround(v->viewport()->height() * ratio));
    std::vector<GdiColor> px;
    px.reserve(size_t(bw) * size_t(bh));
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) px.push_back(v->BufferPixel(x, y) & 0xFFFFFF);
    return px;
  }
  // Pixels of BufferPixels written as a PNG to the file an environment
  // variable names, for looking at them.
  static void SavePixelsIfAsked(const char* variable, const std::vector<GdiColor>& px, int bw, int bh) {
    const char* png = std::getenv(variable);
    if (!png) return;
    QImage img(bw, bh, QImage::Format_RGB32);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) img.setPixel(x, y, 0xFF000000u | px[size_t(y) * size_t(bw) + size_t(x)]);
    img.save(png);
  }
  std::string dir_;
};

TEST_F(PageWindows, FitIsCentredAt91Percent) {
  auto doc = NewDoc(1);
  auto v = NewView(doc.get());
  // Client 2000 x 1500 logical units against the printable 1974 x 2842.
  const double fit = std::min(1500.0 / 2842, 2000.0 / 1974) * 0.91;
  EXPECT_EQ(kFitMapMode, v->MapMode());
  EXPECT_NEAR(fit, v->Zoom(), 1e-9);
  EXPECT_EQ(379, v->TotalDeviceSize().cx);
  EXPECT_EQ(546, v->TotalDeviceSize().cy);
  GdiPoint corners[2] = {{0, 0}, {1974, -2842}};
  v->GetDC()->LPtoDP(corners, 2);
  EXPECT_EQ((GdiPoint{210, 27}), corners[0]);
  EXPECT_NEAR(210 + 379, corners[1].x, 1);
  EXPECT_NEAR(27 + 546, corners[1].y, 1);
  // A resize refits.
  v->resize(400, 600);
  QApplication::processEvents();
  EXPECT_NEAR(std::min(1500.0 / 2842, 1000.0 / 1974) * 0.91, v->Zoom(), 1e-9);
}

TEST_F(PageWindows, ZoomOutCyclesAndLimits) {
  auto doc = NewDoc(1);
  auto v = NewView(doc.get());
  const double fit = v->Zoom();
  v->OnZoomOut();  // state 1: fit
  EXPECT_EQ(kFitMapMode, v->MapMode());
  EXPECT_EQ(2, v->ZoomOutState());
  v->OnZoomOut();  // half the previous zoom
  EXPECT_EQ(GDI_MM_LOMETRIC, v->MapMode());
  EXPECT_NEAR(fit * 0.5, v->Zoom(), 1e-12);
  v->OnZoomOut();  // 1.2
  EXPECT_DOUBLE_EQ(1.2, v->Zoom());
  EXPECT_EQ(1, v->ZoomOutState());
  v->OnZoomOut();
  EXPECT_EQ(kFitMapMode, v->MapMode());
  // A script zoom of 5 % gives fit; a tiny rectangle stops at 6.0.
  v->ZoomToRect(2.0, nullptr);
  EXPECT_DOUBLE_EQ(2.0, v->Zoom());
  v->ZoomToRect(0.05, nullptr);
  EXPECT_EQ(kFitMapMode, v->MapMode());
  EXPECT_EQ(2, v->ZoomOutState());
  const GdiRectL tiny{500, -520, 520, -500};
  v->ZoomToRect(0, &tiny);
  EXPECT_DOUBLE_EQ(6.0, v->Zoom());
  // A rectangle thinner than 11 units on both axes keeps the zoom.
  v->SetPageSize(1974, 2842);
  const double before = v->Zoom();
  const GdiRectL thin{500, -505, 505, -500};
  v->ZoomToRect(0, &thin);
  EXPECT_DOUBLE_EQ(before, v->Zoom());
}

TEST_F(PageWindows, RubberBandIsNormalised) {
  auto doc = NewDoc(1);
  auto v = NewView(doc.get());
  double zooms[2];
  GdiPoint pos[2];
  const GdiRect bands[2] = {{300, 100, 400, 180}, {400, 180, 300, 100}};
  for (int i = 0; i < 2; ++i) {
    v->SetPageSize(1974, 2842);
    v->OnZoomIn();
    ASSERT_TRUE(v->ZoomArmed());
    v->SetRubberBand(bands[i]);
    v->OnZoomIn();
    EXPECT_FALSE(v->ZoomArmed());
    zooms[i] = v->Zoom();
    pos[i] = {v->horizontalScrollBar()->value(), v->verticalScrollBar()->value()};
  }
  EXPECT_DOUBLE_EQ(zooms[0], zooms[1]);
  EXPECT_EQ(pos[0], pos[1]);
  // 100 x 80 pixels of a fitted page: the window holds 8 band widths and 7.5 band heights.
  EXPECT_NEAR(v->Zoom() / 7.5, std::min(1500.0 / 2842, 2000.0 / 1974) * 0.91, 0.02);
  // The band's upper-left corner lies at the window's upper-left corner.
  EXPECT_GT(pos[0].x, 0);
  EXPECT_GT(pos[0].y, 0);
}

TEST_F(PageWindows, WheelScrollsLinesNeverMoreThanAPage) {
  auto doc = NewDoc(1);
  auto v = NewView(doc.get());
  v->SetScrollSizes(GDI_MM_LOMETRIC, 1974, 2842, 2.0);
  QApplication::processEvents();
  const int line = v->LineScrollSize().cy, page = v->PageScrollSize().cy;
  ASSERT_GT(line, 0);
  EXPECT_EQ(v->TotalDeviceSize().cy / 10, page);
  EXPECT_EQ(page / 10, line);
  QScrollBar* bar = v->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 3 * page);
  EXPECT_TRUE(v->DoMouseWheel(Qt::NoModifier, -120, 3));
  EXPECT_EQ(3 * line, bar->value());
  EXPECT_TRUE(v->DoMouseWheel(Qt::NoModifier, -120, 100));
  EXPECT_EQ(3 * line + page, bar->value());
  EXPECT_TRUE(v->DoMouseWheel(Qt::NoModifier, 120, 3));
  EXPECT_EQ(page, bar->value());
  EXPECT_FALSE(v->DoMouseWheel(Qt::ShiftModifier, -120, 3));
  EXPECT_FALSE(v->DoMouseWheel(Qt::ControlModifier, -120, 3));
  EXPECT_EQ(page, bar->value());
  // Scroll actions: lines, pages, ends; clamped to the range.
  v->OnScroll(SB_VERT, SB_TOP, 0);
  EXPECT_EQ(0, bar->value());
  v->OnScroll(SB_VERT, SB_LINEUP, 0);
  EXPECT_EQ(0, bar->value());
  v->OnScroll(SB_VERT, SB_PAGEDOWN, 0);
  EXPECT_EQ(page, bar->value());
  v->OnScroll(SB_VERT, SB_BOTTOM, 0);
  EXPECT_EQ(bar->maximum(), bar->value());
  v->OnScroll(SB_VERT, SB_LINEDOWN, 0);
  EXPECT_EQ(bar->maximum(), bar->value());
}

TEST_F(PageWindows, BackBufferRendersOnlyWhenPending) {
  auto doc = NewDoc(2);
  auto v = NewView(doc.get());
  EXPECT_FALSE(v->HasBackBuffer());
  v->OnActivateView(true);
  EXPECT_EQ(v.get(), GetActivePageView());
  EXPECT_EQ(doc.get(), GetActivePageDocument());
  ASSERT_TRUE(v->HasBackBuffer());
  EXPECT_TRUE(v->IsRedrawBufferSet());
  // (Shown before activation, the view drew straight to the window.)
  const int base = v->RenderCount();
  v->viewport()->repaint();
  EXPECT_EQ(base + 1, v->RenderCount());
  EXPECT_FALSE(v->IsRedrawBufferSet());
  // Copies only: a hint-0 update shows the old picture.
  v->OnUpdate(0, nullptr);
  v->viewport()->repaint();
  EXPECT_EQ(base + 1, v->RenderCount());
  // A page change renders once.
  doc->GetCurrentPage()->SetModifiedFlag(1);
  EXPECT_TRUE(v->IsRedrawBufferSet());
  v->viewport()->repaint();
  v->viewport()->repaint();
  EXPECT_EQ(base + 2, v->RenderCount());
  // The paper is on the buffer: its centre differs from the margin's line.
  GdiPoint centre{987, -1421};
  v->GetDC()->LPtoDP(&centre, 1);
  EXPECT_EQ(0xFFFFFFu, v->BufferPixel(centre.x, centre.y) & 0xFFFFFF);
  // Deactivation frees the buffer; reactivation renders once before the copy.
  v->OnActivateView(false);
  EXPECT_FALSE(v->HasBackBuffer());
  EXPECT_TRUE(v->IsRedrawBufferSet());
  v->OnActivateView(true);
  v->viewport()->repaint();
  v->viewport()->repaint();
  EXPECT_EQ(base + 3, v->RenderCount());
  // Scrolling and zooming set redraw pending.
  v->SetScrollSizes(GDI_MM_LOMETRIC, 1974, 2842, 2.0);
  EXPECT_TRUE(v->IsRedrawBufferSet());
  v->viewport()->repaint();
  v->OnScroll(SB_VERT, SB_LINEDOWN, 0);
  EXPECT_TRUE(v->IsRedrawBufferSet());
  // Painting left the page layer's stored style as it was.
  const uint32_t flags = doc->GetCurrentPage()->PaperStyle().styleFlags;
  v->viewport()->repaint();
  EXPECT_EQ(flags, doc->GetCurrentPage()->PaperStyle().styleFlags);
  v.reset();
  EXPECT_EQ(nullptr, GetActivePageView());
}

TEST_F(PageWindows, EveryNewSizeIsPaintedWhole) {
  auto doc = NewDoc(1);
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  for (QSize size : {QSize(400, 300), QSize(1200, 900), QSize(700, 1000)}) {
    v->resize(size);
    QApplication::processEvents();
    // What the window shows, read back: the fitted page lies inside a
    // margin of window colour, so the whole outer ring of pixels is white
    // when the picture covers the window, and dark where it does not.
    const QImage shot = v->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), v->viewport()->size() * v->devicePixelRatio());
    int unpainted = 0;
    for (int x = 0; x < shot.width(); ++x)
      unpainted += (shot.pixel(x, 0) & 0xFFFFFF) != 0xFFFFFF || (shot.pixel(x, shot.height() - 1) & 0xFFFFFF) != 0xFFFFFF;
    for (int y = 0; y < shot.height(); ++y)
      unpainted += (shot.pixel(0, y) & 0xFFFFFF) != 0xFFFFFF || (shot.pixel(shot.width() - 1, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(unpainted, 0) << size.width() << "x" << size.height();
    if (const char* png = std::getenv("KV_RESIZE_SHOT"))
      shot.save(QString::fromStdString(std::string(png) + std::to_string(size.width()) + ".png"));
    // The page is fitted to the new size again.
    GdiPoint centre{987, -1421};
    v->GetDC()->LPtoDP(&centre, 1);
    EXPECT_NEAR(centre.x, v->viewport()->width() / 2, 2);
  }
}

TEST_F(PageWindows, FrameTabsFollowTheDocument) {
  auto doc = NewDoc(3);
  QMdiArea area;
  area.resize(900, 700);
  area.show();
  auto* frame = new CZdFrame(doc.get());
  area.addSubWindow(frame);
  frame->ActivateFrame(1);
  QApplication::processEvents();
  ASSERT_EQ(3, frame->Tabs()->count());
  EXPECT_EQ("1: Page 1", frame->Tabs()->tabText(0).toStdString());
  EXPECT_EQ("3: Page 3", frame->Tabs()->tabText(2).toStdString());
  frame->Tabs()->setCurrentIndex(2);
  EXPECT_EQ(2, doc->SelectedTab());
  EXPECT_EQ(doc->Entry(2).page, doc->GetCurrentPage());
  ASSERT_NE(nullptr, frame->GetActiveView());
  EXPECT_EQ(doc->GetCurrentPage(), frame->GetActiveView()->GetPage());
  // A script adds a page: the next sync shows its tab.
  doc->AddPage(doc->NewPageEntry(), true);
  frame->SyncWithDocument();
  EXPECT_EQ(4, frame->Tabs()->count());
  // A write-protected document ignores the right click.
  doc->SetWriteProtected(true);
  frame->OnTabRightClick(frame->Tabs()->tabRect(0).center(), QPoint(0, 0));
  EXPECT_EQ(2, doc->SelectedTab());
  doc->SetWriteProtected(false);
  // A right click on another tab makes it current first.
  frame->OnTabRightClick(frame->Tabs()->tabRect(0).center(), QPoint(0, 0));
  EXPECT_EQ(0, doc->SelectedTab());
  EXPECT_EQ(0, frame->Tabs()->currentIndex());
  // A maximised frame makes the next one maximised.
  frame->showMaximized();
  QApplication::processEvents();
  EXPECT_EQ(3, CZdFrame::LastShowState());
  auto doc2 = NewDoc(1);
  auto* frame2 = new CZdFrame(doc2.get());
  area.addSubWindow(frame2);
  frame2->ActivateFrame(-1);
  QApplication::processEvents();
  EXPECT_TRUE(frame2->isMaximized());
  frame2->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(1, CZdFrame::LastShowState());
  delete frame2;
  delete frame;
}

// A diagram of y = x for x = 0 .. 10 on the page, filled with `fill`
// (0: no fill), selected alone.
CLayer* AddDiagram(CDocPage* page, uint32_t fill) {
  auto* l = new CLayer(GetBrenvikSettings().DefaultLayer());
  l->SetRect(GdiRect{500, -1500, 1200, -500});
  if (fill) {
    l->BlockPart().m_style.styleFlags = 4;  // filled, no frame line
    l->BlockPart().m_style.fillColor = fill;
  }
  page->GetLayerList()->AddLayer(l);
  double x[12], y[12];
  for (int i = 0; i <= 10; ++i) x[i + 1] = y[i + 1] = i;
  auto* ds = new diagram::CXYDataSet();
  EXPECT_TRUE(ds->CreateData("line", x, y, 11, 10));
  l->DataSets().AddDataSet(ds, 1);
  ds->Release();
  l->DataSets().DeselectAll(nullptr, 0, 0);
  l->RecalcLayout();
  return l;
}

// The client pixel of a data point of the diagram.
GdiPoint DataToClient(CZdxViewWnd* v, CLayer* l, double wx, double wy) {
  HANDL gc = l->SetupGraphics(v->GetDC());
  GdiPoint p{0, 0};
  G_WCtoLC(gc, wx, wy, &p);
  l->ReleaseGraphics();
  v->GetDC()->LPtoDP(&p, 1);
  return p;
}

TEST_F(PageWindows, AxisZoomTakesTheBandsRangesAndZoomOutRescales) {
  stg::StoragePtr root;
  ASSERT_TRUE(stg::succeeded(stg::create_file(dir_ + "/axis.zdx",
                                              stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE,
                                              512, &root)));
  auto doc = NewDoc(1);
  doc->SetRootStorage(root);
  CDocPage* page = doc->GetCurrentPage();
  CLayer* l = AddDiagram(page, 0);
  auto v = NewView(doc.get());
  // Without a page nothing happens; the commands need a diagram.
  EXPECT_TRUE(v->AxisRangeEnabled());
  ASSERT_TRUE(v->OnAxisRange(32951));
  EXPECT_TRUE(v->ZoomArmed());
  EXPECT_TRUE(v->AxisZoomArmed());
  const GdiPoint a = DataToClient(v.get(), l, 2.0, 3.0), b = DataToClient(v.get(), l, 6.0, 7.0);
  v->SetRubberBand({a.x, a.y, b.x, b.y});
  v->OnZoomIn();
  EXPECT_FALSE(v->ZoomArmed());
  EXPECT_FALSE(v->AxisZoomArmed());
  const AXISRANGE& x = l->AxisData(0)->range;
  const AXISRANGE& y = l->AxisData(1)->range;
  // The auto axes round outward to their ticks: within a tick of the band.
  EXPECT_NEAR(2.0, x.minimum, 1.0);
  EXPECT_NEAR(6.0, x.maximum, 1.0);
  EXPECT_NEAR(3.0, y.minimum, 1.0);
  EXPECT_NEAR(7.0, y.maximum, 1.0);
  EXPECT_LT(x.maximum - x.minimum, 6.0);
  EXPECT_EQ("Edit Axis Scaling", page->GetUndoStack().GetUndoName());
  // A band beside the diagram changes nothing.
  const double before = x.minimum;
  v->OnAxisRange(32951);
  v->SetRubberBand({0, 0, 3, 3});
  v->OnZoomIn();
  EXPECT_EQ(before, x.minimum);
  // 32952: the axes back to the data.
  v->OnAxisRange(32952);
  EXPECT_LE(x.minimum, 0.0);
  EXPECT_GE(x.maximum, 10.0);
  EXPECT_LE(y.minimum, 0.0);
  EXPECT_GE(y.maximum, 10.0);
  // Undo brings the zoomed ranges back.
  page->GetUndoStack().Undo();
  EXPECT_LT(x.maximum - x.minimum, 6.0);
  // The other axis commands disarm a zoom.
  v->OnAxisRange(32951);
  v->OnAxisRange(32942);
  EXPECT_FALSE(v->ZoomArmed());
  EXPECT_FALSE(v->AxisZoomArmed());
  v.reset();
  doc.reset();
}

// Pixels of the view's buffer inside a client rectangle that pass a test.
template <class Test>
int CountPixels(CZdxViewWnd* v, GdiRect r, Test test) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += test(v->BufferPixel(x, y) & 0xFFFFFF) ? 1 : 0;
  return n;
}

// The selection handles' blue (in either byte order), away from the
// margin frame's magenta.
bool IsBlue(uint32_t c) {
  const uint32_t lo = c & 0xFF, mid = (c >> 8) & 0xFF, hi = (c >> 16) & 0xFF;
  return mid < 100 && ((hi > 180 && lo < 100) || (lo > 180 && hi < 100));
}

TEST_F(PageWindows, LinkedPageLiesUnderThePageWithoutMarks) {
  stg::StoragePtr root;
  ASSERT_TRUE(stg::succeeded(stg::create_file(dir_ + "/linked.zdx",
                                              stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE,
                                              512, &root)));
  auto doc = NewDoc(2);
  doc->SetRootStorage(root);
  CDocPage* under = doc->GetCurrentPage();
  CLayer* l = AddDiagram(under, 0x00C000);  // selected on its own page
  doc->ShowPage(1);
  CDocPage* top = doc->GetCurrentPage();
  ASSERT_NE(under, top);
  top->GetLayerList()->DeselectAll(nullptr);
  top->m_linkedPageName = doc->Entry(0).name;
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  const GdiRect area = v->LogicalToClient({l->GetRect().left, l->GetRect().top, l->GetRect().right,
                                           l->GetRect().bottom});
  const int all = (area.right - area.left) * (area.bottom - area.top);
  ASSERT_GT(all, 100);
  // The linked diagram's fill shows under the page; no handle of it does.
  EXPECT_GT(CountPixels(v.get(), area, [](uint32_t c) { return c == 0x00C000; }), all / 3);
  const GdiRect client{0, 0, 800, 600};
  EXPECT_EQ(0, CountPixels(v.get(), client, IsBlue));
  // On its own page the selected diagram shows its handles.
  v.reset();
  doc->ShowPage(0);
  auto own = NewView(doc.get());
  own->OnActivateView(true);
  own->viewport()->repaint();
  EXPECT_GT(CountPixels(own.get(), client, IsBlue), 8);
  own.reset();
  doc.reset();
}

// A mouse event at a client point of the view's viewport.
void Mouse(CZdxViewWnd* v, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(at), QPointF(v->viewport()->mapToGlobal(at)), button, held, mods);
  QApplication::sendEvent(v->viewport(), &e);
}

QPoint ClientOf(CZdxViewWnd* v, int x, int y) {
  GdiPoint p{x, y};
  v->GetDC()->LPtoDP(&p, 1);
  return QPoint(p.x, p.y);
}

TEST_F(PageWindows, MouseAndKeysReachTheDiagramTools) {
  stg::StoragePtr root;
  ASSERT_TRUE(stg::succeeded(stg::create_file(dir_ + "/tools.zdx",
                                              stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE,
                                              512, &root)));
  auto doc = NewDoc(1);
  doc->SetRootStorage(root);
  CDocPage* page = doc->GetCurrentPage();
  CLayer* l = AddDiagram(page, 0);
  CLayerList* list = page->GetLayerList();
  list->DeselectAll(nullptr);
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  // A click on the diagram's left border (away from its handles) selects it.
  const QPoint edge = ClientOf(v.get(), 500, -1250);
  Mouse(v.get(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(l, list->GetCurrent());
  // A drag beyond the threshold moves it; the move is one undo step.
  const GdiRect before = l->GetRect();
  Mouse(v.get(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
  for (int dx = 10; dx <= 60; dx += 10)
    Mouse(v.get(), QEvent::MouseMove, edge + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseButtonRelease, edge + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_GT(l->GetRect().left, before.left + 100);
  EXPECT_EQ(l->GetRect().right - l->GetRect().left, before.right - before.left);
  EXPECT_FALSE(page->GetUndoStack().GetUndoName().empty());
  page->GetUndoStack().Undo();
  l->RecalcLayout();
  EXPECT_EQ(before.left, l->GetRect().left);
  // Tab walks to the next diagram (the page's background one).
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(v.get(), &tab);
  EXPECT_NE(l, list->GetCurrent());
  // On a write-protected page a click selects nothing.
  list->DeselectAll(nullptr);
  doc->SetWriteProtected(true);
  Mouse(v.get(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(nullptr, list->GetCurrent());
  doc->SetWriteProtected(false);
  // An axis zoom drag that ends outside the window still applies.
  v->OnAxisRange(32951);
  const QPoint a = ClientOf(v.get(), 700, -1300);
  Mouse(v.get(), QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseMove, a + QPoint(60, -60), Qt::NoButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseButtonRelease, QPoint(5000, -5000), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(v->ZoomArmed());
  v.reset();
  doc.reset();
}

// While a diagram is dragged the page's layer list leaves it out of a
// render of the page; its dotted frame is put back on the new picture, so
// that the next step of the drag erases it rather than leaving a copy.
TEST_F(PageWindows, ADraggedDiagramShowsAsItsFrameOnly) {
  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  AddDiagram(page, 0x00B000);
  CLayerList* list = page->GetLayerList();
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  const double ratio = v->devicePixelRatioF();
  auto pixel = [&](QPoint p) {
    return v->BufferPixel(int(std::lround(p.x() * ratio)), int(std::lround(p.y() * ratio))) & 0xFFFFFF;
  };
  const QPoint centre = ClientOf(v.get(), 850, -1000);
  const GdiColor filled = pixel(centre);
  EXPECT_NE(0xFFFFFFu, filled);
  const char* png = std::getenv("KV_DRAG_PNG");  // pictures before, during and after the drag
  if (png) v->viewport()->grab().save(QString(png) + ".before.png");
  // Press on the left border and drag (Control: no grid snapping).
  const QPoint edge = ClientOf(v.get(), 500, -1250);
  Mouse(v.get(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
  for (int dx = 10; dx <= 60; dx += 10)
    Mouse(v.get(), QEvent::MouseMove, edge + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(2, list->mode);
  EXPECT_EQ(1, list->tracking);
  // A render in the middle of the drag: the diagram is gone from where it
  // was, and its frame stands at the place it has been dragged to.
  v->SetRedrawBuffer(1);
  v->viewport()->repaint();
  EXPECT_EQ(0xFFFFFFu, pixel(centre));
  const QPoint top = ClientOf(v.get(), 500, -500), bottom = ClientOf(v.get(), 500, -1500);
  int frame = 0;
  for (int y = top.y() + 3; y < bottom.y() - 3; ++y)
    for (int x = edge.x() + 58; x <= edge.x() + 62; ++x) frame += pixel(QPoint(x, y)) != 0xFFFFFFu;
  EXPECT_GT(frame, (bottom.y() - top.y()) / 4);
  if (png) v->viewport()->grab().save(QString(png) + ".during.png");
  Mouse(v.get(), QEvent::MouseButtonRelease, edge + QPoint(60, 0), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  EXPECT_EQ(0, list->mode);
  v->viewport()->repaint();
  // Dropped: drawn again, at its new place.
  EXPECT_EQ(filled, pixel(centre + QPoint(60, 0)));
  if (png) v->viewport()->grab().save(QString(png) + ".after.png");
  v.reset();
  doc.reset();
}

// A diagram resized by a corner handle in the view is laid out again for
// its new rectangle: its axes, tick labels and titles stand where a fresh
// layout of that rectangle puts them (as after a size set by a script),
// not where they stood before the drag.
TEST_F(PageWindows, AHandleResizeLaysTheDiagramOutAgain) {
  const struct {
    const char* name;
    int handleX, handleY;  // the dragged corner, 0.1 mm
    QPoint by;             // the drag, client pixels
  } cases[] = {
      {"lower right larger", 1200, -1500, QPoint(80, 60)},
      {"upper left smaller", 500, -500, QPoint(60, 50)},
      {"lower left wider", 500, -1500, QPoint(-70, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = NewDoc(1);
    CDocPage* page = doc->GetCurrentPage();
    CLayer* l = AddDiagram(page, 0);
    CAxisList& axes = l->GetAxisList();
    ASSERT_NE(nullptr, axes.GetYTitle());
    axes.GetXTitle()->SetText("time in seconds");
    axes.GetYTitle()->SetText("height");
    auto v = NewView(doc.get());
    v->OnActivateView(true);
    v->viewport()->repaint();  // the diagram's context now lives on the view's device
    l->RecalcLayout();
    auto rects = [&] {
      std::vector<GdiRectL> r;
      for (CBlock* b : axes.Items()) r.push_back(b->GetRect());
      return r;
    };
    const std::vector<GdiRectL> before = rects();
    const GdiRect old = l->GetRect();
    // Drag the corner handle (Control: no grid snapping).
    const QPoint corner = ClientOf(v.get(), c.handleX, c.handleY);
    Mouse(v.get(), QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    for (int k = 1; k <= 4; ++k)
      Mouse(v.get(), QEvent::MouseMove, corner + c.by * k / 4, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    Mouse(v.get(), QEvent::MouseButtonRelease, corner + c.by, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    const GdiRect now = l->GetRect();
    ASSERT_NE(old.right - old.left, now.right - now.left) << "the drag did not resize the diagram";
    const std::vector<GdiRectL> after = rects();
    EXPECT_NE(before, after);
    // A fresh layout of the new rectangle, on a new context of the same device.
    l->ReleaseGraphics();
    ASSERT_NE(0, l->SetupGraphics(v->GetDC()));
    l->RecalcLayout();
    const std::vector<GdiRectL> fresh = rects();
    ASSERT_EQ(fresh.size(), after.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(fresh[i].left, after[i].left) << "axis block " << i;
      EXPECT_EQ(fresh[i].top, after[i].top) << "axis block " << i;
      EXPECT_EQ(fresh[i].right, after[i].right) << "axis block " << i;
      EXPECT_EQ(fresh[i].bottom, after[i].bottom) << "axis block " << i;
    }
    // The y axis spans the new height.
    const GdiRectL y = axes.GetYAxis()->GetRect();
    EXPECT_LE(std::abs(std::abs(y.bottom - y.top) - std::abs(now.bottom - now.top)),
              std::abs(now.bottom - now.top) / 5);
    v.reset();
    doc.reset();
  }
}

// The tools' XOR bands land on the back buffer at any device pixel ratio
// (CTest runs this once more with QT_SCALE_FACTOR=2): drawn, the band's
// pixels change where the band lies and nowhere else; drawn again, the
// buffer is as it was.
TEST_F(PageWindows, ToolBandsShowOnTheBufferAtAnyPixelRatio) {
  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  AddDiagram(page, 0);
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  const double ratio = v->devicePixelRatioF();
  const int bw = int(std::lround(v->viewport()->width() * ratio));
  const int bh = int(std::lround(v->viewport()->height() * ratio));
  auto snapshot = [&] { return BufferPixels(v.get()); };
  const std::vector<GdiColor> before = snapshot();
  CLayerTools& t = LayerToolsOf(page->GetLayerList());
  // A band over the diagram's lower left part, in page units.
  t.bandKind = 1;
  t.bandStart = {600, -1400};
  t.bandEnd = {1000, -800};
  t.DrawBand(v->ToolDC());
  v->viewport()->repaint();
  const std::vector<GdiColor> shown = snapshot();
  GdiPoint c[2] = {t.bandStart, t.bandEnd};
  v->GetDC()->LPtoDP(c, 2);
  const QRect band = QRect(QPoint(int(std::min(c[0].x, c[1].x) * ratio), int(std::min(c[0].y, c[1].y) * ratio)),
                           QPoint(int(std::max(c[0].x, c[1].x) * ratio), int(std::max(c[0].y, c[1].y) * ratio)))
                         .adjusted(-2, -2, 2, 2);
  int changed = 0, outside = 0, onLeftEdge = 0;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      const size_t i = size_t(y) * size_t(bw) + size_t(x);
      if (before[i] == shown[i]) continue;
      ++changed;
      if (!band.contains(x, y)) ++outside;
      if (std::abs(x - (band.left() + 2)) <= 2 && y > band.top() + 4 && y < band.bottom() - 4) ++onLeftEdge;
    }
  SavePixelsIfAsked("KV_BAND_PNG", shown, bw, bh);
  EXPECT_GT(onLeftEdge, int(band.height() / 4));
  EXPECT_GT(changed, 0);
  EXPECT_EQ(0, outside);
  // Erased, the buffer is as before, also across a render of the page.
  t.DrawBand(v->ToolDC());
  v->viewport()->repaint();
  EXPECT_TRUE(before == snapshot());
  v.reset();
  doc.reset();
}

// A clip rectangle the tools give in client pixels clips the same part of
// the window on the buffer at any pixel ratio (run again with
// QT_SCALE_FACTOR=2): a fill over the whole page, clipped to a client
// rectangle, changes the buffer inside that rectangle only, all of it.
TEST_F(PageWindows, ToolBandsKeepTheirClientClipAtAnyPixelRatio) {
  auto doc = NewDoc(1);
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  const double ratio = v->devicePixelRatioF();
  GdiDC* dc = v->ToolDC();
  const GdiRect clip{100, 80, 300, 200};  // client pixels
  const int level = dc->SaveDC();
  dc->SelectClipRect(&clip);
  const GdiBrush old = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0x00FF00, 0});
  dc->SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
  dc->Rectangle(-100000, 100000, 100000, -100000);
  dc->SelectBrush(old);
  dc->RestoreDC(level);
  v->viewport()->repaint();
  const int bw = int(std::lround(v->viewport()->width() * ratio));
  const int bh = int(std::lround(v->viewport()->height() * ratio));
  const QRect inside(QPoint(int(clip.left * ratio), int(clip.top * ratio)),
                     QPoint(int(clip.right * ratio) - 1, int(clip.bottom * ratio) - 1));
  int green = 0, outside = 0;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      if ((v->BufferPixel(x, y) & 0xFFFFFF) != 0x00FF00) continue;
      ++green;
      if (!inside.contains(x, y)) ++outside;
    }
  EXPECT_EQ(0, outside);
  EXPECT_EQ(inside.width() * inside.height(), green);
  v.reset();
  doc.reset();
}

// The tools' mouse position reaches the second status pane only while the
// interpreter waits at its prompt; the first pane keeps its description.
TEST_F(PageWindows, PositionPaneOnlyAtThePrompt) {
  auto doc = NewDoc(1);
  auto v = NewView(doc.get());
  std::map<int, std::string> panes;
  zdxapp::SetStatusSink([&](int pane, const std::string& text) { panes[pane] = text; });
  const int saved = g_atPrompt;
  g_atPrompt = 0;
  v->SetStatusText("12.5, 3.0", "");
  EXPECT_TRUE(panes.empty());
  g_atPrompt = 1;
  v->SetStatusText("12.5, 3.0", "");
  EXPECT_EQ("12.5, 3.0", panes[1]);
  v->SetStatusText("1.0, 2.0", "4.0 x 5.0");
  EXPECT_EQ("1.0, 2.0   (4.0 x 5.0)", panes[1]);
  EXPECT_EQ(0u, panes.count(0));
  g_atPrompt = saved;
  zdxapp::SetStatusSink(nullptr);
}

// A diagram taken out of the selection with Shift loses its marks on the
// screen at once: the buffer then shows what a fresh render of the page
// shows, with marks only on the diagram still selected.
TEST_F(PageWindows, ShiftClickDeselectsADiagramAndItsMarks) {
  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  CLayer* a = AddDiagram(page, 0);
  CLayer* b = AddDiagram(page, 0);
  b->SetRect(GdiRect{1400, -1500, 1900, -500});
  b->RecalcLayout();
  CLayerList* list = page->GetLayerList();
  list->DeselectAll(nullptr);
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  const double ratio = v->devicePixelRatioF();
  const int bw = int(std::lround(v->viewport()->width() * ratio));
  const int bh = int(std::lround(v->viewport()->height() * ratio));
  auto snapshot = [&] { return BufferPixels(v.get()); };
  auto click = [&](QPoint at, Qt::KeyboardModifiers mods) {
    Mouse(v.get(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    Mouse(v.get(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
    v->viewport()->repaint();
  };
  // The marks of a diagram: red pixels around its upper left corner.
  auto marked = [&](CLayer* l) {
    const QPoint c = ClientOf(v.get(), l->GetRect().left, l->GetRect().top);
    int red = 0;
    for (int y = int((c.y() - 8) * ratio); y <= int((c.y() + 8) * ratio); ++y)
      for (int x = int((c.x() - 8) * ratio); x <= int((c.x() + 8) * ratio); ++x)
        if ((v->BufferPixel(x, y) & 0xFFFFFF) == 0x0000FF || (v->BufferPixel(x, y) & 0xFFFFFF) == 0xFF0000) ++red;
    return red;
  };
  const int bare = marked(a);
  // Clicks inside the diagrams, away from their borders and data.
  click(ClientOf(v.get(), 650, -700), Qt::NoModifier);
  EXPECT_GT(marked(a), bare + 8);
  click(ClientOf(v.get(), 1550, -700), Qt::ShiftModifier);
  ASSERT_TRUE(list->IsSelected(a));
  ASSERT_TRUE(list->IsSelected(b));
  EXPECT_GT(marked(a), bare + 8);
  EXPECT_GT(marked(b), bare + 8);
  // Shift and a click on the selected first diagram takes it out, with its
  // datasets' selection (the list's deselection of a diagram clears it); the
  // diagram left keeps its own.
  a->DataSets().SelectDataSet(a->DataSets().Items().front(), nullptr, 0, 0);
  b->DataSets().SelectDataSet(b->DataSets().Items().front(), nullptr, 0, 0);
  v->OnReplot();
  v->viewport()->repaint();
  click(ClientOf(v.get(), 650, -700), Qt::ShiftModifier);
  EXPECT_FALSE(list->IsSelected(a));
  EXPECT_EQ(nullptr, a->DataSets().GetSelected());
  EXPECT_NE(nullptr, b->DataSets().GetSelected());
  EXPECT_EQ(b, list->GetCurrent());
  EXPECT_EQ(b, LayerToolsOf(list).Current());
  EXPECT_EQ(bare, marked(a));
  EXPECT_GT(marked(b), bare + 8);
  const std::vector<GdiColor> shown = snapshot();
  SavePixelsIfAsked("KV_MARKS_PNG", shown, bw, bh);
  v->OnReplot();
  v->viewport()->repaint();
  EXPECT_TRUE(shown == snapshot());
  v.reset();
  doc.reset();
}

// Blocks drawn with the tool bar are reached again with the mouse: after a
// click beside the paper, a click on a block selects it and makes its
// diagram current, whether it lies in a diagram or on the Background
// layer; a block of the current layer is reached even under a diagram. A
// double click opens the block's own dialog, and the Multi-Select band
// picks blocks of the current diagram.
TEST_F(PageWindows, DrawnBlocksAreSelectedAgainByTheMouse) {
  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  CLayer* diagram = AddDiagram(page, 0);  // 500, -1500 to 1200, -500
  CLayerList* list = page->GetLayerList();
  CLayer* background = list->Layers().front();
  ASSERT_NE(background, diagram);
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  auto click = [&](GdiPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint p = ClientOf(v.get(), at.x, at.y);
    Mouse(v.get(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    Mouse(v.get(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
  };
  auto drag = [&](GdiPoint from, GdiPoint to) {
    const QPoint a = ClientOf(v.get(), from.x, from.y), b = ClientOf(v.get(), to.x, to.y);
    Mouse(v.get(), QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    for (int k = 1; k <= 4; ++k)
      Mouse(v.get(), QEvent::MouseMove, a + (b - a) * k / 4, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    Mouse(v.get(), QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  };
  const GdiPoint offPaper{2500, -1000};
  struct Case {
    const char* what;
    int command;
    bool onBackground;
    GdiPoint from, to;
    bool edge;  // hollow shapes are hit on their outline
  };
  const Case cases[] = {
      {"text", 32900, false, {600, -600}, {800, -700}, false},
      {"rectangle", 32904, false, {850, -600}, {1100, -750}, true},
      {"ellipse", 32906, false, {600, -1000}, {800, -1200}, true},
      {"line", 32902, false, {850, -1000}, {1100, -1200}, false},
      {"table", 32901, false, {600, -1300}, {900, -1450}, false},
      {"text on the Background", 32900, true, {1400, -600}, {1700, -700}, false},
      {"rectangle on the Background", 32904, true, {1400, -900}, {1700, -1100}, true},
  };
  std::vector<CBlock*> drawn;
  for (const Case& c : cases) {
    list->DeselectAll(nullptr);
    list->Select(c.onBackground ? background : diagram, nullptr);
    ASSERT_TRUE(RunViewCommand(v.get(), c.command)) << c.what;
    drag(c.from, c.to);
    CBlockList& blocks = (c.onBackground ? background : diagram)->GetBlockList();
    ASSERT_FALSE(blocks.Items().empty()) << c.what;
    drawn.push_back(blocks.Items().front());
  }
  auto pointOn = [](const Case& c, CBlock* b) {
    const GdiRectL r = b->GetRect();
    const int midY = int((r.top + r.bottom) / 2);
    return c.edge ? GdiPoint{int(std::min(r.left, r.right)), midY} : GdiPoint{int((r.left + r.right) / 2), midY};
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    CLayer* owner = c.onBackground ? background : diagram;
    click(offPaper);
    ASSERT_EQ(nullptr, list->GetCurrent()) << c.what;
    click(pointOn(c, drawn[i]));
    EXPECT_EQ(owner, list->GetCurrent()) << c.what;
    EXPECT_EQ(drawn[i], owner->GetBlockList().GetCurrent()) << c.what;
  }
  // A block of the Background layer under the diagram: the click gives the
  // diagram until the Background layer is current.
  auto* under = new CRectBlock(*GetBrenvikSettings().defaultRect);
  under->m_style.styleFlags |= 4;
  under->SetRect(1000, -1400, 1100, -1300);
  background->GetBlockList().AddItem(under);
  click(offPaper);
  click({1050, -1350});
  EXPECT_EQ(diagram, list->GetCurrent());
  OnActivateDiagram(v.get(), 0, background->GetName());
  ASSERT_EQ(background, list->GetCurrent());
  click({1050, -1350});
  EXPECT_EQ(background, list->GetCurrent());
  EXPECT_EQ(under, background->GetBlockList().GetCurrent());
  // A double click on the text opens the text's own sheet, not Diagram
  // Settings.
  std::vector<std::string> sheets;
  int settings = 0;
  CObjPropertySheet::SetEditor([&](ObjPropertyPages& p) {
    sheets.push_back(p.caption);
    return 2;
  });
  CLayerDlg::SetEditor([&](CLayerDlg&) {
    ++settings;
    return 2;
  });
  click(offPaper);
  const QPoint text = ClientOf(v.get(), pointOn(cases[0], drawn[0]).x, pointOn(cases[0], drawn[0]).y);
  Mouse(v.get(), QEvent::MouseButtonPress, text, Qt::LeftButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseButtonRelease, text, Qt::LeftButton, Qt::NoButton);
  Mouse(v.get(), QEvent::MouseButtonDblClick, text, Qt::LeftButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseButtonRelease, text, Qt::LeftButton, Qt::NoButton);
  CObjPropertySheet::SetEditor(nullptr);
  CLayerDlg::SetEditor(nullptr);
  EXPECT_EQ(1u, sheets.size());
  EXPECT_EQ(0, settings);
  // Multi-Select with the diagram current: a band around the rectangle and
  // the ellipse picks both.
  click(offPaper);
  click(pointOn(cases[1], drawn[1]));
  ASSERT_EQ(diagram, list->GetCurrent());
  ASSERT_TRUE(RunViewCommand(v.get(), 32899));
  drag({560, -560}, {1150, -1250});
  const std::deque<CBlock*>& picked = diagram->GetBlockList().GetSelection();
  EXPECT_NE(picked.end(), std::find(picked.begin(), picked.end(), drawn[1]));
  EXPECT_NE(picked.end(), std::find(picked.begin(), picked.end(), drawn[2]));
  v.reset();
  doc.reset();
}

// Diagram Settings closed without a change changes nothing: no undo step,
// the page unmodified, and the axis titles keep their places, also when
// the page window grew (maximised) since the diagrams were last drawn.
TEST_F(PageWindows, DiagramSettingsClosedUnchangedChangesNothing) {
  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  CLayer* l = AddDiagram(page, 0);
  CAxisList& axes = l->GetAxisList();
  axes.GetXTitle()->SetText("x");
  axes.GetYTitle()->SetText("y");
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  l->RecalcLayout();
  const GdiRectL x = axes.GetXTitle()->GetRect(), y = axes.GetYTitle()->GetRect();
  ASSERT_TRUE(x.left != x.right && y.top != y.bottom);
  v->resize(1000, 760);
  QApplication::processEvents();
  // A click on the diagram's top border, away from its handles.
  const QPoint top = ClientOf(v.get(), 700, -500);
  Mouse(v.get(), QEvent::MouseButtonPress, top, Qt::LeftButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseButtonRelease, top, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(l, page->GetLayerList()->GetCurrent());
  page->GetUndoStack().Clear();
  page->SetModifiedFlag(0);
  int opened = 0;
  CLayerDlg::SetEditor([&](CLayerDlg&) {
    ++opened;
    return 1;  // Close
  });
  ASSERT_TRUE(RunViewCommand(v.get(), 32821));
  CLayerDlg::SetEditor(nullptr);
  EXPECT_EQ(1, opened);
  const GdiRectL x2 = axes.GetXTitle()->GetRect(), y2 = axes.GetYTitle()->GetRect();
  EXPECT_TRUE(x.left == x2.left && x.top == x2.top && x.right == x2.right && x.bottom == x2.bottom);
  EXPECT_TRUE(y.left == y2.left && y.top == y2.top && y.right == y2.right && y.bottom == y2.bottom);
  EXPECT_EQ(0, page->GetUndoStack().StepCount());
  EXPECT_FALSE(page->IsModified());
  v.reset();
  doc.reset();
}

// The position pane shows the mouse in centimetres, and while a diagram is
// dragged, the size of its frame.
TEST_F(PageWindows, PositionPaneShowsCentimetresAndTheDraggedSize) {
  const struct {
    GdiPoint p;
    bool withRect;
    GdiRect r;
    const char* text;
  } cases[] = {
      {{1234, -567}, false, {}, "x=12.34, y=-5.67"},
      {{5, 0}, false, {}, "x= 0.05, y= 0.00"},
      {{1234, -567}, true, {500, -500, 1200, -1500}, "x=12.34, y=-5.67   (dx= 7.00, dy=10.00)"},
      {{0, 0}, true, {1200, -1500, 500, -500}, "x= 0.00, y= 0.00   (dx= 7.00, dy=10.00)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, FormatCursorPosition(c.p, c.withRect ? &c.r : nullptr));

  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  AddDiagram(page, 0);
  page->GetLayerList()->DeselectAll(nullptr);
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  v->viewport()->repaint();
  std::map<int, std::string> panes;
  zdxapp::SetStatusSink([&](int pane, const std::string& text) { panes[pane] = text; });
  const int saved = g_atPrompt;
  g_atPrompt = 1;
  // A move over the page away from the diagram: the point alone.
  const QPoint free = ClientOf(v.get(), 1500, -2000);
  Mouse(v.get(), QEvent::MouseMove, free, Qt::NoButton, Qt::NoButton);
  GdiPoint lp{free.x(), free.y()};
  v->GetDC()->DPtoLP(&lp, 1);
  EXPECT_EQ(FormatCursorPosition(lp, nullptr), panes[1]);
  // A drag of the diagram by its left border: the point and the frame's size
  // (7 cm by 10 cm).
  const QPoint edge = ClientOf(v.get(), 500, -1250);
  Mouse(v.get(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
  Mouse(v.get(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
  for (int dx = 10; dx <= 60; dx += 10)
    Mouse(v.get(), QEvent::MouseMove, edge + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(0u, panes[1].find("x="));
  EXPECT_NE(std::string::npos, panes[1].find("   (dx= 7.00, dy=10.00)")) << panes[1];
  Mouse(v.get(), QEvent::MouseButtonRelease, edge + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
  // While a script runs the pane is left alone.
  g_atPrompt = 0;
  panes.erase(1);
  Mouse(v.get(), QEvent::MouseMove, free, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(0u, panes.count(1));
  g_atPrompt = saved;
  zdxapp::SetStatusSink(nullptr);
  v.reset();
  doc.reset();
}

// The status panes speak the English resource texts.
void UseEnglishTexts() {
  const char* bin = std::getenv("KV_BIN_DIR");
  std::string why;
  fc::AfxSetResourceLibrary(fc::ResourceLibrary::Load((bin ? std::string(bin) + "/" : "./") + "liblm_res_e.so", &why));
}

// What the first status pane shows after `describe` has run.
std::string FirstPaneAfter(const std::function<void()>& describe) {
  std::map<int, std::string> panes;
  zdxapp::SetStatusSink([&](int pane, const std::string& text) { panes[pane] = text; });
  describe();
  zdxapp::SetStatusSink(nullptr);
  return panes[0];
}

// Activating a page's view lists the page's diagrams in the diagram combo
// box and describes the selection in the first status pane.
TEST_F(PageWindows, ActivationListsTheDiagramsAndDescribesTheSelection) {
  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  CLayer* l = AddDiagram(page, 0);
  l->SetName("Pressure");
  page->GetLayerList()->Select(l, nullptr);
  auto v = NewView(doc.get());
  UseEnglishTexts();
  layercombo::ResetContent();
  const std::string pane = FirstPaneAfter([&] { v->OnActivateView(true); });
  EXPECT_GE(layercombo::FindStringExact(0, "Pressure"), 0);
  EXPECT_EQ(layercombo::FindStringExact(0, "Pressure"), layercombo::GetCurSel());
  EXPECT_EQ(0u, pane.find("Diagram: ")) << pane;
  EXPECT_NE(std::string::npos, pane.find("Name=Pressure")) << pane;
  v.reset();
  doc.reset();
}

// The first pane describes the selection in the screen's UTF-8: the names
// and the info text a script stored as its Windows-1252 bytes ("\xB0" is
// the degree sign) show their characters, not a replacement mark.
TEST_F(PageWindows, TheSelectionsDescriptionShowsTheModelsCharacters) {
  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  CLayer* l = AddDiagram(page, 0);
  l->SetName("H\xF6he");
  page->GetLayerList()->Select(l, nullptr);
  auto v = NewView(doc.get());
  UseEnglishTexts();
  std::string pane = FirstPaneAfter([&] { v->UpdateStatusText(); });
  EXPECT_NE(std::string::npos, pane.find("Name=H\xC3\xB6he")) << pane;
  diagram::CDataSet* ds = l->DataSets().Items().front();
  ASSERT_EQ(1, ds->SetInfoText("Temperatur (\xB0" "C)"));
  ASSERT_EQ(1, ds->SetObjectName("T\xE4gl"));
  l->DataSets().SelectDataSet(ds, nullptr, 0, 0);
  pane = FirstPaneAfter([&] { v->UpdateStatusText(); });
  EXPECT_NE(std::string::npos, pane.find("Info=Temperatur (\xC2\xB0" "C)")) << pane;
  EXPECT_NE(std::string::npos, pane.find("Name=T\xC3\xA4gl")) << pane;
  v.reset();
  doc.reset();
}

// A dataset whose points stream the file lacks holds none, and one whose
// stream ends early holds the points before its end: the first pane's
// count and ranges are those of the points it holds, not what its record
// says (8 points, x 1 to 8, y 1 to 64).
TEST_F(PageWindows, TheSelectionsDescriptionCountsThePointsADamagedFileHolds) {
  const struct {
    const char* what;
    bool ofX;      // the x stream damaged, else the y stream
    int keep;      // points left; -1: the stream removed
    const char* pane;
  } cases[] = {
      {"y missing", false, -1, "Points=0, xmin=0, xmax=0, ymin=0, ymax=0"},
      {"x cut after 3 points", true, 3, "Points=3, xmin=1, xmax=3, ymin=1, ymax=9"},
      {"y cut after 3 points", false, 3, "Points=3, xmin=1, xmax=3, ymin=1, ymax=9"},
      {"y cut after 5 points and part of the 6th", false, 5, "Points=5, xmin=1, xmax=5, ymin=1, ymax=25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/damaged.zdx";
    std::string stream;
    {
      auto doc = NewDoc(1);
      ASSERT_EQ(EnsureDocumentStorage(doc.get()), 1);
      CLayer* l = AddDiagram(doc->GetCurrentPage(), 0);
      auto* ds = new diagram::CXYDataSet();
      double x[9], y[9];
      for (int i = 1; i <= 8; ++i) x[i] = i, y[i] = i * i;
      ASSERT_TRUE(ds->CreateData("squares", x, y, 8, 10));
      l->DataSets().AddDataSet(ds, 1);
      ASSERT_EQ(ds->SetObjectName("squares"), 1);
      char16_t a[16], b[16];
      ASSERT_TRUE(XY_GetStreamNames(ds->LibraryHandle(), a, b, 0));
      for (const char16_t* ch = c.ofX ? a : b; *ch; ++ch) stream += char(*ch);
      ds->Release();
      doc->GetCurrentPage()->SetModifiedFlag(1);
      ASSERT_TRUE(doc->DoSave(path, true)) << doc->LastError();
    }
    {
      stg::StoragePtr root;
      ASSERT_TRUE(stg::succeeded(stg::open_file(path, stg::STGM_READWRITE | stg::STGM_TRANSACTED, &root)));
      if (c.keep < 0) {
        ASSERT_TRUE(stg::succeeded(root->destroy_element(stream))) << stream;
      } else {
        stg::StreamPtr s;
        ASSERT_TRUE(stg::succeeded(root->open_stream(stream, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s)));
        // A header of 24 bytes and doubles; a part of the next point left
        // where the case says so.
        const bool part = std::string(c.what).find("part") != std::string::npos;
        ASSERT_TRUE(stg::succeeded(s->set_size(24 + 8 * uint64_t(c.keep) + (part ? 5 : 0))));
      }
      ASSERT_TRUE(stg::succeeded(root->commit()));
    }
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
    CLayer* l = doc.GetCurrentPage()->GetLayerList()->Layers().back();
    diagram::CDataSet* ds = nullptr;
    for (diagram::CDataSet* d : l->DataSets().Items())
      if (d->GetObjectName() == "squares") ds = d;
    ASSERT_NE(ds, nullptr);
    l->DataSets().SelectDataSet(ds, nullptr, 0, 0);
    auto v = NewView(&doc);
    UseEnglishTexts();
    const std::string pane = FirstPaneAfter([&] { v->UpdateStatusText(); });
    EXPECT_NE(std::string::npos, pane.find("Name=squares")) << pane;
    EXPECT_NE(std::string::npos, pane.find(c.pane)) << pane;
    v.reset();
  }
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void WriteCompound(const std::string& path, uint32_t sector, const std::string& contents) {
  stg::StoragePtr root;
  ASSERT_TRUE(stg::succeeded(stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE,
                                              sector, &root)));
  stg::StreamPtr s;
  ASSERT_TRUE(stg::succeeded(root->create_stream("Contents", stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s)));
  uint32_t n = 0;
  if (!contents.empty()) {
    ASSERT_TRUE(stg::succeeded(s->write(contents.data(), uint32_t(contents.size()), &n)));
  }
}

TEST_F(PageWindows, TemplateChoiceBySniffingAndExtension) {
  const std::string v400("\xFF\x31\x23\x02\x90\x01\x00\x00", 8);
  WriteCompound(dir_ + "/v3.zdx", 512, v400);
  WriteCompound(dir_ + "/v4.dat", 4096, v400);
  WriteCompound(dir_ + "/empty.zdx", 512, "");
  WriteCompound(dir_ + "/other.doc", 512, "abcdefgh");
  WriteBytes(dir_ + "/old.dat", "Brenvik-Daten and more");
  WriteBytes(dir_ + "/single", std::string("\x02\x78\x44\x5A", 4) + "01234567890");
  WriteBytes(dir_ + "/short", std::string("\x02\x78\x44\x5A", 4));
  WriteBytes(dir_ + "/table.csv", "1,2,3\n");
  WriteBytes(dir_ + "/readme", "just text\n");
  // Under a document's name, what is no document is said so by the page
  // document, whatever it holds; so is what is no file at all.
  WriteBytes(dir_ + "/text.zdx", "one line of text\n");
  WriteBytes(dir_ + "/zero.ZDX", "");
  ASSERT_EQ(0, mkdir((dir_ + "/folder").c_str(), 0700));
  // A FIFO an editor would take, which would read it to its end before
  // its window shows, is said to be none as well; others go to the script.
  for (const char* name : {"pipe.zdx", "pipe.vn", "pipe", "pipe.TXT", "pipe.rtf", "pipe.csv"})
    ASSERT_EQ(0, mkfifo((dir_ + "/" + name).c_str(), 0600)) << name;
  uint16_t version = 9;
  EXPECT_EQ(1, CompoundFileVersion(dir_ + "/v4.dat", &version));
  EXPECT_EQ(4, version);
  EXPECT_EQ(0, CompoundFileVersion(dir_ + "/short", &version));
  EXPECT_EQ(0, version);
  const struct {
    const char* name;
    int chosen;
  } cases[] = {{"v3.zdx", TEMPLATE_PAGE}, {"v4.dat", TEMPLATE_PAGE},  {"empty.zdx", TEMPLATE_PAGE},
               {"other.doc", 0},          {"old.dat", TEMPLATE_PAGE}, {"single", TEMPLATE_PAGE},
               {"short", TEMPLATE_SCRIPT}, {"table.csv", 0},           {"readme", TEMPLATE_SCRIPT},
               {"x.VN", TEMPLATE_SCRIPT}, {"x.v", TEMPLATE_SCRIPT},   {"x.", TEMPLATE_SCRIPT},
               {"x.vnx", 0},              {"x.rtf", TEMPLATE_RICH},   {"x.TXT", TEMPLATE_RICH},
               {"x.rtfd", 0},             {"text.zdx", TEMPLATE_PAGE}, {"zero.ZDX", TEMPLATE_PAGE},
               {"missing.zdx", 0},        {"folder", TEMPLATE_PAGE},  {"pipe.zdx", TEMPLATE_PAGE},
               {"pipe.vn", TEMPLATE_PAGE}, {"pipe", TEMPLATE_PAGE},     {"pipe.TXT", TEMPLATE_PAGE},
               {"pipe.rtf", TEMPLATE_PAGE}, {"pipe.csv", 0},
               {"/dev/null", TEMPLATE_PAGE}, {"/dev/zero", TEMPLATE_PAGE}};
  for (const auto& c : cases)
    EXPECT_EQ(c.chosen, ChooseTemplateForFile(c.name[0] == '/' ? c.name : dir_ + "/" + c.name)) << c.name;
}

// A FIFO is no document: choosing what opens it (File > Open, the command
// line) neither waits for a writer nor takes the bytes the data-file plot
// is to read from it.
TEST_F(PageWindows, TemplateChoiceOfAFifoTakesNothingFromIt) {
  const std::string fifo = dir_ + "/run.csv";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // A writer that is there, with less than a document's head written.
  const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string text = "x;y\n1;2\n";
  ASSERT_EQ(ssize_t(text.size()), write(fd, text.data(), text.size()));
  auto chosen = std::async(std::launch::async, [&] { return ChooseTemplateForFile(fifo); });
  const bool answered = chosen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "ChooseTemplateForFile waited on the FIFO";
  if (!answered) {
    const std::string more(4096, '\n');  // lets a waiting read end
    (void)!write(fd, more.data(), more.size());
  }
  EXPECT_EQ(0, chosen.get());
  std::string left(64, '\0');
  const ssize_t n = read(fd, left.data(), left.size());
  close(fd);
  EXPECT_EQ(text, left.substr(0, size_t(std::max<ssize_t>(n, 0))));
  uint16_t version = 9;
  EXPECT_EQ(0, CompoundFileVersion(fifo, &version));
  EXPECT_EQ(0, version);
  EXPECT_EQ("", UnreadableDocumentReason(fifo));
}

TEST_F(PageWindows, NormalizePathRules) {
  char* cwd = getcwd(nullptr, 0);
  const std::string here = cwd;
  std::free(cwd);
  EXPECT_EQ("/a/c/d.zdx", NormalizePath("\"/a/b/../c/./d.zdx\""));
  EXPECT_EQ("/a/c/d.zdx", NormalizePath("\\a\\c\\d.zdx"));
  EXPECT_EQ(here + "/sub/x.zdx", NormalizePath("sub\\x.zdx"));
  EXPECT_EQ("\"", NormalizePath("\"").substr(NormalizePath("\"").size() - 1));
  EXPECT_EQ("/A/B.zdx", NormalizePath("/A/B.zdx"));
  EXPECT_EQ("", NormalizePath(""));
}

TEST_F(PageWindows, OpeningTheSameFileTwiceActivatesIt) {
  {
    auto doc = NewDoc(2);
    ASSERT_TRUE(doc->DoSave(dir_ + "/twice.zdx", true)) << doc->LastError();
  }
  CreateDocTemplates(nullptr);
  CWorkbookTemplate* pages = GetPageTemplate();
  const size_t before = pages->Documents().size();
  void* first = AppOpenDocumentFile(dir_ + "/twice.zdx");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(before + 1, pages->Documents().size());
  auto* doc = static_cast<CZdxDoc*>(first);
  ASSERT_NE(nullptr, pages->FrameOf(doc));
  EXPECT_EQ(2, pages->FrameOf(doc)->Tabs()->count());
  // Quoted, with "\" separators, relative: the same document.
  char* cwd = getcwd(nullptr, 0);
  const std::string here = cwd;
  std::free(cwd);
  ASSERT_EQ(0, chdir(dir_.c_str()));
  EXPECT_EQ(first, AppOpenDocumentFile("\"" + dir_ + "/twice.zdx\""));
  EXPECT_EQ(first, AppOpenDocumentFile(".\\twice.zdx"));
  ASSERT_EQ(0, chdir(here.c_str()));
  EXPECT_EQ(before + 1, pages->Documents().size());
  EXPECT_EQ(first, AppFindDocument(dir_ + "/twice.zdx", false));
  // The page model asks the desktop's prompt flag whether the interpreter
  // waits (the page hooks run only then).
  const int prompt = g_atPrompt;
  g_atPrompt = 1;
  EXPECT_TRUE(zdxapp::InterpreterWaiting());
  g_atPrompt = 0;
  EXPECT_FALSE(zdxapp::InterpreterWaiting());
  g_atPrompt = prompt;
  EXPECT_EQ(doc, zdxapp::FindDocument(doc->GetPathName(), true));
  // A script goes to the script template; a .csv to the script callback,
  // which without an interpreter fails; a damaged document fails in the page
  // template and leaves no document behind.
  WriteBytes(dir_ + "/readme", "text\n");
  EXPECT_NE(nullptr, AppOpenDocumentFile(dir_ + "/readme"));
  ASSERT_FALSE(ScriptDocuments().empty());
  EXPECT_EQ(dir_ + "/readme", ScriptDocuments().back()->GetPathName());
  CloseAllScriptDocuments();
  WriteBytes(dir_ + "/t.csv", "1,2\n");
  // With no callback to take it, the user is told why nothing opens.
  std::vector<std::string> boxes;
  SetMessageBoxScript([&](const std::string& text, unsigned) {
    boxes.push_back(text);
    return int(IDOK);
  });
  EXPECT_EQ(nullptr, AppOpenDocumentFile(dir_ + "/t.csv"));
  SetMessageBoxScript(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(dir_ + "/t.csv is not a Korvane document", 0), 0u) << boxes[0];
  WriteCompound(dir_ + "/empty.zdx", 512, "");
  EXPECT_EQ(nullptr, AppOpenDocumentFile(dir_ + "/empty.zdx"));
  EXPECT_EQ(before + 1, pages->Documents().size());
  pages->CloseDocument(doc);
  EXPECT_EQ(before, pages->Documents().size());
}

TEST_F(PageWindows, FilterListOfTheFileDialog) {
  const std::vector<std::string> f = ParseFilterList(
      "Korvane File (*.zdx;*.vn)|*.zdx;*.vn|Diagram File (*.zdx) | *.zdx|All Files (*.*) |*.*||");
  ASSERT_EQ(3u, f.size());
  EXPECT_EQ("Korvane File (*.zdx *.vn)", f[0]);
  EXPECT_EQ("Diagram File (*.zdx)", f[1]);
  EXPECT_EQ("All Files (*.*)", f[2]);
}

}  // namespace

namespace {

// The data cursor's tooltip follows a dragged line and goes when the drag
// ends (Display Data Cursor, F5, on a diagram whose dataset is selected).
TEST_F(PageWindows, DataCursorTipGoesWithTheDrag) {
  auto doc = NewDoc(1);
  CDocPage* page = doc->GetCurrentPage();
  CLayer* l = AddDiagram(page, 0);
  auto v = NewView(doc.get());
  v->OnActivateView(true);
  l->DataSets().SelectDataSet(l->DataSets().Items().front(), nullptr, 0, 0);
  ASSERT_TRUE(RunViewCommand(v.get(), 32919));
  v->viewport()->repaint();
  CM2Cursor* c = FindDataCursor(l);
  ASSERT_TRUE(c && c->IsActive());
  const QPoint line = ClientOf(v.get(), c->lines[1].linePos.x, (l->GetRect().top + l->GetRect().bottom) / 2);
  Mouse(v.get(), QEvent::MouseButtonPress, line, Qt::LeftButton, Qt::LeftButton);
  Mouse(v.get(), QEvent::MouseMove, line + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(QToolTip::isVisible());
  Mouse(v.get(), QEvent::MouseButtonRelease, line + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(QToolTip::isVisible());
  ASSERT_TRUE(RunViewCommand(v.get(), 32919));
  v.reset();
  doc.reset();
}

}  // namespace
