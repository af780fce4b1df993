// The command window "Quillet": the interpreter's console. It shows the
// console buffer in a fixed-pitch font, lets the user edit a line behind
// the prompt and hands it to the interpreter, recalls earlier lines (Up,
// Down, F7 list, F8 prefix search) and keeps them across runs in the home
// folder's "korvane.his". There is at most one; output that arrives while
// it is closed is in the buffer when it opens.
#pragma once
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <string>
#include <vector>

#include "console_bridge.h"

class QAbstractScrollArea;
class CCmdView;

// The typed lines kept across runs: at most limit + 1 entries (UTF-8),
// oldest first, and the position that Up, Down and F8 move.
class CCmdHistory {
 public:
  static CCmdHistory& Global();
  // Replaces the entries with the lines of the file (each read whole, its
  // line end dropped; a line that is no UTF-8 is read as Windows-1252). A
  // missing file gives no entries. The position becomes 0.
  void Load(const std::string& path);
  // Writes one entry a line, each ended by "\n", the whole file or nothing
  // (the old file stays when the write fails); true when written.
  bool Save(const std::string& path) const;
  // Adds a typed line of two characters or more: an equal entry moves to
  // the end; the position becomes the last entry.
  void Add(const std::string& line);
  // The file in the home folder; empty without a home folder.
  static std::string FilePath();

  std::vector<std::string> entries;
  int position = 0;
  int limit = 100;
  bool loaded = false;
};

class CCmd : public QMdiSubWindow, public CMessageTarget {
 public:
  enum : int { kInputLimit = 132, kHelpContext = 0x20074 };

  // Creates the window in the main frame's MDI area (the frame host's),
  // makes it the output window and loads the history at the first
  // creation; null on failure (no frame, no MDI area, no console buffer).
  // `frame` gives the icon and owns the history box; `output` takes the
  // interpreter's output again when the window goes.
  static CCmd* Create(QWidget* frame, CMessageTarget* output, const char* title);
  ~CCmd() override;
  // Closes it (as the user would; a running script refuses).
  void CloseWindow();
  // Empties the console buffer and repaints.
  void ClearWindow();
  // The output command (35003): takes the pending output into the buffer.
  intptr_t SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
  // Writes Windows-1252 text into the buffer and keeps the last line and
  // the cursor in view.
  void WriteAndRefresh(const char* text, int count);

  // Hands a line over as if typed and entered (no length limit: the
  // interpreter refuses lines it cannot take); false, with a beep, when the
  // interpreter does not wait for one.
  bool SubmitLine(const QString& line);
  // The text area that takes the keys.
  QWidget* InputLine() const;
  // The interpreter waits at the prompt again: when the line came from
  // this window's keys, the keys come back here, whatever window the
  // statement opened or activated on its way.
  void PromptReady();
  // True while this window is the active child window.
  bool IsActiveChild() const;
  // Makes this the active child window with the keyboard.
  void TakeKeyboard();
  QAbstractScrollArea* View() const;

  // What the keys do (the text area calls these): a typed character
  // (Windows-1252), a key of the cursor and history block, the commands.
  void OnChar(unsigned char c);
  bool OnKeyDown(int key);
  void OnHelp();
  void OnCopy();
  void OnCopyAll();
  void OnPaste();
  void OnContextMenu(int screenX, int screenY);
  // Visible columns and rows of the text area.
  int Columns() const;
  int Rows() const;
  int CharWidth() const { return m_charWidth; }
  int LineHeight() const { return m_lineHeight; }
  // Repaints of the text area so far (they come at most once per 20 ms).
  int RepaintCount() const { return m_repaints; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class CCmdView;
  CCmd(QWidget* frame, CMessageTarget* output);
  // The input handed over: history, hand-over, the line end.
  void Enter(const std::string& utf8);
  // Erases the input and writes a history entry (cut to the input limit).
  void Recall(const std::string& utf8);
  void Refresh();
  void UpdateScrollBars();
  void ScheduleRepaint();
  void RepaintNow();
  void ShowInsertMode();
  void Paint(class QPainter& p, const QRect& area);

  QWidget* m_frame;
  CMessageTarget* m_output;
  CCmdView* m_view = nullptr;
  int m_charWidth = 8;
  int m_lineHeight = 16;
  int m_ascent = 12;
  int m_repaints = 0;
  bool m_caretOn = true;
  bool m_keysHere = false;  // the line being run was entered here
  QTimer m_repaintTimer;
  QTimer m_blinkTimer;
  QElapsedTimer m_sinceRepaint;
  QElapsedTimer m_sincePump;
};
