// The document templates of the desktop program (page documents 3, rich
// text 5, scripts 21), how a file is classified and opened, the open
// documents' search, and the file dialog with its remembered filter and
// folder.
#pragma once
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "page_frame.h"

class CZdxDoc;
class QWidget;

// 1 when the file starts with the compound-file signature D0 CF 11 E0 A1 B1
// 1A E1; *version is the 16-bit word at offset 26 (3: 512-byte sectors, 4:
// 4096-byte sectors). A file shorter than 28 bytes gives 0 and version 0.
int CompoundFileVersion(const std::string& path, uint16_t* version);

// "\" becomes "/", enclosing double quotes go, and the path is made
// absolute without "." and ".." parts. Names compare case-sensitively.
std::string NormalizePath(const std::string& path);

enum : int { TEMPLATE_PAGE = 3, TEMPLATE_RICH = 5, TEMPLATE_SCRIPT = 21 };
// Why an existing file cannot be opened as a document although it may be
// one: it cannot be read at all, or it carries the compound-file signature
// but is cut or damaged (a whole compound file of another program is not
// meant). "" when there is no such reason.
std::string UnreadableDocumentReason(const std::string& path);
// Why the last opening of a page document failed; "" after a success.
const std::string& LastOpenFailure();

// Which template opens the (normalised) file: TEMPLATE_PAGE for any file the
// version sniffer knows (also damaged ones), for a file with a reason
// above, for a file named ".zdx" (any case) that is there, and for a folder,
// device or socket (the page document says why it is none), TEMPLATE_SCRIPT for a name
// whose extension is empty or a leading part of ".vn" (any case),
// TEMPLATE_RICH for ".rtf" and ".txt" (any case), else 0: the file goes to
// the script function "OnOpenDocumentCallback".
int ChooseTemplateForFile(const std::string& path);

// A template: its resource id and its open documents' paths.
class CDocTemplate {
 public:
  explicit CDocTemplate(int resourceId) : m_id(resourceId) {}
  virtual ~CDocTemplate() = default;
  int ResourceId() const { return m_id; }
  // Opens the file (or a new document without a path); null on failure.
  virtual void* OpenDocumentFile(const char* path, bool makeVisible) = 0;
  // The open document with this path, or null; activates its window.
  virtual void* FindDocument(const std::string& path, bool activate) = 0;

 private:
  int m_id;
};

// The page template: documents of the page model with their child frames.
class CWorkbookTemplate : public CDocTemplate {
 public:
  CWorkbookTemplate();
  ~CWorkbookTemplate() override;
  void* OpenDocumentFile(const char* path, bool makeVisible) override;
  void* FindDocument(const std::string& path, bool activate) override;
  // A script's document (OBJ_DOCUMENT create): new (empty path) or opened
  // with the password; an invisible one gets a hidden frame and stays off
  // the recent-file list. Null on failure (the reason was told).
  CZdxDoc* OpenForScript(const std::string& path, bool visible, const std::string& password);
  bool Holds(const CZdxDoc* doc) const;
  // The template's name plus the untitled count plus one ("Diagram1"), or
  // the framework's word for untitled (string 61443) without a name.
  void SetDefaultTitle(CZdxDoc* doc);
  // Closes the document and its window.
  void CloseDocument(CZdxDoc* doc);
  const std::vector<CZdxDoc*> Documents() const;
  CZdFrame* FrameOf(const CZdxDoc* doc) const;
  // The MDI area frames go into (null: frames are made but not shown).
  void SetMdiParent(QWidget* mdiArea) { m_mdi = mdiArea; }
  std::string m_docName = "Diagram";
  int m_untitled = 0;

 private:
  CZdFrame* CreateFrame(CZdxDoc* doc, bool visible);
  struct Entry {
    std::unique_ptr<CZdxDoc> doc;
    QPointer<CZdFrame> frame;
  };
  std::vector<Entry> m_docs;
  QWidget* m_mdi = nullptr;
  bool m_scriptInvisible = false;
  bool m_forScript = false;  // while a script's ObjCreate opens a file
  std::string m_scriptPassword;
};

// The editor template (resource 5): the text editor's documents (plain and
// rich text), each in its own frame; the documents are CRichDoc objects.
class CRichTemplate : public CDocTemplate {
 public:
  CRichTemplate() : CDocTemplate(TEMPLATE_RICH) {}
  void* OpenDocumentFile(const char* path, bool makeVisible) override;
  void* FindDocument(const std::string& path, bool activate) override;
};

// The script template: the script editor's documents (editors/sci_doc.h);
// a document is returned as its CSciDoc.
class CScriptTemplate : public CDocTemplate {
 public:
  CScriptTemplate() : CDocTemplate(TEMPLATE_SCRIPT) {}
  void* OpenDocumentFile(const char* path, bool makeVisible) override;
  void* FindDocument(const std::string& path, bool activate) override;
};

// The templates in start-up order (page, rich text, script), made once.
void CreateDocTemplates(QWidget* mdiArea);
CWorkbookTemplate* GetPageTemplate();
CRichTemplate* GetRichTemplate();
CScriptTemplate* GetScriptTemplate();
void DestroyDocTemplates();

// The application's opening of a file: an open copy is activated, else the
// chosen template opens it, or "OnOpenDocumentCallback" takes it. The
// document (of the page, rich-text or script template), (void*)1 when the
// script took the file, or null.
// A failed open says why in a box (unless the document's reading showed
// one) and in the event window; boxOnFailure false leaves the box out (the
// caller tells the reason, LastOpenFailure(), its own way).
void* AppOpenDocumentFile(const std::string& path, bool boxOnFailure = true);
// The open document with that path (any template), or null.
void* AppFindDocument(const std::string& path, bool activate);

// The file dialog: filters of string 11088, the profile's "FileOpenDlg"
// values; TRUE with *path the chosen file. *path on entry is the proposal
// (a bare name goes into the remembered folder). A save dialog wants a
// folder that exists.
bool DoPromptFileName(std::string* path, unsigned titleId, bool openDialog);
// File > Open's dialog (title 61440), which takes several files at once:
// TRUE with the chosen names in *paths, in the order the dialog gives them.
bool PromptOpenFileNames(std::vector<std::string>* paths);
// For tests: runs instead of the file dialog's exec, with the dialog set up
// as the user would see it; gives its result code after choosing a file.
// Null: the dialog runs.
class QFileDialog;
void SetFileDialogHook(std::function<int(QFileDialog*)> hook);

// The document commands of the File menu: Close (57602), Save (57603),
// Save As (57604) on the active page document, and the recent-file entries
// (57616 and up). Enabled: the first three with an active page document,
// an entry while the list has it.
enum : int { ID_FILE_CLOSE = 57602, ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604, ID_FILE_MRU_LAST = 57631 };
bool FileCommandEnabled(int id);
// Opens the recent-file entry (0-based). A file that has gone is said so
// and leaves the list, as does one that fails to open.
void OpenRecentFile(int index);
// Asks about every modified document in the order they were opened; false
// as soon as one answer is Cancel (or its save fails).
bool AppSaveAllModified();
// File Open (57601) and the page-view commands the main frame passes on
// (Replot 32780, Zoom In 32781, Zoom Out 32782, Print 57607, Print Preview
// 57609, the axis commands 32942 to 32952); 1 when handled.
int DocCommand(unsigned id);
// The "|"-separated filter list as Qt's filter strings.
std::vector<std::string> ParseFilterList(const std::string& list);
