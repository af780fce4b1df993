// What the dialogs' numeric fields share: the checks a field's text passes
// at OK, with the framework's messages, and the arrow pair beside a field.
#pragma once
#include <QWidget>

#include <functional>
#include <string>

// A pair of arrow buttons beside a field: up steps with code 0, down
// with code 1, as the dialogs' step helpers take them.
class CSpinButton : public QWidget {
 public:
  CSpinButton(int id, QWidget* parent);
  void SetStep(std::function<void(int code)> step) { m_step = std::move(step); }
  void Press(int code) {
    if (m_step) m_step(code);
  }

 private:
  std::function<void(int)> m_step;
};

// The framework's messages of numeric fields.
enum : int { IDS_PARSE_INT = 61712, IDS_PARSE_REAL = 61713, IDS_PARSE_INT_RANGE = 61714, IDS_PARSE_REAL_RANGE = 61715 };

// The framework's checks of a numeric field at OK: a whole number (or a
// number) within [lower, upper]. 0 when it passes (the value through *out),
// else the message id: 61712 not an integer, 61713 not a number, 61714 an
// integer out of range, 61715 a number out of range.
int CheckIntegerField(const std::string& text, int lower, int upper, int* out);
int CheckNumberField(const std::string& text, double lower, double upper, double* out);
// The message of such an id with its bounds filled in ("%1", "%2").
std::string RangeMessage(int id, const std::string& lower, const std::string& upper);
