// The method tables of the layer and XY dataset objects drive these checks:
// every row refuses a wrong argument count and a wrong argument type with
// its code, every refusal leaves the stored layer (or the dataset's record)
// byte for byte as it was, numbers that are NaN or out of range are refused,
// and sets that record undo are undone and redone by the page's stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "diagram/xy_data_dlg.h"
#include "diagram/axis_list.h"
#include "diagram/dataset.h"
#include "diagram/axis_titles.h"
#include "diagram/diagram_script.h"
#include "diagram/layer.h"
#include "fc/fc_archive.h"
#include "fc/fc_file.h"
#include "lm_data/xy.h"
#include "lm_sl/ql_value.h"
#include "script_args.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "kvstore/script_values.h"
#include "model/brenvik_settings.h"
#include "xlib/x_mem.h"

namespace {

constexpr int32_t E6 = int32_t(QL_E_NARGS), E8 = int32_t(QL_E_ARGTYPE);

using script_args::Args;
using script_args::Value;

intptr_t Call(int h, int message, int id, const std::vector<Value>& values, int32_t* code) {
  Args a(values);
  ObjStatus st{0, a.n()};
  intptr_t r = 0;
  objreg_call(h, message, id, a.d.data(), &st, &r);
  *code = st.error;
  if (message == OBJ_MSG_GET && r) {
    auto* res = reinterpret_cast<Datum*>(r);
    vn_FreeMatrix(&res[1]);
    x_free(res);
    r = 1;
  }
  return r;
}

// The number a get answers (NaN when it answers nothing).
double GetNumber(int h, int id) {
  Args a({});
  ObjStatus st{0, 0};
  intptr_t r = 0;
  objreg_call(h, OBJ_MSG_GET, id, a.d.data(), &st, &r);
  if (!r) return NAN;
  auto* res = reinterpret_cast<Datum*>(r);
  const double v = SvIsReal(res[1]) && SvCount(res[1]) >= 1 ? SvElem(res[1], 1) : NAN;
  vn_FreeMatrix(&res[1]);
  x_free(res);
  return v;
}

int CreateOf(int type, const std::vector<Value>& values) {
  Args a(values);
  ObjStatus st{0, a.n()};
  intptr_t h = 0;
  objreg_call_type(type, OBJ_MSG_CREATE, 0, a.d.data(), &st, &h);
  return int(h);
}

// The layer's stored form, taken from a copy: a stored layer may not hold
// datasets yet, and the copy has the layer's settings, axes and titles
// without them (the datasets' records are compared apart).
std::vector<uint8_t> Stored(CLayer* l) {
  auto* copy = new CLayer(*l);
  copy->waterfallLabelMode = l->waterfallLabelMode;
  copy->waterfallLabelStep = l->waterfallLabelStep;
  // A copy's titles take text and block data; the fonts are compared too.
  CTextBlock* mine[3] = {copy->GetAxisList().GetXTitle(), copy->GetAxisList().GetYTitle(),
                         copy->GetAxisList().GetZTitle()};
  CTextBlock* theirs[3] = {l->GetAxisList().GetXTitle(), l->GetAxisList().GetYTitle(), l->GetAxisList().GetZTitle()};
  for (int i = 0; i < 3; ++i)
    if (mine[i] && theirs[i]) mine[i]->m_format = theirs[i]->m_format;
  // Rectangles of labels and titles follow from the rest: laid out afresh,
  // on the page of the layer (a copy belongs to none of its own).
  copy->SetPage(l->GetPage());
  LayoutLayer(copy);
  fc::CMemFile out;
  {
    fc::CArchive ar(&out, fc::CArchive::store);
    copy->NewSerialize(ar);
    ar.Close();
  }
  copy->SetPage(nullptr);  // its page's undo steps are not its own
  delete copy;
  return out.Data();
}

std::vector<uint8_t> Record(DATASETHANDLE h) {
  void* block = nullptr;
  const int32_t n = XY_GetState(h, 5, &block);
  std::vector<uint8_t> v;
  if (n > 0) v.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + n);
  x_free(block);
  int32_t points = 0;
  XY_GetNPoints(h, &points, 0);
  v.push_back(uint8_t(points));
  return v;
}

// The alternatives of a forms text, and the longest.
std::vector<std::string> Alternatives(const char* forms) {
  std::vector<std::string> out;
  std::string s = forms;
  size_t start = 0;
  while (true) {
    size_t bar = s.find('|', start);
    out.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// Arguments of the right form for an alternative, with element k (0-based)
// replaced by a value of the wrong type.
std::vector<Value> Wrong(const std::string& alt, size_t k) {
  std::vector<Value> v;
  for (size_t i = 0; i < alt.size(); ++i) {
    const bool text = alt[i] == 'a' || alt[i] == 'A' || alt[i] == 's' || alt[i] == 'S';
    if (i == k) v.push_back(text ? Value{1.0} : Value{"X"});
    else v.push_back(text ? Value{"X"} : Value{1.0});
  }
  return v;
}

struct DiagramScript : ::testing::Test {
  int doc = 0, page = 0, layer = 0, data = 0;
  CLayer* L = nullptr;
  diagram::CXYDataSet* D = nullptr;
  DiagramScript() {
    kv_register_page_model();
    doc = CreateOf(OBJ_DOCUMENT, {});
    page = CreateOf(OBJ_PAGE, {});
    int32_t code;
    Call(doc, OBJ_MSG_SET, 1, {{double(page)}}, &code);
    layer = CreateOf(OBJ_LAYER, {});
    Call(page, OBJ_MSG_SET, 1, {{double(layer)}}, &code);
    L = static_cast<CLayer*>(objreg_lookup(layer));
    data = CreateOf(OBJ_XYDATASET, {"d", {1, 2, 3, 4}, {1, 4, 2, 8}});
    Call(layer, OBJ_MSG_SET, 20, {{double(data)}}, &code);
    D = static_cast<diagram::CXYDataSet*>(objreg_lookup(data));
  }
  ~DiagramScript() override {
    int32_t code;
    Call(doc, OBJ_MSG_DESTROY, 0, {}, &code);
  }
};

TEST_F(DiagramScript, EveryRowRefusesWrongCountsAndTypesLeavingTheLayerAlone) {
  ASSERT_TRUE(L && D);
  struct Table {
    const diagram::ScriptMethod* rows;
    int count;
    int handle;
    int message;
  };
  int n1, n2, n3, n4;
  const Table tables[] = {
      {diagram::LayerSetTable(&n1), n1, layer, OBJ_MSG_SET},
      {diagram::LayerGetTable(&n2), n2, layer, OBJ_MSG_GET},
      {diagram::XYSetTable(&n3), n3, data, OBJ_MSG_SET},
      {diagram::XYGetTable(&n4), n4, data, OBJ_MSG_GET},
  };
  const std::vector<uint8_t> before = Stored(L), record = Record(D->LibraryHandle());
  for (const Table& t : tables) {
    for (int i = 0; i < t.count; ++i) {
      const diagram::ScriptMethod& m = t.rows[i];
      if (std::strcmp(m.forms, "*") == 0) continue;
      size_t longest = 0;
      for (const std::string& a : Alternatives(m.forms)) longest = std::max(longest, a.size());
      int32_t code = 0;
      std::vector<Value> many(longest + 1, Value{1.0});
      EXPECT_EQ(Call(t.handle, t.message, m.id, many, &code), 0) << m.id;
      EXPECT_EQ(code, E6) << "id " << m.id << " message " << t.message;
      for (const std::string& a : Alternatives(m.forms)) {
        for (size_t k = 0; k < a.size(); ++k) {
          if (a[k] == 'x') continue;
          EXPECT_EQ(Call(t.handle, t.message, m.id, Wrong(a, k), &code), 0) << m.id;
          EXPECT_EQ(code, E8) << "id " << m.id << " form " << a << " argument " << k + 1;
        }
      }
      EXPECT_EQ(Stored(L), before) << "id " << m.id;
      EXPECT_EQ(Record(D->LibraryHandle()), record) << "id " << m.id;
    }
  }
}

TEST_F(DiagramScript, NumbersThatAreNaNOrTooLargeAreRefused) {
  // Every numeric argument of these rows becomes NaN or 1e300 in turn.
  // Rows that take any number as a switch (nonzero: on) are left out: NaN
  // is not 0 there... nor refused by them, but NaN is, by each of these.
  const int layerIds[] = {2, 3, 14, 24, 25, 27, 28, 41, 43, 44, 45, 46, 55, 56, 59, 62, 69, 70, 71, 72, 73, 76, 77};
  int n;
  const diagram::ScriptMethod* rows = diagram::LayerSetTable(&n);
  const std::vector<uint8_t> before = Stored(L);
  for (int id : layerIds) {
    for (int i = 0; i < n; ++i) {
      if (rows[i].id != id) continue;
      std::string forms = rows[i].forms;
      if (forms == "*") forms = "n";
      for (const std::string& a : Alternatives(forms.c_str())) {
        for (size_t k = 0; k < a.size(); ++k) {
          if (a[k] != 'n' && a[k] != 'r') continue;
          for (double bad : {double(NAN), 1e300, -1e300}) {
            std::vector<Value> v;
            for (size_t j = 0; j < a.size(); ++j) {
              if (a[j] == 'A' || a[j] == 'a') v.push_back(Value{"X"});
              else if (a[j] == 'r') v.push_back(j == k ? Value{bad, bad} : Value{1, 2});
              else v.push_back(j == k ? Value{bad} : Value{2});
            }
            if (a[k] == 'r' && (id == 2 || id == 3)) v[k] = Value{0, 0, bad, 1};
            if (a[k] == 'r' && id == 69) v[k] = Value{bad, 1};
            int32_t code = 0;
            EXPECT_EQ(Call(layer, OBJ_MSG_SET, id, v, &code), 0) << "id " << id << " form " << a << " " << bad;
          }
        }
      }
    }
  }
  EXPECT_EQ(Stored(L), before);
  const std::vector<uint8_t> record = Record(D->LibraryHandle());
  const int xyIds[] = {13, 23, 24, 26};
  for (int id : xyIds) {
    for (double bad : {double(NAN), 1e300}) {
      int32_t code = 0;
      std::vector<Value> v{Value{bad}};
      if (id == 13) v = {Value{0, bad}, Value{0}};
      EXPECT_EQ(Call(data, OBJ_MSG_SET, id, v, &code), 0) << "id " << id << " " << bad;
    }
  }
  int32_t code = 0;
  EXPECT_EQ(Call(data, OBJ_MSG_SET, 1, {{1, 2, 3}, {1, 2}, {0}, {0}}, &code), 0);
  EXPECT_EQ(Call(data, OBJ_MSG_SET, 21, {{1e300, 0, 1}}, &code), 0);
  EXPECT_EQ(Record(D->LibraryHandle()), record);
}

TEST_F(DiagramScript, SetsWithUndoAreUndoneAndRedoneByThePage) {
  auto* p = static_cast<CDocPage*>(objreg_lookup(page));
  ASSERT_TRUE(p);
  int pen = CreateOf(OBJ_PEN, {{0}, {3}, {255, 0, 0}});
  int font = CreateOf(OBJ_FONT, {{10}, {700}, {34}, "Courier New", {1}, {0}, {2}, {90}, {0, 0, 255}});
  struct Case {
    bool onLayer;
    int id;
    std::vector<Value> args;
  };
  const std::vector<Case> cases = {
      {true, 25, {"X", {0}, {8}, {2}}},   {true, 25, {"Y", {0}, {3}, {1}, {4}}}, {true, 26, {"X", "a"}},
      {true, 27, {"X", {4}}},             {true, 28, {"Y", {2}}},                {true, 29, {"X", {1}}},
      {true, 54, {"Y", {1}}},             {true, 55, {"X", {1}}},                {true, 57, {"X", {1}}},
      {true, 67, {"X", "%H:%M"}},         {true, 74, {"X", {0}}},                {true, 30, {"Y", "U [V]"}},
      {true, 38, {"X", {double(font)}}},  {true, 59, {"X", {1.5}}},              {true, 60, {"Y", {0}}},
      {true, 22, {}},                     {false, 2, {{double(pen)}}},           {false, 3, {{0}}},
      {false, 6, {{1, 2, 3}}},            {false, 21, {{2, 0.5, 0}}},            {false, 24, {{0x19}}},
      {false, 30, {"x", {double(pen), 2, 0.5, 0.1, 8}}},                          {false, 31, {{2, 1, 3, 0}}},
      {false, 25, {{5, 6}, {1, 2}, {0}, {0}}},                                    {false, 1, {{1, 2}, {3, 4}, {0}, {0}}},
      // The layer's own kinds: rectangle, block flags, kind, clipping and
      // placement, axis appearance, 3D view and box, waterfall.
      {true, 2, {{1, 1, 12, 9}}},         {true, 3, {{2, 2, 8, 5}}},             {true, 14, {{5}}},
      {true, 73, {{3}}},                  {true, 48, {{1}}},                     {true, 77, {{3}}},
      {true, 23, {"X", {2}}},             {true, 24, {"Y", {1.5}}},              {true, 31, {"X", {1}, {1}}},
      {true, 32, {"Y", {double(pen)}, {double(pen)}}},                            {true, 40, {"X", {double(font)}}},
      {true, 43, {"Z", {0.5}}},           {true, 45, {"X", {7}}},                {true, 49, {{1}}},
      {true, 50, {{10, 30, 45}}},         {true, 51, {{3, 4, 5}}},               {true, 52, {{0}}},
      {true, 53, {{0}}},                  {true, 69, {{1.5, 2}}},                {true, 70, {{3}}},
      {true, 71, {{2}}},                  {true, 72, {{5}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> layerBefore = Stored(L), dataBefore = Record(D->LibraryHandle());
    int32_t code = 0;
    ASSERT_EQ(Call(c.onLayer ? layer : data, OBJ_MSG_SET, c.id, c.args, &code), 1) << c.id;
    const std::vector<uint8_t> layerAfter = Stored(L), dataAfter = Record(D->LibraryHandle());
    EXPECT_TRUE(layerAfter != layerBefore || dataAfter != dataBefore) << "id " << c.id << " changed nothing";
    ASSERT_TRUE(p->GetUndoStack().CanUndo()) << c.id;
    p->GetUndoStack().Undo();
    EXPECT_EQ(Stored(L), layerBefore) << "undo of id " << c.id;
    EXPECT_EQ(Record(D->LibraryHandle()), dataBefore) << "undo of id " << c.id;
    p->GetUndoStack().Redo();
    EXPECT_EQ(Stored(L), layerAfter) << "redo of id " << c.id;
    EXPECT_EQ(Record(D->LibraryHandle()), dataAfter) << "redo of id " << c.id;
  }
  int32_t code;
  Call(pen, OBJ_MSG_DESTROY, 0, {}, &code);
  Call(font, OBJ_MSG_DESTROY, 0, {}, &code);
}

TEST_F(DiagramScript, RenamesYGridGroupsAndTheDatasetDialogAreUndone) {
  auto* p = static_cast<CDocPage*>(objreg_lookup(page));
  ASSERT_TRUE(p);
  CUndoStack& undo = p->GetUndoStack();
  int32_t code;
  // Renaming the dataset and the layer: one undo step each.
  const std::string dataName = D->GetObjectName(), layerName = L->GetName();
  Call(data, OBJ_MSG_NAME_CHANGED, 0, {"renamed"}, &code);
  Call(layer, OBJ_MSG_NAME_CHANGED, 0, {"diagram"}, &code);
  ASSERT_EQ(D->GetObjectName(), "renamed");
  ASSERT_EQ(L->GetName(), "diagram");
  undo.Undo();
  EXPECT_EQ(L->GetName(), layerName);
  undo.Undo();
  EXPECT_EQ(D->GetObjectName(), dataName);
  undo.Redo();
  EXPECT_EQ(D->GetObjectName(), "renamed");

  // A y-grid master set by script: undone, the layer follows nobody and
  // has its old rectangle; redone, it follows again.
  const int master = CreateOf(OBJ_LAYER, {});
  Call(page, OBJ_MSG_SET, 1, {{double(master)}}, &code);
  auto* M = static_cast<CLayer*>(objreg_lookup(master));
  ASSERT_EQ(Call(master, OBJ_MSG_SET, 2, {{2, 2, 12, 12}}, &code), 1);
  ASSERT_EQ(Call(layer, OBJ_MSG_SET, 2, {{3, 4, 9, 7}}, &code), 1);
  const GdiRect before = L->GetRect();
  ASSERT_EQ(Call(layer, OBJ_MSG_SET, 78, {{double(master)}}, &code), 1);
  ASSERT_EQ(L->yGridMaster, M);
  const GdiRect aligned = L->GetRect();
  EXPECT_EQ(aligned.left, M->GetRect().left);
  while (undo.CanUndo() && L->yGridMaster) undo.Undo();
  EXPECT_EQ(L->yGridMaster, nullptr);
  const GdiRect undone = L->GetRect();
  EXPECT_EQ(std::memcmp(&before, &undone, sizeof before), 0);
  while (undo.CanRedo() && !L->yGridMaster) undo.Redo();
  EXPECT_EQ(L->yGridMaster, M);

  // The dataset dialog: Cancel without an editor, OK with one, undone as
  // one step.
  CXYDataDlg::SetEditor(nullptr);
  EXPECT_EQ(GetNumber(data, 26), 0);
  CXYDataDlg::SetEditor([](CXYDataDlg& d) {
    d.legend = "from the dialog";
    return 1;
  });
  EXPECT_EQ(GetNumber(data, 26), 1);
  CXYDataDlg::SetEditor(nullptr);
  EXPECT_EQ(D->GetLegendText(), "from the dialog");
  undo.Undo();
  EXPECT_NE(D->GetLegendText(), "from the dialog");
}

TEST_F(DiagramScript, LayerCopiesAndFreeLayersGoWhenDestroyed) {
  // A copy belongs to no page and lies in no list until a page takes it:
  // destroying frees it (the sanitizer's leak check sees it otherwise); one
  // in the list leaves it.
  const int copy = CreateOf(OBJ_LAYER, {{double(layer)}});
  ASSERT_GT(copy, 0);
  EXPECT_EQ(static_cast<CLayer*>(objreg_lookup(copy))->GetPage(), nullptr);
  int32_t code;
  EXPECT_EQ(Call(copy, OBJ_MSG_DESTROY, 0, {}, &code), 1);
  EXPECT_EQ(objreg_lookup(copy), nullptr);
  const int before = objreg_handle_count(OBJ_LAYER);
  Call(layer, OBJ_MSG_DESTROY, 0, {}, &code);
  EXPECT_EQ(Call(page, OBJ_MSG_GET, 3, {}, &code), 1);  // the background layer stays
  EXPECT_EQ(objreg_handle_count(OBJ_LAYER), before);    // kept for undo
}

// New diagrams and datasets of scripts start from the global options: the
// default layer, and the default 1D and 2D dataset appearance.
TEST_F(DiagramScript, NewObjectsCopyTheOptionsDefaults) {
  CBrenvikSettings& o = GetBrenvikSettings();
  o.DefaultLayer().SetRect(GdiRect{120, -940, 760, -310});
  o.xy1d.curveLine.color = 0x123456;
  o.xy1d.xStart = 5.0;
  o.xy1d.xStep = 2.0;
  o.xy2d.curveLine.color = 0x654321;
  const int made = CreateOf(OBJ_LAYER, {});
  const int fromText = CreateOf(OBJ_LAYER, {Value{"x"}});
  const int oneD = CreateOf(OBJ_XYDATASET, {"a", {1, 2, 3}});
  const int twoD = CreateOf(OBJ_XYDATASET, {"b", {1, 2, 3}, {3, 2, 1}});
  o.SetDefaults();
  for (int h : {made, fromText}) {
    auto* l = static_cast<CLayer*>(objreg_lookup(h));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetRect().left, 120);
    EXPECT_EQ(l->GetRect().bottom, -310);
  }
  XYCONFIG2 c1, c2;
  auto* d1 = static_cast<diagram::CXYDataSet*>(objreg_lookup(oneD));
  auto* d2 = static_cast<diagram::CXYDataSet*>(objreg_lookup(twoD));
  ASSERT_TRUE(d1 && d2);
  XY_GetConfig(d1->LibraryHandle(), &c1);
  XY_GetConfig(d2->LibraryHandle(), &c2);
  EXPECT_EQ(c1.curveLine.color, 0x123456u);
  EXPECT_EQ(c1.xStart, 5.0);
  EXPECT_EQ(c1.xStep, 2.0);
  EXPECT_EQ(c2.curveLine.color, 0x654321u);
  EXPECT_EQ(c2.xValuesFlag, 1);
  int32_t code;
  for (int h : {made, fromText, oneD, twoD}) Call(h, OBJ_MSG_DESTROY, 0, {}, &code);
}

// A dataset made in a document (ObjCreate's fourth argument) has its points
// written into the document's streams as it is made; once a diagram of the
// document holds it, it is what a dataset made in memory is once a diagram
// took it and moved its points there: the same state, streams and points,
// for every element type and with x given or generated by the options.
TEST(DiagramScriptCreate, MadeInADocumentAsMadeInMemoryAndMovedThere) {
  kv_register_page_model();
  const double inf = INFINITY, nan = NAN;
  struct Case {
    const char* what;
    std::vector<double> x, y;
  };
  const Case cases[] = {
      {"increasing", {1, 2, 3, 4}, {1, 4, 2, 8}},
      {"decreasing x after a gap", {nan, 4, 3, 3, 1}, {1, 2, nan, 4, 5}},
      {"infinite values", {1, inf, 2, -inf}, {inf, 1, -inf, 2}},
      {"y only gaps", {1, 2}, {nan, nan}},
      {"one point", {5}, {6}},
      {"x only gaps", {nan, nan, nan}, {1, 2, 3}},
      {"float32 rounding", {0.1, 0.2, 0.3}, {1e-40, 1e39, 1.0 / 3}},
  };
  auto value = [](const std::vector<double>& v) {
    Value out{0.0};
    out.v = v;
    return out;
  };
  CBrenvikSettings& o = GetBrenvikSettings();
  struct Made {
    int doc;
    DATASETHANDLE lib;
  };
  // A document with a page and a diagram; the dataset made by `args` (the
  // document's handle stands for 0) and given to the diagram.
  auto make = [&](bool inDocument, const Case& c) {
    int32_t code;
    const int doc = CreateOf(OBJ_DOCUMENT, {});
    const int page = CreateOf(OBJ_PAGE, {});
    Call(doc, OBJ_MSG_SET, 1, {{double(page)}}, &code);
    const int layer = CreateOf(OBJ_LAYER, {});
    Call(page, OBJ_MSG_SET, 1, {{double(layer)}}, &code);
    std::vector<Value> args = {"d", value(c.x), value(c.y)};
    if (inDocument) args.push_back({double(doc)});
    const int data = CreateOf(OBJ_XYDATASET, args);
    EXPECT_NE(data, 0) << c.what;
    EXPECT_EQ(Call(layer, OBJ_MSG_SET, 20, {{double(data)}}, &code), 1) << c.what;
    auto* ds = static_cast<diagram::CXYDataSet*>(objreg_lookup(data));
    return Made{doc, ds ? ds->LibraryHandle() : 0};
  };
  auto state = [](DATASETHANDLE h) {
    void* block = nullptr;
    const int32_t n = XY_GetState(h, 101, &block);
    std::vector<uint8_t> v;
    if (n > 0) v.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + n);
    x_free(block);
    return v;
  };
  auto points = [](DATASETHANDLE h) {
    int32_t n = 0;
    XY_GetNPoints(h, &n, 0);
    std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
    if (n > 0) XY_GetData(h, x.data(), y.data(), 1, n, 0);
    std::vector<uint64_t> bits(2 * size_t(n));
    if (n > 0) {
      std::memcpy(bits.data(), x.data() + 1, sizeof(double) * size_t(n));
      std::memcpy(bits.data() + n, y.data() + 1, sizeof(double) * size_t(n));
    }
    return bits;
  };
  for (int format : {10, 9}) {
    for (int xValues : {1, 0}) {
      o.SetXYDataFormat(format);
      o.xy2d.xValuesFlag = xValues;
      for (const Case& c : cases) {
        const Made memory = make(false, c), document = make(true, c);
        ASSERT_TRUE(memory.lib && document.lib) << c.what;
        EXPECT_TRUE(XY_IsLinked(document.lib)) << c.what;
        const std::string what = std::string(c.what) + ", type " + std::to_string(format) + ", x given " +
                                 std::to_string(xValues);
        EXPECT_EQ(state(document.lib), state(memory.lib)) << what;
        EXPECT_EQ(points(document.lib), points(memory.lib)) << what;
        uint32_t ids[2][2] = {};
        XY_GetItemIDs(memory.lib, &ids[0][0], &ids[0][1], 0);
        XY_GetItemIDs(document.lib, &ids[1][0], &ids[1][1], 0);
        EXPECT_EQ(ids[1][0], ids[0][0]) << what;
        EXPECT_EQ(ids[1][1], ids[0][1]) << what;
        int32_t code;
        Call(memory.doc, OBJ_MSG_DESTROY, 0, {}, &code);
        Call(document.doc, OBJ_MSG_DESTROY, 0, {}, &code);
      }
    }
  }
  o.SetXYDataFormat(10);
  o.SetDefaults();
}

}  // namespace
