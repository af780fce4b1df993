// XYZ datasets in a layer's stored dataset list: a matrix and a scattered
// dataset beside an XY one written and read back in order with their
// selection, levels and data; the golden bytes of a layer holding them;
// the older class record; damaged blobs that add nothing; the hooks of the
// XYZ dataset ("XYZConfigDlg", "XYZEditIsolineCallback", "DatasetCallback"
// after the property sheet).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diagram/iso_sheet.h"
#include "model/shell_services.h"
#include "diagram/dataset.h"
#include "diagram/dataset_xyz.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "event/event_log.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "lm_data/xy.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "zd_doc/zd_doc.h"


using diagram::CDataSetList;
using diagram::CXYDataSet;
using diagram::CXYZDataSet;

namespace {

const std::string kGolden = std::string(KV_DIAGRAM_TESTS) + "/golden/layer_xyz.bin";

// A 3 x 4 matrix over 0..10 x 0..5 and six scattered points, each with the
// creation defaults a script gives them (automatic levels, 20 x 20 grid).
CXYZDataSet* MakeMatrix() {
  auto* ds = new CXYZDataSet();
  // Column i, row j at z[j + rows (i - 1)], from index 1.
  const double z[13] = {0, 1, 2, 3, 2, 3, 4, 3, 4, 5, 4, 5, 6};
  EXPECT_NE(ds->CreateMatrix("field", z, 3, 4, 0, 10, 0, 5), 0);
  EXPECT_EQ(ds->ApplyCreationDefaults(GetSharedMeasureContext()), 1);
  ds->SetLegendText("field legend");
  ds->SetObjectName("Field");
  return ds;
}

CXYZDataSet* MakeScattered() {
  auto* ds = new CXYZDataSet();
  double x[7] = {0, 0, 1, 2, 0, 1, 2}, y[7] = {0, 0, 0, 0, 1, 1, 1}, z[7] = {0, 1, 2, 3, 2, 3, 4};
  EXPECT_NE(ds->CreateScattered("points", x, y, z, 6), 0);
  EXPECT_EQ(ds->ApplyCreationDefaults(GetSharedMeasureContext()), 1);
  ds->SetObjectName("Points");
  return ds;
}

std::vector<uint8_t> WriteList(CDataSetList& list) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  list.Serialize(ar);
  ar.Close();
  return f.Data();
}

void ReadList(CDataSetList& list, const std::vector<uint8_t>& bytes) {
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  list.Serialize(ar);
}

std::vector<uint8_t> WriteLayer(CLayer& layer) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  layer.NewSerialize(ar);
  ar.Close();
  return f.Data();
}

std::vector<double> Levels(diagram::CDataSet* ds) {
  ISOCONFIG iso;
  XYZ_GetISOCONFIG(ds->LibraryHandle(), &iso);
  std::vector<double> v;
  for (int i = 0; i < iso.n; ++i) v.push_back(iso.levels[i].value);
  return v;
}

std::string Describe(const CDataSetList& list) {
  std::string s;
  for (diagram::CDataSet* ds : list.Items()) {
    s += ds->GetObjectName() + ((ds->flags & diagram::DS_SELECTED) ? "* " : " ");
    s += ds->GetHandleOfType("OBJ_XYZDATASET") ? "xyz " : "xy ";
  }
  return s;
}

// A layer holding a matrix, an XY dataset and a scattered dataset (back to
// front), the scattered one selected.
struct Holder {
  CLayer layer;
  CXYZDataSet* matrix = MakeMatrix();
  CXYZDataSet* points = MakeScattered();
  Holder() {
    auto* xy = new CXYDataSet();
    const double y[4] = {0, 1, 4, 9};
    EXPECT_NE(xy->CreateData("curve", nullptr, y, 3, 10), 0);
    xy->SetObjectName("Curve");
    layer.DataSets().AddDataSet(matrix, 1);
    layer.DataSets().AddDataSet(xy, 1);
    layer.DataSets().AddDataSet(points, 1);
    matrix->Release();
    xy->Release();
    points->Release();
    layer.DataSets().DeselectAll(nullptr, 0, 0);
    layer.DataSets().SelectDataSet(points, nullptr, 0, 0);
  }
};

}  // namespace

TEST(XYZDataSetStore, ListsKeepOrderSelectionLevelsAndData) {
  kv_register_page_model();
  Holder h;
  const std::vector<uint8_t> bytes = WriteList(h.layer.DataSets());
  // 271 (size 2): 3 datasets; the front-most first: 285 (size 0).
  const uint8_t head[] = {0xFF, 0x0F, 0x01, 2, 3, 0, 0xFF, 0x1D, 0x01, 0};
  ASSERT_GE(bytes.size(), sizeof head);
  EXPECT_TRUE(std::equal(head, head + sizeof head, bytes.begin()));
  CLayer back;
  ReadList(back.DataSets(), bytes);
  EXPECT_EQ(Describe(back.DataSets()), "Field xyz Curve xy Points* xyz ");
  EXPECT_EQ(Describe(back.DataSets()), Describe(h.layer.DataSets()));
  auto* field = dynamic_cast<CXYZDataSet*>(back.DataSets().Items().front());
  auto* points = dynamic_cast<CXYZDataSet*>(back.DataSets().Items().back());
  ASSERT_TRUE(field && points);
  EXPECT_EQ(back.DataSets().GetSelected(), points);
  EXPECT_TRUE(XYZ_IsMatrixOnly(field->LibraryHandle()));
  EXPECT_FALSE(XYZ_IsMatrixOnly(points->LibraryHandle()));
  EXPECT_EQ(field->ZValues(), h.matrix->ZValues());
  EXPECT_EQ(points->ZValues(), h.points->ZValues());
  EXPECT_EQ(Levels(field), Levels(h.matrix));
  EXPECT_FALSE(Levels(field).empty());
  EXPECT_EQ(field->GetLegendText(), "field legend");
  EXPECT_EQ(field->GetInfoText(), "field");
  EXPECT_EQ(field->GetSummaryText(), h.matrix->GetSummaryText());
  EXPECT_EQ(points->GetSummaryText(), h.points->GetSummaryText());
  // Read and written again: the same bytes. (An XY dataset's first write
  // may differ in the library's cache of the drawn range, which a read
  // resets.)
  const std::vector<uint8_t> second = WriteList(back.DataSets());
  CLayer third;
  ReadList(third.DataSets(), second);
  EXPECT_TRUE(WriteList(third.DataSets()) == second);

  // The older class record 132 (no maps) reads as an XYZ dataset too.
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    fc::WriteRecordHeader(ar, 130, 2);
    ar << uint16_t(1);
    fc::WriteRecordHeader(ar, 132, 0);
    h.matrix->NewSerialize(ar, 132);
    ar.Close();
  }
  CLayer old;
  ReadList(old.DataSets(), f.Data());
  ASSERT_EQ(old.DataSets().Items().size(), 1u);
  EXPECT_EQ(dynamic_cast<CXYZDataSet*>(old.DataSets().Items().front())->ZValues(), h.matrix->ZValues());

  // Damage anywhere in a blob or a list cut short adds nothing.
  std::vector<std::vector<uint8_t>> bad;
  bad.emplace_back(bytes.begin(), bytes.begin() + long(bytes.size() / 3));
  bad.emplace_back(bytes.begin(), bytes.end() - 1);
  for (size_t at : {size_t(40), bytes.size() / 5, bytes.size() / 2}) {
    std::vector<uint8_t> b = bytes;
    for (size_t k = at; k < at + 8 && k < b.size(); ++k) b[k] ^= 0xA5;
    bad.push_back(b);
  }
  for (size_t i = 0; i < bad.size(); ++i) {
    CLayer l;
    try {
      ReadList(l.DataSets(), bad[i]);
      // A flip inside plain values may still read; then it writes back.
      EXPECT_EQ(l.DataSets().Items().size(), 3u) << i;
    } catch (const fc::CException&) {
      EXPECT_TRUE(l.DataSets().Items().empty()) << i;
    }
  }
}

// The stored layer holding XYZ datasets byte for byte. KV_WRITE_GOLDEN=1
// writes the file anew (after a deliberate change of the stored form);
// KV_WRITE_SEEDS=DIR writes the page's layer list there as a seed of the
// layer reader's fuzz target.
TEST(XYZDataSetStore, GoldenBytesOfALayerWithXYZDatasets) {
  kv_register_page_model();
  CLayer layer;
  CXYZDataSet* matrix = MakeMatrix();
  CXYZDataSet* points = MakeScattered();
  layer.DataSets().AddDataSet(matrix, 1);
  layer.DataSets().AddDataSet(points, 1);
  matrix->Release();
  points->Release();
  const std::vector<uint8_t> bytes = WriteLayer(layer);
  if (getenv("KV_WRITE_GOLDEN"))
    std::ofstream(kGolden, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   std::streamsize(bytes.size()));
  std::ifstream in(kGolden, std::ios::binary);
  const std::vector<uint8_t> golden{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(bytes == golden) << "sizes " << bytes.size() << " and " << golden.size();
  // The golden file reads and writes back to itself.
  CLayer back;
  {
    fc::CMemFile f(golden.data(), golden.size());
    fc::CArchive ar(&f, fc::CArchive::load);
    back.NewSerialize(ar);
  }
  EXPECT_EQ(back.DataSets().Items().size(), 2u);
  EXPECT_TRUE(WriteLayer(back) == golden);
  if (const char* dir = getenv("KV_WRITE_SEEDS")) {
    fc::CMemFile f;
    fc::CArchive ar(&f, fc::CArchive::store);
    CLayerList::WriteLayers(ar, {&layer});
    ar.Close();
    const std::vector<uint8_t> seed = f.Data();
    std::ofstream(std::string(dir) + "/datasets-xyz.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    // One dataset as the dataset reader's target takes it: the kind byte
    // (XYZ with maps), then the stored form.
    fc::CMemFile one;
    fc::CArchive oa(&one, fc::CArchive::store);
    matrix->NewSerialize(oa, 285);
    oa.Close();
    std::vector<uint8_t> single = one.Data();
    single.insert(single.begin(), uint8_t(3));
    std::ofstream(std::string(dir) + "/xyz-matrix", std::ios::binary)
        .write(reinterpret_cast<const char*>(single.data()), std::streamsize(single.size()));
  }
}

namespace {

std::string g_out;

struct Script {
  ScriptContext* ctx = ql_create();
  Script() {
    ql_set_output_callback(ctx, [](ScriptContext*, const char* t, int n) { g_out.append(t, size_t(n)); });
    ql_set_abortable(ctx, 1);
  }
  ~Script() { ql_destroy(ctx); }
  void Run(const char* text) {
    ql_load_text(ctx, text);
    ql_run(ctx);
    ql_flush_buffer(ctx);
  }
};

}  // namespace

TEST(XYZDataSetHooks, ConfigDialogIsolineHookAndSheet) {
  kv_register_page_model();
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  CLayerList list(&page);
  auto* layer = new CLayer();
  list.AddLayer(layer);
  CXYZDataSet* ds = MakeMatrix();
  layer->DataSets().AddDataSet(ds, 1);
  ds->Release();
  Script script;
  // Without the functions: no script took the dialog; the tools go on.
  EXPECT_EQ(ds->RunConfigHook(nullptr), 0);
  const size_t logged = event_log_count();
  EXPECT_EQ(ds->EditIsolineCallback(1, 3, 2.5, 4), 1);
  EXPECT_EQ(event_log_count(), logged);
  script.Run(
      "def XYZConfigDlg(h) { return 1 }\n"
      "def XYZEditIsolineCallback(h, action, mode, p) {\n"
      "  if (mode == 4) { return [2.9, 1] }\n"
      "  if (mode == 2) { return \"no\" }\n"
      "  if (mode == 3) { return [1, 2] * [3, 4] }\n"
      "  return (action == 1) * (p[1] == 2.5) * (p[2] == 4) * (h > 0) * 7 }\n"
      "def DatasetCallback(a) { print a[2]; return 0 }\n");
  EXPECT_EQ(ds->RunConfigHook(nullptr), 1);
  EXPECT_EQ(ds->EditIsolineCallback(1, 1, 2.5, 4), 7);
  EXPECT_EQ(ds->EditIsolineCallback(2, 1, 2.5, 4), 0);  // refused
  EXPECT_EQ(ds->EditIsolineCallback(1, 4, 0, 0), 2);    // truncated
  EXPECT_EQ(ds->EditIsolineCallback(1, 2, 0, 0), 1);    // no real answer
  // A failing function: the answer 1 and one entry under its name.
  EXPECT_EQ(ds->EditIsolineCallback(1, 3, 0, 0), 1);
  ASSERT_EQ(event_log_count(), logged + 1);
  EXPECT_STREQ(event_log_at(logged)->source, "XYZEditIsolineCallback");
  EXPECT_EQ(event_log_at(logged)->category, 2);
  // The sheet's OK: undo kind 11, "DatasetCallback" with event 2.
  CIsoSheet::SetEditor([](CIsoSheet& s) {
    s.values.levelCount = 4;
    return 1;
  });
  g_out.clear();
  EXPECT_EQ(ds->EditProperties(nullptr), 1);
  ql_flush_buffer(script.ctx);
  CIsoSheet::SetEditor(nullptr);
  EXPECT_EQ(ds->levelCount, 4);
  EXPECT_EQ(g_out, "    2.0000 \n");
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Dataset");
  // After Cancel nothing is told.
  g_out.clear();
  EXPECT_EQ(ds->EditProperties(nullptr), 0);
  ql_flush_buffer(script.ctx);
  EXPECT_EQ(g_out, "");
  page.GetUndoStack().Clear();
}

// A level set that changes no level (53 of a level that is not there, 2 of
// one that is) answers 1 and changes nothing stored, also on datasets just
// read: handing their unchanged levels to the contour laid the read lines
// out anew and changed the stored level table. A level that is there goes.
TEST(XYZDataSetStore, LevelSetsThatChangeNoLevelStoreTheSame) {
  kv_register_page_model();
  Holder h;
  CLayer read;
  ReadList(read.DataSets(), WriteList(h.layer.DataSets()));
  const std::vector<uint8_t> stored = WriteList(read.DataSets());
  Script s;
  for (diagram::CDataSet* ds : {read.DataSets().Items().front(), read.DataSets().Items().back()}) {
    const std::vector<double> levels = Levels(ds);
    ASSERT_GE(levels.size(), 2u) << ds->GetObjectName();
    const std::string handle = std::to_string(ds->GetHandle());
    char present[64];
    std::snprintf(present, sizeof present, "%.17g", levels[1]);
    g_out.clear();
    s.Run(("print ObjSet(" + handle + ", 53, 1234.5); print ObjSet(" + handle + ", 53, [-7, 1e9]); print ObjSet(" +
           handle + ", 2, " + present + ");")
              .c_str());
    EXPECT_EQ(g_out, "    1.0000 \n    1.0000 \n    1.0000 \n") << ds->GetObjectName();
    EXPECT_EQ(Levels(ds), levels) << ds->GetObjectName();
    EXPECT_TRUE(WriteList(read.DataSets()) == stored) << ds->GetObjectName();
  }
  diagram::CDataSet* field = read.DataSets().Items().front();
  const std::vector<double> levels = Levels(field);
  char present[64];
  std::snprintf(present, sizeof present, "%.17g", levels[1]);
  s.Run(("ObjSet(" + std::to_string(field->GetHandle()) + ", 53, " + present + ");").c_str());
  EXPECT_EQ(Levels(field).size(), levels.size() - 1);
  EXPECT_FALSE(WriteList(read.DataSets()) == stored);
}
