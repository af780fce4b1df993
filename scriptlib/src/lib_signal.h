// The token reader of signal files (private to lm_lib): delimiters from a
// set, tokens of at most 1,023 characters, a zero byte or the end of the
// file ending the input; and the number rule of the reader.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib_text.h"

namespace lmlib {

constexpr size_t kMaxToken = 1023;

class SignalReader {
 public:
  SignalReader(FILE* f, const char* delims) : f_(f) {
    std::string d = delims ? std::string(delims).substr(0, 20) : "";
    for (unsigned char c : d) delim_[c] = true;
  }
  ~SignalReader() { std::fclose(f_); }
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
      len_ = std::fread(buf_, 1, sizeof buf_, f_);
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
  FILE* f_;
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

}  // namespace lmlib
