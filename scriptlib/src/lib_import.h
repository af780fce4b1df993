// Text-to-matrix import (private to lm_lib, widget-free): a lexer and the
// generated parser turn delimited text into a compact field stream; the
// result matrices are then allocated once at their final size and filled.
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
};

class LMLIB_API Import {
 public:
  explicit Import(const ImportOptions& o);
  // Parses the whole source; false when the text holds no field or cannot
  // be parsed (the stream is then useless). `progress` is called after each
  // chunk with the bytes read so far.
  bool Run(ImportSource* src, void (*progress)(void*, uint64_t), void* ctx);

  int64_t rows() const { return rows_; }
  int64_t cols() const { return cols_; }
  // Fills the results (each may be null): values (R x C reals), texts
  // (R x C strings: number and text fields when `number_texts`, else text
  // fields only), types (R x C: strings "S"/"B"/null, or reals 2/3/0).
  // False when memory runs out. The stream is released as it is walked.
  bool Build(MatrixDesc* values, MatrixDesc* texts, bool number_texts, MatrixDesc* types, bool numeric_types);

  // Lexer and parser actions (called by the generated parser).
  int NextToken(int* slot);
  void Field(int slot);
  void Blank();
  void EndRecord();

 private:
  int Get();
  void Unget(int c);
  bool IsSep(int c) const { return c >= 0 && sep_[c]; }
  void FlushEnds();
  void PutBytes(const void* p, size_t n);
  bool Classify(std::string& text, double* value);

  ImportOptions opt_;
  bool sep_[256] = {};
  bool stop_[256] = {};
  bool skip_blanks_ = false;
  ImportSource* src_ = nullptr;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
  uint64_t read_total_ = 0;
  void (*progress_)(void*, uint64_t) = nullptr;
  void* progress_ctx_ = nullptr;
  int pushed_[2];
  int npushed_ = 0;
  bool record_start_ = true;
  bool eof_rsep_ = false;
  std::string slots_[4];  // field texts the parser may still hold as lookahead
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
  int64_t records_ = 0, cur_fields_ = 0, rows_ = 0, cols_ = 0, fields_ = 0;
  int64_t pending_ends_ = 0;  // record ends not yet written
  bool blank_text_ = false;   // the field being classified is a blank
};

// Asks for huge pages behind a large result matrix before it is filled.
void hint_huge_pages(void* p, size_t bytes);

// The generated parser (import_grammar.y); 0 on success.
int run_import_parser(Import* imp, int trace);

}  // namespace lmlib
