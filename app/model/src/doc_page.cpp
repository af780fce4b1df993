// A document page: fresh pages, layout from the page setup, the page
// stream's records, loading and saving through the page's stream, drawing.
#include "model/doc_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "model/frame_draw.h"
#include "blocks/picture_files.h"
#include "blocks/rect_block.h"
#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "model/page_view.h"
#include "fc/fc_file.h"
#include "lm_data/xyz.h"
#include "lm_sl/ql_extension.h"
#include "model/axis_data.h"
#include "obj/objreg.h"
#include "fc/fc_tagged.h"
#include "model/item_list.h"
#include "model/app_standin.h"
#include "model/shell_services.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "zd_doc/zd_doc.h"
#include "kv_version.h"

void SerializePageSetupBytes(fc::CArchive& ar, PAGESETUP* s) {
  int32_t* f[13] = {&s->flags, &s->usePrinterSetup, &s->paperSize, &s->orientation, &s->reserved,
                    &s->paperWidth, &s->paperHeight, &s->printableWidth, &s->printableHeight,
                    &s->margin[0], &s->margin[1], &s->margin[2], &s->margin[3]};
  for (int32_t* v : f) {
    if (ar.IsStoring()) ar << *v;
    else ar >> *v;
  }
}

CDocPage::CDocPage() {
  m_handle = objreg_create_handle(OBJ_PAGE, this, nullptr);
  zdxapp::GetPageDefaults(&m_setup);
  ComputeOffsets();
  m_maps.AddRef();  // a member: its count never reaches 0
  m_maps.SetPage(this, nullptr);
}

CDocPage::~CDocPage() {
  m_undo.Clear();
  ClearContent();
  if (m_handle) objreg_destroy_handle(m_handle);
}

void CDocPage::ClearContent() {
  m_undo.Clear();
  if (m_layers) {
    for (CLayer* l : m_layers->Layers()) ForgetLayer(*l);
    m_layers.reset();
  }
  if (m_pageLayer) {
    ForgetLayer(*m_pageLayer);
    m_pageLayer.reset();
  }
}

void CDocPage::SetModifiedFlag(int modified) {
  if (m_document) m_document->SetModifiedFlag(1);
  m_modified = modified != 0;
  // The page's window renders its picture again before the next copy.
  if (m_view) m_view->SetRedrawBuffer(1);
}

void CDocPage::SetDocument(CZdxDoc* doc) {
  m_document = doc;
  m_maps.SetPage(this, doc);
  // The layers' dataset lists get the document with the datasets.
}

void CDocPage::ComputeOffsets() {
  m_hOffset = m_setup.paperWidth / 2 - m_setup.printableWidth / 2;
  m_vOffset = m_setup.printableHeight / 2 - m_setup.paperHeight / 2;
}

GdiRectL CDocPage::PaperRect() const {
  return {-m_hOffset, -m_vOffset - m_setup.paperHeight, m_setup.paperWidth - m_hOffset, -m_vOffset};
}

void CDocPage::BindDataToStorage(stg::Storage* root) {
  if (m_layers) BindLayerDataToStorage(*m_layers, root);
}

CRectBlock* CDocPage::GetMarginFrame() const {
  if (!m_pageLayer || m_pageLayer->Blocks().empty()) return nullptr;
  // The first block put on the page layer is the back-most one.
  return dynamic_cast<CRectBlock*>(m_pageLayer->Blocks().back());
}

void CDocPage::InitNewPage() {
  ClearContent();
  zdxapp::GetPageDefaults(&m_setup);
  const PAGESETUP& s = m_setup;
  // The paper.
  m_pageLayer = std::make_unique<CLayer>();
  m_pageLayer->SetPage(this);
  CreateDefaultContents(*m_pageLayer);
  m_paperStyle = BLOCKSTYLE{};
  m_paperStyle.styleFlags = 10;  // shadow and frame
  const int L = (s.printableWidth - s.paperWidth) / 2, B = (s.paperHeight - s.printableHeight) / 2;
  m_pageLayer->SetRect({L, B - s.paperHeight, s.paperWidth + L, B});
  SetLayerAttributes(*m_pageLayer, 583);
  objreg_destroy_handle(m_pageLayer->GetHandle());  // the paper is no script object
  // The margin frame.
  auto* frame = new CRectBlock();
  frame->DropHandle();
  frame->m_style = m_paperStyle;
  frame->m_style.pen.color = 0xFF00FF;
  frame->m_style.styleFlags = 2;
  frame->m_rect = {s.margin[0], s.margin[1], s.margin[2], s.margin[3]};
  frame->m_state &= uint16_t(~BLOCK_SELECTED);
  frame->m_attributes = 327;
  frame->SetOwner(m_pageLayer.get());
  m_pageLayer->AddBlock(frame);
  SetMarginFrameVisible(s.flags & 1);
  // The layer list with its background layer.
  m_layers = std::make_unique<CLayerList>(this);
  auto* bg = new CLayer();
  CreateDefaultContents(*bg);
  bg->SetRect({s.margin[0], s.margin[1], s.margin[2], s.margin[3]});
  SetLayerAttributes(*bg, 519);
  objreg_set_options(bg->GetHandle(), 14);
  std::string background = LoadResString(11136);
  objreg_set_name(bg->GetHandle(), background.empty() ? "Background" : background.c_str());
  m_layers->AddLayer(bg);
  ComputeOffsets();
  m_loaded = true;
  m_undo.Clear();
}

void CDocPage::SetMarginFrameVisible(bool visible) {
  CRectBlock* frame = GetMarginFrame();
  if (!frame) return;
  if (visible) frame->m_style.styleFlags |= 2;
  else frame->m_style.styleFlags &= ~2u;
}

bool CDocPage::IsReadOnly() const {
  return (m_document && m_document->IsWriteProtected()) || m_editLock != 0;
}

void CDocPage::Layout() {
  ComputeOffsets();
  if (m_pageLayer) {
    GdiRectL p = PaperRect();
    m_pageLayer->SetRect({p.left, p.top, p.right, p.bottom});
  }
  const int dx = (m_setup.paperWidth - m_setup.printableWidth) / 2 - m_hOffset;
  const int dy = (m_setup.paperHeight - m_setup.printableHeight) / 2 + m_vOffset;
  int32_t* m = m_setup.margin;
  m[0] += dx, m[2] += dx, m[1] += dy, m[3] += dy;
  if (CRectBlock* frame = GetMarginFrame()) frame->m_rect = {m[0], m[1], m[2], m[3]};
  if (m_layers && !m_layers->Layers().empty()) m_layers->Layers().front()->SetRect({m[0], m[1], m[2], m[3]});
}

void CDocPage::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    m_setup.printableWidth = m_setup.paperWidth - 2 * m_hOffset;
    m_setup.printableHeight = m_setup.paperHeight + 2 * m_vOffset;
    NewSerializeLayer(ar, *m_pageLayer);
    NewSerializeLayerList(ar, *m_layers);
    fc::WriteRecordHeader(ar, REC_PAGESETUP, 52);
    SerializePageSetupBytes(ar, &m_setup);
    m_maps.NewSerialize(ar, nullptr);
    fc::NewSerializeString(ar, &m_linkedPageName);
    fc::NewSerializeEndMark(ar);
    return;
  }
  ClearContent();
  m_pageLayer = std::make_unique<CLayer>();
  m_pageLayer->SetPage(this);
  objreg_destroy_handle(m_pageLayer->GetHandle());
  NewSerializeLayer(ar, *m_pageLayer);
  m_paperStyle = BLOCKSTYLE{};
  m_paperStyle.styleFlags = 10;
  m_paperStyle.shadowOffset = 20;
  m_layers = std::make_unique<CLayerList>(this);
  NewSerializeLayerList(ar, *m_layers);
  uint16_t tag = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);
  const bool full = tag == REC_PAGESETUP && size == 52;
  if (!full && !(tag == REC_PAGESETUP_OLD && size == 52) && tag != REC_PAGESETUP_292)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "page setup");
  SerializePageSetupBytes(ar, &m_setup);
  if (tag == REC_PAGESETUP_292 && size > 52) {
    // A longer record: the rest is not ours to read.
    for (uint32_t left = size - 52; left; --left) {
      uint8_t b;
      ar >> b;
    }
  }
  if (tag != REC_PAGESETUP_OLD) m_maps.NewSerialize(ar, nullptr);
  if (full) fc::NewSerializeString(ar, &m_linkedPageName);
  if (m_setup.paperWidth <= 0 || m_setup.paperHeight <= 0 || m_setup.paperWidth > 100000 ||
      m_setup.paperHeight > 100000)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "page setup");
  if (!m_layers->Layers().empty()) m_layers->Select(m_layers->Layers().back(), nullptr);
  ComputeOffsets();
  fc::NewSerializeEndMark(ar);
  m_undo.Clear();
}

void CDocPage::SerializeOld(fc::CArchive& ar) {
  uint32_t magic = 0;
  ar >> magic;
  if (magic != 0x5A447802u && magic != 0x5A447803u)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "page");
  ClearContent();
  m_pageLayer = std::make_unique<CLayer>();
  m_pageLayer->SetPage(this);
  objreg_destroy_handle(m_pageLayer->GetHandle());
  m_paperStyle = BLOCKSTYLE{};
  m_paperStyle.styleFlags = 10;
  m_paperStyle.shadowOffset = 20;
  m_layers = std::make_unique<CLayerList>(this);
  SerializeOldLayers(ar, *m_pageLayer, *m_layers);
  SerializePageSetupBytes(ar, &m_setup);
  if (m_setup.paperWidth <= 0 || m_setup.paperHeight <= 0 || m_setup.paperWidth > 100000 ||
      m_setup.paperHeight > 100000)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "page setup");
  m_setup.flags = 1;
  if (!m_layers->Layers().empty()) m_layers->Select(m_layers->Layers().back(), nullptr);
  ComputeOffsets();
  m_undo.Clear();
}

void CDocPage::LoadStream(stg::Storage& storage, int number) {
  const std::string name = "Page " + std::to_string(number);
  stg::StreamPtr s;
  stg::Result r = storage.open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s);
  if (r == stg::STG_E_FILENOTFOUND) r = storage.create_stream(name, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s);
  if (!stg::succeeded(r)) {
    int cause = fc::COleStreamFile::CauseOf(r);
    if (cause == fc::CFileException::fileNotFound) throw fc::CArchiveException(fc::CArchiveException::badSchema, name);
    throw fc::CFileException(cause, r, name);
  }
  stg::StatStg st;
  s->stat(&st);
  if (st.size == 0) {
    InitNewPage();
  } else {
    fc::COleStreamFile file(s);
    fc::CArchive ar(&file, fc::CArchive::load, 4096);
    ar.m_pDocument = m_document;
    CDocPage* before = m_document ? m_document->GetCurrentPage() : nullptr;
    // Map readers file their maps under the document's current page.
    if (m_document) m_document->SetCurrentPage(this);
    try {
      NewSerialize(ar);
    } catch (...) {
      if (m_document) m_document->SetCurrentPage(before);
      throw;
    }
    if (m_document) m_document->SetCurrentPage(before);
    SetModifiedFlag(1);
  }
  m_loaded = true;
  m_inDocument = true;
  if (m_document) OnLoadCallback();
}

void CDocPage::SaveStream(stg::Storage& storage, int number) {
  const std::string name = "Page " + std::to_string(number);
  stg::StreamPtr s;
  stg::Result r = storage.create_stream("Page.New", stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s);
  if (!stg::succeeded(r)) throw fc::CFileException(fc::COleStreamFile::CauseOf(r), r, "Page.New");
  {
    fc::COleStreamFile file(s);
    fc::CArchive ar(&file, fc::CArchive::store, 4096);
    ar.m_pDocument = m_document;
    NewSerialize(ar);
    ar.Close();
  }
  s.reset();
  r = storage.destroy_element(name);
  if (!stg::succeeded(r) && r != stg::STG_E_FILENOTFOUND) throw fc::CFileException(fc::COleStreamFile::CauseOf(r), r, name);
  r = storage.rename_element("Page.New", name);
  if (!stg::succeeded(r)) throw fc::CFileException(fc::COleStreamFile::CauseOf(r), r, name);
}

namespace {

// Calls a script hook with real arguments; results are dropped.
void RunHook(const char* name, std::initializer_list<double> values) {
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, int(values.size()), 0, 1, &ci)) return;
  int k = 1;
  for (double v : values) ql_Number(&args[k++], v);
  Datum* results = nullptr;
  int ran = vn_ExecuteFunction(name, args, &results, &ci);
  ql_FreeArgs(args, ran ? results : nullptr, &ci);
}

}  // namespace

void CDocPage::OnLoadCallback() {
  if (!zdxapp::InterpreterWaiting()) return;
  RunHook("OnLoadCallback", {double(m_handle)});
}

void CDocPage::UpdateFields(int kind, int textBlockHandle) {
  if (!zdxapp::InterpreterWaiting() || !m_layers) return;
  CLayer* current = m_layers->GetCurrent();
  RunHook("__FF_FieldUpdateCallback", {double(m_document ? m_document->GetHandle() : 0), double(m_handle),
                                       double(current ? current->GetHandle() : 0), double(textBlockHandle),
                                       double(kind)});
}

// Point sets of XY datasets are drawn from the document's streams: a page
// that belongs to no document cannot show them, and an export without them
// would be an empty diagram. Such an export is refused, and says why.
bool CDocPage::RefuseExportWithoutDocument() const {
  if (m_document || !m_layers) return false;
  for (CLayer* l : m_layers->Layers())
    for (diagram::CDataSet* ds : l->DataSets().Items())
      if (dynamic_cast<diagram::CXYDataSet*>(ds)) {
        x_message_box_warning_0(nullptr, "%s",
                                x_get_text("korvane", "The page belongs to no document, so its datasets cannot be "
                                                      "drawn: add the page to a document before exporting it."));
        return true;
      }
  return false;
}

namespace {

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
  for (CLayer* l : list->Layers()) {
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

}  // namespace

int CDocPage::ExportBitmap(const std::string& path, int format, int parameter) {
  if (RefuseExportWithoutDocument()) return 0;
  const GdiRectL r = DrawnRect(m_layers.get());
  if (r.right <= r.left || r.bottom <= r.top || path.empty()) return 0;
  // The rectangle at the display's resolution (96 dpi): 0.1 mm to pixels.
  const int w = std::max(1, int((r.right - r.left) * 96L / 254));
  const int h = std::max(1, int((r.bottom - r.top) * 96L / 254));
  GdiImageDC img(w, h, 96);
  img.SetScreenFeedback(false);  // a picture: no selection marks
  img.SetMapMode(GDI_MM_ANISOTROPIC);
  img.SetWindowOrg(r.left, r.bottom);
  img.SetWindowExt(r.right - r.left, r.top - r.bottom);
  img.SetViewportOrg(0, 0);
  img.SetViewportExt(w, h);
  for (CLayer* l : m_layers->Layers()) {
    if (GetLayerAttributes(*l) & 0x200) {
      l->GetBlockList().Draw(&img, l->SetupGraphics(&img));
    } else {
      l->Draw(&img);
    }
    l->ReleaseGraphics();
  }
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

GdiRectL CDocPage::GetLayersBoundingRect() const {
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

void CDocPage::Draw(GdiDC* dc, bool printing) {
  DrawPageLayer(dc, printing);
  DrawLayerList(dc);
}

void CDocPage::DrawPageLayer(GdiDC* dc, bool printing) {
  if (!m_pageLayer || !m_layers) return;
  HANDL gc = m_pageLayer->SetupGraphics(dc);
  if (!printing) {
    // The paper never shows its frame line; the stored style keeps its bit.
    BLOCKSTYLE paper = m_paperStyle;
    paper.styleFlags &= ~uint32_t(4);
    GdiRectL p = PaperRect();
    DrawFrameRect(dc, gc, p.left, p.top, p.right, p.bottom, paper);
  }
  // The page layer's blocks, back to front; those marked 0x40 (the margin
  // frame) stay off paper, also when the printer is a PDF file.
  const auto& blocks = m_pageLayer->Blocks();
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    if (!(printing && ((*it)->m_attributes & 0x40)) && !((*it)->m_attributes & 0x400)) (*it)->Draw(dc, gc);
  m_pageLayer->ReleaseGraphics();
}

void CDocPage::DrawLayerList(GdiDC* dc) {
  if (!m_layers) return;
  // An interrupted dataset ends the datasets of the later layers too.
  int status = 1;
  for (CLayer* l : m_layers->Layers()) {
    if (GetLayerAttributes(*l) & 0x200) {
      // A background layer carries blocks only.
      HANDL lg = l->SetupGraphics(dc);
      l->GetBlockList().Draw(dc, lg);
    } else {
      status = l->Draw(dc, status);
    }
    l->ReleaseGraphics();
  }
}

namespace {

GdiRectL Unite(const GdiRectL& a, const GdiRectL& b) {
  if (a.right <= a.left || a.bottom <= a.top) return b;
  if (b.right <= b.left || b.bottom <= b.top) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

void DrawLayers(CLayerList* list, GdiDC* dc) {
  if (!list) return;
  int status = 1;
  for (CLayer* l : list->Layers()) {
    if (GetLayerAttributes(*l) & 0x200) {
      l->GetBlockList().Draw(dc, l->SetupGraphics(dc));
    } else {
      status = l->Draw(dc, status);
    }
    l->ReleaseGraphics();
  }
}

}  // namespace

int CDocPage::ExportMetafile(const std::string& path, double scale, bool enhanced, bool setViewport) {
  if (RefuseExportWithoutDocument()) return 0;
  CDocPage* linked = m_document ? m_document->GetLinkedPage(this) : nullptr;
  GdiRectL r = DrawnRect(m_layers.get());
  if (linked) r = Unite(r, DrawnRect(linked->GetLayerList()));
  if (r.right <= r.left || r.bottom <= r.top || path.empty()) return 0;
  // A name ending in .pdf or .svg asks for that document instead of a
  // metafile: the same rectangle, scale and drawing.
  auto endsWith = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != suffix[i]) return false;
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
  std::string name = m_document ? m_document->GetPageName(this) : std::string();
  if (enhanced) {
    const GdiRect frame{0, 0, box[2] - box[0], box[3] - box[1]};
    std::string description = std::string("Korvane " KV_VERSION) + '\0' + name + '\0' + '\0';
    return rec.WriteEmf(path.c_str(), &frame, description) ? 1 : 0;
  }
  const GdiRect b{box[0] / divisor, box[1] / divisor, box[2] / divisor, box[3] / divisor};
  const GdiSize viewport{std::max(1, wpx / divisor), std::max(1, hpx / divisor)};
  return rec.WriteWmf(path.c_str(), b, uint16_t(2540 / divisor), setViewport ? &viewport : nullptr) ? 1 : 0;
}

namespace {
int16_t GridLines(const AXISRANGE& r) {
  const double steps = (r.maximum - r.minimum) / r.step;
  // No usable step (zero, or a range that is not a number): the fewest lines.
  if (!std::isfinite(steps)) return 5;
  const double lines = std::round(steps) * (double(r.minorTicks) + 1) + 1;
  return int16_t(std::clamp(lines, 5.0, 100.0));
}
}  // namespace

void InitInterpolConfigFromAxes(INTERPOLCONFIG* config, const CAxisData& x, const CAxisData& y) {
  config->axisColumns = GridLines(x.range);
  config->axisRows = GridLines(y.range);
  config->axisXmin = x.range.minimum;
  config->axisXmax = x.range.maximum;
  config->axisYmin = y.range.minimum;
  config->axisYmax = y.range.maximum;
}
