// Value printing: the print instruction and the number formats.
#include <cmath>
#include <cstring>
#include <string>

#include "gc.h"
#include "ql_internal.h"
#include "xlib/x_text.h"
#include "xlib/x_numbers.h"

namespace ql {
namespace {

// Turns a value taken from the script into text for the host. print_value picks the layout by the
// value's type and walks matrices row by row; numbers go through real_element or complex_element,
// which read the format letter, width and precision from the context. Text collects in the
// context's output buffer through out, which raises the interrupt error when the buffered write
// answers with a negative number. The buffer is flushed once at the end of print_value.
void out(ScriptContext* ctx, const char* text) {
  if (ql_outstring_buffered(ctx, text) < 0) raise_error(QL_E_INTERRUPT);
}

void poll(ScriptContext* ctx, Datum* v) {
  if (ql_abort(ctx)) {
    free_datum_data(v);
    raise_error(QL_E_INTERRUPT);
  }
}

void real_element(ScriptContext* ctx, double x) {
  XNumbersC numbers;  // printed values read back as the same numbers anywhere
  char buf[512];
  int w = ctx->fmt_width, p = ctx->fmt_prec;
  switch (ctx->fmt_char) {
    case 'f':
    case 'e':
    case 'E': {
      const char* f = ctx->fmt_char == 'f' ? "%*.*f" : ctx->fmt_char == 'e' ? "%*.*e" : "%*.*E";
      // snprintf returns the full length even if it had to cut the text. With width 10 and
      // precision 4, 123456.789 takes 11 characters and stays, while 1234567.89 takes 12 and is
      // written again as 1.235e+06.
      int n = std::snprintf(buf, sizeof buf, f, w, p, x);
      if (n > w + 1) std::snprintf(buf, sizeof buf, ctx->fmt_char == 'f' ? "%*.*g " : "%*.*g", w, p, x);
      std::strcat(buf, " ");
      break;
    }
    case 'g': std::snprintf(buf, sizeof buf, "%*.*g ", w, p, x); break;
    case '+': std::strcpy(buf, x != 0 ? "+" : " "); break;
    // Sign only: zero and NaN fail the comparison and show as "-".
    default: std::strcpy(buf, x > 0 ? "+" : "-"); break;
  }
  out(ctx, buf);
}

void complex_element(ScriptContext* ctx, QlComplex c) {
  XNumbersC numbers;
  char num[512], buf[600];
  int w = ctx->fmt_width, p = ctx->fmt_prec;
  double m = std::fabs(c.im);
  // The sign is printed apart from the magnitude, so 1-2i comes out as "1.0000 - 2.0000i". NaN
  // fails every comparison and needs its own test to get the minus.
  bool minus = c.im < 0 || std::isnan(c.im);
  auto form = [&](char letter) {
    char f[40];
    std::snprintf(f, sizeof f, "%%*.*%c %c %%.*%ci", letter, minus ? '-' : '+', letter);
    return std::snprintf(num, sizeof num, f, w, p, c.re, p, m);
  };
  switch (ctx->fmt_char) {
    case 'f':
    case 'e':
    case 'E': {
      int n = form(ctx->fmt_char);
      // At width 10 the limit is 24 characters, which with the closing blank fills the 25-wide
      // column print_numeric reckons with; the second call overwrites num.
      if (n > 2 * w + 4) form('g');
      break;
    }
    case 'g': form('g'); break;
    case '+':
      out(ctx, c.re != 0 || c.im != 0 ? "+" : " ");
      return;
    default:
      out(ctx, c.re > 0 && c.im > 0 ? "+" : "-");
      return;
  }
  std::snprintf(buf, sizeof buf, "%*s ", w, num);
  out(ctx, buf);
}

void print_numeric(ScriptContext* ctx, Datum* v, bool cx) {
  MatrixDesc& m = v->u.m;
  int mx = ctx->fmt_width > ctx->fmt_prec ? ctx->fmt_width : ctx->fmt_prec;
  int colw = cx ? 2 * mx + 5 : mx + 1;
  if (ctx->fmt_char == '+' || ctx->fmt_char == '-') colw = 1;
  auto element = [&](int32_t i, int32_t j) {
    poll(ctx, v);
    // Elements are 1-based and stored column by column: with 3 rows, row 2 of column 3 is element
    // 2 + 2 * 3 = 8.
    int32_t k = i + (j - 1) * m.rows;
    if (cx) complex_element(ctx, m.cx[k]);
    else real_element(ctx, m.re[k]);
  };
  auto rows_of = [&](int32_t c1, int32_t c2) {
    for (int32_t i = 1; i <= m.rows; ++i) {
      for (int32_t j = c1; j <= c2; ++j) element(i, j);
      out(ctx, "\n");
    }
  };
  if (ctx->line_width < 0) {
    rows_of(1, m.cols);
    return;
  }
  // Width 10 and precision 4 make real columns 11 wide, so a line of 80 holds 7; 17 columns then
  // print as 1 to 7, 8 to 14 and 15 to 17.
  int b = ctx->line_width / colw;
  if (b < 1) b = 1;
  int f = m.cols / b, r = m.cols % b;
  char head[120];
  for (int k = 1; k <= f; ++k) {
    int c1 = (k - 1) * b + 1;
    std::snprintf(head, sizeof head, x_get_text("lm_sl", " Columns %d to %d\n"), c1, c1 + b - 1);
    out(ctx, head);
    rows_of(c1, c1 + b - 1);
    out(ctx, "\n");
  }
  if (r > 0) {
    // A matrix narrower than one block gets no heading.
    if (f > 0) {
      std::snprintf(head, sizeof head, x_get_text("lm_sl", " Columns %d to %d\n"), m.cols - r + 1, m.cols);
      out(ctx, head);
    }
    rows_of(m.cols - r + 1, m.cols);
  }
}

}  // namespace

void print_value(ScriptContext* ctx, Datum* v) {
  // Frees the value's data on return, the early one below included.
  struct Guard {
    Datum* v;
    ~Guard() { free_datum_data(v); }
  } guard{v};
  if (!ctx->abortable) return;  // values are shown only while the host lets scripts be interrupted
  if (v->type == DT_REAL_SCALAR) scalar_to_matrix(v);
  MatrixDesc& m = v->u.m;
  char buf[64];
  switch (v->type) {
    case DT_REAL_MATRIX:
      clear_output_buffer(ctx);
      print_numeric(ctx, v, false);
      break;
    case DT_COMPLEX_MATRIX: print_numeric(ctx, v, true); break;
    case DT_STRING_MATRIX:
      clear_output_buffer(ctx);
      for (int32_t i = 1; i <= m.rows; ++i) {
        for (int32_t j = 1; j <= m.cols; ++j) {
          poll(ctx, v);
          const char* s = m.str[i + (j - 1) * m.rows];
          // A null element prints nothing, and no separator is put between strings.
          if (s) out(ctx, s);
        }
        out(ctx, "\n");
      }
      break;
    case DT_OBJECT_MATRIX:
      clear_output_buffer(ctx);
      for (int32_t i = 1; i <= m.rows; ++i) {
        for (int32_t j = 1; j <= m.cols; ++j) {
          poll(ctx, v);
          AutoObjectRef* r = m.obj[i + (j - 1) * m.rows];
          // Shows the low 32 bits of the object's address, or zeros for an empty element.
          std::snprintf(buf, sizeof buf, "(0x%08X)", r ? unsigned(uintptr_t(r->object)) : 0u);
          out(ctx, buf);
        }
        out(ctx, "\n");
      }
      break;
    case DT_VARIANT_MATRIX:
      clear_output_buffer(ctx);
      for (int32_t i = 1; i <= m.rows; ++i) {
        for (int32_t j = 1; j <= m.cols; ++j) {
          poll(ctx, v);
          const VariantElement& e = m.var[i + (j - 1) * m.rows];
          // The matrix type codes serve here as tags of single elements; an element of another
          // type prints nothing. These rows ignore line_width.
          switch (e.type) {
            case DT_REAL_MATRIX: real_element(ctx, e.v.re); break;
            case DT_STRING_MATRIX: if (e.v.str) out(ctx, e.v.str); break;
            case DT_COMPLEX_MATRIX: complex_element(ctx, e.v.cx); break;
            case DT_OBJECT_MATRIX:
              std::snprintf(buf, sizeof buf, "(0x%08X)", e.v.obj ? unsigned(uintptr_t(e.v.obj->object)) : 0u);
              out(ctx, buf);
              break;
            default: break;
          }
        }
        out(ctx, "\n");
      }
      break;
    case DT_GC_OBJECT: print_object(ctx, v); break;
    default: raise_error_text(QL_E_INTERNAL, "print");
  }
  ql_flush_buffer(ctx);
}

}  // namespace ql
