// The hand-written scanner of the value-list grammar, the classification of
// fields and the list the parse builds.
#include "ncdf/ncdf_value_list.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ncdf_value_list_scan.h"

namespace ncdf {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The text as a decimal number: blanks and tabs around it, an optional
// sign, digits with at most one ".", at least one digit, an optional
// exponent. Hexadecimal forms, "inf" and "nan" are texts.
bool decimal_number(const std::string& s, double* value) {
  size_t i = 0, n = s.size();
  while (i < n && is_blank(s[i])) ++i;
  size_t end = n;
  while (end > i && is_blank(s[end - 1])) --end;
  if (i == end) return false;
  size_t start = i;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  size_t digits = 0;
  while (i < end && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < end && s[i] == '.') {
    ++i;
    while (i < end && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < end && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < end && s[j] >= '0' && s[j] <= '9') ++j, ++exp_digits;
    if (exp_digits == 0) return false;
    i = j;
  }
  if (i != end) return false;
  // from_chars takes no "+" and is independent of the C locale.
  size_t from = start + ((s[start] == '+' || s[start] == '-') ? 1 : 0);
  double x = 0;
  auto r = std::from_chars(s.data() + from, s.data() + end, x);
  // A number beyond the range of a double is no number the attributes can hold.
  if (r.ec != std::errc() || r.ptr != s.data() + end) return false;
  *value = negative ? -x : x;
  return true;
}

}  // namespace

int ClassifyValue(std::string* text, char decimal) {
  if (text->empty()) return kValueEmpty;
  std::string probe = *text;
  if (decimal != '.') {
    size_t k = probe.find(decimal);
    if (k != std::string::npos) probe[k] = '.';
  }
  double x = 0;
  if (!decimal_number(probe, &x)) return kValueText;
  *text = probe;
  if (x >= double(INT32_MIN) && x <= double(INT32_MAX) && x == std::trunc(x)) return kValueInteger;
  return kValueReal;
}

bool ValueAsDouble(const std::string& text, double* value) { return decimal_number(text, value); }

// ---- scanner

ValueScanner::ValueScanner(const char* text, int separator, char decimal, char record_end)
    : in_(text ? text : ""), separator_(separator), decimal_(decimal), record_end_(record_end) {
  // Ctrl-Z ends the text as the zero byte does.
  size_t z = in_.find('\x1a');
  if (z != std::string::npos) in_.resize(z);
}

ValueScanner::~ValueScanner() { FreeValueList(head_); }

int ValueScanner::Get() {
  prev_pos_ = pos_;
  if (pos_ >= in_.size()) return -1;
  char c = in_[pos_++];
  // A carriage return is a line end; a line feed right after it belongs to it.
  if (c == '\r') {
    if (pos_ < in_.size() && in_[pos_] == '\n') ++pos_;
    return '\n';
  }
  return (unsigned char)c;
}

void ValueScanner::Unget() { pos_ = prev_pos_; }

bool ValueScanner::IsSeparator(int c) const {
  if (separator_ == kSepBlanks) return c == ' ' || c == '\t';
  if (separator_ == kSepBlank) return c == ' ';
  return c == (unsigned char)separator_;
}

int ValueScanner::Next(int* text) {
  if (at_end_) return 0;
  if (separator_ == kSepBlanks)
    while (pos_ < in_.size() && is_blank(in_[pos_])) ++pos_;
  int c = Get();
  ++column_;
  if (c < 0) {
    at_end_ = true;
    return 260;
  }
  if (record_end_ && c == (unsigned char)record_end_) {
    column_ = -1;
    return 260;
  }
  if (IsSeparator(c)) {
    if (column_ == 0) {
      Unget();
      return 258;  // an empty first field
    }
    int following = Get();
    Unget();
    return IsSeparator(following) ? 258 : 259;
  }
  std::string field;
  bool quoted = c == '"';
  if (!quoted) field += char(c);
  for (;;) {
    int d = Get();
    if (d < 0) break;
    if (quoted) {
      if (d == '"') {
        int e = Get();
        if (e == '"') {
          field += '"';
          continue;
        }
        Unget();
        quoted = false;  // the closing quote; the rest up to a separator follows as it is
        continue;
      }
      field += char(d);
      continue;
    }
    if (IsSeparator(d) || (record_end_ && d == (unsigned char)record_end_)) {
      Unget();
      break;
    }
    field += char(d);
  }
  fields_.push_back(std::move(field));
  *text = int(fields_.size() - 1);
  return 257;
}

void ValueScanner::Append(int type, std::string text) {
  auto* t = new ValueToken;
  t->type = type;
  t->text = std::move(text);
  if (tail_)
    tail_->next = t;
  else
    head_ = t;
  tail_ = t;
}

void ValueScanner::Field(int text) {
  std::string s = fields_[size_t(text)];
  int type = ClassifyValue(&s, decimal_);
  Append(type, std::move(s));
}

void ValueScanner::Empty() { Append(kValueEmpty, std::string()); }
void ValueScanner::EndRecord() { Append(kValueRecordEnd, "\n"); }

ValueToken* ValueScanner::Take() {
  ValueToken* h = head_;
  head_ = tail_ = nullptr;
  return h;
}

// ---- entry

ValueToken* ParseValueList(const char* text, int separator, char decimal, char record_end, int* records,
                           int* max_fields) {
  int trace = 0;
  if (const char* env = std::getenv("YYDEBUG"); env && *env >= '0' && *env <= '9') trace = *env - '0';
  ValueScanner scanner(text, separator, decimal, record_end);
  RunValueParser(&scanner, trace);
  ValueToken* head = scanner.Take();
  int nrec = 0, most = 0, here = 0;
  for (ValueToken* t = head; t; t = t->next) {
    if (t->type == kValueRecordEnd) {
      ++nrec;
      here = 0;
      continue;
    }
    if (++here > most) most = here;
  }
  if (records) *records = nrec;
  if (max_fields) *max_fields = most;
  return head;
}

void FreeValueList(ValueToken* head) {
  while (head) {
    ValueToken* next = head->next;
    delete head;
    head = next;
  }
}

}  // namespace ncdf
