// The datasets of a diagram layer: order commands, selection, undo of the
// list, names, ranges, scaling to the data, and the point streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "gdi/gdi.h"
#include "lm_data/xy.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"

using DS = diagram::CDataSet;
using diagram::CDataSetList;
using XYSet = diagram::CXYDataSet;

namespace {

// y values counted from index 1, as the library takes them.
XYSet* NewSet(const char* name, std::vector<double> y, const std::vector<double>* x = nullptr) {
  auto* ds = new XYSet();
  // The library skips slot 0 of its arrays, so a filler 0.0 goes in front and the count passed
  // below leaves it out: {1, 2} becomes {0, 1, 2} with a count of 2.
  y.insert(y.begin(), 0.0);
  std::vector<double> xs;
  if (x) {
    xs = *x;
    xs.insert(xs.begin(), 0.0);
  }
  // The "t" passed here is the info text that the round-trip test later expects back from
  // GetInfoText. Without x a null pointer goes in, and the set keeps its default setting for x
  // values unless the test changes the configuration.
  EXPECT_NE(ds->CreateData("t", x ? xs.data() : nullptr, y.data(), int32_t(y.size() - 1), 9), 0);
  ds->SetObjectName(name);
  // The caller owns the reference the new set starts with. Tests add the set to a list, which
  // holds a reference of its own, and then call Release; the raw pointer stays usable only as long
  // as the list keeps the set.
  return ds;
}

// Names are joined head to tail without a separator, so sets with one-letter names read directly
// as the list order.
std::string Order(const CDataSetList& list) {
  std::string s;
  for (DS* ds : list.Items()) s += ds->GetObjectName();
  return s;
}

// A layer without page holding the named datasets, head first; `selected`
// names the ones to select (the first becomes current last).
struct Fixture {
  CLayer layer;
  // These pointers hold no reference, since the loop below releases each set once the layer has
  // it. A test that removes a dataset and looks at it afterwards must first call AddRef.
  std::vector<DS*> sets;
  Fixture(const std::string& names, const std::string& selected) {
    for (char c : names) {
      XYSet* ds = NewSet(std::string(1, c).c_str(), {1, 2});
      layer.DataSets().AddDataSet(ds, 1);
      ds->Release();
      sets.push_back(ds);
    }
    // AddDataSet selects the set it adds, so after the loop the last name would still be selected.
    // Clearing here makes `selected` alone decide what the commands work on.
    layer.DataSets().DeselectAll(nullptr, 0, 0);
    // A call adds to the selection and makes its dataset current, so "AC" leaves both selected
    // with C current.
    for (char c : selected) layer.DataSets().SelectDataSet(sets[names.find(c)], nullptr, 0, 0);
  }
  // The lookup goes by name through `sets`, not through the list, so it also finds a dataset that
  // has left the list. An unknown letter gives nullptr.
  DS* operator[](char c) {
    for (DS* ds : sets)
      if (ds->GetObjectName() == std::string(1, c)) return ds;
    return nullptr;
  }
};

TEST(DataSetList, AddNumbersFromTheTailAndSelectsTheNewest) {
  Fixture f("ABC", "");
  f.layer.DataSets().SelectDataSet(f['C'], nullptr, 0, 0);
  EXPECT_EQ(Order(f.layer.DataSets()), "ABC");
  EXPECT_EQ(f['C']->GetListIndex(), 0);
  EXPECT_EQ(f['A']->GetListIndex(), 2);
  // Adding selects only the new one.
  XYSet* d = NewSet("D", {5});
  // Position 0 puts the set at the head, where the fixture's 1 appends at the tail. Indices count
  // from the tail, so the new head gets 3 and the other three keep 0 to 2.
  f.layer.DataSets().AddDataSet(d, 0);
  d->Release();
  EXPECT_EQ(Order(f.layer.DataSets()), "DABC");
  EXPECT_EQ(f.layer.DataSets().Selection().size(), 1u);
  EXPECT_EQ(f.layer.DataSets().GetSelected(), d);
  EXPECT_FALSE(f['C']->flags & diagram::DS_SELECTED);
  EXPECT_EQ(d->GetListIndex(), 3);
}

TEST(DataSetList, OrderCommands) {
  // Up means towards the tail, which is the front: B up turns ABCD into ACBD. Selected neighbours
  // move as a block, so BC up gives ADBC. To the front or back the selected ones end up in reverse
  // order: AC to the front gives BDCA, as if C were moved first and A after it.
  struct {
    const char* names;
    const char* selected;
    int op;  // 0 up, 1 down, 2 front, 3 back
    // 1 when the order changed, 0 when nothing moved. One selected dataset already at the end
    // blocks the whole step: with A and C selected in ABC, C cannot go up, so A stays too.
    int result;
    const char* after;
  } cases[] = {
      {"ABCD", "B", 0, 1, "ACBD"},  {"ABCD", "B", 1, 1, "BACD"},  {"ABC", "AC", 0, 0, "ABC"},
      {"ABCD", "AC", 2, 1, "BDCA"}, {"ABCD", "AC", 3, 1, "CABD"}, {"ABCD", "D", 2, 0, "ABCD"},
      {"ABCD", "A", 3, 0, "ABCD"},  {"ABCD", "A", 1, 0, "ABCD"},  {"ABCD", "BC", 0, 1, "ADBC"},
  };
  for (const auto& c : cases) {
    Fixture f(c.names, c.selected);
    CDataSetList& l = f.layer.DataSets();
    // A null argument makes the one-step commands work on the selection; the calls after the loop
    // pass a dataset instead.
    const int r = c.op == 0 ? l.OneLayerUp(nullptr) : c.op == 1 ? l.OneLayerDown(nullptr)
                : c.op == 2 ? l.BringToFront() : l.SendToBack();
    EXPECT_EQ(r, c.result) << c.names << " " << c.selected << " op " << c.op;
    EXPECT_EQ(Order(l), c.after) << c.names << " " << c.selected << " op " << c.op;
    int i = 0;
    // Indices must run 0, 1, 2 from the tail after a refused command as well as after a move,
    // hence the reverse walk.
    for (auto it = l.Items().rbegin(); it != l.Items().rend(); ++it) EXPECT_EQ((*it)->GetListIndex(), i++);
  }
  // One dataset alone, whatever the selection.
  Fixture f("ABCD", "A");
  EXPECT_EQ(f.layer.DataSets().OneLayerUp(f['C']), 1);
  EXPECT_EQ(Order(f.layer.DataSets()), "ABDC");
  EXPECT_EQ(f.layer.DataSets().OneLayerUp(f['C']), 0);  // already the tail
  EXPECT_EQ(f.layer.DataSets().OneLayerDown(f['A']), 0);
}

TEST(DataSetList, RemoveOnlyWhatIsThere) {
  Fixture f("AB", "B");
  XYSet* stranger = NewSet("X", {1});
  EXPECT_EQ(f.layer.DataSets().RemoveDataSet(stranger), 0);
  EXPECT_FALSE(stranger->IsDeleted());
  stranger->Release();
  // This extra reference keeps B alive when the list drops its own, so its flags can still be read
  // after the removal.
  f['B']->AddRef();
  DS* b = f['B'];
  EXPECT_EQ(f.layer.DataSets().RemoveDataSet(b), 1);
  EXPECT_TRUE(b->IsDeleted());
  EXPECT_TRUE(b->flags & diagram::DS_SELECTED);  // the bit stays
  // The selection is kept apart from the flag bit: B is no longer selected in the list although
  // its bit is still set. The bit alone does not prove that a dataset belongs to a selection.
  EXPECT_EQ(f.layer.DataSets().GetSelected(), nullptr);
  // Added elsewhere, it is part of that list again.
  Fixture g("C", "");
  g.layer.DataSets().AddDataSet(b, 1);
  EXPECT_FALSE(b->IsDeleted());
  b->Release();
}

TEST(DataSetList, RangesSkipHiddenAndNonFinite) {
  CLayer layer;
  // 7 and 8 are markers: with no datasets the call returns 0, and the check on `lo` shows that it
  // was not overwritten.
  double lo = 7, hi = 8;
  EXPECT_EQ(layer.DataSets().GetYRange(&lo, &hi), 0);
  EXPECT_EQ(lo, 7);
  XYSet* a = NewSet("A", {1, 2, 3});
  XYSet* b = NewSet("B", {-50, 100});
  XYSet* c = NewSet("C", {NAN, 4});
  for (XYSet* ds : {a, b, c}) {
    layer.DataSets().AddDataSet(ds, 1);
    ds->Release();
  }
  b->flags |= diagram::DS_HIDDEN;
  // A gives 1 to 3, C gives only 4 because its NAN is passed over, and the hidden B would have
  // widened the range to -50 and 100. What remains is 1 to 4.
  ASSERT_EQ(layer.DataSets().GetYRange(&lo, &hi), 1);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 4);
  a->flags |= diagram::DS_HIDDEN;
  c->flags |= diagram::DS_HIDDEN;
  EXPECT_EQ(layer.DataSets().GetXRange(&lo, &hi), 0);
}

TEST(DataSetList, ScalingFollowsTheData) {
  CLayer layer;
  layer.AxisData(1)->range.flags |= AXIS_AUTO;
  const double before = layer.AxisData(0)->range.maximum;
  std::vector<double> x{0.5, 1.5, 37};
  XYSet* ds = NewSet("A", {-3, 12, 47}, &x);
  // Adding the set is enough to rescale the axis; no separate call follows. The checks allow a
  // range somewhat wider than the data, as long as it covers -3 to 47 and ends by 60.
  layer.DataSets().AddDataSet(ds, 1);
  ds->Release();
  EXPECT_LE(layer.AxisData(1)->range.minimum, -3);
  EXPECT_GE(layer.AxisData(1)->range.maximum, 47);
  EXPECT_LE(layer.AxisData(1)->range.maximum, 60);
  EXPECT_EQ(layer.AxisData(0)->range.maximum, before);  // x has no automatic flag
}

TEST(DataSetText, SettersRefuseTheSeparator) {
  XYSet* ds = NewSet("A", {1});
  // The stored form joins name, legend and info with this separator. A name "p*!&q" would come
  // back as name "p" and legend "q", with the real legend pushed into the info text, so the
  // setters return 0 and keep the old value.
  EXPECT_EQ(ds->SetLegendText("p*!&q"), 0);
  EXPECT_EQ(ds->SetInfoText("p*!&q"), 0);
  EXPECT_EQ(ds->SetObjectName("p*!&q"), 0);
  EXPECT_EQ(ds->GetObjectName(), "A");
  EXPECT_EQ(ds->SetLegendText("p*@$q"), 1);
  EXPECT_EQ(ds->GetHandleOfType("obj_xydataset"), ds->GetHandle());
  EXPECT_EQ(ds->GetHandleOfType("OBJ_XYZDATASET"), 0);
  ds->Release();
}

std::vector<uint8_t> Store(XYSet* ds, int tag) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  ds->NewSerialize(ar, tag);
  // The archive is closed before the bytes are taken, so that nothing it still holds back is
  // missing from them.
  ar.Close();
  return f.Data();
}

TEST(DataSetStore, RoundTripUnderEitherTag) {
  for (int tag : {284, 77}) {
    XYSet* ds = NewSet("Data7", {2, -1, 5});
    ds->SetLegendText("Pressure");
    ds->flags = diagram::DS_SELECTED | diagram::DS_HIDDEN;
    const std::vector<uint8_t> bytes = Store(ds, tag);
    // The three texts joined with the separator.
    const std::string all(bytes.begin(), bytes.end());
    EXPECT_NE(all.find("Data7*!&Pressure*!&t"), std::string::npos) << tag;
    ds->Release();

    XYSet* back = new XYSet();
    fc::CMemFile f(bytes.data(), bytes.size());
    fc::CArchive ar(&f, fc::CArchive::load);
    back->NewSerialize(ar, tag);
    EXPECT_EQ(back->GetObjectName(), "Data7");
    EXPECT_EQ(back->GetLegendText(), "Pressure");
    EXPECT_EQ(back->GetInfoText(), "t");
    EXPECT_EQ(back->flags, diagram::DS_SELECTED | diagram::DS_HIDDEN);
    double lo = 0, hi = 0;
    ASSERT_EQ(back->GetYRange(&lo, &hi, -1), 1);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 5);
    back->Release();
  }
  // A cut blob ends in the archive's exception and leaves no library data.
  XYSet* ds = NewSet("Data7", {2, -1, 5});
  std::vector<uint8_t> bytes = Store(ds, 284);
  ds->Release();
  // Dropping the last 10 bytes makes the read fail part-way, after it has already begun to fill
  // the dataset.
  bytes.resize(bytes.size() - 10);
  XYSet* back = new XYSet();
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  EXPECT_THROW(back->NewSerialize(ar, 284), fc::CArchiveException);
  EXPECT_EQ(back->LibraryHandle(), 0);
  back->Release();
}

// A page of a document whose point data go into a scratch compound file.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvdsXXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; create_file opens the path itself and replaces the empty
    // file.
    close(fd);
    path_ = tmpl;
    ASSERT_TRUE(stg::succeeded(stg::create_file(
        path_, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE, 512, &root_)));
    // The storage has to be in place before datasets are added, because adding one to a layer on
    // this page writes its points into streams there.
    doc_.SetRootStorage(root_);
    page_.SetDocument(&doc_);
    layer_ = new CLayer();
    layers_.AddLayer(layer_);
    page_.GetUndoStack().Clear();
  }
  void TearDown() override {
    page_.GetUndoStack().Clear();
    // The storage is still open here. On POSIX systems removing the name leaves the open file
    // usable until `root_` lets go of it.
    std::remove(path_.c_str());
  }
  std::string path_;
  stg::StoragePtr root_;
  CZdxDoc doc_;
  CDocPage page_;
  // Declared after `page_`, whose address it takes, so it is also destroyed before the page.
  CLayerList layers_{&page_};
  CLayer* layer_ = nullptr;
};

TEST_F(PageTest, NamesStreamsAndUndoOfRemoval) {
  const int32_t counter = doc_.ObjectCounter();
  XYSet* a = NewSet("keep me", {1, 2});  // a new name on the page
  // One-dimensional by its configuration: x from start and step.
  XYCONFIG2 cfg;
  XY_GetConfig(a->LibraryHandle(), &cfg);
  cfg.xValuesFlag = 0;
  XY_SetConfig(a->LibraryHandle(), cfg);
  std::vector<double> x{1, 2};
  XYSet* b = NewSet("", {3, 4}, &x);
  XYSet* c = NewSet("Data1", {5, 6});
  for (XYSet* ds : {a, b, c}) {
    layer_->DataSets().AddDataSet(ds, 1);
    ds->Release();
  }
  // The page assigns its own names on adding, whatever the set was called: "keep me" becomes
  // Data1, the empty name Data2, and the set that asked for Data1 gets Data3.
  EXPECT_EQ(Order(layer_->DataSets()), "Data1Data2Data3");
  // One stream for y over generated x, two for own x values.
  uint32_t xid = 0, yid = 0;
  // Stream numbers come from the document's counter in the order of adding: A takes +1 for y, B
  // takes +2 for x and +3 for y.
  XY_GetItemIDs(a->LibraryHandle(), &xid, &yid, 0);
  EXPECT_EQ(xid, 0u);
  EXPECT_EQ(yid, uint32_t(counter + 1));
  XY_GetItemIDs(b->LibraryHandle(), &xid, &yid, 0);
  EXPECT_EQ(xid, uint32_t(counter + 2));
  EXPECT_EQ(yid, uint32_t(counter + 3));
  EXPECT_EQ(doc_.ObjectCounter(), counter + 5);  // C keeps the own-x word: two more

  // B selected and current, then removed and brought back.
  layer_->DataSets().DeselectAll(nullptr, 0, 0);
  layer_->DataSets().SelectDataSet(b, nullptr, 0, 0);
  // With the history emptied, the undo loop below takes back the removal and nothing earlier.
  page_.GetUndoStack().Clear();
  b->AddRef();
  EXPECT_EQ(layer_->DataSets().RemoveDataSet(b), 1);
  EXPECT_EQ(Order(layer_->DataSets()), "Data1Data3");
  while (page_.GetUndoStack().CanUndo()) page_.GetUndoStack().Undo();
  EXPECT_EQ(Order(layer_->DataSets()), "Data1Data2Data3");
  EXPECT_FALSE(b->IsDeleted());
  EXPECT_EQ(layer_->DataSets().GetSelected(), b);
  // Undo restores the place and the selection too: Data3 at the tail has index 0, so Data2 is back
  // at 1.
  EXPECT_EQ(b->GetListIndex(), 1);
  b->Release();

  // The layer stores its datasets; they read back in order.
  fc::CMemFile mem;
  {
    fc::CArchive ar(&mem, fc::CArchive::store);
    // Both archives name the same document, since the points stay in its streams and the reading
    // layer must find them there.
    ar.m_pDocument = &doc_;
    layer_->NewSerialize(ar);
    ar.Close();
  }
  CLayer back;
  back.SetPage(&page_);
  fc::CMemFile in(mem.Data().data(), mem.Data().size());
  fc::CArchive ar(&in, fc::CArchive::load);
  ar.m_pDocument = &doc_;
  back.NewSerialize(ar);
  EXPECT_EQ(Order(back.DataSets()), "Data1Data2Data3");
  // This layer was never added to the page's list, so it is detached from the page before it goes
  // out of scope.
  back.SetPage(nullptr);
}

// A dataset that counts its drawing calls and answers a set status.
class FakeSet : public DS {
 public:
  // The count starts at 1 so that the usual AddDataSet and Release pair works on fakes. A status
  // of 0 reports an interrupted drawing, 1 a finished one.
  explicit FakeSet(int status) : status_(status) { m_refCount = 1; }
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int SaveUndoState(int, int) override { return 0; }
  void RestoreUndoState(UNDORECORD*) override {}
  int Draw(HANDL, int flags, stg::Storage* root) override {
    // Only bit 0 is kept, which marks the first of the two passes.
    passes.push_back(flags & 1);
    EXPECT_NE(root, nullptr);
    return status_;
  }
  void DrawHandles(GdiDC*, HANDL, const GdiRect&, int flags) override { handles.push_back(flags & 0x40); }
  int HitTest(HANDL, const GdiRect&, int) override { return hit; }
  std::vector<int> passes, handles;
  int hit = 0;

 private:
  int status_;
};

TEST_F(PageTest, PassesStopAtAnInterruptedDataset) {
  auto* hidden = new FakeSet(1);
  auto* stopper = new FakeSet(0);
  auto* later = new FakeSet(1);
  // Drawing runs from the head, so `stopper` comes before `later`, and its 0 must keep `later`
  // from being drawn.
  for (FakeSet* ds : {hidden, stopper, later}) {
    layer_->DataSets().AddDataSet(ds, 1);
    ds->Release();
  }
  hidden->flags |= diagram::DS_HIDDEN;
  // Two passes, the first marked; the hidden one is never drawn.
  {
    GdiImageDC img(200, 200, 100);
    img.SetMapMode(GDI_MM_LOMETRIC);
    EXPECT_EQ(layer_->Draw(&img, 1), 0);
    // The layer lets go of its graphics while the device context still exists; the inner block
    // destroys the context right afterwards.
    layer_->ReleaseGraphics();
  }
  EXPECT_TRUE(hidden->passes.empty());
  // A single entry shows that the second pass never started after the interruption.
  EXPECT_EQ(stopper->passes, (std::vector<int>{1}));
  EXPECT_TRUE(later->passes.empty());
  // The current dataset's handles on screen, none on paper.
  EXPECT_EQ(later->handles, (std::vector<int>{0x40}));
  later->handles.clear();
  stopper->passes.clear();
  {
    GdiImageDC img(200, 200, 100);
    img.SetMapMode(GDI_MM_LOMETRIC);
    EXPECT_EQ(layer_->Draw(&img, 0), 0);  // an earlier layer stopped
    layer_->ReleaseGraphics();
  }
  EXPECT_TRUE(stopper->passes.empty());
  // The call with an earlier stop may have recorded handles as well; clearing them leaves the last
  // check to the PDF drawing alone.
  later->handles.clear();
  char tmpl[] = "/tmp/kvdspdfXXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    GdiPdfDC pdf(tmpl, 50, 50, 300);
    ASSERT_TRUE(pdf.Ok());
    pdf.SetMapMode(GDI_MM_LOMETRIC);
    layer_->Draw(&pdf, 1);
    layer_->ReleaseGraphics();
    pdf.Finish();
  }
  std::remove(tmpl);
  EXPECT_TRUE(later->handles.empty());
}

TEST(DataSetList, Presses) {
  CLayer layer;
  CDataSetList& l = layer.DataSets();
  auto* a = new FakeSet(1);
  auto* b = new FakeSet(1);
  auto* c = new FakeSet(1);
  for (FakeSet* ds : {a, b, c}) {
    l.AddDataSet(ds, 1);
    ds->Release();
  }
  // One character per dataset, head to tail: C for the current one, s for others selected, - for
  // the rest. "-sC" means B selected and C current.
  auto state = [&] {
    std::string s;
    for (DS* ds : l.Items()) s += (ds == l.GetSelected()) ? 'C' : (ds->flags & diagram::DS_SELECTED) ? 's' : '-';
    return s;
  };
  const unsigned kShift = 4, kRight = 2;
  l.DeselectAll(nullptr, 0, 0);
  b->hit = 1;  // only B lies under the point, then B and C (C in front)
  EXPECT_EQ(l.OnLButtonDown(nullptr, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(state(), "-C-");
  c->hit = 1;
  EXPECT_EQ(l.OnLButtonDown(nullptr, 0, 0, 0, kShift, 0), 1);  // adds the front-most
  EXPECT_EQ(state(), "-sC");
  EXPECT_EQ(l.OnLButtonDown(nullptr, 0, 0, 0, kShift | kRight, 0), 1);  // no change
  EXPECT_EQ(state(), "-sC");
  // A second Shift press on a selected dataset removes it, and B, still selected, becomes current
  // again.
  EXPECT_EQ(l.OnLButtonDown(nullptr, 0, 0, 0, kShift, 0), 1);  // takes C out
  EXPECT_EQ(state(), "-C-");
  l.SelectDataSet(c, nullptr, 0, 0);
  l.SelectDataSet(a, nullptr, 0, 0);
  EXPECT_EQ(state(), "Css");
  EXPECT_EQ(l.OnLButtonDown(nullptr, 0, 0, 0, kRight, 0), 1);  // C current, the rest stays
  EXPECT_EQ(state(), "ssC");
  b->hit = c->hit = 0;
  // A press that hits nothing returns 0 either way, but only with Shift does the selection survive
  // it.
  EXPECT_EQ(l.OnLButtonDown(nullptr, 0, 0, 0, kShift, 0), 0);
  EXPECT_EQ(state(), "ssC");
  EXPECT_EQ(l.OnLButtonDown(nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(state(), "---");
  // No XY dataset among fakes.
  EXPECT_EQ(l.GetSelectedXY(), nullptr);
}

}  // namespace
