// The steps of reading a data file, each with its contract (private to
// lm_lib; data_reader.h is the module's interface): the text and its
// sample, the decision of the reading, the header, and the pass that reads
// every line into columns. read() runs them in this order; the tests run
// each on its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data_reader.h"
#include "lm_lib/lmlib_export.h"

namespace lmlib::datafile {

// The texts in English or German.
struct Words {
  bool de = false;
  const char* operator()(const char* en, const char* german) const { return de ? german : en; }
};

std::string whole(int64_t n);

// Called for every cell and every chunk of text: now and then (every few
// thousand calls) asks whether a stop was requested, and throws
// Interrupted if so. A file of one very long line is thus heard in its
// midst, as one of many lines is between them.
LMLIB_API void stop_point();
// Counts n calls of stop_point at once: a step that counts its cells
// itself (a record's split, a row's columns) looks at the count once, not
// once a cell.
LMLIB_API void stop_points(unsigned n);
// Looks at the request at once: for steps that each take a megabyte or
// more (a chunk of text, a block of a line's scan), too few for the count
// of stop_point to come round within a second.
LMLIB_API void stop_now();
// stop_points with a count of the caller's own where it keeps one (the
// pass over a whole file), so that no line asks for the thread's count.
inline void stop_points(unsigned n, unsigned* count) {
  if (!count) return stop_points(n);
  *count += n;
  if (*count < 4096u) return;
  *count = 0;
  stop_now();
}

// ---------------------------------------------------------------------------
// Cells: a record cut at a reading's separator, each cell a number, a gap
// (empty, or a word of a missing value) or text.

struct Cell {
  const char* b;
  const char* e;
  // 0 unquoted; 1 quoted, [b, e) its content; 2 quoted with doubled quotes
  // or text after the closing quote, [b, e) the whole cell.
  int quoted;
};

inline bool blank(char c) { return c == ' ' || c == '\t'; }

// Calls f(cell) for each cell of [p, e) by the separator (' ': runs of
// blanks and tabs, none at the ends). The cells are counted towards a
// look at a stop request (`count`: the caller's count, else the thread's).
template <class F>
void split(const char* p, const char* e, char sep, F&& f, unsigned* count = nullptr) {
  const bool runs = sep == ' ';
  auto stop = [&](char c) { return runs ? blank(c) : c == sep; };
  unsigned cells = 0;
  for (;;) {
    if (++cells == 4096) {
      stop_points(cells, count);
      cells = 0;
    }
    const char* q = p;
    if (runs) {
      while (q < e && blank(*q)) ++q;
      if (q == e) break;
    } else {
      while (q < e && (*q == ' ' || (*q == '\t' && sep != '\t'))) ++q;
    }
    if (q < e && *q == '"') {
      const char* c = q + 1;
      bool doubled = false;
      while (c < e) {
        if (*c == '"') {
          if (c + 1 < e && c[1] == '"') {
            doubled = true;
            c += 2;
            continue;
          }
          break;
        }
        ++c;
      }
      const bool closed = c < e;
      const char* after = closed ? c + 1 : e;
      const char* r = after;
      while (r < e && !stop(*r)) ++r;
      const char* t = r;
      while (t > after && blank(t[-1])) --t;
      if (!closed || t > after) f(Cell{q, t, 2});
      else if (doubled) f(Cell{q, c + 1, 2});
      else f(Cell{q + 1, c, 1});
      if (r >= e) break;
      p = r + 1;
      continue;
    }
    const char* r;
    if (runs) {
      r = q;
      while (r < e && !blank(*r)) ++r;
    } else {
      r = static_cast<const char*>(std::memchr(q, sep, size_t(e - q)));
      if (!r) r = e;
    }
    const char* t = r;
    while (t > q && (*(t - 1) == ' ' || (*(t - 1) == '\t' && sep != '\t'))) --t;
    f(Cell{q, t, 0});
    if (r >= e) break;
    p = r + 1;
  }
  stop_points(cells, count);
}

enum Kind : uint8_t { kEmpty, kMissing, kNumber, kText };

// A word that marks a missing value ("n/a", "-", "NaN", ...).
bool missing_word(const char* b, const char* e);
// What a cell holds by a reading; *v its number when kNumber.
LMLIB_API Kind classify(const Cell& c, const Reading& r, double* v);
// Well-formed UTF-8; a sequence cut at the end is no fault.
bool well_formed_utf8(std::string_view s);
// A cell's text for a name or a note: without its quotes, doubled quotes
// made one, line ends within it a blank, runs of blanks one, as UTF-8
// (`utf8`: the text is UTF-8 by the file's mark; else UTF-8 where it is
// well-formed UTF-8 and Windows-1252 where not, the rule for text whose
// encoding is not known).
std::string cell_text(const Cell& c, bool utf8);
// A whole line as UTF-8 by the same rule, as it stands (blanks kept).
std::string line_text(std::string_view line, bool utf8);

// What a reading makes of one record.
struct Stat {
  int32_t numbers = 0, texts = 0;
  int32_t width = 0;  // to the last cell that is not empty
  int32_t cells = 0;  // empty ones too
};
Stat stat_of(const char* b, const char* e, const Reading& r);

// ---------------------------------------------------------------------------
// Step 1, the text and its sample.
//
// Decoder: the bytes of a Source as text: UTF-8 or single bytes as they
// are, UTF-16 (by its byte-order mark, or without one where the first
// bytes are ASCII characters in UTF-16) converted to UTF-8; a UTF-8
// byte-order mark dropped. A zero byte or the end-of-file mark (26) ends
// the text; where anything but more of them, blanks and line ends follows
// (in what a stream has given, or within kPadLook bytes of a file),
// stopped() is true and stop() says which byte stopped it, and a zero byte
// ends the text with the line before its own; else the text ended as the
// file does (a logger's file padded with zeros).

class LMLIB_API Decoder {
 public:
  explicit Decoder(Source& src) : src_(src) {}
  // Appends up to about n bytes of text to out; false at the end.
  bool Append(std::string& out, size_t n);
  bool utf16() const { return utf16_ != 0; }
  bool bom() const { return bom_; }
  // 0, or the byte (0 or 26) that ended the text before text that follows.
  int stop() const { return stop_; }
  bool stopped() const { return stopped_; }
  // Where a zero byte ended the text and nothing but zero bytes followed:
  // how many were looked at (from the one that ended it), and whether
  // they run to the end of the file; else 0.
  uint64_t zeros() const { return zeros_; }
  bool zeros_to_end() const { return zeros_to_end_; }

 private:
  void Start();
  void Utf16(const char* p, size_t n, std::string& out);
  void Padding(const std::string& out, size_t from);

  Source& src_;
  bool started_ = false, ended_ = false, bom_ = false, stopped_ = false;
  int stop_ = 0;
  uint64_t zeros_ = 0;
  bool zeros_to_end_ = false;
  int utf16_ = 0;  // 1 little-endian, 2 big-endian
  std::string pending_, carry_, raw_;
};

struct Rec {
  size_t off = 0, len = 0;
  int64_t line = 0;  // the first line's number, from 1
};

// Records: lines, where a quoted cell may join a few of them ("Zeit\n(s)").
class LMLIB_API Records {
 public:
  explicit Records(Decoder& d);
  std::string buf;
  // The next record, its offsets in buf; false at the end of the text.
  // `keep`: the bytes before it stay in buf (the sample), else buf may drop
  // them (the records before are done with).
  bool Next(Rec* r, bool keep);
  // The number of the line the text ended on (where a byte stopped it).
  int64_t end_line() const { return inside_ ? line_ - 1 : line_; }

 private:
  int Split(Rec* r);
  int Emit(Rec* r, size_t rec_end, size_t next, int lines);

  Decoder& dec_;
  bool eof_ = false, inside_ = false;
  size_t scan_ = 0;
  // Where a record's scan stopped for more text, and what it had seen, as
  // offsets from scan_: the next scan goes on from there, so that a line of
  // many chunks is scanned once, not once a chunk.
  struct Held {
    size_t at = 0;
    int quotes = 0, lines = 0;
    size_t first_end = std::string::npos, first_next = 0;
  } held_;
  int64_t line_ = 1;
  bool special_[256] = {};
};

// The sample: the records from the text's start to kSampleRecords (or
// kSampleBytes) past the first line that looks like numbers; the lines are
// views of recs.buf, good until the pass reads on.
struct Sample {
  std::vector<std::string_view> lines;
  std::vector<int64_t> numbers;  // each line's number, from 1
  size_t look = 0;               // the first line that looks like numbers
  bool more = false;             // the text goes on past the sample
  bool cut = false;              // the text ends within its last line, with no line end
  bool utf8 = false;             // UTF-8 by its mark (else each text by itself)
};

// Takes the sample from recs. False with the reason when the text is
// empty or no line of it (within kPreambleBytes) looks like numbers.
LMLIB_API bool take_sample(Records& recs, const Decoder& dec, const Words& w, Sample* s, std::string* reason);

// ---------------------------------------------------------------------------
// Step 2, the decision: the one reading of the whole file, and its width.

struct Decision {
  Reading reading;
  size_t body = 0;   // the first line below a first line "sep=;"
  size_t first = 0;  // the first line of numbers
  // The cells of a line of the file: the most that two lines of numbers
  // of the sample hold (that one line holds, in a sample of fewer than
  // three); a line with more is no line of this file's table.
  size_t cells = 0;
  // The sentence on the reading where another reads every line as well
  // into one column ("read as two columns of whole numbers ..."), or "".
  std::string said;
};

// Decides how the sample's numbers stand. False with the reason when no
// one reading reads its lines of numbers, or none gives two columns.
LMLIB_API bool decide(const Sample& s, const Words& w, Decision* d, std::string* reason);
// Why a file is refused whose reading reads one number a line where
// another reading (or separators mixed) reads two: "every line of numbers
// reads as one number with decimal commas: a file of one column, ...".
std::string one_column_reason(const Reading& r, const Words& w);
// A reading in words: "with semicolons between them and decimal commas".
LMLIB_API std::string with_words(const Reading& r, const Words& w);

// ---------------------------------------------------------------------------
// Step 3, the header: the last line above the first line of numbers that
// holds text (with a line of units alone below names joined to them).

struct Header {
  std::vector<std::string> cells;  // by the reading, "" where a cell is empty
  std::vector<char> text;          // a cell holds text (not a number)
  std::string line;                // the header line as written, "" where none or units were joined
  // The header line holds numbers (a row of the data with text in x and
  // nothing above to name it): its number, else 0; the note says so.
  int64_t numbers_line = 0;
  std::string numbers_text;
  size_t data_first = 0;           // the first line of the data
  size_t file_cells = 0;           // the cells of a line of the file (Decision::cells, one more for
                                   // blanks after the last cell of every line of the data)
};

LMLIB_API Header header_of(const Sample& s, const Decision& d);

// A line that can be the name of one column: not a comment ("# logger
// KV-43"), not "Key: value", not "[Section]", not several cells at tabs,
// semicolons, commas or bars ("Channels<TAB>428<TAB>active").
LMLIB_API bool one_name(std::string_view line);
// A comment, "Key: value" or "[Section]": a line that names no columns
// however it splits, so that no reading is taken for the names it would
// find in it ("# logger KV-43" split at blanks).
LMLIB_API bool preamble_line(std::string_view line);

// The names of the columns `used` (of `last` columns that hold anything):
// the header's cells above them; where the header has cells beyond the
// last column, its line split anew into as many names; else "column N".
LMLIB_API std::vector<std::string> names_of(const Header& h, const std::vector<size_t>& used, size_t last);

// ---------------------------------------------------------------------------
// Step 4, the pass: every line from the first of the data, into columns.

class LMLIB_API Pass {
 public:
  // `reserve`: the rows to make room for ahead (0: none).
  Pass(const Decision& d, bool utf8, size_t reserve);
  void Take(const char* b, const char* e, int64_t line);
  // Ends the pass: empty lines at the end make no rows.
  void End();

  std::vector<std::vector<double>> cols;
  std::vector<char> held;  // a column holds anything
  // Lines of text, and lines of more cells than the file's: their count,
  // the first's number and its line as the file holds it (cells[0]).
  struct Odd {
    int64_t count = 0, line = 0;
    std::vector<std::string> cells;
  } text, wide;

 private:
  Reading r_;
  size_t cells_;
  bool utf8_;
  size_t reserve_;
  size_t rows_ = 0, last_row_ = 0;
  unsigned stop_count_ = 0;  // cells since the last look at a stop request
  std::vector<double> values_;
  std::vector<Kind> kinds_;
};

// The sentences of the note on the pass's odd lines, each quoted as the
// file holds it.
// `headed`: the file has a header (the lines of text are "below the
// header").
LMLIB_API std::string note_of(const Pass& p, const Words& w, bool headed = true);

}  // namespace lmlib::datafile
