// Stand-in for what the debugger of the main frame uses of the script
// editors: the script documents with their current-line and breakpoint
// markers. The script editor replaces these with its documents, views and
// markers.
#pragma once
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "breakpoints.h"

struct ScriptContext;
class QPlainTextEdit;

// A script document as the debugger sees it, with a read-only view of its
// text in the main frame's MDI area (when there is one): the current line
// on yellow, breakpoint lines on red; F5 runs on, F10 steps over, F11 steps
// into, F9 sets or clears a breakpoint on the caret's line, Alt+3 shows the
// variables.
class CSciDoc {
 public:
  explicit CSciDoc(std::string path);
  ~CSciDoc();
  CSciDoc(const CSciDoc&) = delete;
  CSciDoc& operator=(const CSciDoc&) = delete;
  const std::string& GetPathName() const { return m_path; }
  std::string FileTitle() const { return ScriptFileTitle(m_path); }

  // Its frame window: minimised, restored and brought to the top.
  bool IsMinimized() const;
  void RestoreFrame();
  // Repaints the markers of the view.
  void UpdateMarkers();
  QMdiSubWindow* Frame() const { return m_frame; }
  // The document's script handle (OBJ_SYNEDITOR), held while it is open.
  int GetHandle() const { return m_handle; }

  // The line with the current-line marker (0: none) and the lines with a
  // breakpoint marker.
  int m_currentLine = 0;
  std::vector<int> m_breakpointMarkers;
  int m_applyCount = 0;  // times its breakpoints were re-applied

 private:
  std::string m_path;
  int m_handle = 0;
  QPointer<QMdiSubWindow> m_frame;
  QPointer<QPlainTextEdit> m_view;
};

// The open script documents in the order the template holds them, and the
// active one.
std::vector<CSciDoc*>& ScriptDocuments();
CSciDoc* GetActiveScriptDocument();
void SetActiveScriptDocument(CSciDoc* doc);
// Opens a script file through the script template (visible); null when the
// file cannot be read. A file already open gives its document.
CSciDoc* OpenScriptDocument(const std::string& path);
void CloseAllScriptDocuments();

// The operations of the script editor's view on its document.
namespace CSciView {
// Marks the line as current and brings the document's frame to the top.
void ShowCurrentLine(CSciDoc* doc, int line);
void ClearCurrentLine(CSciDoc* doc);
// Sets every stored breakpoint of the document's file again in the
// interpreter and as markers; entries the interpreter rejects leave the list.
void ApplyBreakpoints(ScriptContext* ctx, CSciDoc* doc);
// F9: sets or clears the breakpoint on a line (from 1); the marker lands
// where the interpreter put it. False when no code of the file is there.
bool ToggleBreakpoint(ScriptContext* ctx, CSciDoc* doc, int line);
}  // namespace CSciView
