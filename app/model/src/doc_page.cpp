// A document page: fresh pages, layout from the page setup, the page
// stream's records, loading and saving through the page's stream, drawing.
#include "model/doc_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "model/page_layers.h"
#include "model/page_view.h"
#include "fc/fc_file.h"
#include "lm_data/xyz.h"
#include "lm_sl/ql_extension.h"
#include "model/axis_data.h"
#include "obj/objreg.h"
#include "fc/fc_tagged.h"
#include "model/item_list.h"
#include "model/app_services.h"
#include "model/shell_services.h"
#include "zd_doc/zd_doc.h"

void SerializePageSetupBytes(fc::CArchive& ar, PAGESETUP* s) {
  int32_t* f[13] = {&s->flags, &s->usePrinterSetup, &s->paperSize, &s->orientation, &s->reserved,
                    &s->paperWidth, &s->paperHeight, &s->printableWidth, &s->printableHeight,
                    &s->margin[0], &s->margin[1], &s->margin[2], &s->margin[3]};
  for (int32_t* v : f) {
    if (ar.IsStoring()) ar << *v;
    else ar >> *v;
  }
}

namespace {
PageLayersMaker g_pageLayersMaker = nullptr;
}  // namespace

void SetPageLayersMaker(PageLayersMaker make) { g_pageLayersMaker = make; }

std::unique_ptr<CPageLayers> MakePageLayers(CDocPage* page) {
  return g_pageLayersMaker ? g_pageLayersMaker(page) : nullptr;
}

CDocPage::CDocPage() : m_content(MakePageLayers(this)) {
  m_handle = objreg_create_handle(OBJ_PAGE, this, nullptr);
  zdxapp::GetPageDefaults(&m_setup);
  ComputeOffsets();
  m_maps.AddRef();  // a member: its count never reaches 0
  m_maps.SetPage(this, nullptr);
}

CDocPage::~CDocPage() {
  // The window showing the page lets go of it before anything of it goes.
  if (CZdxView* view = m_view) {
    m_view = nullptr;
    view->PageGoing();
  }
  m_undo.Clear();
  ClearContent();
  if (m_handle) objreg_destroy_handle(m_handle);
}

void CDocPage::ClearContent() {
  m_undo.Clear();
  if (m_content) m_content->Clear();
}

void CDocPage::SetModifiedFlag(int modified) {
  if (m_document) m_document->SetModifiedFlag(1);
  m_modified = modified != 0;
  if (modified) m_streamLost = false;  // a change is the page's own now: saved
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
  if (m_content) m_content->BindDataToStorage(root);
}

void CDocPage::NameDataStreams(stg::Storage* storage, std::map<std::string, uint64_t>* lengths) const {
  if (m_content) m_content->NameDataStreams(storage, lengths);
}

void CDocPage::CheckDataStreams(stg::Storage* storage, std::vector<PageDataDamage>* found) {
  if (m_content) m_content->CheckDataStreams(storage, found);
}

CLayer* CDocPage::GetPageLayer() const { return m_content ? m_content->PageLayer() : nullptr; }

CLayerList* CDocPage::GetLayerList() const { return m_content ? m_content->LayerList() : nullptr; }

CRectBlock* CDocPage::GetMarginFrame() const { return m_content ? m_content->MarginFrame() : nullptr; }

void CDocPage::InitNewPage() {
  ClearContent();
  zdxapp::GetPageDefaults(&m_setup);
  m_paperStyle = BLOCKSTYLE{};
  m_paperStyle.styleFlags = 10;  // shadow and frame
  // The paper with its margin frame, and the layer list with its
  // background layer.
  if (m_content) m_content->InitNew(m_setup, m_paperStyle);
  ComputeOffsets();
  m_loaded = true;
  m_undo.Clear();
}

void CDocPage::SetMarginFrameVisible(bool visible) {
  if (m_content) m_content->SetMarginFrameVisible(visible);
}

bool CDocPage::IsReadOnly() const {
  return (m_document && m_document->IsWriteProtected()) || m_editLock != 0;
}

void CDocPage::Layout() {
  ComputeOffsets();
  const GdiRectL paper = PaperRect();
  const int dx = (m_setup.paperWidth - m_setup.printableWidth) / 2 - m_hOffset;
  const int dy = (m_setup.paperHeight - m_setup.printableHeight) / 2 + m_vOffset;
  int32_t* m = m_setup.margin;
  m[0] += dx, m[2] += dx, m[1] += dy, m[3] += dy;
  if (m_content) m_content->Layout(paper, GdiRect{m[0], m[1], m[2], m[3]});
}

void CDocPage::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    m_setup.printableWidth = m_setup.paperWidth - 2 * m_hOffset;
    m_setup.printableHeight = m_setup.paperHeight + 2 * m_vOffset;
    if (!m_content) throw fc::CArchiveException(fc::CArchiveException::badSchema, "page layers");
    m_content->Serialize(ar);
    fc::WriteRecordHeader(ar, REC_PAGESETUP, 52);
    SerializePageSetupBytes(ar, &m_setup);
    m_maps.NewSerialize(ar, nullptr);
    fc::NewSerializeString(ar, &m_linkedPageName);
    fc::NewSerializeEndMark(ar);
    return;
  }
  ClearContent();
  if (!m_content) throw fc::CArchiveException(fc::CArchiveException::badSchema, "page layers");
  m_content->Serialize(ar);
  m_paperStyle = BLOCKSTYLE{};
  m_paperStyle.styleFlags = 10;
  m_paperStyle.shadowOffset = 20;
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
  m_content->SelectLastLayer();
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
  if (!m_content) throw fc::CArchiveException(fc::CArchiveException::badSchema, "page layers");
  m_paperStyle = BLOCKSTYLE{};
  m_paperStyle.styleFlags = 10;
  m_paperStyle.shadowOffset = 20;
  m_content->SerializeOld(ar);
  SerializePageSetupBytes(ar, &m_setup);
  if (m_setup.paperWidth <= 0 || m_setup.paperHeight <= 0 || m_setup.paperWidth > 100000 ||
      m_setup.paperHeight > 100000)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "page setup");
  m_setup.flags = 1;
  m_content->SelectLastLayer();
  ComputeOffsets();
  m_undo.Clear();
}

void CDocPage::LoadStream(stg::Storage& storage, int number) {
  const std::string name = "Page " + std::to_string(number);
  stg::StreamPtr s;
  stg::Result r = storage.open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s);
  stg::StatStg st;
  if (r == stg::STG_E_FILENOTFOUND) {
    st.size = 0;  // no stream is made here: the save writes the page's own
  } else if (!stg::succeeded(r)) {
    throw fc::CFileException(fc::COleStreamFile::CauseOf(r), r, name);
  } else {
    s->stat(&st);
  }
  if (st.size == 0) {
    // A page whose stream holds nothing (or is not there yet: a new page)
    // is a fresh page. One the open found so (its stream lost) is kept in
    // the file as it is until something changes the page: writing the
    // empty page would leave the data streams only the lost page named
    // unnamed by anything, and a save of a later session, which finds no
    // damage then, would drop them without a word.
    InitNewPage();
    m_modified = true;
    m_streamLost = m_document && m_document->PageStreamLost(unsigned(number));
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
    // A page read is written again at the next save; the document itself
    // is as it was (showing a page of it is no change).
    m_modified = true;
    if (m_view) m_view->SetRedrawBuffer(1);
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
  if (!zdxapp::InterpreterWaiting() || !GetLayerList()) return;
  RunHook("__FF_FieldUpdateCallback", {double(m_document ? m_document->GetHandle() : 0), double(m_handle),
                                       double(m_content->CurrentLayerHandle()), double(textBlockHandle),
                                       double(kind)});
}

bool CDocPage::RefuseExportWithoutDocument() const {
  return m_content && m_content->RefuseExportWithoutDocument();
}

int CDocPage::ExportBitmap(const std::string& path, int format, int parameter) {
  return m_content ? m_content->ExportBitmap(path, format, parameter) : 0;
}

int CDocPage::ExportMetafile(const std::string& path, double scale, bool enhanced, bool setViewport) {
  return m_content ? m_content->ExportMetafile(path, scale, enhanced, setViewport) : 0;
}

GdiRectL CDocPage::GetLayersBoundingRect() const {
  return m_content ? m_content->BoundingRect() : GdiRectL{0, 0, 0, 0};
}

void CDocPage::Draw(GdiDC* dc, bool printing) {
  DrawPageLayer(dc, printing);
  DrawLayerList(dc);
}

void CDocPage::DrawPageLayer(GdiDC* dc, bool printing) {
  if (m_content) m_content->DrawPageLayer(dc, printing);
}

void CDocPage::DrawLayerList(GdiDC* dc) {
  if (m_content) m_content->DrawLayerList(dc);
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
