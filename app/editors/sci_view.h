// The script editor's frame and view: an MDI child window whose view holds
// the editor control and routes its notifications (modified state, caret
// position, margin clicks, the key table), the edit, print and help
// commands, the context-menu hook, the reload after an outside change, and
// the debugger's entry points (current line, breakpoints).
#pragma once
#include <QMdiSubWindow>
#include <QWidget>

#include <string>

class CSciDoc;
class CSciEditor;
class QPrinter;
struct ScriptContext;

// The document's frame: closing asks to save a modified document.
class CSciFrame : public QMdiSubWindow {
 public:
  explicit CSciFrame(CSciDoc* doc);
  CSciDoc* Document() const { return m_doc; }
  void Detach() { m_doc = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CSciDoc* m_doc;
};

class CSciView : public QWidget {
 public:
  explicit CSciView(CSciDoc* doc);
  CSciEditor* Editor() const { return m_editor; }
  CSciDoc* GetDocument() const { return m_doc; }

  // Notifications of the editor (Scintilla's numbering).
  void OnNotify(int code, int position = 0, int margin = 0);
  // "OnEditKeyDown"(code) at the prompt; false when it is missing or fails.
  bool CallKeyHook(int code);
  // While a script is held: the value under the mouse at `position` as a
  // tip (the word or dotted expression there); true when one shows.
  bool ShowDataTip(int position);
  // F9 on the caret's line, Ctrl+F9.
  void OnToggleBreakpoint();
  void RemoveAllBreakpoints();
  // F1: help for the word at the caret or the selection; the word looked
  // up ("" when nothing was).
  std::string OnHelp();
  // The reload question for a watch; reloads on Yes.
  void OnFileWatchNotify(int watch);
  // A command of the editor menu: true when handled; its enabled state.
  bool OnCommand(int id);
  bool CommandEnabled(int id) const;
  // Prints the text (or the selection when asked and there is one) on the
  // printer; the number of pages.
  int Print(QPrinter* printer, bool selectionOnly);
  // Print (with the print dialog offering the selection), print direct,
  // print preview, on the application's printer.
  void OnPrint(bool dialog, bool preview);

  // The debugger's entry points on a document's view.
  // Marks the line as current (clearing every other document's mark) and
  // brings the document's frame to the top.
  static void ShowCurrentLine(CSciDoc* doc, int line);
  static void ClearCurrentLine(CSciDoc* doc);
  // Sets every stored breakpoint of the document's file again in the
  // interpreter and as markers; entries the interpreter rejects leave the list.
  static void ApplyBreakpoints(ScriptContext* ctx, CSciDoc* doc);
  // Sets or clears the breakpoint on a line (from 1); the marker lands
  // where the interpreter put it. False when no code of the file is there.
  static bool ToggleBreakpoint(ScriptContext* ctx, CSciDoc* doc, int line);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  CSciDoc* m_doc;
  CSciEditor* m_editor;
  bool m_statusQueued = false;
};

// The active child window's script view, or null.
CSciView* ActiveSciView();
// The main frame's command path for an active script view: -1 when the
// command is not the view's (or no script view is active), else 1 handled.
int SciViewCommand(int id);
// -1 when not the view's, else 0 or 1: whether the command is enabled.
int SciViewCommandState(int id);
