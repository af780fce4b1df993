// The layers of a page (its paper and its layer list) and what the page
// asks of them: made fresh, stored and read, laid out, drawn and exported.
// The page model reaches them through CPageLayers (model/page_layers.h);
// this library installs the maker when it loads.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "blocks/picture_files.h"
#include "blocks/rect_block.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "gdi/gdi_file_error.h"
#include "lm_data/xy_streams.h"
#include "model/app_services.h"
#include "model/doc_page.h"
#include "model/frame_draw.h"
#include "model/page_layers.h"
#include "model/shell_services.h"
#include "obj/objreg.h"
#include "xlib/x_ascii.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "zd_doc/zd_doc.h"
#include "kv_version.h"

namespace {

class CDiagramPageLayers : public CPageLayers {
 public:
  explicit CDiagramPageLayers(CDocPage* page) : m_page(page) {}
  ~CDiagramPageLayers() override { Clear(); }

  CLayer* PageLayer() const override { return m_pageLayer.get(); }
  CLayerList* LayerList() const override { return m_layers.get(); }
  CRectBlock* MarginFrame() const override;
  void Clear() override;
  void InitNew(const PAGESETUP& setup, const BLOCKSTYLE& paperStyle) override;
  void Serialize(fc::CArchive& ar) override;
  void SerializeOld(fc::CArchive& ar) override;
  void SelectLastLayer() override;
  void Layout(const GdiRectL& paper, const GdiRect& margin) override;
  void SetMarginFrameVisible(bool visible) override;
  void BindDataToStorage(stg::Storage* root) override {
    if (m_layers) BindLayerDataToStorage(*m_layers, root);
  }
  void NameDataStreams(stg::Storage* storage, std::map<std::string, uint64_t>* lengths) const override {
    // What the page's stream holds: the datasets of the layers in the list
    // (those that left it wait in undo steps) and of the paper.
    auto name = [&](const CLayer& l) {
      for (diagram::CDataSet* ds : l.DataSets().Items())
        if (DATASETHANDLE h = ds->LibraryHandle(); h && XY_IsLinked(h) && dynamic_cast<diagram::CXYDataSet*>(ds))
          XY_StreamLengths(h, storage, lengths);
    };
    if (m_pageLayer) name(*m_pageLayer);
    if (m_layers)
      for (CLayer* l : m_layers->Layers()) name(*l);
  }
  void CheckDataStreams(stg::Storage* storage, std::vector<PageDataDamage>* found) override {
    auto check = [&](const CLayer& l) {
      for (diagram::CDataSet* ds : l.DataSets().Items()) {
        DATASETHANDLE h = ds->LibraryHandle();
        if (!h || !XY_IsLinked(h) || !dynamic_cast<diagram::CXYDataSet*>(ds)) continue;
        std::vector<XYStreamDamage> sets;
        XY_CheckStreams(h, storage, &sets);
        for (const XYStreamDamage& d : sets)
          found->push_back({ds->GetObjectName(), d.stream, d.missing, d.points, d.held});
      }
    };
    if (m_pageLayer) check(*m_pageLayer);
    if (m_layers)
      for (CLayer* l : m_layers->AllLayers()) check(*l);
  }
  GdiRectL BoundingRect() const override;
  void DrawPageLayer(GdiDC* dc, bool printing) override;
  void DrawLayerList(GdiDC* dc) override;
  int CurrentLayerHandle() const override;
  bool RefuseExportWithoutDocument() const override;
  int ExportBitmap(const std::string& path, int format, int parameter) override;
  int ExportMetafile(const std::string& path, double scale, bool enhanced, bool setViewport) override;

 private:
  // A page layer of this page that is no script object.
  void NewPageLayer();

  CDocPage* m_page;
  std::unique_ptr<CLayer> m_pageLayer;
  std::unique_ptr<CLayerList> m_layers;
};

void CDiagramPageLayers::Clear() {
  if (m_layers) {
    for (CLayer* l : m_layers->Layers()) ForgetLayer(*l);
    m_layers.reset();
  }
  if (m_pageLayer) {
    ForgetLayer(*m_pageLayer);
    m_pageLayer.reset();
  }
}

CRectBlock* CDiagramPageLayers::MarginFrame() const {
  if (!m_pageLayer || m_pageLayer->Blocks().empty()) return nullptr;
  // The first block put on the page layer is the back-most one.
  return dynamic_cast<CRectBlock*>(m_pageLayer->Blocks().back());
}

void CDiagramPageLayers::NewPageLayer() {
  m_pageLayer = std::make_unique<CLayer>();
  m_pageLayer->SetPage(m_page);
  objreg_destroy_handle(m_pageLayer->GetHandle());  // the paper is no script object
}

void CDiagramPageLayers::InitNew(const PAGESETUP& s, const BLOCKSTYLE& paperStyle) {
  Clear();
  // The paper.
  m_pageLayer = std::make_unique<CLayer>();
  m_pageLayer->SetPage(m_page);
  CreateDefaultContents(*m_pageLayer);
  const int L = (s.printableWidth - s.paperWidth) / 2, B = (s.paperHeight - s.printableHeight) / 2;
  m_pageLayer->SetRect({L, B - s.paperHeight, s.paperWidth + L, B});
  SetLayerAttributes(*m_pageLayer, 583);
  objreg_destroy_handle(m_pageLayer->GetHandle());  // the paper is no script object
  // The margin frame.
  auto* frame = new CRectBlock();
  frame->DropHandle();
  frame->m_style = paperStyle;
  frame->m_style.pen.color = 0xFF00FF;
  frame->m_style.styleFlags = 2;
  frame->m_rect = {s.margin[0], s.margin[1], s.margin[2], s.margin[3]};
  frame->m_state &= uint16_t(~BLOCK_SELECTED);
  frame->m_attributes = 327;
  frame->SetOwner(m_pageLayer.get());
  m_pageLayer->AddBlock(frame);
  SetMarginFrameVisible(s.flags & 1);
  // The layer list with its background layer.
  m_layers = std::make_unique<CLayerList>(m_page);
  auto* bg = new CLayer();
  CreateDefaultContents(*bg);
  bg->SetRect({s.margin[0], s.margin[1], s.margin[2], s.margin[3]});
  SetLayerAttributes(*bg, 519);
  objreg_set_options(bg->GetHandle(), 14);
  std::string background = LoadResString(11136);
  objreg_set_name(bg->GetHandle(), background.empty() ? "Background" : background.c_str());
  m_layers->AddLayer(bg);
}

void CDiagramPageLayers::Serialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    NewSerializeLayer(ar, *m_pageLayer);
    NewSerializeLayerList(ar, *m_layers);
    return;
  }
  Clear();
  NewPageLayer();
  NewSerializeLayer(ar, *m_pageLayer);
  m_layers = std::make_unique<CLayerList>(m_page);
  NewSerializeLayerList(ar, *m_layers);
}

void CDiagramPageLayers::SerializeOld(fc::CArchive& ar) {
  Clear();
  NewPageLayer();
  m_layers = std::make_unique<CLayerList>(m_page);
  SerializeOldLayers(ar, *m_pageLayer, *m_layers);
}

void CDiagramPageLayers::SelectLastLayer() {
  if (m_layers && !m_layers->Layers().empty()) m_layers->Select(m_layers->Layers().back(), nullptr);
}

void CDiagramPageLayers::SetMarginFrameVisible(bool visible) {
  CRectBlock* frame = MarginFrame();
  if (!frame) return;
  if (visible) frame->m_style.styleFlags |= 2;
  else frame->m_style.styleFlags &= ~2u;
}

void CDiagramPageLayers::Layout(const GdiRectL& p, const GdiRect& m) {
  if (m_pageLayer) m_pageLayer->SetRect({p.left, p.top, p.right, p.bottom});
  if (CRectBlock* frame = MarginFrame()) frame->m_rect = {m.left, m.top, m.right, m.bottom};
  // The background layer that a new page puts first covers the margins; a
  // diagram never takes them, even where a script removed that layer and
  // left the diagram first in the list.
  if (!m_layers) return;
  for (CLayer* l : m_layers->Layers())
    if (GetLayerAttributes(*l) & 0x200) {
      l->SetRect(m);
      return;
    }
}

int CDiagramPageLayers::CurrentLayerHandle() const {
  CLayer* current = m_layers ? m_layers->GetCurrent() : nullptr;
  return current ? current->GetHandle() : 0;
}

// Point sets of XY datasets are drawn from the document's streams: a page
// that belongs to no document cannot show them, and an export without them
// would be an empty diagram. Such an export is refused, and says why.
bool CDiagramPageLayers::RefuseExportWithoutDocument() const {
  if (m_page->GetDocument() || !m_layers) return false;
  for (CLayer* l : m_layers->ShownLayers())
    for (diagram::CDataSet* ds : l->DataSets().Items())
      if (dynamic_cast<diagram::CXYDataSet*>(ds)) {
        x_message_box_warning_0(nullptr, "%s",
                                x_get_text("korvane", "The page belongs to no document, so its datasets cannot be "
                                                      "drawn: add the page to a document before exporting it."));
        return true;
      }
  return false;
}

// What the layers of a list draw, laid out afresh: the rectangles with their
// axes, tick labels and titles, a waterfall's slices, a 3D box's labels and
// the layers' blocks (0.1 mm). Exports take this, so that labels at the
// right or below and texts beside a diagram are not cut off.
GdiRectL DrawnRect(CLayerList* list) {
  GdiRectL u{0, 0, 0, 0};
  if (!list) return u;
  // Texts are measured as the display measures them (96 dpi), in the page's
  // units with y up.
  GdiMeasureDC measure;
  measure.SetMapMode(GDI_MM_ANISOTROPIC);
  measure.SetWindowExt(2540, -2540);
  measure.SetViewportExt(960, 960);
  bool any = false;
  for (CLayer* l : list->ShownLayers()) {
    const GdiRect lr = l->GetRect();
    GdiRectL a{lr.left, lr.top, lr.right, lr.bottom};
    GdiRectL drawn;
    if (GetLayerAttributes(*l) & 0x200) {
      drawn = l->GetBlockList().GetBoundingRect();
    } else {
      l->SetupGraphics(&measure);
      drawn = l->RecalcLayout();
      l->ReleaseGraphics();
    }
    if (drawn.right > drawn.left && drawn.bottom > drawn.top)
      a = {std::min(a.left, drawn.left), std::min(a.top, drawn.top), std::max(a.right, drawn.right),
           std::max(a.bottom, drawn.bottom)};
    u = any ? GdiRectL{std::min(u.left, a.left), std::min(u.top, a.top), std::max(u.right, a.right),
                       std::max(u.bottom, a.bottom)}
            : a;
    any = true;
  }
  return u;
}

GdiRectL Unite(const GdiRectL& a, const GdiRectL& b) {
  if (a.right <= a.left || a.bottom <= a.top) return b;
  if (b.right <= b.left || b.bottom <= b.top) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The layers on a device of one pass (a picture, a vector document, a
// printer, a container): the list's own drawing as for any export, so that
// what the window leaves out (hidden layers, selection marks, a data cursor
// that is not printed) stays out here too; then the layers' graphics
// contexts go, before the device does.
void DrawLayers(CLayerList* list, GdiDC* dc) {
  if (!list) return;
  list->Draw(dc, 1);
  for (CLayer* l : list->Layers()) l->ReleaseGraphics();
}

// Texts can reach far beyond their diagrams (a title of a size no device
// draws whole): an exported picture ends 30 cm beyond the diagrams, as a
// printed page ends at its paper, and the log says what was left out.
GdiRectL BoundDrawn(const GdiRectL& drawn, const GdiRectL& diagrams, const std::string& path) {
  constexpr int32_t kMargin = 3000;
  const GdiRectL bound{diagrams.left - kMargin, diagrams.top - kMargin, diagrams.right + kMargin,
                       diagrams.bottom + kMargin};
  const GdiRectL r{std::max(drawn.left, bound.left), std::max(drawn.top, bound.top),
                   std::min(drawn.right, bound.right), std::min(drawn.bottom, bound.bottom)};
  if (r.left != drawn.left || r.top != drawn.top || r.right != drawn.right || r.bottom != drawn.bottom)
    x_log_warning(x_said("%s: the drawing reaches %.1f m beyond its diagrams; the picture shows 30 cm around them"),
                  path.c_str(),
                  double(std::max({int64_t(bound.left) - drawn.left, int64_t(bound.top) - drawn.top,
                                   int64_t(drawn.right) - bound.right, int64_t(drawn.bottom) - bound.bottom}) +
                         kMargin) / 10000.0);
  return r;
}

int CDiagramPageLayers::ExportBitmap(const std::string& path, int format, int parameter) {
  if (RefuseExportWithoutDocument()) return 0;
  GdiRectL r = DrawnRect(m_layers.get());
  if (r.right <= r.left || r.bottom <= r.top || path.empty()) return 0;
  r = BoundDrawn(r, BoundingRect(), path);
  // The rectangle at the display's resolution (96 dpi): 0.1 mm to pixels.
  const int64_t w64 = std::max<int64_t>(1, (int64_t(r.right) - r.left) * 96 / 254);
  const int64_t h64 = std::max<int64_t>(1, (int64_t(r.bottom) - r.top) * 96 / 254);
  // Diagrams themselves this large make no picture (4 bytes a pixel).
  constexpr int64_t kMaxSide = 32767, kMaxPixels = int64_t(1) << 27;
  if (w64 > kMaxSide || h64 > kMaxSide || w64 * h64 > kMaxPixels) {
    const std::string why = "the picture would be " + std::to_string(w64) + " x " + std::to_string(h64) +
                            " pixels, more than can be drawn";
    GdiSetFileError(why.c_str());
    return 0;
  }
  const int w = int(w64), h = int(h64);
  GdiImageDC img(w, h, 96);
  if (!img.Bits()) {
    GdiSetFileError("there is not memory enough for the picture");
    return 0;
  }
  img.SetScreenFeedback(false);  // a picture: no selection marks
  img.SetMapMode(GDI_MM_ANISOTROPIC);
  img.SetWindowOrg(r.left, r.bottom);
  img.SetWindowExt(r.right - r.left, r.top - r.bottom);
  img.SetViewportOrg(0, 0);
  img.SetViewportExt(w, h);
  DrawLayers(m_layers.get(), &img);
  if (format == 0) {
    // The parameter is the bit count of the file (1, 4, 8, 24 or 32; lower
    // counts store grey levels).
    GdiBitmap bits;
    bits.width = w;
    bits.height = h;
    bits.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(img.Bits() + size_t(y) * size_t(img.BytesPerLine()));
      std::copy(row, row + w, bits.pixels.begin() + ptrdiff_t(size_t(y) * size_t(w)));
    }
    BitmapInfo info;
    return AllocBitmapInfo(bits, parameter, &info) && WriteDIBFile(path, info, bits) ? 1 : 0;
  }
  if (format == 1) return img.Save(path.c_str(), "JPEG", parameter) ? 1 : 0;
  return img.Save(path.c_str(), "PNG") ? 1 : 0;
}

GdiRectL CDiagramPageLayers::BoundingRect() const {
  GdiRectL u{0, 0, 0, 0};
  if (!m_layers) return u;
  bool any = false;
  for (CLayer* l : m_layers->Layers()) {
    GdiRect r = l->GetRect();
    GdiRectL a{r.left, r.top, r.right, r.bottom};
    u = any ? GdiRectL{std::min(u.left, a.left), std::min(u.top, a.top), std::max(u.right, a.right),
                       std::max(u.bottom, a.bottom)}
            : a;
    any = true;
  }
  return u;
}

void CDiagramPageLayers::DrawPageLayer(GdiDC* dc, bool printing) {
  if (!m_pageLayer || !m_layers) return;
  HANDL gc = m_pageLayer->SetupGraphics(dc);
  if (!printing) {
    // The paper never shows its frame line; the stored style keeps its bit.
    BLOCKSTYLE paper = m_page->PaperStyle();
    paper.styleFlags &= ~uint32_t(4);
    GdiRectL p = m_page->PaperRect();
    DrawFrameRect(dc, gc, p.left, p.top, p.right, p.bottom, paper);
  }
  // The page layer's blocks, back to front; those marked 0x40 (the margin
  // frame) stay off paper, also when the printer is a PDF file.
  const auto& blocks = m_pageLayer->Blocks();
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    if (!(printing && ((*it)->m_attributes & 0x40)) && !((*it)->m_attributes & 0x400)) (*it)->Draw(dc, gc);
  m_pageLayer->ReleaseGraphics();
}

void CDiagramPageLayers::DrawLayerList(GdiDC* dc) { DrawLayers(m_layers.get(), dc); }

int CDiagramPageLayers::ExportMetafile(const std::string& path, double scale, bool enhanced, bool setViewport) {
  if (RefuseExportWithoutDocument()) return 0;
  CZdxDoc* document = m_page->GetDocument();
  CDocPage* linked = document ? document->GetLinkedPage(m_page) : nullptr;
  GdiRectL r = DrawnRect(m_layers.get());
  if (linked) r = Unite(r, DrawnRect(linked->GetLayerList()));
  if (r.right <= r.left || r.bottom <= r.top || path.empty()) return 0;
  GdiRectL diagrams = BoundingRect();
  if (linked && linked->GetLayerList()) {
    GdiRectL u{0, 0, 0, 0};
    bool any = false;
    for (CLayer* l : linked->GetLayerList()->Layers()) {
      const GdiRect lr = l->GetRect();
      const GdiRectL a{lr.left, lr.top, lr.right, lr.bottom};
      u = any ? Unite(u, a) : a;
      any = true;
    }
    if (any) diagrams = Unite(diagrams, u);
  }
  r = BoundDrawn(r, diagrams, path);
  // A name ending in .pdf or .svg asks for that document instead of a
  // metafile: the same rectangle, scale and drawing.
  auto endsWith = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (x_ascii_lower(static_cast<unsigned char>(path[path.size() - n + i])) != suffix[i]) return false;
    return true;
  };
  if (endsWith(".pdf") || endsWith(".svg")) {
    const double wmm = (r.right - r.left) / 10.0 * scale, hmm = (r.bottom - r.top) / 10.0 * scale;
    std::unique_ptr<GdiFileDC> file;
    if (endsWith(".pdf")) {
      file = std::make_unique<GdiPdfDC>(path.c_str(), wmm, hmm, 600);
    } else {
      // Ten device units to a pixel of the display: curves keep their
      // shape when the drawing is enlarged.
      constexpr int kSvgDpi = 960;
      file = std::make_unique<GdiSvgDC>(path.c_str(), std::max(1, int(std::lround(wmm / 25.4 * kSvgDpi))),
                                        std::max(1, int(std::lround(hmm / 25.4 * kSvgDpi))), kSvgDpi);
    }
    if (!file->Ok()) return 0;
    file->SetMapMode(GDI_MM_ANISOTROPIC);
    file->SetWindowOrg(r.left, r.bottom);
    file->SetWindowExt(r.right - r.left, r.top - r.bottom);
    file->SetViewportOrg(0, 0);
    file->SetViewportExt(file->DeviceWidth(), file->DeviceHeight());
    if (linked) DrawLayers(linked->GetLayerList(), file.get());
    DrawLayers(m_layers.get(), file.get());
    return file->Finish() ? 1 : 0;
  }
  // The reference device is the display: 96 pixels per inch.
  const int dpi = 96;
  const int wpx = std::max(1, int(std::lround((r.right - r.left) / 254.0 * dpi * scale)));
  const int hpx = std::max(1, int(std::lround((r.bottom - r.top) / 254.0 * dpi * scale)));
  // The rectangle in 0.01 mm times the scale: the EMF frame and the WMF
  // bounding box. A box beyond 16 bits (a full page above scale 1.1) is
  // divided, with its 2540 units per inch and the viewport, by the smallest
  // divisor of 2540 that makes it fit: the same picture size.
  const int32_t box[4] = {int32_t(std::lround(r.left * 10 * scale)), int32_t(std::lround(r.top * 10 * scale)),
                          int32_t(std::lround(r.right * 10 * scale)), int32_t(std::lround(r.bottom * 10 * scale))};
  int divisor = 1;
  if (!enhanced) {
    auto fits = [&](int d) {
      for (int32_t v : box)
        if (v / d < -32768 || v / d > 32767) return false;
      return true;
    };
    while (divisor <= 2540 && (2540 % divisor != 0 || !fits(divisor))) ++divisor;
    if (divisor > 2540) return 0;
  }
  GdiRecordDC rec(wpx, hpx, dpi);
  rec.SetMapMode(GDI_MM_ANISOTROPIC);
  rec.SetWindowOrg(r.left, r.bottom);
  rec.SetWindowExt(r.right - r.left, r.top - r.bottom);
  // The drawing measures its texts through the mapping: the recording always
  // has the viewport; the WMF carries it only when asked.
  rec.SetViewportOrg(0, 0);
  rec.SetViewportExt(wpx, hpx);
  if (linked) DrawLayers(linked->GetLayerList(), &rec);
  DrawLayers(m_layers.get(), &rec);
  std::string name = document ? document->GetPageName(m_page) : std::string();
  if (enhanced) {
    const GdiRect frame{0, 0, box[2] - box[0], box[3] - box[1]};
    std::string description = std::string("Korvane " KV_VERSION) + '\0' + name + '\0' + '\0';
    return rec.WriteEmf(path.c_str(), &frame, description) ? 1 : 0;
  }
  const GdiRect b{box[0] / divisor, box[1] / divisor, box[2] / divisor, box[3] / divisor};
  const GdiSize viewport{std::max(1, wpx / divisor), std::max(1, hpx / divisor)};
  return rec.WriteWmf(path.c_str(), b, uint16_t(2540 / divisor), setViewport ? &viewport : nullptr) ? 1 : 0;
}

std::unique_ptr<CPageLayers> MakeDiagramPageLayers(CDocPage* page) {
  return std::make_unique<CDiagramPageLayers>(page);
}

struct PageLayersMakerInstaller {
  PageLayersMakerInstaller() { SetPageLayersMaker(MakeDiagramPageLayers); }
};
const PageLayersMakerInstaller kInstaller;

}  // namespace
