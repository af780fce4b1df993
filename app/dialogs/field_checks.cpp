// Numeric field checks and spin buttons (see the header).
#include "field_checks.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "shell_base.h"

// ---- numeric fields at OK -------------------------------------------------------------

namespace {

// Checks the text of numeric fields, words the refusal and builds the arrow pair. Both checks trim
// blanks and tabs, return a message id or 0, and write the value only when it passes, so a refused
// field leaves the caller's number alone. RangeMessage turns such an id into text, and the arrows
// pass code 0 or 1 to the step function set on them.
std::string trim_blanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

int CheckIntegerField(const std::string& full, int lower, int upper, int* out) {
  const std::string text = trim_blanks(full);
  size_t i = text.size() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return IDS_PARSE_INT;
  // The digits are tested first because strtoll stops at the first foreign character and would
  // take "12abc" as 12.
  for (size_t k = i; k < text.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return IDS_PARSE_INT;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  // 3000000000 fits 64 bits but not an int, so it is reported as no integer before the range is
  // looked at.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return IDS_PARSE_INT;
  if (v < lower || v > upper) return IDS_PARSE_INT_RANGE;
  *out = int(v);
  return 0;
}

int CheckNumberField(const std::string& full, double lower, double upper, double* out) {
  const std::string text = trim_blanks(full);
  if (text.empty()) return IDS_PARSE_REAL;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The end test refuses "1.5x"; the finite test refuses "inf" and "nan", which strtod reads as
  // numbers.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return IDS_PARSE_REAL;
  if (v < lower || v > upper) return IDS_PARSE_REAL_RANGE;
  *out = v;
  return 0;
}

std::string RangeMessage(int id, const std::string& lower, const std::string& upper) {
  std::string text = ResString(unsigned(id));
  if (text.empty()) {
    switch (id) {
      case IDS_PARSE_INT: text = "Please enter an integer."; break;
      case IDS_PARSE_REAL: text = "Please enter a number."; break;
      case IDS_PARSE_INT_RANGE: text = "Please enter an integer between %1 and %2."; break;
      default: text = "Please enter a number between %1 and %2."; break;
    }
  }
  for (auto [key, value] : {std::pair{"%1", &lower}, {"%2", &upper}}) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, 2, *value);
  }
  return text;
}

// ---- spin buttons ------------------------------------------------------------------------

CSpinButton::CSpinButton(int id, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(id));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int code : {0, 1}) {
    auto* b = new QToolButton(this);
    b->setArrowType(code == 0 ? Qt::UpArrow : Qt::DownArrow);
    // A held arrow emits clicked again and again, so the value keeps stepping.
    b->setAutoRepeat(true);
    b->setFixedSize(16, 11);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [this, code] { Press(code); });
    layout->addWidget(b);
  }
}
