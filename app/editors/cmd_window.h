// Stand-in for the command window "Quillet": the console buffer shown as
// text, an input line whose Enter hands the line to the interpreter, Escape
// to interrupt a running script, and a close that a running script refuses.
#pragma once
#include <QMdiSubWindow>

#include <string>
#include <vector>

#include "console_bridge.h"

class QLineEdit;
class QPlainTextEdit;
class CMainFrame;

class CCmd : public QMdiSubWindow, public CMessageTarget {
 public:
  // Creates the window in the frame's MDI area and makes it the output
  // window; null on failure.
  static CCmd* Create(CMainFrame* frame, const char* title);
  ~CCmd() override;
  // Closes it (as the user would; a running script refuses).
  void CloseWindow();
  // Empties the console buffer and repaints.
  void ClearWindow();
  // The output command (35003): takes the pending output into the buffer.
  intptr_t SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

  // Hands a typed line over (what Enter does); false when the interpreter
  // does not wait for one.
  bool SubmitLine(const QString& line);
  QLineEdit* InputLine() const { return m_input; }
  // F7: the "History" dialog over the submitted lines; after OK the input
  // line holds the chosen one.
  void OnHistory();
  std::vector<std::string>& History() { return m_history; }
  QPlainTextEdit* OutputView() const { return m_output; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit CCmd(CMainFrame* frame);
  void Sync();

  CMainFrame* m_frame;
  QPlainTextEdit* m_output = nullptr;
  QLineEdit* m_input = nullptr;
  unsigned long m_shownGeneration = ~0ul;
  size_t m_shownLength = 0;
  std::vector<std::string> m_history;
  int m_historyPos = -1;
};
