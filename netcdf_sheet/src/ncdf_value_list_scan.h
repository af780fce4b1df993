// The scanner of the value-list grammar and the list the parse builds.
#pragma once
#include <string>
#include <vector>

#include "ncdf/ncdf_value_list.h"

namespace ncdf {

class ValueScanner {
 public:
  ValueScanner(const char* text, int separator, char decimal, char record_end);
  ~ValueScanner();

  // The next terminal: 0 end, 257 FIELD (index of the field text in *text),
  // 258 BLANK_FIELD, 259 FSEP, 260 RSEP.
  int Next(int* text);
  // Grammar actions.
  void Field(int text);
  void Empty();
  void EndRecord();
  // Hands the list over.
  ValueToken* Take();

 private:
  int Get();  // the next character, -1 at the end
  void Unget();
  bool IsSeparator(int c) const;
  void Append(int type, std::string text);

  std::string in_;
  size_t pos_ = 0;
  size_t prev_pos_ = 0;  // where the last Get started (one character can be pushed back)
  int column_ = -1;
  int separator_;
  char decimal_;
  char record_end_;
  bool at_end_ = false;
  std::vector<std::string> fields_;
  ValueToken* head_ = nullptr;
  ValueToken* tail_ = nullptr;
};

int RunValueParser(ValueScanner* s, int trace);

}  // namespace ncdf
