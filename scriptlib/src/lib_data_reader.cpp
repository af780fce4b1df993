// ReadDataColumns: a data file of numbers in columns, read once, for the
// plot of a text file (the start-up script's PlotColumns) and any script.
//
//   <values, names, reading, note> = ReadDataColumns(file [, language])
//
// values: the columns (x first), a gap (NaN) where a cell holds no number;
// names: a row of the columns' names; reading: how the numbers stand, in
// words ("numbers with semicolons between them and decimal commas"); note:
// the sentence on lines below the header that hold text, or "". A file
// that holds nothing to plot gives values 0, names "", reading "" and in
// note the reason. language "de" gives the texts in German.
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "data_reader.h"
#include "free_aside.h"
#include "lib_args.h"
#include "lib_functions.h"
#include "lib_import.h"
#include "lib_text.h"
#include "lib_textfile.h"
#include "lm_lib/lm_lib.h"
#include "xlib/x_interrupt.h"
#include "xlib/x_mem.h"
#include "xlib/x_reason.h"

using namespace lmlib;

namespace {

// A column freed at least this long gives its pages back at once.
constexpr size_t kGiveBackBytes = size_t(1) << 20;
// Columns of fewer rows are freed together, not each once copied.
constexpr size_t kFewRows = 512;

class FileBytes : public datafile::Source {
 public:
  FileBytes(FILE* f, uint64_t size) : f_(f), size_(size) {}
  ~FileBytes() override { std::fclose(f_); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  // A read that fails ends the file, and is said: a signal that asks to
  // stop ends a wait on a FIFO's writer so (the stream would otherwise read
  // again, and wait again); one that asks nothing is read past.
  size_t Read(char* buf, size_t n) override {
    if (error_) return 0;
    if (size_ == 0) return ReadLine(buf, n);
    for (;;) {
      errno = 0;
      const size_t got = std::fread(buf, 1, n, f_);
      if (!std::ferror(f_)) return got;
      if (!x_interrupt_retry(errno)) {
        error_ = errno ? errno : EIO;
        return got;
      }
      std::clearerr(f_);
      if (got > 0) return got;
    }
  }
  uint64_t Size() const override { return size_; }
  int error() const { return error_; }

 private:
  // A pipe's bytes as its writer sends them: what the stream holds once
  // the first byte has come, never a wait for more, so that a writer that
  // pauses after a line has that line read (and its reader told so)
  // instead of waited on until a whole buffer is full.
  size_t ReadLine(char* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
      errno = 0;
      const int c = getc_unlocked(f_);
      if (c == EOF) {
        if (!std::ferror(f_)) break;
        if (!x_interrupt_retry(errno)) {
          error_ = errno ? errno : EIO;
          break;
        }
        std::clearerr(f_);
        if (got > 0) break;
        continue;
      }
      buf[got++] = char(c);
#ifdef __GLIBC__
      // The rest of the stream's buffer, which no read waits for.
      const size_t held = size_t(f_->_IO_read_end - f_->_IO_read_ptr);
      const size_t take = std::min(n - got, held);
      std::memcpy(buf + got, f_->_IO_read_ptr, take);
      f_->_IO_read_ptr += take;
      got += take;
      break;
#else
      if (c == '\n') break;
#endif
    }
    return got;
  }

  FILE* f_;
  uint64_t size_;
  int error_ = 0;
};

// The bytes of a file, counting the lines read so far for the host's
// wait (read on another thread than the one that counts).
class CountedBytes : public datafile::Source {
 public:
  explicit CountedBytes(datafile::Source& src) : src_(src) {}
  size_t Read(char* buf, size_t n) override {
    const size_t got = src_.Read(buf, n);
    lines_.fetch_add(uint64_t(std::count(buf, buf + got, '\n')), std::memory_order_relaxed);
    return got;
  }
  uint64_t Size() const override { return src_.Size(); }
  uint64_t lines() const { return lines_.load(std::memory_order_relaxed); }

 private:
  datafile::Source& src_;
  std::atomic<uint64_t> lines_{0};
};

std::atomic<LongReadHandler> g_long_read{nullptr};

// One reading of a file, as the host's wait runs it: the outcome, or the
// exception that ended it, taken back to the caller's thread.
struct ReadJob {
  CountedBytes* bytes;
  bool german;
  datafile::Outcome outcome;
  bool interrupted = false;
  bool no_memory = false;
  static void run(void* arg) {
    auto* job = static_cast<ReadJob*>(arg);
    try {
      job->outcome = datafile::read(*job->bytes, job->german);
    } catch (const std::bad_alloc&) {
      job->no_memory = true;
    } catch (const datafile::Interrupted&) {
      job->interrupted = true;
    }
  }
  static unsigned long long lines(void* arg) { return static_cast<ReadJob*>(arg)->bytes->lines(); }
};

// A text of many megabytes (a note quoting a line of millions of cells) is
// converted a megabyte at a time, each piece cut before a character's first
// byte, and a request to stop is looked for between them: false with
// *stopped set when one came.
bool set_text(Datum* d, const std::string& utf8, bool* stopped = nullptr) {
  constexpr size_t kPiece = size_t(1) << 20;
  d->type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&d->u.m, 1, 1)) return false;
  std::string script;
  const std::string_view all(utf8);
  for (size_t at = 0; at < all.size();) {
    size_t end = std::min(all.size(), at + kPiece);
    while (end < all.size() && (static_cast<unsigned char>(all[end]) & 0xC0) == 0x80) ++end;
    if (at > 0 && stopped && x_interrupt_pending()) {
      *stopped = true;
      return false;
    }
    script += system_to_script_text(all.substr(at, end - at));
    at = end;
  }
  return (d->u.m.str[1] = ql_StrDup(script.c_str())) != nullptr;
}

Datum* results(CallInfo* ci, datafile::Outcome& o) {
  const int n = ci->nresults;
  auto* r = static_cast<Datum*>(x_malloc_0(size_t(n + 1) * sizeof(Datum)));
  if (!r) return fail(ci, QL_E_NOMEM);
  bool ok = true;
  // A request to stop heard while millions of columns (a file of one long
  // line) are made into results: they are dropped, the call interrupted.
  bool stopped = false;
  auto stop_asked = [&](size_t k) { return (stopped = stopped || ((k & 4095) == 4095 && x_interrupt_pending())); };
  const size_t cols = o.columns.size();
  const size_t rows = cols ? o.columns[0].size() : 0;
  // Values.
  r[1].type = DT_REAL_MATRIX;
  if (!o.ok || rows == 0 || rows > INT32_MAX || cols > INT32_MAX || rows * cols > INT32_MAX) {
    ok = vn_AllocRealMatrix(&r[1].u.m, 1, 1) != 0;
    if (ok) r[1].u.m.re[1] = 0;
  } else {
    ok = vn_AllocRealMatrix(&r[1].u.m, int32_t(rows), int32_t(cols)) != 0;
    if (ok) {
      hint_huge_pages(r[1].u.m.elems, sizeof(double) * (rows * cols + 1));
      for (size_t k = 0; k < cols && !stop_asked(k); ++k) {
        std::memcpy(r[1].u.m.re + 1 + k * rows, o.columns[k].data(), rows * sizeof(double));
        // Each column freed once copied, so that the file is not held twice
        // over; columns of a few rows (millions of them, where a line held
        // millions of cells) are freed aside at the end.
        if (rows >= kFewRows) std::vector<double>().swap(o.columns[k]);
        // A column of less than 32 MiB is freed into the heap, which the
        // interpreter's allocator keeps whole for reuse: its pages would
        // stay beside the matrix, and the file would be held twice over.
        if (rows * sizeof(double) >= kGiveBackBytes) malloc_trim(0);
      }
    }
  }
  if (ok && n >= 2) {
    r[2].type = DT_STRING_MATRIX;
    if (o.ok && !o.names.empty()) {
      ok = vn_AllocStringMatrix(&r[2].u.m, 1, int32_t(o.names.size())) != 0;
      for (size_t k = 0; ok && k < o.names.size() && !stop_asked(k); ++k)
        ok = (r[2].u.m.str[k + 1] = ql_StrDup(system_to_script_text(o.names[k]).c_str())) != nullptr;
    } else {
      ok = set_text(&r[2], "");
    }
  }
  if (ok && !stopped && n >= 3) ok = set_text(&r[3], o.ok ? o.reading_text : "", &stopped);
  if (ok && !stopped && n >= 4) ok = set_text(&r[4], o.ok ? o.note : o.reason, &stopped);
  if (!ok || stopped) {
    // The names made so far, and the columns, are millions of blocks where
    // a line held millions of cells: freed aside, so that the stop is not
    // held up.
    free_aside(o.columns);
    free_aside(o.names);
    for (int k = 1; k <= n; ++k) {
      if (!r[k].u.m.elems) continue;
      Datum d = r[k];
      const size_t elements = d.type == DT_STRING_MATRIX ? size_t(d.u.m.rows) * size_t(d.u.m.cols) : 0;
      free_aside_by(elements, [d]() mutable { vn_FreeMatrix(&d); });
    }
    x_free(r);
    return fail(ci, stopped ? QL_E_INTERRUPT : QL_E_NOMEM);
  }
  free_aside(o.columns);
  free_aside(o.names);
  return r;
}

}  // namespace

Datum* ReadDataColumns_(Datum* a, CallInfo* ci) {
  if (ci->nargs < 1 || ci->nargs > 2) return fail(ci, QL_E_NARGS);
  for (int k = 1; k <= ci->nargs; ++k)
    if (uint32_t e = check_text(a[k])) return fail(ci, e);
  if (ci->nresults < 1 || ci->nresults > 4) return fail(ci, QL_E_NRESULTS);
  const bool german = ci->nargs >= 2 && text_of(a[2]) && std::strcmp(text_of(a[2]), "de") == 0;
  datafile::Outcome o;
  const char* source = text_of(a[1]);
  const std::string path = system_file_name("ReadDataColumns", source ? source : "");
  if (path.empty()) {
    o.reason = source && *source ? (german ? "Der Name enthält ein Zeichen, das ein Skript nicht halten kann."
                                           : "the name holds a character a script cannot hold.")
                                 : (german ? "Kein Dateiname." : "no file name.");
    return results(ci, o);
  }
  const char* why = nullptr;
  errno = 0;
  FILE* f = open_text_file(path, &why);
  if (!f) {
    const char* lang = german ? "de" : "en";
    const std::string reason = why ? x_said_in(why, lang) : x_reason_in(errno ? errno : ENOENT, lang);
    o.reason = (german ? "Die Datei kann nicht gelesen werden: " : "the file cannot be read: ") + reason + ".";
    return results(ci, o);
  }
  struct stat st;
  uint64_t size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
  try {
    FileBytes bytes(f, size);
    CountedBytes counted(bytes);
    ReadJob job{&counted, german, {}};
    // The host's wait keeps its windows painted and hears the user's stop
    // while the file reads; without one the reading is this thread's.
    if (LongReadHandler wait = g_long_read.load())
      wait(&ReadJob::run, &ReadJob::lines, &job, path.c_str());
    else
      ReadJob::run(&job);
    if (job.no_memory) return fail(ci, QL_E_NOMEM);
    // A request to stop amid the reading, heard by the reader or as the
    // read of a FIFO it cut short: nothing read is kept, the call is
    // interrupted (the interpreter asks the host whether it is), not a file
    // that could not be read.
    if (job.interrupted || (bytes.error() == EINTR && x_interrupt_pending())) return fail(ci, QL_E_INTERRUPT);
    o = std::move(job.outcome);
    if (bytes.error()) {
      o = datafile::Outcome{};
      o.reason = (german ? "Die Datei kann nicht gelesen werden: " : "the file cannot be read: ") +
                 std::string(x_reason_in(bytes.error(), german ? "de" : "en")) + ".";
    }
  } catch (const std::bad_alloc&) {
    return fail(ci, QL_E_NOMEM);
  }
  return results(ci, o);
}

LongReadHandler SetLongReadHandler(LongReadHandler handler) { return g_long_read.exchange(handler); }
