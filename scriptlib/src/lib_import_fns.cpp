// The import functions of scripts (FileToField, StringToField,
// ClipboardToField and their "2" variants) and the companions on their
// type matrices (_FindFirstDataRow, _FilterBlankLines and variants).
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib_args.h"
#include "lib_functions.h"
#include "lib_import.h"
#include "lib_text.h"
#include "lib_textfile.h"
#include "lm_lib/lm_windows.h"
#include "xlib/x_file.h"
#include "xlib/x_mem.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"

using namespace lmlib;

namespace {

// A file's text in Windows-1252, from UTF-8 when the whole text is UTF-8.
class FileSource : public ImportSource {
 public:
  FileSource(FILE* f, uint64_t size) : text_(f, true), size_(size) {}
  size_t Read(char* buf, size_t n) override { return text_.Read(buf, n); }
  uint64_t Size() const override { return size_; }
  const std::optional<xtext::Lost>& lost() const { return text_.lost(); }

 private:
  TextFile text_;
  uint64_t size_;
};

class MemorySource : public ImportSource {
 public:
  explicit MemorySource(std::string text) : text_(std::move(text)) {}
  size_t Read(char* buf, size_t n) override {
    size_t k = std::min(n, text_.size() - pos_);
    std::memcpy(buf, text_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  uint64_t Size() const override { return text_.size(); }

 private:
  std::string text_;
  size_t pos_ = 0;
};

enum class From { file, string, clipboard };

struct Progress {
  QWidget* window = nullptr;
  uint64_t size = 0;
  uint64_t chunks = 0;
};

void show_progress(QWidget* w, const std::string& text) {
  w->setWindowTitle(text_to_screen(text.c_str()));
  w->repaint();
}

void on_chunk(void* ctx, uint64_t) {
  auto* p = static_cast<Progress*>(ctx);
  if (!p->window || !p->size) return;
  ++p->chunks;
  // From whole chunks.
  int percent = int(double(p->chunks) * 8192.0 / double(p->size) * 100.0);
  if (percent > 100) percent = 100;  // the last chunk is seldom whole
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d%% ", percent);
  show_progress(p->window, std::string(buf) + tr("Complete"));
}

// The failure result: 0, or (0, a null text, the failure type) as far as
// results are asked for.
Datum* failure(CallInfo* ci, bool numeric_types) {
  if (ci->nresults == 1) return or_no_memory(new_number(0), ci);
  auto* r = static_cast<Datum*>(x_malloc_0(size_t(ci->nresults + 1) * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  bool ok = true;
  r[1].type = DT_REAL_MATRIX;
  ok = ok && vn_AllocRealMatrix(&r[1].u.m, 1, 1);
  if (ok) r[1].u.m.re[1] = 0;
  r[2].type = DT_STRING_MATRIX;
  ok = ok && vn_AllocStringMatrix(&r[2].u.m, 1, 1);
  if (ci->nresults == 3) {
    if (numeric_types) {
      r[3].type = DT_REAL_MATRIX;
      ok = ok && vn_AllocRealMatrix(&r[3].u.m, 1, 1);
      if (ok) r[3].u.m.re[1] = 999;
    } else {
      r[3].type = DT_STRING_MATRIX;
      ok = ok && vn_AllocStringMatrix(&r[3].u.m, 1, 1) && (r[3].u.m.str[1] = ql_StrDup("Error")) != nullptr;
    }
  }
  if (!ok) {
    for (int k = 1; k <= ci->nresults; ++k) vn_FreeMatrix(&r[k]);
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  return r;
}

// The end-of-file mark (byte 26) ends a text file, as old Windows programs
// wrote it after the last line. Where more than white space follows it, the
// rows behind it are not read: said once in a run for the file and line,
// never dropped without a word. The file is read again here only in that
// rare case, to find the mark's line.
void say_text_ended_early(const char* function, const char* source, const std::string& path) {
  // A FIFO's text is gone once read: only a regular file is read again
  // (opening a FIFO anew would wait for another writer).
  FILE* f = x_file_fopen_regular(path.c_str(), nullptr);
  if (!f) return;
  int line = 1, c;
  while ((c = std::fgetc(f)) != EOF && c != 26) line += c == '\n';
  bool more = false;
  while (!more && (c = std::fgetc(f)) != EOF) more = !(c == 26 || c == '\n' || c == '\r' || c == ' ' || c == '\t');
  std::fclose(f);
  if (!more) return;
  const std::string name = script_text_to_utf8(source);
  std::string at = x_said("line %s: ");
  at.replace(at.find("%s"), 2, std::to_string(line));
  xtext::warn_once(name, std::string(function) + ": " + name + ": " + at +
                             x_said("the end-of-file mark (byte 26) ends the text; the rest of the file is not read"));
}

Datum* import(Datum* a, CallInfo* ci, From from, bool numeric_types) {
  if (ci->nargs < 1 || ci->nargs > 6) return fail(ci, QL_E_NARGS);
  for (int k = 1; k <= ci->nargs; ++k)
    if (uint32_t e = k <= 4 ? check_text(a[k]) : check_number(a[k])) return fail(ci, e);
  if (ci->nresults < 1 || ci->nresults > 3) return fail(ci, QL_E_NRESULTS);
  ImportOptions o;
  if (ci->nargs >= 2 && text_of(a[2])) o.separators = text_of(a[2]);
  // The decimal mark, and after it the mark between groups of thousands.
  bool marks_ok = true;
  if (ci->nargs >= 3 && text_of(a[3])) {
    const char* marks = text_of(a[3]);
    o.decimal = marks[0];
    if (marks[0] && marks[1]) {
      o.group = marks[1];
      marks_ok = marks[2] == 0 && o.group != o.decimal && (o.group == '.' || o.group == ',' || o.group == ' ');
    }
  }
  if (ci->nargs >= 4 && text_of(a[4]) && text_of(a[4])[0]) o.record = text_of(a[4])[0];
  Progress progress;
  if (ci->nargs >= 5) progress.window = window_from_number(low32(number_of(a[5])));
  if (ci->nargs >= 6) o.quotes = number_of(a[6]) != 0;
  o.keep_number_text = ci->nresults == 2;
  const char* source = text_of(a[1]);
  if ((from != From::clipboard && !source) || (o.decimal != '.' && o.decimal != ',') || !marks_ok)
    return failure(ci, numeric_types);

  std::unique_ptr<ImportSource> src;
  FileSource* file_source = nullptr;  // src when it reads a file
  std::string path;                   // the file's name as the system has it
  if (from == From::file) {
    path = system_file_name(numeric_types ? "FileToField2" : "FileToField", source);
    // Never a wait to open it: a FIFO no program writes to or a folder is
    // refused at once, and said.
    const char* why = nullptr;
    FILE* f = path.empty() ? nullptr : open_text_file(path, &why);
    if (!f) {
      if (why)
        x_log_error("%s: %s: %s", numeric_types ? "FileToField2" : "FileToField", script_text_to_utf8(source).c_str(),
                    x_said(why));
      return failure(ci, numeric_types);
    }
    struct stat st;
    if (fstat(fileno(f), &st) == 0) progress.size = uint64_t(st.st_size);
    file_source = new FileSource(f, progress.size);
    src.reset(file_source);
  } else if (from == From::string) {
    src = std::make_unique<MemorySource>(source);
  } else {
    // The clipboard's plain text, as a script text.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return failure(ci, numeric_types);
    QString text = QApplication::clipboard()->text();
    if (text.isEmpty()) return failure(ci, numeric_types);
    src = std::make_unique<MemorySource>(text_from_screen(text));
  }
  Import imp(o);
  bool ok = imp.Run(src.get(), from == From::file ? on_chunk : nullptr, &progress);
  // A character the file's text cannot hold in a script is said once in a
  // run for the file, however often it is read.
  if (file_source && file_source->lost()) {
    const std::string name = script_text_to_utf8(source);
    xtext::warn_once(name, name + ": " + xtext::lost_message(*file_source->lost()));
  }
  src.reset();
  // A request to stop came while the text was read: nothing read is made
  // into results (that takes seconds for a large text), the call is
  // interrupted.
  if (imp.stopped()) return fail(ci, QL_E_INTERRUPT);
  if (file_source && imp.ended_at_mark()) say_text_ended_early(numeric_types ? "FileToField2" : "FileToField", source, path);
  if (!ok || imp.rows() > INT32_MAX || imp.cols() > INT32_MAX || imp.rows() * imp.cols() > INT32_MAX)
    return failure(ci, numeric_types);
  if (progress.window) show_progress(progress.window, tr("100% complete - copy data"));

  int32_t R = int32_t(imp.rows()), C = int32_t(imp.cols());
  int n = ci->nresults;
  auto* r = static_cast<Datum*>(x_malloc_0(size_t(n + 1) * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  // Results in order: values (1 and 3 results), texts (2 and 3), types (2 and 3).
  MatrixDesc *values = nullptr, *texts = nullptr, *types = nullptr;
  int slot = 1;
  bool alloc_ok = true;
  if (n != 2) {
    r[slot].type = DT_REAL_MATRIX;
    alloc_ok = alloc_ok && imp.AllocValues(&r[slot].u.m);
    values = &r[slot++].u.m;
  }
  if (n >= 2) {
    r[slot].type = DT_STRING_MATRIX;
    alloc_ok = alloc_ok && vn_AllocStringMatrix(&r[slot].u.m, R, C);
    texts = &r[slot++].u.m;
    r[slot].type = numeric_types ? DT_REAL_MATRIX : DT_STRING_MATRIX;
    alloc_ok = alloc_ok && (numeric_types ? vn_AllocRealMatrix(&r[slot].u.m, R, C)
                                          : vn_AllocStringMatrix(&r[slot].u.m, R, C));
    types = &r[slot++].u.m;
  }
  if (alloc_ok && values) hint_huge_pages(values->elems, sizeof(double) * (size_t(values->count) + 1));
  if (!alloc_ok || !imp.Build(values, texts, n == 2, types, numeric_types)) {
    for (int k = 1; k <= n; ++k)
      if (r[k].u.m.elems) vn_FreeMatrix(&r[k]);
    x_free(r);
    return fail(ci, imp.stopped() ? QL_E_INTERRUPT : QL_E_NOMEM);
  }
  return r;
}

// Type of element k in a type matrix: 'n' number, 's' text, 'b' blank.
char type_at(const MatrixDesc& m, bool numeric, int64_t k) {
  if (numeric) {
    double v = m.re[k];
    return v == 2 ? 's' : v == 3 ? 'b' : 'n';
  }
  const char* s = m.str[k];
  if (!s) return 'n';
  return s[0] == 'S' ? 's' : s[0] == 'B' ? 'b' : 'n';
}

Datum* first_data_row(Datum* a, CallInfo* ci, bool numeric) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (a[1].type != (numeric ? DT_REAL_MATRIX : DT_STRING_MATRIX)) return fail(ci, QL_E_ARGTYPE);
  if (a[2].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc &t = a[1].u.m, &cols = a[2].u.m;
  int64_t best = 1;
  for (int32_t i = 1; i <= cols.count; ++i) {
    int32_t c = to_int(cols.re[i]);
    if (c < 1 || c > t.cols) continue;  // outside the matrix: skipped
    int64_t value = 0;
    for (int64_t row = t.rows; row >= 1 && !value; --row)
      if (type_at(t, numeric, row + int64_t(c - 1) * t.rows) == 's') value = row + 1;
    for (int64_t row = 1; row <= t.rows && !value; ++row)
      if (type_at(t, numeric, row + int64_t(c - 1) * t.rows) != 'b') value = row;
    if (value > best) best = value;
  }
  return or_no_memory(new_number(double(best)), ci);
}

Datum* filter_blank_lines(Datum* a, CallInfo* ci, bool numeric) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (a[1].type != (numeric ? DT_REAL_MATRIX : DT_STRING_MATRIX)) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& t = a[1].u.m;
  std::vector<int32_t> keep;
  for (int32_t row = 1; row <= t.rows; ++row) {
    bool blank = true;
    for (int32_t c = 1; c <= t.cols && blank; ++c) blank = type_at(t, numeric, row + int64_t(c - 1) * t.rows) == 'b';
    if (!blank) keep.push_back(row);
  }
  if (keep.empty()) return or_no_memory(new_number(0), ci);
  Datum* r = new_real(int32_t(keep.size()), 1);
  if (!r) return fail(ci, QL_E_NOMEM);
  for (size_t i = 0; i < keep.size(); ++i) r[1].u.m.re[i + 1] = keep[i];
  return r;
}

}  // namespace

Datum* FileToField_(Datum* a, CallInfo* ci) { return import(a, ci, From::file, false); }
Datum* StringToField_(Datum* a, CallInfo* ci) { return import(a, ci, From::string, false); }
Datum* ClipboardToField_(Datum* a, CallInfo* ci) { return import(a, ci, From::clipboard, false); }
Datum* FileToField2_(Datum* a, CallInfo* ci) { return import(a, ci, From::file, true); }
Datum* StringToField2_(Datum* a, CallInfo* ci) { return import(a, ci, From::string, true); }
Datum* ClipboardToField2_(Datum* a, CallInfo* ci) { return import(a, ci, From::clipboard, true); }
Datum* _FindFirstDataRow_(Datum* a, CallInfo* ci) { return first_data_row(a, ci, false); }
Datum* _FindFirstDataRow2_(Datum* a, CallInfo* ci) { return first_data_row(a, ci, true); }
Datum* _FilterBlankLines_(Datum* a, CallInfo* ci) { return filter_blank_lines(a, ci, false); }
Datum* _FilterBlankLines2_(Datum* a, CallInfo* ci) { return filter_blank_lines(a, ci, true); }
