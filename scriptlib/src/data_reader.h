// The reader of data files: a text file of numbers in columns, as programs,
// loggers and spreadsheets in many locales write them, read once into
// columns of doubles (private to lm_lib; the script function
// ReadDataColumns hands it to scripts).
//
// The way the file writes its numbers (its reading: the separator, the
// decimal mark and the mark between groups of thousands) is decided once,
// from a sample of its first lines: every candidate reading is tried on the
// sample and the one that reads it most consistently is taken; a file that
// no one reading explains is refused, naming two lines read two ways. Then
// the whole file is read with it, gaps (NaN) for empty cells and words that
// mark a missing value. The text is read once, from its start to its end
// (a pipe as a file): a bounded sample, then the rest as it streams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lm_lib/lmlib_export.h"

namespace lmlib::datafile {

// Bytes of a file, as they come.
class LMLIB_API Source {
 public:
  virtual ~Source() = default;
  // Up to n bytes into buf; 0 at the end.
  virtual size_t Read(char* buf, size_t n) = 0;
  // The size of the whole input when known (a regular file), else 0.
  virtual uint64_t Size() const { return 0; }
};

// How numbers stand in a file. `sep` is ';', '\t', '|', ',' or ' ' (runs
// of blanks and tabs); `decimal` '.' or ','; `group` 0 (none), '.', ',',
// ' ' (a blank or a no-break space) or '\''.
struct Reading {
  char sep = ' ';
  char decimal = '.';
  char group = 0;
};

struct Outcome {
  bool ok = false;
  // Why the file is refused (UTF-8), when not ok.
  std::string reason;
  Reading reading;
  // The reading in words, "numbers with semicolons between them and decimal
  // commas" (UTF-8).
  std::string reading_text;
  // The columns below the header that hold anything, each as long as the
  // longest: a gap (NaN) where a cell holds no number.
  std::vector<std::vector<double>> columns;
  // One name a column (UTF-8): the header's, or "column N".
  std::vector<std::string> names;
  // The sentence on the lines below the header that hold text (UTF-8), or "".
  std::string note;
};

// A request to stop (SIGINT, SIGTERM: x_interrupt_pending) heard amid the
// reading, in a file of one very long line as in one of many: read() is
// left by this exception, and nothing read is kept.
struct LMLIB_API Interrupted {};

// Reads a data file. `german`: the texts in German, else in English.
// Throws Interrupted when a stop is requested while it reads.
LMLIB_API Outcome read(Source& src, bool german);

// A cell's number by a reading's marks (no blanks around it); false when
// the cell is no number. Exposed for the tests.
LMLIB_API bool parse_number(const char* p, const char* e, char decimal, char group, double* out);

}  // namespace lmlib::datafile
