// Document templates, opening files and the file dialog.
#include "doc_templates.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "editors/console_bridge.h"
#include "editors/sci_doc.h"
#include "dialogs/shell_base.h"
#include "dialogs/mdi_place.h"
#include "dialogs/undo_dlg.h"
#include "model/app_services.h"
#include "model/doc_sniff.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "main_frame.h"
#include "page_dialogs.h"
#include "page_frame.h"
#include "page_print.h"
#include "page_window.h"
#include "rich/rich_doc.h"
#include "printers.h"
#include "rich_editor_host.h"
#include "script_text.h"
#include "shell_frame_host.h"
#include "dialogs/shell_base.h"
#include "storage/cfb.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "toolbar_classes.h"
#include "view_commands.h"
#include "util/util_profile.h"
#include "xlib/x_le.h"
#include "xlib/x_reason.h"
#include "zd_doc/zd_doc.h"
#include "zdx_app.h"
#include "model/app_services.h"
#include "kv_command_ids.h"

namespace {

std::unique_ptr<CWorkbookTemplate> g_pageTemplate;
std::unique_ptr<CRichTemplate> g_richTemplate;
std::unique_ptr<CScriptTemplate> g_scriptTemplate;
std::string Fill1(std::string pattern, const std::string& value) {
  const size_t at = pattern.find("%1");
  if (at != std::string::npos) pattern.replace(at, 2, value);
  return pattern;
}

// Files the script function "OnOpenDocumentCallback" is opening now.
int g_scriptOpens = 0;

// Why the last opening of a document failed ("" after a success).
std::string g_lastOpenFailure;
// Off while the command line's document opens: start-up ends and says why
// on standard error, with no box nobody may be there to close.
bool g_openFailureBox = true;

// Tells why a document did not open: in a box when nobody has (the
// document's own reading shows its reasons itself), and in the event
// window. The command line's caller prints the reason on standard error
// itself: before the event window is there the log would print it there a
// second time.
// An opening the user stopped (a signal, Escape while the script function
// reads a FIFO) failed nothing: it is noted as interrupted, without a box.
void ReportOpenFailure(const std::string& reason, bool box, bool interrupted = false) {
  g_lastOpenFailure = reason;
  if (reason.empty() || !g_openFailureBox) return;
  if (box && !interrupted) AppMessageBox(g_mainFrame, reason, MB_OK | MB_ICONERROR);
  x_log_entry(interrupted ? X_REPORT_INFO : X_REPORT_ERROR, "Open", "%s", reason.c_str());
}

// Shows the wait cursor for the life of the object.
struct WaitCursor {
  WaitCursor() {
    if (qApp) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (qApp) QApplication::restoreOverrideCursor();
  }
};

bool StartsWithNoCase(const std::string& whole, const std::string& part) {
  if (part.size() > whole.size()) return false;
  for (size_t i = 0; i < part.size(); ++i)
    if (x_ascii_lower(static_cast<unsigned char>(whole[i])) != x_ascii_lower(static_cast<unsigned char>(part[i])))
      return false;
  return true;
}

// The extension with its dot ("" when the name has none).
std::string Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

std::string Format1(std::string text, const std::string& arg) {
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

void ActivateFrame(CZdFrame* frame) {
  if (!frame) return;
  frame->ActivateFrame(-1);
  if (g_mainFrame && g_mainFrame != static_cast<QWidget*>(frame)) g_mainFrame->activateWindow();
}

// "OnOpenDocumentCallback"(path): true when the script function took the
// file. A call that succeeds takes it whatever it answers (start-up scripts
// whose callback has no return rely on that), except a text: the reason it
// declines, which the user is told (the script's own, in Windows-1252). When it did not take
// the file, `why` tells the user why nothing opens: a file that is no
// document, script or text would otherwise be met with nothing at all, and
// on the command line the reason must reach standard error, not a box
// nobody there can close.
bool OpenByScript(const std::string& path, std::string* why, bool* interrupted) {
  *interrupted = false;
  static const char* const kNone =
      "%1 is not a Korvane document, script or text file, and no script function \"OnOpenDocumentCallback\" "
      "is defined to open other files.";
  ScriptContext* ctx = GetInterpreter();
  if (!ctx) {
    *why = Fill1(Tr(kNone), path);
    return false;
  }
  // Scripts hold the name in Windows-1252, as they write it themselves; a
  // name that does not come back the same (a character that code page lacks,
  // bytes that are not UTF-8) would reach the file system as another name.
  const std::string scriptPath = ScriptTextOf(path);
  if (SystemTextOf(scriptPath.c_str()) != path) {
    // A name that is not there is a typing slip first: renaming a file that
    // does not exist helps nobody.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      *why = Format1(ResString(61729), path);
      return false;
    }
    *why = Fill1(Tr("%1: the file's name holds a character scripts cannot hold, so no script can open it. Rename "
                    "the file (the characters of Western European languages can be held)."),
                 path);
    return false;
  }
  Datum* args = nullptr;
  CallInfo ci{0, 0, 1, ctx};
  if (!ql_CreateArgs(&args, 1, 0, 1, &ci)) {
    *why = Fill1(Tr("%1: not enough memory to hand the file to the script function \"OnOpenDocumentCallback\"."), path);
    return false;
  }
  ql_String(&args[1], scriptPath.c_str());
  ci.ctx = ctx;
  Datum* result = nullptr;
  // The function runs as a script the user started: the windows go on
  // painting between its statements, Escape interrupts it (a data file it
  // reads stops at once), and a menu's script command asks whether to stop
  // it, whether the file came from File > Open or the command line.
  struct RunningScript {
    ScriptContext* ctx;
    int atPrompt = g_atPrompt;
    int abortable;
    explicit RunningScript(ScriptContext* c) : ctx(c), abortable(ql_is_abortable(c)) {
      ++g_scriptOpens;
      g_atPrompt = 0;
      ql_set_abortable(ctx, 1);
      if (CZdxApp* app = GetApp()) ++app->m_interpreterRuns;
    }
    ~RunningScript() {
      if (CZdxApp* app = GetApp()) --app->m_interpreterRuns;
      ql_set_abortable(ctx, abortable);
      g_atPrompt = atPrompt;
      --g_scriptOpens;
    }
  };
  int ok = 0;
  {
    RunningScript running(ctx);
    ok = vn_ExecuteFunction_2(ctx, "OnOpenDocumentCallback", args, &result, &ci);
  }
  std::string declined;
  bool taken = ok;
  if (ok && result) {
    const Datum& r = result[1];
    if (r.type == DT_STRING_MATRIX && r.u.m.count >= 1 && r.u.m.str[1]) {
      char* text = x_locale_to_utf8(r.u.m.str[1]);
      declined = text ? text : r.u.m.str[1];
      x_free(text);
      taken = false;
    }
  }
  ql_FreeArgs(args, ok ? result : nullptr, &ci);
  if (taken) return true;
  if (ok) {
    // An empty text declines without a reason of its own.
    *why = !declined.empty() ? declined
                             : Fill1(Tr("%1 is not a Korvane document, script or text file, and the script function "
                                        "\"OnOpenDocumentCallback\" does not open it."),
                                     path);
    return false;
  }
  if (uint32_t(ci.error) == 0xE0000011u) {
    *why = Fill1(Tr(kNone), path);
  } else if (uint32_t(ci.error) == QL_E_INTERRUPT) {
    // The file is not at fault: the user stopped its opening, and what the
    // function had made of it by then is gone again.
    *interrupted = true;
    *why = Fill1(Tr("%1: the opening was interrupted; nothing of the file was opened."), path);
  } else {
    char code[16];
    std::snprintf(code, sizeof code, "%08X", unsigned(ci.error));
    *why = Fill1(Tr("%1 was handed to the script function \"OnOpenDocumentCallback\", which failed (error "), path) +
           code + ").";
  }
  return false;
}

}  // namespace

std::string UnreadableDocumentReason(const std::string& path) {
  if (path.empty()) return {};
  // Only a regular file can be a document. A FIFO is not opened here: the
  // open would wait for a writer, and a read would take the bytes its
  // reader (the data-file plot) is to have.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};  // no file: nothing to read
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    const int err = errno;
    if (err == EACCES) return Fill1(Tr("Unable to read from %1 - access denied"), path);
    return path + ": " + x_reason(err);
  }
  std::fclose(f);
  uint16_t version = 0;
  if (CompoundFileVersion(path, &version) != 1 || SniffDocumentVersion(path, nullptr) != 0) return {};
  // The signature of a compound file whose structure cannot be read: a cut
  // or damaged file. A whole compound file of another program opens, and
  // goes to the script callback.
  stg::StoragePtr root;
  if (stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &root)) ||
      stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root)))
    return {};
  return Fill1(Tr("%1: unexpected file format; the file is damaged or not a document."), path);
}

const std::string& LastOpenFailure() { return g_lastOpenFailure; }

int CompoundFileVersion(const std::string& path, uint16_t* version) {
  // The storage reads only a regular file's first bytes, never a FIFO's.
  return stg::is_compound_file(path, version) ? 1 : 0;
}

std::string NormalizePath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() > 1 && p.front() == '"' && p.back() == '"') p = p.substr(1, p.size() - 2);
  if (p.empty()) return p;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(p), ec);
  if (ec) return p;
  std::string out = abs.lexically_normal().string();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

int ChooseTemplateForFile(const std::string& path) {
  if (SniffDocumentVersion(path, nullptr) != 0) return TEMPLATE_PAGE;
  if (!UnreadableDocumentReason(path).empty()) return TEMPLATE_PAGE;  // it says why it cannot open
  const std::string ext = Extension(path);
  const bool zdx = ext.size() == 4 && StartsWithNoCase(ext, ".zdx");
  struct stat st {};
  const bool there = stat(path.c_str(), &st) == 0;
  // A folder, a device or a socket is no file any reader could take, nor
  // is a FIFO under a document's name: the page document says what it is,
  // without reading it, in the words every other way of opening it uses
  // (the script editor would read a device that never ends, or nothing).
  // A FIFO of another name still goes to the script function, whose
  // data-file reader takes what a writer sends through it.
  if (there && !S_ISREG(st.st_mode) && (!S_ISFIFO(st.st_mode) || zdx)) return TEMPLATE_PAGE;
  // A file under a document's name that is no document is said to be none
  // by the page document, as a script's open and the tools say it; the
  // script function would answer for it in words of its own.
  if (there && zdx) return TEMPLATE_PAGE;
  int editor = 0;
  if (StartsWithNoCase(".vn", ext))
    editor = TEMPLATE_SCRIPT;
  else if (ext.size() == 4 && (StartsWithNoCase(ext, ".rtf") || StartsWithNoCase(ext, ".txt")))
    editor = TEMPLATE_RICH;
  // An editor reads its file whole before its window shows, and a FIFO
  // ends only when its writer closes it: the program would stand still,
  // deaf to Escape, for as long as the writer pleases. Such a FIFO is said
  // to be none by the page document, as one under a document's name is.
  if (editor != 0 && there && S_ISFIFO(st.st_mode)) return TEMPLATE_PAGE;
  return editor;
}

// ---- the page template ---------------------------------------------------------

CWorkbookTemplate::CWorkbookTemplate() : CDocTemplate(TEMPLATE_PAGE) {}

CWorkbookTemplate::~CWorkbookTemplate() {
  for (Entry& e : m_docs) {
    if (e.frame) {
      e.frame->onClose = nullptr;
      delete e.frame.data();
    }
    e.doc->OnCloseDocument();
  }
  m_docs.clear();
}

const std::vector<CZdxDoc*> CWorkbookTemplate::Documents() const {
  std::vector<CZdxDoc*> out;
  for (const Entry& e : m_docs) out.push_back(e.doc.get());
  return out;
}

CZdFrame* CWorkbookTemplate::FrameOf(const CZdxDoc* doc) const {
  for (const Entry& e : m_docs)
    if (e.doc.get() == doc) return e.frame;
  return nullptr;
}

void CWorkbookTemplate::SetDefaultTitle(CZdxDoc* doc) {
  if (m_docName.empty()) {
    std::string t = ResString(61443);
    doc->SetTitle(t.empty() ? "Untitled" : t);
    return;
  }
  doc->SetTitle(m_docName + std::to_string(m_untitled + 1));
}

CZdFrame* CWorkbookTemplate::CreateFrame(CZdxDoc* doc, bool visible) {
  auto* frame = new CZdFrame(doc);
  frame->onClose = [this](CZdFrame* f) { CloseDocument(f->GetDocument()); };
  if (auto* area = qobject_cast<QMdiArea*>(m_mdi)) PlaceNewChildWindow(area, frame, QSize(640, 480));
  else frame->resize(640, 480);
  if (visible) frame->ActivateFrame(-1);
  return frame;
}

void* CWorkbookTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
  std::unique_ptr<CZdxDoc> doc;
  try {
    doc = std::make_unique<CZdxDoc>();
  } catch (const std::bad_alloc&) {
    AppMessageBox(g_mainFrame, ResString(61700), MB_OK | MB_ICONERROR);
    return nullptr;
  }
  if (path && *path) {
    WaitCursor wait;
    if (std::string why = UnreadableDocumentReason(path); !why.empty()) {
      doc->OnCloseDocument();
      // A script's refusal is a warning in the event window, as its other
      // refusals are: a box would hold the script on a screen perhaps
      // nobody watches.
      ReportOpenFailure(why, !m_forScript);
      return nullptr;
    }
    // The path enters the recent-file list once the file has opened, and
    // only for a document that shows.
    doc->m_visible = !m_scriptInvisible;
    doc->SetPathName(path);
    doc->SetOpenPassword(m_scriptPassword);
    doc->m_showReports = g_openFailureBox;
    if (!doc->OnOpenDocument(path)) {
      std::string why = doc->LastError();
      // A refusal the document did not show (a name that is no regular
      // file, a file that is no document) is shown here, in a box when the
      // user asked for the file; a script's refusal goes to the event
      // window alone, as a script's other refusals do.
      const bool untold = why.empty() || (!doc->LastErrorShown() && !m_forScript);
      if (why.empty()) why = Fill1(Tr("%1: unexpected file format; the file is damaged or not a document."), path);
      doc->OnCloseDocument();
      ReportOpenFailure(why, untold);
      return nullptr;
    }
    g_lastOpenFailure.clear();
    doc->m_showReports = true;
    doc->m_visible = !m_scriptInvisible;
  } else {
    if (!makeVisible) doc->m_visible = false;
    doc->OnNewDocument();
    SetDefaultTitle(doc.get());
    ++m_untitled;
    doc->m_visible = makeVisible;
  }
  CZdxDoc* raw = doc.get();
  m_docs.push_back(Entry{std::move(doc), nullptr});
  // The page document's windows: one frame with a tab per page.
  m_docs.back().frame = CreateFrame(raw, raw->m_visible);
  return raw;
}

CZdxDoc* CWorkbookTemplate::OpenForScript(const std::string& path, bool visible, const std::string& password) {
  m_scriptInvisible = !visible;
  m_scriptPassword = password;
  m_forScript = true;
  auto* doc = static_cast<CZdxDoc*>(OpenDocumentFile(path.empty() ? nullptr : path.c_str(), visible));
  m_scriptInvisible = false;
  m_scriptPassword.clear();
  m_forScript = false;
  return doc;
}

bool CWorkbookTemplate::Holds(const CZdxDoc* doc) const {
  for (const Entry& e : m_docs)
    if (e.doc.get() == doc) return true;
  return false;
}

void* CWorkbookTemplate::FindDocument(const std::string& path, bool activate) {
  for (Entry& e : m_docs) {
    if (e.doc->GetPathName() != path) continue;
    if (activate) ActivateFrame(e.frame);
    return e.doc.get();
  }
  return nullptr;
}

void CWorkbookTemplate::CloseDocument(CZdxDoc* doc) {
  for (auto it = m_docs.begin(); it != m_docs.end(); ++it) {
    if (it->doc.get() != doc) continue;
    CZdFrame* frame = it->frame;
    // The views go while their pages still exist.
    if (frame) frame->DetachDocument();
    it->doc->OnCloseDocument();
    m_docs.erase(it);
    if (frame) {
      frame->onClose = nullptr;
      frame->deleteLater();
    }
    return;
  }
}

// ---- the editor template ------------------------------------------------------

void* CRichTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
  return CRichDocList::Get().OpenDocumentFile(path, makeVisible);
}

void* CRichTemplate::FindDocument(const std::string& path, bool activate) {
  return CRichDocList::Get().FindDocument(path, activate);
}

// ---- the script template -----------------------------------------------------

void* CScriptTemplate::OpenDocumentFile(const char* path, bool) {
  if (!path || !*path) return NewScriptDocument();
  return OpenScriptDocument(path);
}

void* CScriptTemplate::FindDocument(const std::string& path, bool activate) {
  return FindOpenScriptDocument(path, activate);
}

void CreateDocTemplates(QWidget* mdiArea) {
  if (!g_pageTemplate) {
    g_pageTemplate = std::make_unique<CWorkbookTemplate>();
    // Scripts' documents get their windows from this template.
    zdxapp::SetDocumentHost(
        [](const std::string& path, bool visible, const std::string& password) -> CZdxDoc* {
          return g_pageTemplate ? g_pageTemplate->OpenForScript(path, visible, password) : nullptr;
        },
        [](CZdxDoc* doc) {
          if (!g_pageTemplate || !g_pageTemplate->Holds(doc)) return false;
          g_pageTemplate->CloseDocument(doc);
          return true;
        });
    // The page hooks and the data cursor's status texts run only while the
    // interpreter waits at its prompt.
    zdxapp::SetInterpreterWaitingTest([] { return g_atPrompt != 0; });
    // A script's document asked for again comes to the front.
    zdxapp::SetDocumentActivator([](CZdxDoc* doc) {
      if (g_pageTemplate) g_pageTemplate->FindDocument(doc->GetPathName(), true);
    });
  }
  g_pageTemplate->SetMdiParent(mdiArea);
  if (!g_richTemplate) g_richTemplate = std::make_unique<CRichTemplate>();
  // The editor's frames go into the same MDI area; what it asks of the
  // desktop goes to the frame host.
  CRichDocList::Get().SetMdiArea(qobject_cast<QMdiArea*>(mdiArea));
  InstallShellFrameHost();
  if (!g_scriptTemplate) g_scriptTemplate = std::make_unique<CScriptTemplate>();
}

CWorkbookTemplate* GetPageTemplate() { return g_pageTemplate.get(); }
CRichTemplate* GetRichTemplate() { return g_richTemplate.get(); }
CScriptTemplate* GetScriptTemplate() { return g_scriptTemplate.get(); }

void DestroyDocTemplates() {
  zdxapp::SetDocumentHost(nullptr, nullptr);
  zdxapp::SetDocumentActivator(nullptr);
  zdxapp::SetInterpreterWaitingTest(nullptr);
  g_scriptTemplate.reset();
  CRichDocList::Get().CloseAll();
  g_richTemplate.reset();
  g_pageTemplate.reset();
}

void* AppFindDocument(const std::string& path, bool activate) {
  if (path.empty()) return nullptr;
  WaitCursor wait;
  const std::string p = NormalizePath(path);
  void* found = nullptr;
  for (CDocTemplate* t : std::initializer_list<CDocTemplate*>{g_pageTemplate.get(), g_richTemplate.get(),
                                                              g_scriptTemplate.get()}) {
    if (!t) continue;
    if (void* d = t->FindDocument(p, activate)) {
      found = d;
      break;
    }
  }
  return found;
}

void* AppOpenDocumentFile(const std::string& path, bool boxOnFailure) {
  g_lastOpenFailure.clear();
  struct BoxFlag {
    explicit BoxFlag(bool on) { g_openFailureBox = on; }
    ~BoxFlag() { g_openFailureBox = true; }
  } boxFlag(boxOnFailure);
  CreateDocTemplates(g_mainFrame ? static_cast<QWidget*>(g_mainFrame->MdiArea()) : nullptr);
  WaitCursor wait;
  const std::string p = NormalizePath(path);
  // The last match in the order page, rich text, script wins.
  void* found = nullptr;
  CDocTemplate* foundIn = nullptr;
  for (CDocTemplate* t : std::initializer_list<CDocTemplate*>{g_pageTemplate.get(), g_richTemplate.get(),
                                                              g_scriptTemplate.get()}) {
    if (void* d = t->FindDocument(p, false)) {
      found = d;
      foundIn = t;
    }
  }
  const int chosen = ChooseTemplateForFile(p);
  if (chosen == 0) {
    std::string why;
    bool interrupted = false;
    const std::vector<CZdxDoc*> before = g_pageTemplate->Documents();
    if (OpenByScript(p, &why, &interrupted)) return reinterpret_cast<void*>(1);
    // An interrupted function leaves nothing half made: the documents it
    // had begun (a page of some of the file's curves) close unsaved.
    if (interrupted)
      for (CZdxDoc* doc : g_pageTemplate->Documents())
        if (std::find(before.begin(), before.end(), doc) == before.end()) g_pageTemplate->CloseDocument(doc);
    // A file that is not there is said to be missing, not to be of a kind
    // that cannot be opened.
    if (struct stat st {}; !interrupted && stat(p.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      why = Format1(ResString(61729), p);
    ReportOpenFailure(why, true, interrupted);
    return nullptr;
  }
  if (found) {
    foundIn->FindDocument(p, true);
    return found;
  }
  CDocTemplate* t = chosen == TEMPLATE_PAGE ? static_cast<CDocTemplate*>(g_pageTemplate.get())
                                            : static_cast<CDocTemplate*>(g_scriptTemplate.get());
  if (chosen == TEMPLATE_RICH) t = g_richTemplate.get();
  return t->OpenDocumentFile(p.c_str(), true);
}

// ---- the file dialog ----------------------------------------------------------

std::vector<std::string> ParseFilterList(const std::string& list) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t bar = list.find('|', pos);
    if (bar == std::string::npos) bar = list.size();
    parts.push_back(list.substr(pos, bar - pos));
    pos = bar + 1;
  }
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    auto trim = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      while (!s.empty() && s.front() == ' ') s.erase(s.begin());
      return s;
    };
    const std::string desc = trim(parts[i]);
    std::string pattern = trim(parts[i + 1]);
    if (desc.empty()) break;
    std::replace(pattern.begin(), pattern.end(), ';', ' ');
    // The description already names its patterns; Qt wants them once.
    const size_t paren = desc.find('(');
    out.push_back((paren == std::string::npos ? desc : trim(desc.substr(0, paren))) + " (" + pattern + ")");
  }
  return out;
}

namespace {
std::function<int(QFileDialog*)> g_fileDialogHook;
}  // namespace

void SetFileDialogHook(std::function<int(QFileDialog*)> hook) { g_fileDialogHook = std::move(hook); }

namespace {

// The open dialog of File > Open: several files at once (a selection in the
// list, or names typed in quotes, "a.zdx" "b.vn"), and, as one name, also
// a file that is not there (the opening then says so). Qt's dialog does either, not both: in
// the mode that takes any name the lists select one file and the dialog
// accepts only the first name; here the lists select several, and several
// names are taken when each is a file.
class CMultiOpenDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // After the file mode, which sets the lists' selection again.
  void SelectSeveral() {
    for (QAbstractItemView* v : findChildren<QAbstractItemView*>())
      if (v->objectName() == QLatin1String("listView") || v->objectName() == QLatin1String("treeView"))
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  void accept() override {
    const QStringList files = selectedFiles();
    if (files.size() > 1 && std::all_of(files.begin(), files.end(), [](const QString& f) {
          return QFileInfo(f).isFile();
        })) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

// Runs the dialog; the names chosen (one for a save dialog).
bool RunFileDialog(std::string* path, std::vector<std::string>* several, unsigned titleId, bool openDialog) {
  const std::vector<std::string> filters = ParseFilterList(ResString(11088));
  QStringList qf;
  for (const std::string& f : filters) qf << QString::fromStdString(f);
  int index = util_get_profile_int("FileOpenDlg", "nFilter", 1);
  if (index < 1 || index > int(filters.size())) index = 1;
  // A save takes the filter and the suffix of the proposed name's kind (a
  // script editor's Save As proposes a .vn), a page document's without
  // one, whatever the open dialog chose last.
  QString suffix = QStringLiteral("zdx");
  if (!openDialog) {
    const QString ext = QFileInfo(QString::fromStdString(*path)).suffix().toLower();
    if (!ext.isEmpty()) suffix = ext;
    for (int i = 0; i < int(qf.size()); ++i)
      if (qf[i].endsWith(QStringLiteral("(*.") + suffix + ")")) index = i + 1;
  }
  char dir[4096] = "";
  util_get_profile_string("FileOpenDlg", "Dir", "", dir, int(sizeof dir));
  std::string proposed = *path;
  if (!proposed.empty() && proposed.find('/') == std::string::npos) proposed = std::string(dir) + proposed;
  // Without a name the dialog opens in the folder used last.
  QString start = QString::fromStdString(proposed);
  if (proposed.empty() && *dir && std::filesystem::is_directory(dir)) start = QString::fromStdString(dir);
  CMultiOpenDialog dlg(g_mainFrame, QString::fromStdString(ResString(titleId)), start);
  dlg.setNameFilters(qf);
  if (!qf.isEmpty()) dlg.selectNameFilter(qf[index - 1]);
  dlg.setDefaultSuffix(suffix);
  dlg.setAcceptMode(openDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // The open dialog also takes the name of a missing file (a new one).
  dlg.setFileMode(QFileDialog::AnyFile);
  if (several) dlg.SelectSeveral();
  if (!proposed.empty()) dlg.selectFile(QString::fromStdString(proposed));
  const int result = g_fileDialogHook ? g_fileDialogHook(&dlg) : dlg.exec();
  const QStringList files = dlg.selectedFiles();
  if (result != QDialog::Accepted || files.isEmpty()) return false;
  const std::string chosen = files.first().toStdString();
  // A file can only be saved into a folder that exists.
  if (!openDialog && !std::filesystem::is_directory(std::filesystem::path(chosen).parent_path())) {
    AppMessageBox(g_mainFrame, Format1(ResString(61729), chosen), MB_OK | MB_ICONWARNING);
    return false;
  }
  if (openDialog) util_write_profile_int("FileOpenDlg", "nFilter", int(qf.indexOf(dlg.selectedNameFilter())) + 1);
  util_write_profile_string("FileOpenDlg", "Dir", chosen.substr(0, chosen.rfind('/') + 1).c_str());
  *path = chosen;
  if (several) {
    several->clear();
    // A folder selected beside files is no file to open.
    for (const QString& f : files)
      if (!QFileInfo(f).isDir()) several->push_back(f.toStdString());
    if (several->empty()) return false;
  }
  return true;
}

}  // namespace

bool DoPromptFileName(std::string* path, unsigned titleId, bool openDialog) {
  return RunFileDialog(path, nullptr, titleId, openDialog);
}

bool PromptOpenFileNames(std::vector<std::string>* paths) {
  std::string first;
  return RunFileDialog(&first, paths, 61440, true);
}

bool FileCommandEnabled(int id) {
  // The active text editor answers for its own commands.
  if (RichEditorCommandEnabled(id)) return true;
  switch (id) {
    case ID_FILE_CLOSE:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS: return GetActivePageDocument() != nullptr;
    default: return id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST && size_t(id - ID_FILE_MRU_FIRST) < RecentFileList().size();
  }
}

void OpenRecentFile(int index) {
  if (index < 0 || size_t(index) >= RecentFileList().size()) return;
  const std::string path = RecentFileList()[size_t(index)];
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    RemoveFromRecentFileList(path);
    AppMessageBox(g_mainFrame, Format1(ResString(61729), path), MB_OK | MB_ICONWARNING);
    return;
  }
  if (g_scriptOpens > 0) {  // as File > Open while a file opens
    if (AppMessageBox(g_mainFrame, ResString(IDS_QUILLET_BUSY), MB_YESNO | MB_ICONQUESTION) == IDNO)
      RequestScriptAbort();
    return;
  }
  if (!AppOpenDocumentFile(path)) RemoveFromRecentFileList(path);
}

bool AppSaveAllModified() {
  // A copy: a save or a script hook may open or close documents.
  const std::vector<CZdxDoc*> docs = zdxapp::Documents();
  for (CZdxDoc* doc : docs) {
    const std::vector<CZdxDoc*>& now = zdxapp::Documents();
    if (std::find(now.begin(), now.end(), doc) == now.end()) continue;
    CZdFrame* frame = g_pageTemplate ? g_pageTemplate->FrameOf(doc) : nullptr;
    if (doc->IsModified() && frame && !frame->isHidden()) ActivateFrame(frame);
    if (!doc->SaveModified()) return false;
    if (frame) frame->SyncWithDocument();
  }
  for (CRichDoc* text : CRichDocList::Get().Documents()) {
    if (!CRichDocList::Get().Holds(text)) continue;
    if (text->IsModified() && text->GetFrame()) text->GetFrame()->ActivateFrame(-1);
    if (!text->SaveModified()) return false;
  }
  return SaveAllModifiedScripts();
}

namespace {

// Save (57603): into the document's file, or through Save As when it has
// none; Save As (57604): always asks for the name.
void SaveActiveDocument(bool saveAs) {
  CZdxDoc* doc = GetActivePageDocument();
  if (!doc) return;
  if (saveAs) doc->DoSaveAs(true);
  else doc->DoSave(doc->GetPathName(), true);
  if (CZdFrame* frame = g_pageTemplate ? g_pageTemplate->FrameOf(doc) : nullptr) frame->SyncWithDocument();
}

// Close (57602): the question for a modified document, then the document
// and its window go.
void CloseActiveDocument() {
  CZdxDoc* doc = GetActivePageDocument();
  if (!doc || !doc->SaveModified()) return;
  if (!g_pageTemplate || !g_pageTemplate->FrameOf(doc)) return;
  doc->PreCloseFrame();
  g_pageTemplate->CloseDocument(doc);
}

}  // namespace

// File > New, Ctrl+N and the New button: an untitled page document with
// one page, shown and active, as "Create a new document" promises (the
// shipped start-up script's Plot menu adds one with a diagram).
static void NewPageDocument() {
  if (!g_pageTemplate) return;
  auto* doc = static_cast<CZdxDoc*>(g_pageTemplate->OpenDocumentFile(nullptr, true));
  if (!doc) return;
  doc->ShowPage(doc->AddPage(doc->NewPageEntry(), true));
  CZdFrame* frame = g_pageTemplate->FrameOf(doc);
  if (!frame) return;
  frame->SyncWithDocument();
  if (g_mainFrame) g_mainFrame->MdiArea()->setActiveSubWindow(frame);
}

int DocCommand(unsigned id) {
  if (id >= unsigned(ID_FILE_MRU_FIRST) && id <= unsigned(ID_FILE_MRU_LAST)) {
    OpenRecentFile(int(id) - ID_FILE_MRU_FIRST);
    return 1;
  }
  if (RichEditorCommand(id)) return 1;
  switch (id) {
    case ID_FILE_SAVE: SaveActiveDocument(false); return 1;
    case ID_FILE_SAVE_AS: SaveActiveDocument(true); return 1;
    case ID_FILE_CLOSE: CloseActiveDocument(); return 1;
    default: break;
  }
  switch (id) {
    case kvcmd::ID_FILE_NEW:
      NewPageDocument();
      return 1;
    case kvcmd::ID_FILE_OPEN: {
      // While the script function opens a file (a data file still
      // reading) no second file is handed to it: the user is asked, as for
      // a menu's script command, whether to stop it.
      if (g_scriptOpens > 0) {
        if (AppMessageBox(g_mainFrame, ResString(IDS_QUILLET_BUSY), MB_YESNO | MB_ICONQUESTION) == IDNO)
          RequestScriptAbort();
        return 1;
      }
      // Each file chosen opens in turn, as if opened alone; one that fails
      // says so and the others still open.
      std::vector<std::string> paths;
      if (PromptOpenFileNames(&paths))
        for (const std::string& path : paths) AppOpenDocumentFile(path);
      return 1;
    }
    default:
      break;
  }
  if (IsPageCommand(int(id))) return RunPageCommand(int(id)) ? 1 : 0;
  CZdxViewWnd* view = GetActivePageView();
  if (!view) return 0;
  if (id == 57609) {
    CZdFrame* frame = g_pageTemplate ? g_pageTemplate->FrameOf(view->GetDocument()) : nullptr;
    if (!frame) return 1;
    // Print (57607) is a page command; the preview shows the same printer.
    PrintPreview(frame, AppPrinter());
    return 1;
  }
  if (RunViewCommand(view, int(id))) return 1;
  if (id >= 32942 && id <= 32952) {  // the axis range and axis zoom commands
    view->OnAxisRange(int(id));
    return 1;
  }
  if (id == 32850 || id == 32851) {  // the undo and redo drop-downs
    const int mode = id == 32850 ? 1 : 0;
    // Under the main bar's undo or redo button.
    QWidget* anchor = nullptr;
    if (QToolBar* bar = g_mainFrame ? g_mainFrame->Bar(0xE800) : nullptr)
      for (QAction* a : bar->actions())
        if (a->data().toInt() == (mode ? 57643 : 57644)) anchor = bar->widgetForAction(a);
    if (RunUndoDropDown(&view->GetPage()->GetUndoStack(), mode, anchor) > 0) {
      view->GetPage()->SetModifiedFlag(1);
      view->OnReplot();
    }
    return 1;
  }
  switch (id) {
    case kvcmd::ID_VIEW_REPLOT: view->OnReplot(); return 1;
    case kvcmd::ID_VIEW_LAYOUT: view->OnLayout(); return 1;
    case kvcmd::ID_VIEW_ZOOM_IN: view->OnZoomIn(); return 1;
    case kvcmd::ID_VIEW_ZOOM_OUT: view->OnZoomOut(); return 1;
    default: return 0;
  }
}
