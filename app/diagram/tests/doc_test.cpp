// Documents: the file's streams and records, old paged forms, the page
// table's rules, summary information, protection, and saves that fail.
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "blocks/picture_block.h"
#include "lm_data/xyz.h"
#include "lm_sl/ql_extension.h"
#include "kvstore/kv_map.h"
#include "model/block_script.h"
#include "model/maplist.h"
#include "obj/objreg.h"
#include "blocks/rect_block.h"
#include "diagram/dataset.h"
#include "diagram/diagram_script.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "model/doc_page.h"
#include "model/page_view.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/ellipse.h"
#include "model/text_block.h"
#include "diagram/axis_list.h"
#include "diagram/axis_titles.h"
#include "model/item_list.h"
#include "model/app_services.h"
#include "model/doc_sniff.h"
#include "damaged_streams.h"
#include "stream_bytes.h"
#include "xlib/x_le.h"
#include "xlib/x_msgbox.h"
#include "gdi/gdi.h"
#include "zd_doc/track_file.h"
#include "zd_doc/zd_doc.h"
#include "zd_doc/stored_stream_names.h"
#include "named_streams.h"
#include "resave_check.h"
#include "lm_data/xy.h"

namespace {

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

class DocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x_message_box_set_handler(QuietBox);
    char tmpl[] = "/tmp/kvdocXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    CZdxDoc::s_failAtStep = 0;
    CZdxDoc::s_beforeStep = nullptr;
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static std::vector<std::string> Streams(const std::string& path) {
    stg::StoragePtr root;
    std::vector<std::string> names;
    if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root))) return names;
    std::vector<stg::StatStg> st;
    root->enum_elements(&st);
    for (auto& s : st) names.push_back(s.name);
    return names;
  }
  // A document of `pages` pages saved at path, each with one diagram of
  // `curves` curves (page i's first y value is i, the second the curve's
  // number) and, when `picture` names an image file, a picture kept in the
  // document; page 1 is the one shown.
  static void SavePagesOfCurves(const std::string& path, int pages, int curves, const std::string& picture) {
    CZdxDoc doc;
    doc.OnNewDocument();
    for (int i = 0; i < pages; ++i) {
      doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
      ASSERT_EQ(EnsureDocumentStorage(&doc), 1);
      auto* layer = new CLayer();
      layer->SetRect({300, -1500, 1700, -500});
      doc.GetCurrentPage()->GetLayerList()->AddLayer(layer);
      for (int k = 0; k < curves; ++k) {
        auto* ds = new diagram::CXYDataSet();
        std::vector<double> x = {0, 1, 2, 3}, y = {double(i), double(k), 4, 9};
        ASSERT_NE(ds->CreateData("t", x.data(), y.data(), 3, 9), 0);
        layer->DataSets().AddDataSet(ds, 1);
        ds->Release();
      }
      if (!picture.empty()) {
        auto* b = new CMetaBlock(&doc);
        layer->AddBlock(b);
        b->m_fileName = picture;
        b->m_mode = PICTURE_KEPT;
        ASSERT_EQ(b->ReadImage(picture, 1), 1);
      }
      doc.GetCurrentPage()->SetModifiedFlag(1);
    }
    doc.ShowPage(0);
    ASSERT_TRUE(doc.DoSave(path, true)) << doc.LastError();
  }
  // A new document of n fresh pages saved at path.
  void MakeDocument(const std::string& path, int n, const std::string& title = "T") {
    CZdxDoc doc;
    doc.OnNewDocument();
    doc.Summary().SetString(PID_TITLE, title);
    for (int i = 0; i < n; ++i) doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
    ASSERT_TRUE(doc.DoSave(path, true)) << doc.LastError();
  }
  // Writes a compound file with the streams the callbacks fill.
  using Writer = std::function<void(fc::CArchive&)>;
  static void HandBuild(const std::string& path, const std::vector<std::pair<std::string, Writer>>& streams) {
    stg::StoragePtr root;
    ASSERT_TRUE(stg::succeeded(stg::create_file(path, stg::STGM_CREATE | stg::STGM_READWRITE, 512, &root)));
    for (auto& [name, fill] : streams) {
      stg::StreamPtr s;
      ASSERT_TRUE(stg::succeeded(root->create_stream(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s)));
      fc::COleStreamFile f(s);
      fc::CArchive ar(&f, fc::CArchive::store);
      if (fill) fill(ar);
      ar.Close();
    }
    ASSERT_TRUE(stg::succeeded(root->commit()));
  }
  // A fresh page's stream bytes.
  static void FreshPage(fc::CArchive& ar) {
    CZdxDoc owner;
    CDocPage page;
    page.InitNewPage();
    page.SetDocument(&owner);
    ar.m_pDocument = &owner;
    page.NewSerialize(ar);
    ar.m_pDocument = nullptr;
  }
  std::string dir_;
};

TEST_F(DocTest, NewDocumentStreamsAndRevisions) {
  const std::string a = Path("a.zdx");
  MakeDocument(a, 3, "Title");
  std::vector<uint8_t> c = StreamBytes(a, "Contents");
  ASSERT_GE(c.size(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 6), (std::vector<uint8_t>{0xFF, 0x31, 0x23, 0x02, 0x90, 0x01}));
  EXPECT_EQ(SniffDocumentVersion(a, nullptr), 400);

  CZdxDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(a)) << doc.LastError();
  EXPECT_EQ(doc.GetPageCount(), 3);
  EXPECT_EQ(doc.Summary().GetString(PID_TITLE), "Title");
  EXPECT_EQ(doc.Summary().GetRevNum(), "1");
  EXPECT_EQ(doc.ProtectionFlags(), 0u);
  EXPECT_FALSE(doc.IsWriteProtected());
  EXPECT_EQ(doc.ObjectCounter(), 10000);
  // Only the active page (the last one shown) is loaded.
  EXPECT_EQ(doc.SelectedTab(), 2);
  EXPECT_NE(doc.Entry(2).page, nullptr);
  EXPECT_EQ(doc.Entry(0).page, nullptr);
  ASSERT_TRUE(doc.OnSaveDocument(""));
  auto names = Streams(a);
  for (const char* n : {"Contents", "Contents.bak", "Page 0", "Page 1", "Page 2", "\005SummaryInformation"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  for (const char* n : {"Contents.2", "Page.New"})
    EXPECT_EQ(std::find(names.begin(), names.end(), n), names.end()) << n;
  EXPECT_EQ(doc.Summary().GetRevNum(), "2");
  // Under a new name the statistics start again.
  const std::string b = Path("b.zdx");
  ASSERT_TRUE(doc.DoSave(b, true)) << doc.LastError();
  EXPECT_EQ(doc.GetPathName(), b);
  doc.OnCloseDocument();  // a file open for writing is locked against others
  CZdxDoc copy;
  ASSERT_TRUE(copy.OnOpenDocument(b)) << copy.LastError();
  EXPECT_EQ(copy.Summary().GetRevNum(), "1");
  EXPECT_EQ(copy.GetPageCount(), 3);
  // The pages that were never loaded came along.
  for (int i = 0; i < 3; ++i) EXPECT_NE(copy.LoadPage(i), nullptr) << copy.LastError();
}

TEST_F(DocTest, PageTableLimitsAndNames) {
  CZdxDoc doc;
  EXPECT_EQ(doc.AddPage(doc.NewPageEntry(), true), -1);  // no frame yet
  doc.OnNewDocument();
  EXPECT_EQ(doc.GetNewPageName(), "Page 1");
  for (int i = 0; i < kMaxPages; ++i) ASSERT_EQ(doc.AddPage(doc.NewPageEntry(), true), i);
  EXPECT_EQ(doc.AddPage(doc.NewPageEntry(), true), 0);
  EXPECT_EQ(doc.GetPageCount(), kMaxPages);
  for (int i = 0; i < kMaxPages; ++i) EXPECT_EQ(doc.Entry(i).stream, i);
  // A deleted page's stream number is the next one taken.
  ASSERT_TRUE(doc.DeletePage(doc.LoadPage(10)));
  EXPECT_EQ(doc.GetFreeStreamNumber(), 10);
  EXPECT_EQ(doc.GetNewPageName(), "Page 11");

  CZdxDoc d2;
  d2.OnNewDocument();
  d2.ShowPage(d2.AddPage(d2.NewPageEntry(), true));
  ASSERT_TRUE(d2.RenamePage(d2.LoadPage(0), "Page 2"));
  EXPECT_EQ(d2.GetNewPageName(), "Page 1");
  d2.ShowPage(d2.AddPage(d2.NewPageEntry(), true));
  EXPECT_EQ(d2.GetNewPageName(), "Page 3");
  struct {
    std::string name;
    bool ok;
  } cases[] = {{"Results", true},        {"[x]", false},          {"[x", true},
               {"a/b", false},           {"a*b", false},          {"a:b", false},
               {"a?b", false},           {"a\\b", false},         {"", false},
               {std::string(128, 'x'), true}, {std::string(129, 'x'), false}, {"Page 2", false},
               {"page 2", true}};
  for (auto& c : cases) {
    EXPECT_EQ(d2.IsValidPageName(c.name), c.ok) << c.name;
    // A refused name comes with why; a refused character is named.
    const std::string why = d2.PageNameProblem(c.name);
    EXPECT_EQ(why.empty(), c.ok) << c.name;
    const size_t bad = c.name.find_first_of("*/:?\\");
    if (bad != std::string::npos) {
      EXPECT_NE(why.find(std::string("holds \"") + c.name[bad] + "\""), std::string::npos) << why;
    }
  }
  EXPECT_FALSE(d2.RenamePage(d2.LoadPage(1), "a/b"));
  // Tabs follow the page numbers.
  EXPECT_EQ(d2.TabTexts(), (std::vector<std::string>{"1: Page 2", "2: Page 1"}));
  d2.MovePage(0, 5);
  EXPECT_EQ(d2.TabTexts(), (std::vector<std::string>{"1: Page 1", "2: Page 2"}));
  // The last page stays.
  ASSERT_TRUE(d2.DeletePage(d2.LoadPage(0)));
  EXPECT_FALSE(d2.DeletePage(d2.LoadPage(0)));
}

// A page's window is told before its page goes, by every way the model
// lets a page go, while the page still holds its diagrams: the document
// then no longer lists it, lists no page that went before it, and shows
// another page (or none once it closes). A window told once lets go: it is
// told no more.
TEST_F(DocTest, AWindowLetsGoOfItsPageBeforeThePageGoes) {
  struct Window : CHeadlessView {
    Window() : CHeadlessView(100, 100, 96) {}
    CDocPage* page = nullptr;
    CZdxDoc* doc = nullptr;
    int told = 0;
    size_t layers = 0;
    bool holdsDiagram = false, listed = false, shownThen = false;
    void PageGoing() override {
      ++told;
      holdsDiagram = page->GetLayerList() && page->GetLayerList()->Layers().size() == layers;
      if (!doc) return;
      listed = doc->GetPageIndex(page) >= 0;
      shownThen = doc->GetCurrentPage() == page;
      // Every page the table still names lives.
      for (int i = 0; i < doc->GetPageCount(); ++i)
        if (CDocPage* other = doc->Entry(i).page) {
          EXPECT_NE(other->GetHandle(), 0);
        }
    }
  };
  struct Way {
    const char* name;
    int pages, watched, shown;             // the document's pages, the watched one, the one shown
    std::function<void(std::unique_ptr<CZdxDoc>&, CDocPage*)> act;
  };
  const Way ways[] = {
      {"the shown page deleted", 3, 1, 1, [](auto& d, CDocPage* p) { ASSERT_TRUE(d->DeletePage(p)); }},
      {"page 1 deleted while shown", 2, 0, 0, [](auto& d, CDocPage* p) { ASSERT_TRUE(d->DeletePage(p)); }},
      {"another page deleted", 3, 2, 0, [](auto& d, CDocPage* p) { ASSERT_TRUE(d->DeletePage(p)); }},
      {"the document closed", 3, 1, 2, [](auto& d, CDocPage*) { d->OnCloseDocument(); }},
      {"the document destroyed", 3, 0, 2, [](auto& d, CDocPage*) { d.reset(); }},
      {"a page of no document deleted", 0, 0, 0, [](auto&, CDocPage* p) { delete p; }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    auto doc = std::make_unique<CZdxDoc>();
    doc->OnNewDocument();
    std::vector<CDocPage*> pages;
    for (int i = 0; i < w.pages; ++i) pages.push_back(doc->LoadPage(doc->AddPage(doc->NewPageEntry(), true)));
    if (!w.pages) {
      pages.push_back(new CDocPage());
      pages.back()->InitNewPage();
    }
    for (CDocPage* p : pages) p->GetLayerList()->AddLayer(new CLayer());
    Window window;
    window.page = pages[size_t(w.watched)];
    window.doc = w.pages ? doc.get() : nullptr;
    window.page->m_view = &window;
    window.layers = window.page->GetLayerList()->Layers().size();
    ASSERT_GT(window.layers, 0u);
    if (w.pages) doc->ShowPage(w.shown);
    w.act(doc, window.page);
    EXPECT_EQ(window.told, 1);
    EXPECT_TRUE(window.holdsDiagram);
    EXPECT_FALSE(window.listed);
    EXPECT_FALSE(window.shownThen);
    if (doc && w.pages) doc->OnCloseDocument();
    EXPECT_EQ(window.told, 1);
  }
}

TEST_F(DocTest, FreshPageAndPageSetupParity) {
  CDocPage page;
  page.InitNewPage();
  ASSERT_NE(page.GetLayerList(), nullptr);
  ASSERT_EQ(page.GetLayerList()->Layers().size(), 1u);
  EXPECT_EQ(GetLayerAttributes(*page.GetLayerList()->Layers()[0]), 519);
  EXPECT_EQ(GetLayerAttributes(*page.GetPageLayer()), 583);
  // Paper: L = (1974 - 2100)/2, B = (2970 - 2842)/2.
  GdiRect p = page.GetPageLayer()->GetRect();
  EXPECT_EQ(p.left, -63);
  EXPECT_EQ(p.top, 64 - 2970);
  EXPECT_EQ(p.right, 2100 - 63);
  EXPECT_EQ(p.bottom, 64);
  ASSERT_NE(page.GetMarginFrame(), nullptr);
  EXPECT_EQ(page.GetMarginFrame()->m_style.pen.color, 0xFF00FFu);
  EXPECT_EQ(page.GetMarginFrame()->m_attributes, 327);

  // An odd difference between paper and printable width is stored even.
  page.Setup().printableWidth = 1975;
  page.Setup().printableHeight = 2841;
  page.Layout();
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    page.NewSerialize(ar);
    ar.Close();
  }
  EXPECT_EQ((page.Setup().paperWidth - page.Setup().printableWidth) % 2, 0);
  EXPECT_EQ((page.Setup().paperHeight - page.Setup().printableHeight) % 2, 0);
  fc::CMemFile in(f.Data().data(), f.Data().size());
  fc::CArchive ar(&in, fc::CArchive::load);
  CDocPage back;
  back.NewSerialize(ar);
  EXPECT_EQ(back.Setup(), page.Setup());
  EXPECT_EQ(back.HorizontalOffset(), page.HorizontalOffset());
  EXPECT_EQ(back.VerticalOffset(), page.VerticalOffset());
}

// Old paged forms: each page header tag, with and without the protection
// records and record 276; an empty page stream is a fresh page.
TEST_F(DocTest, OldPagedFormsOpenAndSaveAs400) {
  struct Case {
    uint16_t version, header;
    bool protection, trailer;
    int32_t counter;
    uint32_t item;
  } cases[] = {{210, 113, false, false, 10000, 1000}, {241, 263, false, true, 10000, 1234},
               {253, 265, false, true, 12345, 1234}, {300, 280, false, false, 10500, 1001},
               {300, 280, true, true, 10500, 1001}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Path("old" + std::to_string(n++) + ".zdx");
    HandBuild(path, {{"Contents",
                      [&](fc::CArchive& ar) {
                        fc::WriteRecordHeader(ar, 9009, 2);
                        ar << c.version;
                        if (c.protection) {
                          fc::WriteRecordHeader(ar, 311, 20);
                          ar << uint32_t(2);
                          uint8_t zero[16] = {};
                          ar.Write(zero, 16);
                          std::string hint;
                          fc::NewSerializeString(ar, &hint);
                          fc::WriteRecordHeader(ar, 312, 0);
                          std::string v = "4.0.0.0";
                          fc::NewSerializeString(ar, &v);
                        }
                        fc::WriteRecordHeader(ar, c.header, 16);
                        ar << uint16_t(2) << uint16_t(1);
                        if (c.header != 113) ar << c.item;
                        if (c.header == 265 || c.header == 280) ar << uint32_t(c.counter);
                        if (c.header == 280) {
                          // An empty map list, as the map list writes it.
                          CZdxDoc owner;
                          ar.m_pDocument = &owner;
                          owner.GetMapList().NewSerialize(ar, nullptr);
                          ar.m_pDocument = nullptr;
                        }
                        for (uint8_t s : {uint8_t(7), uint8_t(3)}) {
                          fc::WriteRecordHeader(ar, 260, 4);
                          ar << s << uint8_t(5) << uint16_t(9);
                          std::string name = "Old " + std::to_string(s);
                          fc::NewSerializeString(ar, &name);
                        }
                        fc::NewSerializeEndMark(ar);
                        if (c.trailer) {
                          fc::WriteRecordHeader(ar, 276, 4);
                          ar << uint32_t(3);
                        }
                      }},
                     {"Page 7", FreshPage},
                     {"Page 3", nullptr}});
    EXPECT_EQ(SniffDocumentVersion(path, nullptr), c.version);
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path)) << c.header << ": " << doc.LastError();
    EXPECT_EQ(doc.Version(), c.version);
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_EQ(doc.ObjectCounter(), c.counter);
    EXPECT_EQ(doc.NextItemNumber(), c.item);
    EXPECT_EQ(doc.IsWriteProtected(), c.protection);
    EXPECT_EQ(doc.Summary().GetRevNum(), "0");  // no summary stream
    EXPECT_EQ(doc.Summary().GetString(PID_TITLE), "");
    EXPECT_EQ(doc.Summary().GetString(PID_APPNAME), "Korvane (Fileversion: " + std::to_string(c.version) + ")");
    // The active page (index 1, stream 3) is empty: a fresh page.
    ASSERT_NE(doc.GetCurrentPage(), nullptr);
    EXPECT_EQ(doc.GetCurrentPage()->GetLayerList()->Layers().size(), 1u);
    EXPECT_EQ(doc.Entry(0).value1, 5);
    EXPECT_EQ(doc.Entry(0).value2, 9);
    const std::string out = Path("new" + std::to_string(n) + ".zdx");
    ASSERT_TRUE(doc.DoSave(out, true)) << doc.LastError();
    EXPECT_EQ(SniffDocumentVersion(out, nullptr), 400);
    doc.OnCloseDocument();
    CZdxDoc again;
    ASSERT_TRUE(again.OnOpenDocument(out)) << again.LastError();
    EXPECT_EQ(again.Entry(0).name, "Old 7");
    EXPECT_EQ(again.Entry(1).stream, 3);
    EXPECT_NE(again.LoadPage(0), nullptr) << again.LastError();
    // Every save after the conversion writes the same bytes.
    std::vector<std::string> differences;
    std::string error;
    EXPECT_TRUE(resave_check::Differences(path, dir_, &differences, &error)) << c.version << ": " << error;
    EXPECT_EQ(differences, std::vector<std::string>()) << c.version << " " << c.header;
  }
}

TEST_F(DocTest, SniffTable) {
  auto plain = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  };
  EXPECT_EQ(SniffDocumentVersion("", nullptr), 0);
  EXPECT_EQ(SniffDocumentVersion(Path("missing"), nullptr), 0);
  EXPECT_EQ(SniffDocumentVersion(plain("short", "Brenvik-Date"), nullptr), 0);
  EXPECT_EQ(SniffDocumentVersion(plain("pred", "Brenvik-Daten\r\n"), nullptr), 13);
  EXPECT_EQ(SniffDocumentVersion(plain("v202", std::string("\x02\x78\x44\x5A", 4) + std::string(11, '\0')), nullptr), 202);
  EXPECT_EQ(SniffDocumentVersion(plain("text", "just some text here"), nullptr), 0);
  HandBuild(Path("nocontents"), {{"Other", nullptr}});
  uint16_t major = 0;
  EXPECT_EQ(SniffDocumentVersion(Path("nocontents"), &major), 0);
  EXPECT_EQ(major, 3);
  HandBuild(Path("empty"), {{"Contents", nullptr}});
  EXPECT_EQ(SniffDocumentVersion(Path("empty"), nullptr), -1);
  HandBuild(Path("v203"), {{"Contents", [](fc::CArchive& ar) { ar << uint32_t(0x5A447803u) << uint32_t(0); }}});
  EXPECT_EQ(SniffDocumentVersion(Path("v203"), nullptr), 203);
  // Opening refuses each with its reason, and nothing is left open.
  for (const char* name : {"pred", "empty", "text", "nocontents"}) {
    CZdxDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Path(name))) << name;
    EXPECT_FALSE(doc.LastError().empty()) << name;
    EXPECT_EQ(doc.GetPageCount(), 0);
  }
}

// The single-page form of versions 202 and 203, written by hand: archive
// objects with class tags, old records, the page setup without a header.
class OldPageWriter {
 public:
  explicit OldPageWriter(fc::CArchive& ar) : ar_(ar) {}
  // An object's class tag: new the first time, then a reference.
  void Class(const std::string& name) {
    auto it = classes_.find(name);
    if (it != classes_.end()) {
      ar_ << uint16_t(0x8000 | it->second);
    } else {
      ar_ << uint16_t(0xFFFF) << uint16_t(0) << uint16_t(name.size());
      ar_.Write(name.data(), name.size());
      classes_[name] = next_++;
    }
    last_ = next_++;  // the object's own number
  }
  void Block(CBlock& b) {
    Class(b.GetRuntimeClass()->m_lpszClassName);
    b.Serialize(ar_);
  }
  void AxisData(double lo, double hi, double step) {
    Class("CAxisData");
    CAxisData& d = *new CAxisData();
    d.range.minimum = d.range.tickMinimum = lo;
    d.range.maximum = d.range.tickMaximum = hi;
    d.range.step = step;
    d.CalcTicks();
    SerializeAxisRange(ar_, &d.range);
    ar_ << int32_t(d.ticks.size());
    for (auto& t : d.ticks) ar_ << t.label << t.value;
    d.Release();
  }
  // A layer: its blocks and, for a diagram, the axis blocks of a new layer.
  void Layer(const std::string& name, const std::vector<CBlock*>& blocks, bool diagram, int fault) {
    CLayer model;
    model.SetRect({100, -900, 1500, -200});  // what BlockPart() writes
    model.BlockPart().CBlock::Serialize(ar_);
    for (int i = 0; i < 3; ++i) model.Config(i).Serialize(ar_);
    REC102 box{5, {100, 200, 300}};
    SerializeRec102(ar_, &box);
    ar_ << name << uint16_t(7) << uint16_t(0x1234);
    Class("CBlockList");
    ar_ << uint16_t(blocks.size() + (fault == kTwice));
    for (CBlock* b : blocks) {
      Block(*b);
      if (!note_) note_ = last_;  // the first block: the page layer's note
    }
    if (fault == kTwice) ar_ << uint16_t(note_);  // an object read before
    Class("CAxisList");
    std::deque<CBlock*> axes;
    if (diagram) axes = model.GetAxisList().Items();
    ar_ << uint16_t(axes.size());
    for (CBlock* b : axes) Block(*b);
    Block(*model.GetAxisList().GetZTitle());
    Class("CDataSetList");
    // Datasets of the old form are a class mark each, without data.
    if (fault == kDatasets) {
      ar_ << uint16_t(3);
      Class("CXYDataSet");
      ar_ << uint16_t(0);  // an empty entry
      Class("CXYZDataSet");
    } else if (fault == kNotADataSet) {
      ar_ << uint16_t(1);
      AxisData(0, 1, 1);
    } else {
      ar_ << uint16_t(0);
    }
    ar_ << uint16_t(0);
    AxisData(0, 100, 20);
    ar_ << uint16_t(0);
    AxisData(-1, 1, 0.5);
    AxisData(0, 10, 1);
    ar_ << int32_t(2) << int32_t(1) << int32_t(0);
    ar_ << uint16_t(1);
    const uint8_t pad[6] = {};
    ar_.Write(pad, 6);
    ar_ << 2.5 << 20.0 << 40.0 << int32_t(1);
  }
  enum Fault { kNone, kDatasets, kEmbedded, kTwice, kNotADataSet };
  void Page(uint32_t magic, int fault = kNone) {
    ar_ << magic;
    CTextBlock note;
    note.SetText("old note");
    note.SetRect(300, -300, 900, -100);
    Layer("Background", {&note}, false, kNone);
    ar_ << uint16_t(1);
    Class("CLayer");
    CRectBlock frame;
    frame.SetRect(200, -800, 400, -600);
    Layer("Old diagram", {&frame}, true, fault);
    PAGESETUP setup;
    setup.flags = 0;
    SerializePageSetupBytes(ar_, &setup);
    ar_ << uint16_t(fault == kEmbedded);
  }

 private:
  fc::CArchive& ar_;
  std::map<std::string, uint32_t> classes_;
  uint32_t next_ = 1, last_ = 0;
  uint32_t note_ = 0;
};

TEST_F(DocTest, OldSinglePageDocumentsOpenAndSaveAs400) {
  // 203: a compound file whose "Contents" holds the page; 202: a plain file.
  HandBuild(Path("v203.zdx"), {{"Contents", [](fc::CArchive& ar) { OldPageWriter(ar).Page(0x5A447803u); }}});
  {
    fc::CFile f;
    ASSERT_TRUE(f.Open(Path("v202.zdx"), fc::CFile::modeCreate | fc::CFile::modeWrite));
    fc::CArchive ar(&f, fc::CArchive::store);
    OldPageWriter(ar).Page(0x5A447802u);
    ar.Close();
    f.Close();
  }
  for (int version : {202, 203}) {
    const std::string path = Path("v" + std::to_string(version) + ".zdx");
    ASSERT_EQ(SniffDocumentVersion(path, nullptr), version);
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path)) << version << ": " << doc.LastError();
    EXPECT_EQ(doc.Version(), version);
    ASSERT_EQ(doc.GetPageCount(), 1);
    const std::string out = Path("from" + std::to_string(version) + ".zdx");
    ASSERT_TRUE(doc.DoSave(out, true)) << doc.LastError();
    doc.OnCloseDocument();
    ASSERT_EQ(SniffDocumentVersion(out, nullptr), 400);
    CZdxDoc again;
    ASSERT_TRUE(again.OnOpenDocument(out)) << again.LastError();
    CDocPage* page = again.LoadPage(0);
    ASSERT_NE(page, nullptr) << again.LastError();
    EXPECT_EQ(page->Setup().flags, 1);
    // The page layer keeps its text block; the diagram its frame, axes,
    // ranges and settings.
    ASSERT_EQ(page->GetPageLayer()->Blocks().size(), 1u);
    auto* note = dynamic_cast<CTextBlock*>(page->GetPageLayer()->Blocks().front());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetText(), "old note");
    ASSERT_EQ(page->GetLayerList()->Layers().size(), 1u);
    CLayer* l = page->GetLayerList()->Layers().front();
    EXPECT_EQ(l->GetName(), "Old diagram");
    ASSERT_EQ(l->Blocks().size(), 1u);
    EXPECT_NE(dynamic_cast<CRectBlock*>(l->Blocks().front()), nullptr);
    EXPECT_NE(l->GetXAxis(), nullptr);
    EXPECT_NE(l->GetYAxis(), nullptr);
    EXPECT_EQ(l->GetAxisList().Items().size(), 6u);
    EXPECT_EQ(l->AxisData(0)->range.maximum, 100);
    EXPECT_EQ(l->AxisData(1)->range.minimum, -1);
    EXPECT_EQ(l->AxisData(2)->range.maximum, 10);
    EXPECT_EQ(l->GetRect().left, 100);
    EXPECT_EQ(l->clipSides, 7);
    EXPECT_EQ(l->reserved202, 0x1234);
    EXPECT_EQ(l->xAxisPos, 2);
    EXPECT_EQ(l->yAxisPos, 1);
    EXPECT_EQ(l->zAxisPos, 0);
    EXPECT_EQ(l->view.projection, 1);
    EXPECT_EQ(l->view.distance, 2.5);
    EXPECT_EQ(l->view.rotation, 40.0);
    EXPECT_EQ(l->box.value16, 5);
    EXPECT_EQ(l->waterfallWidth, 3.0);  // not in the old form
    EXPECT_EQ(l->polar.value16[1], 2);
    // Converted by the first save, the page is written alike by every save
    // after it.
    std::vector<std::string> differences;
    std::string error;
    EXPECT_TRUE(resave_check::Differences(path, dir_, &differences, &error)) << version << ": " << error;
    EXPECT_EQ(differences, std::vector<std::string>()) << version;
  }
  {
    // Datasets of the old form hold no data: the diagram opens without them
    // and everything after the list reads in step.
    const std::string path = Path("v202sets.zdx");
    fc::CFile f;
    ASSERT_TRUE(f.Open(path, fc::CFile::modeCreate | fc::CFile::modeWrite));
    fc::CArchive ar(&f, fc::CArchive::store);
    OldPageWriter(ar).Page(0x5A447802u, OldPageWriter::kDatasets);
    ar.Close();
    f.Close();
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
    CDocPage* page = doc.LoadPage(0);
    ASSERT_NE(page, nullptr) << doc.LastError();
    ASSERT_EQ(page->GetLayerList()->Layers().size(), 1u);
    CLayer* l = page->GetLayerList()->Layers().front();
    EXPECT_EQ(l->DataSets().Items().size(), 0u);
    EXPECT_EQ(l->AxisData(1)->range.minimum, -1);
    EXPECT_EQ(l->view.rotation, 40.0);
  }
  // Damaged or not yet readable: refused with the reason, no page left.
  struct Bad {
    int fault;
    size_t cut;  // bytes kept of the stream (0: all)
    const char* reason;
  } bad[] = {{OldPageWriter::kNotADataSet, 0, "no dataset"},
             {OldPageWriter::kEmbedded, 0, "embedded objects of a version 202 document"},
             {OldPageWriter::kTwice, 0, "an object stored twice"},
             {OldPageWriter::kNone, 300, ""},
             {OldPageWriter::kNone, 5, ""}};
  for (const Bad& b : bad) {
    const std::string path = Path("bad.zdx");
    {
      fc::CFile f;
      ASSERT_TRUE(f.Open(path, fc::CFile::modeCreate | fc::CFile::modeWrite));
      fc::CArchive ar(&f, fc::CArchive::store);
      OldPageWriter(ar).Page(0x5A447802u, b.fault);
      ar.Close();
      f.Close();
    }
    if (b.cut) {
      ASSERT_EQ(truncate(path.c_str(), off_t(b.cut)), 0);
    }
    CZdxDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path)) << b.fault << " " << b.cut;
    EXPECT_NE(doc.LastError().find(b.reason), std::string::npos) << doc.LastError();
    EXPECT_EQ(doc.GetPageCount(), 0);
  }
}

TEST_F(DocTest, CorruptPageTablesAreRefused) {
  auto build = [&](const std::string& name, int count, bool repeat) {
    HandBuild(Path(name), {{"Contents", [&](fc::CArchive& ar) {
                              fc::WriteRecordHeader(ar, 9009, 2);
                              ar << uint16_t(400);
                              fc::WriteRecordHeader(ar, 113, 16);
                              ar << uint16_t(count) << uint16_t(0);
                              for (int i = 0; i < count; ++i) {
                                fc::WriteRecordHeader(ar, 260, 4);
                                ar << uint8_t(repeat ? 0 : i) << uint8_t(0) << uint16_t(0);
                                std::string n = "P" + std::to_string(i);
                                fc::NewSerializeString(ar, &n);
                              }
                              fc::NewSerializeEndMark(ar);
                            }}});
  };
  build("many", 256, false);
  build("repeat", 2, true);
  build("ok", 255, false);
  for (const char* name : {"many", "repeat"}) {
    CZdxDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Path(name))) << name;
    EXPECT_NE(doc.LastError().find("unexpected file format"), std::string::npos) << doc.LastError();
  }
  CZdxDoc doc;
  EXPECT_TRUE(doc.OnOpenDocument(Path("ok"))) << doc.LastError();
  // A page stream cut short fails that page only.
  HandBuild(Path("cut"), {{"Contents", [&](fc::CArchive& ar) {
                             fc::WriteRecordHeader(ar, 9009, 2);
                             ar << uint16_t(400);
                             fc::WriteRecordHeader(ar, 113, 16);
                             ar << uint16_t(1) << uint16_t(0);
                             fc::WriteRecordHeader(ar, 260, 4);
                             ar << uint8_t(0) << uint8_t(0) << uint16_t(0);
                             std::string n = "P";
                             fc::NewSerializeString(ar, &n);
                             fc::NewSerializeEndMark(ar);
                           }},
                          {"Page 0", [](fc::CArchive& ar) { ar << uint8_t(0x21) << uint8_t(0x12); }}});
  CZdxDoc cut;
  EXPECT_FALSE(cut.OnOpenDocument(Path("cut")));
}

TEST_F(DocTest, SummaryEditTimeAndStreamForm) {
  CSummaryInfo s;
  EXPECT_EQ(s.GetRevNum(), "0");
  const uint64_t minute = 600000000ull;
  s.SetEditTime(0);
  s.SetEditStart(stg::filetime_now() - 90 * minute / 60);
  EXPECT_EQ(s.GetEditTimeText(), "1 min");
  s.SetEditTime(20 * minute / 60);  // 20 s + 90 s
  EXPECT_EQ(s.GetEditTimeText(), "1 min");
  s.SetEditTime(40 * minute / 60);  // 40 s + 90 s
  EXPECT_EQ(s.GetEditTimeText(), "2 min");
  s.SetString(PID_REVNUMBER, "x7");
  s.IncrRevNum();
  EXPECT_EQ(s.GetRevNum(), "1");
  s.SetString(PID_AUTHOR, "Zo\xC3\xAB");  // "Zoë": strings are UTF-8 in memory
  s.SetNumPages(4);
  std::vector<uint8_t> bytes = s.Write();
  CSummaryInfo back;
  ASSERT_TRUE(back.Read(bytes.data(), bytes.size()));
  EXPECT_EQ(back.GetString(PID_AUTHOR), "Zo\xC3\xAB");
  EXPECT_EQ(back.PageCount(), 4);
  EXPECT_EQ(back.GetRevNum(), "1");
  // Every cut of the stream reads without running past it.
  for (size_t n = 0; n < bytes.size(); ++n) {
    CSummaryInfo cut;
    cut.Read(bytes.data(), n);
  }
}

// Summary information never stops an open or a save: a document whose
// only damage is its summary stream (overwritten, or no longer held whole)
// opens without it and says so once, naming the file; saved into its own
// file or under a new name it gets a new summary.
std::vector<std::string> g_logged;
void KeepLog(int, const char* source, const char* text) {
  g_logged.push_back(std::string(source ? source : "") + "|" + (text ? text : ""));
}

TEST_F(DocTest, DamagedSummaryOpensWithoutItAndSaysSo) {
  const std::string kSummary = "\005SummaryInformation";
  struct Case {
    const char* damage;
    std::function<bool(const std::string&)> make;
  } cases[] = {
      {"overwritten", [&](const std::string& p) { return ZeroStreams(p, kSummary).size() == 1; }},
      {"not held whole", [&](const std::string& p) { return ClaimMoreThanHeld(p, kSummary); }},
  };
  for (const Case& c : cases) {
    const std::string a = Path("a.zdx"), b = Path("b.zdx"), same = Path("same.zdx");
    MakeDocument(a, 2, "Title");
    ASSERT_TRUE(c.make(a)) << c.damage;
    ASSERT_EQ(std::system(("cp '" + a + "' '" + same + "'").c_str()), 0);
    auto said = [&] {
      int n = 0;
      for (const std::string& e : g_logged) n += e.find("summary information") != std::string::npos;
      return n;
    };
    for (const std::string& target : {b, same}) {
      g_logged.clear();
      const x_log_handler old = x_log_set_handler(KeepLog);
      CZdxDoc doc;
      const bool opened = doc.OnOpenDocument(target == b ? a : same);
      x_log_set_handler(old);
      ASSERT_TRUE(opened) << c.damage << ": " << doc.LastError();
      EXPECT_EQ(doc.GetPageCount(), 2) << c.damage;
      EXPECT_EQ(doc.Summary().GetString(PID_TITLE), "") << c.damage;
      EXPECT_EQ(said(), 1) << c.damage << ": " << testing::PrintToString(g_logged);
      for (const std::string& e : g_logged) {
        if (e.find("summary information") != std::string::npos) {
          EXPECT_NE(e.find(target == b ? a : same), std::string::npos) << e;
        }
      }
      // Saved under a new name, and into the file it came from.
      ASSERT_TRUE(target == b ? doc.DoSave(b, true) : doc.OnSaveDocument("")) << c.damage << ": " << doc.LastError();
      doc.OnCloseDocument();
      g_logged.clear();
      x_log_set_handler(KeepLog);
      CZdxDoc again;
      const bool reopened = again.OnOpenDocument(target);
      x_log_set_handler(old);
      ASSERT_TRUE(reopened) << c.damage << ": " << again.LastError();
      EXPECT_EQ(said(), 0) << c.damage << ": " << testing::PrintToString(g_logged);
      EXPECT_EQ(again.Summary().GetRevNum(), "1") << c.damage;
      EXPECT_EQ(again.GetPageCount(), 2) << c.damage;
    }
    for (const std::string& p : {a, b, same}) std::remove(p.c_str());
  }
}

TEST_F(DocTest, PasswordAndWriteProtection) {
  const std::string a = Path("p.zdx");
  {
    CZdxDoc doc;
    doc.OnNewDocument();
    doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
    doc.SetPassword("secret", "the usual");
    doc.SetOpenWriteProtected(true);
    ASSERT_TRUE(doc.DoSave(a, true)) << doc.LastError();
  }
  CZdxDoc none;
  EXPECT_FALSE(none.OnOpenDocument(a));
  EXPECT_EQ(none.LastError(), "Unable to read from " + a + " - access denied");
  CZdxDoc wrong;
  wrong.SetOpenPassword("Secret");
  EXPECT_FALSE(wrong.OnOpenDocument(a));
  CZdxDoc right;
  right.SetOpenPassword("secret");
  ASSERT_TRUE(right.OnOpenDocument(a)) << right.LastError();
  EXPECT_TRUE(right.IsWriteProtected());
  EXPECT_EQ(right.PasswordHint(), "the usual");
  EXPECT_TRUE(right.GetCurrentPage()->IsReadOnly());
  EXPECT_NE(right.GetTitle().find("(Write-Proteced)"), std::string::npos);
  // The password is used once.
  right.OnCloseDocument();
  EXPECT_FALSE(right.OnOpenDocument(a));
}

// A storage failure at any step of a save leaves the previous file byte for
// byte, and the document saves afterwards.
// A document another window (or program) holds open is refused by name.
TEST_F(DocTest, ADocumentHeldOpenElsewhereIsInUse) {
  const std::string a = Path("held.zdx");
  MakeDocument(a, 1);
  CZdxDoc holder;
  ASSERT_TRUE(holder.OnOpenDocument(a)) << holder.LastError();
  CZdxDoc second;
  EXPECT_FALSE(second.OnOpenDocument(a));
  EXPECT_NE(second.LastError().find("is in use by another program"), std::string::npos) << second.LastError();
  holder.OnCloseDocument();
}

// Save As onto the document's own file under another spelling (the whole
// path through "./", a link to it) saves it there, as the same name does,
// rather than meeting the document's own lock ("in use by another
// program"); the file then holds the change, and the create date stays.
TEST_F(DocTest, SaveAsOntoItsOwnFileUnderAnotherSpellingSavesIt) {
  const std::string a = Path("own.zdx");
  MakeDocument(a, 2);
  ASSERT_EQ(symlink(a.c_str(), Path("link.zdx").c_str()), 0);
  const std::vector<std::string> spellings = {a, Path("./own.zdx"), Path("link.zdx")};
  for (size_t i = 0; i < spellings.size(); ++i) {
    SCOPED_TRACE(spellings[i]);
    const std::string name = "Run " + std::to_string(i);
    uint64_t created = 0;
    {
      CZdxDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(a)) << doc.LastError();
      created = doc.Summary().Created();
      ASSERT_TRUE(doc.RenamePage(doc.GetCurrentPage(), name));
      ASSERT_TRUE(doc.DoSave(spellings[i], true)) << doc.LastError();
    }
    CZdxDoc again;
    ASSERT_TRUE(again.OnOpenDocument(a)) << again.LastError();
    EXPECT_EQ(again.GetPageName(again.GetCurrentPage()), name);
    EXPECT_EQ(again.Summary().Created(), created);
  }
  struct stat st;
  ASSERT_EQ(lstat(Path("link.zdx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A save into a free name claims it once: a file another program makes
// there while the save runs stays as it is, and the save says so; a save
// that fails after that file came removes nothing.
std::string g_otherFile;
TEST_F(DocTest, SaveIntoANewNameLeavesAFileThatCameMeanwhile) {
  const std::string a = Path("f.zdx");
  MakeDocument(a, 2);
  g_otherFile = Path("g.zdx");
  const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  CZdxDoc::s_beforeStep = [](int step) {
    if (step == 2) std::ofstream(g_otherFile, std::ios::binary) << "theirs";
  };
  for (int failAt : {0, 3}) {
    SCOPED_TRACE(failAt);
    unlink(g_otherFile.c_str());
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(a)) << doc.LastError();
    CZdxDoc::s_failAtStep = failAt;
    EXPECT_FALSE(doc.DoSave(g_otherFile, true));
    CZdxDoc::s_failAtStep = 0;
    EXPECT_EQ(Bytes(g_otherFile), theirs);
    EXPECT_EQ(doc.GetPathName(), a);
    if (failAt == 0) {
      EXPECT_NE(doc.LastError().find("g.zdx was created by another program while the document was being saved"),
                std::string::npos)
          << doc.LastError();
    }
  }
  CZdxDoc::s_beforeStep = nullptr;
}

TEST_F(DocTest, FailedSavesKeepThePreviousFile) {
  const std::string a = Path("f.zdx");
  MakeDocument(a, 3);
  const std::vector<uint8_t> before = Bytes(a);
  for (int step = 1; step <= 12; ++step) {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(a)) << doc.LastError();
    doc.LoadPage(2);
    CZdxDoc::s_failAtStep = step;
    const bool ok = doc.OnSaveDocument("");
    CZdxDoc::s_failAtStep = 0;
    if (ok) break;  // the save has fewer steps than this
    EXPECT_EQ(Bytes(a), before) << "step " << step;
    EXPECT_FALSE(doc.LastError().empty());
    EXPECT_EQ(doc.Summary().GetRevNum(), "1");
    ASSERT_TRUE(doc.OnSaveDocument("")) << "after step " << step << ": " << doc.LastError();
    ASSERT_EQ(doc.Summary().GetRevNum(), "2");
    doc.OnCloseDocument();
    CZdxDoc check;
    ASSERT_TRUE(check.OnOpenDocument(a)) << check.LastError();
    EXPECT_EQ(check.GetPageCount(), 3);
    check.OnCloseDocument();
    std::ofstream(a, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(before.data()), std::streamsize(before.size()));
  }
  // Into a new file: a failure leaves no file behind, nor a half-written one.
  for (int step = 1; step <= 4; ++step) {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(a));
    CZdxDoc::s_failAtStep = step;
    EXPECT_FALSE(doc.DoSave(Path("g.zdx"), true)) << step;
    CZdxDoc::s_failAtStep = 0;
    EXPECT_NE(access(Path("g.zdx").c_str(), F_OK), 0);
    EXPECT_EQ(doc.GetPathName(), a);
  }
  // A folder that cannot be written: the save fails with a message.
  if (geteuid() != 0) {
    chmod(dir_.c_str(), 0555);
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(a));
    EXPECT_FALSE(doc.OnSaveDocument(""));
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(Bytes(a), before);
  }
  // A FIFO and (for root) a character device under the name are never
  // replaced nor opened (a FIFO would block the save): the save says what
  // the file is.
  ASSERT_EQ(mkfifo(Path("pipe.zdx").c_str(), 0644), 0);
  const bool device = mknod(Path("null.zdx").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  for (const char* name : {"pipe.zdx", "null.zdx"}) {
    if (!device && std::string(name) == "null.zdx") continue;
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(a));
    EXPECT_FALSE(doc.OnSaveDocument(Path(name))) << name;
    EXPECT_NE(doc.LastError().find(", not a regular file, and is left as it is"), std::string::npos)
        << doc.LastError();
    struct stat st;
    ASSERT_EQ(stat(Path(name).c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(doc.GetPathName(), a);
  }
}

TEST_F(DocTest, CopyPageBetweenDocuments) {
  CZdxDoc a, b;
  a.OnNewDocument();
  b.OnNewDocument();
  a.ShowPage(a.AddPage(a.NewPageEntry(), true));
  b.ShowPage(b.AddPage(b.NewPageEntry(), true));
  a.GetCurrentPage()->Setup().paperWidth = 2970;
  EXPECT_EQ(a.CopyPageToDocument(0, &b), 1);
  ASSERT_EQ(b.GetPageCount(), 2);
  EXPECT_EQ(b.LoadPage(1)->Setup().paperWidth, 2970);
  EXPECT_EQ(a.CopyPageToDocument(5, &b), 0);
  // A page that belongs to a document cannot be added to another.
  EXPECT_EQ(b.AddPageObject(a.GetCurrentPage(), true), -1);
}

}  // namespace

namespace {

struct Recorder : CTrackFrame {
  std::vector<std::string> texts;
  void SetMessageText(const std::string& text) override { texts.push_back(text); }
};

// Pages holding objects of other programs (embedded OLE objects, whose
// own stored form has no reader here) are refused with a clear reason and
// lose nothing: the page stays unloaded, and saves, under the same or a new
// name, copy its stream byte for byte.
TEST_F(DocTest, EmbeddedObjectsAreRefusedAndKept) {
  const std::string path = Path("ole.zdx");
  {
    CZdxDoc doc;
    doc.OnNewDocument();
    for (int i = 0; i < 2; ++i) {
      doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
      auto* layer = new CLayer();
      layer->SetRect({300, -1500, 1700, -500});
      doc.GetCurrentPage()->GetLayerList()->AddLayer(layer);
      auto* pic = new CMetaBlock(&doc);
      QImage img(8, 8, QImage::Format_RGB32);
      img.fill(Qt::red);
      ASSERT_EQ(pic->TakeImage(img), 1);
      layer->AddBlock(pic);
    }
    doc.ShowPage(0);
    ASSERT_TRUE(doc.DoSave(path, true)) << doc.LastError();
    doc.OnCloseDocument();
  }
  // Read back, each page's picture comes from its own document's stream
  // (whatever document was pasted into before).
  for (int i = 0; i < 2; ++i) {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
    ASSERT_TRUE(doc.ShowPage(i));
    const auto& layers = doc.GetCurrentPage()->GetLayerList()->Layers();
    ASSERT_FALSE(layers.empty());
    auto* pic = dynamic_cast<CMetaBlock*>(layers.back()->Blocks().front());
    ASSERT_NE(pic, nullptr);
    EXPECT_TRUE(pic->HasPicture()) << i;
    doc.OnCloseDocument();
  }
  // The picture record (tag 295, 28 bytes) of a page's stream, its kind
  // made 0 (an object of another program) or its tag made the old 141.
  auto patch = [&](const std::string& file, int page, bool oldTag) {
    CZdxDoc probe;
    ASSERT_TRUE(probe.OnOpenDocument(file)) << probe.LastError();
    const std::string name = "Page " + std::to_string(probe.Entry(page).stream);
    probe.OnCloseDocument();
    std::vector<uint8_t> bytes = StreamBytes(file, name);
    const uint8_t record[] = {0xFF, 0x27, 0x01, 0x1C, 0x02, 0x00};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(record), std::end(record));
    ASSERT_NE(at, bytes.end());
    if (oldTag) {
      at = bytes.erase(at, at + 2);
      *at = 141;  // one-byte tag; the item's own form would follow the extent
    } else {
      at[4] = 0;
    }
    stg::StoragePtr root;
    ASSERT_TRUE(stg::succeeded(stg::open_file(file, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root)));
    stg::StreamPtr st;
    ASSERT_TRUE(stg::succeeded(root->open_stream(name, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &st)));
    ASSERT_TRUE(stg::succeeded(st->set_size(0)));
    uint32_t n = 0;
    ASSERT_TRUE(stg::succeeded(st->write(bytes.data(), uint32_t(bytes.size()), &n)));
    st.reset();
    ASSERT_TRUE(stg::succeeded(root->commit()));
  };
  for (bool oldTag : {false, true}) {
    const std::string file = Path(oldTag ? "ole141.zdx" : "ole0.zdx");
    ASSERT_EQ(std::system(("cp '" + path + "' '" + file + "'").c_str()), 0);
    patch(file, 1, oldTag);
    const std::vector<uint8_t> before = Bytes(file);
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(file)) << doc.LastError();
    const std::string stream = "Page " + std::to_string(doc.Entry(1).stream);
    const std::vector<uint8_t> kept = StreamBytes(file, stream);
    EXPECT_FALSE(doc.ShowPage(1));
    EXPECT_NE(doc.LastError().find("objects of other programs"), std::string::npos) << doc.LastError();
    EXPECT_EQ(doc.GetCurrentPage(), doc.Entry(0).page);
    EXPECT_EQ(Bytes(file), before);  // reading changed nothing
    // Saving under a new name and into the file itself keeps the page.
    doc.GetCurrentPage()->SetModifiedFlag(1);
    ASSERT_TRUE(doc.DoSave(Path("copy.zdx"), true)) << doc.LastError();
    EXPECT_EQ(StreamBytes(Path("copy.zdx"), stream), kept);
    // The pictures of the refused page travel too.
    for (const std::string& name : Streams(file)) {
      if (name.rfind("Img ", 0) != 0) continue;
      EXPECT_EQ(StreamBytes(Path("copy.zdx"), name), StreamBytes(file, name)) << name;
    }
    doc.GetCurrentPage()->SetModifiedFlag(1);
    ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
    EXPECT_EQ(StreamBytes(Path("copy.zdx"), stream), kept);
    doc.OnCloseDocument();
  }
  // The active page holds one: the document is refused, saying why.
  patch(path, 0, false);
  const std::vector<uint8_t> before = Bytes(path);
  CZdxDoc doc;
  EXPECT_FALSE(doc.OnOpenDocument(path));
  EXPECT_NE(doc.LastError().find("holds objects of other programs embedded in its pages"), std::string::npos)
      << doc.LastError();
  EXPECT_EQ(doc.GetPageCount(), 0);
  EXPECT_EQ(Bytes(path), before);
}

int AnswerYes(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_YES : 0; }

// A document of a newer version offers the viewer "viewer/kvview" beside
// the program: declined, missing, too old (or naming no version), or
// started with the document's path when its major version reaches the
// document's.
TEST_F(DocTest, NewerVersionGoesToTheViewer) {
  const std::string path = Path("newer.zdx");
  HandBuild(path, {{"Contents", [](fc::CArchive& ar) {
                      fc::WriteRecordHeader(ar, REC_DOC_VERSION, 2);
                      ar << uint16_t(500);
                    }}});
  ASSERT_EQ(SniffDocumentVersion(path, nullptr), 500);
  const std::string folder = zdxapp::GetProgramDirectory() + "viewer";
  const std::string viewer = folder + "/kvview";
  const std::string marker = Path("viewer-was-given");
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  auto fakeViewer = [&](const std::string& version) {
    std::ofstream(viewer) << "#!/bin/sh\nif [ \"$1\" = --version ]; then echo '" << version
                          << "'; exit 0; fi\nprintf '%s' \"$1\" > '" << marker << "'\n";
    chmod(viewer.c_str(), 0755);
  };
  struct Case {
    const char* viewer;  // null: none installed
    bool yes;
    const char* error;   // a part of LastError()
    bool started;
  } cases[] = {
      {nullptr, false, "created with a newer Korvane version", false},
      {nullptr, true, "Cannot find the Korvane-File-Viewer", false},
      {"kvview 4.1.5", true, "too old", false},
      {"kvview", true, "too old", false},
      {"kvview 5.0.2", true, "handed to the Korvane-Viewer", true},
  };
  for (const Case& c : cases) {
    std::remove(viewer.c_str());
    std::remove(marker.c_str());
    if (c.viewer) fakeViewer(c.viewer);
    x_message_box_set_handler(c.yes ? AnswerYes : QuietBox);
    CZdxDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path)) << c.error;
    EXPECT_NE(doc.LastError().find(c.error), std::string::npos) << doc.LastError();
    EXPECT_EQ(doc.GetPageCount(), 0);
    // The viewer runs on its own: wait a little for its mark.
    std::string given;
    for (int i = 0; c.started && i < 100 && given.empty(); ++i) {
      usleep(50000);
      std::ifstream(marker) >> given;
    }
    EXPECT_EQ(given, c.started ? path : "") << c.error;
  }
  x_message_box_set_handler(QuietBox);
  std::remove(viewer.c_str());
  rmdir(folder.c_str());
}

TEST(TrackFile, ReadingReportsEachPercentOnce) {
  char tmpl[] = "/tmp/kvtrackXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/t.txt";
  std::ofstream(path) << std::string(1000, 'x');
  Recorder frame;
  {
    std::unique_ptr<CTrackFile> f(CTrackFile::OpenTracked(path, fc::CFile::modeRead, &frame));
    ASSERT_TRUE(f);
    char buf[100];
    for (int i = 0; i < 10; ++i) ASSERT_EQ(f->Read(buf, 100), 100u);
    f->Seek(900, fc::CFile::begin);
    f->Read(buf, 100);  // 100 % again: nothing new
  }
  std::vector<std::string> expected;
  for (int p = 10; p < 100; p += 10) expected.push_back(std::to_string(p) + "% complete");
  expected.push_back("100% complete.       Formatting ... please wait");
  expected.push_back("Ready");
  EXPECT_EQ(frame.texts, expected);

  Recorder writer;
  {
    std::unique_ptr<CTrackFile> f(CTrackFile::OpenTracked(dir + "/w.txt", fc::CFile::modeWrite | fc::CFile::modeCreate, &writer));
    ASSERT_TRUE(f);
    f->Write("abc", 3);
    f->Write("def", 3);
  }
  EXPECT_EQ(writer.texts, (std::vector<std::string>{"Saving File.  Please Wait.", "Saving File.  Please Wait.",
                                                    "100% complete.       Formatting ... please wait", "Ready"}));
  std::ifstream in(dir + "/w.txt");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "abcdef");
  EXPECT_EQ(CTrackFile::OpenTracked(dir + "/missing/x", fc::CFile::modeRead, &writer), nullptr);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

namespace {

int empty_page_metafile_check(const std::string& dir) {
  CDocPage empty;
  return empty.ExportMetafile(dir + "/empty.emf", 1.0, true, false) + empty.ExportMetafile(dir + "/empty.wmf", 1.0, false, false);
}

// A page with a diagram frame and two ellipses, drawn three ways: exported
// picture, printed PDF, and the page render after a save and a load.
TEST(DocPictures, ExportPrintAndReload) {
  x_message_box_set_handler(QuietBox);
  char tmpl[] = "/tmp/kvpicXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  CZdxDoc doc;
  doc.OnNewDocument();
  doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
  CDocPage* page = doc.GetCurrentPage();
  auto* layer = new CLayer();
  layer->SetRect({300, -1500, 1700, -500});
  page->GetLayerList()->AddLayer(layer);
  for (int i = 0; i < 2; ++i) {
    auto* e = new CElipBlock();
    e->SetRect(400 + i * 600, -1300, 900 + i * 600, -800);
    e->m_style.styleFlags = 0x06;
    e->m_style.fillColor = i ? 0x2060C0 : 0x40C0F0;
    e->SetSelected(0);
    layer->AddBlock(e);
  }
  const GdiRectL r = page->GetLayersBoundingRect();
  EXPECT_EQ(r, (GdiRectL{100, -2742, 1874, -100}));  // the background layer spans the margins
  const std::string png = dir + "/page.png";
  ASSERT_EQ(page->ExportBitmap(png, 2, 1), 1);
  QImage img(QString::fromStdString(png));
  ASSERT_FALSE(img.isNull());
  // 177.4 x 264.2 mm at 96 dpi.
  EXPECT_NEAR(img.width(), 670, 1);
  EXPECT_NEAR(img.height(), 998, 1);
  // The first ellipse's centre (x 650, y -1050) is filled.
  const int cx = (650 - 100) * 96 / 254, cy = (-100 + 1050) * 96 / 254;
  EXPECT_EQ(img.pixel(cx, cy) & 0xFFFFFF, 0xF0C040u);
  ASSERT_EQ(page->ExportBitmap(dir + "/page.bmp", 0, 1), 1);
  ASSERT_EQ(page->ExportBitmap(dir + "/page.jpg", 1, 90), 1);
  EXPECT_FALSE(QImage(QString::fromStdString(dir + "/page.bmp")).isNull());
  EXPECT_FALSE(QImage(QString::fromStdString(dir + "/page.jpg")).isNull());
  EXPECT_EQ(page->ExportBitmap(dir + "/none/page.png", 2, 1), 0);
  // Metafiles: EMF with its frame and description, placeable WMF with its
  // header and checksum, the box divided when scale 3 overflows 16 bits.
  ASSERT_EQ(page->ExportMetafile(dir + "/page.emf", 1.0, true, false), 1);
  ASSERT_EQ(page->ExportMetafile(dir + "/page.wmf", 1.0, false, false), 1);
  ASSERT_EQ(page->ExportMetafile(dir + "/page3.wmf", 3.0, false, true), 1);
  {
    std::ifstream f(dir + "/page.emf", std::ios::binary);
    std::vector<uint8_t> e{std::istreambuf_iterator<char>(f), {}};
    ASSERT_GT(e.size(), 108u);
    EXPECT_EQ(x_le32(e.data()), 1u);                  // EMR_HEADER
    EXPECT_EQ(x_le32(e.data() + 40), 0x464D4520u);    // " EMF"
    EXPECT_EQ(int32_t(x_le32(e.data() + 32)), 17740);  // frame: 177.4 mm
    EXPECT_EQ(int32_t(x_le32(e.data() + 36)), 26420);
    const uint32_t nDesc = x_le32(e.data() + 60), offDesc = x_le32(e.data() + 64);
    std::u16string want = u"Korvane 4.1.5";
    want += u'\0';
    want += u"Page 1";
    want += u'\0';
    want += u'\0';
    ASSERT_GE(nDesc, want.size());
    ASSERT_LE(offDesc + 2 * want.size(), e.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(x_le16(e.data() + offDesc + 2 * i), want[i]) << i;
  }
  struct {
    const char* name;
    int16_t box[4];
    uint16_t inch;
  } wmfs[] = {{"/page.wmf", {1000, -27420, 18740, -1000}, 2540}, {"/page3.wmf", {750, -20565, 14055, -750}, 635}};
  for (auto& w : wmfs) {
    std::ifstream f(dir + w.name, std::ios::binary);
    std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), {}};
    ASSERT_GT(b.size(), 40u);
    EXPECT_EQ(x_le32(b.data()), 0x9AC6CDD7u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(int16_t(x_le16(b.data() + 6 + 2 * i)), w.box[i]) << w.name << i;
    EXPECT_EQ(x_le16(b.data() + 14), w.inch);
    EXPECT_EQ(x_le16(b.data() + 20), ComputePlaceableMetafileChecksum(b.data()));
    EXPECT_EQ(x_le16(b.data() + 22), 1);  // the standard header: in memory
    EXPECT_EQ(x_le32(b.data() + 22 + 6), (b.size() - 22) / 2);  // size in words
  }
  EXPECT_EQ(empty_page_metafile_check(dir), 0);
  // A name ending in .pdf or .svg (any case) gives that document of the
  // same rectangle; a folder that is not there fails and leaves nothing.
  {
    struct Case {
      const char* name;
      const char* start;
      int result;
    } cases[] = {{"/page.pdf", "%PDF", 1}, {"/page.SVG", "<?xml", 1}, {"/none/page.svg", "", 0}};
    for (const Case& c : cases) {
      EXPECT_EQ(page->ExportMetafile(dir + c.name, 1.0, true, false), c.result) << c.name;
      std::ifstream f(dir + c.name, std::ios::binary);
      std::string head(5, '\0');
      if (c.result) {
        ASSERT_TRUE(f.read(head.data(), 5)) << c.name;
        EXPECT_EQ(head.substr(0, std::strlen(c.start)), c.start) << c.name;
      } else {
        EXPECT_FALSE(f.is_open()) << c.name;
      }
    }
  }
  EXPECT_EQ(doc.PrintPages(dir + "/print.pdf", 0, 300), 1);
  EXPECT_EQ(doc.PrintPages("Office Printer", 0, 0), 0);
  EXPECT_FALSE(doc.LastError().empty());
  // Empty page: nothing to export.
  CDocPage empty;
  EXPECT_EQ(empty.ExportBitmap(dir + "/empty.png", 2, 1), 0);
  ASSERT_TRUE(doc.DoSave(dir + "/pic.zdx", true)) << doc.LastError();
  doc.OnCloseDocument();
  CZdxDoc back;
  ASSERT_TRUE(back.OnOpenDocument(dir + "/pic.zdx")) << back.LastError();
  CDocPage* p = back.GetCurrentPage();
  ASSERT_EQ(p->GetLayerList()->Layers().size(), 2u);
  EXPECT_EQ(p->GetLayerList()->Layers()[1]->Blocks().size(), 2u);
  ASSERT_EQ(p->ExportBitmap(dir + "/back.png", 2, 1), 1);
  EXPECT_EQ(QImage(QString::fromStdString(dir + "/back.png")), QImage(QString::fromStdString(png)).convertToFormat(QImage(QString::fromStdString(dir + "/back.png")).format()));
  if (const char* keep = std::getenv("KV_KEEP_PICTURES")) {
    std::system(("cp '" + png + "' '" + dir + "/print.pdf' '" + dir + "/page.emf' '" + dir + "/page.wmf' '" + dir + "/page3.wmf' '" + keep + "'").c_str());
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The BMP parameter is the file's bit count: 1 (two colours: white and
// everything else black), 8 (grey levels), 24 (the colours themselves).
TEST(DocPictures, BitmapParameterIsTheBitCount) {
  char tmpl[] = "/tmp/kvbmpXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  CZdxDoc doc;
  doc.OnNewDocument();
  doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
  CDocPage* page = doc.GetCurrentPage();
  auto* layer = new CLayer();
  layer->SetRect({300, -1500, 1700, -500});
  page->GetLayerList()->AddLayer(layer);
  auto* e = new CElipBlock();
  e->SetRect(400, -1300, 900, -800);
  e->m_style.styleFlags = 0x06;
  e->m_style.fillColor = 0x40C0F0;
  layer->AddBlock(e);
  const int cx = (650 - 100) * 96 / 254, cy = (-100 + 1050) * 96 / 254;
  struct {
    int parameter, bits;
    uint32_t centre;
  } cases[] = {{1, 1, 0x000000}, {8, 8, 0xC0C0C0}, {24, 24, 0xF0C040}, {32, 32, 0xF0C040}};
  for (const auto& c : cases) {
    const std::string path = dir + "/p" + std::to_string(c.parameter) + ".bmp";
    ASSERT_EQ(page->ExportBitmap(path, 0, c.parameter), 1) << c.parameter;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), {}};
    ASSERT_GT(b.size(), 54u);
    EXPECT_EQ(x_le16(b.data() + 28), c.bits);
    EXPECT_EQ(x_le32(b.data() + 2), b.size());
    QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull()) << c.parameter;
    EXPECT_EQ(img.pixel(cx, cy) & 0xFFFFFF, c.centre) << c.parameter;
    EXPECT_EQ(img.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu) << c.parameter;
  }
  doc.OnCloseDocument();
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

// ---- documents a user keeps ---------------------------------------------------

namespace {

// Answers of the save question and the file-name prompt, recorded.
struct Answers {
  static inline std::vector<std::string> asked;
  static inline int answer = X_MB_ANSWER_NO;
  static int Box(void*, int kind, int, const char* text) {
    asked.push_back(text ? text : "");
    return kind == X_MB_QUESTION ? answer : 0;
  }
};

}  // namespace

TEST_F(DocTest, SaveAsProposesEightCharactersOfTheTitle) {
  const struct {
    const char* title;
    const char* proposal;
  } cases[] = {
      {"Diagram1", "Diagram1.zdx"},       {"Messreihe Oktober", "Messreih.zdx"},
      {"a b", "a.zdx"},                   {"x#1", "x.zdx"},
      {"50%", "50.zdx"},                  {"a;b", "a.zdx"},
      {"a/b", "a.zdx"},                   {"a\\b", "a.zdx"},
      {"abcdefgh ij", "abcdefgh.zdx"},    {"\"quoted\" x", "\"quoted\".zdx"},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9xyz",
       "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9.zdx"},
      {"", ".zdx"},
  };
  for (const auto& c : cases) EXPECT_EQ(CZdxDoc::ProposeFileName(c.title), c.proposal) << c.title;

  // Save As asks with the proposal; the name chosen becomes the document's
  // file; a cancelled prompt writes nothing.
  std::vector<std::pair<std::string, unsigned>> prompts;
  std::string answer;
  zdxapp::SetFileNamePrompt([&](std::string* path, unsigned title) {
    prompts.emplace_back(*path, title);
    if (answer.empty()) return false;
    *path = answer;
    return true;
  });
  CZdxDoc doc;
  doc.OnNewDocument();
  doc.SetTitle("Run #12 of May");
  doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
  doc.SetModifiedFlag(1);
  EXPECT_FALSE(doc.DoSave("", true));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], (std::pair<std::string, unsigned>{"Run.zdx", 61441}));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.GetPathName().empty());
  answer = Path("run12.zdx");
  ASSERT_TRUE(doc.DoSave("", true)) << doc.LastError();
  EXPECT_EQ(doc.GetPathName(), answer);
  EXPECT_FALSE(doc.IsModified());
  // With a file the prompt proposes it; a copy's title is 61444.
  answer = Path("copy.zdx");
  ASSERT_TRUE(doc.DoSaveAs(false));
  EXPECT_EQ(prompts.back(), (std::pair<std::string, unsigned>{Path("run12.zdx"), 61444}));
  EXPECT_EQ(doc.GetPathName(), Path("run12.zdx"));
  zdxapp::SetFileNamePrompt(nullptr);
}

// Yes saves (an unnamed document asks for a name first), No discards,
// Cancel keeps; a save that fails counts as Cancel.
TEST_F(DocTest, SaveQuestionAnswers) {
  const std::string a = Path("q.zdx");
  MakeDocument(a, 1);
  std::vector<std::string> prompted;
  zdxapp::SetFileNamePrompt([&](std::string* path, unsigned) {
    prompted.push_back(*path);
    *path = Path("named.zdx");
    return true;
  });
  x_message_box_set_handler(Answers::Box);
  const struct {
    bool named;
    int answer;
    bool result;
    bool saved;
  } cases[] = {
      {true, X_MB_ANSWER_YES, true, true},    {true, X_MB_ANSWER_NO, true, false},
      {true, X_MB_ANSWER_CANCEL, false, false}, {false, X_MB_ANSWER_YES, true, true},
      {false, X_MB_ANSWER_NO, true, false},   {false, X_MB_ANSWER_CANCEL, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.named) + " " + std::to_string(c.answer));
    Answers::asked.clear();
    Answers::answer = c.answer;
    prompted.clear();
    unlink(Path("named.zdx").c_str());
    const std::vector<uint8_t> before = Bytes(a);
    CZdxDoc doc;
    if (c.named) {
      ASSERT_TRUE(doc.OnOpenDocument(a)) << doc.LastError();
    } else {
      doc.OnNewDocument();
      doc.SetTitle("Diagram7");
      doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
    }
    doc.GetCurrentPage()->SetModifiedFlag(1);
    EXPECT_EQ(doc.CanCloseFrame(), c.result);
    ASSERT_EQ(Answers::asked.size(), 1u);
    EXPECT_EQ(Answers::asked[0], "Save changes to " + (c.named ? a : std::string("Diagram7")) + "?");
    EXPECT_EQ(doc.IsModified(), !c.saved);
    EXPECT_EQ(prompted, c.saved && !c.named ? std::vector<std::string>{"Diagram7.zdx"} : std::vector<std::string>{});
    if (c.named) {
      EXPECT_EQ(Bytes(a) != before, c.saved);
    } else {
      EXPECT_EQ(access(Path("named.zdx").c_str(), F_OK) == 0, c.saved);
    }
    // Not modified: no question.
    Answers::asked.clear();
    doc.SetModifiedFlag(0);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(Answers::asked.empty());
  }
  // A save that fails keeps the document open and modified.
  Answers::answer = X_MB_ANSWER_YES;
  CZdxDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(a));
  doc.SetModifiedFlag(1);
  CZdxDoc::s_failAtStep = 1;
  EXPECT_FALSE(doc.SaveModified());
  CZdxDoc::s_failAtStep = 0;
  EXPECT_TRUE(doc.IsModified());
  x_message_box_set_handler(QuietBox);
  zdxapp::SetFileNamePrompt(nullptr);
}

TEST(InterpolGrid, LinesFromTheAxes) {
  const struct {
    double min, max, step;
    int minor;
    int lines;
  } cases[] = {
      {0, 10, 1, 0, 11},      // 10 steps, no minor ticks
      {0, 10, 1, 1, 21},      // 10 x 2 + 1
      {0, 10, 4, 0, 5},       // 2.5 rounds away from zero to 3: 4, raised to 5
      {0, 10, 4, 1, 7},       // 3 x 2 + 1
      {0, 9, 4, 1, 5},        // 2.25 rounds to 2: 2 x 2 + 1
      {0, 10, 2, 3, 21},      // 5 x 4 + 1
      {0, 100, 1, 0, 100},    // 101, cut to 100
      {0, 100, 1, 4, 100},
      {10, 0, -4, 1, 7},      // a falling axis: 2.5 away from zero is 3
      {0, 10, 0, 1, 5},       // no step: the fewest
      {-5, 5, 0.5, 0, 21},
      {0, 3, 1, 0, 5},        // 4 lines raised to 5
  };
  for (const auto& c : cases) {
    CAxisData x, y;
    x.range.minimum = c.min;
    x.range.maximum = c.max;
    x.range.step = c.step;
    x.range.minorTicks = uint8_t(c.minor);
    y.range.minimum = -1;
    y.range.maximum = 1;
    y.range.step = 0.5;
    y.range.minorTicks = 0;
    INTERPOLCONFIG cfg{};
    cfg.columns = 40;
    cfg.xmin = -10;
    InitInterpolConfigFromAxes(&cfg, x, y);
    EXPECT_EQ(cfg.axisColumns, c.lines) << c.min << " " << c.max << " " << c.step << " " << c.minor;
    EXPECT_EQ(cfg.axisRows, 5);
    EXPECT_EQ(cfg.axisXmin, c.min);
    EXPECT_EQ(cfg.axisXmax, c.max);
    EXPECT_EQ(cfg.axisYmin, -1);
    EXPECT_EQ(cfg.axisYmax, 1);
    // The density grid is not touched.
    EXPECT_EQ(cfg.columns, 40);
    EXPECT_EQ(cfg.xmin, -10);
  }
}

namespace {

// A property set with one summary section: code page, then the strings
// (id, type, raw value bytes after the type).
std::vector<uint8_t> PropertySet(uint16_t codePage, const std::vector<std::tuple<uint32_t, uint32_t, std::vector<uint8_t>>>& strings) {
  auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  std::vector<std::vector<uint8_t>> values;
  std::vector<uint32_t> ids;
  {
    std::vector<uint8_t> v;
    put32(v, 2);
    put32(v, codePage);
    values.push_back(v);
    ids.push_back(1);
  }
  for (const auto& [id, type, bytes] : strings) {
    std::vector<uint8_t> v;
    put32(v, type);
    v.insert(v.end(), bytes.begin(), bytes.end());
    while (v.size() % 4) v.push_back(0);
    values.push_back(v);
    ids.push_back(id);
  }
  std::vector<uint8_t> sec;
  put32(sec, 0);
  put32(sec, uint32_t(values.size()));
  uint32_t off = 8 + 8 * uint32_t(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    put32(sec, ids[i]);
    put32(sec, off);
    off += uint32_t(values[i].size());
  }
  for (auto& v : values) sec.insert(sec.end(), v.begin(), v.end());
  const uint32_t n = uint32_t(sec.size());
  for (int i = 0; i < 4; ++i) sec[size_t(i)] = uint8_t(n >> (8 * i));
  std::vector<uint8_t> out = {0xFE, 0xFF, 0, 0};
  put32(out, 0x0002000A);
  out.insert(out.end(), 16, 0);
  put32(out, 1);
  const uint8_t fmtid[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10, 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
  out.insert(out.end(), fmtid, fmtid + 16);
  put32(out, 48);
  out.insert(out.end(), sec.begin(), sec.end());
  return out;
}

// A counted string: 32-bit count (bytes, or characters for wide), bytes.
std::vector<uint8_t> Counted(const std::string& bytes, uint32_t count) {
  std::vector<uint8_t> v;
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(count >> (8 * i)));
  v.insert(v.end(), bytes.begin(), bytes.end());
  return v;
}

std::string Utf16(const std::u16string& s, bool bigEndian = false) {
  std::string out;
  for (char16_t c : s) {
    if (bigEndian) out += {char(c >> 8), char(c & 0xFF)};
    else out += {char(c & 0xFF), char(c >> 8)};
  }
  out += {'\0', '\0'};
  return out;
}

}  // namespace

// Strings come back as UTF-8 from every code page a set may name; the set
// written again says 1252 and holds Windows-1252 bytes.
TEST(SummaryCodePages, ReadEveryCodePageWrite1252) {
  const std::string euroE = "\xE2\x82\xAC \xC3\xA9";  // "€ é"
  const std::u16string wide = u"\u20AC \u00E9 \u0416";  // "€ é Ж"
  const std::string wideUtf8 = "\xE2\x82\xAC \xC3\xA9 \xD0\x96";
  const struct {
    const char* what;
    uint16_t codePage;
    uint32_t type;
    std::string bytes;
    uint32_t count;
    std::string want;
  } cases[] = {
      {"1252", 1252, 30, std::string("\x80 \xE9", 4) + '\0', 4, euroE},
      {"65001", 65001, 30, euroE + '\0', uint32_t(euroE.size() + 1), euroE},
      {"1200 single-byte type", 1200, 30, Utf16(wide), uint32_t(Utf16(wide).size()), wideUtf8},
      {"1201", 1201, 30, Utf16(wide, true), uint32_t(Utf16(wide).size()), wideUtf8},
      {"wide type under 1252", 1252, 31, Utf16(wide), uint32_t(wide.size() + 1), wideUtf8},
      {"1251", 1251, 30, std::string("\xC6", 1) + '\0', 2, "\xD0\x96"},
      {"unknown code page as 1252", 4711, 30, std::string("\xE9", 1) + '\0', 2, "\xC3\xA9"},
      {"bad UTF-8", 65001, 30, std::string("a\xFF", 2) + '\0', 3, "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // The title is ASCII in the set's own encoding.
    const bool utf16 = c.codePage == 1200 || c.codePage == 1201;
    const std::string plain = utf16 ? Utf16(u"Plain", c.codePage == 1201) : std::string("Plain") + '\0';
    std::vector<uint8_t> set = PropertySet(c.codePage, {{PID_AUTHOR, c.type, Counted(c.bytes, c.count)},
                                                         {PID_TITLE, 30, Counted(plain, uint32_t(plain.size()))}});
    CSummaryInfo s;
    ASSERT_TRUE(s.Read(set.data(), set.size())) << c.what;
    EXPECT_EQ(s.GetString(PID_AUTHOR), c.want) << c.what;
    EXPECT_EQ(s.GetString(PID_TITLE), "Plain") << c.what;
    // Written: code page 1252 and single-byte strings that read back alike
    // wherever Windows-1252 has the characters.
    std::vector<uint8_t> out = s.Write();
    CSummaryInfo back;
    ASSERT_TRUE(back.Read(out.data(), out.size()));
    std::string expect = c.want;
    if (expect == wideUtf8) expect = euroE + " ?";
    if (expect == "\xD0\x96") expect = "?";
    if (expect == "a\xEF\xBF\xBD") expect = "a?";
    EXPECT_EQ(back.GetString(PID_AUTHOR), expect) << c.what;
    // The code page property (id 1, VT_I2) says 1252.
    const uint8_t* sec = out.data() + 48;
    bool sawCodePage = false;
    for (uint32_t i = 0; i < x_le32(sec + 4); ++i) {
      if (x_le32(sec + 8 + 8 * i) != PID_CODEPAGE) continue;
      const uint8_t* v = sec + x_le32(sec + 12 + 8 * i);
      EXPECT_EQ(x_le32(v), 2u);
      EXPECT_EQ(x_le16(v + 4), 1252);
      sawCodePage = true;
    }
    EXPECT_TRUE(sawCodePage);
  }
}

// The picture counter is the document's object counter: stored with the
// document, so a picture added after reopening takes a number of its own
// and both pictures keep their pixels.
TEST_F(DocTest, PicturesAddedAfterReopeningKeepTheirOwnStreams) {
  auto picture = [&](const std::string& name, QRgb colour) {
    QImage img(24, 16, QImage::Format_RGB32);
    img.fill(colour);
    img.setPixel(3, 2, qRgb(1, 2, 3));
    const std::string file = Path(name);
    EXPECT_TRUE(img.save(QString::fromStdString(file), "PNG"));
    return file;
  };
  auto add = [&](CZdxDoc& doc, const std::string& file) {
    auto* b = new CMetaBlock(&doc);
    doc.GetCurrentPage()->GetLayerList()->Layers()[0]->AddBlock(b);
    b->m_fileName = file;
    b->m_mode = PICTURE_KEPT;
    EXPECT_EQ(b->ReadImage(file, 1), 1);
    doc.GetCurrentPage()->SetModifiedFlag(1);
  };
  // The pictures of the reopened document's first layer, loaded.
  auto pictures = [](CZdxDoc& doc) {
    std::vector<CMetaBlock*> out;
    doc.GetCurrentPage()->LoadBlockData();
    for (CBlock* b : doc.GetCurrentPage()->GetLayerList()->Layers()[0]->Blocks())
      if (auto* m = dynamic_cast<CMetaBlock*>(b)) out.push_back(m);
    return out;
  };
  const std::string red = picture("red.png", qRgb(200, 0, 0)), blue = picture("blue.png", qRgb(0, 0, 200));
  const std::string a = Path("pics.zdx");
  {
    CZdxDoc doc;
    doc.OnNewDocument();
    doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
    add(doc, red);
    ASSERT_TRUE(doc.DoSave(a, true)) << doc.LastError();
  }
  unlink(red.c_str());
  {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(a)) << doc.LastError();
    EXPECT_GT(doc.ObjectCounter(), 10000);
    add(doc, blue);
    ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
  }
  unlink(blue.c_str());
  CZdxDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(a)) << doc.LastError();
  std::vector<CMetaBlock*> blocks = pictures(doc);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_NE(blocks[0]->m_streamNumber, blocks[1]->m_streamNumber);
  // Each block by the file its picture came from.
  if (blocks[0]->m_fileName != red) std::swap(blocks[0], blocks[1]);
  EXPECT_EQ(blocks[0]->m_fileName, red);
  EXPECT_EQ(blocks[1]->m_fileName, blue);
  const QRgb want[2] = {qRgb(200, 0, 0), qRgb(0, 0, 200)};
  for (int i = 0; i < 2; ++i) {
    QImage* img = blocks[size_t(i)]->Raster();
    ASSERT_TRUE(img) << i;
    ASSERT_EQ(img->size(), QSize(24, 16)) << i;
    EXPECT_EQ(img->pixel(10, 10) & 0xFFFFFF, want[i] & 0xFFFFFF) << i;
    EXPECT_EQ(img->pixel(3, 2) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF) << i;
  }
}

namespace {

// The sector size python3-olefile reads from the file (0 when it cannot).
int OleSectorSize(const std::string& path) {
  const std::string cmd = "/usr/bin/python3 -c 'import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).sectorsize)' '" +
                          path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  char buf[32] = "";
  if (!fgets(buf, sizeof buf, p)) buf[0] = 0;
  pclose(p);
  return std::atoi(buf);
}

}  // namespace

// Every bit of the create flags: 0 invisible (and off the recent-file
// list), 1 nothing visible here, 2 and 3 the sector size of the files the
// document writes (3 wins).
TEST_F(DocTest, CreateFlagsOfScriptDocuments) {
  kv_register_page_model();
  std::vector<std::string> recent;
  zdxapp::SetRecentFileSink([&](const std::string& p) { recent.push_back(p); });
  const struct {
    int flags;
    bool visible;
    int sectors;
  } cases[] = {{0, true, 512}, {1, false, 512}, {2, true, 512}, {4, true, 512}, {8, true, 4096}, {12, true, 4096}, {9, false, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Datum* args = ql_build_params(nullptr, "sd", "", double(c.flags));
    ObjStatus st{0, 2};
    intptr_t h = 0;
    ASSERT_TRUE(objreg_call_type(OBJ_DOCUMENT, OBJ_MSG_CREATE, 0, args, &st, &h));
    CallInfo ci{0, 2, 0, nullptr};
    ql_FreeArgs(args, nullptr, &ci);
    auto* doc = static_cast<CZdxDoc*>(objreg_lookup(int(h)));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_visible, c.visible);
    doc->ShowPage(doc->AddPage(doc->NewPageEntry(), true));
    const std::string path = Path("flags" + std::to_string(c.flags) + ".zdx");
    Datum* save = ql_build_params(nullptr, "s", path.c_str());
    ObjStatus st2{0, 1};
    intptr_t r = 0;
    recent.clear();
    ASSERT_TRUE(objreg_call(int(h), OBJ_MSG_SET, 18, save, &st2, &r));
    CallInfo ci2{0, 1, 0, nullptr};
    ql_FreeArgs(save, nullptr, &ci2);
    EXPECT_EQ(r, 1) << doc->LastError();
    EXPECT_EQ(recent, c.visible ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(OleSectorSize(path), c.sectors);
    delete doc;
  }
  zdxapp::SetRecentFileSink(nullptr);
}

// A page that belongs to no document cannot draw its XY datasets (their
// points live in a document's streams): its export is refused with a
// message instead of an empty diagram reported as written. In a document
// the same page exports with its curve.
TEST_F(DocTest, ExportOfAPageWithoutDocumentRefusesItsDatasets) {
  x_message_box_set_handler(Answers::Box);
  Answers::asked.clear();
  auto fill = [](CDocPage* page) {
    auto* layer = new CLayer();
    layer->SetRect({300, -1500, 1700, -500});
    page->GetLayerList()->AddLayer(layer);
    auto* ds = new diagram::CXYDataSet();
    std::vector<double> x = {0, 1, 2, 3}, y = {0, 1, 4, 9};
    EXPECT_NE(ds->CreateData("t", x.data(), y.data(), 3, 9), 0);
    layer->DataSets().AddDataSet(ds, 1);
    ds->Release();
  };
  CDocPage alone;
  alone.InitNewPage();
  fill(&alone);
  EXPECT_EQ(alone.ExportBitmap(Path("alone.png"), 2, 1), 0);
  EXPECT_EQ(alone.ExportMetafile(Path("alone.emf"), 1.0, true, false), 0);
  EXPECT_NE(access(Path("alone.png").c_str(), F_OK), 0);
  ASSERT_EQ(Answers::asked.size(), 2u);
  EXPECT_NE(Answers::asked[0].find("belongs to no document"), std::string::npos);
  // Blocks alone export as before.
  CDocPage blocks;
  blocks.InitNewPage();
  EXPECT_EQ(blocks.ExportBitmap(Path("blocks.png"), 2, 1), 1);

  CZdxDoc doc;
  doc.OnNewDocument();
  doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
  ASSERT_EQ(EnsureDocumentStorage(&doc), 1);
  fill(doc.GetCurrentPage());
  EXPECT_EQ(doc.GetCurrentPage()->ExportBitmap(Path("doc.png"), 2, 1), 1);
  EXPECT_EQ(Answers::asked.size(), 2u);
  // The curve is there: the page has more dark pixels than the same page
  // without datasets.
  auto dark = [](const std::string& file) {
    QImage img(QString::fromStdString(file));
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128;
    return n;
  };
  CZdxDoc plain;
  plain.OnNewDocument();
  plain.ShowPage(plain.AddPage(plain.NewPageEntry(), true));
  auto* layer = new CLayer();
  layer->SetRect({300, -1500, 1700, -500});
  plain.GetCurrentPage()->GetLayerList()->AddLayer(layer);
  ASSERT_EQ(plain.GetCurrentPage()->ExportBitmap(Path("plain.png"), 2, 1), 1);
  EXPECT_GT(dark(Path("doc.png")), dark(Path("plain.png")) + 20);
  x_message_box_set_handler(QuietBox);
}

namespace {

// A record header as the stored form writes it (tags of 255 and more).
std::vector<uint8_t> Header(uint16_t tag, uint32_t size) {
  std::vector<uint8_t> b = {0xFF, uint8_t(tag), uint8_t(tag >> 8)};
  if (size < 255) {
    b.push_back(uint8_t(size));
  } else {
    b.push_back(0xFF);
    b.push_back(uint8_t(size));
    b.push_back(uint8_t(size >> 8));
  }
  return b;
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Record 311 or 310: two words, then two point-set images whose first two
// words are the x and y item ids.
std::vector<uint8_t> XYRecord(uint16_t tag, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  const uint32_t image = tag == 311 ? XY_POINTSET_SIZE : 496;
  std::vector<uint8_t> out = Header(tag, 8 + 2 * image);
  Put32(out, 0);
  Put32(out, 0);
  for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
    Put32(out, x);
    Put32(out, y);
    // The rest of the image: doubles, here bytes that look like headers.
    for (uint32_t k = 8; k < image; ++k) out.push_back(k % 7 == 0 ? 0xFF : uint8_t(k));
  }
  return out;
}
std::vector<uint8_t> Cut(std::vector<uint8_t> b, size_t n) {
  b.resize(n);
  return b;
}
std::vector<uint8_t> Picture(int32_t stream) {
  // Kind (u16), extents, mode (u16), inline flag, stream, two zeros.
  std::vector<uint8_t> b = Header(295, 28);
  b.insert(b.end(), {2, 0});
  Put32(b, 100);
  Put32(b, 200);
  b.insert(b.end(), {3, 0});
  for (int32_t v : {0, stream, 0, 0}) Put32(b, uint32_t(v));
  return b;
}
// The older one-byte tag 141 in place of 295, the rest as it was.
std::vector<uint8_t> Embedded(std::vector<uint8_t> b) {
  b.erase(b.begin(), b.begin() + 2);
  b[0] = 141;
  return b;
}
std::vector<uint8_t> Long(int32_t value, uint32_t size = 4) {
  std::vector<uint8_t> b = Header(281, size);
  Put32(b, uint32_t(value));
  if (size == 8) Put32(b, 0);
  return b;
}

}  // namespace

// What names a stream in a page's stored form, read without loading it: the
// item ids of XY point sets, a picture's stream number, a 32-bit value (a
// named map's number is one); older XY records say the page must be read.
TEST(StoredStreamNames, FieldsThatNameStreams) {
  const std::vector<uint8_t> text = {0x01, 0x05, 'h', 'e', 'l', 'l', 'o'};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::set<std::string> names;
    bool readable;
  } cases[] = {
      {"nothing", {}, {}, true},
      {"XY 311", XYRecord(311, 0, 10001, 10003, 10002), {"Data 10001", "Data 10002", "Data 10003"}, true},
      {"XY 310", XYRecord(310, 10004, 10005, 0, 0), {"Data 10004", "Data 10005"}, true},
      {"picture", Picture(10007), {"Img 10007"}, true},
      {"picture without stream", Picture(-1), {}, true},
      {"embedded item", Embedded(Picture(10008)), {"Img 10008"}, true},
      {"map number", Long(10009), {"Map 10009"}, true},
      {"8-byte value", Long(10009, 8), {}, true},
      {"XY 304", Header(304, 40), {}, false},
      {"XY 270", Header(270, 40), {}, false},
      {"XY 264", Header(264, 40), {}, false},
      {"XY 311 cut short", Cut(XYRecord(311, 0, 10001, 0, 0), 20), {}, true},
  };
  for (const Case& c : cases) {
    // Alone, and among other records.
    for (bool among : {false, true}) {
      std::vector<uint8_t> bytes;
      if (among) bytes = text;
      bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
      if (among) bytes.insert(bytes.end(), text.begin(), text.end());
      std::set<std::string> names;
      EXPECT_EQ(ListStoredStreamNames(bytes.data(), bytes.size(), &names), c.readable) << c.what;
      EXPECT_EQ(names, c.names) << c.what;
    }
  }
  const std::pair<const char*, bool> kinds[] = {{"Data 12", true}, {"Img 10001", true}, {"Map 7", true},
                                                {"Data ", false},  {"Data x", false},   {"Page 1", false},
                                                {"Contents", false}, {"Img 1 ", false}, {"Map -1", false}};
  for (auto [name, object] : kinds) EXPECT_EQ(IsObjectStreamName(name), object) << name;
}

// A double of another record (an XYZ dataset's value 2.1249980852362564, an
// axis range) can hold the bytes of an XY header and a size of up to 65534:
// the records behind it still name their streams, however far it reaches.
TEST(StoredStreamNames, AHeaderInsideADoubleHidesNoRecordBehindIt) {
  for (uint16_t tag : {uint16_t(311), uint16_t(310)}) {
    for (uint32_t reach : {1080u, 4096u, 65534u}) {
      std::vector<uint8_t> bytes = {0x88, 0x08};  // a double as the stored form writes it
      const std::vector<uint8_t> header = Header(tag, reach);
      bytes.insert(bytes.end(), header.begin(), header.end());
      bytes.insert(bytes.end(), {0x00, 0x40});
      for (const std::vector<uint8_t>& r : {Picture(10007), Long(10009), XYRecord(311, 10001, 10002, 0, 0)})
        bytes.insert(bytes.end(), r.begin(), r.end());
      bytes.resize(bytes.size() + reach + 16, 0);
      std::set<std::string> names;
      EXPECT_TRUE(ListStoredStreamNames(bytes.data(), bytes.size(), &names));
      for (const char* name : {"Img 10007", "Map 10009", "Data 10001", "Data 10002"})
        EXPECT_TRUE(names.count(name)) << name << " missed behind a header of " << tag << " reaching " << reach;
    }
  }
}

// A whole file whose pages hold named maps: the bytes of a map's records
// look to the page scan like the names of streams the file lacks ("Map
// 1"), which is no damage: the file stays trusted, and a save of one
// changed page loads no other.
TEST_F(DocTest, NamedMapsOfAWholeFileLeaveItsSavesToThePagesThatChanged) {
  kv_register_page_model();
  constexpr int kPages = 6, kChanged = 3;
  const std::string file = Path("maps.zdx");
  SavePagesOfCurves(file, kPages, 1, "");
  {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(file)) << doc.LastError();
    for (int i = 0; i < kPages; ++i) {
      CDocPage* page = doc.LoadPage(i);
      ASSERT_TRUE(page);
      ASSERT_NE(page->GetMapList().Attach("page map", KvMapCreateHandle(new KvMap()), nullptr), 0);
      page->SetModifiedFlag(1);
    }
    ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
  }
  {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(file)) << doc.LastError();
    auto loaded = [&] {
      std::vector<int> out;
      for (int i = 0; i < doc.GetPageCount(); ++i)
        if (doc.Entry(i).page && doc.Entry(i).page->m_loaded) out.push_back(i);
      return out;
    };
    EXPECT_EQ(loaded(), (std::vector<int>{0}));
    CDocPage* page = doc.LoadPage(kChanged);
    ASSERT_TRUE(page);
    page->SetModifiedFlag(1);
    ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
    EXPECT_EQ(loaded(), (std::vector<int>{0, kChanged}));
  }
  CZdxDoc again;
  ASSERT_TRUE(again.OnOpenDocument(file)) << again.LastError();
  for (int i = 0; i < kPages; ++i) {
    CDocPage* p = again.LoadPage(i);
    ASSERT_TRUE(p) << i;
    EXPECT_EQ(p->GetMapList().Names(), std::vector<std::string>{"page map"}) << i;
  }
}

// A save of a document of many pages writes the page that changed and loads
// no other: what the pages not loaded name is read from their stored form.
// What the changed page gave up (a dataset's points, a kept picture) leaves
// the file; every other page keeps its streams and reads back whole.
TEST_F(DocTest, ASaveLoadsNoPageItNeedNotWrite) {
  kv_register_page_model();  // the objects are destroyed as scripts do
  constexpr int kPages = 9, kChanged = 5;
  QImage img(24, 16, QImage::Format_RGB32);
  img.fill(qRgb(0, 120, 0));
  const std::string png = Path("green.png"), file = Path("pages.zdx");
  ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
  auto layerOf = [](CDocPage* page) { return page->GetLayerList()->Layers().back(); };
  SavePagesOfCurves(file, kPages, 2, png);
  const std::vector<std::string> before = Streams(file);
  std::set<std::string> gone;
  {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(file)) << doc.LastError();
    CDocPage* page = doc.LoadPage(kChanged);
    ASSERT_TRUE(page);
    CLayer* layer = layerOf(page);
    diagram::CDataSet* ds = layer->DataSets().Items().front();
    char16_t x[32] = {}, y[32] = {};
    ASSERT_TRUE(XY_GetStreamNames(ds->LibraryHandle(), x, y, 0));
    for (const char16_t* n : {x, y})
      if (*n) gone.insert(std::string(n, n + std::char_traits<char16_t>::length(n)));
    CMetaBlock* picture = nullptr;
    for (CBlock* b : layer->Blocks())
      if (auto* m = dynamic_cast<CMetaBlock*>(b)) picture = m;
    ASSERT_TRUE(picture);
    gone.insert("Img " + std::to_string(picture->m_streamNumber));
    for (int h : {ds->GetHandle(), picture->GetHandle()}) {
      ObjStatus st{0, 0};
      intptr_t r = 0;
      ASSERT_TRUE(objreg_call(h, OBJ_MSG_DESTROY, 0, nullptr, &st, &r));
    }
    auto loaded = [&] {
      std::vector<int> out;
      for (int i = 0; i < doc.GetPageCount(); ++i)
        if (doc.Entry(i).page && doc.Entry(i).page->m_loaded) out.push_back(i);
      return out;
    };
    ASSERT_EQ(loaded(), (std::vector<int>{0, kChanged}));
    ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
    EXPECT_EQ(loaded(), (std::vector<int>{0, kChanged}));
    // Save As into another file, as the plain save.
    ASSERT_TRUE(doc.DoSave(Path("copy.zdx"), false)) << doc.LastError();
    EXPECT_EQ(loaded(), (std::vector<int>{0, kChanged}));
  }
  ASSERT_EQ(gone.size(), 3u);
  std::vector<std::string> want;
  for (const std::string& name : before)
    if (!gone.count(name)) want.push_back(name);
  for (const std::string& f : {file, Path("copy.zdx")}) {
    std::vector<std::string> after = Streams(f), expected = want;
    // "Contents.bak" comes with the second save.
    after.erase(std::remove(after.begin(), after.end(), "Contents.bak"), after.end());
    expected.erase(std::remove(expected.begin(), expected.end(), "Contents.bak"), expected.end());
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected) << f;
    std::vector<std::string> unnamed;
    std::string error;
    ASSERT_TRUE(named_streams::Unnamed(f, &unnamed, &error)) << error;
    EXPECT_TRUE(unnamed.empty()) << f << ": " << (unnamed.empty() ? "" : unnamed.front());
    // Every page reads back with its points and picture.
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(f)) << doc.LastError();
    for (int i = 0; i < kPages; ++i) {
      CDocPage* page = doc.LoadPage(i);
      ASSERT_TRUE(page) << i;
      page->LoadBlockData();
      CLayer* layer = layerOf(page);
      ASSERT_EQ(layer->DataSets().Items().size(), i == kChanged ? 1u : 2u) << i;
      for (diagram::CDataSet* ds : layer->DataSets().Items()) {
        int32_t n = 0;
        XY_GetNPoints(ds->LibraryHandle(), &n, 0);
        EXPECT_EQ(n, 3) << i;
      }
      int pictures = 0;
      for (CBlock* b : layer->Blocks())
        if (auto* m = dynamic_cast<CMetaBlock*>(b)) {
          ++pictures;
          ASSERT_TRUE(m->Raster()) << i;
          EXPECT_EQ(m->Raster()->size(), QSize(24, 16)) << i;
        }
      EXPECT_EQ(pictures, i == kChanged ? 0 : 1) << i;
    }
  }
}

// A file whose pages' stored forms leave a stream unexplained (a page
// damaged after it was written, an orphan an earlier program left) is
// saved as before the scan: the pages are read, and a page that does not
// read keeps every stream. An orphan stays all the same: no change of the
// session let it go (it may be an earlier program's, or the only copy of
// what a damaged page named).
TEST_F(DocTest, AStreamThePagesDoNotExplainMakesTheSaveReadThePages) {
  kv_register_page_model();
  constexpr int kPages = 3;
  const std::string file = Path("three.zdx");
  SavePagesOfCurves(file, kPages, 1, "");
  // Rewrites one stream of the file (made when it is not there).
  auto rewrite = [&](const std::string& path, const std::string& name, size_t keep, const std::string& add) {
    stg::StoragePtr root;
    ASSERT_TRUE(stg::succeeded(stg::open_file(path, stg::STGM_READWRITE | stg::STGM_TRANSACTED, &root)));
    std::vector<uint8_t> bytes;
    stg::StreamPtr s;
    if (stg::succeeded(root->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s))) {
      stg::StatStg st;
      ASSERT_TRUE(stg::succeeded(s->stat(&st)));
      bytes.resize(size_t(st.size));
      uint32_t got = 0;
      ASSERT_TRUE(stg::succeeded(s->read(bytes.data(), uint32_t(bytes.size()), &got)));
    }
    s.reset();
    bytes.resize(std::min(bytes.size(), keep));
    bytes.insert(bytes.end(), add.begin(), add.end());
    ASSERT_TRUE(stg::succeeded(
        root->create_stream(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s)));
    uint32_t wrote = 0;
    ASSERT_TRUE(stg::succeeded(s->write(bytes.data(), uint32_t(bytes.size()), &wrote)));
    s.reset();
    ASSERT_TRUE(stg::succeeded(root->commit()));
  };
  const std::vector<std::string> before = Streams(file);
  std::string lastPage;
  for (const std::string& name : before)
    if (name.rfind("Page ", 0) == 0) lastPage = name;  // page 3, the last made
  ASSERT_FALSE(lastPage.empty());
  struct Case {
    const char* what;
    std::string stream;
    size_t keep;
    std::string add;
  };
  const Case cases[] = {
      {"a page cut short", lastPage, 40, ""},
      {"an orphan stream", "Img 9999", 0, "orphan"},
  };
  for (const Case& c : cases) {
    const std::string path = Path(std::string(c.what) + ".zdx");
    std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
    rewrite(path, c.stream, c.keep, c.add);
    const std::vector<std::string> damaged = Streams(path);
    {
      CZdxDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
      ASSERT_TRUE(doc.LoadPage(1)) << c.what;
      doc.Entry(1).page->SetModifiedFlag(1);
      ASSERT_TRUE(doc.OnSaveDocument("")) << c.what << ": " << doc.LastError();
    }
    std::vector<std::string> after = Streams(path), want = damaged;
    after.erase(std::remove(after.begin(), after.end(), "Contents.bak"), after.end());
    std::sort(after.begin(), after.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(after, want) << c.what;
  }
}
