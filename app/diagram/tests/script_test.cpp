// The script object protocol of blocks: one table of common get and set ids
// with arguments, results and codes, the fall-through of unknown ids, and
// creating, naming and destroying ellipses through the object library.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "diagram/layer.h"
#include "lm_sl/ql_value.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "xlib/x_mem.h"

namespace {

// Drives the object library with handles and message ids, the way the script interpreter does, and
// checks the replies against the block, layer, page and undo stack. Args builds the argument
// slots, and Get, Set and Create send them with an ObjStatus that carries the argument count in
// and the error code out. Get unpacks a returned Datum array, while Set keeps the reply as a plain
// number. The fixture supplies a page and a layer, and Placed puts a new ellipse there so that
// edits can reach the undo stack.
constexpr int32_t E6 = int32_t(QL_E_NARGS), E8 = int32_t(QL_E_ARGTYPE), E9 = int32_t(QL_E_ARGFORMAT);

// A 1-based argument array of real matrices (one row each).
struct Args {
  // Slot 0 stays unused, so the vector holds one more element than there are arguments.
  std::vector<Datum> d;
  Args(std::initializer_list<std::vector<double>> values) : d(values.size() + 1) {
    size_t k = 1;
    for (const auto& v : values) {
      d[k].type = DT_REAL_MATRIX;
      vn_AllocRealMatrix(&d[k].u.m, 1, int(v.size()));
      for (size_t i = 0; i < v.size(); ++i) d[k].u.m.re[i + 1] = v[i];
      ++k;
    }
  }
  // Moving hands over the matrix storage. Clearing the source leaves its destructor no slots to
  // walk, so no matrix is freed twice.
  Args(Args&& o) noexcept : d(std::move(o.d)) { o.d.clear(); }
  Args(const Args&) = delete;
  ~Args() {
    for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  }
  Datum* ptr() { return d.data(); }
  int n() const { return int(d.size()) - 1; }
};

// A refused call and an unknown id can both lack a reply, so called, code and value are kept
// apart; number is filled by Set alone.
struct Result {
  bool called = false;
  int32_t code = 0;
  bool value = false;
  std::vector<double> v;
  intptr_t number = 0;
};

// The reply is the address of a Datum array with the value in slot 1, and zero means no value. A
// scalar and a matrix both end up in v; another type would leave v empty with value true.
Result Get(int h, int id, Args a = {}) {
  ObjStatus st{0, a.n()};
  intptr_t r = 0;
  Result out;
  out.called = objreg_call(h, OBJ_MSG_GET, id, a.ptr(), &st, &r);
  out.code = st.error;
  if (auto* res = reinterpret_cast<Datum*>(r)) {
    out.value = true;
    if (res[1].type == DT_REAL_SCALAR) out.v.push_back(res[1].u.num);
    if (res[1].type == DT_REAL_MATRIX)
      for (int i = 1; i <= res[1].u.m.count; ++i) out.v.push_back(res[1].u.m.re[i]);
    // The matrix must go first, because its descriptor lies inside the array that x_free releases.
    vn_FreeMatrix(&res[1]);
    x_free(res);
  }
  return out;
}

// The reply is read as a number, not as an address: the tests expect 1 for an accepted set and 0
// for a refused one.
Result Set(int h, int id, Args a) {
  ObjStatus st{0, a.n()};
  intptr_t r = 0;
  Result out;
  out.called = objreg_call(h, OBJ_MSG_SET, id, a.ptr(), &st, &r);
  out.code = st.error;
  out.number = r;
  return out;
}

// With no arguments this makes a default ellipse; a handle as the argument names the ellipse to
// copy. The block belongs to no layer until Placed adds it.
int Create(Args a = {}) {
  ObjStatus st{0, a.n()};
  intptr_t h = 0;
  objreg_call_type(OBJ_ELLIPSE, OBJ_MSG_CREATE, 0, a.ptr(), &st, &h);
  return int(h);
}

struct ScriptFixture : ::testing::Test {
  // Declared before the layer, so the page is destroyed after the layer that was given it.
  CDocPage page;
  CLayer layer;
  ScriptFixture() {
    kv_register_page_model();
    layer.SetPage(&page);
    layer.SetupGraphics(nullptr);
  }
  ~ScriptFixture() override { layer.ReleaseGraphics(); }
  // A script-made ellipse placed in the layer.
  int Placed() {
    int h = Create();
    layer.AddBlock(static_cast<CBlock*>(objreg_lookup(h)));
    return h;
  }
};

TEST_F(ScriptFixture, CommonGetOfANewEllipse) {
  int h = Create();
  ASSERT_GT(h, 0);
  struct Case {
    int id;
    std::vector<double> want;
  } cases[] = {
      {1, {1}},  {2, {0, 0, 0, 0}}, {3, {0, 0, 0, 0}}, {4, {1}},  {5, {1}},
      {7, {0}},  {8, {255, 255, 255}}, {9, {255, 127, 255, 127, 255, 127}},
      {10, {0}}, {11, {0}}, {12, {0.3}}, {14, {0}}, {15, {20}}, {16, {0, 0}},
      {17, {12}}, {18, {0}}, {1001, {0}}, {1002, {0}},
  };
  for (const Case& c : cases) {
    Result r = Get(h, c.id);
    EXPECT_EQ(r.code, 0) << c.id;
    ASSERT_TRUE(r.value) << c.id;
    // Stops the test on a size mismatch, since the loop below indexes r.v by the expected count.
    ASSERT_EQ(r.v.size(), c.want.size()) << c.id;
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(r.v[i], c.want[i], 1e-12) << c.id;
  }
  // One argument too many, and ids nobody knows.
  Result r = Get(h, 2, {{1}});
  EXPECT_EQ(r.code, E6);
  EXPECT_FALSE(r.value);
  for (int id : {13, 0, 302, 999}) {
    r = Get(h, id);
    EXPECT_TRUE(r.called);
    EXPECT_FALSE(r.value) << id;
    EXPECT_EQ(r.code, 0) << id;
  }
  // Each get 6 makes its own pen object.
  Result p1 = Get(h, 6), p2 = Get(h, 6);
  ASSERT_TRUE(p1.value && p2.value);
  EXPECT_NE(p1.v[0], p2.v[0]);
  EXPECT_NE(objreg_lookup_typed(int(p1.v[0]), "OBJ_PEN"), nullptr);
  EXPECT_EQ(Get(int(p1.v[0]), 2).v, std::vector<double>{1});
  for (const Result& p : {p1, p2}) {
    ObjStatus st{0, 1};
    // The pen's destroy message gets the pen's own handle as its one argument, unlike the
    // ellipse's below, which gets none.
    Args a{{p.v[0]}};
    objreg_call(int(p.v[0]), OBJ_MSG_DESTROY, 0, a.ptr(), &st, nullptr);
  }
  ObjStatus st{0, 0};
  objreg_call(h, OBJ_MSG_DESTROY, 0, nullptr, &st, nullptr);
  EXPECT_EQ(objreg_lookup(h), nullptr);  // never placed: gone at once
}

TEST_F(ScriptFixture, CommonSetTable) {
  int h = Placed();
  auto* b = static_cast<CBlock*>(objreg_lookup(h));
  int pen = 0;
  {
    ObjStatus st{0, 3};
    Args a{{2}, {3}, {255, 0, 0}};
    intptr_t r = 0;
    objreg_call_type(OBJ_PEN, OBJ_MSG_CREATE, 0, a.ptr(), &st, &r);
    pen = int(r);
    ASSERT_GT(pen, 0);
    EXPECT_EQ(Get(pen, 3).v, (std::vector<double>{255, 0, 0}));
  }
  struct Case {
    int id;
    Args args;
    // A wrong argument count or shape gives 0 with an error code, while a well-formed but
    // unacceptable value gives 0 with code 0.
    intptr_t result;
    int32_t code;
    int getId;  // 0: no check
    std::vector<double> after;
  };
  // Rows run in order on one ellipse, so a refused row expects what earlier rows left. Set 2 takes
  // two corners and set 3 a corner with width and height: after {1, -12, 3.5, -9}, get 3 gives
  // width 3.5 - 1 = 2.5 and height -9 + 12 = 3. Set 15 takes a fraction that reads back as a
  // percentage, 0.2 as 20.
  Case cases[] = {
      {2, {{1, 2, 3}}, 0, E8, 2, {0, 0, 0, 0}},            // a count other than 4 is a type error
      {2, {{5, 1, 4, 2}}, 0, 0, 2, {0, 0, 0, 0}},          // right left of left
      {2, {{-43, 0, 1, 1}}, 0, 0, 2, {0, 0, 0, 0}},        // beyond -4200
      {2, {{1, -12, 3.5, -9}}, 1, 0, 2, {1, -12, 3.5, -9}},
      {3, {{2, -12, -1, 4}}, 0, 0, 3, {1, -12, 2.5, 3}},   // negative width
      {3, {{2, -12, 6, 4}}, 1, 0, 2, {2, -12, 8, -8}},
      {3, {{80, 0, 3, 1}}, 0, 0, 0, {}},                   // right beyond 8200
      {1, {{0}}, 1, 0, 1, {0}},
      {4, {{2}}, 1, 0, 4, {0}},                            // 2 means filled
      {4, {{1}}, 1, 0, 4, {1}},
      {5, {{0}}, 1, 0, 5, {0}},
      {7, {{1}}, 1, 0, 7, {1}},
      {7, {{2}}, 1, 0, 7, {0}},                            // 2 turns the gradient off
      {8, {{1, 2, 3}}, 1, 0, 8, {1, 2, 3}},
      {8, {{1, 2, 256}}, 0, 0, 8, {1, 2, 3}},
      {8, {{1, 2}}, 0, 0, 8, {1, 2, 3}},
      {8, {{1}, {2}}, 0, E6, 0, {}},
      {9, {{1, 2, 3}}, 0, E6, 0, {}},
      {9, {{1, 2, 3}, {4, 5}}, 0, 0, 0, {}},
      {9, {{1, 2, 3}, {4, 5, 6}}, 1, 0, 9, {1, 4, 2, 5, 3, 6}},
      {10, {{3}}, 1, 0, 10, {1}},
      {11, {{1}}, 1, 0, 11, {1}},
      {12, {{6}}, 0, 0, 12, {0.3}},
      {12, {{0.5}}, 1, 0, 12, {0.5}},
      {14, {{0x46}}, 1, 0, 14, {0x46}},
      {15, {{0.2}}, 1, 0, 15, {20}},
      {15, {{1.02}}, 0, 0, 15, {20}},
      {16, {{1, 2, 3}}, 0, E8, 0, {}},
      {16, {{1, 2}}, 1, 0, 16, {1, 2}},
      {17, {{0x12}}, 1, 0, 17, {0x12}},
      {18, {{0x10000}}, 1, 0, 18, {0}},                    // low 16 bits clear
      {6, {{double(h)}}, 0, 0, 0, {}},                     // not a pen
      {6, {{double(pen)}}, 1, 0, 0, {}},
      {4, {{1, 2}}, 0, E9, 0, {}},
      {999, {{1}}, 0, 0, 0, {}},
  };
  // The reference is not const because the arguments are moved out of the row, so the table can be
  // run once.
  for (Case& c : cases) {
    Result r = Set(h, c.id, std::move(c.args));
    EXPECT_EQ(r.number, c.result) << "set " << c.id;
    EXPECT_EQ(r.code, c.code) << "set " << c.id;
    if (!c.getId) continue;
    EXPECT_EQ(Get(h, c.getId).v, c.after) << "set " << c.id;
  }
  // Get 6 answers with a new pen handle, which no row can predict, so the pen is checked on the
  // block itself. Red 255, 0, 0 is stored as 0x0000FF, with red in the low byte.
  EXPECT_EQ(b->m_style.pen.style, 2);
  EXPECT_EQ(b->m_style.pen.color, 0x0000FFu);
  EXPECT_TRUE(page.IsModified());
  ObjStatus st{0, 1};
  Args a{{double(pen)}};
  objreg_call(pen, OBJ_MSG_DESTROY, 0, a.ptr(), &st, nullptr);
}

TEST_F(ScriptFixture, RefusedSetsRecordNoUndo) {
  int h = Placed();
  Set(h, 2, {{5, 1, 4, 2}});
  Set(h, 12, {{6}});
  // Holds for the two refused sets and also shows that placing the ellipse recorded nothing.
  EXPECT_FALSE(page.GetUndoStack().CanUndo());
  Set(h, 2, {{1, -12, 3, -9}});
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Move Ellipse");
  Set(h, 10, {{1}});
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Ellipse");
  // Undo runs newest first: this one takes back set 10, the next the rectangle.
  page.GetUndoStack().Undo();
  page.GetUndoStack().Undo();
  EXPECT_EQ(Get(h, 2).v, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(Get(h, 10).v, std::vector<double>{0});
}

TEST_F(ScriptFixture, CreateCopiesTheGivenEllipseOrTheDefault) {
  int a = Placed();
  Set(a, 2, {{1, -5, 2, -4}});
  int b = Create({{double(a)}});
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(Get(b, 2).v, (std::vector<double>{1, -5, 2, -4}));
  EXPECT_EQ(Get(b, 1001).v, std::vector<double>{0});  // not placed
  // Get 1001 gives the handle of the layer that holds the block, and 0 for a block in none.
  EXPECT_EQ(Get(a, 1001).v, std::vector<double>{double(layer.GetHandle())});
  int c = Create({{12345}});  // not an ellipse: the default
  EXPECT_EQ(Get(c, 2).v, (std::vector<double>{0, 0, 0, 0}));
  // The copies were never placed, so the test destroys them itself; the first ellipse stays with
  // the layer.
  for (int h : {b, c}) {
    ObjStatus st{0, 0};
    objreg_call(h, OBJ_MSG_DESTROY, 0, nullptr, &st, nullptr);
  }
}

TEST_F(ScriptFixture, RenamingRecordsTheOldName) {
  int h = Placed();
  // When the message arrives the library already holds the new name, so the undo entry has to take
  // the old one from elsewhere. The undo steps below go from second to first to empty.
  auto rename = [&](const char* name) {
    objreg_set_name(h, name);  // the library keeps the name first, then tells the block
    ObjStatus st{0, 1};
    objreg_call(h, OBJ_MSG_NAME_CHANGED, 0, nullptr, &st, nullptr);
  };
  rename("first");
  rename("second");
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Name");
  page.GetUndoStack().Undo();
  auto* b = static_cast<CBlock*>(objreg_lookup(h));
  EXPECT_EQ(b->GetName(), "first");
  page.GetUndoStack().Undo();
  EXPECT_EQ(b->GetName(), "");
  page.GetUndoStack().Redo();
  page.GetUndoStack().Redo();
  EXPECT_EQ(b->GetName(), "second");
}

// An unplaced ellipse vanishes at once when destroyed. This one leaves the layer, but the undo
// entry still needs the object, so lookup finds it while its handle is marked detached.
TEST_F(ScriptFixture, DestroyingAPlacedEllipseDetachesItsHandle) {
  int h = Placed();
  Set(h, 10, {{1}});  // the undo stack holds it now
  ObjStatus st{0, 0};
  intptr_t r = 0;
  objreg_call(h, OBJ_MSG_DESTROY, 0, nullptr, &st, &r);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(layer.Blocks().empty());
  EXPECT_EQ(objreg_is_detached(h), 1);
  EXPECT_NE(objreg_lookup(h), nullptr);
  EXPECT_EQ(objreg_call(h, OBJ_MSG_GET, 2, nullptr, &st, &r), 0);  // scripts no longer reach it
}

}  // namespace
