// The script editor's document: one script file with its path, modified and
// write-protected state, the watch on the file and its script handle
// (OBJ_SYNEDITOR); the text lives in the editor of its view. Also the
// script template's list of open documents.
#pragma once
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

#include "file_watch.h"
#include "sci_view.h"

class CSciEditor;
class CSciFrame;
class CSciView;
class QMdiSubWindow;
struct Datum;
struct ObjStatus;

class CSciDoc : public CFileWatchDocument {
 public:
  CSciDoc();
  ~CSciDoc() override;
  CSciDoc(const CSciDoc&) = delete;
  CSciDoc& operator=(const CSciDoc&) = delete;

  const std::string& GetPathName() const { return m_path; }
  // The file name without folder and extension ("" when untitled).
  std::string FileTitle() const;
  // The caption: the path (or the untitled title), " *" while modified,
  // the write-protection note while the editor is read-only.
  std::string GetTitle() const;
  // The untitled title ("Script1"), kept for documents without a path.
  void SetTitle(const std::string& title);
  const std::string& UntitledTitle() const { return m_title; }
  void UpdateTitle();
  bool IsModified() const override { return m_modified; }
  void SetModifiedFlag(bool flag);
  // Sets the path (the watch follows it); the recent-file list gets it
  // when asked.
  void SetPathName(const std::string& path, bool addToRecentList = true);
  // Makes the document untitled with the template's next default title.
  void ClearPathName();

  // Reads the file into the editor; false (text unchanged) when it cannot
  // be read, with *error the system's reason.
  bool OnOpenDocument(const std::string& path, std::string* error);
  // Saves under the path without asking; a failure says why in a box and
  // keeps the modified state and the old file.
  bool OnSaveDocument(const std::string& path);
  // Saves under the path, or asks for a name when it is empty.
  bool DoSave(const std::string& path);
  // The framework's question whether to save the changes (Yes, No,
  // Cancel); true unless Cancel or a failed save.
  bool SaveModified();
  // Re-reads the file keeping the caret; a file that cannot be read shows
  // the load error and keeps the text.
  bool ReloadFromFile();

  CSciView* GetSciView() const;
  CSciEditor* Editor() const;
  QMdiSubWindow* Frame() const;
  int GetHandle() const { return m_handle; }
  int WatchId() const { return m_watch; }
  void RegisterFileWatch();
  void RemoveFileWatch();

  // The frame window: minimised, restored and brought to the top.
  bool IsMinimized() const;
  void RestoreFrame();
  // The line with the debugger's current-line marker, 0 when none.
  int CurrentLine() const;

  // "FileWatchNotify" (watch id, path) goes to the view.
  intptr_t SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

 private:
  friend CSciDoc* CreateScriptDocument(bool visible);
  std::string m_path;
  std::string m_title;
  bool m_modified = false;
  int m_watch = 0;
  int m_handle = 0;
  QPointer<CSciFrame> m_frame;  // the MDI area may delete it first
};

// ---- the script template -------------------------------------------------

// The open script documents in the order they were opened, and the active
// one (the last shown by the debugger or activated).
std::vector<CSciDoc*>& ScriptDocuments();
CSciDoc* GetActiveScriptDocument();
void SetActiveScriptDocument(CSciDoc* doc);
// Opens a script file in a new editor window; a file already open gives its
// document, activated. Null (the reason said in a box) when it cannot be read.
CSciDoc* OpenScriptDocument(const std::string& path);
// A new untitled document ("Script1", "Script2"...).
CSciDoc* NewScriptDocument();
// The open document of a path (names compare exactly), activated when asked.
CSciDoc* FindOpenScriptDocument(const std::string& path, bool activate);
// Closes a document and its window (no question).
void CloseScriptDocument(CSciDoc* doc);
void CloseAllScriptDocuments();
// The documents' modified texts asked about in turn; false on Cancel.
bool SaveAllModifiedScripts();

// The class callback of OBJ_SYNEDITOR (type 24).
intptr_t ObjSynEditorCallback(void* object, int message, int method, Datum* args, ObjStatus* status);
