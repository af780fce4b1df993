// A refused set is no change: over every kind of block a layer and a group
// take (the code's own list of them) and the layer, every set id the code
// answers (the layer's method table; for the blocks every id of the ranges
// their callbacks switch on) is called with argument shapes that some id
// refuses (none, wrong types, out of range, NaN, handles of the wrong kind,
// of a block that only an undo step holds, of the object itself). Each call
// that answers 0 or raises must leave the page's undo and redo steps as
// they were (the same entries: a redo step stays redoable) and the
// document and the page unmarked. A call that is taken may record and clear
// the redo steps; the page is built anew after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/group_block.h"
#include "diagram/diagram_script.h"
#include "kvstore/script_values.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "script_args.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/undo.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"
#include "zd_doc/zd_doc.h"

namespace {

using script_args::Args;
using script_args::Value;
using Call = std::vector<Value>;

struct Result {
  intptr_t value = 0;
  int32_t error = 0;
  bool Refused() const { return value == 0 || error != 0; }
};

Result Send(int h, int message, int id, const Call& values) {
  Args a(values);
  ObjStatus st{0, a.n()};
  intptr_t r = 0;
  objreg_call(h, message, id, a.d.data(), &st, &r);
  if (message == OBJ_MSG_GET && r) {
    auto* res = reinterpret_cast<Datum*>(r);
    vn_FreeMatrix(&res[1]);
    x_free(res);
    r = 1;
  }
  return {r, st.error};
}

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

int Create(const char* type, const char* text = nullptr) {
  Args a(text ? Call{Value(text)} : Call{});
  ObjStatus st{0, a.n()};
  intptr_t h = 0;
  objreg_call_type(objreg_find_type(type), OBJ_MSG_CREATE, 0, a.d.data(), &st, &h);
  return int(h);
}

// A document of one page with one layer; the object under test in it (a
// group with a member); a rectangle placed and undone, so that only the
// page's redo step holds it.
struct Page {
  int doc = 0, page = 0, layer = 0, object = 0, member = 0, undone = 0;

  bool Build(const std::string& kind) {
    doc = Create("OBJ_DOCUMENT");
    page = Create("OBJ_PAGE");
    layer = Create("OBJ_LAYER");
    Send(doc, OBJ_MSG_SET, 1, {{double(page)}});
    Send(page, OBJ_MSG_SET, 1, {{double(layer)}});
    if (kind == "OBJ_LAYER") {
      object = layer;
    } else {
      // A picture is made from its file's name (one not read yet will do).
      object = kind == "OBJ_OLEITEM" ? Create(kind.c_str(), "picture.png") : Create(kind.c_str());
      if (!object || Send(layer, OBJ_MSG_SET, 21, {{double(object)}}).Refused()) return false;
      if (kind == "OBJ_LINK") {
        member = Create("OBJ_RECT");
        if (Send(object, OBJ_MSG_SET, 20, {{double(member)}}).Refused()) return false;
      }
    }
    return Redoable();
  }
  // A rectangle placed and undone (only the redo step holds it), and the
  // document unmarked as a saved one is: the page first (its mark marks
  // the document).
  bool Redoable() {
    undone = Create("OBJ_RECT");
    if (Send(layer, OBJ_MSG_SET, 21, {{double(undone)}}).Refused()) return false;
    if (Send(page, OBJ_MSG_SET, 26, {}).Refused()) return false;
    if (auto* pg = static_cast<CDocPage*>(objreg_lookup_typed(page, "OBJ_PAGE"))) pg->SetModifiedFlag(0);
    Send(doc, OBJ_MSG_SET, 10, {{0.0}});
    return Stack() && Stack()->CanRedo() && !Marked();
  }
  // After a set that was taken (it may have recorded a step and cleared
  // the redo steps, or ended the object): ready for the next call.
  bool Again(const std::string& kind) {
    if (Alive() && objreg_lookup(layer) && Redoable()) return true;
    Destroy();
    return Build(kind);
  }
  void Destroy() {
    if (objreg_lookup(doc)) Send(doc, OBJ_MSG_DESTROY, 0, {});
    *this = Page{};
  }
  CUndoStack* Stack() const {
    auto* p = static_cast<CDocPage*>(objreg_lookup_typed(page, "OBJ_PAGE"));
    return p ? &p->GetUndoStack() : nullptr;
  }
  bool Marked() const {
    auto* d = static_cast<CZdxDoc*>(objreg_lookup_typed(doc, "OBJ_DOCUMENT"));
    auto* p = static_cast<CDocPage*>(objreg_lookup_typed(page, "OBJ_PAGE"));
    return (d && d->IsModified()) || (p && p->IsModified());
  }
  // The steps, as the entries themselves, and the marks.
  struct State {
    std::vector<const UNDOENTRY*> undo, redo;
    bool marked = false;
    bool operator==(const State&) const = default;
    std::string Show() const {
      std::ostringstream o;
      o << "undo";
      for (const UNDOENTRY* e : undo) o << ' ' << e;
      o << " redo";
      for (const UNDOENTRY* e : redo) o << ' ' << e;
      o << (marked ? " marked" : " unmarked");
      return o.str();
    }
  };
  State Now() const {
    State s;
    if (CUndoStack* st = Stack()) {
      s.undo.assign(st->UndoEntries().begin(), st->UndoEntries().end());
      s.redo.assign(st->RedoEntries().begin(), st->RedoEntries().end());
    }
    s.marked = Marked();
    return s;
  }
  bool Alive() const { return objreg_lookup(doc) && objreg_lookup(object) && Stack(); }
};

std::string Show(const Call& c) {
  std::ostringstream o;
  o << '(';
  for (size_t k = 0; k < c.size(); ++k) {
    if (k) o << ", ";
    if (c[k].text) {
      o << '"' << c[k].s << '"';
      continue;
    }
    o << '[';
    for (size_t i = 0; i < c[k].v.size(); ++i) o << (i ? " " : "") << c[k].v[i];
    o << ']';
  }
  return o.str() + ')';
}

// Shapes that refuse somewhere: the handles are the page's own.
std::vector<Call> Shapes(const Page& p) {
  const double self = p.object, undone = p.undone, layer = p.layer, pg = p.page, doc = p.doc;
  const double member = p.member ? p.member : p.undone;
  return {
      {},
      {{1}},
      {"X"},
      {{NAN}},
      {{1e300}},
      {{-1e300}},
      {{-5000}},
      {{0.0}},
      {{2}},
      {{undone}},
      {{self}},
      {{layer}},
      {{pg}},
      {{doc}},
      {{member, undone}},
      {{member, self}},
      {{1, 2, 3, 4}},
      {{3, 2, 1, 0}},
      {{50, -50, 60, -40}},
      {{1e9, 0, 0, 0}},
      {{NAN, 0, 1, 1}},
      {{1, 2}},
      {{255, 0, 0}},
      {{300, 0, 0}},
      {{1}, {"X"}},
      {{"X"}, {1}},
      {{255, 0, 0}, {1, 2}},
      {{1}, {1}, {1}},
  };
}

// The ids a kind's set may answer: the layer's table, or for a block every
// id of the ranges its callback switches on (the common ids, its own, the
// named maps and the 1000s).
std::vector<int> SetIds(const std::string& kind) {
  std::vector<int> ids;
  if (kind == "OBJ_LAYER") {
    int n = 0;
    const diagram::ScriptMethod* rows = diagram::LayerSetTable(&n);
    for (int i = 0; i < n; ++i) ids.push_back(rows[i].id);
    return ids;
  }
  for (int id = 0; id <= 260; ++id) ids.push_back(id);
  for (int id = 300; id <= 301; ++id) ids.push_back(id);
  for (int id = 1000; id <= 1010; ++id) ids.push_back(id);
  return ids;
}

TEST(RefusedSets, RecordNothingKeepTheRedoStepsAndLeaveThePageUnmarked) {
  kv_register_page_model();
  std::vector<std::string> kinds(std::begin(kGroupMemberTypes), std::end(kGroupMemberTypes));
  kinds.push_back("OBJ_LAYER");
  for (const std::string& kind : kinds) {
    Page p;
    ASSERT_TRUE(p.Build(kind)) << kind;
    int refused = 0;
    std::set<std::pair<std::string, int>> said;
    std::vector<Call> shapes = Shapes(p);
    // After a page was made again its handles are new.
    auto again = [&] {
      const bool ok = p.Again(kind);
      shapes = Shapes(p);
      return ok;
    };
    for (int id : SetIds(kind)) {
      for (size_t k = 0; k < shapes.size(); ++k) {
        const Call c = shapes[k];
        const Page::State before = p.Now();
        const Result r = Send(p.object, OBJ_MSG_SET, id, c);
        if (!r.Refused()) {
          ASSERT_TRUE(again()) << kind << " set " << id << Show(c);
          continue;
        }
        ++refused;
        if (!p.Alive()) {
          if (said.insert({kind, id}).second)
            ADD_FAILURE() << kind << " set " << id << Show(c) << " refused, and the page or the object went";
          ASSERT_TRUE(again()) << kind;
          continue;
        }
        const Page::State after = p.Now();
        if (!(after == before)) {
          // One call of an id is enough to show.
          if (said.insert({kind, id}).second)
            ADD_FAILURE() << kind << " set " << id << Show(c) << " refused (" << r.value << ", code " << r.error
                          << "), and changed the steps or the marks:\n  before " << before.Show() << "\n  after  "
                          << after.Show();
          p.Destroy();
          ASSERT_TRUE(p.Build(kind)) << kind;
          shapes = Shapes(p);
        }
      }
    }
    EXPECT_GT(refused, 0) << kind;
    // The redo step still brings the undone rectangle back.
    ASSERT_EQ(Send(p.page, OBJ_MSG_SET, 27, {}).value, 1) << kind;
    EXPECT_EQ(GetNumber(p.undone, 1001), double(p.layer)) << kind;
    p.Destroy();
  }
}

}  // namespace
