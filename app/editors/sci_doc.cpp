// The script editor's document and the script template's list (see the header).
#include "sci_doc.h"

#include <QFileInfo>
#include <QMdiArea>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "breakpoints.h"
#include "file_watch.h"
#include "model/app_services.h"
#include "obj/objreg.h"
#include "sci_editor.h"
#include "sci_view.h"
#include "dialogs/frame_host.h"
#include "dialogs/mdi_place.h"
#include "dialogs/shell_base.h"

namespace {

// Keeps the open script documents, ties each to its window, file watch and script handle, and
// turns load and save failures into message boxes. Opening first looks for a document with the
// same absolute path; otherwise it creates a hidden one, loads the text, then sets the path and
// shows the window. The text lives in the editor inside the frame, so each document reaches it
// through frame and view and must cope with either being gone. One list owns the documents, the
// other gives their order, and creating and closing keep the two in step.
std::vector<std::unique_ptr<CSciDoc>> g_docs;
std::vector<CSciDoc*> g_order;
CSciDoc* g_active = nullptr;
// Counts up only, so a default title is not handed out twice in one run, even after its document
// is closed.
int g_untitled = 0;
const char kDocName[] = "Script";

// Symbolic links are not resolved, so one file reached by two names counts as two paths. Empty
// stays empty, since that marks an untitled document.
std::string absolute(const std::string& path) {
  if (path.empty()) return path;
  return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// Fills in the first %1 only. An empty text stays empty, by which the callers notice a missing
// resource string and use their English fallback.
std::string replace_1(std::string text, const std::string& value) {
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

void show_box(const std::string& text) { AppMessageBox(GetFrameHost().MainWindow(), text, MB_OK | MB_ICONERROR); }

// The save error of a system error number.
std::string save_error_text(const std::string& path, int err, const std::string& reason) {
  // The general message, kept for error numbers the switch does not list, 0 included.
  unsigned id = 61734;
  switch (err) {
    case ENOSPC: id = 61730; break;
    case EACCES:
    case EPERM:
    case EROFS: id = 61732; break;
    case ENOENT: id = 61729; break;
    default: break;
  }
  std::string text = replace_1(ResString(id), path);
  if (text.empty()) text = "Failed to save " + path;
  if (!reason.empty()) text += "\n\n" + reason;
  return text;
}

// Reads errno itself, so it must be called before anything else can change it.
std::string load_error_text(const std::string& path, const std::string& reason) {
  std::string text = replace_1(ResString(errno == ENOENT ? 61729 : 61733), path);
  if (text.empty()) text = "Failed to open " + path;
  if (!reason.empty()) text += "\n\n" + reason;
  return text;
}

}  // namespace

// ---- the document ------------------------------------------------------------

CSciDoc::CSciDoc() { m_handle = objreg_create_handle(OBJ_SYNEDITOR, this, nullptr); }

// The watch and the handle refer to this object and go first. The frame pointer is null if the MDI
// area has already deleted the window; otherwise the frame is detached before it is deleted here.
CSciDoc::~CSciDoc() {
  RemoveFileWatch();
  objreg_destroy_handle(m_handle);
  if (CSciFrame* frame = m_frame.data()) {
    frame->Detach();
    delete frame;
  }
}

std::string CSciDoc::FileTitle() const {
  std::string p = m_path;
  size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p.erase(0, slash + 1);
  size_t dot = p.rfind('.');
  // A leading dot is no extension: "a.b.vn" gives "a.b", while ".vn" stays ".vn".
  if (dot != std::string::npos && dot > 0) p.erase(dot);
  return p;
}

std::string CSciDoc::GetTitle() const {
  std::string t = m_path.empty() ? m_title : m_path;
  if (m_modified && t.find('*') == std::string::npos) t += " *";
  if (CSciEditor* e = Editor(); e && e->IsReadOnly()) t += Tr("  (Write-Proteced)");
  return t;
}

void CSciDoc::SetTitle(const std::string& title) {
  m_title = title;
  UpdateTitle();
}

void CSciDoc::UpdateTitle() {
  if (m_frame) m_frame->setWindowTitle(QString::fromStdString(GetTitle()));
}

void CSciDoc::SetModifiedFlag(bool flag) {
  if (flag == m_modified) return;
  m_modified = flag;
  UpdateTitle();
}

void CSciDoc::SetPathName(const std::string& path, bool addToRecentList) {
  // The old watch must go first, because RegisterFileWatch does nothing while m_watch is set and
  // the document would go on watching the old path.
  RemoveFileWatch();
  m_path = absolute(path);
  if (addToRecentList && !m_path.empty()) zdxapp::AddToRecentFileList(m_path);
  objreg_set_name(m_handle, m_path.c_str());
  RegisterFileWatch();
  UpdateTitle();
}

void CSciDoc::ClearPathName() {
  RemoveFileWatch();
  m_path.clear();
  m_title = kDocName + std::to_string(++g_untitled);
  objreg_set_name(m_handle, m_title.c_str());
  UpdateTitle();
}

void CSciDoc::RegisterFileWatch() {
  if (m_path.empty() || m_watch) return;
  m_watch = AddFileWatch(m_path.c_str(), "", this, 0);
}

void CSciDoc::RemoveFileWatch() {
  if (!m_watch) return;
  ::RemoveFileWatch(m_watch);
  m_watch = 0;
}

bool CSciDoc::OnOpenDocument(const std::string& path, std::string* error) {
  CSciEditor* e = Editor();
  if (!e) return false;
  if (!e->LoadText(path, error)) return false;
  SetModifiedFlag(false);
  return true;
}

bool CSciDoc::OnSaveDocument(const std::string& pathIn) {
  CSciEditor* e = Editor();
  if (!e) return false;
  const std::string path = absolute(pathIn.empty() ? m_path : pathIn);
  // Our own write is no change from outside.
  RemoveFileWatch();
  std::string reason;
  int badLine = 0;
  // Cleared so that a failure that sets no errno gets the general message, not one for a stale
  // error.
  errno = 0;
  if (!e->SaveText(path, &reason, &badLine)) {
    // Copied at once, since registering the watch again may change errno.
    const int err = errno;
    RegisterFileWatch();
    if (badLine)
      show_box(replace_1(Tr("Line %1 holds a character that Windows-1252 cannot store; the file was not saved."),
                         std::to_string(badLine)) +
               "\n\n" + path);
    else
      show_box(save_error_text(path, err, reason));
    return false;
  }
  // Markers move with edited text, the breakpoint list's lines do not: the
  // list takes the lines the user sees now, so that the next compile sets
  // them there.
  if (path == m_path) {
    std::vector<int> lines;
    const unsigned long mask = 1ul << SCI_MARKER_BREAKPOINT;
    for (long line = e->Send(QsciScintillaBase::SCI_MARKERNEXT, 0, long(mask)); line >= 0;
         line = e->Send(QsciScintillaBase::SCI_MARKERNEXT, static_cast<unsigned long>(line + 1), long(mask)))
      lines.push_back(int(line) + 1);
    CBreakPointList::SetLinesOf(path, lines);
  }
  // Also starts the watch again and, after a save under a new name, moves the document to that
  // path.
  SetPathName(path);
  SetModifiedFlag(false);
  return true;
}

bool CSciDoc::DoSave(const std::string& pathIn) {
  std::string path = pathIn;
  if (path.empty()) {
    // An untitled document is offered its title as the name, such as "Script1.vn".
    path = m_path.empty() ? m_title + ".vn" : m_path;
    if (!zdxapp::PromptFileName(&path, 61441) || path.empty()) return false;
  }
  return OnSaveDocument(path);
}

bool CSciDoc::SaveModified() {
  if (!m_modified) return true;
  const std::string name = m_path.empty() ? m_title : m_path;
  const int answer = AppMessageBox(GetFrameHost().MainWindow(), replace_1(Tr("Save changes to %1?"), name), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  // No lets the caller go on but leaves the modified flag set.
  if (answer != IDYES) return true;
  return DoSave(m_path);
}

bool CSciDoc::ReloadFromFile() {
  CSciEditor* e = Editor();
  if (m_path.empty() || !e) return false;
  std::string reason;
  errno = 0;
  if (!e->ReloadText(m_path, &reason)) {
    show_box(load_error_text(m_path, reason));
    return false;
  }
  // Unsaved edits are gone by now; no question is asked here.
  SetModifiedFlag(false);
  e->update();
  return true;
}

CSciView* CSciDoc::GetSciView() const { return m_frame ? dynamic_cast<CSciView*>(m_frame->widget()) : nullptr; }

CSciEditor* CSciDoc::Editor() const {
  CSciView* v = GetSciView();
  return v ? v->Editor() : nullptr;
}

QMdiSubWindow* CSciDoc::Frame() const { return m_frame; }

bool CSciDoc::IsMinimized() const { return m_frame && m_frame->isMinimized(); }

void CSciDoc::RestoreFrame() {
  if (!m_frame) return;
  // Only a minimised or hidden window is shown as normal, so a maximised one keeps its state.
  if (m_frame->isMinimized() || m_frame->isHidden()) m_frame->showNormal();
  if (m_frame->mdiArea()) m_frame->mdiArea()->setActiveSubWindow(m_frame);
}

int CSciDoc::CurrentLine() const {
  CSciEditor* e = Editor();
  return e ? e->FirstMarkedLine(SCI_MARKER_CURRENT) : 0;
}

intptr_t CSciDoc::SendMessage(unsigned message, uintptr_t wParam, intptr_t) {
  if (message != FileWatchNotifyMessage()) return 0;
  if (CSciView* v = GetSciView()) v->OnFileWatchNotify(int(wParam));
  return 1;
}

// ---- the template -------------------------------------------------------------

CSciDoc* CreateScriptDocument(bool visible) {
  // Held by pointer, so the address given to the frame and view stays valid when the list grows.
  g_docs.push_back(std::make_unique<CSciDoc>());
  CSciDoc* doc = g_docs.back().get();
  doc->m_frame = new CSciFrame(doc);
  doc->m_frame->setWidget(new CSciView(doc));
  GetFrameHost().SetWindowMenuKind(doc->m_frame, MENU_KIND_SCRIPT);
  if (QMdiArea* area = GetFrameHost().MdiArea()) PlaceNewChildWindow(area, doc->m_frame, QSize(640, 440));
  else doc->m_frame->resize(640, 440);
  g_order.push_back(doc);
  g_active = doc;
  if (visible) doc->m_frame->show();
  return doc;
}

std::vector<CSciDoc*>& ScriptDocuments() { return g_order; }
CSciDoc* GetActiveScriptDocument() { return g_active; }
void SetActiveScriptDocument(CSciDoc* doc) { g_active = doc; }

CSciDoc* FindOpenScriptDocument(const std::string& path, bool activate) {
  if (path.empty()) return nullptr;
  const std::string full = absolute(path);
  for (CSciDoc* d : g_order)
    if (d->GetPathName() == full) {
      if (activate) {
        d->RestoreFrame();
        g_active = d;
      }
      return d;
    }
  return nullptr;
}

CSciDoc* OpenScriptDocument(const std::string& path) {
  if (path.empty()) return nullptr;
  if (CSciDoc* d = FindOpenScriptDocument(path, true)) return d;
  const std::string full = absolute(path);
  CSciDoc* doc = CreateScriptDocument(false);
  std::string reason;
  errno = 0;
  if (!doc->OnOpenDocument(full, &reason)) {
    // The text is built before closing, which could change errno.
    const std::string text = load_error_text(full, reason);
    CloseScriptDocument(doc);
    show_box(text);
    return nullptr;
  }
  // Set only after a successful load, so an unreadable file gets no watch and no place in the
  // recent files.
  doc->SetPathName(full);
  doc->RestoreFrame();
  doc->Frame()->show();
  return doc;
}

CSciDoc* NewScriptDocument() {
  CSciDoc* doc = CreateScriptDocument(false);
  doc->ClearPathName();
  doc->Frame()->show();
  doc->RestoreFrame();
  return doc;
}

void CloseScriptDocument(CSciDoc* doc) {
  auto it = std::find_if(g_docs.begin(), g_docs.end(), [&](const auto& p) { return p.get() == doc; });
  // A null or already closed document is not found and is ignored; the pointer is only compared.
  if (it == g_docs.end()) return;
  std::erase(g_order, doc);
  if (g_active == doc) g_active = g_order.empty() ? nullptr : g_order.back();
  // Taken out of both lists before it is destroyed, so code run by the destructor no longer finds
  // it there.
  std::unique_ptr<CSciDoc> owned = std::move(*it);
  g_docs.erase(it);
  owned.reset();
}

void CloseAllScriptDocuments() {
  // Cleared first, so that closing does not pass the active role to each next document in turn.
  // The loop ends because each close removes its entry from g_order.
  g_active = nullptr;
  while (!g_order.empty()) CloseScriptDocument(g_order.back());
}

bool SaveAllModifiedScripts() {
  // A copy, because the list may change while a question is on screen; the check below skips
  // documents closed meanwhile.
  const std::vector<CSciDoc*> docs = g_order;
  for (CSciDoc* d : docs) {
    if (std::find(g_order.begin(), g_order.end(), d) == g_order.end()) continue;
    if (d->IsModified()) d->RestoreFrame();
    // Cancel or a failed save stops here; documents handled earlier stay saved.
    if (!d->SaveModified()) return false;
  }
  return true;
}
