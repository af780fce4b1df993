// The text editor's document: a QTextDocument in rich-text or plain-text
// mode, its file (RTF or plain text), its title and modified state, and its
// script handle (OBJ_EDITOR). CRichDocs are made and kept by the editor's
// document list, which stands for the editor template of the shell.
#pragma once
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QMdiArea>

#include "rich_frame.h"
#include "rtf/text_encoding.h"

class CRichView;
class CRichFrame;
class QMdiArea;
class QTextDocument;
struct Datum;
struct ObjStatus;

class CRichDoc {
 public:
  CRichDoc();
  ~CRichDoc();
  CRichDoc(const CRichDoc&) = delete;
  CRichDoc& operator=(const CRichDoc&) = delete;

  // 1 rich text, 0 plain text.
  int m_bRTF = 1;
  int GetHandle() const { return m_handle; }
  QTextDocument* Document() const;
  CRichView* GetView() const;
  CRichFrame* GetFrame() const { return m_frame; }

  const std::string& GetPathName() const { return m_path; }
  // The title shown: the path, or the given title, with " *" while modified.
  std::string GetShownTitle() const;
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(const std::string& title);
  // Sets the path (the handle's name follows); addToRecent puts it on the
  // recent-file list.
  void SetPathName(const std::string& path, bool addToRecent);

  bool IsModified() const { return m_modified; }
  // Stores the flag and refreshes the title when it changed.
  void SetModifiedFlag(bool modified);

  // New: the handle's name is the title; the mode's default format applies.
  bool OnNewDocument();
  // Reads the file by its kind; false (after saying why) when it cannot.
  bool OnOpenDocument(const std::string& path);
  // Writes the file whole or not at all; false (after saying why).
  bool OnSaveDocument(const std::string& path);
  // Plain-text mode: no drops, no wrap, mode 1; rich: wrap to the page, mode 2.
  void ApplyModeToView();
  // Asks to save when modified: false when the user cancels or the save fails.
  bool SaveModified();
  // Save (asking for a name when there is none) or Save As.
  bool DoSave(bool askName);

  // F1: looks the word at the caret (or the selection) up.
  void ShowKeywordHelp();
  // The word F1 would look up, "" for the contents.
  std::string KeywordAtCaret() const;

  // Script properties (OBJ_EDITOR get and set).
  Datum* ScriptGetProperty(int id, Datum* args, ObjStatus* status);
  int ScriptSetProperty(int id, Datum* args, ObjStatus* status);

  // The encoding a plain text was read in and is saved in.
  rtf::TextEncoding m_encoding = rtf::TextEncoding::Utf8;  // a new text is saved as UTF-8
  // Why the last open or save failed (the message shown), "" after success.
  std::string m_lastError;

 private:
  friend class CRichDocList;
  void UpdateTitle();
  void Report(const std::string& text);
  int m_handle = 0;
  std::string m_path;
  std::string m_title;
  bool m_modified = false;
  QPointer<CRichFrame> m_frame;
};

// The editor's open documents (the shell's editor template wraps it).
class CRichDocList {
 public:
  static CRichDocList& Get();
  // Opens the file (or makes a new document for null/empty); null when it
  // fails. `rich` -1 keeps the file's mode (new documents: rich text).
  CRichDoc* OpenDocumentFile(const char* path, bool makeVisible, int rich = -1);
  CRichDoc* FindDocument(const std::string& path, bool activate);
  void CloseDocument(CRichDoc* doc);
  void CloseAll();
  std::vector<CRichDoc*> Documents() const;
  bool Holds(const CRichDoc* doc) const;
  // The document of the active editor frame in the MDI area, or null.
  CRichDoc* ActiveDocument() const;
  void SetMdiArea(QMdiArea* area) { m_mdi = area; }
  QMdiArea* MdiArea() const { return m_mdi; }
  // The next default title: "Text1", "Text2", ...
  std::string NextTitle() { return "Text" + std::to_string(++m_untitled); }
  int m_untitled = 0;

 private:
  std::vector<std::unique_ptr<CRichDoc>> m_docs;
  QPointer<QMdiArea> m_mdi;
};

// The class callback of OBJ_EDITOR; RegisterEditorObjectType registers it.
intptr_t ObjEditorCallback(void* object, int message, int method, Datum* args, ObjStatus* status);
int RegisterEditorObjectType();
