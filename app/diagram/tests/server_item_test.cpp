// The document's server item: the embedded item of an empty document, the
// drawing and extent rules, and the page copied to the system clipboard
// (page set 32) as page-object data, PNG, SVG and a one-page document.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

#include "diagram/dataset.h"
#include "diagram/diagram_script.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/block_script.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "diagram/doc_script.h"
#include "model/ellipse.h"
#include "diagram/server_item.h"
#include "xlib/x_le.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

class ServerItem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char arg0[] = "server_item_tests";
      static char* argv[] = {arg0, nullptr};
      new QGuiApplication(argc, argv);
    }
    kv_register_page_model();
    x_message_box_set_handler(QuietBox);
  }
  // A document of one page with a diagram holding an ellipse; the page's
  // background layer spans its margins (100, -2742, 1874, -100).
  static std::unique_ptr<CZdxDoc> OnePage() {
    auto doc = std::make_unique<CZdxDoc>();
    doc->OnNewDocument();
    auto* page = new CDocPage();
    page->InitNewPage();
    CLayerList* list = page->GetLayerList();
    auto* layer = new CLayer();
    layer->SetRect({300, -1500, 1700, -500});
    list->AddLayer(layer);
    auto* e = new CElipBlock();
    e->SetRect(400, -1300, 900, -800);
    e->m_style.styleFlags = 0x06;
    e->m_style.fillColor = 0x40C0F0;
    layer->AddBlock(e);
    doc->AddPageObject(page, true);
    return doc;
  }
};

TEST_F(ServerItem, EmptyDocumentGetsAPageWithOneDiagram) {
  CZdxDoc doc;
  doc.OnNewDocument();
  ASSERT_EQ(doc.GetPageCount(), 0);
  std::unique_ptr<CZdxSrvrItem> item = OnGetEmbeddedItem(&doc);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(doc.GetPageCount(), 1);
  CDocPage* page = doc.GetCurrentPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsModified());
  EXPECT_TRUE(doc.IsModified());
  // The fresh page's background layer and the diagram, selected.
  const auto& layers = page->GetLayerList()->Layers();
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(page->GetLayerList()->GetCurrent(), layers[1]);
  EXPECT_NE(layers[0]->GetName(), layers[1]->GetName());
  // A second item adds nothing.
  OnGetEmbeddedItem(&doc);
  EXPECT_EQ(doc.GetPageCount(), 1);
  doc.OnCloseDocument();
}

TEST_F(ServerItem, ExtentAndDrawingRules) {
  // No page: nothing drawn, no extent.
  CZdxDoc none;
  CZdxSrvrItem bare(&none);
  GdiImageDC dc(10, 10);
  GdiSize size{0, 0};
  EXPECT_FALSE(bare.OnDraw(&dc, &size));
  EXPECT_FALSE(bare.OnGetExtent(DVASPECT_CONTENT, &size));

  auto doc = OnePage();
  CZdxSrvrItem item(doc.get());
  ASSERT_TRUE(item.OnDraw(&dc, &size));
  EXPECT_EQ(size, (GdiSize{17740, 26420}));
  ASSERT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, &size));
  EXPECT_EQ(size, (GdiSize{17740, 26420}));
  EXPECT_FALSE(item.OnGetExtent(4, &size));
  g_extentBorder = 50;
  item.OnGetExtent(DVASPECT_CONTENT, &size);
  EXPECT_EQ(size, (GdiSize{18740, 27420}));
  g_extentBorder = 0;
  EXPECT_TRUE(item.OnSetExtent(DVASPECT_CONTENT, GdiSize{1, 1}));
  item.OnGetExtent(DVASPECT_CONTENT, &size);
  EXPECT_EQ(size, (GdiSize{17740, 26420}));  // unchanged

  // A page without layers: the rectangle (10, -10, 40, -40), 300 x 300.
  CLayerList* list = doc->GetCurrentPage()->GetLayerList();
  while (!list->Layers().empty()) list->RemoveLayer(list->Layers().front());
  ASSERT_TRUE(item.OnDraw(&dc, &size));
  EXPECT_EQ(size, (GdiSize{300, 300}));
  item.OnGetExtent(DVASPECT_CONTENT, &size);
  EXPECT_EQ(size, (GdiSize{300, 300}));
  doc->OnCloseDocument();
}

TEST_F(ServerItem, PageSet32PutsThePageOnTheClipboard) {
  auto doc = OnePage();
  CDocPage* page = doc->GetCurrentPage();
  QGuiApplication::clipboard()->clear();
  ObjStatus st{};
  // Arguments are refused; a page without a document gives 0.
  Datum args[2] = {};
  st.nargs = 1;
  EXPECT_EQ(ObjPageCallback(page, OBJ_MSG_SET, 32, args, &st), 0);
  EXPECT_NE(st.error, 0);
  st = ObjStatus{};
  CDocPage loose;
  EXPECT_EQ(ObjPageCallback(&loose, OBJ_MSG_SET, 32, args, &st), 0);
  st = ObjStatus{};
  ASSERT_EQ(ObjPageCallback(page, OBJ_MSG_SET, 32, args, &st), 1);

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // Page-object data of kind 1 first.
  const QByteArray clip = data->data(QString::fromLatin1(kBrenvikMime));
  ASSERT_GE(clip.size(), 2);
  EXPECT_EQ(x_le16(reinterpret_cast<const uint8_t*>(clip.constData())), CLIP_PAGE);
  // The picture of the layers' rectangle at 96 dpi, the ellipse in it.
  QImage png;
  ASSERT_TRUE(png.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
  EXPECT_NEAR(png.width(), 670, 1);
  EXPECT_NEAR(png.height(), 998, 1);
  const int cx = (650 - 100) * 96 / 254, cy = (-100 + 1050) * 96 / 254;
  EXPECT_EQ(png.pixel(cx, cy) & 0xFFFFFF, 0xF0C040u);
  EXPECT_EQ(png.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
  const QByteArray svg = data->data(QStringLiteral("image/svg+xml"));
  EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
  EXPECT_TRUE(svg.contains("#f0c040") || svg.contains("#F0C040"));
  if (const char* keep = std::getenv("KV_KEEP_PICTURES")) {
    png.save(QString::fromUtf8(keep) + QStringLiteral("/clip.png"));
    QFile f(QString::fromUtf8(keep) + QStringLiteral("/clip.svg"));
    if (f.open(QIODevice::WriteOnly)) f.write(svg);
  }
  // The one-page document opens as a document of one page.
  const QByteArray zdx = data->data(QString::fromLatin1(kZdxDocumentMime));
  ASSERT_FALSE(zdx.isEmpty());
  QTemporaryDir tmp;
  const QString path = tmp.filePath(QStringLiteral("clip.zdx"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(zdx);
  }
  CZdxDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path.toStdString())) << back.LastError();
  EXPECT_EQ(back.GetPageCount(), 1);
  ASSERT_NE(back.GetCurrentPage(), nullptr);
  EXPECT_EQ(back.GetCurrentPage()->GetLayerList()->Layers().size(), 2u);
  back.OnCloseDocument();
  // The source document keeps its one page.
  EXPECT_EQ(doc->GetPageCount(), 1);
  doc->OnCloseDocument();
}

// A page whose diagram holds a curve: the one-page document carries the
// curve with its points (they need the copy's own storage).
TEST_F(ServerItem, PageSet32BringsTheCurvesIntoTheOnePageDocument) {
  auto doc = OnePage();
  ASSERT_EQ(EnsureDocumentStorage(doc.get()), 1);
  CLayer* layer = doc->GetCurrentPage()->GetLayerList()->Layers().back();
  double x[] = {0, 0, 1, 2, 3}, y[] = {0, 5, 6, 7, 8};
  auto* ds = new diagram::CXYDataSet();
  ASSERT_TRUE(ds->CreateData("curve", x, y, 4, 10));
  layer->DataSets().AddDataSet(ds, 1);
  ds->Release();
  ASSERT_EQ(CopyPageAsEmbeddedItem(doc.get()), 1);
  const QByteArray zdx = QGuiApplication::clipboard()->mimeData()->data(QString::fromLatin1(kZdxDocumentMime));
  ASSERT_FALSE(zdx.isEmpty());
  QTemporaryDir tmp;
  const QString path = tmp.filePath(QStringLiteral("clip.zdx"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(zdx);
  }
  CZdxDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path.toStdString())) << back.LastError();
  const auto& layers = back.GetCurrentPage()->GetLayerList()->Layers();
  ASSERT_EQ(layers.size(), 2u);
  ASSERT_EQ(layers.back()->DataSets().Items().size(), 1u);
  double lo = 0, hi = 0;
  layers.back()->DataSets().Items().front()->GetYRange(&lo, &hi, 0);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 8);
  back.OnCloseDocument();
  doc->OnCloseDocument();
}

}  // namespace
