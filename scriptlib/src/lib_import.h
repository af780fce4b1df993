// Text-to-matrix import (private to lm_lib, widget-free): a lexer and the
// generated parser turn delimited text into a compact field stream; the
// result matrices are then allocated once at their final size and filled.
// Runs of lines that hold only plain decimals, as many on each line, skip
// the lexer: their values go column by column straight into a block that
// becomes the values matrix.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lm_sl/ql_value.h"
#include "lm_lib/lmlib_export.h"

namespace lmlib {

struct ImportOptions {
  std::string separators = " ";  // at most 20 used
  char decimal = '.';
  // The mark between groups of three digits ('.', ',' or a blank; 0: none).
  // With one, a number may hold it only between such groups before the
  // decimal mark, and a decimal comma's number holds no point at all.
  char group = 0;
  char record = '\n';
  bool quotes = true;
  bool keep_number_text = false;  // the two-result form stores number texts
};

// Where the text comes from: a file read in chunks, or memory.
class LMLIB_API ImportSource {
 public:
  virtual ~ImportSource() = default;
  // Up to n bytes into buf; 0 at the end.
  virtual size_t Read(char* buf, size_t n) = 0;
  // The whole text's length in bytes where it is known, else 0 (a hint).
  virtual uint64_t Size() const { return 0; }
};

class LMLIB_API Import {
 public:
  explicit Import(const ImportOptions& o);
  // Parses the whole source; false when the text holds no field or cannot
  // be parsed (the stream is then useless), or when a request to stop
  // (x_interrupt.h) came while it read (stopped() then says so).
  // `progress` is called after each chunk with the bytes read so far.
  bool Run(ImportSource* src, void (*progress)(void*, uint64_t), void* ctx);

  ~Import();
  Import(const Import&) = delete;
  Import& operator=(const Import&) = delete;

  int64_t rows() const { return rows_; }
  // True when the text ended at the end-of-file mark (byte 26) rather than
  // at the end of the source or a zero byte.
  bool ended_at_mark() const { return ended_at_mark_; }
  int64_t cols() const { return cols_; }
  // True when a request to stop ended Run or Build: nothing of the source
  // is to be made into results.
  bool stopped() const { return stopped_; }
  // Allocates the values matrix (rows() x cols()), taking over the block of
  // plain lines where it can; false when memory runs out.
  bool AllocValues(MatrixDesc* values);
  // Fills the results (each may be null): values (R x C reals), texts
  // (R x C strings: number and text fields when `number_texts`, else text
  // fields only), types (R x C: strings "S"/"B"/null, or reals 2/3/0).
  // False when memory runs out, or when a request to stop came (stopped()):
  // the results are then half filled and only to be freed. The stream is
  // released as it is walked.
  bool Build(MatrixDesc* values, MatrixDesc* texts, bool number_texts, MatrixDesc* types, bool numeric_types);

  // Lexer and parser actions (called by the generated parser).
  int NextToken(int* slot);
  void Field(int slot);
  void Blank();
  void EndRecord();

 private:
  int Get();
  void Unget(int c);
  size_t Refill();
  void PlainLines();
  bool DenseRow(const double* v, int64_t n);
  bool DenseStride(int64_t stride);
  void EndDense();
  bool IsSep(int c) const { return c >= 0 && sep_[c]; }
  void FlushEnds();
  void PutBytes(const void* p, size_t n);
  bool Classify(std::string& text, double* value);
  bool ClassifyText(std::string& text);

  ImportOptions opt_;
  bool sep_[256] = {};
  bool stop_[256] = {};
  bool skip_blanks_ = false;
  ImportSource* src_ = nullptr;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
  bool ended_at_mark_ = false;
  bool stopped_ = false;  // a request to stop ended the reading or the building
  uint64_t read_total_ = 0;
  void (*progress_)(void*, uint64_t) = nullptr;
  void* progress_ctx_ = nullptr;
  int pushed_[2];
  int npushed_ = 0;
  bool record_start_ = true;
  bool eof_rsep_ = false;
  std::string slots_[4];  // field texts the parser may still hold as lookahead
  bool slot_blank_[4] = {};  // the slot's field was quoted and empty ("")
  int next_slot_ = 0;
  // The field stream: blocks of bytes, released as they are walked.
  struct Block {
    explicit Block(size_t n);  // at least n bytes; throws bad_alloc
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* data = nullptr;
    size_t size = 0;
  };
  std::vector<std::unique_ptr<Block>> blocks_;
  size_t block_used_ = 0;
  int64_t records_ = 0, rseps_ = 0, cur_fields_ = 0, rows_ = 0, cols_ = 0, fields_ = 0;
  int64_t pending_ends_ = 0;  // record ends not yet written
  bool blank_text_ = false;   // the field being classified is a blank
  // Plain lines: allowed by the options (blank or one-character separators),
  // and the one run of them (rows dense_first_ .. + dense_rows_, dense_cols_
  // values each) in dense_: column-major, 1-based, dense_stride_ rows.
  bool plain_ok_ = false, plain_blanks_ = false;
  char plain_sep_ = 0;
  bool dense_over_ = false;  // the run has ended: no other starts
  double* dense_ = nullptr;
  int64_t dense_stride_ = 0, dense_first_ = 0, dense_rows_ = 0, dense_cols_ = 0;
  uint64_t dense_from_ = 0;  // the text's bytes before the run
  bool dense_taken_ = false;  // dense_ became the values matrix
};

// Asks for huge pages behind a large result matrix before it is filled.
void hint_huge_pages(void* p, size_t bytes);

// The generated parser (import_grammar.y); 0 on success.
int run_import_parser(Import* imp, int trace);

}  // namespace lmlib
