// The stored dataset list of a layer: datasets kept in "Data N" streams
// (mode 0), carried inline (modes 1 and 2), older list forms, damaged
// lists, the 16-bit count, and saves into another file that fail at each
// storage step.
#include <gtest/gtest.h>
#include <QByteArray>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <cstdlib>

#include "diagram/axis_list.h"
#include "diagram/dataset.h"
#include "diagram/dataset_store_seam.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "lm_data/xy.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/clipboard.h"
#include "model/item_list.h"
#include "records/records.h"
#include "model/doc_page.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

using diagram::CDataSetList;
using diagram::CXYDataSet;

namespace {

std::string TempPath() {
  char tmpl[] = "/tmp/kvdlsXXXXXX";
  const int fd = mkstemp(tmpl);
  close(fd);
  unlink(tmpl);  // only the name is wanted
  return tmpl;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A document on a scratch compound file with one page and one diagram.
struct Doc {
  std::string path = TempPath();
  stg::StoragePtr root;
  CZdxDoc doc;
  CDocPage page;
  CLayerList list{&page};
  CLayer* layer = new CLayer();
  Doc() {
    EXPECT_TRUE(stg::succeeded(
        stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root)));
    doc.SetRootStorage(root);
    page.SetDocument(&doc);
    list.AddLayer(layer);
    page.GetUndoStack().Clear();
  }
  ~Doc() {
    page.GetUndoStack().Clear();
    std::remove(path.c_str());
  }
};

// One column (x generated) or two; values counted from index 1.
CXYDataSet* Make(const char* name, std::vector<double> y, std::vector<double> x = {}) {
  auto* ds = new CXYDataSet();
  y.insert(y.begin(), 0.0);
  if (!x.empty()) x.insert(x.begin(), 0.0);
  EXPECT_NE(ds->CreateData("info", x.empty() ? nullptr : x.data(), y.data(), int32_t(y.size() - 1), 10), 0);
  if (x.empty()) {
    XYCONFIG2 cfg;
    XY_GetConfig(ds->LibraryHandle(), &cfg);
    cfg.xValuesFlag = 0, cfg.xStart = 0, cfg.xStep = 1;
    XY_SetConfig(ds->LibraryHandle(), cfg);
  }
  ds->SetObjectName(name);
  return ds;
}

// A 1D dataset (y streams only) and a 2D one (x and y) whose second point
// set has an x stream of its own when `second` says so.
void Fill(Doc& d, bool second) {
  CXYDataSet* a = Make("Flat", {3, 1, 4, 1, 5});
  CXYDataSet* b = Make("Curve", {10, 20, 30}, {0.5, 1.5, 2.5});
  d.layer->DataSets().AddDataSet(a, 1);
  d.layer->DataSets().AddDataSet(b, 1);
  a->Release();
  b->Release();
  a->SetObjectName("Flat");
  b->SetObjectName("Curve");
  ASSERT_TRUE(XY_IsLinked(a->LibraryHandle()));
  if (second) {
    const double x[3] = {0, 7, 8}, y[3] = {0, -1, -2};
    const uint32_t xid = uint32_t(d.doc.ObjectCounter() + 1);
    d.doc.SetObjectCounter(int32_t(xid + 1));
    ASSERT_EQ(XY_SetNewData(b->LibraryHandle(), x, y, 2, d.root.get(), xid, xid + 1, 10, 1), 1);
  }
  d.layer->DataSets().DeselectAll(nullptr, 0, 0);
  d.layer->DataSets().SelectDataSet(a, nullptr, 0, 0);
}

std::vector<uint8_t> Write(CDataSetList& list, CZdxDoc* doc) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  ar.m_pDocument = doc;
  list.Serialize(ar);
  ar.Close();
  return f.Data();
}

void Read(CDataSetList& list, CZdxDoc* doc, const std::vector<uint8_t>& bytes) {
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  ar.m_pDocument = doc;
  list.Serialize(ar);
}

std::vector<double> Values(diagram::CDataSet* ds, int set, bool x) {
  int32_t n = 0;
  XY_GetNPoints(ds->LibraryHandle(), &n, set);
  std::vector<double> xs(size_t(n) + 1), ys(size_t(n) + 1);
  if (n) {
    EXPECT_EQ(XY_GetData(ds->LibraryHandle(), xs.data(), ys.data(), 0, 0, set), 1);
  }
  auto& v = x ? xs : ys;
  return std::vector<double>(v.begin() + 1, v.end());
}

std::string Names(const CDataSetList& list) {
  std::string s;
  for (diagram::CDataSet* ds : list.Items()) s += ds->GetObjectName() + ((ds->flags & 1) ? "* " : " ");
  return s;
}

}  // namespace

TEST(DataSetListStore, StreamsStayInTheDocument) {
  Doc d;
  Fill(d, true);
  const std::vector<uint8_t> bytes = Write(d.layer->DataSets(), &d.doc);
  // List header, then the front-most dataset first.
  ASSERT_GE(bytes.size(), 10u);
  const uint8_t head[] = {0xFF, 0x0F, 0x01, 2, 2, 0, 0xFF, 0x1C, 0x01, 0};  // 271 (2): 2, then 284 (0)
  EXPECT_TRUE(std::equal(head, head + sizeof head, bytes.begin()));
  CLayer back;
  back.SetPage(&d.page);
  Read(back.DataSets(), &d.doc, bytes);
  EXPECT_EQ(Names(back.DataSets()), Names(d.layer->DataSets()));
  EXPECT_EQ(Names(back.DataSets()), "Flat* Curve ");
  auto it = back.DataSets().Items().begin();
  EXPECT_EQ(Values(*it, 0, false), (std::vector<double>{3, 1, 4, 1, 5}));
  ++it;
  EXPECT_EQ(Values(*it, 0, true), (std::vector<double>{0.5, 1.5, 2.5}));
  EXPECT_EQ(Values(*it, 1, false), (std::vector<double>{-1, -2}));
  // Read and written again: the same bytes. (The first write may differ
  // in the library's cache of the drawn range, which a read resets.)
  const std::vector<uint8_t> second = Write(back.DataSets(), &d.doc);
  CLayer third;
  third.SetPage(&d.page);
  Read(third.DataSets(), &d.doc, second);
  EXPECT_TRUE(Write(third.DataSets(), &d.doc) == second);
  third.SetPage(nullptr);
  back.SetPage(nullptr);
}

TEST(DataSetListStore, InlineStreamsLandInNewStreams) {
  for (bool secondX : {false, true}) {
    Doc src;
    Fill(src, secondX);
    src.doc.SetInlineMaps(true);  // as while copying to the clipboard
    const std::vector<uint8_t> bytes = Write(src.layer->DataSets(), &src.doc);
    Doc dst;
    dst.doc.SetObjectCounter(20000);
    CLayer* target = dst.layer;
    Read(target->DataSets(), &dst.doc, bytes);
    ASSERT_EQ(target->DataSets().Items().size(), 2u);
    diagram::CDataSet* flat = target->DataSets().Items().front();
    diagram::CDataSet* curve = target->DataSets().Items().back();
    EXPECT_EQ(Values(flat, 0, false), (std::vector<double>{3, 1, 4, 1, 5}));
    EXPECT_EQ(Values(curve, 0, true), (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(Values(curve, 0, false), (std::vector<double>{10, 20, 30}));
    if (secondX) {
      EXPECT_EQ(Values(curve, 1, true), (std::vector<double>{7, 8}));
      EXPECT_EQ(Values(curve, 1, false), (std::vector<double>{-1, -2}));
    }
    // New numbers from the reading document's counter, streams in its file.
    uint32_t xid = 0, yid = 0;
    XY_GetItemIDs(flat->LibraryHandle(), &xid, &yid, 0);
    EXPECT_GT(yid, 20000u);
    EXPECT_EQ(xid, 0u);
    EXPECT_EQ(XY_GetStorage(flat->LibraryHandle()), dst.root.get());
    stg::StreamPtr s;
    EXPECT_TRUE(stg::succeeded(
        dst.root->open_stream("Data " + std::to_string(yid), stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s)));
    // The inline bytes carry the stream's header words as they stand.
    stg::StreamPtr from;
    uint32_t sx = 0, sy = 0;
    XY_GetItemIDs(src.layer->DataSets().Items().front()->LibraryHandle(), &sx, &sy, 0);
    ASSERT_TRUE(stg::succeeded(
        src.root->open_stream("Data " + std::to_string(sy), stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &from)));
    uint8_t head[24];
    uint32_t got = 0;
    from->read(head, 24, &got);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), head, head + 24), bytes.end());
  }
}

TEST(DataSetListStore, OlderListFormAndDamage) {
  Doc d;
  Fill(d, false);
  const std::vector<uint8_t> current = Write(d.layer->DataSets(), &d.doc);
  // The older form: list 130, dataset records 131, the mode as a bare u16.
  CXYDataSet* flat = static_cast<CXYDataSet*>(d.layer->DataSets().Items().front());
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    ar.m_pDocument = &d.doc;
    fc::WriteRecordHeader(ar, 130, 2);
    ar << uint16_t(1);
    fc::WriteRecordHeader(ar, 131, 0);
    flat->NewSerialize(ar, 131);
    ar << uint16_t(0);
    ar.Close();
  }
  {
    CLayer back;
    back.SetPage(&d.page);
    Read(back.DataSets(), &d.doc, f.Data());
    ASSERT_EQ(back.DataSets().Items().size(), 1u);
    EXPECT_EQ(Values(back.DataSets().Items().front(), 0, false), (std::vector<double>{3, 1, 4, 1, 5}));
    back.SetPage(nullptr);
  }
  // Damaged lists add nothing: another class record, a wrong header, a
  // mode record missing or unknown, a list cut short.
  std::vector<std::vector<uint8_t>> bad;
  {
    std::vector<uint8_t> b = current;
    b[6] = 200;  // the first dataset's class tag
    bad.push_back(b);
    b = current;
    b[2] = 3;  // the header's size field
    bad.push_back(b);
    bad.push_back(std::vector<uint8_t>(current.begin(), current.end() - 3));
  }
  for (size_t i = 0; i < bad.size(); ++i) {
    CLayer back;
    back.SetPage(&d.page);
    EXPECT_THROW(Read(back.DataSets(), &d.doc, bad[i]), fc::CArchiveException) << i;
    EXPECT_TRUE(back.DataSets().Items().empty()) << i;
    back.SetPage(nullptr);
  }
}

TEST(DataSetListStore, LinkRecordsAreChecked) {
  Doc d;
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    d.layer->NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> b = f.Data();
  // The x link record's size, found after the dataset list (271, 2, 0).
  const uint8_t list[] = {0xFF, 0x0F, 0x01, 2, 0, 0};
  auto at = std::search(b.begin(), b.end(), list, list + sizeof list);
  ASSERT_NE(at, b.end());
  const size_t link = size_t(at - b.begin()) + sizeof list;
  ASSERT_EQ(b[link], 139);
  ASSERT_EQ(b[link + 1], 2);
  for (int field : {0, 1}) {
    std::vector<uint8_t> c = b;
    c[link + size_t(field)] ^= 1;
    CLayer back;
    fc::CMemFile in(c.data(), c.size());
    fc::CArchive ar(&in, fc::CArchive::load);
    EXPECT_THROW(back.NewSerialize(ar), fc::CArchiveException) << field;
  }
}

namespace {

int g_failAt = 0, g_steps = 0;
int FailNth(const char*) { return ++g_steps == g_failAt; }

// A document of the program with one page holding a diagram with datasets,
// saved to a file.
struct SavedDoc {
  std::string a = TempPath() + ".zdx";
  CZdxDoc doc;
  SavedDoc() {
    doc.OnNewDocument();
    doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
    EXPECT_TRUE(doc.MoveToTemporaryFile(""));
    CDocPage* page = doc.GetCurrentPage();
    auto* l = new CLayer();
    page->GetLayerList()->AddLayer(l);
    CXYDataSet* ds = Make("Saved", {1, 2, 3}, {4, 5, 6});
    l->DataSets().AddDataSet(ds, 1);
    ds->Release();
    EXPECT_TRUE(XY_IsLinked(ds->LibraryHandle()));
    EXPECT_TRUE(doc.DoSave(a, true)) << doc.LastError();
  }
  ~SavedDoc() { std::remove(a.c_str()); }
};

std::vector<double> FirstValues(const std::string& path) {
  CZdxDoc doc;
  if (!doc.OnOpenDocument(path) || !doc.ShowPage(0)) return {};
  for (CLayer* l : doc.GetCurrentPage()->GetLayerList()->Layers())
    if (!l->DataSets().Items().empty()) return Values(l->DataSets().Items().front(), 0, false);
  return {};
}

}  // namespace

TEST(DataSetListStore, SaveAsCopiesStreamsAndFailuresKeepTheOldFile) {
  SavedDoc s;
  // A file to save over, which every failed attempt must leave as it was.
  const std::string b = TempPath() + ".zdx";
  {
    SavedDoc other;
    other.doc.OnCloseDocument();
    std::ofstream(b, std::ios::binary) << FileBytes(other.a);
  }
  const std::string before = FileBytes(b);
  int failures = 0;
  for (g_failAt = 1;; ++g_failAt) {
    g_steps = 0;
    diagram::g_dataStreamFault = FailNth;
    const bool ok = s.doc.DoSave(b, false);
    diagram::g_dataStreamFault = nullptr;
    if (ok) break;
    ++failures;
    EXPECT_TRUE(FileBytes(b) == before) << g_failAt;
    // The document still reads its points from its own file.
    CLayer* l = s.doc.GetCurrentPage()->GetLayerList()->Layers().back();
    EXPECT_EQ(Values(l->DataSets().Items().front(), 0, false), (std::vector<double>{1, 2, 3}));
    ASSERT_LT(g_failAt, 50);
  }
  EXPECT_GE(failures, 4);  // open, create, copy, commit of each stream
  EXPECT_EQ(FirstValues(b), (std::vector<double>{1, 2, 3}));
  // Saved into its own file again after the copy: still whole.
  s.doc.GetCurrentPage()->SetModifiedFlag(1);
  EXPECT_TRUE(s.doc.DoSave("", true));
  s.doc.OnCloseDocument();
  EXPECT_EQ(FirstValues(s.a), (std::vector<double>{1, 2, 3}));
  std::remove(b.c_str());
}

// A save under a new name that ends part-way (a file-size limit whose signal
// ends the process, as a kill would, without the save's own clean-up) leaves
// nothing under that name.
TEST(DataSetListStore, SaveUnderANewNameEndedPartWayLeavesNoFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SavedDoc s;
  CLayer* l = s.doc.GetCurrentPage()->GetLayerList()->Layers().back();
  CXYDataSet* ds = Make("Big", std::vector<double>(200000, 1.5));
  l->DataSets().AddDataSet(ds, 1);
  ds->Release();
  s.doc.GetCurrentPage()->SetModifiedFlag(1);
  ASSERT_TRUE(s.doc.DoSave("", true)) << s.doc.LastError();  // the points in the document's file
  // One name for this process and the child that runs the statement below.
  const pid_t owner = testing::internal::InDeathTestChild() ? getppid() : getpid();
  const std::string b = "/tmp/kvdls-new-" + std::to_string(owner) + ".zdx";
  EXPECT_EXIT(
      {
        rlimit lim;
        lim.rlim_cur = lim.rlim_max = rlim_t(256) << 10;
        setrlimit(RLIMIT_FSIZE, &lim);
        s.doc.DoSave(b, true);
        _exit(0);
      },
      testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_FALSE(std::filesystem::exists(b));
  // The killed save's own temporary file beside it.
  const std::filesystem::path name(b);
  for (const auto& e : std::filesystem::directory_iterator(name.parent_path()))
    if (e.path().filename().string().rfind(name.filename().string(), 0) == 0) std::filesystem::remove(e.path());
}

// Small reads (a data cursor's) come from pieces of the data streams the
// dataset library keeps. Through the document's own save, save as, close and
// open, every read gives what the file bound to the dataset holds now.
TEST(DataSetListStore, PointsReadAfterSaveAsSaveAndReopenAreTheFilesOwn) {
  SavedDoc s;
  auto point2 = [](CZdxDoc& doc) {
    CLayer* l = doc.GetCurrentPage()->GetLayerList()->Layers().back();
    double x[2] = {0, 0}, y[2] = {0, 0};
    EXPECT_EQ(XY_GetData(l->DataSets().Items().front()->LibraryHandle(), x, y, 2, 1, 0), 1);
    return y[1];
  };
  ASSERT_EQ(point2(s.doc), 2);
  const std::string b = TempPath() + ".zdx";
  ASSERT_TRUE(s.doc.DoSave(b, true)) << s.doc.LastError();  // save as: bound to the new file
  EXPECT_EQ(point2(s.doc), 2);
  CLayer* l = s.doc.GetCurrentPage()->GetLayerList()->Layers().back();
  ASSERT_EQ(XY_SetPointTo(l->DataSets().Items().front()->LibraryHandle(), 2, 5, 50, nullptr), 1);
  EXPECT_EQ(point2(s.doc), 50);
  s.doc.GetCurrentPage()->SetModifiedFlag(1);
  ASSERT_TRUE(s.doc.DoSave("", true));
  EXPECT_EQ(point2(s.doc), 50);
  s.doc.OnCloseDocument();
  for (auto [path, want] : {std::pair{s.a, 2.0}, std::pair{b, 50.0}, std::pair{s.a, 2.0}}) {
    SCOPED_TRACE(path);
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path) && doc.ShowPage(0));
    EXPECT_EQ(point2(doc), want);
    EXPECT_EQ(point2(doc), want);
  }
  std::remove(b.c_str());
}

TEST(DataSetListStore, TooManyDatasetsFailTheSave) {
  SavedDoc s;
  const std::string before = FileBytes(s.a);
  CLayer* l = s.doc.GetCurrentPage()->GetLayerList()->Layers().back();
  CXYDataSet* ds = Make("More", {9});
  l->DataSets().AddDataSet(ds, 1);
  ds->Release();
  s.doc.GetCurrentPage()->SetModifiedFlag(1);
  diagram::g_maxStoredDataSets = 1;
  const bool ok = s.doc.DoSave("", true);
  diagram::g_maxStoredDataSets = 0xFFFF;
  EXPECT_FALSE(ok);
  EXPECT_TRUE(FileBytes(s.a) == before);
  EXPECT_TRUE(s.doc.DoSave("", true));
}

// A page's layer list holding datasets in either form reads back without a
// document (as the layer reader's fuzz target reads it) or fails cleanly;
// KV_WRITE_SEEDS=DIR writes the lists there as seeds of that target.
TEST(DataSetListStore, LayerListsWithDatasetsWithoutADocument) {
  for (bool inlined : {false, true}) {
    Doc d;
    Fill(d, true);
    d.doc.SetInlineMaps(inlined);
    fc::CMemFile f;
    {
      fc::CArchive ar(&f, fc::CArchive::store);
      // Without a document the streams stay where they are (mode 0).
      ar.m_pDocument = inlined ? &d.doc : nullptr;
      CLayerList::WriteLayers(ar, {d.layer});
      ar.Close();
    }
    const std::vector<uint8_t> bytes = f.Data();
    if (const char* dir = getenv("KV_WRITE_SEEDS"))
      std::ofstream(std::string(dir) + (inlined ? "/datasets-inline.bin" : "/datasets-streams.bin"),
                    std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CZdxDoc doc;
    CDocPage page;
    page.SetDocument(&doc);
    CLayerList list(&page);
    fc::CMemFile in(bytes.data(), bytes.size());
    fc::CArchive ar(&in, fc::CArchive::load);
    if (inlined) {
      // The streams need a document storage to land in.
      EXPECT_THROW(list.NewSerialize(ar), fc::CArchiveException);
      EXPECT_TRUE(list.Layers().empty());
    } else {
      try {
        list.NewSerialize(ar);
      } catch (const fc::CArchiveException& e) {
        FAIL() << e.m_cause << " " << e.m_strFileName;
      }
      ASSERT_EQ(list.Layers().size(), 1u);
      EXPECT_EQ(list.Layers().front()->DataSets().Items().size(), 2u);
    }
  }
}

// "Copy Dataset" and the paste: the selected datasets travel with their
// points into the other document's streams, one undo group.
TEST(DataSetListStore, SelectedDatasetsThroughTheClipboardData) {
  Doc src;
  Fill(src, false);  // Flat selected, Curve not
  const std::vector<uint8_t> bytes = CopyDataSetsData(*src.layer);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(src.doc.InlineMapsFlag());  // set only while copying
  Doc dst;
  PasteData(dst.layer->GetBlockList(), &dst.doc, nullptr, nullptr, bytes.data(), bytes.size());
  ASSERT_EQ(dst.layer->DataSets().Items().size(), 1u);
  diagram::CDataSet* ds = dst.layer->DataSets().Items().front();
  EXPECT_EQ(Values(ds, 0, false), (std::vector<double>{3, 1, 4, 1, 5}));
  EXPECT_EQ(XY_GetStorage(ds->LibraryHandle()), dst.root.get());
  EXPECT_EQ(dst.page.GetUndoStack().GetUndoName(), "Insert Dataset from Clipboard");
  dst.page.GetUndoStack().Undo();
  EXPECT_TRUE(dst.layer->DataSets().Items().empty());
  // Damaged data adds nothing.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
  EXPECT_THROW(PasteData(dst.layer->GetBlockList(), &dst.doc, nullptr, nullptr, cut.data(), cut.size()),
               fc::CArchiveException);
  EXPECT_TRUE(dst.layer->DataSets().Items().empty());
}

// Datasets pasted where no diagram is current, the page's background (a
// page without a diagram, or one where the user clicked beside them), come
// in a new diagram of the default settings, scaled to them; one undo step
// takes diagram and curves back. Onto a diagram they join its curves.
TEST(DataSetListStore, DatasetsPastedOntoThePageComeInANewDiagram) {
  Doc src;
  Fill(src, false);  // Flat (y 3 1 4 1 5, x 0..4) selected
  const std::vector<uint8_t> bytes = CopyDataSetsData(*src.layer);
  ASSERT_FALSE(bytes.empty());
  const struct {
    const char* what;
    bool otherDiagram;  // the page holds a diagram besides its background
  } cases[] = {{"a page without a diagram", false}, {"beside a diagram", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Doc dst;
    dst.layer->SetName("Background");
    dst.layer->BlockPart().m_attributes |= 0x200;
    CLayer* other = nullptr;
    if (c.otherDiagram) {
      other = new CLayer();
      dst.list.AddLayer(other);
      other->SetName("Diagram1");
    }
    dst.page.GetUndoStack().Clear();
    const size_t before = dst.list.Layers().size();
    PasteData(dst.layer->GetBlockList(), &dst.doc, nullptr, nullptr, bytes.data(), bytes.size());
    ASSERT_EQ(dst.list.Layers().size(), before + 1);
    CLayer* made = dst.list.Layers().back();
    EXPECT_EQ(made->BlockPart().m_attributes & 0x200, 0u);
    EXPECT_NE(made->GetName(), "Background");
    if (other) {
      EXPECT_NE(made->GetName(), other->GetName());
    }
    EXPECT_EQ(dst.list.GetCurrent(), made);
    ASSERT_EQ(made->DataSets().Items().size(), 1u);
    EXPECT_EQ(Values(made->DataSets().Items().front(), 0, false), (std::vector<double>{3, 1, 4, 1, 5}));
    EXPECT_TRUE(dst.layer->DataSets().Items().empty());
    if (other) {
      EXPECT_TRUE(other->DataSets().Items().empty());
    }
    // The axes reach over the curve.
    const AXISRANGE& xr = made->AxisData(0)->range;
    const AXISRANGE& yr = made->AxisData(1)->range;
    EXPECT_LE(xr.minimum, 0.0);
    EXPECT_GE(xr.maximum, 4.0);
    EXPECT_LE(yr.minimum, 1.0);
    EXPECT_GE(yr.maximum, 5.0);
    EXPECT_EQ(dst.page.GetUndoStack().GetUndoName(), "Insert Dataset from Clipboard");
    dst.page.GetUndoStack().Undo();
    EXPECT_EQ(dst.list.Layers().size(), before);
    // Damaged data makes no diagram either.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    EXPECT_THROW(PasteData(dst.layer->GetBlockList(), &dst.doc, nullptr, nullptr, cut.data(), cut.size()),
                 fc::CArchiveException);
    EXPECT_EQ(dst.list.Layers().size(), before);
    dst.page.GetUndoStack().Clear();
  }
}

// What goes onto the clipboard is written straight into its byte array: the
// same bytes as the copy functions give, also for a dataset of megabytes,
// and they paste back whole.
TEST(DataSetListStore, ClipboardByteArrayHoldsTheSameBytes) {
  Doc src;
  Fill(src, true);
  std::vector<double> big(1500000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = double(i % 1000) - 0.25;
  CXYDataSet* b = Make("Big", big);
  src.layer->DataSets().AddDataSet(b, 1);
  b->Release();
  src.page.GetUndoStack().Clear();
  const std::vector<uint8_t> layerBytes = CopyLayerData(*src.layer);
  const QByteArray layerClip = CopyLayerClipboardData(*src.layer);
  ASSERT_GT(layerBytes.size(), big.size() * 8);
  EXPECT_TRUE(layerBytes == std::vector<uint8_t>(layerClip.begin(), layerClip.end()));
  const std::vector<uint8_t> pageBytes = CopyPageData(src.list);
  const QByteArray pageClip = CopyPageClipboardData(src.list);
  EXPECT_TRUE(pageBytes == std::vector<uint8_t>(pageClip.begin(), pageClip.end()));
  const std::vector<uint8_t> blockBytes = CopySelectionData(src.layer->GetBlockList());
  const QByteArray blockClip = CopySelectionClipboardData(src.layer->GetBlockList());
  EXPECT_TRUE(blockBytes == std::vector<uint8_t>(blockClip.begin(), blockClip.end()));
  Doc dst;
  PasteData(dst.layer->GetBlockList(), &dst.doc, nullptr, nullptr,
            reinterpret_cast<const uint8_t*>(layerClip.constData()), size_t(layerClip.size()));
  ASSERT_EQ(dst.list.Layers().size(), 2u);
  CLayer* pasted = dst.list.Layers().back();
  ASSERT_EQ(pasted->DataSets().Items().size(), 3u);
  diagram::CDataSet* back = nullptr;
  for (diagram::CDataSet* ds : pasted->DataSets().Items()) {
    int32_t n = 0;
    XY_GetNPoints(ds->LibraryHandle(), &n, 0);
    if (size_t(n) == big.size()) back = ds;
  }
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(Values(back, 0, false) == big);
  EXPECT_EQ(XY_GetStorage(back->LibraryHandle()), dst.root.get());
  dst.page.GetUndoStack().Clear();
}

// ---- golden files: a layer with a 1D and a 2D dataset in the three stored
// modes and in the older forms (list 130, dataset records 131, the bare
// mode word, main records 138, 274 and 278). They seed the layer-list fuzz
// target too. KV_UPDATE_GOLDEN=1 rewrites them from the current writer.

namespace {

std::string GoldenPath(const std::string& name) { return std::string(KV_DIAGRAM_GOLDEN) + "/" + name; }

// Compares with the stored file (or rewrites it on request).
void ExpectGolden(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = GoldenPath(name);
  if (getenv("KV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return;
  }
  const std::string want = FileBytes(path);
  ASSERT_FALSE(want.empty()) << path;
  EXPECT_TRUE(want == std::string(bytes.begin(), bytes.end())) << name << ": the stored form changed";
}

std::vector<uint8_t> GoldenBytes(const std::string& name) {
  const std::string s = FileBytes(GoldenPath(name));
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> WriteList(CZdxDoc* doc, CLayer* layer) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  ar.m_pDocument = doc;
  CLayerList::WriteLayers(ar, {layer});
  ar.Close();
  return f.Data();
}

// Reads a stored list into the page of `d` (the layers are the caller's).
std::vector<CLayer*> ReadList(Doc& d, const std::vector<uint8_t>& bytes) {
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  ar.m_pDocument = &d.doc;
  return d.list.ReadLayers(ar);
}

// The streams of one dataset as the current writer puts them inline (the
// document's inline flag set), with the mode word it chose: what follows
// its mode record.
std::vector<uint8_t> InlineStreams(CZdxDoc* doc, diagram::CDataSet* ds, uint16_t* mode) {
  auto bytesOf = [&](bool whole) {
    fc::CMemFile f;
    fc::CArchive ar(&f, fc::CArchive::store);
    ar.m_pDocument = doc;
    if (whole) {
      CDataSetList::WriteDataSets(ar, {ds});
    } else {
      // The same up to the mode word.
      fc::WriteRecordHeader(ar, 271, 2);
      ar << uint16_t(1);
      fc::WriteRecordHeader(ar, 284, 0);
      ds->NewSerialize(ar, 284);
      fc::WriteRecordHeader(ar, 149, 2);
      ar << uint16_t(0);
    }
    ar.Close();
    return f.Data();
  };
  const std::vector<uint8_t> whole = bytesOf(true), head = bytesOf(false);
  EXPECT_GT(whole.size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end() - 2, whole.begin()));
  *mode = uint16_t(whole[head.size() - 2] | whole[head.size() - 1] << 8);
  return std::vector<uint8_t>(whole.begin() + ptrdiff_t(head.size()), whole.end());
}

// The older form of a layer, written from its parts: the dataset list as
// 130 with records 131 and bare mode words (0: the streams stay in the
// document; with `inlineData` the mode 1 or 2 and the streams follow), the
// main record as `mainTag` (138: without the waterfall fields, 274 and 138:
// without record 279).
std::vector<uint8_t> WriteOldList(CZdxDoc* doc, CLayer& l, uint16_t mainTag, bool inlineData = false) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  ar.m_pDocument = doc;
  fc::WriteRecordHeader(ar, 116, 2);
  ar << uint16_t(1);
  fc::WriteRecordHeader(ar, 112, 0);
  l.BlockPart().NewSerialize(ar);
  for (int i = 0; i < 3; ++i) l.Config(i).NewSerialize(ar);
  NewSerializeRec102(ar, &l.box);
  std::string name = l.GetName();
  fc::NewSerializeString(ar, &name);
  l.GetBlockList().NewSerialize(ar);
  l.GetAxisList().NewSerialize(ar);
  fc::WriteRecordHeader(ar, 130, 2);
  ar << uint16_t(l.DataSets().Items().size());
  for (auto it = l.DataSets().Items().rbegin(); it != l.DataSets().Items().rend(); ++it) {
    fc::WriteRecordHeader(ar, 131, 0);
    (*it)->NewSerialize(ar, 131);
    if (!inlineData) {
      ar << uint16_t(0);
      continue;
    }
    uint16_t mode = 0;
    const std::vector<uint8_t> streams = InlineStreams(doc, *it, &mode);
    ar << mode;
    ar.Write(streams.data(), streams.size());
  }
  for (int i = 0; i < 2; ++i) {
    fc::WriteRecordHeader(ar, 139, 2);
    ar << uint16_t(0);
    l.AxisData(i)->NewSerialize(ar);
  }
  l.AxisData(2)->NewSerialize(ar);
  fc::WriteRecordHeader(ar, mainTag, mainTag == 138 ? 46 : 70);
  ar << l.clipSides << l.reserved202 << int32_t(l.xAxisPos) << int32_t(l.yAxisPos) << int32_t(l.zAxisPos)
     << int32_t(l.kind);
  ar << l.view.projection << l.view.distance << l.view.elevation << l.view.rotation;
  if (mainTag != 138)
    ar << l.waterfallFlags << l.waterfallWidth << l.waterfallHeight << l.waterfallLabelStep
       << l.waterfallLabelMode;
  if (mainTag == 278) NewSerializeRec279(ar, &l.polar);
  ar.Close();
  return f.Data();
}

// A diagram whose settings differ from a new layer's where the stored
// forms carry them.
void Settle(Doc& d) {
  d.layer->SetName("Stored");
  d.layer->SetRect({300, -1700, 1600, -400});
  d.layer->clipSides = 5;
  d.layer->xAxisPos = 2;
  d.layer->view.rotation = 33;
  d.layer->waterfallWidth = 1.25;
  d.layer->waterfallLabelStep = 3;
  d.layer->polar.value16[1] = 4;
}

void ExpectDatasets(CLayer* l) {
  ASSERT_EQ(l->DataSets().Items().size(), 2u);
  EXPECT_EQ(Names(l->DataSets()), "Flat* Curve ");
  diagram::CDataSet* flat = l->DataSets().Items().front();
  diagram::CDataSet* curve = l->DataSets().Items().back();
  EXPECT_EQ(Values(flat, 0, false), (std::vector<double>{3, 1, 4, 1, 5}));
  EXPECT_EQ(Values(curve, 0, true), (std::vector<double>{0.5, 1.5, 2.5}));
  EXPECT_EQ(Values(curve, 0, false), (std::vector<double>{10, 20, 30}));
}

}  // namespace

TEST(DataSetListStore, GoldenLayersInTheThreeModes) {
  // Mode 0: the streams stay; modes 1 and 2 carry them inline (2: the
  // second point set has an x stream of its own).
  for (int mode : {0, 1, 2}) {
    Doc d;
    Settle(d);
    Fill(d, mode != 1);
    d.doc.SetInlineMaps(mode != 0);
    const std::string name = "layer_mode" + std::to_string(mode) + ".bin";
    // Read (in the same document for mode 0, else in a fresh one that
    // numbers the streams the same) and written again. The first write
    // may differ in the library's cache of the drawn range, which a read
    // resets: the golden file is the form after one read.
    auto rewrite = [&](const std::vector<uint8_t>& in) {
      Doc fresh;
      fresh.doc.SetInlineMaps(mode != 0);
      Doc& target = mode == 0 ? d : fresh;
      std::vector<CLayer*> read = ReadList(target, in);
      std::vector<uint8_t> out;
      EXPECT_EQ(read.size(), 1u) << mode;
      if (read.size() == 1) {
        ExpectDatasets(read[0]);
        EXPECT_EQ(read[0]->GetName(), "Stored");
        EXPECT_EQ(read[0]->clipSides, 5);
        EXPECT_EQ(read[0]->waterfallLabelStep, 3);
        if (mode == 2) {
          EXPECT_EQ(Values(read[0]->DataSets().Items().back(), 1, true), (std::vector<double>{7, 8}));
        }
        out = WriteList(&target.doc, read[0]);
      }
      for (CLayer* l : read) CLayerList::DiscardLayer(l);
      return out;
    };
    ExpectGolden(name, rewrite(WriteList(&d.doc, d.layer)));
    // The stored file reads and writes back byte for byte.
    EXPECT_TRUE(rewrite(GoldenBytes(name)) == GoldenBytes(name)) << mode;
  }
}

// The older list form with the streams inline: mode 1 (one x stream) and
// mode 2 (the second point set with an x stream of its own), read into a
// fresh document that takes the points into new streams of its own.
TEST(DataSetListStore, GoldenOlderLayerFormsWithInlineData) {
  for (int mode : {1, 2}) {
    Doc d;
    Settle(d);
    Fill(d, mode == 2);
    d.doc.SetInlineMaps(true);
    const std::string name = "layer_old278_mode" + std::to_string(mode) + ".bin";
    const std::vector<uint8_t> written = WriteOldList(&d.doc, *d.layer, 278, true);
    ExpectGolden(name, written);
    Doc fresh;
    const int32_t counter = fresh.doc.ObjectCounter();
    std::vector<CLayer*> read = ReadList(fresh, GoldenBytes(name));
    ASSERT_EQ(read.size(), 1u) << mode;
    CLayer* l = read[0];
    ExpectDatasets(l);
    EXPECT_EQ(l->GetName(), "Stored");
    EXPECT_EQ(l->polar.value16[1], 4);
    diagram::CDataSet* curve = l->DataSets().Items().back();
    if (mode == 2) {
      EXPECT_EQ(Values(curve, 1, true), (std::vector<double>{7, 8}));
      EXPECT_EQ(Values(curve, 1, false), (std::vector<double>{-1, -2}));
    }
    // New streams of the reading document: Flat's y, Curve's x and y, and
    // for mode 2 the second set's x and y.
    EXPECT_EQ(fresh.doc.ObjectCounter(), counter + (mode == 2 ? 5 : 3)) << mode;
    // Written in the current form with the streams inline, read into a
    // third document and written again: the same bytes.
    fresh.doc.SetInlineMaps(true);
    const std::vector<uint8_t> now = WriteList(&fresh.doc, l);
    Doc third;
    third.doc.SetInlineMaps(true);
    std::vector<CLayer*> again = ReadList(third, now);
    ASSERT_EQ(again.size(), 1u);
    ExpectDatasets(again[0]);
    EXPECT_TRUE(WriteList(&third.doc, again[0]) == now) << mode;
    // A list cut inside the inline streams adds nothing and names no
    // layer.
    const std::vector<uint8_t> cut(written.begin(), written.end() - 40);
    EXPECT_THROW(ReadList(third, cut), fc::CArchiveException) << mode;
    for (CLayer* k : read) CLayerList::DiscardLayer(k);
    for (CLayer* k : again) CLayerList::DiscardLayer(k);
  }
}

TEST(DataSetListStore, GoldenOlderLayerForms) {
  for (uint16_t tag : {138, 274, 278}) {
    Doc d;
    Settle(d);
    Fill(d, false);
    const std::string name = "layer_old" + std::to_string(tag) + ".bin";
    ExpectGolden(name, WriteOldList(&d.doc, *d.layer, tag));
    std::vector<CLayer*> read = ReadList(d, GoldenBytes(name));
    ASSERT_EQ(read.size(), 1u) << tag;
    CLayer* l = read[0];
    ExpectDatasets(l);
    EXPECT_EQ(l->clipSides, 5);
    EXPECT_EQ(l->xAxisPos, 2);
    EXPECT_EQ(l->view.rotation, 33.0);
    // 138 has no waterfall fields, only 278 carries the polar record.
    EXPECT_EQ(l->waterfallLabelStep, tag == 138 ? 1 : 3) << tag;
    EXPECT_EQ(l->waterfallWidth, tag == 138 ? 3.0 : 1.25) << tag;
    EXPECT_EQ(l->polar.value16[1], tag == 278 ? 4 : 2) << tag;
    // Written in the current form, read and written again: the same bytes.
    const std::vector<uint8_t> now = WriteList(&d.doc, l);
    std::vector<CLayer*> again = ReadList(d, now);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(WriteList(&d.doc, again[0]) == now) << tag;
    for (CLayer* k : read) CLayerList::DiscardLayer(k);
    for (CLayer* k : again) CLayerList::DiscardLayer(k);
  }
}
