// Stand-in for the command window's text buffer: the interpreter's output
// and the echoed input, kept to a fixed size, with the line-start and edit
// marks of the command window.
#pragma once
#include <functional>
#include <string>

class CConsoleBuffer {
 public:
  // Makes room for `size` bytes; false when memory runs out.
  static bool Allocate(int size);
  static bool IsAllocated();
  // Appends text; the oldest whole lines go when the buffer is full.
  static void Write(const char* text, int length);
  static void Clear();
  static const std::string& Text();
  // The marks: where the current line starts, and where editing may begin.
  static void SetMarksToEnd();
  static size_t LineStart();
  static size_t EditMark();
  // Counts clears and drops of old text: a view that has shown the text up
  // to some length can append the rest while this stays the same.
  static unsigned long Generation();
  // Called after every change (the command window repaints).
  static void SetListener(std::function<void()> listener);
  // Frees the buffer (tests, shut-down).
  static void Free();
};
