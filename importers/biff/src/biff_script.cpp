// The spreadsheet script functions of lm_biff: IsFileExcel,
// ExcelGetSheetNames, ExcelRead, ExcelRead2 and ExcelWrite.
#include <sys/mman.h>

#include <charconv>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "biff/biff.h"
#include "lm_lib/lm_progress.h"
#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"

// Turns script calls into workbook reads and writes: arguments arrive in a 1-based array, and
// results leave in a newly allocated one. Wrong arguments and failed allocations return null with
// a code in the call record, while a workbook that cannot be used mostly gives an ordinary result
// such as "Error", 0 or an empty text. Reading opens the workbook, selects a sheet, sizes the
// matrices from its dimensions and then fills them from a callback run per cell, which also drives
// the progress text and the interrupt check. Writing walks the matrix by columns into a BIFF2
// writer and saves at the end.
#define BIFF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ExcelWrite tests these limits before it casts rows and columns to 16 bits, so the casts lose
// nothing: the largest row index is 16383.
constexpr int kMaxWriteRows = 16384, kMaxWriteCols = 255;

// Returns null so that a caller can set the code and leave in one statement.
Datum* fail(CallInfo* ci, int32_t code) {
  ci->error = code;
  return nullptr;
}

// The text of a one-element string argument; false (with the code) otherwise.
bool path_arg(Datum* a, int k, CallInfo* ci, const char** out) {
  if (a[k].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT), false;
  *out = a[k].u.m.str[1];
  // True promises one string element, not a pointer that is set: callers still test for null and
  // for an empty text.
  return true;
}

// Script paths are Windows-1252; the file system speaks UTF-8. A name that
// lost a character on the way into the script names no file: empty (which
// opens and writes nothing), and said.
std::string native_path(const char* function, const char* text) {
  const auto name = xtext::name_for(function, xtext::ScriptText::of_bytes(text));
  return name ? name->utf8() : std::string();
}

// A folder, FIFO or device where a workbook was named: an error the script
// can catch ("ExcelRead: data: it is a folder, not a file"), never a read
// that waits or does not end. The name as the script gave it.
[[noreturn]] void not_a_file(CallInfo* ci, const char* function, const char* name, const char* why) {
  const std::string text = std::string("!") + function + ": " + name + ": " + why;
  vn_Error(ci->ctx, text.c_str());
}

// A 1-based array of n result records (zeroed), or null.
Datum* results(int n) { return static_cast<Datum*>(x_malloc_0(size_t(n + 1) * sizeof(Datum))); }

void set_number(Datum* d, double x) {
  d->type = DT_REAL_MATRIX;
  if (vn_AllocRealMatrix(&d->u.m, 1, 1)) d->u.m.re[1] = x;
}
void set_text(Datum* d, const char* s) {
  d->type = DT_STRING_MATRIX;
  if (vn_AllocStringMatrix(&d->u.m, 1, 1)) d->u.m.str[1] = ql_StrDup(s);
}
// n must be the count given to results(). It is also called when some records are still zeroed, as
// after a failed matrix allocation.
void free_results(Datum* r, int n) {
  for (int k = 1; k <= n; ++k) vn_FreeMatrix(&r[k]);
  x_free(r);
}

// "%g " and "%d " as printf writes them.
std::string number_text(double v) {
  char buf[64];
  // to_chars writes no terminator and ignores the locale. The one byte held back leaves room for
  // the blank, so 1234567 becomes "1.23457e+06 ".
  auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::general, 6);
  *res.ptr++ = ' ';
  return std::string(buf, res.ptr);
}

// Large results are filled once from end to end: huge pages save most of
// their page faults.
void prefer_huge_pages(double* p, size_t n) {
  const uintptr_t page = 4096;
  size_t bytes = n * sizeof(double);
  // Below 4 MiB, which is 524,288 doubles, the call is not made.
  if (bytes < (size_t(4) << 20)) return;
  // madvise needs a page-aligned start, and the advice must stay inside the matrix, so the start
  // is rounded up and the end down: a start of 0x10010 becomes 0x11000. To be of use it has to
  // come before the first fill touches the pages.
  uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// ---- progress

class Progress {
 public:
  // The window is kept only if it exists; otherwise set_text does nothing, but counting and the
  // interrupt check still run. The total may be provisional until set_total, which has to come
  // before the first step.
  Progress(ScriptContext* ctx, int window, double total) : ctx_(ctx), total_(total) {
    if (window != 0 && lmlib::window_from_number(uint32_t(window))) window_ = uint32_t(window);
  }
  ~Progress() { set_text(" "); }
  void set_total(double total) { total_ = total; }
  // One delivered cell; false when the user interrupts.
  bool step() {
    ++count_;
    if (count_ % 1024 != 0) return true;  // the clock is read every 1024 cells
    auto now = std::chrono::steady_clock::now();
    // This limit also governs the interrupt check below, so an interrupt is noticed only at a
    // multiple of 1024 cells and more than 300 ms after the previous update.
    if (now - last_update() <= std::chrono::milliseconds(300)) return true;
    last_update() = now;
    char text[64];
    std::snprintf(text, sizeof text, "Read fields: %d %%", int(double(count_) * 100 / total_));
    set_text(text);
    if (ql_abort(ctx_)) {
      set_text("Interrupt ... Please Wait");
      return false;
    }
    return true;
  }

 private:
  // One time shared by all Progress objects, so a series of short reads does not update the window
  // more often than one long read.
  static std::chrono::steady_clock::time_point& last_update() {
    static std::chrono::steady_clock::time_point t{};
    return t;
  }
  void set_text(const char* text) {
    if (!window_) return;
    lmlib::show_progress_text(window_, text);
  }
  ScriptContext* ctx_;
  double total_;
  long count_ = 0;
  uint32_t window_ = 0;  // a live script window when set
};

// ---- reading a sheet

enum Mark : uint8_t { kNone = 0, kNumberMark = 1, kTextMark = 2 };

// The result count sets the layout: one gives the texts, two the texts and kinds, three the
// numbers, texts and kinds. numeric_kinds chooses between number codes and letters for the kinds.
Datum* read_sheet(const char* function, Datum* a, CallInfo* ci, bool numeric_kinds) {
  if (ci->nargs < 1 || ci->nargs > 3) return fail(ci, QL_E_NARGS);
  const char* path = nullptr;
  if (!path_arg(a, 1, ci, &path)) return nullptr;
  const char* sheet_name = nullptr;
  int sheet_index = 0;
  // With one argument the name stays null and is passed on as an empty name, which selects the
  // first visible sheet.
  bool by_name = true;
  if (ci->nargs >= 2) {
    if (a[2].type == DT_REAL_MATRIX) {
      if (a[2].u.m.count < 1) return fail(ci, QL_E_ARGFORMAT);
      double x = a[2].u.m.re[1];
      // Converting a double outside the range of int is undefined, so it is tested first. NaN
      // fails the comparison too and gives 0, which matches no sheet in a list counted from 1.
      sheet_index = std::fabs(x) < 2147483647.0 ? int(x) : 0;
      by_name = false;
    } else if (a[2].type == DT_STRING_MATRIX) {
      if (a[2].u.m.count < 1) return fail(ci, QL_E_ARGFORMAT);
      sheet_name = a[2].u.m.str[1];
      // A null passed on would become the empty name and select the first visible sheet.
      if (!sheet_name) sheet_name = "\x01";  // no text: never found
    } else {
      return fail(ci, QL_E_ARGTYPE);
    }
  }
  int window = 0;
  if (ci->nargs == 3) {
    if (a[3].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
    if (a[3].u.m.count < 1) return fail(ci, QL_E_ARGFORMAT);
    double x = a[3].u.m.re[1];
    // Window numbers use all 32 bits. Going through int64_t keeps the upper half: 4294967295
    // becomes -1 here, and Progress casts it back to 4294967295.
    window = std::fabs(x) < 4294967296.0 ? int(int64_t(x)) : 0;
  }
  const int want = ci->nresults;
  if (want < 1 || want > 3) return fail(ci, QL_E_NRESULTS);

  // The window's text goes back to a blank whatever the outcome.
  Progress progress(ci->ctx, window, 1);
  // Builds a complete set of 1 x 1 results in the normal layout, so a script finds "Error" where
  // the texts would be. Any partly filled set must be released before this is called.
  auto error_results = [&]() -> Datum* {
    Datum* r = results(want);
    if (!r) return fail(ci, QL_E_NOMEM);
    if (want == 3) set_number(&r[1], 0);
    set_text(&r[want == 3 ? 2 : 1], "Error");
    if (want >= 2) {
      if (numeric_kinds) set_number(&r[want], 999);
      else set_text(&r[want], "Error");
    }
    return r;
  };

  biff::Workbook wb;
  const char* refused = nullptr;
  if (!path || !*path || !wb.OpenFile(native_path(function, path), true, &refused)) {
    // refused is set only by OpenFile, so path is not null here. Other failures to open give the
    // error results instead of a script error.
    if (refused) not_a_file(ci, function, path, refused);
    return error_results();
  }
  bool found = by_name ? wb.SelectSheetByName(sheet_name ? sheet_name : "") : wb.SelectSheetByIndex(sheet_index);
  uint32_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  // r1 and c1 are exclusive ends, so equal bounds mean a sheet without cells, which is reported as
  // an error.
  if (!found || !wb.Dimensions(&r0, &r1, &c0, &c1) || r0 == r1 || c0 == c1) return error_results();
  // The matrices start at the sheet's first row and column, not at r0 and c0: with r0 = 2 and r1 =
  // 5 there are 5 rows, the first two empty. Dimensions limits the size to 65536 x 256, so the
  // products fit.
  const int rows = int(r1), cols = int(c1);
  const size_t cells = size_t(rows) * size_t(cols);

  Datum* r = results(want);
  if (!r) return fail(ci, QL_E_NOMEM);
  Datum& texts = r[want == 3 ? 2 : 1];
  texts.type = DT_STRING_MATRIX;
  bool ok = vn_AllocStringMatrix(&texts.u.m, rows, cols);
  Datum* numbers = want == 3 ? &r[1] : nullptr;
  if (numbers) {
    numbers->type = DT_REAL_MATRIX;
    ok = ok && vn_AllocRealMatrix(&numbers->u.m, rows, cols);
    if (ok) {
      // Element 0 of a script matrix is unused, hence the + 1.
      prefer_huge_pages(numbers->u.m.re + 1, cells);
      std::fill(numbers->u.m.re + 1, numbers->u.m.re + 1 + cells, 0.0);
    }
  }
  std::vector<uint8_t> marks;
  if (ok) {
    try {
      marks.assign(cells, kNone);
    } catch (...) {
      // Out of memory: the call fails as the other allocations above do.
      ok = false;
    }
  }
  if (!ok) {
    free_results(r, want);
    return fail(ci, QL_E_NOMEM);
  }

  progress.set_total(double(cells));
  bool read = wb.ReadCells(biff::kBlank | biff::kInteger | biff::kNumber | biff::kLabel | biff::kBoolErr,
                           [&](const biff::Cell& cell) {
                             // Row and column come from the cell record, which may disagree with
                             // the declared dimensions. Cells outside are dropped, as they would
                             // index past the matrices, but still count as a progress step.
                             if (cell.row < r1 && cell.col < c1) {
                               // Matrices are stored by columns from 1: with 5 rows, row 2 and
                               // column 3 give 3 * 5 + 2 + 1 = 18. marks counts from 0, hence k -
                               // 1 below.
                               size_t k = size_t(cell.col) * size_t(rows) + cell.row + 1;
                               switch (cell.kind) {
                                 case biff::kInteger:
                                 case biff::kBoolErr:
                                 case biff::kNumber: {
                                   if (numbers) {
                                     numbers->u.m.re[k] = cell.value;
                                   } else {
                                     // Without a number matrix, values become text with a trailing
                                     // blank. Error values arrive with 256 added, so error code 7
                                     // is written as "263 ".
                                     std::string t = cell.kind == biff::kNumber
                                                         ? number_text(cell.value)
                                                         : std::to_string(int(cell.value)) + " ";
                                     // The same cell may occur twice in a sheet: the earlier text
                                     // is released and the later one stays.
                                     x_free(texts.u.m.str[k]);
                                     texts.u.m.str[k] = ql_StrDup(t.c_str());
                                   }
                                   marks[k - 1] = kNumberMark;
                                   break;
                                 }
                                 case biff::kLabel:
                                   x_free(texts.u.m.str[k]);
                                   texts.u.m.str[k] = ql_StrDup(cell.text.c_str());
                                   marks[k - 1] = kTextMark;
                                   break;
                                 // Blank cells and formulas with a text result set no mark, so
                                 // they are reported like cells that have no record.
                                 default: break;
                               }
                             }
                             return progress.step();
                           });
  // An interrupt, a damaged record or a missing end of sheet all arrive here, and the cells read
  // so far are discarded.
  if (!read) {
    free_results(r, want);
    return error_results();
  }
  if (want >= 2) {
    Datum& kinds = r[want];
    if (numeric_kinds) {
      kinds.type = DT_REAL_MATRIX;
      // free_results covers the kinds record too, so all the results are released before the null
      // return.
      if (!vn_AllocRealMatrix(&kinds.u.m, rows, cols)) return free_results(r, want), fail(ci, QL_E_NOMEM);
      prefer_huge_pages(kinds.u.m.re + 1, cells);
      for (size_t k = 0; k < cells; ++k)
        kinds.u.m.re[k + 1] = marks[k] == kNumberMark ? 0 : marks[k] == kTextMark ? 2 : 3;
    } else {
      kinds.type = DT_STRING_MATRIX;
      if (!vn_AllocStringMatrix(&kinds.u.m, rows, cols)) return free_results(r, want), fail(ci, QL_E_NOMEM);
      for (size_t k = 0; k < cells; ++k)
        kinds.u.m.str[k + 1] = ql_StrDup(marks[k] == kNumberMark ? "" : marks[k] == kTextMark ? "S" : "B");
    }
  }
  return r;
}

// Created once and kept for the life of the process. It makes strtod_l take a point as the decimal
// sign whatever the user's locale: "1.5" is 1.5.
locale_t c_locale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

// A label as the workbook stores it: at most 254 bytes, a lost character as
// the '?' it is shown as.
std::string cut254(const char* s) {
  // A null text gives an empty label. ExcelWrite reaches this only without a type matrix; with one
  // it skips null texts beforehand.
  std::string t = xtext::leaving_script(s ? s : "");
  if (t.size() > 254) t.resize(254);
  return t;
}

}  // namespace

BIFF_EXPORT Datum* IsFileExcel_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  const char* path = nullptr;
  if (!path_arg(a, 1, ci, &path)) return nullptr;
  // The code comes from the first record, for example 80 for BIFF8 and 21 for BIFF2. No refusal
  // reason is requested, so a folder or device gives 0 here rather than a script error.
  int v = path && *path ? biff::Workbook::FileVersion(native_path("IsFileExcel", path)) : 0;
  Datum* r = ql_number(v);
  return r ? r : fail(ci, QL_E_NOMEM);
}

BIFF_EXPORT Datum* ExcelGetSheetNames_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  const char* path = nullptr;
  if (!path_arg(a, 1, ci, &path)) return nullptr;
  std::vector<std::string> names;
  biff::Workbook wb;
  const char* refused = nullptr;
  // Shared strings are not loaded, since the sheet names stand in the workbook's globals.
  if (path && *path && wb.OpenFile(native_path("ExcelGetSheetNames", path), false, &refused)) names = wb.SheetNames(1024);
  if (refused) not_a_file(ci, "ExcelGetSheetNames", path, refused);
  // An unreadable file and a workbook without a sheet list both give one empty string.
  if (names.empty()) {
    Datum* r = CreateString("");
    return r ? r : fail(ci, QL_E_NOMEM);
  }
  Datum* r = results(1);
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&r[1].u.m, int(names.size()), 1)) return x_free(r), fail(ci, QL_E_NOMEM);
  for (size_t k = 0; k < names.size(); ++k) r[1].u.m.str[k + 1] = ql_StrDup(names[k].c_str());
  return r;
}

BIFF_EXPORT Datum* ExcelRead_(Datum* a, CallInfo* ci) { return read_sheet("ExcelRead", a, ci, false); }
BIFF_EXPORT Datum* ExcelRead2_(Datum* a, CallInfo* ci) { return read_sheet("ExcelRead2", a, ci, true); }

BIFF_EXPORT Datum* ExcelWrite_(Datum* a, CallInfo* ci) {
  // Tested before the path because path_arg reads the first argument; the full count check can
  // wait until after it.
  if (ci->nargs == 0) return fail(ci, QL_E_NARGS);
  const char* path = nullptr;
  if (!path_arg(a, 1, ci, &path)) return nullptr;
  if (ci->nargs != 2 && ci->nargs != 3) return fail(ci, QL_E_NARGS);
  // This only names the matrix. Whether its numbers or its texts may be read depends on the type,
  // checked next.
  const MatrixDesc& data = a[2].u.m;
  if (ci->nargs == 3) {
    if (a[2].type != DT_STRING_MATRIX || a[3].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  } else if (a[2].type != DT_REAL_MATRIX && a[2].type != DT_STRING_MATRIX) {
    return fail(ci, QL_E_ARGTYPE);
  }
  auto result = [&](double v) {
    Datum* r = ql_number(v);
    return r ? r : fail(ci, QL_E_NOMEM);
  };
  if (!path || !*path) return result(0);
  const std::string file = native_path("ExcelWrite", path);
  if (file.empty()) return result(0);  // said by native_path
  // A sheet of this format holds 16,384 rows and 255 columns: a larger
  // matrix is refused whole, with the limit, rather than cut.
  if (data.rows > kMaxWriteRows || data.cols > kMaxWriteCols) {
    x_log_error(x_said("ExcelWrite: %s cannot be written: a sheet holds at most 16,384 rows and 255 columns, not %d x %d"),
                file.c_str(), data.rows, data.cols);
    return result(0);
  }
  // One index k addresses both the data and the types below, so their shapes must agree.
  if (ci->nargs == 3 && (a[3].u.m.rows != data.rows || a[3].u.m.cols != data.cols)) {
    x_log_error(x_said("ExcelWrite: %s cannot be written: the types are %d x %d, the data %d x %d"), file.c_str(), a[3].u.m.rows,
                a[3].u.m.cols, data.rows, data.cols);
    return result(0);
  }
  biff::Biff2Writer w;
  // The last row and column are passed as indices: 10 x 3 gives 9 and 2. An empty matrix gives 0,
  // as -1 would wrap to 65535.
  w.Dimensions(0, uint16_t(data.rows > 0 ? data.rows - 1 : 0), 0, uint16_t(data.cols > 0 ? data.cols - 1 : 0));
  for (int c = 0; c < data.cols; ++c) {
    for (int row = 0; row < data.rows; ++row) {
      size_t k = size_t(c) * size_t(data.rows) + size_t(row) + 1;
      uint16_t r16 = uint16_t(row), c16 = uint16_t(c);
      if (a[2].type == DT_REAL_MATRIX) {
        w.Number(r16, c16, data.re[k]);
        continue;
      }
      const char* text = data.str[k];
      if (ci->nargs == 2) {
        w.Label(r16, c16, cut254(text).c_str());
        continue;
      }
      // No record is written, so the cell stays absent rather than becoming an empty label.
      if (!text) continue;
      const char* type = a[3].u.m.str[k];
      // Only the first character counts, and a missing type means a number. The letters match the
      // kinds of ExcelRead: "" is written as a number, "S" as a label and "B" as a blank.
      char t = type ? type[0] : ' ';
      if (t == ' ' || t == '\0') {
        w.Number(r16, c16, strtod_l(text, nullptr, c_locale()));
      } else if (t == 'I') {
        // strtol stops at the first character that is no digit, so "12.7" is written as 12.
        w.Integer(r16, c16, int32_t(std::strtol(text, nullptr, 10)));
      } else if (t == 'S') {
        w.Label(r16, c16, cut254(text).c_str());
      } else {
        w.Blank(r16, c16);
      }
    }
  }
  std::string why;
  if (!w.Save(file, &why)) {
    // A target refused as such (read-only, a FIFO or device, a folder that
    // takes no new file) is said in those words; the system's reasons as
    // they come.
    const std::string plain = file + ": " + x_reason(errno);
    // If the writer's reason is empty or only repeats the file and the system's reason, the
    // general wording is used; otherwise its own words are logged.
    if (why.empty() || why == plain)
      x_log_error(x_said("ExcelWrite: %s cannot be written: %s"), file.c_str(), x_reason(errno));
    else
      x_log_error("ExcelWrite: %s", why.c_str());
    return result(0);
  }
  return result(1);
}

BIFF_EXPORT int ql_autoload(ScriptContext* ctx) {
  // Each entry needs an exported function of the same name with "_" added: "ExcelRead" is bound to
  // ExcelRead_. The numbers are the most arguments and results a script may use.
  static const struct {
    const char* name;
    int max_in, max_out;
  } kFunctions[] = {{"ExcelRead", 3, 3}, {"ExcelRead2", 3, 3}, {"ExcelWrite", 3, 1},
                    {"ExcelGetSheetNames", 1, 1}, {"IsFileExcel", 1, 1}};
  for (const auto& f : kFunctions)
    ql_register_function(ctx, "lm_biff.dll", (std::string(f.name) + "_").c_str(), f.name, f.max_in, f.max_out);
  return 1;
}
