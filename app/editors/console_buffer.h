// The command window's text: the interpreter's output and the line being
// typed, one fixed block of Windows-1252 characters whose lines end in NUL
// bytes. It never grows: when full it drops its oldest lines in steps of
// 2000 characters. It has no window; the command window draws it and feeds
// it keys, the output handlers feed it output, so output that arrives while
// no command window exists is there when one opens.
#pragma once
#include <string>

// Beep styles (the message-box icon values the beeps are named by).
enum : unsigned { CONSOLE_BEEP_DEFAULT = 0x00, CONSOLE_BEEP_HAND = 0x10, CONSOLE_BEEP_QUESTION = 0x20 };
// Every beep of the console goes through here: the installed hook, else the
// desktop's beep (nothing without a QApplication). Tests count.
void ConsoleBeep(unsigned style);
void SetConsoleBeepHook(void (*hook)(unsigned style));

class CConsoleBuffer {
 public:
  enum : int {
    kCapacity = 32000,      // characters, the leading NUL and the terminator included
    kWrapColumn = 136,      // a printable character at this column starts a new line
    kDropStep = 2000,       // a full buffer drops at least this many characters
    kRepaintRequest = -9999 // first column value that asks the window to reset and repaint
  };

  CConsoleBuffer() = default;
  ~CConsoleBuffer();
  CConsoleBuffer(const CConsoleBuffer&) = delete;
  CConsoleBuffer& operator=(const CConsoleBuffer&) = delete;

  // The one buffer of the process.
  static CConsoleBuffer& Global();
  // The process buffer's text as UTF-8, lines joined by "\n" (tests, copy all).
  static std::string Text();
  // Frees the process buffer and resets it to a new one (tests, shut-down).
  static void Free();

  // Makes the storage (capacity characters, zeroed); 1, or 0 when memory
  // runs out (nothing changes then). A second call keeps the storage.
  int Allocate();
  // Empties the text and resets the positions (the input start stays);
  // 0 when nothing is allocated.
  int Clear();
  // Drops the oldest whole lines when the text and `needed` more characters
  // would not fit (length + needed + 4 reaching the capacity).
  void MakeRoom(int needed);
  // Interprets `count` Windows-1252 characters: BEL beeps, BS deletes before
  // the cursor (never before the input start: the rest of the text is then
  // dropped), TAB pads to a multiple of 4, CR and LF end the line, ESC erases
  // the input, other controls are ignored, printable characters are put at
  // the cursor (insert or overwrite), wrapping at column 136.
  void Write(const char* text, int count);
  // The same for UTF-8 (characters outside Windows-1252 become "?").
  void WriteUtf8(const char* text, int bytes);

  // The line after / before the line that starts at `line`; null past the
  // last / before the first line.
  const char* NextLine(const char* line) const;
  const char* PreviousLine(const char* line) const;
  // The start of the line with the given index (clamped to the lines there are).
  const char* LineAt(int index) const;
  // The current input (input start to end, wrap breaks left out), Windows-1252.
  std::string Input() const;
  // Characters of the current input.
  int InputLength() const;
  // Removes `prompt` when it ends the text with nothing typed behind it;
  // true when it did. A menu command run at the prompt stands in for a
  // typed line that is never shown, and the interpreter prompts again when
  // the command is done: without this the window would show "* * ".
  bool DropPrompt(const std::string& prompt);
  // Recomputes the column from the cursor (after cursor moves).
  void UpdateColumn();
  // Cursor and input start to the end of the text (after output).
  void MarksToEnd();
  // Index of the line that holds the cursor.
  int CursorLine() const;
  // The whole text as UTF-8, lines joined by "\n".
  std::string ToUtf8() const;
  bool IsAllocated() const { return allocated != 0; }

  // The state the command window reads and moves; offsets count from `text`.
  char* text = nullptr;       // first character; text[-1] is always NUL
  const char* topLine = nullptr;  // start of the line in the window's top row
  int capacity = kCapacity;
  int cursor = 0;             // where the next typed character goes
  int length = 0;             // characters in use; text[length] is NUL
  int inputStart = 0;         // start of the current input, just after the prompt
  int column = 0;             // column of the cursor within its line
  int firstColumn = 0;        // first column shown, or kRepaintRequest
  int topLineIndex = 0;       // index of the top row's line
  int lastLineIndex = 0;      // number of line ends in the text
  int caretShown = 0;         // kept by the command window
  int insertMode = 1;         // 1 insert, 0 overwrite
  int allocated = 0;

 private:
  void EndLine();
  void Put(unsigned char c);
  bool Backspace();
  void EraseInput();
  void Release();
  // Recounts the line ends of the text and the column (after a change that
  // may have removed line ends).
  void Recount();

  char* m_block = nullptr;
};
