// The text editor's document and its list (see the header).
#include "rich_doc.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMessageBox>
#include <QTextDocument>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "dialogs/frame_host.h"
#include "dialogs/mdi_place.h"
#include "model/shell_services.h"
#include "obj/objreg.h"
#include "rich_frame.h"
#include "rich_text.h"
#include "rich_view.h"
#include "rtf/rtf_codec.h"
#include "zd_doc/track_file.h"
#include "xlib/x_regular.h"

namespace {

// Opens, saves and names the text editor's documents and holds the list that owns them. Opening
// goes from detecting the file's kind, through a tracked read, to decoding into the view; saving
// encodes the view's text and writes it through a tracked file. The file helpers hand back errno
// values, which FileErrorMessage turns into the text for Report. A document reaches its text only
// through its frame and view, either of which may be gone. CRichDocList owns the documents, so
// taking one off the list destroys it together with its frame.
std::string Fill1(std::string text, const std::string& path) {
  if (size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, path);
  return text;
}

std::string Res(int id, const char* fallback) {
  std::string s = LoadResString(id);
  return s.empty() ? fallback : s;
}

// The message of a file error by its errno, reading or writing.
std::string FileErrorMessage(int err, bool loading, const std::string& path) {
  int id = 0;
  const char* fallback = "";
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: id = 61729, fallback = "%1\nCannot find this file."; break;
    case EMFILE:
    case ENFILE: id = 7860, fallback = "Unable to open %1.  There are too many files already open."; break;
    case EROFS: id = 7863, fallback = "Unable to write to %1.\nThe disk is write-protected."; break;
    case EACCES:
    case EPERM:
      if (loading) id = 61731, fallback = "Unable to read from %1, it is opened by someone else.";
      else id = 61732, fallback = "Unable to write to %1, it is read-only or opened by someone else.";
      break;
    case ENOSPC:
    case EDQUOT: id = 61730, fallback = "Destination disk drive is full."; break;
    case EFBIG:
      id = 61735, fallback = "The document could not be saved: the file is larger than this system allows (%1).";
      break;
    default:
      if (loading) id = 61733, fallback = "An unexpected error occurred while reading %1.";
      else id = 61734, fallback = "An unexpected error occurred while writing %1.";
      break;
  }
  return Fill1(Res(id, fallback), path);
}

// Kinds of DetectRichTextFormat.
int DetectFormat(const std::string& path, int* error) {
  // The host is asked first; when it claims the file, its kind is returned without the checks
  // below.
  if (int kind = 0; GetFrameHost().DetectFileKind(path, &kind, error)) return kind;
  // A FIFO, device or folder is no document: refused before it is opened,
  // so that nothing waits on a writer.
  if (!x_not_regular_input(path.c_str()).empty()) {
    *error = EINVAL;
    return -1;
  }
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) {
    *error = f.error() == QFileDevice::OpenError && !f.exists() ? ENOENT : EACCES;
    return -1;
  }
  const QByteArray head = f.read(16);
  // OnOpenDocument accepts only 4 (RTF) and 5 (plain text), so a file starting with "MZ" is turned
  // away as an unexpected format.
  if (head.startsWith("MZ")) return 8;
  if (rtf::LooksLikeRtf(head)) return 4;
  return 5;
}

// Reads the whole file through the progress-reporting file, which shows
// the percentage read in the host's status window; 0, else the errno.
int ReadTracked(const std::string& path, QByteArray* bytes) {
  CTrackFrame* frame = GetFrameHost().TrackFrame();
  fc::CFileException error;
  std::unique_ptr<CTrackFile> file(CTrackFile::OpenTracked(path, fc::CFile::modeRead, frame, &error));
  // An exception without a system error number still has to give a nonzero result, since 0 means
  // success.
  if (!file) return error.m_lOsError > 0 ? int(error.m_lOsError) : EACCES;
  try {
    // Pieces of 256 KiB: about a report per percent of a large text.
    constexpr qsizetype kPiece = qsizetype(1) << 18;
    const uint64_t length = file->GetLength();
    // The reported length only sets the first buffer size, capped at 1 << 40 bytes. The loop reads
    // until a read gives 0, so a length that changes meanwhile does no harm to the result.
    bytes->resize(qsizetype(std::min<uint64_t>(length, uint64_t(1) << 40)));
    qsizetype done = 0;
    for (;;) {
      // Room for a whole piece is kept free even when the size is steady. For 300 KiB, the first
      // read takes 256 KiB, the buffer then grows to 512 KiB for the remaining 44, and once more
      // for the read that gives 0; the final resize trims it to 300 KiB.
      if (done + kPiece > bytes->size()) bytes->resize(done + kPiece);  // the file grew
      const size_t got = file->Read(bytes->data() + done, size_t(std::min(kPiece, bytes->size() - done)));
      done += qsizetype(got);
      if (got == 0) break;
    }
    bytes->resize(done);
  } catch (const fc::CFileException& e) {
    bytes->clear();
    return e.m_lOsError > 0 ? int(e.m_lOsError) : EIO;
  } catch (const std::bad_alloc&) {
    bytes->clear();
    // FileErrorMessage has no case for ENOMEM, so the user sees the general reading error.
    return ENOMEM;
  }
  return 0;
}

// Writes the bytes whole through the progress-reporting file (the status
// window shows the saving text): a new file renamed over the old one when
// complete, so a failure leaves the old file. 0, else the errno.
int WriteTracked(const std::string& path, const QByteArray& bytes) {
  CTrackFrame* frame = GetFrameHost().TrackFrame();
  fc::CFileException error;
  std::unique_ptr<CTrackFile> file(
      CTrackFile::OpenTracked(path, fc::CFile::modeCreate | fc::CFile::modeWrite, frame, &error));
  if (!file) return error.m_lOsError > 0 ? int(error.m_lOsError) : EACCES;
  try {
    file->Write(bytes.constData(), size_t(bytes.size()));
    // Closed inside the try, so that an error while finishing the file becomes a return code like
    // a failed write.
    file->Close();
  } catch (const fc::CFileException& e) {
    file->Abort();
    return e.m_lOsError > 0 ? int(e.m_lOsError) : EIO;
  }
  return 0;
}

}  // namespace

// ---- the document ------------------------------------------------------------

CRichDoc::CRichDoc() {
  m_handle = objreg_create_handle(OBJ_EDITOR, this, nullptr);
  m_frame = new CRichFrame(this);
}

CRichDoc::~CRichDoc() {
  objreg_destroy_handle(m_handle);
  // m_frame is a QPointer and reads null once Qt has destroyed the frame, for instance through its
  // parent; then nothing is left to delete.
  if (m_frame) {
    m_frame->Detach();
    delete m_frame.data();
  }
}

// Null once the frame is gone or gives no view.
QTextDocument* CRichDoc::Document() const { return GetView() ? GetView()->document() : nullptr; }
CRichView* CRichDoc::GetView() const { return m_frame ? m_frame->View() : nullptr; }

std::string CRichDoc::GetShownTitle() const {
  std::string t = m_path.empty() ? m_title : m_path;
  // A star already in the path or title suppresses the marker: "a*b" is shown unchanged while
  // modified.
  if (m_modified && t.find('*') == std::string::npos) t += " *";
  return t;
}

void CRichDoc::UpdateTitle() {
  if (m_frame) m_frame->setWindowTitle(QString::fromStdString(GetShownTitle()));
}

// Changes only the shown title; the handle's name is set by OnNewDocument and SetPathName.
void CRichDoc::SetTitle(const std::string& title) {
  m_title = title;
  UpdateTitle();
}

void CRichDoc::SetPathName(const std::string& path, bool addToRecent) {
  m_path = path;
  objreg_set_name(m_handle, path.empty() ? m_title.c_str() : path.c_str());
  if (addToRecent && !path.empty()) GetFrameHost().AddRecentFile(path);
  UpdateTitle();
}

void CRichDoc::SetModifiedFlag(bool modified) {
  if (modified == m_modified) return;
  // Stored before the text document is told, so a call that comes back here with the same value
  // ends at the test above.
  m_modified = modified;
  // The view's own flag follows, so that the next change is seen again.
  if (QTextDocument* d = Document(); d && d->isModified() != modified) d->setModified(modified);
  UpdateTitle();
}

void CRichDoc::Report(const std::string& text) {
  m_lastError = text;
  // ShowMessage is the fallback for when the host's WarningBox returns false.
  if (!GetFrameHost().WarningBox(text)) ShowMessage(text);
}

bool CRichDoc::OnNewDocument() {
  objreg_set_name(m_handle, m_title.c_str());
  CRichView* view = GetView();
  if (!view) return false;
  view->ApplyDefaultFormat(m_bRTF != 0);
  SetModifiedFlag(false);
  return true;
}

void CRichDoc::ApplyModeToView() {
  CRichView* view = GetView();
  if (!view) return;
  if (!m_bRTF) {
    view->setAcceptDrops(false);
    view->SetWordWrap(false);
    view->SetMode(1);
  } else {
    view->SetWordWrap(true);
    view->SetMode(2);
  }
}

bool CRichDoc::OnOpenDocument(const std::string& path) {
  m_lastError.clear();
  int err = 0;
  const int kind = DetectFormat(path, &err);
  if (kind < 0) {
    Report(FileErrorMessage(err, true, path));
    return false;
  }
  // A kind of 0 or more means the file could be examined, but this editor reads only RTF and plain
  // text.
  if (kind != 4 && kind != 5) {
    Report(Res(61728, "Unexpected file format."));
    return false;
  }
  QByteArray bytes;
  if (int err = ReadTracked(path, &bytes)) {
    Report(FileErrorMessage(err, true, path));
    return false;
  }
  CRichView* view = GetView();
  if (!view) return false;
  QTextDocument* doc = view->document();
  const bool rich = kind == 4;
  // The mode (and its default format) first, then the text.
  if (m_bRTF != (rich ? 1 : 0)) m_bRTF = rich ? 1 : 0;
  if (rich) {
    // Read into a document without a view (no layout runs while it grows).
    auto* fresh = new QTextDocument;
    // A new QTextDocument does not know the view's default font, so it is copied before the text
    // is parsed.
    fresh->setDefaultFont(doc->defaultFont());
    std::string why;
    // On failure fresh still belongs to this function and is deleted; the view keeps the document
    // it had.
    if (!rtf::ReadRtf(bytes, fresh, &why)) {
      delete fresh;
      Report(Res(61728, "Unexpected file format."));
      return false;
    }
    // From here on the view shows fresh, so doc must follow it: the steps after the branch have to
    // reach the new text, not the former one.
    view->ReplaceDocument(fresh);
    doc = fresh;
  } else {
    view->ApplyDefaultFormat(false);
    // The encoding found goes into m_encoding, and OnSaveDocument starts from it when it writes
    // the text back.
    doc->setPlainText(rtf::DecodePlainText(bytes, &m_encoding));
  }
  char full[PATH_MAX];
  SetPathName(realpath(path.c_str(), full) ? full : path, true);
  // Loading is no edit: undo must not lead back to the state before the file was read.
  doc->clearUndoRedoStacks();
  // Cleared directly as well, because SetModifiedFlag returns early when m_modified is already
  // false and would leave the text document's flag set.
  doc->setModified(false);
  SetModifiedFlag(false);
  GetFrameHost().SetStatusTexts(m_path.c_str(), " ", nullptr);
  return true;
}

bool CRichDoc::OnSaveDocument(const std::string& path) {
  m_lastError.clear();
  QTextDocument* doc = Document();
  if (!doc) return false;
  if (path.empty()) {
    Report(Res(61698, "Failed to save document."));
    return false;
  }
  QByteArray bytes;
  // Encoding works on a copy, which EncodePlainText can change; m_encoding takes it over only
  // after the write has succeeded.
  rtf::TextEncoding encoding = m_encoding;
  if (m_bRTF) bytes = rtf::WriteRtf(*doc);
  else bytes = rtf::EncodePlainText(doc->toPlainText(), &encoding);
  if (int err = WriteTracked(path, bytes)) {
    Report(FileErrorMessage(err, false, path));
    return false;
  }
  m_encoding = encoding;
  char full[PATH_MAX];
  const std::string fullPath = realpath(path.c_str(), full) ? full : path;
  // Only the handle's name changes here. m_path stays as it was until DoSave calls SetPathName, so
  // a direct caller must do the same if the document is to move to the new file.
  objreg_set_name(m_handle, fullPath.c_str());
  doc->setModified(false);
  SetModifiedFlag(false);
  return true;
}

bool CRichDoc::DoSave(bool askName) {
  std::string path = m_path;
  // A document that has a path is saved without a dialog unless askName is set.
  if (askName || path.empty()) {
    QWidget* parent = m_frame ? m_frame->window() : nullptr;
    QFileDialog dlg(parent, RichTr("Save As"), QString::fromStdString(path.empty() ? m_title : path));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters((m_bRTF ? RichTr("Rich Text (*.rtf);;All files (*)") : RichTr("Text (*.txt);;All files (*)"))
                           .split(QStringLiteral(";;")));
    // A name typed without an extension takes the chosen filter's, so that
    // the file opens in this editor again (the program picks the editor by
    // the extension); "All files" adds none.
    const QString own = m_bRTF ? QStringLiteral("rtf") : QStringLiteral("txt");
    dlg.setDefaultSuffix(own);
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, own](const QString& filter) {
      dlg.setDefaultSuffix(filter.contains(QStringLiteral("*.") + own) ? own : QString());
    });
    // Cancelling gives false just like a failed write, and SaveModified passes that on to its
    // caller.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    path = dlg.selectedFiles().first().toStdString();
  }
  if (!OnSaveDocument(path)) return false;
  char full[PATH_MAX];
  SetPathName(realpath(path.c_str(), full) ? full : path, true);
  return true;
}

bool CRichDoc::SaveModified() {
  if (!m_modified) return true;
  QWidget* parent = m_frame ? m_frame->window() : nullptr;
  const auto answer = QMessageBox::question(
      parent, QApplication::applicationName(),
      RichTr("Save changes to %1?").arg(QString::fromStdString(m_path.empty() ? m_title : m_path)),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  // True tells the caller to go on. After No the changes are unsaved and m_modified stays set.
  if (answer == QMessageBox::No) return true;
  return DoSave(false);
}

std::string CRichDoc::KeywordAtCaret() const {
  CRichView* view = GetView();
  if (!view) return {};
  const QTextCursor c = view->textCursor();
  QString word;
  if (c.hasSelection()) {
    word = c.selectedText();
  } else {
    const QString text = view->document()->toPlainText();
    const auto isWordChar = [](QChar ch) { return ch.isLetter() || ch == '_'; };
    const int at = c.position();
    // Letters and underscores make a word, and the character after the caret must be one. In
    // "plot(x)" a caret at 2 gives "plot", while at 4, before the bracket, it gives "".
    if (at < text.size() && isWordChar(text[at])) {
      int from = at, to = at;
      while (from > 0 && isWordChar(text[from - 1])) --from;
      while (to < text.size() && isWordChar(text[to])) ++to;
      word = text.mid(from, to - from);
    }
  }
  // The cut to 254 characters comes before the spaces are removed; a selected "line plot" becomes
  // "lineplot".
  word = word.left(254);
  word.remove(' ');
  return word.toStdString();
}

void CRichDoc::ShowKeywordHelp() {
  const std::string word = KeywordAtCaret();
  GetFrameHost().ShowKeywordHelp(word);
}

// ---- the list ---------------------------------------------------------------------

CRichDocList& CRichDocList::Get() {
  static CRichDocList list;
  return list;
}

CRichDoc* CRichDocList::OpenDocumentFile(const char* path, bool makeVisible, int rich) {
  // The unique_ptr holds the document until the end, so a failed open destroys it and its frame on
  // return.
  auto doc = std::make_unique<CRichDoc>();
  // This matters for a new document, whose default format OnNewDocument picks by m_bRTF.
  // OnOpenDocument sets the mode from the file's kind, hence the second assignment after it.
  if (rich >= 0) doc->m_bRTF = rich;
  if (m_mdi) PlaceNewChildWindow(m_mdi, doc->GetFrame(), QSize(640, 480));
  else doc->GetFrame()->resize(640, 480);
  if (path && *path) {
    if (!doc->OnOpenDocument(path)) return nullptr;
    // A script's mode wins over the file's: a rich text opened for plain
    // text keeps its characters, takes the plain format and is saved as
    // plain text; a plain text opened for rich text is saved as RTF.
    if (rich >= 0) doc->m_bRTF = rich;
  } else {
    doc->SetTitle(NextTitle());
    doc->OnNewDocument();
  }
  // Applied after loading, when m_bRTF has its final value.
  doc->ApplyModeToView();
  if (path && *path) {
    // Whatever the mode switch changed in a file just opened does not count as an edit.
    doc->Document()->setModified(false);
    doc->SetModifiedFlag(false);
  }
  if (makeVisible) doc->GetFrame()->ActivateFrame(-1);
  // The document joins the list only now. Until then, also while ActivateFrame runs, Holds,
  // FindDocument and ActiveDocument do not know it.
  m_docs.push_back(std::move(doc));
  return m_docs.back().get();
}

CRichDoc* CRichDocList::FindDocument(const std::string& path, bool activate) {
  for (auto& d : m_docs) {
    // An exact comparison with the stored path, which is absolute and free of links when realpath
    // succeeded; a relative name does not match it. An empty path finds the first untitled
    // document.
    if (d->GetPathName() != path) continue;
    if (activate && d->GetFrame()) d->GetFrame()->ActivateFrame(-1);
    return d.get();
  }
  return nullptr;
}

void CRichDocList::CloseDocument(CRichDoc* doc) {
  for (auto it = m_docs.begin(); it != m_docs.end(); ++it)
    if (it->get() == doc) {
      // Moved out before the erase, so that the document is already off the list when its
      // destructor runs at the return.
      std::unique_ptr<CRichDoc> gone = std::move(*it);
      m_docs.erase(it);
      return;
    }
}

// Neither this nor CloseDocument asks about unsaved changes; a caller that wants to keep them
// calls SaveModified first.
void CRichDocList::CloseAll() { m_docs.clear(); }

// The pointers are borrowed: each is valid only until its document is closed.
std::vector<CRichDoc*> CRichDocList::Documents() const {
  std::vector<CRichDoc*> out;
  for (const auto& d : m_docs) out.push_back(d.get());
  return out;
}

// Compares addresses without following doc, so it can be asked about a pointer whose document may
// have been closed.
bool CRichDocList::Holds(const CRichDoc* doc) const {
  for (const auto& d : m_docs)
    if (d.get() == doc) return true;
  return false;
}

CRichDoc* CRichDocList::ActiveDocument() const {
  QMdiSubWindow* active = m_mdi ? m_mdi->activeSubWindow() : nullptr;
  if (!active) return nullptr;
  // The area may hold windows that belong to no document in this list; for those the result is
  // null.
  for (const auto& d : m_docs)
    if (d->GetFrame() == active) return d.get();
  return nullptr;
}
