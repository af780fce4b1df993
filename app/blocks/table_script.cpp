// OBJ_TABLE: the table's script object. Get and set by method id; ids the
// table does not know go to the common block methods.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/block_factory.h"
#include "model/owner_layer.h"
#include "model/shell_services.h"
#include "group_block.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/set_marks.h"
#include "kvstore/kv_values.h"
#include "kvstore/script_values.h"
#include "style_objects.h"
#include "table_block.h"
#include "xlib/x_mem.h"
#include "xlib/x_numbers.h"
#include "xlib/x_reason.h"

namespace {

intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

intptr_t Value(Datum* d) { return reinterpret_cast<intptr_t>(d); }

// A number argument as an integer: the fraction cut toward zero. A number
// no int holds (NaN, the infinities, beyond 32 bits) counts as 0, which no
// row or column (counted from 1) is; a saturated value would overflow in
// the index arithmetic that follows.
int Int(double x) {
  int32_t v = 0;
  return SvToInt(x, &v) ? v : 0;
}

Datum* StrMatrix(int rows, int cols, int32_t* err) {
  auto* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return *err = int32_t(QL_E_NOMEM), nullptr;
  r[1].type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&r[1].u.m, rows, cols)) {
    x_free(r);
    return *err = int32_t(QL_E_NOMEM), nullptr;
  }
  return r;
}

bool PutStr(Datum* r, int k, const std::string& s, int32_t* err) {
  char* p = static_cast<char*>(x_malloc(s.size() + 1));
  if (!p) return *err = int32_t(QL_E_NOMEM), false;
  std::memcpy(p, s.c_str(), s.size() + 1);
  r[1].u.m.str[k] = p;
  return true;
}

std::string WithoutCR(const std::string& s) {
  std::string o;
  o.reserve(s.size());
  for (char c : s)
    if (c != '\r') o += c;
  return o;
}

// Every LF becomes CR LF, CRs are dropped first.
std::string WithCRLF(const std::string& s) {
  std::string o;
  o.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    if (c == '\r') continue;
    if (c == '\n') o += '\r';
    o += c;
  }
  return o;
}

}  // namespace

// The script side of the table, a friend so that it reaches the private
// helpers.
struct TableScript {
  CTableBlock* t;
  ObjStatus* st;
  int32_t err = 0;

  int Cells() const { return t->m_rows * t->m_cols; }

  bool NoArgs() {
    if (st->nargs != 0) return Fail(st, QL_E_NARGS), false;
    return true;
  }
  // One real argument (of `count` elements when count >= 0).
  bool OneReal(Datum* args, int count) {
    if (st->nargs != 1) return Fail(st, QL_E_NARGS), false;
    if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE), false;
    if (count >= 0 && SvCount(args[1]) != count) return Fail(st, QL_E_ARGFORMAT), false;
    return true;
  }

  // A rows x cols real matrix of f(cell) in cell order.
  template <class F>
  Datum* CellValues(F f) {
    Datum* r = SvMatrix(t->m_rows, t->m_cols, &err);
    if (!r) return nullptr;
    for (int k = 0; k < Cells(); ++k) r[1].u.m.re[k + 1] = f(t->m_cells[size_t(k)]);
    return r;
  }

  intptr_t Get(int id, Datum* args) {
    Datum* r = nullptr;
    switch (id) {
      case 201:
        if (!NoArgs()) return 0;
        if ((r = SvMatrix(1, 2, &err))) r[1].u.m.re[1] = t->m_rows, r[1].u.m.re[2] = t->m_cols;
        break;
      case 202:
      case 203: {
        if (!NoArgs()) return 0;
        if (!(r = StrMatrix(t->m_rows, t->m_cols, &err))) break;
        for (int k = 0; k < Cells(); ++k) {
          const TableCell& c = t->m_cells[size_t(k)];
          if (c.IsCovered()) continue;
          const std::string& s = id == 202 ? c.text : c.text2;
          if (s.empty()) continue;
          if (!PutStr(r, k + 1, id == 202 ? WithoutCR(s) : s, &err)) {
            KvFreeValue(r);
            r = nullptr;
            break;
          }
        }
        break;
      }
      case 208:
      case 209: {
        if (!NoArgs()) return 0;
        const auto& v = id == 208 ? t->m_heights : t->m_widths;
        if ((r = SvMatrix(1, int(v.size()), &err)))
          for (size_t i = 0; i < v.size(); ++i) r[1].u.m.re[i + 1] = v[i] * 0.01;
        break;
      }
      case 210: {
        if (!OneReal(args, 1)) return 0;
        const int col = Int(SvElem(args[1], 1)) - 1;
        if (col < 0 || col >= t->m_cols) {
          r = SvNumber(0, &err);
          break;
        }
        if (!(r = SvMatrix(t->m_rows, 2, &err))) break;
        HANDL gc = GetSharedMeasureContext();
        for (int row = 0; row < t->m_rows; ++row) {
          int w = 0, h = 0;
          const TableCell& c = t->At(row, col);
          if (gc) t->MeasureCell(gc, c, &w, &h);
          if (c.angle != 0 && c.angle != 1800) std::swap(w, h);
          r[1].u.m.re[row + 1] = w * 0.01;
          r[1].u.m.re[row + 1 + t->m_rows] = h * 0.01;
        }
        break;
      }
      case 211: {
        if (!NoArgs()) return 0;
        if (!(r = SvMatrix(1, 4, &err))) break;
        const CellRange& s = t->m_sel;
        const bool none = s.Empty();
        r[1].u.m.re[1] = none ? 0 : s.firstCol + 1;
        r[1].u.m.re[2] = none ? 0 : s.firstRow + 1;
        r[1].u.m.re[3] = none ? 0 : s.lastCol + 1;
        r[1].u.m.re[4] = none ? 0 : s.lastRow + 1;
        break;
      }
      case 212: {
        if (!OneReal(args, -1)) return 0;
        if (SvCount(args[1]) != 2) return 0;
        const int row = Int(SvElem(args[1], 1)) - 1, col = Int(SvElem(args[1], 2)) - 1;
        if (!t->Inside(row, col)) return 0;
        r = SvNumber(t->At(row, col).IsAnchor() ? 1 : 0, &err);
        break;
      }
      case 213:
        if (!NoArgs()) return 0;
        r = CellValues([](const TableCell& c) { return double(c.alignment); });
        break;
      case 214: {
        if (!OneReal(args, 1)) return 0;
        const bool horizontal = SvElem(args[1], 1) != 0;
        const int R = t->m_rows, C = t->m_cols;
        if (horizontal) {
          if (!(r = SvMatrix(R + 1, C, &err))) break;
          for (int c = 0; c < C; ++c) {
            for (int i = 0; i < R; ++i) r[1].u.m.re[1 + i + c * (R + 1)] = t->At(i, c).topPen;
            r[1].u.m.re[1 + R + c * (R + 1)] = t->At(R - 1, c).bottomPen;
          }
        } else {
          if (!(r = SvMatrix(R, C + 1, &err))) break;
          for (int c = 0; c < C; ++c)
            for (int i = 0; i < R; ++i) r[1].u.m.re[1 + i + c * R] = t->At(i, c).leftPen;
          for (int i = 0; i < R; ++i) r[1].u.m.re[1 + i + C * R] = t->At(i, C - 1).rightPen;
        }
        break;
      }
      case 215:
        if (!NoArgs()) return 0;
        r = CellValues([](const TableCell& c) { return double(c.flags); });
        break;
      case 216:
        if (!NoArgs()) return 0;
        r = CellValues([](const TableCell& c) { return c.Degrees(); });
        break;
      case 218: {
        if (!OneReal(args, 1)) return 0;
        const int bits = Int(SvElem(args[1], 1));
        r = CellValues([&](const TableCell& c) {
          return (bits & 1) ? c.hMargin * 0.01 : (bits & 2) ? c.vMargin * 0.01 : 0.0;
        });
        break;
      }
      case 219: {
        if (!OneReal(args, 1)) return 0;
        r = SvNumber(t->MoveCurrentCell(Int(SvElem(args[1], 1))) ? 1 : 0, &err);
        break;
      }
      case 220:
      case 223: {
        if (!NoArgs()) return 0;
        const size_t n = id == 220 ? t->m_fonts.size() : t->m_pens.size();
        if (n == 0 || !(r = SvMatrix(1, int(n), &err))) {
          err = 0;
          r = SvNumber(0, &err);
          break;
        }
        for (size_t i = 0; i < n; ++i) {
          int h = id == 220 ? NewFontHandle(t->m_fonts[i]) : NewPenHandle(t->m_pens[i]);
          if (!h) {
            KvFreeValue(r);
            r = SvNumber(0, &err);
            break;
          }
          r[1].u.m.re[i + 1] = h;
        }
        break;
      }
      case 221:
        if (!NoArgs()) return 0;
        r = CellValues([](const TableCell& c) { return double(c.font); });
        break;
      case 222: {
        if (!OneReal(args, 1)) return 0;
        auto* f = static_cast<G_TEXTSTYLE*>(objreg_lookup_typed(SvInt(args[1]), "OBJ_FONT"));
        if (!f) {
          r = SvNumber(0, &err);
          break;
        }
        f->angle = 0;
        r = SvNumber(t->FindOrAddFont(*f), &err);
        break;
      }
      case 224: {
        if (!OneReal(args, 1)) return 0;
        auto* p = static_cast<G_LINESTYLE*>(objreg_lookup_typed(SvInt(args[1]), "OBJ_PEN"));
        r = SvNumber(p ? t->FindOrAddPen(*p) : 0, &err);
        break;
      }
      case 225: {
        if (!NoArgs()) return 0;
        const int n = int(t->m_brushes.size());
        if (n == 0) {
          r = SvNumber(0, &err);
          break;
        }
        if (!(r = SvMatrix(n, 3, &err))) break;
        for (int i = 0; i < n; ++i)
          for (int k = 0; k < 3; ++k) r[1].u.m.re[1 + i + k * n] = double((t->m_brushes[size_t(i)] >> (8 * k)) & 0xFF);
        break;
      }
      case 226:
        if (!NoArgs()) return 0;
        r = CellValues([](const TableCell& c) { return double(c.brush); });
        break;
      case 227: {
        if (!OneReal(args, -1)) return 0;
        uint32_t color = 0;
        if (!SvReadColor(args[1], &color)) return 0;
        r = SvNumber(t->FindOrAddBrush(color), &err);
        break;
      }
      case 228: {
        if (!NoArgs()) return 0;
        const int n = int(t->m_formats.size());
        if (!(r = StrMatrix(n + 1, 2, &err))) break;
        bool ok = PutStr(r, 1, "1", &err) && PutStr(r, 1 + (n + 1), "", &err);
        for (int i = 0; ok && i < n; ++i) {
          char type[16];
          std::snprintf(type, sizeof type, "%d", t->m_formats[size_t(i)].type);
          ok = PutStr(r, 2 + i, type, &err) && PutStr(r, 2 + i + (n + 1), t->m_formats[size_t(i)].text, &err);
        }
        if (!ok) {
          KvFreeValue(r);
          r = nullptr;
        }
        break;
      }
      case 229:
        if (!NoArgs()) return 0;
        r = CellValues([](const TableCell& c) { return double(c.format + 1); });
        break;
      case 230: {
        if (st->nargs != 2) return Fail(st, QL_E_NARGS);
        if (!SvIsReal(args[1]) || !SvIsString(args[2])) return Fail(st, QL_E_ARGTYPE);
        if (SvCount(args[1]) != 1 || args[2].u.m.count != 1) return Fail(st, QL_E_ARGFORMAT);
        TableFormat f;
        const int type = Int(SvElem(args[1], 1));
        if (type < 0 || type > 255) return 0;
        f.type = uint8_t(type);
        f.text = args[2].u.m.str[1] ? args[2].u.m.str[1] : "";
        r = SvNumber(f.type == TABLE_FORMAT_NONE ? 1 : t->FindOrAddFormat(f) + 1, &err);
        break;
      }
      case 231:
        if (!NoArgs()) return 0;
        r = SvNumber(t->m_userValue, &err);
        break;
      default: return BlockCommonGet(t, id, args, st);
    }
    if (!r && !err) err = int32_t(QL_E_NOMEM);
    st->error = err;
    return Value(r);
  }

  // A real matrix argument with exactly `count` elements (else 0 without
  // an error).
  int CheckCount(Datum* args, int k, int count) {
    if (!SvIsReal(args[k])) return Fail(st, QL_E_ARGTYPE), -1;
    return SvCount(args[k]) == count ? 1 : 0;
  }

  template <class F>
  intptr_t SetCells(Datum* args, bool layout, F f) {
    if (st->nargs != 1) return Fail(st, QL_E_NARGS);
    const int ok = CheckCount(args, 1, Cells());
    if (ok <= 0) return 0;
    t->RecordContent();
    for (int k = 0; k < Cells(); ++k) f(t->m_cells[size_t(k)], SvElem(args[1], k + 1));
    if (layout) t->RecalcLayout();
    return 1;
  }

  // Sets 221 and 223: every cell's index into the table's font or brush
  // list, 0 ... the list's length (0: the first font, or no brush), a
  // fraction cut toward zero. An index outside, NaN or an infinity fails
  // the set before any cell changes: stored in 16 bits, -3 would become
  // 65533 and point past the list.
  intptr_t SetIndexes(Datum* args, bool layout, size_t count, uint16_t TableCell::*member, const char* why) {
    if (st->nargs != 1) return Fail(st, QL_E_NARGS);
    const int ok = CheckCount(args, 1, Cells());
    if (ok <= 0) return 0;
    if (!InIndexRange(args[1], count, why)) return 0;
    return SetCells(args, layout, [member](TableCell& c, double v) { c.*member = uint16_t(std::trunc(v)); });
  }

  // Whether every element, cut toward zero, lies in 0 ... count (NaN and
  // the infinities do not). When one does not, the set fails as a set
  // fails (0, no error code: the script goes on) and says why: `why`, a
  // format of the value's text (any NaN "NaN") and the list's end.
  bool InIndexRange(const Datum& values, size_t count, const char* why) {
    for (int k = 1; k <= SvCount(values); ++k) {
      const double v = std::trunc(SvElem(values, k));
      if (v >= 0 && v <= double(count)) continue;
      char number[32], reason[200];
      std::snprintf(reason, sizeof reason, why, x_number_said(SvElem(values, k), number, sizeof number), int(count));
      objreg_refuse(st, 0, reason);
      return false;
    }
    return true;
  }

  // Reads the 1 x 4 range of sets 210 and 211, clamped into the grid.
  bool Range(Datum* args, CellRange* out) {
    if (st->nargs != 1) return Fail(st, QL_E_NARGS), false;
    if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE), false;
    if (SvCount(args[1]) != 4) return Fail(st, QL_E_ARGFORMAT), false;
    int v[4];
    for (int i = 0; i < 4; ++i) v[i] = Int(SvElem(args[1], i + 1));
    const int fc = std::clamp(v[0], 1, t->m_cols), fr = std::clamp(v[1], 1, t->m_rows);
    const int lc = std::clamp(v[2], fc, t->m_cols), lr = std::clamp(v[3], fr, t->m_rows);
    *out = {fc - 1, fr - 1, lc - 1, lr - 1};
    return true;
  }

  intptr_t Set(int id, Datum* args) {
    switch (id) {
      case 2:
      case 3: {
        intptr_t rc = BlockCommonSet(t, id, args, st);
        if (rc) t->RecalcLayout();
        return rc;
      }
      case 202:
      case 206: {
        if (st->nargs != 1) return Fail(st, QL_E_NARGS);
        if (!SvIsString(args[1])) return Fail(st, QL_E_ARGTYPE);
        if (args[1].u.m.count != Cells()) return 0;
        t->RecordContent();
        for (int k = 0; k < Cells(); ++k) {
          const char* s = args[1].u.m.str[k + 1];
          TableCell& c = t->m_cells[size_t(k)];
          (id == 202 ? c.text : c.text2) = s ? (id == 202 ? WithCRLF(s) : std::string(s)) : std::string();
        }
        if (id == 202) t->RecalcLayout();
        return 1;
      }
      case 203:
      case 207: {
        if (st->nargs != 2) return Fail(st, QL_E_NARGS);
        if (!SvIsString(args[1]) || !SvIsReal(args[2])) return Fail(st, QL_E_ARGTYPE);
        if (args[1].u.m.count != 1 || SvCount(args[2]) != 2) return Fail(st, QL_E_ARGFORMAT);
        const int row = Int(SvElem(args[2], 1)) - 1, col = Int(SvElem(args[2], 2)) - 1;
        if (!t->Inside(row, col)) return 0;
        t->RecordContent();
        const char* s = args[1].u.m.str[1];
        TableCell& c = t->At(row, col);
        (id == 203 ? c.text : c.text2) = s ? (id == 203 ? WithCRLF(s) : std::string(s)) : std::string();
        // Only a cell that sizes its row or column can change the layout;
        // sparing the others keeps a batch of cell sets linear.
        if (id == 203 && (c.flags & (CELL_AUTO_WIDTH | CELL_AUTO_HEIGHT))) t->RecalcLayout();
        return 1;
      }
      case 204:
      case 205: {
        if (!OneReal(args, 1)) return 0;
        const int p = Int(SvElem(args[1], 1));
        return id == 204 ? t->InsertRow(std::clamp(p, 0, t->m_rows)) : t->InsertColumn(std::clamp(p, 0, t->m_cols));
      }
      case 208:
      case 209: {
        if (st->nargs != 1) return Fail(st, QL_E_NARGS);
        const int n = id == 208 ? t->m_rows : t->m_cols;
        if (CheckCount(args, 1, n) <= 0) return 0;
        for (int k = 1; k <= n; ++k) {
          const double v = SvElem(args[1], k);
          if (!(v >= 0) || v * 100 > 2147483647.0) return 0;
        }
        t->RecordContent();
        auto& sizes = id == 208 ? t->m_heights : t->m_widths;
        for (int k = 1; k <= n; ++k) sizes[size_t(k - 1)] = int32_t(SvElem(args[1], k) * 100);
        t->RecalcLayout();
        return 1;
      }
      case 210: {
        CellRange r;
        if (!Range(args, &r)) return 0;
        t->Select(1);
        t->m_sel = r;
        // An opened page starts with nothing selected: nothing to save.
        SetStoredNothing();
        return 1;
      }
      case 211: {
        CellRange r;
        if (!Range(args, &r)) return 0;
        // One cell merges with nothing: refused before any step is recorded.
        if (r.firstCol == r.lastCol && r.firstRow == r.lastRow) return 0;
        t->RecordContent();
        const int rc = t->MergeCells(r.firstCol, r.firstRow, r.lastCol, r.lastRow);
        t->RecalcLayout();
        return rc;
      }
      case 212: {
        if (st->nargs != 1) return Fail(st, QL_E_NARGS);
        if (CheckCount(args, 1, 2) <= 0) return 0;
        const int row = Int(SvElem(args[1], 1)) - 1, col = Int(SvElem(args[1], 2)) - 1;
        // A cell that starts no merged region has nothing to split.
        if (!t->Inside(row, col) || !t->At(row, col).IsAnchor()) return 0;
        t->RecordContent();
        const int rc = t->UnmergeCells(row, col);
        t->RecalcLayout();
        return rc;
      }
      case 213:
        return SetCells(args, false, [](TableCell& c, double v) {
          uint8_t a = uint8_t(Int(v));
          if (!(a & 0x38)) a |= 8;
          if (!(a & 7)) a |= 4;
          c.alignment = a;
        });
      case 214: {
        if (st->nargs != 2) return Fail(st, QL_E_NARGS);
        if (!SvIsReal(args[1]) || !SvIsReal(args[2])) return Fail(st, QL_E_ARGTYPE);
        if (SvCount(args[2]) != 1) return Fail(st, QL_E_ARGFORMAT);
        const bool horizontal = SvElem(args[2], 1) != 0;
        const int R = t->m_rows, C = t->m_cols;
        if (SvCount(args[1]) != (horizontal ? (R + 1) * C : R * (C + 1))) return 0;
        // Pens index the table's pen list as fonts and brushes index theirs
        // (sets 221, 223): 0 (no line) to its length, checked before any
        // cell changes. A pen past the list would read back as set and turn
        // into another at the next save.
        if (!InIndexRange(args[1], t->m_pens.size(), x_said("the pen %s lies outside the table's pens (0 to %d)")))
          return 0;
        t->RecordContent();
        auto pen = [&](int k) { return uint8_t(Int(SvElem(args[1], k))); };
        if (horizontal) {
          for (int c = 0; c < C; ++c) {
            for (int i = 0; i < R; ++i) t->At(i, c).topPen = pen(1 + i + c * (R + 1));
            t->At(R - 1, c).bottomPen = pen(1 + R + c * (R + 1));
          }
        } else {
          for (int c = 0; c < C; ++c)
            for (int i = 0; i < R; ++i) t->At(i, c).leftPen = pen(1 + i + c * R);
          for (int i = 0; i < R; ++i) t->At(i, C - 1).rightPen = pen(1 + i + C * R);
        }
        return 1;
      }
      case 215:
        // Flag words as 32 bits, negative ones as their two's complement;
        // a number no such word holds leaves the cell's flags as they are.
        return SetCells(args, true, [](TableCell& c, double v) {
          if (v > -2147483649.0 && v < 4294967296.0) c.flags = uint32_t(int64_t(v));
        });
      case 216:
      case 217: {
        if (!OneReal(args, 1)) return 0;
        const int n = Int(SvElem(args[1], 1));
        return id == 216 ? t->DeleteRow(std::clamp(n, 1, t->m_rows) - 1)
                         : t->DeleteColumn(std::clamp(n, 1, t->m_cols) - 1);
      }
      case 218: {
        if (st->nargs != 2) return Fail(st, QL_E_NARGS);
        if (!SvIsReal(args[1]) || !SvIsReal(args[2])) return Fail(st, QL_E_ARGTYPE);
        if (SvCount(args[1]) != 1) return Fail(st, QL_E_ARGFORMAT);
        if (SvCount(args[2]) != Cells()) return 0;
        const int bits = Int(SvElem(args[1], 1));
        t->RecordContent();
        for (int k = 0; k < Cells(); ++k) {
          const double v = SvElem(args[2], k + 1);
          // Margins are unsigned: negative values leave them, as values
          // beyond 10 cm do.
          if (!(v >= 0 && v <= 10)) continue;
          TableCell& c = t->m_cells[size_t(k)];
          if (bits & 1) c.hMargin = uint16_t(v * 100);
          if (bits & 2) c.vMargin = uint16_t(v * 100);
        }
        t->RecalcLayout();
        return 1;
      }
      case 219: {
        if (!OneReal(args, 1)) return 0;
        const int mode = Int(SvElem(args[1], 1));
        return Batch(mode);
      }
      case 220:
        if (!OneReal(args, 1)) return 0;
        t->m_showSecondTexts = SvElem(args[1], 1) != 0;
        // Which texts show is the view's: an opened table shows the first.
        SetStoredNothing();
        return 1;
      case 221:
        return SetIndexes(args, true, t->m_fonts.size(), &TableCell::font,
                          x_said("the font index %s lies outside the table's fonts (0 to %d)"));
      case 222:
        return SetCells(args, true, [](TableCell& c, double v) {
          // A NaN angle leaves the cell as it is (clamping keeps a NaN).
          const double tenths = std::round(v * 10);
          if (!std::isnan(tenths)) c.angle = uint16_t(int16_t(std::clamp(tenths, -32768.0, 32767.0)));
        });
      case 223:
        return SetIndexes(args, false, t->m_brushes.size(), &TableCell::brush,
                          x_said("the brush index %s lies outside the table's brushes (0 to %d)"));
      case 224: {
        // Format numbers as get 230 gives them: 1 (none) to the list's
        // length + 1; 0 stays "none" as well. Another one would read back as
        // set and turn into the last format at the next save.
        if (st->nargs != 1) return Fail(st, QL_E_NARGS);
        if (CheckCount(args, 1, Cells()) <= 0) return 0;
        if (!InIndexRange(args[1], t->m_formats.size() + 1,
                          x_said("the format number %s lies outside the table's formats (0 to %d)")))
          return 0;
        return SetCells(args, false, [](TableCell& c, double v) { c.format = uint16_t(std::max(0, Int(v) - 1)); });
      }
      case 225:
        if (!OneReal(args, -1)) return 0;
        if (SvCount(args[1]) < 1) return Fail(st, QL_E_ARGFORMAT);
        t->RecordContent();
        t->m_userValue = Int(SvElem(args[1], 1));
        return 1;
      default: return BlockCommonSet(t, id, args, st);
    }
  }

  // Set 219: a batch of changes as one undo step, or dropped (mode 2).
  int Batch(int mode) {
    if (mode == 1) {
      t->m_undoBatch = 0;
      t->m_batchRecord = nullptr;
      if (t->SaveUndoState(UNDO_TABLE_CONTENT, 0)) t->m_batchRecord = t->UndoRecords().front();
      // The table's own snapshot: mode 2 restores it whatever entries other
      // objects pushed meanwhile.
      if (t->m_batchCopy) t->m_batchCopy->Release();
      try {
        t->m_batchCopy = new CTableBlock(*t);
        t->m_batchCopy->DropHandle();
      } catch (const std::bad_alloc&) {
        t->m_batchCopy = nullptr;
      }
      t->m_undoBatch = 1;
      // A batch begun or ended keeps nothing of its own: what it changes
      // in between marks the document where it changes.
      SetStoredNothing();
      return 1;
    }
    if (mode == 2 && t->m_undoBatch) {
      t->m_undoBatch = 0;
      if (t->m_batchCopy) {
        t->CopyTableData(*t->m_batchCopy);
        t->m_batchCopy->Release();
        t->m_batchCopy = nullptr;
        // The entry of mode 1 goes, wherever it lies on the stack.
        if (t->m_batchRecord && t->DropUndoRecord(t->m_batchRecord))
          if (CDocPage* page = t->GetPage()) page->GetUndoStack().RemoveNewestEntryOf(t);
        t->m_batchRecord = nullptr;
        t->RecalcLayout();
      }
      return 1;
    }
    t->m_undoBatch = 0;
    if (t->m_batchCopy) t->m_batchCopy->Release();
    t->m_batchCopy = nullptr;
    SetStoredNothing();
    return 1;
  }
};

intptr_t CTableBlock::ScriptGetProperty(int id, Datum* args, ObjStatus* status) {
  TableScript s{this, status};
  return s.Get(id, args);
}

intptr_t CTableBlock::ScriptSetProperty(int id, Datum* args, ObjStatus* status) {
  TableScript s{this, status};
  return s.Set(id, args);
}

intptr_t ObjTableCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* t = static_cast<CTableBlock*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      CTableBlock* made = nullptr;
      try {
        CTableBlock* src = nullptr;
        if (st && st->nargs == 1 && SvIsReal(args[1]) && SvCount(args[1]) == 1)
          src = static_cast<CTableBlock*>(objreg_lookup_typed(SvInt(args[1]), "OBJ_TABLE"));
        made = src ? new CTableBlock(*src) : new CTableBlock();
      } catch (const std::bad_alloc&) {
        return 0;
      }
      return made->GetHandle();
    }
    case OBJ_MSG_DESTROY: return BlockScriptDestroy(t);
    case OBJ_MSG_GET: return t->ScriptGetProperty(method, args, st);
    case OBJ_MSG_SET:
      return OutlineAfterSet(t, MarkedSet(t->GetOwner() ? t->GetPage() : nullptr, st,
                                           [&] { return t->ScriptSetProperty(method, args, st); }),
                             st);
    case OBJ_MSG_NAME_CHANGED: return BlockScriptNameChanged(t);
    default: return 0;
  }
}
