// Message boxes of lm_lib (private): the system's answer codes and the box
// that MessageBox and the base runtime's boxes share.
#pragma once
#include <string>

class QWidget;

namespace lmlib {

// The system's answer codes of message-box buttons.
enum { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Shows a box by the system's style bits (buttons in the low four bits,
// icon in 0xF0, default button in 0xF00) and returns the answer code. A Qt
// box owned by `owner` when a QApplication can be had, else the terminal.
int show_box(QWidget* owner, const std::string& caption_utf8, const std::string& text_utf8, unsigned style);
// The owner of a box: the owner query's answer, else the focus window.
QWidget* box_owner();
// The answer word of MessageBox for an answer code.
const char* answer_word(int answer);
// The value of a style keyword (compared without regard to case).
bool style_keyword(const char* word, unsigned* value);

}  // namespace lmlib
