// The token reader of signal files (private to lm_lib): delimiters from a
// set, tokens of at most 1,023 characters, a zero byte or the end of the
// file ending the input; and the number rule of the reader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib_text.h"
#include "lib_textfile.h"

namespace lmlib {

constexpr size_t kMaxToken = 1023;

class SignalReader {
 public:
  // Takes over `f`. Its text is read in Windows-1252 (converted from UTF-8
  // when the whole text is UTF-8), the code page of the delimiters and the
  // header pattern that the script gives.
  SignalReader(FILE* f, const char* delims) : text_(f, false) {
    std::string d = delims ? std::string(delims).substr(0, 20) : "";
    for (unsigned char c : d) delim_[c] = true;
  }
  // The next token; false at the end of the input (a zero byte ends it too).
  bool Next(std::string* tok) {
    int c;
    do c = Get();
    while (c >= 0 && delim_[c]);
    if (c < 0) return false;
    tok->clear();
    while (c >= 0 && !delim_[c]) {
      if (tok->size() < kMaxToken) *tok += char(c);  // longer tokens are cut
      c = Get();
    }
    return true;  // the delimiter that ended it needs no push-back
  }

 private:
  int Get() {
    if (ended_) return -1;
    if (pos_ == len_) {
      len_ = text_.Read(buf_, sizeof buf_);
      pos_ = 0;
      if (len_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    int c = static_cast<unsigned char>(buf_[pos_++]);
    if (c == 0) {
      ended_ = true;
      return -1;
    }
    return c;
  }
  TextFile text_;
  bool delim_[256] = {};
  char buf_[4096];
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

// A token that converts completely (the first comma as the point when
// the decimal point flag is 0).
inline bool signal_number(std::string tok, bool comma_decimal, double* v) {
  if (tok.empty()) return false;
  if (comma_decimal) {
    size_t k = tok.find(',');
    if (k != std::string::npos) tok[k] = '.';
  }
  char* end = nullptr;
  *v = strtod_l(tok.c_str(), &end, c_locale());
  return end && *end == 0 && end != tok.c_str();
}

// What ReadSignalAscii reads after it opened the file: the header pattern
// (none when empty), values to skip, the first of every `per_record`
// numbers, at most `max_values` of them (all when 0).
struct SignalRequest {
  std::string pattern;
  int64_t skip = 0;
  int64_t per_record = 1;
  int64_t max_values = 0;
  bool comma_decimal = false;
  std::string file;  // the name the callback receives with code -1
};

constexpr int kSignalBlock = 1024;

// Streams the file's numbers to `call`(code, values, count, text), which
// answers false to stop: -3 with the pattern when the header is missing,
// -4 when fewer values than `skip` are there, -1 with the file name, then
// blocks of at most kSignalBlock values (code = count), and -2 at the end,
// always. `f` is the reader's.
template <class Call>
void read_signal(SignalReader& reader, const SignalRequest& r, Call&& call) {
  std::vector<double> block;
  block.reserve(kSignalBlock);
  std::string tok;
  double v;
  bool go = true;
  // The header.
  if (!r.pattern.empty()) {
    bool found = false;
    while (reader.Next(&tok))
      if (tok.find(r.pattern) != std::string::npos) {
        found = true;
        break;
      }
    if (!found) go = call(-3, nullptr, 0, r.pattern.c_str());
  }
  // Values to skip.
  if (go && r.skip > 0) {
    int64_t skipped = 0;
    while (skipped < r.skip && reader.Next(&tok))
      if (signal_number(tok, r.comma_decimal, &v)) ++skipped;
    if (skipped < r.skip) go = call(-4, nullptr, 0, nullptr);
  }
  // The values: the first number of each record of per_record.
  if (go) go = call(-1, nullptr, 0, r.file.c_str());
  if (go) {
    const int64_t per_record = r.per_record < 1 ? 1 : r.per_record;
    int64_t in_record = 0, kept = 0;
    bool stopped = false;
    while (!stopped && reader.Next(&tok)) {
      if (!signal_number(tok, r.comma_decimal, &v)) continue;
      bool keep = in_record == 0;
      in_record = (in_record + 1) % per_record;
      if (!keep) continue;
      if (int(block.size()) == kSignalBlock) {
        if (!call(kSignalBlock, block.data(), kSignalBlock, nullptr)) stopped = true;
        block.clear();
        if (stopped) break;
      }
      block.push_back(v);
      ++kept;
      if (r.max_values > 0 && kept >= r.max_values) {
        call(double(block.size()), block.data(), int(block.size()), nullptr);
        block.clear();
        stopped = true;
      }
    }
    if (!stopped && !block.empty()) call(double(block.size()), block.data(), int(block.size()), nullptr);
  }
  // The end, always.
  call(-2, nullptr, 0, nullptr);
}

}  // namespace lmlib
