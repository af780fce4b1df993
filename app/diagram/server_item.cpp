// The document's server item: drawing, extent and clipboard data of the
// active page, and page set 32.
#include "diagram/server_item.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <algorithm>

#include "diagram/diagram_script.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/clipboard.h"
#include "gdi/gdi_app.h"
#include "model/doc_page.h"
#include "model/options_file.h"
#include "kvstore/kv_map.h"
#include "zd_doc/zd_doc.h"

const char* const kZdxDocumentMime = "application/x-korvane-zdx";
int g_extentBorder = 0;

namespace {

// Pictures on the clipboard are drawn at the screen's resolution.
constexpr int kClipDpi = 96;

// Sets the mapping that shows the rectangle (0.1 mm, normalised; the larger
// y is the upper edge) on w x h device pixels.
void MapRect(GdiDC* dc, const GdiRectL& r, int w, int h) {
  dc->SetMapMode(GDI_MM_ANISOTROPIC);
  dc->SetWindowOrg(r.left, r.bottom);
  dc->SetWindowExt(r.right - r.left, r.top - r.bottom);
  dc->SetViewportOrg(0, 0);
  dc->SetViewportExt(w, h);
}

void PixelSize(const GdiRectL& r, int* w, int* h) {
  *w = std::max(1, int((r.right - r.left) * int64_t(kClipDpi) / 254));
  *h = std::max(1, int((r.bottom - r.top) * int64_t(kClipDpi) / 254));
}

QByteArray ReadFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

bool CZdxSrvrItem::ItemRect(GdiRectL* out) const {
  CDocPage* page = m_doc ? m_doc->GetCurrentPage() : nullptr;
  if (!page || !page->GetLayerList()) return false;
  GdiRectL r = page->GetLayersBoundingRect();
  if (r.right <= r.left || r.bottom <= r.top) r = GdiRectL{10, -40, 40, -10};
  *out = r;
  return true;
}

bool CZdxSrvrItem::OnDraw(GdiDC* dc, GdiSize* size) {
  GdiRectL r;
  if (!ItemRect(&r)) return false;
  dc->SetMapMode(GDI_MM_ANISOTROPIC);
  dc->SetWindowExt(r.right - r.left, r.top - r.bottom);
  dc->SetWindowOrg(r.left, r.bottom);
  if (size) *size = GdiSize{(r.right - r.left) * 10, (r.bottom - r.top) * 10};
  m_doc->GetCurrentPage()->DrawLayerList(dc);
  return true;
}

bool CZdxSrvrItem::OnGetExtent(int aspect, GdiSize* size) const {
  GdiRectL r;
  if (aspect != DVASPECT_CONTENT || !ItemRect(&r)) return false;
  *size = GdiSize{(r.right - r.left + 2 * g_extentBorder) * 10, (r.bottom - r.top + 2 * g_extentBorder) * 10};
  return true;
}

std::unique_ptr<QMimeData> CZdxSrvrItem::GetClipboardData() {
  GdiRectL r;
  if (!ItemRect(&r)) return nullptr;
  CDocPage* page = m_doc->GetCurrentPage();
  auto data = std::make_unique<QMimeData>();
  // The page-object format first; a page that cannot be written leaves it
  // out (the writer traces why).
  const QByteArray clip = CopyPageClipboardData(*page->GetLayerList());
  if (!clip.isEmpty()) {
    data->setData(QString::fromLatin1(kBrenvikMime), clip);
  } else {
    KvTrace("Seite nicht serialisiert.");
  }
  int w = 0, h = 0;
  PixelSize(r, &w, &h);
  {
    GdiImageDC img(w, h, kClipDpi);
    img.SetScreenFeedback(false);  // a picture: no selection marks
    MapRect(&img, r, w, h);
    OnDraw(&img, nullptr);
    QImage pic(img.Bits(), w, h, img.BytesPerLine(), QImage::Format_RGB32);
    data->setImageData(pic.copy());
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    if (pic.save(&buf, "PNG")) data->setData(QStringLiteral("image/png"), png);
  }
  QTemporaryDir tmp;
  if (tmp.isValid()) {
    const QString svgPath = tmp.filePath(QStringLiteral("page.svg"));
    {
      GdiSvgDC svg(svgPath.toLocal8Bit().constData(), w, h, kClipDpi);
      if (svg.Ok()) {
        MapRect(&svg, r, w, h);
        OnDraw(&svg, nullptr);
        svg.Finish();
      }
    }
    const QByteArray bytes = ReadFileBytes(svgPath);
    if (!bytes.isEmpty()) data->setData(QStringLiteral("image/svg+xml"), bytes);
    // The page as a document of its own, the form other instances open.
    CZdxDoc single;
    single.OnNewDocument();
    // The page's datasets come along with their points, which need streams
    // to live in.
    EnsureDocumentStorage(&single);
    const int index = m_doc->GetPageIndex(page);
    const QString docPath = tmp.filePath(QStringLiteral("page.zdx"));
    if (index >= 0 && single.GetPageCount() == 0 && m_doc->CopyPageToDocument(index, &single) &&
        single.OnSaveDocument(docPath.toLocal8Bit().constData())) {
      const QByteArray doc = ReadFileBytes(docPath);
      if (!doc.isEmpty()) data->setData(QString::fromLatin1(kZdxDocumentMime), doc);
    }
    single.OnCloseDocument();
  }
  return data;
}

std::unique_ptr<CZdxSrvrItem> OnGetEmbeddedItem(CZdxDoc* doc) {
  if (!doc) return nullptr;
  if (doc->GetPageCount() == 0) {
    auto* page = new CDocPage();
    page->InitNewPage();
    CLayerList* list = page->GetLayerList();
    if (!list) {
      delete page;
      return nullptr;
    }
    auto* layer = new CLayer(GetBrenvikSettings().DefaultLayer());
    layer->SetName(list->MakeUniqueName(layer->GetName().c_str(), layer).c_str());
    list->AddLayer(layer);
    list->Select(layer, nullptr);
    LayoutLayer(layer);
    list->UpdateLayerCombo();
    page->SetModifiedFlag(1);
    if (doc->AddPageObject(page, true) < 0) {
      delete page;
      return nullptr;
    }
  }
  return std::make_unique<CZdxSrvrItem>(doc);
}

int CopyPageAsEmbeddedItem(CZdxDoc* doc) {
  // The application a script host draws with has a clipboard of its own
  // that no other program sees: nothing to copy to.
  if (!doc || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || gdi_app_is_own()) return 0;
  std::unique_ptr<CZdxSrvrItem> item = OnGetEmbeddedItem(doc);
  if (!item) return 0;
  std::unique_ptr<QMimeData> data = item->GetClipboardData();
  QClipboard* clip = QGuiApplication::clipboard();
  if (!data || !clip) return 0;
  clip->setMimeData(data.release());
  return 1;
}
