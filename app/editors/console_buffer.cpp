// The command window's text buffer: one block of Windows-1252 characters,
// lines ended by NUL bytes, no line table (lines are found by scanning).
#include "console_buffer.h"

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"

namespace {

void (*g_beepHook)(unsigned) = nullptr;

// Written in pieces so that one MakeRoom step always has room for a piece,
// its TAB padding and its wrap breaks.
constexpr int kWritePiece = 1024;

}  // namespace

void SetConsoleBeepHook(void (*hook)(unsigned style)) { g_beepHook = hook; }

void ConsoleBeep(unsigned style) {
  if (g_beepHook) {
    g_beepHook(style);
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

CConsoleBuffer::~CConsoleBuffer() { std::free(m_block); }

CConsoleBuffer& CConsoleBuffer::Global() {
  static CConsoleBuffer buffer;
  return buffer;
}

std::string CConsoleBuffer::Text() { return Global().ToUtf8(); }

void CConsoleBuffer::Free() { Global().Release(); }

void CConsoleBuffer::Release() {
  std::free(m_block);
  m_block = nullptr;
  text = nullptr;
  topLine = nullptr;
  capacity = kCapacity;
  cursor = length = inputStart = column = firstColumn = topLineIndex = lastLineIndex = 0;
  caretShown = 0;
  insertMode = 1;
  allocated = 0;
}

int CConsoleBuffer::Allocate() {
  if (allocated) return 1;
  // The first byte stays NUL, so a backward scan for a line start stops at
  // the text start.
  char* block = static_cast<char*>(std::calloc(size_t(capacity), 1));
  if (!block) return 0;
  m_block = block;
  text = block + 1;
  topLine = text;
  allocated = 1;
  return 1;
}

int CConsoleBuffer::Clear() {
  if (!allocated) return 0;
  cursor = length = column = lastLineIndex = topLineIndex = firstColumn = 0;
  std::memset(text, 0, size_t(capacity - 1));
  topLine = text;
  return 1;
}

void CConsoleBuffer::Recount() {
  lastLineIndex = int(std::count(text, text + length, '\0'));
  UpdateColumn();
}

void CConsoleBuffer::UpdateColumn() {
  int p = cursor;
  while (p > 0 && text[p - 1] != 0) --p;
  column = cursor - p;
}

bool CConsoleBuffer::DropPrompt(const std::string& prompt) {
  const int n = int(prompt.size());
  if (!allocated || n == 0 || inputStart != length || length < n) return false;
  if (std::memcmp(text + length - n, prompt.data(), size_t(n)) != 0) return false;
  std::memset(text + length - n, 0, size_t(n));
  length -= n;
  cursor = inputStart = length;
  UpdateColumn();
  return true;
}

void CConsoleBuffer::MarksToEnd() {
  if (!allocated) return;
  cursor = inputStart = length;
  UpdateColumn();
}

int CConsoleBuffer::CursorLine() const {
  if (!allocated) return 0;
  int c = std::clamp(cursor, 0, length);
  return lastLineIndex - int(std::count(text + c, text + length, '\0'));
}

void CConsoleBuffer::MakeRoom(int needed) {
  if (!allocated || needed < 0 || length + needed + 4 < capacity) return;
  int step = std::max(needed + 1, int(kDropStep));
  while (length > 0 && length + needed + 4 >= capacity) {
    int k = (step + kDropStep - 1) / kDropStep * kDropStep;
    // Whole lines go: the cut is the start of the first line after offset k.
    int drop = length;
    if (k < length) {
      int p = k;
      while (p < length && text[p] != 0) ++p;
      drop = p < length ? p + 1 : length;
    }
    std::memmove(text, text + drop, size_t(length - drop + 1));
    std::memset(text + (length - drop) + 1, 0, size_t(drop));
    length -= drop;
    inputStart = std::max(0, inputStart - drop);
    step = k + kDropStep;  // only when a piece was larger than the steps allow
  }
  cursor = length;
  Recount();
  // The window starts again from the top: the top row shows the line 20
  // above the last one.
  firstColumn = kRepaintRequest;
  topLine = text;
  topLineIndex = 0;
  while (topLineIndex < lastLineIndex - 20) {
    topLine = NextLine(topLine);
    ++topLineIndex;
  }
}

void CConsoleBuffer::EndLine() {
  text[length] = 0;
  ++length;
  text[length] = 0;
  ++lastLineIndex;
  column = 0;
  cursor = length;
}

void CConsoleBuffer::Put(unsigned char c) {
  if (length + 3 >= capacity) MakeRoom(1);  // a text larger than announced
  if (cursor >= length) {
    text[length++] = char(c);
    text[length] = 0;
    cursor = length;
  } else if (insertMode || text[cursor] == 0) {
    // A line end under the cursor is never overwritten: that would join lines.
    std::memmove(text + cursor + 1, text + cursor, size_t(length - cursor + 1));
    text[cursor++] = char(c);
    ++length;
  } else {
    text[cursor++] = char(c);
  }
  ++column;
}

bool CConsoleBuffer::Backspace() {
  if (cursor <= inputStart || cursor <= 0 || cursor > length) return false;
  bool lineEnd = text[cursor - 1] == 0;  // a wrap break inside the input
  std::memmove(text + cursor - 1, text + cursor, size_t(length - cursor + 1));
  --length;
  --cursor;
  text[length + 1] = 0;
  if (lineEnd) --lastLineIndex;
  UpdateColumn();
  return true;
}

void CConsoleBuffer::EraseInput() {
  if (inputStart >= length) {
    inputStart = std::min(inputStart, length);
    cursor = length;
    UpdateColumn();
    return;
  }
  lastLineIndex -= int(std::count(text + inputStart, text + length, '\0'));
  std::memset(text + inputStart, 0, size_t(length - inputStart));
  length = cursor = inputStart;
  UpdateColumn();
}

void CConsoleBuffer::Write(const char* in, int count) {
  if (!allocated || !in || count <= 0) return;
  for (int at = 0; at < count; at += kWritePiece) {
    int n = std::min(kWritePiece, count - at);
    const char* piece = in + at;
    MakeRoom(n + 4 * int(std::count(piece, piece + n, '\t')) + n / kWrapColumn);
    for (int i = 0; i < n; ++i) {
      auto c = static_cast<unsigned char>(piece[i]);
      switch (c) {
        case 7:
          ConsoleBeep(CONSOLE_BEEP_DEFAULT);
          break;
        case 8:
          // At the input start the rest of the write is dropped.
          if (!Backspace()) {
            text[length] = 0;
            return;
          }
          break;
        case 9:
          // Padding is never wrapped.
          do Put(' ');
          while (column % 4 != 0);
          break;
        case 10:
        case 13:
          EndLine();
          inputStart = length;
          break;
        case 27:
          EraseInput();
          break;
        default:
          // A character lost on the way into a script's text shows as '?'.
          if (c == X_CP1252_LACKING) c = '?';
          if (c < 28 || c == 255) break;  // other controls, and 255
          // A wrap break inside the input is no line end: the input start stays.
          if (column >= kWrapColumn && cursor >= length) EndLine();
          Put(c);
          break;
      }
    }
  }
  text[length] = 0;
}

void CConsoleBuffer::WriteUtf8(const char* in, int bytes) {
  if (!in || bytes <= 0) return;
  std::string utf8(in, size_t(bytes));
  char* cp = x_utf8_to_locale(utf8.c_str());
  if (!cp) return;
  Write(cp, int(std::strlen(cp)));
  x_free(cp);
}

const char* CConsoleBuffer::NextLine(const char* line) const {
  if (!allocated || !line) return nullptr;
  const char* end = text + length;
  const char* p = line;
  while (p < end && *p) ++p;
  return p < end ? p + 1 : nullptr;
}

const char* CConsoleBuffer::PreviousLine(const char* line) const {
  if (!allocated || !line || line <= text) return nullptr;
  const char* p = line - 1;  // the NUL that ends the previous line
  while (p > text && p[-1] != 0) --p;
  return p;
}

const char* CConsoleBuffer::LineAt(int index) const {
  if (!allocated) return nullptr;
  index = std::clamp(index, 0, lastLineIndex);
  // Walk from the nearer end.
  if (index <= lastLineIndex / 2) {
    const char* p = text;
    for (int i = 0; i < index && p; ++i) p = NextLine(p);
    return p ? p : text;
  }
  const char* p = text + length;
  while (p > text && p[-1] != 0) --p;
  for (int i = lastLineIndex; i > index && p; --i) p = PreviousLine(p);
  return p ? p : text;
}

std::string CConsoleBuffer::Input() const {
  std::string out;
  for (int i = std::max(0, inputStart); i < length; ++i)
    if (text[i]) out.push_back(text[i]);
  return out;
}

int CConsoleBuffer::InputLength() const {
  if (!allocated || inputStart >= length) return 0;
  return int(length - std::max(0, inputStart) - std::count(text + std::max(0, inputStart), text + length, '\0'));
}

std::string CConsoleBuffer::ToUtf8() const {
  std::string out;
  if (!allocated) return out;
  out.reserve(size_t(length) + 64);
  char enc[4];
  for (int i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) out.push_back('\n');
    else if (c < 0x80) out.push_back(char(c));
    else out.append(enc, x_utf8_encode(x_cp1252_to_unicode(c), enc));
  }
  return out;
}
