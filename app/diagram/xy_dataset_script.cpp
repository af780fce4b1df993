// The OBJ_XYDATASET script object: creation from values, destruction,
// renaming, the XY get and set tables and the ids every dataset shares
// (200 to 202, 1001 to 1003), which hand the rest to the named maps.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "blocks/style_objects.h"
#include "dataset.h"
#include "dataset_common.h"
#include "diagram_script.h"
#include "diagram_script_util.h"
#include "layer.h"
#include "layer_list.h"
#include "lm_data/xy.h"
#include "model/brenvik_settings.h"
#include "model/shell_services.h"
#include "model/doc_page.h"
#include "stored_texts.h"
#include "model/maplist.h"
#include "model/set_marks.h"
#include "storage/cfb.h"
#include "xlib/x_ascii.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "zd_doc/zd_doc.h"

using namespace diagram;

namespace {

// A dataset whose points the document's storage cannot take (there is none
// to be had, or it is full) is refused, said once in the event log.
intptr_t StorageRefused() {
  x_log_error(x_said("Data: the points of a dataset cannot be written to the document's storage"));
  return 0;
}

diagram::CXYDataSet* D(ScriptCall& c) { return static_cast<diagram::CXYDataSet*>(c.object); }
DATASETHANDLE H(ScriptCall& c) { return D(c)->LibraryHandle(); }

XYCONFIG2 Config(ScriptCall& c) {
  XYCONFIG2 cfg;
  XY_GetConfig(H(c), &cfg);
  return cfg;
}

CLayer* OwnerLayer(diagram::CDataSet* d) { return d->GetOwner() ? d->GetOwner()->GetOwner() : nullptr; }

void Rescale(diagram::CDataSet* d) {
  if (CLayer* l = OwnerLayer(d)) {
    l->AutoScaleAxes();
    LayoutLayer(l);
  }
}

intptr_t Flag(ScriptCall& c, int32_t word, int32_t bit) { return Num(c, (word & bit) ? 1 : 0); }

intptr_t Color(ScriptCall& c, uint32_t color) { return AsResult(SvColor(color, &c.status->error)); }

// ---------------------------------------------------------------- get

// Id 1: the points of a range of a set as n x 2.
intptr_t GetPoints(ScriptCall& c) {
  const DATASETHANDLE h = H(c);
  const int n = c.status->nargs;
  int64_t first = 1, count = 0, set = -1;
  auto arg = [&](int k, int64_t* out) { return TruncIn(Arg(c, k), -2147483648.0, 2147483647.0, out); };
  if (n == 1) {
    int64_t v;
    if (!arg(1, &v)) return 0;
    if (v == 0 || v == 1) set = v;
    else first = v;
  } else if (n >= 2) {
    set = 0;
    if (!arg(1, &first) || !arg(2, &count)) return 0;
    if (n == 3 && !arg(3, &set)) return 0;
  }
  if (first == 0) first = 1;
  if (first < 0 || count < 0) return 0;
  int32_t total = 0;
  XY_GetNPoints(h, &total, int32_t(set));
  if (count == 0) count = total - first + 1;
  if (count <= 0 || first + count - 1 > total) return 0;
  std::vector<double> x(size_t(count + 1)), y(size_t(count + 1));
  if (!XY_GetData(h, x.data(), y.data(), int32_t(first), int32_t(count), int32_t(set))) return 0;
  std::vector<double> v(size_t(2 * count));
  for (int64_t i = 0; i < count; ++i) {
    v[size_t(i)] = x[size_t(i + 1)];
    v[size_t(count + i)] = y[size_t(i + 1)];
  }
  return Matrix(c, int(count), 2, v);
}

intptr_t GetSet(ScriptCall& c, int k, int32_t* set) {
  int64_t s = -1;
  if (c.status->nargs >= k && !TruncIn(Arg(c, k), -2147483648.0, 2147483647.0, &s)) return 0;
  *set = int32_t(s);
  return 1;
}

intptr_t GetErrorBars(ScriptCall& c) {
  const XYCONFIG2 cfg = Config(c);
  const XYERRORBAR& e = x_ascii_casecmp(Text(c, 1).c_str(), "X") == 0 ? cfg.xError : cfg.yError;
  const int pen = NewPenHandle(e.line);
  if (!pen) return Fail(c.status, QL_E_NOMEM);
  return Row(c, {double(pen), double(e.capLineWidth), e.capWidth * 0.01, e.value, double(e.flags)});
}

#define XY(...) [](ScriptCall& c) -> intptr_t { const XYCONFIG2 k = Config(c); (void)k; return __VA_ARGS__; }

const ScriptMethod kXYGet[] = {
    {1, "|n|nn|nnn", GetPoints},
    {2, "", XY(HandleResult(c, NewPenHandle(k.curveLine)))},
    {3, "", XY(Flag(c, k.displayFlags, XY_SHOW_LINE))},
    {4, "", XY(HandleResult(c, NewMarkerHandle(k.symbol)))},
    {5, "", XY(Flag(c, k.displayFlags, XY_SHOW_SYMBOLS))},
    {6, "", XY(Color(c, k.fillColor))},
    {7, "", XY(Flag(c, k.displayFlags, XY_SHOW_FILL))},
    {8, "", XY(Num(c, k.fillMode == 1 ? 1 : 0))},
    {10, "", XY(Num(c, k.hatchBoxMode == 1 ? 1 : 0))},
    {11, "", XY(Num(c, (D(c)->flags & DS_SELECTED) ? 1 : 0))},
    {12, "", XY(Num(c, k.yBase))},
    {13, "n", [](ScriptCall& c) -> intptr_t {
       int32_t set;
       if (!GetSet(c, 1, &set)) return 0;
       double s = 0, d = 0;
       XY_GetMinDelta(H(c), &s, &d, set);
       return Row(c, {s, d});
     }},
    {14, "", XY(HandleResult(c, NewPenHandle(k.dropLine)))},
    {15, "", XY(Flag(c, k.displayFlags, XY_SHOW_DROPLINES))},
    {16, "n", [](ScriptCall& c) -> intptr_t {
       int32_t set;
       if (!GetSet(c, 1, &set)) return 0;
       return Num(c, XY_IsXYDataset(H(c), set) ? 0 : 1);
     }},
    {17, "", XY(HandleResult(c, NewHatchHandle(k.curveHatch)))},
    {18, "", XY(Flag(c, k.displayFlags, XY_SHOW_HATCH))},
    {19, "", XY(Flag(c, k.displayFlags, XY_SHOW_BARS))},
    {20, "", XY(HandleResult(c, NewHatchHandle(k.barHatch)))},
    {21, "", XY(HandleResult(c, NewPenHandle(k.barEdgeLine)))},
    {22, "", XY((k.barFlags & 8) ? Row(c, {k.barWidthAbsolute * 0.1, k.barOffset, 1})
                                 : Row(c, {k.barWidthRelative * 0.01, k.barOffset, 0}))},
    {23, "", XY(Color(c, k.barFillColor))},
    {24, "|n", [](ScriptCall& c) -> intptr_t {
       int32_t set;
       if (!GetSet(c, 1, &set)) return 0;
       int32_t n = 0;
       XY_GetNPoints(H(c), &n, set);
       return Num(c, n);
     }},
    {25, "", XY(Num(c, k.barFlags))},
    // The dataset dialog over the main window: 1 after OK, 0 after Cancel
    // (headless, without an editor, it answers Cancel).
    {26, "", [](ScriptCall& c) { return Num(c, D(c)->EditProperties(nullptr) == 1 ? 1 : 0); }},
    {27, "n|nn", [](ScriptCall& c) -> intptr_t {
       double x = Arg(c, 1), y = 0;
       if (std::isnan(x)) return 0;
       int32_t n = 0;
       XY_GetNPoints(H(c), &n, 0);
       // The library counts from 0 and answers -1 where it finds none.
       const int32_t i = n > 0 ? XY_GetCursorPos(H(c), &x, &y, 0) : -1;
       return Row(c, {double(i >= 0 ? i + 1 : 0), x, y});
     }},
    {28, "", XY(Num(c, k.displayFlags))},
    {29, "", [](ScriptCall& c) { return Num(c, XY_IsLinked(H(c)) ? 1 : 0); }},
    {30, "", [](ScriptCall& c) -> intptr_t {
       double a = 0, b = 0, e = 0, f = 0;
       XY_GetXRange(H(c), &a, &b, -1);
       XY_GetYRange(H(c), &e, &f, -1);
       return Row(c, {a, b, e, f});
     }},
    {31, "", XY(Num(c, k.symbolInterval))},
    {32, "", [](ScriptCall& c) { return Num(c, XY_IsExtData(H(c)) ? 1 : 0); }},
    {33, "", [](ScriptCall& c) { return Num(c, XY_IsMarkerOrgData(H(c)) ? 1 : 0); }},
    {34, "|n", [](ScriptCall& c) -> intptr_t {
       int32_t set;
       if (!GetSet(c, 1, &set)) return 0;
       return Num(c, XY_IsXMonoton(H(c), set) ? 1 : 0);
     }},
    {35, "", [](ScriptCall& c) { return Num(c, XY_GetGetOrgDataFlag(H(c)) ? 1 : 0); }},
    {36, "s", GetErrorBars},
    {37, "", [](ScriptCall& c) -> intptr_t {
       double a = 1, b = 0, e = 1, f = 0;
       XY_GetScaleValues(H(c), &a, &b, &e, &f);
       return Row(c, {a, b, e, f});
     }},
};

// ---------------------------------------------------------------- set

// Configuration edits: undo kind 5 (or another) first, then the change
// written back. `change` checks and changes a copy; false refuses.
template <class F>
intptr_t Edit(ScriptCall& c, int undoKind, F change) {
  XYCONFIG2 k = Config(c);
  if (!change(k)) return 0;
  D(c)->SaveUndoState(undoKind, 0);
  XY_SetConfig(H(c), k);
  return 1;
}

#define CFG(check, change)                                         \
  [](ScriptCall& c) -> intptr_t {                                  \
    return Edit(c, 5, [&](XYCONFIG2& k) -> bool {                  \
      const double v = Arg(c, 1);                                  \
      (void)v;                                                     \
      if (!(check)) return false;                                  \
      change;                                                      \
      return true;                                                 \
    });                                                            \
  }

int32_t SetBit(int32_t word, int32_t bit, bool on) { return on ? word | bit : word & ~bit; }

template <class T>
T* StyleArg(ScriptCall& c, int k, const char* type) {
  const double h = Arg(c, k);
  if (!(h >= 1 && h <= 2147483647.0)) return nullptr;
  return static_cast<T*>(objreg_lookup_typed(int(h), type));
}
G_LINESTYLE* PenArg(ScriptCall& c) { return StyleArg<G_LINESTYLE>(c, 1, "OBJ_PEN"); }
G_HATCHSTYLE* HatchArg(ScriptCall& c) { return StyleArg<G_HATCHSTYLE>(c, 1, "OBJ_HATCH"); }
G_MARKERSTYLE* MarkerArg(ScriptCall& c) { return StyleArg<G_MARKERSTYLE>(c, 1, "OBJ_MARKER"); }

int64_t g_v;  // scratch of the range checks below (single-threaded)

// Ids 1 and 25: x, y, option and the one-dimensional switch.
bool PointArgs(ScriptCall& c, bool* oneD, int32_t* option, int32_t* n) {
  int64_t o, s;
  if (!TruncIn(Arg(c, 3), -2147483648.0, 2147483647.0, &o) || !TruncIn(Arg(c, 4), -2147483648.0, 2147483647.0, &s))
    return false;
  *oneD = s == 1;
  *option = int32_t(o);
  *n = SvCount(c.args[2]);
  // Both arrays are read for n points: x of another count is refused.
  if (!*oneD && SvCount(c.args[1]) != *n) return false;
  return *n >= 1;
}

// A change of the points and the rescaling it causes as one undo step.
struct DataStep {
  CUndoStack* stack = nullptr;
  explicit DataStep(diagram::CDataSet* d) {
    CDocPage* page = d->GetPage();
    if (page && page->GetUndoStack().Nesting() == 0) {
      stack = &page->GetUndoStack();
      stack->AppendStart(LoadResString(10040).c_str());
    }
  }
  ~DataStep() {
    if (stack) stack->AppendEnd();
  }
};

intptr_t SetNewData(ScriptCall& c) {
  bool oneD;
  int32_t option, n;
  if (!PointArgs(c, &oneD, &option, &n)) return 0;
  CZdxDoc* doc = D(c)->GetDocument();
  if (!doc) return 0;
  if (!EnsureDocumentStorage(doc)) return StorageRefused();
  DataStep step(D(c));
  D(c)->SaveUndoState(101, 0);
  const double* x = oneD ? nullptr : c.args[1].u.m.re;
  const double* y = c.args[2].u.m.re;
  uint32_t xid, yid;
  diagram::TakeStreamNumbers(doc, !oneD, &xid, &yid);
  if (!XY_SetNewData(H(c), x, y, n, doc->GetRootStorage(), xid, yid, GetBrenvikSettings().XYDataFormat(), option)) return 0;
  Rescale(D(c));
  return 1;
}

intptr_t AddData(ScriptCall& c) {
  bool oneD;
  int32_t option, n;
  if (!PointArgs(c, &oneD, &option, &n)) return 0;
  DataStep step(D(c));
  D(c)->SaveUndoState(101, 0);
  if (!XY_AddData(H(c), oneD ? nullptr : c.args[1].u.m.re, c.args[2].u.m.re, n, option)) return 0;
  Rescale(D(c));
  return 1;
}

intptr_t SetSelection(ScriptCall& c) {
  diagram::CDataSet* d = D(c);
  CDataSetList* list = d->GetOwner();
  CLayer* l = OwnerLayer(d);
  if (!list || !l || !l->GetPage()) return 0;
  const double v = Arg(c, 1);
  if (std::isnan(v)) return 0;
  if (v != 0) {
    if (CLayerList* layers = l->GetLayerList()) layers->Select(l, nullptr);
    list->SelectDataSet(d, nullptr, 0, 0);
  } else {
    list->DeselectDataSet(d, nullptr, 0, 0);
  }
  // An opened page starts with no dataset selected: nothing to save.
  SetStoredNothing();
  return 1;
}

intptr_t SetMinDelta(ScriptCall& c) {
  const Datum& a = c.args[1];
  if (SvCount(a) != 2) return 0;
  const double s = SvElem(a, 1), d = SvElem(a, 2);
  int64_t set;
  if (!std::isfinite(s) || !(d > 0 && std::isfinite(d)) || !TruncIn(Arg(c, 2), -1, 1, &set)) return 0;
  DataStep step(D(c));
  D(c)->SaveUndoState(5, 0);
  if (!XY_SetMinDelta(H(c), s, d, int32_t(set))) return 0;
  Rescale(D(c));
  return 1;
}

intptr_t SetBarWidth(ScriptCall& c) {
  return Edit(c, 5, [&](XYCONFIG2& k) -> bool {
    const Datum& a = c.args[1];
    if (SvCount(a) != 3) return false;
    const double w = SvElem(a, 1), real = SvElem(a, 2);
    int64_t mode;
    if (!std::isfinite(real) || !TruncIn(SvElem(a, 3), -2147483648.0, 2147483647.0, &mode)) return false;
    int64_t units;
    if (mode == 1 || mode == 8) {
      if (!TruncIn(w * 10, 0, 65535, &units)) return false;
      k.barWidthAbsolute = uint16_t(units);
    } else {
      if (!TruncIn(w * 100, 0, 65535, &units)) return false;
      k.barWidthRelative = uint16_t(units);
    }
    k.barOffset = real;
    k.barFlags = int16_t(mode ? k.barFlags | 8 : k.barFlags & ~8);
    return true;
  });
}

intptr_t SetErrorBars(ScriptCall& c) {
  return Edit(c, 5, [&](XYCONFIG2& k) -> bool {
    const Datum& a = c.args[2];
    if (SvCount(a) != 5) return false;
    const double h = SvElem(a, 1);
    auto* pen = h >= 1 && h <= 2147483647.0 ? static_cast<G_LINESTYLE*>(objreg_lookup_typed(int(h), "OBJ_PEN"))
                                            : nullptr;
    int64_t first, cap, second;
    const double value = SvElem(a, 4);
    if (!pen || !TruncIn(SvElem(a, 2), -32768, 32767, &first) || !TruncIn(SvElem(a, 3) * 100, -32768, 32767, &cap) ||
        !TruncIn(SvElem(a, 5), -32768, 32767, &second) || !std::isfinite(value))
      return false;
    XYERRORBAR& e = x_ascii_casecmp(Text(c, 1).c_str(), "X") == 0 ? k.xError : k.yError;
    e.line = *pen;
    e.capLineWidth = int16_t(first);
    e.capWidth = int16_t(cap);
    e.value = value;
    e.flags = int16_t(second);
    return true;
  });
}

intptr_t SetScaleValues(ScriptCall& c) {
  const Datum& a = c.args[1];
  if (SvCount(a) != 4) return 0;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = SvElem(a, i + 1);
    if (!std::isfinite(v[i])) return 0;
  }
  if (v[0] == 0 || v[2] == 0) return 0;
  D(c)->SaveUndoState(5, 0);
  return XY_SetScaleValues(H(c), v[0], v[1], v[2], v[3]);
}

// Library switches: undo kind 101 (or none) first; 1 once set. The
// library answers the flag set (the external data, the symbols at the
// unfiltered points) or the previous one (the set read): a 0 there would
// read as a refusal of a change that was made. The set read is 0 (the
// current set), 1 (the unfiltered) or 2 (the external); other values are
// refused and change nothing.
template <int32_t (*F)(DATASETHANDLE, int32_t), int kUndo, int64_t kLow, int64_t kHigh>
intptr_t Switch(ScriptCall& c) {
  int64_t v;
  if (!TruncIn(Arg(c, 1), double(kLow), double(kHigh), &v)) return 0;
  if (kUndo) D(c)->SaveUndoState(kUndo, 0);
  F(H(c), int32_t(v));
  return 1;
}

const ScriptMethod kXYSet[] = {
    {1, "rrnn", SetNewData},
    {2, "n", [](ScriptCall& c) -> intptr_t {
       return Edit(c, 102, [&](XYCONFIG2& k) {
         G_LINESTYLE* p = PenArg(c);
         if (p) k.curveLine = *p;
         return p != nullptr;
       });
     }},
    {3, "n", CFG(!std::isnan(v), k.displayFlags = SetBit(k.displayFlags, XY_SHOW_LINE, v != 0))},
    {4, "n", CFG(MarkerArg(c), k.symbol = *MarkerArg(c))},
    {5, "n", CFG(!std::isnan(v), k.displayFlags = SetBit(k.displayFlags, XY_SHOW_SYMBOLS, v != 0))},
    {6, "r", CFG(SvReadColor(c.args[1], &k.fillColor), (void)0)},
    {7, "n", CFG(!std::isnan(v), k.displayFlags = SetBit(k.displayFlags, XY_SHOW_FILL, v != 0))},
    {8, "n", CFG(!std::isnan(v), k.fillMode = v != 0 ? 1 : 0)},
    {10, "n", CFG(!std::isnan(v), k.hatchBoxMode = v != 0 ? 1 : 0)},
    {11, "n", CFG(std::isfinite(v), k.yBase = v)},
    {12, "n", SetSelection},
    {13, "rn", SetMinDelta},
    {14, "n", CFG(PenArg(c), k.dropLine = *PenArg(c))},
    {15, "n", CFG(!std::isnan(v), k.displayFlags = SetBit(k.displayFlags, XY_SHOW_DROPLINES, v != 0))},
    {16, "n", CFG(HatchArg(c), k.curveHatch = *HatchArg(c))},
    {17, "n", CFG(!std::isnan(v), k.displayFlags = SetBit(k.displayFlags, XY_SHOW_HATCH, v != 0))},
    {18, "n", CFG(!std::isnan(v), k.displayFlags = SetBit(k.displayFlags, XY_SHOW_BARS, v != 0))},
    {19, "n", CFG(HatchArg(c), k.barHatch = *HatchArg(c))},
    {20, "n", CFG(PenArg(c), k.barEdgeLine = *PenArg(c))},
    {21, "r", SetBarWidth},
    {22, "r", CFG(SvReadColor(c.args[1], &k.barFillColor), (void)0)},
    {23, "n", CFG(TruncIn(v, -32768, 65535, &g_v), k.barFlags = int16_t(uint16_t(g_v)))},
    {24, "n", CFG(TruncIn(v, -2147483648.0, 2147483647.0, &g_v), k.displayFlags = int32_t(g_v & 0xFFFF))},
    {25, "rrnn", AddData},
    {26, "n", CFG(TruncIn(v, -2147483648.0, 2147483647.0, &g_v), k.symbolInterval = int32_t(g_v))},
    {27, "n", Switch<XY_UseExtData, 101, -2147483648LL, 2147483647LL>},
    // Which point set the points are read from: an opened dataset reads its
    // current one, so the switch is no change a save keeps.
    {28, "n", [](ScriptCall& c) {
       const intptr_t r = Switch<XY_SetGetOrgDataFlag, 0, 0, 2>(c);
       if (r) SetStoredNothing();
       return r;
     }},
    {29, "n", Switch<XY_UseMarkerOrgData, 101, -2147483648LL, 2147483647LL>},
    {30, "sr", SetErrorBars},
    {31, "r", SetScaleValues},
};

#undef XY
#undef CFG

// ---------------------------------------------------------------- common ids

CMapList* Maps(diagram::CDataSet* d) { return d->GetMapList(); }

}  // namespace

namespace diagram {

intptr_t DataSetCommonGet(CDataSet* d, int id, Datum* args, ObjStatus* st) {
  ScriptCall c{d, args, st, -1};
  switch (id) {
    case 200: case 201: case 202: case 1001: case 1002: case 1003:
      if (st->nargs != 0) return Fail(st, QL_E_NARGS);
      break;
    case 300: {
      if (!CheckScriptArgs("s", args, st)) return 0;
      CMapList* maps = Maps(d);
      return Num(c, maps ? maps->Get(Text(c, 1), d) : 0);
    }
    case 301: {
      if (!CheckScriptArgs("", args, st)) return 0;
      CMapList* maps = Maps(d);
      std::vector<std::string> names = maps ? maps->Names() : std::vector<std::string>();
      if (names.empty()) names.push_back("");
      return Strings(c, names);
    }
    default: return 0;
  }
  CDataSetList* list = d->GetOwner();
  switch (id) {
    case 200: return Str(c, d->GetLegendText());
    case 201: return Str(c, d->GetInfoText());
    case 202: return Num(c, (d->flags & DS_HIDDEN) ? 0 : 1);
    case 1001: return Num(c, OwnerLayer(d) ? OwnerLayer(d)->GetHandle() : 0);
    case 1002:
    case 1003: {
      // A get that moves the dataset: the document changes as by a set.
      const int moved = list && OwnerLayer(d) ? (id == 1002 ? list->OneLayerUp(d) : list->OneLayerDown(d)) : 0;
      if (moved)
        if (CDocPage* page = d->GetPage()) page->SetModifiedFlag(1);
      return Num(c, moved);
    }
  }
  return 0;
}

intptr_t DataSetCommonSet(CDataSet* d, int id, Datum* args, ObjStatus* st) {
  ScriptCall c{d, args, st, -1};
  switch (id) {
    case 200:
    case 201:
      if (!CheckScriptArgs("s", args, st)) return 0;
      if (!StorableOrRefused(st, Text(c, 1), kDataSetTextSeparator)) return 0;
      d->SaveUndoState(id, 0);
      return id == 200 ? d->SetLegendText(Text(c, 1)) : d->SetInfoText(Text(c, 1));
    case 202: {
      if (!CheckScriptArgs("n", args, st)) return 0;
      const double v = Arg(c, 1);
      if (std::isnan(v)) return 0;
      d->SaveUndoState(6, 0);
      if (std::trunc(v) == 0) {
        if (d->GetOwner() && d->GetPage()) d->GetOwner()->DeselectDataSet(d, nullptr, 0, 0);
        d->flags |= DS_HIDDEN;
      } else {
        d->flags &= uint16_t(~DS_HIDDEN);
      }
      return 1;
    }
    case 300: {
      if (!CheckScriptArgs("ns", args, st)) return 0;
      CMapList* maps = Maps(d);
      int64_t h;
      if (!maps || !TruncIn(Arg(c, 1), 0, 2147483647.0, &h)) return 0;
      return maps->Attach(Text(c, 2), int(h), d);
    }
    case 301: {
      if (!CheckScriptArgs("s", args, st)) return 0;
      CMapList* maps = Maps(d);
      if (!maps) return 0;
      return maps->Remove(Text(c, 1));
    }
    default: return 0;
  }
}

}  // namespace diagram

namespace {

bool Run(const ScriptMethod* table, size_t count, diagram::CDataSet* d, int id, Datum* args, ObjStatus* st,
         intptr_t* out) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].id != id) continue;
    *out = 0;
    if (!CheckScriptArgs(table[i].forms, args, st)) return true;
    ScriptCall c{d, args, st, -1};
    *out = table[i].handler(c);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- creation

bool AnyFinite(const double* v, int32_t n) {
  for (int32_t i = 1; i <= n; ++i)
    if (std::isfinite(v[i])) return true;
  return false;
}

// A two-dimensional dataset whose points are written into the document's
// storage as they are read from x and y: the same streams, numbers,
// configuration and ranges as CreateData followed by MoveDataToStorage
// give (x holds a finite value, so that its order is decided as there).
bool CreateInDocument(diagram::CXYDataSet* ds, CZdxDoc* doc, const std::string& text, const double* x,
                      const double* y, int32_t count) {
  XYCONFIG2 cfg = GetBrenvikSettings().xy2d;
  uint32_t xid, yid;
  diagram::TakeStreamNumbers(doc, cfg.xValuesFlag != 0, &xid, &yid);
  if (!ds->CreateLinked(text.c_str(), xid ? x : nullptr, y, count, doc->GetRootStorage(), xid, yid,
                        GetBrenvikSettings().XYDataFormat(), 0))
    return false;
  // Streamed x values mark the set as one of given x.
  if (xid) cfg.xValuesFlag = 1;
  XY_SetConfig(ds->LibraryHandle(), cfg);
  return true;
}

intptr_t Create(Datum* args, ObjStatus* st) {
  const int n = st->nargs;
  std::string text;
  if (!DataSetCreationArgs(args, st, 2, 4, &text)) return 0;
  CZdxDoc* doc = nullptr;
  if (n == 4) {
    const double h = SvCount(args[4]) >= 1 ? SvElem(args[4], 1) : NAN;
    if (!(h >= 1 && h <= 2147483647.0)) return 0;
    doc = static_cast<CZdxDoc*>(objreg_lookup_typed(int(h), "OBJ_DOCUMENT"));
    if (!doc) return 0;
    // No storage to be had (a temporary folder that is missing or full).
    if (!EnsureDocumentStorage(doc)) return StorageRefused();
  }
  // Four arguments with x a single 0 make a one-dimensional dataset too.
  const bool oneD = n == 2 || (n == 4 && SvCount(args[2]) == 1 && SvElem(args[2], 1) == 0);
  const Datum& y = args[n == 2 ? 2 : 3];
  const int32_t count = SvCount(y);
  if (count < 1) return 0;
  if (!oneD && SvCount(args[2]) != count) return 0;
  auto* ds = new diagram::CXYDataSet();
  const double* x = oneD ? nullptr : args[2].u.m.re;
  if (doc && x && AnyFinite(x, count)) {
    // Made in a document: the points go straight into its streams, as a
    // dataset made in memory and then moved there would have them, without
    // a copy of their own in memory on the way.
    if (!CreateInDocument(ds, doc, text, x, y.u.m.re, count)) {
      x_log_error(x_said("Data: the points of a dataset cannot be written to the document's storage"));
      ds->Release();
      return 0;
    }
    ds->SetLegendText(text);
    return ds->GetHandle();
  }
  if (!ds->CreateData(text.c_str(), x, y.u.m.re, count, GetBrenvikSettings().XYDataFormat())) {
    ds->Release();
    return 0;
  }
  ds->SetLegendText(text);
  if (!(n == 4 && oneD)) {
    // The options' default appearance of one- or two-dimensional datasets.
    // The configuration first: it tells the points in memory that their x
    // are generated, which the start and step then make.
    const XYCONFIG2 cfg = oneD ? GetBrenvikSettings().xy1d : GetBrenvikSettings().xy2d;
    XY_SetConfig(ds->LibraryHandle(), cfg);
    if (oneD) XY_SetMinDelta(ds->LibraryHandle(), cfg.xStart, cfg.xStep, 0);
  }
  if (doc && !ds->MoveDataToStorage(doc)) {
    ds->Release();
    return StorageRefused();
  }
  return ds->GetHandle();
}

}  // namespace

namespace diagram {

int DataSetCreationArgs(Datum* args, ObjStatus* st, int least, int most, std::string* text) {
  const int n = st->nargs;
  if (n < least || n > most) return Fail(st, QL_E_NARGS), 0;
  if (!SvIsString(args[1])) return Fail(st, QL_E_ARGTYPE), 0;
  if (args[1].u.m.count != 1) return Fail(st, QL_E_ARGFORMAT), 0;
  for (int k = 2; k <= n; ++k)
    if (!SvIsReal(args[k])) return Fail(st, QL_E_ARGTYPE), 0;
  *text = args[1].u.m.str[1] ? args[1].u.m.str[1] : "";
  // The text becomes the info and the legend text.
  return StorableOrRefused(st, *text, kDataSetTextSeparator) ? 1 : 0;
}

intptr_t DataSetScriptDestroy(CDataSet* d) {
  if (CDataSetList* list = d->GetOwner()) {
    if (std::find(list->Items().begin(), list->Items().end(), d) != list->Items().end()) {
      // The removal and the rescaling it causes are one undo step.
      CDocPage* page = d->GetPage();
      const bool group = page && page->GetUndoStack().Nesting() == 0;
      if (group) page->GetUndoStack().AppendStart("Delete Dataset");
      list->RemoveDataSet(d);
      if (group) page->GetUndoStack().AppendEnd();
      if (CLayer* l = list->GetOwner()) LayoutLayer(l);
      // The document changes with its diagram, as by a set.
      if (page) page->SetModifiedFlag(1);
      return 1;
    }
  }
  d->Release();
  return 1;
}

}  // namespace diagram

namespace {

intptr_t Rename(diagram::CDataSet* d, Datum* args, ObjStatus* st) {
  std::string name;
  if (st->nargs >= 1 && SvIsString(args[1]) && args[1].u.m.count >= 1 && args[1].u.m.str[1]) name = args[1].u.m.str[1];
  // The name is stored in front of the legend and the info text; refused,
  // the dataset keeps its old name, in a diagram or not.
  if (!StorableOrRefused(st, name, kDataSetTextSeparator)) return 0;
  CDataSetList* list = d->GetOwner();
  if (!list) return 0;
  CLayer* l = list->GetOwner();
  if (l && l->GetPage() && l->GetPage()->GetLayerList()) {
    list->MakeUniqueName(name, d);
    // Undo kind 7 keeps the old name ("Edit Data" on the page's stack).
    if (name != d->GetObjectName()) d->SaveUndoState(7, 0);
    d->SetObjectName(name);
  }
  if (l && l->GetPage()) l->GetPage()->SetModifiedFlag(1);
  return 1;
}

}  // namespace

namespace diagram {
const ScriptMethod* XYGetTable(int* count) {
  *count = int(std::size(kXYGet));
  return kXYGet;
}
const ScriptMethod* XYSetTable(int* count) {
  *count = int(std::size(kXYSet));
  return kXYSet;
}
}  // namespace diagram

intptr_t ObjXYDataSetCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* d = static_cast<diagram::CXYDataSet*>(object);
  intptr_t r = 0;
  switch (message) {
    case OBJ_MSG_CREATE: return Create(args, st);
    case OBJ_MSG_DESTROY: return DataSetScriptDestroy(d);
    case OBJ_MSG_FIRST_CHILD:
    case OBJ_MSG_NEXT_CHILD: return 0;
    case OBJ_MSG_GET:
      if (Run(kXYGet, std::size(kXYGet), d, method, args, st, &r)) return r;
      return DataSetCommonGet(d, method, args, st);
    case OBJ_MSG_SET:
      return MarkedSet(d->GetPage(), st, [&] {
        if (Run(kXYSet, std::size(kXYSet), d, method, args, st, &r)) return r;
        return DataSetCommonSet(d, method, args, st);
      });
    case OBJ_MSG_NAME_CHANGED: return Rename(d, args, st);
    default: return 0;
  }
}

int RegisterDiagramScriptTypes() {
  int ok = objreg_register_type(OBJ_LAYER, "OBJ_LAYER", ObjLayerCallback);
  ok &= objreg_register_type(OBJ_XYDATASET, "OBJ_XYDATASET", ObjXYDataSetCallback);
  return ok;
}
