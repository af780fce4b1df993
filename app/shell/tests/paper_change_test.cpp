// The page after a paper change through Print Setup: the drawing area takes
// the new paper's shape inside the paper, the view takes the printable
// size, a turn back restores the first setup, and the page's window draws
// its diagrams for the new paper as a fresh window of it would.
#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <memory>
#include <vector>

#include "gui_test_app.h"
#include "blocks/rect_block.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "lm_data/xy.h"
#include "model/app_services.h"
#include "model/doc_page.h"
#include "model/options_file.h"
#include "dialogs/shell_base.h"
#include "shell/page_commands.h"
#include "shell/page_window.h"
#include "zd_doc/zd_doc.h"

namespace {

// A printer whose setup dialog answers with the paper it was given.
struct PrinterUser : PageCommandUi {
  PAGESETUP paper;
  bool PrintSetup(PAGESETUP* s) override {
    *s = paper;
    return true;
  }
};

// The printer's answer: paper and printable size, portrait or landscape.
PAGESETUP Paper(int width, int height, int printableWidth, int printableHeight, int orientation) {
  PAGESETUP s;
  s.paperSize = 9;
  s.orientation = orientation;
  s.paperWidth = width;
  s.paperHeight = height;
  s.printableWidth = printableWidth;
  s.printableHeight = printableHeight;
  return s;
}

class PaperChange : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiTestApp(); }
  void SetUp() override { zdxapp::GetPageDefaults(&saved_); }
  void TearDown() override { zdxapp::SetPageDefaults(saved_); }
  static std::unique_ptr<CZdxDoc> NewDoc() {
    auto doc = std::make_unique<CZdxDoc>();
    doc->OnNewDocument();
    doc->AddPage(doc->NewPageEntry(), true);
    doc->ShowPage(0);
    return doc;
  }
  // A small window (400 x 300 pixels at 4 pixels per millimetre), fitted
  // and active, so it draws through its back buffer.
  static std::unique_ptr<CZdxViewWnd> NewView(CZdxDoc* doc) {
    auto v = std::make_unique<CZdxViewWnd>(doc, doc->GetCurrentPage());
    v->SetScreenResolution(4.0, 4.0);
    v->resize(400, 300);
    v->show();
    QApplication::processEvents();
    v->OnInitialUpdate();
    v->OnActivateView(true);
    v->viewport()->repaint();
    return v;
  }
  static std::vector<GdiColor> BufferPixels(CZdxViewWnd* v) {
    const double ratio = v->devicePixelRatioF();
    const int bw = int(std::lround(v->viewport()->width() * ratio));
    const int bh = int(std::lround(v->viewport()->height() * ratio));
    std::vector<GdiColor> px;
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) px.push_back(v->BufferPixel(x, y) & 0xFFFFFF);
    return px;
  }
  PAGESETUP saved_;
};

bool Inside(const GdiRectL& inner, const GdiRectL& outer) {
  return inner.left > outer.left && inner.right < outer.right && inner.top > outer.top && inner.bottom < outer.bottom;
}

TEST_F(PaperChange, DrawingAreaAndViewFollowTheTurnedPaper) {
  auto doc = NewDoc();
  auto v = NewView(doc.get());
  CDocPage* page = doc->GetCurrentPage();
  PrinterUser printer;
  printer.paper = Paper(2100, 2970, 1974, 2842, 1);
  OnPageCommand(doc.get(), ID_FILE_PRINT_SETUP, printer, v.get());
  const PAGESETUP portrait = page->Setup();

  const struct {
    PAGESETUP paper;
    bool landscape;
  } turns[] = {{Paper(2970, 2100, 2842, 1974, 2), true},
               {Paper(2100, 2970, 1974, 2842, 1), false},
               {Paper(4200, 2970, 4100, 2900, 2), true}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.paper.paperWidth);
    printer.paper = t.paper;
    OnPageCommand(doc.get(), ID_FILE_PRINT_SETUP, printer, v.get());
    const PAGESETUP& s = page->Setup();
    EXPECT_EQ(s.paperWidth, t.paper.paperWidth);
    EXPECT_EQ(s.printableHeight, t.paper.printableHeight);
    // The drawing area lies inside the paper, a centimetre from its edges,
    // with the paper's shape; the margin frame shows it.
    const GdiRectL area{s.margin[0], s.margin[1], s.margin[2], s.margin[3]};
    const GdiRectL paper = page->PaperRect();
    EXPECT_TRUE(Inside(area, paper));
    EXPECT_EQ(area.right - area.left, s.paperWidth - 200);
    EXPECT_EQ(area.bottom - area.top, s.paperHeight - 200);
    EXPECT_EQ((area.right - area.left) > (area.bottom - area.top), t.landscape);
    ASSERT_NE(page->GetMarginFrame(), nullptr);
    const GdiRectL frame = page->GetMarginFrame()->GetRect();
    EXPECT_EQ(frame.left, area.left);
    EXPECT_EQ(frame.bottom, area.bottom);
    // The offsets place the printable area centred on the paper.
    EXPECT_EQ(page->HorizontalOffset(), s.paperWidth / 2 - s.printableWidth / 2);
    EXPECT_EQ(page->VerticalOffset(), s.printableHeight / 2 - s.paperHeight / 2);
    // The view's page is the printable area.
    EXPECT_EQ(v->TotalLogicalSize().cx, t.paper.printableWidth);
    EXPECT_EQ(v->TotalLogicalSize().cy, t.paper.printableHeight);
    if (!t.landscape) {
      EXPECT_EQ(s, portrait);
    }
  }
  v.reset();
  doc->OnCloseDocument();
}

// A small window that drew a diagram before the change draws it afterwards
// as a new window of the changed page does (the diagram's lines and its
// selection marks in the same places).
TEST_F(PaperChange, WindowDrawsForTheNewPaper) {
  auto doc = NewDoc();
  CDocPage* page = doc->GetCurrentPage();
  auto* l = new CLayer(GetBrenvikSettings().DefaultLayer());
  l->SetRect(GdiRect{500, -1500, 1200, -500});
  page->GetLayerList()->AddLayer(l);
  double x[12], y[12];
  for (int i = 0; i <= 10; ++i) x[i + 1] = y[i + 1] = i;
  auto* ds = new diagram::CXYDataSet();
  ASSERT_TRUE(ds->CreateData("line", x, y, 11, 10));
  l->DataSets().AddDataSet(ds, 1);
  ds->Release();
  l->RecalcLayout();

  auto v = NewView(doc.get());
  PrinterUser printer;
  printer.paper = Paper(2970, 2100, 2842, 1974, 2);
  OnPageCommand(doc.get(), ID_FILE_PRINT_SETUP, printer, v.get());
  v->OnReplot();
  v->viewport()->repaint();
  const std::vector<GdiColor> after = BufferPixels(v.get());
  v.reset();

  auto fresh = NewView(doc.get());
  fresh->viewport()->repaint();
  const std::vector<GdiColor> expected = BufferPixels(fresh.get());
  ASSERT_EQ(after.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < after.size(); ++i) differing += after[i] != expected[i];
  EXPECT_EQ(differing, 0u);
  fresh.reset();
  doc->OnCloseDocument();
}

}  // namespace
