// Stand-in for the command window's text buffer.
#include "console_buffer.h"

#include <new>

namespace {

struct State {
  bool allocated = false;
  size_t capacity = 0;
  std::string text;
  size_t line_start = 0, edit_mark = 0;
  unsigned long generation = 0;
  std::function<void()> listener;
};

State& state() {
  static State s;
  return s;
}

void changed() {
  if (state().listener) state().listener();
}

}  // namespace

bool CConsoleBuffer::Allocate(int size) {
  State& s = state();
  if (size <= 0) return false;
  try {
    s.text.reserve(size_t(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  s.capacity = size_t(size);
  s.allocated = true;
  return true;
}

bool CConsoleBuffer::IsAllocated() { return state().allocated; }

void CConsoleBuffer::Write(const char* text, int length) {
  State& s = state();
  if (!s.allocated || !text || length <= 0) return;
  s.text.append(text, size_t(length));
  if (s.text.size() > s.capacity) {
    size_t drop = s.text.size() - s.capacity;
    size_t nl = s.text.find('\n', drop);
    drop = nl == std::string::npos ? drop : nl + 1;
    // Never cut a UTF-8 character in two.
    while (drop < s.text.size() && (static_cast<unsigned char>(s.text[drop]) & 0xC0) == 0x80) ++drop;
    s.text.erase(0, drop);
    ++s.generation;
    s.line_start = s.line_start > drop ? s.line_start - drop : 0;
    s.edit_mark = s.edit_mark > drop ? s.edit_mark - drop : 0;
  }
  changed();
}

void CConsoleBuffer::Clear() {
  State& s = state();
  s.text.clear();
  s.line_start = s.edit_mark = 0;
  ++s.generation;
  changed();
}

const std::string& CConsoleBuffer::Text() { return state().text; }

void CConsoleBuffer::SetMarksToEnd() {
  State& s = state();
  s.line_start = s.edit_mark = s.text.size();
}

unsigned long CConsoleBuffer::Generation() { return state().generation; }

size_t CConsoleBuffer::LineStart() { return state().line_start; }
size_t CConsoleBuffer::EditMark() { return state().edit_mark; }

void CConsoleBuffer::SetListener(std::function<void()> listener) { state().listener = std::move(listener); }

void CConsoleBuffer::Free() {
  State& s = state();
  unsigned long g = s.generation + 1;
  s = State{};
  s.generation = g;
}
