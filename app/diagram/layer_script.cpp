// The OBJ_LAYER script object: creation and copies, destruction, the child
// walk, renaming, and the get and set methods as two tables of rows (id,
// argument forms, handler).
#include <strings.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "blocks/group_block.h"
#include "blocks/picture_block.h"
#include "blocks/style_objects.h"
#include "model/brenvik_settings.h"
#include "model/date_formats.h"
#include "model/shell_services.h"
#include "axis_list.h"
#include "data_cursor.h"
#include "dataset.h"
#include "diagram_script.h"
#include "diagram_script_util.h"
#include "duv2a/duv2a.h"
#include "layer.h"
#include "layer_list.h"
#include "stored_texts.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/axis_titles.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/page_view.h"
#include "model/text_block.h"
#include "model/set_marks.h"
#include "storage/cfb.h"
#include "xlib/x_ascii.h"
#include "xlib/x_crossing.h"
#include "zd_doc/zd_doc.h"

namespace diagram {

// ---------------------------------------------------------------- argument forms

int CheckScriptArgs(const char* forms, Datum* args, ObjStatus* st) {
  if (std::strcmp(forms, "*") == 0) return 1;
  const int n = st->nargs;
  const char* alt = forms;
  while (true) {
    const char* end = std::strchr(alt, '|');
    const int len = end ? int(end - alt) : int(std::strlen(alt));
    if (len == n) {
      for (int k = 1; k <= n; ++k) {
        const Datum& d = args[k];
        switch (alt[k - 1]) {
          case 'a':
          case 'S':
            if (!SvIsString(d)) return Fail(st, QL_E_ARGTYPE), 0;
            break;
          case 'A':
          case 's':
            if (!SvIsString(d)) return Fail(st, QL_E_ARGTYPE), 0;
            if (d.u.m.count != 1) return Fail(st, QL_E_ARGFORMAT), 0;
            break;
          case 'n':
            if (!SvIsReal(d)) return Fail(st, QL_E_ARGTYPE), 0;
            if (SvCount(d) != 1) return Fail(st, QL_E_ARGFORMAT), 0;
            break;
          case 'r':
            if (!SvIsReal(d)) return Fail(st, QL_E_ARGTYPE), 0;
            break;
          case 'x':
            if (!SvIsReal(d) && !SvIsString(d)) return Fail(st, QL_E_ARGTYPE), 0;
            if ((SvIsReal(d) ? SvCount(d) : d.u.m.count) != 1) return Fail(st, QL_E_ARGFORMAT), 0;
            break;
          default: break;
        }
      }
      return 1;
    }
    if (!end) break;
    alt = end + 1;
  }
  return Fail(st, QL_E_NARGS), 0;
}

// The axis an axis-name argument names: 0, 1, 2, or -1.
static int AxisOf(const Datum& d) {
  if (!SvIsString(d) || d.u.m.count < 1 || !d.u.m.str[1]) return -1;
  const char* s = d.u.m.str[1];
  if (x_ascii_casecmp(s, "X") == 0) return 0;
  if (x_ascii_casecmp(s, "Y") == 0) return 1;
  if (x_ascii_casecmp(s, "Z") == 0) return 2;
  return -1;
}

// The first letter of the form that a call of n arguments takes ("|A|An"
// with one argument: 'A'), or 0 when no form has n letters.
static char FormLead(const char* forms, int n) {
  for (const char* alt = forms;;) {
    const char* end = std::strchr(alt, '|');
    const int len = end ? int(end - alt) : int(std::strlen(alt));
    if (len == n) return n > 0 ? alt[0] : 0;
    if (!end) return 0;
    alt = end + 1;
  }
}

// Runs the row of the table for the id: arguments checked, the axis found.
// False when the table has no row for the id.
static bool Dispatch(const ScriptMethod* table, int count, void* object, int id, Datum* args, ObjStatus* st,
                     intptr_t* result) {
  for (int i = 0; i < count; ++i) {
    if (table[i].id != id) continue;
    *result = 0;
    if (!CheckScriptArgs(table[i].forms, args, st)) return true;
    ScriptCall c{object, args, st, -1};
    // The axis name leads the form the call took, not only the first one:
    // id 22 takes nothing, an axis, or an axis and a count.
    const char f = FormLead(table[i].forms, st->nargs);
    if ((f == 'a' || f == 'A') && st->nargs >= 1) c.axis = AxisOf(args[1]);
    *result = table[i].handler(c);
    return true;
  }
  return false;
}

}  // namespace diagram

using namespace diagram;

void LayoutLayer(CLayer* layer) {
  if (!layer || !layer->GetPage()) return;
  GdiImageDC image(16, 16, 96);
  image.SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = layer->GetGraphics();
  const bool own = !gc;
  if (own) gc = layer->SetupGraphics(&image);
  layer->RecalcLayout();
  if (own) layer->ReleaseGraphics();
}

// Lays the layer out again after a set: measured as in LayoutLayer on a
// page, so that the rectangles read back (gets 21 and 62) are those the
// desktop shows; a layer on no page only computes what needs no measuring.
static void Relayout(CLayer* layer) {
  if (layer && layer->GetPage()) LayoutLayer(layer);
  else if (layer) layer->RecalcLayout();
}

int EnsureDocumentStorage(CZdxDoc* doc) {
  if (!doc) return 0;
  if (doc->GetRootStorage()) return 1;
  const char* dir = getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kvdocXXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) return 0;
  close(fd);
  stg::StoragePtr root;
  const stg::Result r =
      stg::create_file(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_TRANSACTED, 512, &root);
  // Never committed, the file keeps no bytes of its own: its name can go now.
  unlink(name.c_str());
  if (!stg::succeeded(r)) return 0;
  doc->SetRootStorage(root);
  return 1;
}

// ---------------------------------------------------------------- layer helpers

namespace {

CLayer* L(ScriptCall& c) { return static_cast<CLayer*>(c.object); }

bool BlocksOnly(CLayer* l) { return (l->BlockPart().m_attributes & 0x200) != 0; }

CAxisData* Data(ScriptCall& c) { return L(c)->AxisData(c.axis); }
CAxisConfig& Config(ScriptCall& c) { return L(c)->Config(c.axis); }

CTextBlock* Title(CLayer* l, int axis) {
  CAxisList& a = l->GetAxisList();
  switch (axis) {
    case 0: return reinterpret_cast<CTextBlock*>(a.GetXTitle());
    case 1: return reinterpret_cast<CTextBlock*>(a.GetYTitle());
    case 2: return reinterpret_cast<CTextBlock*>(a.GetZTitle());
    default: return nullptr;
  }
}

int ScaleTypeOf(uint16_t f) {
  if (f & AXIS_LOG) return 1;
  if (f & AXIS_SQUARE) return 2;
  if (f & AXIS_DATE) return 3;
  return 0;
}

intptr_t Flag(ScriptCall& c, unsigned word, unsigned bit) { return Num(c, (word & bit) ? 1 : 0); }

intptr_t Pen(ScriptCall& c, const G_LINESTYLE& p) { return HandleResult(c, NewPenHandle(p)); }

intptr_t Font(ScriptCall& c, const G_TEXTSTYLE& f) { return HandleResult(c, NewFontHandle(f)); }

std::vector<double> Handles(const std::list<diagram::CDataSet*>& items) {
  std::vector<double> v;
  for (diagram::CDataSet* d : items) v.push_back(d->GetHandle());
  return v;
}

intptr_t HandlesOrNothing(ScriptCall& c, const std::vector<double>& v) { return v.empty() ? 0 : Row(c, v); }

// The layers of the page's list, top of the z-order first.
// The layer list of the layer's page (null without a page).
CLayerList* ListOf(CLayer* l) {
  return l->GetLayerList() ? l->GetLayerList() : l->GetPage() ? l->GetPage()->GetLayerList() : nullptr;
}

std::vector<CLayer*> TopDown(CLayer* l) {
  std::vector<CLayer*> out;
  CLayerList* list = ListOf(l);
  if (!list) return out;
  out.assign(list->Layers().rbegin(), list->Layers().rend());
  return out;
}

// Whether the layer links its x (0) or y (1) axis to another layer's data.
bool Links(const CLayer* l, int axis) { return (axis == 0 ? l->xLinkLayer : l->yLinkLayer) != nullptr; }

// The axis undo of an axis's scale data ("Edit Axis Scaling"; nothing
// without a page).
void AxisUndo(CLayer* l, int axis) {
  if (l->GetPage()) l->AxisData(axis)->SaveUndoState(4, 0);
}

// One of the layer's own undo kinds (nothing without a page).
void LayerUndo(CLayer* l, int kind) {
  if (l->GetPage()) l->SaveUndoState(kind, 0);
}

void TitleUndo(CTextBlock* t, CLayer* l) {
  if (l->GetPage()) t->SaveUndoState(4, 0);
}

// ---------------------------------------------------------------- get handlers

// The window that shows the layer's page, or null (headless, or no window
// yet): the data cursor runs there.
CZdxView* ViewOf(CLayer* l) { return l->GetPage() ? l->GetPage()->m_view : nullptr; }

intptr_t GetCursorPens(ScriptCall& c) {
  GdiPen p[2];
  LayerCursorGet75(L(c), &p[0], &p[1]);
  int h[2];
  for (int k = 0; k < 2; ++k) h[k] = NewPenHandle(G_LINESTYLE{int32_t(p[k].style), p[k].width, p[k].color});
  if (!h[0] || !h[1]) return Fail(c.status, QL_E_NOMEM);
  return Row(c, {double(h[0]), double(h[1])});
}

intptr_t GetCursorState(ScriptCall& c) {
  double s[3][3];
  if (!LayerCursorGet76(L(c), s)) return 0;
  std::vector<double> v;
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) v.push_back(s[row][col]);
  return Matrix(c, 3, 3, v);
}

// The value window's cells, row by row as the window shows them; "" when
// the cursor is off or has no window.
intptr_t GetCursorValues(ScriptCall& c) {
  const std::vector<std::vector<std::string>> rows = LayerCursorGet95(L(c));
  size_t cols = 0;
  for (const auto& r : rows) cols = std::max(cols, r.size());
  if (rows.empty() || cols == 0) return Str(c, "");
  Datum* r = CreateStringMatrix(int32_t(rows.size()), int32_t(cols));
  if (!r) return Fail(c.status, QL_E_NOMEM);
  for (size_t col = 0; col < cols; ++col)
    for (size_t row = 0; row < rows.size(); ++row)
      r[1].u.m.str[col * rows.size() + row + 1] =
          ql_StrDup(col < rows[row].size() ? rows[row][col].c_str() : "");
  return AsResult(r);
}

intptr_t GetBoundingRect(ScriptCall& c) {
  GdiRectL r;
  int64_t part = 0;
  if (c.status->nargs == 1 && !TruncIn(Arg(c, 1), -2147483648.0, 2147483647.0, &part)) part = 0;
  if (part == 0) {
    r = L(c)->GetArea();
  } else {
    const GdiRect lr = L(c)->GetRect();
    r = {lr.left, lr.top, lr.right, lr.bottom};
  }
  return Row(c, {r.left * 0.01, r.top * 0.01, (r.right - r.left) * 0.01, (r.bottom - r.top) * 0.01});
}

intptr_t GetSharing(ScriptCall& c) {
  CLayer* l = L(c);
  if (c.axis == 2) return Num(c, 0);
  if (c.axis < 0 || !l->GetPage()) return Num(c, 0);
  CAxisData* mine = l->AxisData(c.axis);
  std::vector<CLayer*> sharing;
  CLayer* owner = nullptr;
  for (CLayer* o : TopDown(l)) {
    if (o->AxisData(c.axis) != mine) continue;
    sharing.push_back(o);
    if (!Links(o, c.axis)) owner = o;
  }
  if (sharing.empty()) return Num(c, 0);
  if (sharing.size() == 1) return Num(c, l->GetHandle());
  std::vector<double> v;
  if (owner) v.push_back(owner->GetHandle());
  for (CLayer* o : sharing)
    if (o != owner) v.push_back(o->GetHandle());
  return Row(c, v);
}

intptr_t GetConvert(ScriptCall& c, bool toPage) {
  CLayer* l = L(c);
  const Datum& x = c.args[1];
  const Datum& y = c.args[2];
  if (SvCount(x) != SvCount(y)) return 0;
  CDocPage* page = l->GetPage();
  if (!page) return 0;
  GdiImageDC image(16, 16, 72);
  GdiDC* dc = &image;
  HANDL gc = l->SetupGraphics(dc);
  intptr_t out = 0;
  if (gc) {
    const int n = SvCount(x);
    std::vector<double> v(size_t(2 * n));
    for (int i = 0; i < n; ++i) {
      if (toPage) {
        GdiPoint p{0, 0};
        G_WCtoLC(gc, SvElem(x, i + 1), SvElem(y, i + 1), &p);
        v[size_t(i)] = p.x * 0.01;
        v[size_t(n + i)] = p.y * 0.01;
      } else {
        auto away = [](double d) { return d < 0 ? std::ceil(d - 0.5) : std::floor(d + 0.5); };
        const double lx = away(SvElem(x, i + 1) * 100), ly = away(SvElem(y, i + 1) * 100);
        double wx = 0, wy = 0;
        if (std::fabs(lx) < 2e9 && std::fabs(ly) < 2e9) G_LCtoWC(gc, int32_t(lx), int32_t(ly), &wx, &wy);
        v[size_t(i)] = wx;
        v[size_t(n + i)] = wy;
      }
    }
    out = Matrix(c, n, 2, v);
  }
  l->ReleaseGraphics();
  return out;
}

intptr_t GetRange(ScriptCall& c) {
  if (c.axis < 0) return 0;
  const AXISRANGE& r = Data(c)->range;
  std::vector<double> v{r.minimum, r.maximum, r.step};
  if ((r.flags & AXIS_DATE) && !(r.flags & (AXIS_LOG | AXIS_SQUARE))) {
    int unit = 6;
    const uint16_t bits[6] = {AXIS_SECONDS, AXIS_MINUTES, AXIS_HOURS, AXIS_DAYS, AXIS_MONTHS, AXIS_YEARS};
    for (int i = 0; i < 6; ++i)
      if (r.flags & bits[i]) {
        unit = i + 1;
        break;
      }
    v.push_back(unit);
  }
  return Row(c, v);
}

intptr_t GetTitleRect(ScriptCall& c) {
  CTextBlock* t = c.axis == 0 || c.axis == 1 ? Title(L(c), c.axis) : nullptr;
  if (!t) return Row(c, {0, 0, 0, 0});
  const GdiRectL r = t->GetRect();
  return Row(c, {r.left * 0.01, r.top * 0.01, (r.right - r.left) * 0.01, (r.bottom - r.top) * 0.01});
}

intptr_t GetTitleCopy(ScriptCall& c) {
  CTextBlock* t = Title(L(c), c.axis);
  if (!t) return 0;
  auto* copy = new CTextBlock(*t);
  return HandleResult(c, copy->GetHandle());
}

// Id 63: a picture block read from a block file joins the layer.
intptr_t GetPicture(ScriptCall& c) {
  CLayer* l = L(c);
  // The block file's name through the door of file names, before anything
  // else: a name that lost a character is refused whether or not the layer
  // is on a page.
  const auto file = xtext::name_for("ObjGet", xtext::ScriptText::of_bytes(Text(c, 1)));
  if (!file) return Num(c, 0);
  CZdxDoc* doc = l->GetPage() ? l->GetPage()->GetDocument() : nullptr;
  if (!doc) return Num(c, 0);
  auto* b = new CMetaBlock(doc);
  if (!b->LoadFromFile(doc, file->utf8())) {
    b->Release();
    return Num(c, 0);
  }
  b->SetOwner(l);
  l->GetBlockList().AddItem(b);
  return Num(c, b->GetHandle());
}

#define AX(...) [](ScriptCall& c) -> intptr_t { if (c.axis < 0) return 0; return __VA_ARGS__; }
#define AXN(...) [](ScriptCall& c) -> intptr_t { if (c.axis < 0) return Num(c, 0); return __VA_ARGS__; }
#define LY(...) [](ScriptCall& c) -> intptr_t { CLayer* l = L(c); (void)l; return __VA_ARGS__; }

const ScriptMethod kLayerGet[] = {
    {14, "*", LY(Num(c, l->BlockPart().m_attributes & ~0x200u))},
    {20, "", LY(Num(c, BlocksOnly(l) ? 0 : 1))},
    {21, "|n", GetBoundingRect},
    {22, "", LY(HandlesOrNothing(c, Handles(l->DataSets().Items())))},
    {23, "", LY([&] {
       std::vector<double> v;
       for (CBlock* b : l->Blocks()) v.push_back(b->GetHandle());
       return HandlesOrNothing(c, v);
     }())},
    {24, "", LY(Num(c, l->DataSets().GetSelected() ? l->DataSets().GetSelected()->GetHandle() : 0))},
    {25, "", LY([&] {
       std::vector<double> v;
       for (CBlock* b : l->GetBlockList().GetSelection()) v.push_back(b->GetHandle());
       return HandlesOrNothing(c, v);
     }())},
    {63, "s", GetPicture},
    {64, "", LY(HandlesOrNothing(c, Handles(l->DataSets().Selection())))},
    {65, "", LY(Num(c, l->GetPage() ? l->GetPage()->GetHandle() : 0))},
    {93, "*", LY([&] {
       CLayer* m = l->GetPage() ? l->GetYAxisMaster() : nullptr;
       return Num(c, m ? m->GetHandle() : 0);
     }())},
    {1001, "", LY(Num(c, l->GetPage() ? l->GetPage()->GetHandle() : 0))},
    // Axis scale.
    {26, "a", AX([&] {
       std::vector<std::string> v;
       for (const CTickLabel& t : Data(c)->ticks) v.push_back(t.label);
       return Strings(c, v);
     }())},
    {28, "a", GetRange},
    {29, "a", AX(Num(c, ScaleTypeOf(Data(c)->range.flags)))},
    {47, "a", GetSharing},
    {66, "a", AX(Flag(c, Data(c)->range.flags, AXIS_DESCENDING))},
    {67, "A", AX(Num(c, Data(c)->range.tickMinimum))},
    {68, "A", AX(Num(c, Data(c)->range.tickMaximum))},
    {69, "A", AX(Flag(c, Data(c)->range.flags, AXIS_FIRST_SET))},
    {70, "A", AX(Flag(c, Data(c)->range.flags, AXIS_LAST_SET))},
    {77, "A", AX(Str(c, ScaleTypeOf(Data(c)->range.flags) == 3 ? GetDateFormats().GetFormat(Data(c)->range.precision)
                                                              : std::string()))},
    {85, "A", AX(Num(c, Data(c)->range.minorTicks))},
    {86, "A", AX(Num(c, Data(c)->range.precision))},
    {89, "A", AXN(Flag(c, Data(c)->range.flags, AXIS_AUTO))},
    {90, "A", AXN(Flag(c, Data(c)->range.flags, AXIS_FIXED_COUNT))},
    {91, "A", AXN(Num(c, Data(c)->range.intervalCount))},
    // Axis appearance.
    {34, "a", AX(Flag(c, Config(c).gridFlags, 4))},
    {35, "a", AX(Flag(c, Config(c).gridFlags, 8))},
    {36, "a", AX(Pen(c, Config(c).gridPens[2]))},
    {40, "a", AX(Font(c, Config(c).labelFormat))},
    {41, "a", AX(Num(c, Config(c).tickFlags))},
    {43, "a", AX(Num(c, Config(c).majorTickLength * 0.01))},
    {44, "a", AX(Num(c, Config(c).minorTickLength * 0.01))},
    {45, "a", AX(Num(c, Config(c).majorTickWidth))},
    {46, "a", AX(Num(c, Config(c).minorTickWidth))},
    {48, "a", AX(Flag(c, Config(c).gridFlags, 1))},
    {49, "a", AX(Flag(c, Config(c).gridFlags, 2))},
    {50, "a", AX(Pen(c, Config(c).gridPens[0]))},
    {51, "a", AX(Pen(c, Config(c).gridPens[1]))},
    {52, "a", AX(Flag(c, Config(c).parts, 2))},
    {53, "a", AX(Flag(c, Config(c).parts, 1))},
    {84, "A", AX(Num(c, Config(c).distance * 0.01))},
    {87, "a", AX(Pen(c, Config(c).linePen))},
    {88, "A", LY(Num(c, c.axis == 0 ? l->xAxisPos : c.axis == 1 ? l->yAxisPos : 0))},
    // Titles.
    {27, "a", AX(Str(c, Title(L(c), c.axis)->GetText()))},
    {38, "a", AX(Font(c, Title(L(c), c.axis)->m_format))},
    {62, "a", GetTitleRect},
    {71, "A", AX(Num(c, Title(L(c), c.axis)->m_worldX * 0.01))},
    {72, "A", AX(Num(c, (Title(L(c), c.axis)->m_state & TEXT_FIXED_DISTANCE) ? 1 : 0))},
    {78, "a", GetTitleCopy},
    // Coordinates.
    {54, "rr", [](ScriptCall& c) { return GetConvert(c, true); }},
    {55, "rr", [](ScriptCall& c) { return GetConvert(c, false); }},
    // Kind, 3D view and box.
    {56, "", LY(Num(c, l->kind == 0 ? 1 : 0))},
    {57, "", LY(Num(c, l->view.projection))},
    {58, "", LY(Row(c, {l->view.distance, l->view.elevation, l->view.rotation}))},
    {59, "", LY(Row(c, {l->box.value32[0] * 0.01, l->box.value32[1] * 0.01, l->box.value32[2] * 0.01}))},
    {60, "", LY(Flag(c, l->box.value16, 1))},
    {61, "", LY(Flag(c, l->box.value16, 2))},
    {83, "", LY(Num(c, l->kind))},
    {92, "", LY(Num(c, l->clipSides))},
    // Waterfall.
    {79, "", LY(Row(c, {l->waterfallWidth, l->waterfallHeight}))},
    {80, "", LY(Num(c, l->waterfallFlags))},
    {81, "", LY(Num(c, l->waterfallLabelMode))},
    {82, "", LY(Num(c, l->waterfallLabelStep))},
    // The data cursor.
    {73, "", LY(Num(c, LayerCursorGet73(l)))},
    {74, "", LY(Num(c, LayerCursorGet74(l)))},
    {75, "", GetCursorPens},
    {76, "", GetCursorState},
    {95, "", GetCursorValues},
};

// ---------------------------------------------------------------- set handlers

intptr_t Done(CLayer* l) {
  LayoutLayer(l);
  return 1;
}

// A layer rectangle in 0.1 mm; ids 2 and 3 bound it to +-62 cm.
intptr_t SetRectangle(ScriptCall& c, bool sized) {
  const Datum& a = c.args[1];
  if (SvCount(a) != 4) return Fail(c.status, QL_E_ARGTYPE);
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const double e = SvElem(a, i + 1);
    if (!std::isfinite(e)) return 0;
    v[i] = std::trunc(e * 100);
  }
  if (sized) {
    v[2] += v[0];
    v[3] += v[1];
  }
  for (double x : v)
    if (!(x >= -6200 && x <= 6200)) return 0;
  if (v[0] > v[2] || v[1] > v[3]) return 0;
  CLayer* l = L(c);
  LayerUndo(l, 3);
  l->SetRect({int(v[0]), int(v[1]), int(v[2]), int(v[3])});
  return Done(l);
}

intptr_t SetAddDataSets(ScriptCall& c) {
  CLayer* l = L(c);
  if (BlocksOnly(l)) return 0;
  if (l->GetPage()) EnsureDocumentStorage(l->GetPage()->GetDocument());
  int atTail = 1;
  if (c.status->nargs == 2) {
    int64_t t;
    if (!TruncIn(Arg(c, 2), -2147483648.0, 2147483647.0, &t)) return 0;
    atTail = t != 0;
  }
  const Datum& h = c.args[1];
  // The axes autoscale once, after the last dataset (also when one is
  // refused after others went in), not after each: adding n datasets at
  // once reads their ranges once.
  int added = 0;
  auto done = [&](int result) {
    if (added) l->AutoScaleAxes();
    // Those that went in before the refusal stay: a change to save.
    if (added && !result) SetChangedBeforeRefusal();
    return result;
  };
  for (int k = 1; k <= SvCount(h); ++k) {
    const int handle = SvHandle(h, k);
    if (!handle) return done(0);
    char type[OBJREG_TYPE_NAME_SIZE];
    objreg_get_type_name(handle, type, sizeof type);
    if ((std::strcmp(type, "OBJ_XYDATASET") != 0 && std::strcmp(type, "OBJ_XYZDATASET") != 0)) return done(0);
    auto* ds = static_cast<diagram::CDataSet*>(objreg_lookup(handle));
    if (!ds) return done(0);
    if (ds->flags & DS_PLACED_BY_SCRIPT) continue;
    // Refused when its points cannot go into the document's storage: the
    // script keeps its reference and learns of it.
    if (!l->DataSets().AddDataSet(ds, atTail, 0)) return done(0);
    ++added;
    ds->flags |= DS_PLACED_BY_SCRIPT;
    // The list took its own reference: the script's creation reference goes.
    // The addition left the dataset the only selected and the current one,
    // as an addition from the desktop does; of several added in one call the
    // last stays so.
    ds->Release();
  }
  return done(1);
}

intptr_t SetAddBlocks(ScriptCall& c) {
  CLayer* l = L(c);
  CBlockList& list = l->GetBlockList();
  list.DeselectAll(nullptr);
  const Datum& h = c.args[1];
  // Blocks that went in before one is refused stay: a change to save.
  bool added = false;
  auto refuse = [&] {
    if (added) SetChangedBeforeRefusal();
    return intptr_t(0);
  };
  for (int k = 1; k <= SvCount(h); ++k) {
    const int handle = SvHandle(h, k);
    if (!handle) return refuse();
    char type[OBJREG_TYPE_NAME_SIZE];
    objreg_get_type_name(handle, type, sizeof type);
    bool ok = false;
    for (const char* t : kGroupMemberTypes) ok |= std::strcmp(type, t) == 0;
    auto* b = ok ? static_cast<CBlock*>(objreg_lookup(handle)) : nullptr;
    if (!b) return refuse();
    // Only a free block comes in: one in a list or group stays there, and
    // a deleted one belongs to the undo steps that can bring it back.
    if (!b->HeldByScript()) continue;
    b->SetOwner(l);
    GdiRectL r = b->GetRect();
    const GdiRect lr = l->GetRect();
    if (r.left == r.right && r.top == r.bottom) {
      int w = 100, ht = 100;
      if (auto* t = dynamic_cast<CTextBlock*>(b)) {
        GdiImageDC image(16, 16, 72);
        HANDL gc = G_Create(&image, 0, 2100, 2970);
        if (gc) t->CalcTextRect(gc, &w, &ht);
        if (gc) G_Destroy(gc);
      }
      b->SetRect(lr.left, lr.bottom - ht, lr.left + w, lr.bottom);
    }
    list.AddItem(b);
    list.Deselect(b, nullptr);
    b->WorldToLogical();
    added = true;
  }
  return 1;
}

intptr_t SetMoveDataSets(ScriptCall& c) {
  CLayer* l = L(c);
  if (BlocksOnly(l)) return 0;
  int64_t t;
  if (!TruncIn(Arg(c, 2), -2147483648.0, 2147483647.0, &t)) return 0;
  std::vector<diagram::CDataSet*> take;
  const Datum& h = c.args[1];
  for (int k = 1; k <= SvCount(h); ++k) {
    const int handle = SvHandle(h, k);
    if (!handle) return 0;
    char type[OBJREG_TYPE_NAME_SIZE];
    objreg_get_type_name(handle, type, sizeof type);
    if (std::strcmp(type, "OBJ_XYDATASET") != 0 && std::strcmp(type, "OBJ_XYZDATASET") != 0) return 0;
    auto* ds = static_cast<diagram::CDataSet*>(objreg_lookup(handle));
    if (!ds) return 0;
    if (!(ds->flags & DS_PLACED_BY_SCRIPT)) continue;
    if (!ds->GetOwner() || ds->GetPage() != l->GetPage()) return 0;
    take.push_back(ds);
  }
  CUndoStack* stack = l->GetPage() ? &l->GetPage()->GetUndoStack() : nullptr;
  if (stack) stack->AppendStart("Edit Diagram");
  for (diagram::CDataSet* ds : take) {
    ds->AddRef();
    ds->GetOwner()->RemoveDataSet(ds);
    l->DataSets().AddDataSet(ds, t != 0);
    ds->Release();
  }
  Relayout(l);
  if (stack) stack->AppendEnd();
  return 1;
}

// The data range of one axis of the layer into the axis data; false when
// no dataset gives one.
bool DataRange(CLayer* l, int axis, double* lo, double* hi) {
  if (axis == 0) return l->DataSets().GetXRange(lo, hi) != 0;
  if (axis == 1) return l->DataSets().GetYRange(lo, hi) != 0;
  // z: the XYZ datasets' values (a surface from -0.4 to 2 fills its box)
  return axis == 2 && l->DataSets().GetZRange(lo, hi) != 0 && std::isfinite(*lo) && std::isfinite(*hi);
}

void RelayoutSharing(CLayer* l) {
  bool self = false;
  for (CLayer* o : TopDown(l)) {
    if (o->AxisData(0) == l->AxisData(0) || o->AxisData(1) == l->AxisData(1)) {
      Relayout(o);
      self |= o == l;
    }
  }
  if (!self) Relayout(l);
}

intptr_t SetAutoScale(ScriptCall& c) {
  CLayer* l = L(c);
  if (!l->GetPage()) return 0;
  const int n = c.status->nargs;
  int64_t labels = 0;
  if (n == 2) {
    const double v = Arg(c, 2);
    if (!TruncIn(v, 2, 50.999999, &labels)) return 0;
    labels = int64_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
  }
  auto scale = [&](int axis) {
    double lo, hi;
    if (DataRange(l, axis, &lo, &hi)) {
      CAxisData* d = l->AxisData(axis);
      d->range.minimum = lo;
      d->range.maximum = hi;
      if (labels) d->AutoScaleTicks(int(labels));
      else d->AutoScale();
    }
  };
  if (n == 0) {
    CUndoStack& stack = l->GetPage()->GetUndoStack();
    stack.AppendStart("Edit Axis Scaling");
    for (int a = 0; a < 3; ++a) AxisUndo(l, a);
    stack.AppendEnd();
    for (int a = 0; a < 3; ++a) scale(a);
  } else if (c.axis >= 0) {
    if (l->AxisData(c.axis)->range.flags & AXIS_LOG) return 0;
    AxisUndo(l, c.axis);
    scale(c.axis);
  }
  RelayoutSharing(l);
  return 1;
}

intptr_t SetRange(ScriptCall& c) {
  if (c.axis < 0) return 0;
  CLayer* l = L(c);
  const double lo = Arg(c, 2), hi = Arg(c, 3);
  double step = Arg(c, 4);
  if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step) || !(lo < hi)) return 0;
  int unit = 0;
  if (c.status->nargs == 5) {
    step = std::ceil(step);
    int64_t u;
    if (!TruncIn(Arg(c, 5), 1, 6.999999, &u)) return 0;
    unit = int(u);
    if (!(step >= 1)) return 0;
    // At most 100 steps of the unit, as for a linear range.
    static const double kSeconds[6] = {1, 60, 3600, 86400, 28 * 86400.0, 365 * 86400.0};
    if ((hi - lo) * 86400.0 / (step * kSeconds[unit - 1]) > 100 * 1.0001 + 3) return 0;
  } else {
    if (!(step > 0 && step <= hi - lo) || (hi - lo) / step > 100 * (1 + 1e-12)) return 0;
  }
  AxisUndo(l, c.axis);
  CAxisData* d = l->AxisData(c.axis);
  if (unit) {
    static const uint16_t bits[6] = {AXIS_SECONDS, AXIS_MINUTES, AXIS_HOURS, AXIS_DAYS, AXIS_MONTHS, AXIS_YEARS};
    d->range.flags &= uint16_t(~(AXIS_SECONDS | AXIS_MINUTES | AXIS_HOURS | AXIS_DAYS | AXIS_MONTHS | AXIS_YEARS));
    d->range.flags |= uint16_t(bits[unit - 1] | AXIS_DATE);
  }
  d->range.minimum = lo;
  d->range.maximum = hi;
  d->range.step = step;
  d->range.tickMinimum = lo;
  d->range.tickMaximum = hi;
  // The decimals stay, unless they cannot show the new ticks' values (a
  // 0.25 step at one decimal would read 0.2 and 0.8): then they rise to the
  // fewest that can. Labels as a mantissa and a power of ten stay so while
  // they tell the ticks apart; else the ticks get fixed decimals. Set 28
  // still sets them as asked.
  if (!unit && !(d->range.flags & AXIS_DATE) && AxisScaleType(d->range.flags) != AXIS_LOG)
    d->range.precision = int16_t(LabelDigitsForSteps(lo, step, int((hi - lo) / step + 1.5), d->range.precision));
  d->CalcTicks();
  return Done(l);
}

intptr_t SetTickLabels(ScriptCall& c) {
  if (c.axis < 0) return 0;
  CLayer* l = L(c);
  const Datum& s = c.args[2];
  CAxisData* d = Data(c);
  if (s.u.m.count > int(d->ticks.size())) return 0;
  // A date axis stores its format behind the first label: no label may
  // hold the separator (the axis may turn to dates later).
  for (int k = 0; k < s.u.m.count; ++k)
    if (s.u.m.str[k + 1] && !StorableOrRefused(c.status, s.u.m.str[k + 1], kAxisDateFormatSeparator)) return 0;
  AxisUndo(l, c.axis);
  for (int k = 0; k < s.u.m.count; ++k) d->ticks[size_t(k)].label = s.u.m.str[k + 1] ? s.u.m.str[k + 1] : "";
  return Done(l);
}

intptr_t SetScaleType(ScriptCall& c) {
  if (c.axis < 0) return 0;
  CLayer* l = L(c);
  AxisUndo(l, c.axis);
  CAxisData* d = Data(c);
  int64_t t = 0;
  if (!TruncIn(Arg(c, 2), -2147483648.0, 2147483647.0, &t)) t = 0;
  d->range.flags &= 0x3FCB;
  if (t == 1) d->range.flags |= AXIS_LOG;
  if (t == 2) d->range.flags |= AXIS_SQUARE;
  if (t == 3) d->range.flags |= AXIS_DATE;
  d->AutoScale();
  return Done(l);
}

// Ids that change one axis-scale value: undo first, then the change.
template <class F>
intptr_t ScaleEdit(ScriptCall& c, F change) {
  if (c.axis < 0) return 0;
  CLayer* l = L(c);
  if (!change(true)) return 0;  // check only
  AxisUndo(l, c.axis);
  change(false);
  return 1;
}

void AutoIfSet(CLayer* l, int axis) {
  if (l->AxisData(axis)->range.flags & AXIS_AUTO) l->AutoScaleAxes();
}

intptr_t SetDateFormat(ScriptCall& c) {
  if (c.axis < 0) return 0;
  CLayer* l = L(c);
  CDateStringArray& formats = GetDateFormats();
  int index;
  if (SvIsReal(c.args[2])) {
    int64_t f;
    if (!TruncIn(Arg(c, 2), -2147483648.0, 2147483647.0, &f)) return 0;
    if (f - 1 < 0 || f - 1 >= formats.Count() || f - 1 > 32767) return 0;
    AxisUndo(l, c.axis);
    index = int(f - 1);
  } else {
    // A format's literal text lands in the first tick's label, stored in
    // front of the separator.
    if (!StorableOrRefused(c.status, Text(c, 2), kAxisDateFormatSeparator)) return 0;
    AxisUndo(l, c.axis);
    index = formats.AddFormat(Text(c, 2));
    if (index < 0 || index > 32767) return 0;
  }
  CAxisData* d = Data(c);
  d->range.precision = int16_t(index);
  if (ScaleTypeOf(d->range.flags) != 3 || (d->range.flags & (AXIS_ANGLE | AXIS_RADIUS))) {
    d->range.flags &= 0x3FCB;
    d->range.flags |= AXIS_DATE;
    d->AutoScale();
  }
  d->CalcTicks();
  return Done(l);
}

// Appearance ids: the change made on a copy; when taken, the layer's undo
// kind of the axis (9, 10, 11), the copy stored, relayout when asked.
template <class F>
intptr_t ConfigEdit(ScriptCall& c, bool relayout, F change) {
  if (c.axis < 0) return 0;
  CLayer* l = L(c);
  AXISCONFIG next = Config(c);
  if (!change(next)) return 0;
  LayerUndo(l, 9 + c.axis);
  static_cast<AXISCONFIG&>(Config(c)) = next;
  // Laid out with a measuring context, as the desktop's window lays it out:
  // without one the labels and titles would keep their old rectangles.
  if (relayout) Relayout(l);
  return 1;
}

template <class F>
intptr_t TitleEdit(ScriptCall& c, F change) {
  CLayer* l = L(c);
  CTextBlock* t = Title(l, c.axis);
  if (!t) return 0;
  if (!change(t, true)) return 0;
  TitleUndo(t, l);
  change(t, false);
  return Done(l);
}

G_LINESTYLE* PenArg(ScriptCall& c, int k) {
  const double h = Arg(c, k);
  if (!(h >= 1 && h <= 2147483647.0)) return nullptr;
  return static_cast<G_LINESTYLE*>(objreg_lookup_typed(int(h), "OBJ_PEN"));
}

G_TEXTSTYLE* FontArg(ScriptCall& c, int k) {
  const double h = Arg(c, k);
  if (!(h >= 1 && h <= 2147483647.0)) return nullptr;
  return static_cast<G_TEXTSTYLE*>(objreg_lookup_typed(int(h), "OBJ_FONT"));
}

// Links (h a layer) or unlinks (null) the x (0) or y (1) axis data, with
// the layer list's undo of the links when the layer has a page.
int LinkAxis(CLayer* l, int axis, CLayer* other) {
  if (CLayerList* list = ListOf(l)) list->SaveUndoState(7, 0);
  const int done = axis == 0 ? l->LinkXAxis(other) : l->LinkYAxis(other);
  Relayout(l);
  return done;
}

intptr_t SetLink(ScriptCall& c) {
  CLayer* l = L(c);
  const double hv = Arg(c, 2);
  if (!std::isfinite(hv)) return 0;
  const int axis = c.axis;
  if (hv != 0) {
    if (!(hv >= 1 && hv <= 2147483647.0)) return 0;
    auto* other = static_cast<CLayer*>(objreg_lookup_typed(int(hv), "OBJ_LAYER"));
    if (!other || other == l || BlocksOnly(other)) return 0;
    if (axis != 0 && axis != 1) return 0;
    if (Links(other, axis) || Links(l, axis)) return 0;
    return LinkAxis(l, axis, other);
  }
  // The z axis links to nothing: answered 1 as ever, and nothing changed.
  if (axis != 0 && axis != 1) {
    SetStoredNothing();
    return 1;
  }
  if (!Links(l, axis)) return 0;
  return LinkAxis(l, axis, nullptr);
}

intptr_t SetYMaster(ScriptCall& c) {
  CLayer* l = L(c);
  if (!l->GetPage()) return 0;
  const double hv = SvCount(c.args[1]) >= 1 ? SvElem(c.args[1], 1) : NAN;
  if (!std::isfinite(hv)) return 0;
  CLayerList* list = ListOf(l);
  if (!list) return 1;
  CLayer* m = hv >= 1 && hv <= 2147483647.0 ? static_cast<CLayer*>(objreg_lookup_typed(int(hv), "OBJ_LAYER")) : nullptr;
  // The list refuses chains, following oneself and masters that follow,
  // silently here: answered 1, and a master that stays is no change.
  CLayer* const before = l->GetYAxisMaster();
  if (list->SetYAxisMaster(l, m) && m) {
    l->prevRect = {0, 0, 0, 0};
    l->AlignYAxisToMaster(0);
  }
  if (l->GetYAxisMaster() == before) SetStoredNothing();
  return 1;
}

#define SC(check, change)                                                            \
  [](ScriptCall& c) -> intptr_t {                                                    \
    return ScaleEdit(c, [&](bool only) -> bool {                                     \
      CAxisData* d = Data(c);                                                        \
      (void)d;                                                                       \
      const double v = Arg(c, 2);                                                    \
      (void)v;                                                                       \
      if (!(check)) return false;                                                    \
      if (!only) { change; }                                                         \
      return true;                                                                   \
    });                                                                              \
  }
#define CF(relayout, check, change)                                                  \
  [](ScriptCall& c) -> intptr_t {                                                    \
    return ConfigEdit(c, relayout, [&](AXISCONFIG& k) -> bool {                     \
      const double v = Arg(c, 2);                                                    \
      (void)v;                                                                       \
      if (!(check)) return false;                                                    \
      change;                                                                        \
      return true;                                                                   \
    });                                                                              \
  }
#define TT(check, change)                                                            \
  [](ScriptCall& c) -> intptr_t {                                                    \
    return TitleEdit(c, [&](CTextBlock* t, bool only) -> bool {                      \
      const double v = Arg(c, 2);                                                    \
      (void)v;                                                                       \
      if (!(check)) return false;                                                    \
      if (!only) { change; }                                                         \
      return true;                                                                   \
    });                                                                              \
  }

uint16_t Bit(uint16_t word, unsigned bit, bool on) { return uint16_t(on ? word | bit : word & ~bit); }

int64_t g_i;  // scratch of the range checks below (single-threaded)

// The low 16 bits of a number truncated toward zero (-1 gives 65535); as
// every integer argument, NaN and numbers beyond 32 bits are refused.
bool Low16(double v, int64_t* out) {
  int64_t t;
  if (!TruncIn(v, -2147483648.0, 2147483647.0, &t)) return false;
  *out = int64_t(uint16_t(uint64_t(t) & 0xFFFF));
  return true;
}

// A set's answer, said to store nothing when taken.
intptr_t StoresNothing(intptr_t taken) {
  if (taken) SetStoredNothing();
  return taken;
}

const ScriptMethod kLayerSet[] = {
    {1, "n", LY([&] {
       if (!l->GetPage() || !l->GetLayerList()) return intptr_t(0);
       if (SvInt(c.args[1]) == 1) l->GetLayerList()->Select(l, nullptr);
       else l->GetBlockList().DeselectAll(nullptr);
       // No selection is stored: a saved document stays saved.
       SetStoredNothing();
       return intptr_t(1);
     }())},
    {2, "r", [](ScriptCall& c) { return SetRectangle(c, false); }},
    {3, "r", [](ScriptCall& c) { return SetRectangle(c, true); }},
    {14, "*", LY([&] {
       if (c.status->nargs < 1 || !SvIsReal(c.args[1]) || SvCount(c.args[1]) < 1) return Fail(c.status, QL_E_NARGS);
       int64_t v;
       if (!TruncIn(Arg(c, 1), 0, 65535, &v)) return intptr_t(0);
       LayerUndo(l, 4);
       uint16_t& a = l->BlockPart().m_attributes;
       a = uint16_t(v) | uint16_t(a & 0x200);
       return intptr_t(1);
     }())},
    {48, "n", LY([&] {
       const double v = Arg(c, 1);
       if (std::isnan(v)) return intptr_t(0);
       // The layer's kind switch: undo kind 8, polar scales dropped.
       l->SetKind(v != 0 ? 0 : 1);
       return Done(l);
     }())},
    {73, "n", LY([&] {
       int64_t k;
       if (!TruncIn(Arg(c, 1), 0, 3, &k)) return intptr_t(0);
       const int before = l->kind;
       // Entering a polar diagram gives its axes the angle and radius scales
       // (leaving one takes them away): without them the angle axis would
       // scale as a line, 0 to 400 with "400" printed at 40 degrees. One
       // undo step takes back kind and scales.
       const bool polar = k == 3 && before != 3;
       CUndoStack* stack = polar && l->GetPage() ? &l->GetPage()->GetUndoStack() : nullptr;
       if (stack) stack->AppendStart("Switch 2D / 3D");
       l->SetKind(int(k));
       if (polar) {
         AxisUndo(l, 0);
         AxisUndo(l, 1);
         const uint16_t bits[2] = {AXIS_ANGLE, AXIS_RADIUS};
         for (int a = 0; a < 2; ++a) {
           CAxisData* d = l->AxisData(a);
           d->range.flags = uint16_t((d->range.flags & 0x3FCB) | bits[a]);
           if (d->range.flags & AXIS_AUTO) AutoIfSet(l, a);
           else d->CalcTicks();
         }
       }
       if (stack) stack->AppendEnd();
       return Done(l);
     }())},
    {77, "n", LY([&] {
       int64_t k;
       if (!TruncIn(Arg(c, 1), 0, 65535, &k)) return intptr_t(0);
       LayerUndo(l, 12);
       l->clipSides = uint16_t(k);
       return intptr_t(1);
     }())},
    // Axis scale.
    {22, "|A|An", SetAutoScale},
    {25, "Annn|Annnn", SetRange},
    {26, "aS", SetTickLabels},
    {27, "An", SC(TruncIn(v, 0, 100, &g_i), (d->range.minorTicks = uint8_t(g_i)))},
    {28, "An", SC(TruncIn(v, -10, 10, &g_i), (d->range.precision = int16_t(g_i), d->CalcTicks(), Relayout(L(c))))},
    {29, "An", SetScaleType},
    {54, "An", SC(!std::isnan(v), (d->range.flags = Bit(d->range.flags, AXIS_DESCENDING, v != 0), Relayout(L(c))))},
    {55, "An", SC(v >= d->range.minimum && v <= d->range.maximum && v <= d->range.tickMaximum,
                  (d->range.tickMinimum = v, d->CalcTicks(), Relayout(L(c))))},
    {56, "An", SC(v >= d->range.minimum && v <= d->range.maximum && v >= d->range.tickMinimum,
                  (d->range.tickMaximum = v, d->CalcTicks(), Relayout(L(c))))},
    {57, "An", SC(!std::isnan(v), (d->range.flags = Bit(d->range.flags, AXIS_FIRST_SET, v != 0), d->CalcTicks(),
                                   Relayout(L(c))))},
    {58, "An", SC(!std::isnan(v), (d->range.flags = Bit(d->range.flags, AXIS_LAST_SET, v != 0), d->CalcTicks(),
                                   Relayout(L(c))))},
    {67, "Ax", SetDateFormat},
    {74, "An", SC(!std::isnan(v), (d->range.flags = Bit(d->range.flags, AXIS_AUTO, v != 0), AutoIfSet(L(c), c.axis)))},
    {75, "An", SC(!std::isnan(v),
                  (d->range.flags = Bit(d->range.flags, AXIS_FIXED_COUNT, v != 0), AutoIfSet(L(c), c.axis)))},
    {76, "An", SC(TruncIn(v, -32768, 32767, &g_i), (d->range.intervalCount = int16_t(g_i), AutoIfSet(L(c), c.axis)))},
    // Axis appearance.
    {24, "An", CF(true, CmIn(v, -6000, 6000, &g_i), k.distance = int16_t(g_i))},
    {31, "Ann", CF(false, !std::isnan(v) && !std::isnan(Arg(c, 3)),
                   (k.gridFlags = Bit(Bit(k.gridFlags, 1, v != 0), 2, Arg(c, 3) != 0)))},
    {32, "Ann", CF(false, PenArg(c, 2) && PenArg(c, 3), (k.gridPens[0] = *PenArg(c, 2), k.gridPens[1] = *PenArg(c, 3)))},
    {33, "An", CF(false, !std::isnan(v), k.parts = Bit(k.parts, 2, v != 0))},
    {34, "An", CF(true, !std::isnan(v), k.parts = Bit(k.parts, 1, v != 0))},
    {35, "An", CF(false, PenArg(c, 2), k.gridPens[2] = *PenArg(c, 2))},
    {36, "An", CF(false, PenArg(c, 2), k.linePen = *PenArg(c, 2))},
    {39, "Ann", CF(false, !std::isnan(v) && !std::isnan(Arg(c, 3)),
                   (k.gridFlags = Bit(Bit(k.gridFlags, 4, v != 0), 8, Arg(c, 3) != 0)))},
    {40, "An", CF(true, FontArg(c, 2), static_cast<G_TEXTSTYLE&>(k.labelFormat) = *FontArg(c, 2))},
    // The tick flags word takes any number: its low 16 bits.
    {41, "An", CF(true, Low16(v, &g_i), k.tickFlags = uint16_t(g_i))},
    {43, "An", CF(true, v >= 0 && v <= 10 && CmIn(v, 0, 1000, &g_i), k.majorTickLength = uint16_t(g_i))},
    {44, "An", CF(true, v >= 0 && v <= 10 && CmIn(v, 0, 1000, &g_i), k.minorTickLength = uint16_t(g_i))},
    {45, "An", CF(false, TruncIn(v, 0, 99.999999, &g_i), k.majorTickWidth = uint8_t(g_i))},
    {46, "An", CF(false, TruncIn(v, 0, 99.999999, &g_i), k.minorTickWidth = uint8_t(g_i))},
    // Titles.
    {30, "As", [](ScriptCall& c) -> intptr_t {
       CLayer* l = L(c);
       if (c.axis < 0) return 0;
       CLayer* target = l;
       if (c.axis == 0)
         if (CLayer* m = l->yGridMaster) target = m;
       CTextBlock* t = Title(target, c.axis);
       if (!t) return 0;
       TitleUndo(t, target);
       t->SetText(Text(c, 2));
       Relayout(target);
       return Done(l);
     }},
    {38, "An", TT(FontArg(c, 2), static_cast<G_TEXTSTYLE&>(t->m_format) = *FontArg(c, 2))},
    {59, "An", TT(CmIn(v, -6000, 6000, &g_i), (t->m_worldX = double(g_i), t->m_state |= TEXT_FIXED_DISTANCE))},
    {60, "An", TT(!std::isnan(v), t->m_state = Bit(t->m_state, TEXT_FIXED_DISTANCE, v == 0))},
    {68, "An", [](ScriptCall& c) -> intptr_t {
       CLayer* l = L(c);
       CTextBlock* t = Title(l, c.axis);
       const double h = Arg(c, 2);
       auto* src = t && h >= 1 && h <= 2147483647.0 ? static_cast<CTextBlock*>(objreg_lookup_typed(int(h), "OBJ_TEXT"))
                                                   : nullptr;
       if (!src) return 0;
       const int handle = t->m_handle;
       const uint16_t attributes = t->m_attributes;
       // Whether a block is selected or sits in an item list is its own, not
       // a setting to copy: a title taking the inserted mark of a page's text
       // block would store it, and the next reading (which clears it) would
       // save the title with one byte changed.
       const uint16_t own = uint16_t(t->m_state & (BLOCK_SELECTED | BLOCK_INSERTED));
       COwnerLayer* owner = t->GetOwner();
       t->CopyFrom(*src);
       t->m_state = uint16_t((t->m_state & ~(BLOCK_SELECTED | BLOCK_INSERTED)) | own);
       t->m_handle = handle;
       t->m_attributes = attributes;
       t->SetOwner(owner);
       t->SetText(src->GetText());
       t->m_format = src->m_format;
       return Done(l);
     }},
    // Layer links.
    {23, "An", LY([&] {
       int64_t p;
       if (c.axis != 0 && c.axis != 1) return intptr_t(0);
       if (!TruncIn(Arg(c, 2), 0, 2.999999, &p)) return intptr_t(0);
       LayerUndo(l, 12);
       (c.axis == 0 ? l->xAxisPos : l->yAxisPos) = int(p);
       return Done(l);
     }())},
    {47, "An", SetLink},
    {78, "r", SetYMaster},
    // 3D.
    {49, "n", LY([&] {
       const double v = Arg(c, 1);
       if (v != 0 && v != 1) return intptr_t(0);
       LayerUndo(l, 6);
       l->view.projection = uint16_t(v);
       return intptr_t(1);
     }())},
    {50, "r", LY([&] {
       if (SvCount(c.args[1]) != 3) return intptr_t(0);
       double d = SvElem(c.args[1], 1), e = SvElem(c.args[1], 2), r = SvElem(c.args[1], 3);
       if (std::isnan(d) || std::isnan(e) || std::isnan(r)) return intptr_t(0);
       LayerUndo(l, 6);
       l->view.distance = std::clamp(d, 1e-08, 100000.0);
       l->view.elevation = std::clamp(e, 0.0, 90.0);
       l->view.rotation = std::clamp(r, 0.0, 360.0);
       return intptr_t(1);
     }())},
    {51, "r", LY([&] {
       if (SvCount(c.args[1]) != 3) return intptr_t(0);
       uint32_t v[3];
       for (int i = 0; i < 3; ++i) {
         const double x = SvElem(c.args[1], i + 1) * 100;
         if (!(x > 0 && x <= 4294967295.0)) return intptr_t(0);
         v[i] = uint32_t(std::floor(x + 0.5));
       }
       LayerUndo(l, 7);
       for (int i = 0; i < 3; ++i) l->box.value32[i] = v[i];
       return intptr_t(1);
     }())},
    {52, "n", LY(!std::isnan(Arg(c, 1)) ? (LayerUndo(l, 7), l->box.value16 = Bit(l->box.value16, 1, Arg(c, 1) != 0),
                                           intptr_t(1))
                                        : 0)},
    {53, "n", LY(!std::isnan(Arg(c, 1)) ? (LayerUndo(l, 7), l->box.value16 = Bit(l->box.value16, 2, Arg(c, 1) != 0),
                                           intptr_t(1))
                                        : 0)},
    // Waterfall.
    {69, "r", LY([&] {
       if (SvCount(c.args[1]) != 2) return intptr_t(0);
       const double w = SvElem(c.args[1], 1), h = SvElem(c.args[1], 2);
       if (!(w >= -144 && w <= 144) || !(h >= 0 && h <= 144)) return intptr_t(0);
       LayerUndo(l, 13);
       l->waterfallWidth = w;
       l->waterfallHeight = h;
       return intptr_t(1);
     }())},
    {70, "n", LY(TruncIn(Arg(c, 1), 0, 65535, &g_i) ? (LayerUndo(l, 13), l->waterfallFlags = uint16_t(g_i), intptr_t(1))
                                                     : 0)},
    // Label mode and step take any number, their low 16 bits: a mode
    // above 3 labels with the legend text as 3 does, a step below 1 labels
    // every dataset, and the Waterfall page shows them as such.
    {71, "n", LY(Low16(Arg(c, 1), &g_i) ? (LayerUndo(l, 13), l->waterfallLabelMode = uint16_t(g_i), intptr_t(1))
                                        : 0)},
    {72, "n", LY(Low16(Arg(c, 1), &g_i) ? (LayerUndo(l, 13), l->waterfallLabelStep = int32_t(g_i), intptr_t(1))
                                        : 0)},
    // The data cursor (no undo). Neither its lines nor its settings are
    // the document's: a saved document stays saved.
    {61, "n", LY(std::isnan(Arg(c, 1)) ? intptr_t(0) : StoresNothing(LayerCursorSet61(l, ViewOf(l), Arg(c, 1))))},
    {62, "n", LY(TruncIn(Arg(c, 1), -2147483648.0, 2147483647.0, &g_i) ? StoresNothing(LayerCursorSet62(l, Arg(c, 1), ViewOf(l)))
                                                                     : intptr_t(0))},
    {63, "r", LY([&] {
       if (SvCount(c.args[1]) != 2) return intptr_t(0);
       G_LINESTYLE* pens[2];
       for (int i = 0; i < 2; ++i) {
         const double h = SvElem(c.args[1], i + 1);
         pens[i] = h >= 1 && h <= 2147483647.0 ? static_cast<G_LINESTYLE*>(objreg_lookup_typed(int(h), "OBJ_PEN"))
                                               : nullptr;
       }
       auto pen = [](const G_LINESTYLE* p) { return GdiPen{uint32_t(p->style), p->width, p->color}; };
       CM2Cursor& cur = DataCursorOf(l);
       // The first pen is taken before the second is looked at.
       if (!pens[0]) return intptr_t(0);
       const GdiPen second = cur.lines[1].pen;
       LayerCursorSet63(l, pen(pens[0]), second, nullptr);
       if (!pens[1]) return intptr_t(0);
       return StoresNothing(LayerCursorSet63(l, pen(pens[0]), pen(pens[1]), ViewOf(l)));
     }())},
    {64, "r", LY([&] {
       std::vector<double> xs;
       for (int i = 1; i <= SvCount(c.args[1]); ++i) xs.push_back(SvElem(c.args[1], i));
       return StoresNothing(LayerCursorSet64(l, xs, ViewOf(l)));
     }())},
    {65, "S", LY([&] {
       std::vector<std::string> texts;
       for (int i = 1; i <= c.args[1].u.m.count; ++i) texts.push_back(c.args[1].u.m.str[i] ? c.args[1].u.m.str[i] : "");
       return StoresNothing(LayerCursorSet65(l, texts));
     }())},
    {66, "nS", LY([&] {
       int64_t row;
       if (!TruncIn(Arg(c, 1), 0, 100000, &row)) return intptr_t(0);
       std::vector<std::string> texts;
       for (int i = 1; i <= c.args[2].u.m.count; ++i) texts.push_back(c.args[2].u.m.str[i] ? c.args[2].u.m.str[i] : "");
       return StoresNothing(LayerCursorSet66(l, int(row), texts));
     }())},
    // Contents.
    {20, "r|rn", SetAddDataSets},
    {21, "r", SetAddBlocks},
    {100, "rn", SetMoveDataSets},
};

#undef AX
#undef AXN
#undef LY
#undef SC
#undef CF
#undef TT

// ---------------------------------------------------------------- the callback

struct ChildWalk {
  size_t block = 0, dataset = 0;
};

// By layer handle (never reused).
std::unordered_map<int, ChildWalk>& Walks() {
  static std::unordered_map<int, ChildWalk> walks;
  return walks;
}

int NextChild(CLayer* l, const char* type) {
  ChildWalk& w = Walks()[l->GetHandle()];
  const auto& blocks = l->Blocks();
  while (w.block < blocks.size()) {
    CBlock* b = blocks[w.block++];
    const int h = type ? b->GetHandleOfType(type) : b->GetHandle();
    if (h) return h;
  }
  const auto& sets = l->DataSets().Items();
  while (w.dataset < sets.size()) {
    auto it = sets.begin();
    std::advance(it, long(w.dataset++));
    const int h = type ? (*it)->GetHandleOfType(type) : (*it)->GetHandle();
    if (h) return h;
  }
  return 0;
}

intptr_t Create(Datum* args, ObjStatus* st) {
  CLayer* source = nullptr;
  if (st->nargs == 1) source = static_cast<CLayer*>(objreg_lookup_typed(SvHandle(args[1], 1), "OBJ_LAYER"));
  // Without a source layer the new one copies the options' default diagram.
  CLayer* l = new CLayer(source ? *source : GetBrenvikSettings().DefaultLayer());
  return l->GetHandle();
}

intptr_t Destroy(CLayer* l) {
  CLayerList* list = l->GetLayerList();
  Walks().erase(l->GetHandle());
  // In the list: out with undo (its y-grid group dissolves there), which
  // changes the document as a set does.
  if (list && list->RemoveLayer(l, nullptr)) {
    if (CDocPage* page = list->GetPage()) page->SetModifiedFlag(1);
    return 1;
  }
  // A copy that only knows its page, or a free layer: nothing else holds it.
  if (list && list->Owns(l)) return 1;
  // Layers that follow its axes or its y grid let it go.
  if (CLayerList* pageList = ListOf(l))
    for (CLayer* o : pageList->AllLayers()) {
      if (o->xLinkLayer == l) o->LinkXAxis(nullptr);
      if (o->yLinkLayer == l) o->LinkYAxis(nullptr);
      if (o->yGridMaster == l) o->SetYGridMaster(nullptr);
    }
  // Its page's undo steps may name its axes: deleting it clears them.
  delete l;
  return 1;
}

intptr_t Rename(CLayer* l, Datum* args, ObjStatus* st) {
  std::string name;
  if (st->nargs >= 1 && SvIsString(args[1]) && args[1].u.m.count >= 1 && args[1].u.m.str[1]) name = args[1].u.m.str[1];
  // Stored names use "::" to name a y-grid master: such a name is refused,
  // on a page or not, and the layer keeps its old one.
  if (!StorableOrRefused(st, name, kLayerMasterSeparator)) return 0;
  if (!l->GetPage()) return 0;
  CLayerList* list = l->GetLayerList() ? l->GetLayerList() : l->GetPage()->GetLayerList();
  if (list) name = list->MakeUniqueName(name.c_str(), l);
  if (HoldsSeparator(name, kLayerMasterSeparator)) return 0;
  l->SaveUndoState(700, 0);
  const intptr_t renamed = l->Rename(name);
  // Marked once renamed: a refused name is no change.
  if (renamed) l->GetPage()->SetModifiedFlag(1);
  return renamed;
}

}  // namespace

namespace diagram {
const ScriptMethod* LayerGetTable(int* count) {
  *count = int(std::size(kLayerGet));
  return kLayerGet;
}
const ScriptMethod* LayerSetTable(int* count) {
  *count = int(std::size(kLayerSet));
  return kLayerSet;
}
}  // namespace diagram

intptr_t ObjLayerCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* l = static_cast<CLayer*>(object);
  intptr_t r = 0;
  switch (message) {
    case OBJ_MSG_CREATE: return Create(args, st);
    case OBJ_MSG_DESTROY: return Destroy(l);
    case OBJ_MSG_FIRST_CHILD:
    case OBJ_MSG_NEXT_CHILD: {
      if (message == OBJ_MSG_FIRST_CHILD) Walks()[l->GetHandle()] = ChildWalk{};
      const char* type = nullptr;
      if (st->nargs >= 1 && SvIsString(args[1]) && args[1].u.m.count >= 1 && args[1].u.m.str[1] &&
          *args[1].u.m.str[1])
        type = args[1].u.m.str[1];
      return NextChild(l, type);
    }
    case OBJ_MSG_GET:
      if (Dispatch(kLayerGet, int(std::size(kLayerGet)), l, method, args, st, &r)) return r;
      return BlockCommonGet(&l->BlockPart(), method, args, st);
    case OBJ_MSG_SET:
      return MarkedSet(l->GetPage(), st, [&] {
        if (Dispatch(kLayerSet, int(std::size(kLayerSet)), l, method, args, st, &r)) {
          // Scaling from data and adding datasets lay the layer out without
          // a context; labels and titles are measured here.
          if (r && (method == 20 || method == 22 || method == 100 || method == 74 || method == 75 || method == 76))
            LayoutLayer(l);
          // A page shown in a window is drawn again: the window may have
          // painted while the script ran (a long script lets it), and its
          // picture would keep the diagram as it was then.
          if (r && l->GetPage() && l->GetPage()->m_view) l->GetPage()->m_view->RedrawPage(nullptr);
          return r;
        }
        return BlockCommonSet(&l->BlockPart(), method, args, st);
      });
    case OBJ_MSG_NAME_CHANGED: return Rename(l, args, st);
    default: return 0;
  }
}
