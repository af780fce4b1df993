// Every device a page is drawn on shows what its window shows: a hidden
// layer (block flag 0x400) is left out of the window, pictures, vector
// documents, metafiles, printing and the container's drawing alike, and a
// data cursor that is to be printed is printed and exported by all of them.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "diagram/data_cursor.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "diagram/server_item.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

// The colours (0xBBGGRR) of the shown diagram's ellipse, the hidden
// diagram's ellipse and the printed cursor line: none of them is drawn by
// anything else on the page.
constexpr uint32_t kShown = 0x40C0F0, kHidden = 0x5A3C1E, kCursor = 0x2EA04B;

// Pixels of an image near a colour (a PDF rendered back may shade edges).
bool Holds(const QImage& img, uint32_t bgr) {
  const int r = int(bgr & 0xFF), g = int((bgr >> 8) & 0xFF), b = int((bgr >> 16) & 0xFF);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - r) <= 6 && std::abs(qGreen(p) - g) <= 6 && std::abs(qBlue(p) - b) <= 6) return true;
    }
  return false;
}

// The colour as a metafile's records store it (a COLORREF, little-endian).
bool HoldsBytes(const QByteArray& file, uint32_t bgr) {
  const char bytes[4] = {char(bgr & 0xFF), char((bgr >> 8) & 0xFF), char((bgr >> 16) & 0xFF), 0};
  return file.contains(QByteArray(bytes, 4));
}

bool HoldsSvg(const QByteArray& file, uint32_t bgr) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return file.toLower().contains(hex);
}

class PageOutputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char arg0[] = "page_outputs_tests";
      static char* argv[] = {arg0, nullptr};
      new QGuiApplication(argc, argv);
    }
    kv_register_page_model();
    x_message_box_set_handler(QuietBox);
  }

  static CLayer* Diagram(CLayerList* list, GdiRect r, GdiRect ellipse, uint32_t colour) {
    auto* layer = new CLayer();
    layer->SetRect(r);
    list->AddLayer(layer);
    auto* e = new CElipBlock();
    e->SetRect(ellipse.left, ellipse.top, ellipse.right, ellipse.bottom);
    e->m_style.styleFlags = 0x06;
    e->m_style.fillColor = colour;
    layer->AddBlock(e);
    return layer;
  }

  // A page of two diagrams side by side, the right one hidden, and a data
  // cursor on the left one that is to be printed (attrib 8).
  static std::unique_ptr<CZdxDoc> Page() {
    auto doc = std::make_unique<CZdxDoc>();
    doc->OnNewDocument();
    auto* page = new CDocPage();
    page->InitNewPage();
    CLayerList* list = page->GetLayerList();
    CLayer* shown = Diagram(list, {300, -1500, 900, -500}, {400, -1300, 800, -800}, kShown);
    CLayer* hidden = Diagram(list, {1000, -1500, 1700, -500}, {1100, -1300, 1600, -800}, kHidden);
    SetLayerAttributes(*hidden, uint16_t(GetLayerAttributes(*hidden) | 0x400));
    CM2Cursor& cursor = DataCursorOf(shown);
    cursor.active = 1;
    cursor.attrib = 8 | 2;  // printed, with its horizontal line; one line
    cursor.lines[1].xValue = 5;
    cursor.lines[1].yValue = 5;
    cursor.lines[1].pen = GdiPen{GDI_PS_SOLID, 8, kCursor};
    doc->AddPageObject(page, true);
    return doc;
  }
};

// What one output shows: whether each colour is in it.
struct Shows {
  bool shown = false, hidden = false, cursor = false;
};

TEST_F(PageOutputs, HiddenLayersAreLeftOutAndPrintedCursorsDrawnOnEveryDevice) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const std::string dir = tmp.path().toStdString();
  auto doc = Page();
  CDocPage* page = doc->GetCurrentPage();
  ASSERT_NE(page, nullptr);
  auto image = [](const std::string& path) {
    QImage img(QString::fromStdString(path));
    EXPECT_FALSE(img.isNull()) << path;
    return Shows{Holds(img, kShown), Holds(img, kHidden), Holds(img, kCursor)};
  };
  auto rendered = [&](const std::string& pdf) {
    const std::string png = dir + "/rendered";
    const std::string command = "pdftoppm -r 96 -f 1 -l 1 -png '" + pdf + "' '" + png + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return image(png + "-1.png");
  };
  auto file = [](const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll();
  };
  struct Output {
    const char* name;
    bool cursorPrinted;  // the window draws its cursor its own way
    std::function<Shows()> draw;
  };
  const std::vector<Output> outputs = {
      {"window", false,
       [&] {
         GdiImageDC dc(800, 700, 96);
         dc.SetMapMode(GDI_MM_ANISOTROPIC);
         dc.SetWindowOrg(0, 0);
         dc.SetWindowExt(2100, -1800);
         dc.SetViewportOrg(0, 0);
         dc.SetViewportExt(800, 700);
         page->GetLayerList()->Draw(&dc, 0);
         for (CLayer* l : page->GetLayerList()->Layers()) l->ReleaseGraphics();
         const QImage img(dc.Bits(), 800, 700, dc.BytesPerLine(), QImage::Format_RGB32);
         return Shows{Holds(img, kShown), Holds(img, kHidden), Holds(img, kCursor)};
       }},
      {"png", true,
       [&] {
         EXPECT_EQ(page->ExportBitmap(dir + "/p.png", 2, 0), 1);
         return image(dir + "/p.png");
       }},
      {"bmp", true,
       [&] {
         EXPECT_EQ(page->ExportBitmap(dir + "/p.bmp", 0, 24), 1);
         return image(dir + "/p.bmp");
       }},
      {"svg", true,
       [&] {
         EXPECT_EQ(page->ExportMetafile(dir + "/p.svg", 1.0, true, false), 1);
         const QByteArray svg = file(dir + "/p.svg");
         return Shows{HoldsSvg(svg, kShown), HoldsSvg(svg, kHidden), HoldsSvg(svg, kCursor)};
       }},
      {"pdf", true,
       [&] {
         EXPECT_EQ(page->ExportMetafile(dir + "/p.pdf", 1.0, true, false), 1);
         return rendered(dir + "/p.pdf");
       }},
      {"emf", true,
       [&] {
         EXPECT_EQ(page->ExportMetafile(dir + "/p.emf", 1.0, true, false), 1);
         const QByteArray emf = file(dir + "/p.emf");
         return Shows{HoldsBytes(emf, kShown), HoldsBytes(emf, kHidden), HoldsBytes(emf, kCursor)};
       }},
      {"wmf", true,
       [&] {
         EXPECT_EQ(page->ExportMetafile(dir + "/p.wmf", 1.0, false, true), 1);
         const QByteArray wmf = file(dir + "/p.wmf");
         return Shows{HoldsBytes(wmf, kShown), HoldsBytes(wmf, kHidden), HoldsBytes(wmf, kCursor)};
       }},
      {"print", true,
       [&] {
         EXPECT_EQ(doc->PrintPages(dir + "/printed.pdf", 0, 0), 1) << doc->LastError();
         return rendered(dir + "/printed.pdf");
       }},
      {"container", true,
       [&] {
         CZdxSrvrItem item(doc.get());
         GdiImageDC dc(800, 700, 96);
         dc.SetMapMode(GDI_MM_ANISOTROPIC);
         dc.SetViewportOrg(0, 0);
         dc.SetViewportExt(800, 700);
         GdiSize size{0, 0};
         EXPECT_TRUE(item.OnDraw(&dc, &size));
         for (CLayer* l : page->GetLayerList()->Layers()) l->ReleaseGraphics();
         const QImage img(dc.Bits(), 800, 700, dc.BytesPerLine(), QImage::Format_RGB32);
         if (const char* keep = std::getenv("KV_KEEP_PICTURES")) img.save(QString::fromUtf8(keep) + "/container.png");
         return Shows{Holds(img, kShown), Holds(img, kHidden), Holds(img, kCursor)};
       }},
  };
  for (const Output& o : outputs) {
    const Shows s = o.draw();
    EXPECT_TRUE(s.shown) << o.name << ": the shown diagram is missing";
    EXPECT_FALSE(s.hidden) << o.name << ": the hidden diagram is drawn";
    if (o.cursorPrinted) {
      EXPECT_TRUE(s.cursor) << o.name << ": the printed cursor is missing";
    }
  }
  doc->OnCloseDocument();
}

}  // namespace
