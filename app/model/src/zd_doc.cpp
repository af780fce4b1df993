// The document: its stream "Contents" in every version read, the page
// table, lazy page loading, the safe save, summary information and the
// reports of failed opens and saves.
#include "zd_doc/zd_doc.h"

#include <QPagedPaintDevice>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "fc/fc_codepage.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "gdi/gdi.h"
#include "lm_data/xy.h"
#include "model/doc_page.h"
#include "obj/objreg.h"
#include "model/app_services.h"
#include "model/doc_sniff.h"
#include "model/shell_services.h"
#include "lm_sl/ql_extension.h"
#include "util/util_profile.h"
#include "xlib/x_ascii.h"
#include "xlib/x_atomic.h"
#include "xlib/x_mem.h"
#include "xlib/x_reason.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_regular.h"
#include "xlib/x_text.h"
#include "xlib/x_util.h"
#include "model/page_layers.h"
#include "zd_doc/stored_stream_names.h"

int CZdxDoc::s_failAtStep = 0;
void (*CZdxDoc::s_beforeStep)(int) = nullptr;
const char* const kEmbeddedObjectReason = "embedded object";
// The start of the archive exception's text when parts of the file are not
// held whole (a file cut short or overwritten); the parts follow.
static const char* const kDamagedPartsReason = "damaged parts: ";

namespace {

// The class id under which documents are registered:
// {6B2A1F30-5C4E-4D8A-9E71-3A0F2C5D8B14}, in its stored byte order.
const stg::Clsid kDocClsid = {{0x30, 0x1F, 0x2A, 0x6B, 0x4E, 0x5C, 0x8A, 0x4D,
                               0x9E, 0x71, 0x3A, 0x0F, 0x2C, 0x5D, 0x8B, 0x14}};

const char* T(const char* english) { return x_get_text("korvane", english); }
// A refusal that programs without the desktop's language library say too
// (scripts, the tools): its German comes from the runtime's sentences there.
const char* Said(const char* english) { return x_said(T(english)); }

std::string Format1(std::string text, const std::string& arg) {
  for (size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + arg.size()))
    text.replace(at, 2, arg);
  return text;
}

// "%1" and "%2" replaced in one pass: neither value is searched again.
std::string Format2(const std::string& text, const std::string& one, const std::string& two) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? one : two;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ProfileString(const char* section, const char* key, const char* def) {
  char buf[1024];
  util_get_profile_string(section, key, def, buf, sizeof buf);
  return buf;
}

[[noreturn]] void ThrowStorage(stg::Result r, const std::string& what) {
  throw fc::CFileException(fc::COleStreamFile::CauseOf(r), r, what);
}

void CheckResult(stg::Result r, const std::string& what) {
  if (!stg::succeeded(r)) ThrowStorage(r, what);
}

// A header read that tolerates the end of the stream: false there.
bool TryReadHeader(fc::CArchive& ar, uint16_t* tag, uint32_t* size) {
  uint8_t b = 0;
  if (ar.Read(&b, 1) != 1) return false;
  uint16_t t = b;
  if (b == 0xFF) ar >> t;
  uint8_t s8 = 0;
  ar >> s8;
  uint32_t s = s8;
  if (s8 == 0xFF) {
    uint16_t s16 = 0;
    ar >> s16;
    s = s16;
    if (s16 == 0xFFFF) ar >> s;
  }
  *tag = t;
  *size = s;
  return true;
}

bool DigestsEqual(const uint8_t* a, const uint8_t* b) {
  uint8_t diff = 0;
  for (int i = 0; i < 16; ++i) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

// Calls a script function with one text argument; its text result, or ""
// when it is missing, fails or gives anything but a text.
std::string CallScriptStringFunction(const char* name, const std::string& argument) {
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 1, 0, 1, &ci)) return {};
  ql_String(&args[1], argument.c_str());
  Datum* results = nullptr;
  std::string text;
  if (vn_ExecuteFunction(name, args, &results, &ci)) {
    char* out = nullptr;
    int error = 0;
    if (ql_get_values(nullptr, results, &error, "s", &out) == 0) {
      results = nullptr;  // freed by the read
      if (out) text = out;
      x_free(out);
    }
  }
  ql_FreeArgs(args, results, &ci);
  return text;
}

// A name the document keeps (a page's, a dataset's: Windows-1252 bytes, as
// the file and the scripts hold it) as the messages say it: UTF-8, like
// every other text that leaves for the screen, the log and the terminal.
std::string Shown(const std::string& name) { return fc::Cp1252ToUtf8(name); }

std::string AppNameForVersion(const std::string& version) { return "Korvane (Fileversion: " + version + ")"; }


// Whether this process holds the file at `path` open (another document of
// this program, in another window) while `own` is not that file: the lock
// that refuses a save there is then this program's own, which the user can
// let go of. Read from the process's own open files.
// Whether two names reach one file: the same name, another spelling of it
// ("./a.zdx", the whole path) or a link to it.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first, second;
  return !a.empty() && !b.empty() && stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool HeldByThisProgram(const std::string& path, const std::string& own) {
  struct stat target, mine;
  if (stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
  if (!own.empty() && stat(own.c_str(), &mine) == 0 && mine.st_dev == target.st_dev && mine.st_ino == target.st_ino)
    return false;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return false;
  bool held = false;
  while (dirent* e = readdir(fds)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    if (stat(link.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
      held = true;
      break;
    }
  }
  closedir(fds);
  return held;
}

// What a save leaves out of the file of the streams objects keep bytes in
// ("Data N" points, "Img N" pictures, "Map N" named maps; stored_stream_names.h):
// the streams no page and not the document names (points or a picture an
// undo step may bring back, those of an object that is gone, was never
// placed or lost its diagram, a map taken off its object), and the bytes
// past the points the pages' datasets hold (an append undone leaves them).
// A stream is named by what the pages hold, not by what the program still
// holds (undo steps, scripts, the clipboard): those keep their streams in
// the document, not in its file. Every other stream stays: the document's
// own, the pages', embedded items and whatever this program does not know.
struct StreamTrim {
  std::string name;
  uint64_t keep = 0;  // bytes left in the file; 0: the stream leaves it
};

std::vector<StreamTrim> UnnamedStreams(stg::Storage& target, const std::map<std::string, uint64_t>& named) {
  std::vector<StreamTrim> trims;
  std::vector<stg::StatStg> elements;
  if (!stg::succeeded(target.enum_elements(&elements))) return trims;
  for (const stg::StatStg& e : elements) {
    if (e.type != stg::STGTY_STREAM || !IsObjectStreamName(e.name)) continue;
    auto it = named.find(e.name);
    if (it == named.end()) trims.push_back({e.name, 0});
    // A length of 0 is unknown: the stream stays whole.
    else if (it->second != 0 && e.size > it->second) trims.push_back({e.name, it->second});
  }
  return trims;
}

// The bytes of a stream: 1, 0 when there is no such stream, -1 when it does
// not read.
int ReadStreamBytes(stg::Storage& storage, const std::string& name, std::vector<uint8_t>* out) {
  stg::StreamPtr s;
  const stg::Result r = storage.open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s);
  if (r == stg::STG_E_FILENOTFOUND) return 0;
  stg::StatStg st;
  if (!stg::succeeded(r) || !stg::succeeded(s->stat(&st)) || st.size > 0xFFFFFFFFull) return -1;
  out->resize(size_t(st.size));
  uint32_t got = 0;
  if (!out->empty() && (!stg::succeeded(s->read(out->data(), uint32_t(out->size()), &got)) || got != out->size()))
    return -1;
  return 1;
}

// One stream copied whole into another storage (replacing one of that name).
bool CopyWholeStream(stg::Storage& from, stg::Storage& to, const std::string& name) {
  stg::StreamPtr in, out;
  stg::StatStg st;
  uint64_t read = 0, written = 0;
  return stg::succeeded(from.open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &in)) &&
         stg::succeeded(to.create_stream(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &out)) &&
         stg::succeeded(in->stat(&st)) && stg::succeeded(in->copy_to(*out, st.size, &read, &written)) &&
         read == st.size && written == st.size;
}

// Streams and bytes no object of the file names, kept out of the file a
// save writes but not out of the document: the streams wait whole in a
// storage of their own (an unnamed file in the temporary folder) while the
// file is committed, and come back to the document's storage after it, so
// that undo, redo and the datasets scripts hold still find them. Without a
// temporary folder they stay in the file.
class UnreadStreamsAside {
 public:
  UnreadStreamsAside(stg::Storage& target, const std::vector<StreamTrim>& trims) : m_target(target) {
    if (trims.empty()) return;
    const char* dir = getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/kvdocXXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return;
    close(fd);
    const stg::Result r =
        stg::create_file(path, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_TRANSACTED, 512, &m_aside);
    // Never committed, the file keeps no bytes of its own.
    unlink(path.c_str());
    if (!stg::succeeded(r)) return;
    for (const StreamTrim& t : trims) {
      if (!CopyWholeStream(target, *m_aside, t.name)) continue;
      if (t.keep == 0) {
        if (stg::succeeded(target.destroy_element(t.name))) m_names.push_back(t.name);
        continue;
      }
      stg::StreamPtr s;
      if (!stg::succeeded(target.open_stream(t.name, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s))) continue;
      const bool cut = stg::succeeded(s->set_size(t.keep));
      s.reset();
      // A stream cut part-way comes back whole all the same.
      m_names.push_back(t.name);
      if (!cut) x_log_error(x_said("%s: the points past the dataset's stay in the file"), t.name.c_str());
    }
  }
  // After the commit (or a failed one): the streams are the document's again.
  ~UnreadStreamsAside() {
    for (const std::string& name : m_names)
      if (!CopyWholeStream(*m_aside, m_target, name))
        x_log_error(x_said("%s: the points an undo step may bring back are lost"), name.c_str());
  }
  UnreadStreamsAside(const UnreadStreamsAside&) = delete;
  UnreadStreamsAside& operator=(const UnreadStreamsAside&) = delete;

 private:
  stg::Storage& m_target;
  stg::StoragePtr m_aside;
  std::vector<std::string> m_names;
};

}  // namespace

CZdxDoc::CZdxDoc() {
  m_handle = objreg_create_handle(OBJ_DOCUMENT, this, nullptr);
  m_maps.AddRef();  // a member: its count never reaches 0
  m_maps.SetPage(nullptr, this);
  m_summary.StartEditTimeCount();
  zdxapp::RegisterDocument(this);
}

CZdxDoc::~CZdxDoc() {
  // Readers of archives (pasted or loaded picture blocks) must not meet a
  // document that is gone.
  if (GetLoaderDocument() == this) SetLoaderDocument(nullptr);
  DeletePages();
  ReplaceRoot(nullptr);
  ReleaseTemporaryFile();
  zdxapp::UnregisterDocument(this);
  if (m_handle) objreg_destroy_handle(m_handle);
}

void CZdxDoc::DeletePages() {
  m_current = nullptr;
  // Each entry lets go of its page before the page goes: what a going
  // page's window asks of the document meanwhile meets no freed page.
  for (auto& e : m_pages) delete std::exchange(e->page, nullptr);
  m_pages.clear();
  m_tabs.clear();
  m_selectedTab = -1;
}

void CZdxDoc::SetModifiedFlag(int modified) { m_modified = modified != 0; }

void CZdxDoc::SetPathName(const std::string& path, bool addToRecentList) {
  m_path = path;
  if (addToRecentList && m_visible) zdxapp::AddToRecentFileList(path);
}

std::string CZdxDoc::GetDisplayName() const {
  if (!m_path.empty()) return m_path;
  static const std::string kMark = "  (Write-Proteced)";
  std::string t = m_title;
  size_t at = t.find(kMark);
  if (at != std::string::npos) t.erase(at, kMark.size());
  return t;
}

std::string CZdxDoc::FileForReports() const {
  if (!m_path.empty()) return m_path;
  if (!m_reportPath.empty()) return m_reportPath;
  return GetDisplayName();
}

void CZdxDoc::NoteDamagedStream(const std::string& name) {
  if (std::find(m_damagedRead.begin(), m_damagedRead.end(), name) == m_damagedRead.end()) m_damagedRead.push_back(name);
}

std::string CZdxDoc::ProposeFileName(const std::string& title) {
  // Eight characters, not bytes: a UTF-8 sequence is never split.
  size_t end = 0;
  for (int chars = 0; end < title.size() && chars < 8; ++chars) {
    ++end;
    while (end < title.size() && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) ++end;
  }
  std::string name = title.substr(0, end);
  name = name.substr(0, name.find_first_of(" #%;/\\"));
  return name + ".zdx";
}

int CZdxDoc::SectorSizeForSave() const {
  return m_sectorSize == 512 || m_sectorSize == 4096 ? m_sectorSize : zdxapp::GetSectorSize();
}

void CZdxDoc::SetTitle(const std::string& title) { m_title = title; }

std::string CZdxDoc::GetTitle() const {
  static const std::string kMark = "  (Write-Proteced)";
  std::string t = m_path;
  if (t.empty()) {
    t = m_title;
    size_t at = t.find(kMark);
    if (at != std::string::npos) t.erase(at, kMark.size());
  }
  if (m_modified && t.find('*') == std::string::npos) t += " *";
  if (m_writeProtected) t += T(kMark.c_str());
  return t;
}

void CZdxDoc::SetWriteProtected(bool on) { m_writeProtected = on; }

void CZdxDoc::SetOpenWriteProtected(bool on) {
  if (on) m_protectFlags |= 2u;
  else m_protectFlags &= ~2u;
}

void CZdxDoc::SetPassword(const std::string& password, const std::string& hint) {
  if (password.empty()) {
    m_protectFlags &= ~1u;
  } else {
    m_protectFlags |= 1u;
    x_md5_digest(password.data(), password.size(), m_digest);
  }
  m_hint = hint;
}

bool CZdxDoc::PasswordMatches(const std::string& password) const {
  uint8_t digest[16];
  x_md5_digest(password.data(), password.size(), digest);
  return DigestsEqual(digest, m_digest);
}

void CZdxDoc::ClearProtection() {
  m_protectFlags = 0;
  m_writeProtected = false;
}

void CZdxDoc::SetProtectionFlags(uint32_t flags, const std::string& hint) {
  m_protectFlags = flags;
  m_hint = hint;
}

void CZdxDoc::SetPasswordDigest(const std::string& password) { x_md5_digest(password.data(), password.size(), m_digest); }

// ---------------------------------------------------------------- new, open

bool CZdxDoc::OnNewDocument() {
  DeletePages();
  m_heldAtOpen.clear();
  m_namedAtOpen.clear();
  m_readNamedAtOpen.clear();
  m_summary = CSummaryInfo();
  m_summary.StartEditTimeCount();
  m_summary.RecordCreateDate();
  m_summary.SetNumPages(1);
  m_summary.SetString(PID_APPNAME, AppNameForVersion(zdxapp::FileVersionString()));
  std::string user = ProfileString("Settings", "User-Name", "");
  if (!user.empty()) m_summary.SetString(PID_AUTHOR, user);
  m_frame = true;
  m_version = kDocumentVersion;
  m_modified = false;
  objreg_set_name(m_handle, GetTitle().c_str());
  return true;
}

void CZdxDoc::Fail(const std::string& text) { m_lastError = text; }

bool CZdxDoc::OnOpenDocument(const std::string& path) {
  m_lastError.clear();
  m_reportPath = path;
  m_summary = CSummaryInfo();
  m_summary.StartEditTimeCount();
  m_damagedRead.clear();
  m_missingRead.clear();
  m_said.clear();
  m_pageStreamDamage.clear();
  m_lostPageStreams.clear();
  m_heldAtOpen.clear();
  m_namedAtOpen.clear();
  m_readNamedAtOpen.clear();
  m_shared.clear();
  m_sharedSaid.clear();
  m_damageFound = false;
  m_summaryDamaged = false;
  m_lastErrorShown = false;
  // Only a regular file can be a document: a missing name, a folder, a
  // FIFO or a device is refused before anything reads it (a FIFO would
  // hold the open until a writer came), with what it is.
  {
    x_error* refused = nullptr;
    if (!x_is_regular_file(path.c_str(), &refused)) {
      Fail(refused ? std::string(x_error_get_message(refused)) : path + ": " + x_reason(errno));
      x_error_free(refused);
      return false;
    }
  }
  uint16_t major = 0;
  const int version = SniffDocumentVersion(path, &major);
  static const int kOpened[] = {202, 203, 210, 211, 213, 241, 252, 253, 300, 400};
  if (version == 13) {
    Fail(LoadResString(11066));
    zdxapp::PlainMessage(m_lastError);
    m_lastErrorShown = true;
    return false;
  }
  if (version == -1) {
    Fail(T("The file ist corrupted. Please contact the Korvane-Hotline."));
    zdxapp::StopMessage(m_lastError);
    m_lastErrorShown = true;
    return false;
  }
  if (version > 400) {
    Fail(T("The document has been created with a newer Korvane version. This version cannot edit the document. "
           "Would you like to view the document with the Korvane-Viewer?"));
    // Asked: the answer was the user's, nothing is left to say.
    m_lastErrorShown = true;
    if (!zdxapp::AskYesNo(m_lastError)) return false;
    const std::string viewer = zdxapp::GetProgramDirectory() + "viewer/kvview";
    const std::string address = ProfileString("Settings", "Viewer-Download", "");
    int viewerMajor = 0;
    if (access(viewer.c_str(), X_OK) == 0) {
      // The viewer names its version as "kvview X.Y.Z".
      QProcess p;
      p.start(QString::fromStdString(viewer), {QStringLiteral("--version")});
      if (p.waitForFinished(5000)) {
        QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        int at = int(out.indexOf(QRegularExpression(QStringLiteral("[0-9]"))));
        if (at >= 0) viewerMajor = out.mid(at).section(QLatin1Char('.'), 0, 0).toInt();
      }
      if (!viewerMajor) viewerMajor = -1;
    }
    if (viewerMajor > 0 && viewerMajor >= version / 100) {
      QProcess::startDetached(QString::fromStdString(viewer), {QString::fromStdString(path)});
      Fail(T("The document was handed to the Korvane-Viewer."));
      return false;
    }
    Fail(std::string(viewerMajor == 0 ? T("Cannot find the Korvane-File-Viewer. You can download the current Viewer "
                                          "from the internet site")
                                      : T("The installed Viewer is too old the open the document. Please download "
                                          "the current viewer from the internet site")) +
         "\n\n\t" + address);
    zdxapp::StopMessage(m_lastError);
    return false;
  }
  if (std::find(std::begin(kOpened), std::end(kOpened), version) == std::end(kOpened)) {
    // A file that begins as a compound file but whose structure does not
    // read (a header cut or overwritten) is damaged rather than foreign; a
    // whole compound file of another program is no document.
    uint16_t compound = 0;
    stg::StoragePtr probe;
    if (version == 0 && stg::is_compound_file(path, &compound) &&
        !stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &probe)) &&
        !stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &probe)))
      Fail(Format1(Said("%1: unexpected file format; the file is damaged or not a document."), path));
    else
      Fail(Format1(Said("%1 is not a Korvane document."), path));
    return false;
  }
  DeletePages();
  ReplaceRoot(nullptr);
  m_source = nullptr;
  ReleaseTemporaryFile();
  m_version = uint16_t(version);
  try {
    if (version == 202) {
      fc::CFile file;
      fc::CFileException fe;
      if (!file.Open(path, fc::CFile::modeRead | fc::CFile::shareDenyWrite, &fe)) throw fe;
      fc::CArchive ar(&file, fc::CArchive::load, 4096);
      ar.m_pDocument = this;
      m_frame = true;
      LoadOldFormat(ar, 202);
    } else {
      stg::StoragePtr root;
      stg::Result r = stg::open_file(path, stg::STGM_READWRITE | stg::STGM_TRANSACTED | stg::STGM_SHARE_DENY_WRITE, &root);
      if (r == stg::STG_E_ACCESSDENIED)
        r = stg::open_file(path, stg::STGM_READ | stg::STGM_TRANSACTED | stg::STGM_SHARE_DENY_WRITE, &root);
      CheckResult(r, path);
      ReplaceRoot(root);
      m_source = m_root.get();
      fc::COleStreamFile file;
      fc::CFileException fe;
      if (!file.OpenStream(*m_root, "Contents", stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &fe)) {
        if (fe.m_cause == fc::CFileException::fileNotFound)
          throw fc::CArchiveException(fc::CArchiveException::badSchema, "Contents");
        throw fe;
      }
      fc::CArchive ar(&file, fc::CArchive::load, 4096);
      ar.m_pDocument = this;
      Serialize(ar);
    }
  } catch (const std::exception& e) {
    ReportException(e, false);
    DeletePages();
    ReplaceRoot(nullptr);
    m_source = nullptr;
    m_openPassword.clear();
    return false;
  }
  std::vector<int> missing;
  m_storedFormsTrusted = StoredFormsNameEveryStream(&missing);
  SetPathName(path, true);
  SayPageStreamDamage();
  SaySharedStreams();
  {
    // A page naming a stream the file lacks is read now, so that the open
    // says which dataset lost its points (a page that does not read says
    // why); the open goes on all the same. Read after the path is set, so
    // that what the page says names the file.
    const std::string error = m_lastError;
    for (int i : missing) LoadPage(i);
    m_lastError = error;
  }
  m_modified = false;
  objreg_set_name(m_handle, path.c_str());
  return true;
}

void CZdxDoc::Serialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    if (m_singlePageSave) SerializeSinglePage(ar);
    else StoreStream(ar);
    return;
  }
  if (m_version < 210) {
    LoadOldFormat(ar, m_version);
    return;
  }
  LoadStream(ar);
}

void CZdxDoc::LoadOldFormat(fc::CArchive& ar, uint16_t version) {
  m_frame = true;
  auto entry = NewPageEntry();
  // Owned here until the page joins the document: a cut or refused file
  // throws below.
  auto owned = std::make_unique<CDocPage>();
  CDocPage* page = owned.get();
  page->SetDocument(this);
  page->SerializeOld(ar);
  // The embedded item list follows the page: an archive count, which a
  // stream may also leave out. Old embedded items (inside a version-202
  // stream, or in sub-storages of a version-203 file) are not read: such a
  // file is refused rather than opened without them.
  uint8_t count[2];
  const size_t got = ar.Read(count, 2);
  if (got == 1) throw fc::CArchiveException(fc::CArchiveException::endOfFile, "embedded objects");
  if (got == 2 && (count[0] | count[1]))
    throw fc::CArchiveException(fc::CArchiveException::badSchema,
                                "embedded objects of a version " + std::to_string(version) + " document");
  entry->page = owned.release();
  page->m_loaded = page->m_inDocument = true;
  // Laid out on the paper as a page read from its stream is: the page layer
  // takes the paper's rectangle, which the first save writes, so that a
  // reading of that file (which lays the page out) saves the same bytes.
  page->Layout();
  m_pages.push_back(std::move(entry));
  m_current = page;
  m_selectedTab = 0;
  m_summary.SetString(PID_APPNAME, AppNameForVersion(zdxapp::FileVersionString()));
  UpdatePageTabs(true);
}

void CZdxDoc::CheckPassword() {
  std::string password = m_openPassword;
  m_openPassword.clear();
  if (password.empty()) password = CallScriptStringFunction("OnDocPasswordCallback", m_hint);
  uint8_t digest[16];
  x_md5_digest(password.data(), password.size(), digest);
  const bool ok = !password.empty() && DigestsEqual(digest, m_digest);
  std::fill(password.begin(), password.end(), '\0');
  if (!ok) throw fc::CFileException(fc::CFileException::accessDenied, 0, m_path);
}

void CZdxDoc::LoadStream(fc::CArchive& ar) {
  fc::ExpectRecordHeader(ar, REC_DOC_VERSION, 2);
  uint16_t fileVersion = 0;
  ar >> fileVersion;
  uint16_t tag = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);
  m_protectFlags = 0;
  std::memset(m_digest, 0, sizeof m_digest);
  m_hint.clear();
  if (tag == REC_DOC_PROTECTION) {
    if (size != 20) throw fc::CArchiveException(fc::CArchiveException::badSchema, "protection");
    ar >> m_protectFlags;
    ar.ReadExact(m_digest, 16);
    fc::NewSerializeString(ar, &m_hint);
    if (m_protectFlags & 2u) m_writeProtected = true;
    if (m_protectFlags & 1u) CheckPassword();
    fc::ExpectRecordHeader(ar, REC_DOC_WRITER, 0);
    std::string writer;
    fc::NewSerializeString(ar, &writer);
    fc::ReadRecordHeader(ar, &tag, &size);
  }
  m_openPassword.clear();
  uint16_t count = 0, active = 0;
  ar >> count >> active;
  m_nextItem = 1000;
  int32_t counter = 1;
  if (tag == REC_DOC_HEADER263 || tag == REC_DOC_HEADER265 || tag == REC_DOC_HEADER280) ar >> m_nextItem;
  if (tag == REC_DOC_HEADER265 || tag == REC_DOC_HEADER280) ar >> counter;
  SetObjectCounter(counter);
  if (tag == REC_DOC_HEADER280) m_maps.NewSerialize(ar, nullptr);
  if (count > kMaxPages) throw fc::CArchiveException(fc::CArchiveException::badSchema, "page count");
  m_frame = true;
  bool used[256] = {};
  for (uint16_t i = 0; i < count; ++i) {
    fc::ExpectRecordHeader(ar, REC_DOC_PAGEENTRY, 4);
    auto e = std::make_unique<PAGEENTRY>();
    ar >> e->stream >> e->value1 >> e->value2;
    fc::NewSerializeString(ar, &e->name);
    if (used[e->stream]) throw fc::CArchiveException(fc::CArchiveException::badSchema, "page stream number");
    used[e->stream] = true;
    m_pages.push_back(std::move(e));
  }
  UpdatePageTabs(false);
  fc::NewSerializeEndMark(ar);
  if (TryReadHeader(ar, &tag, &size) && tag == REC_DOC_PAGECOUNT && size == 4) {
    uint32_t sum = 0;
    ar >> sum;
  }
  RefuseDamagedStreams();
  CheckPageStreams();
  LoadSummary();
  if (!m_pages.empty()) {
    if (active >= m_pages.size()) active = 0;
    if (!LoadPage(active))
      throw fc::CArchiveException(fc::CArchiveException::badSchema,
                                  m_embeddedRefused ? std::string(kEmbeddedObjectReason) + ": " + m_lastError
                                                    : m_lastError);
    ShowPage(active);
  }
  if (fileVersion < kDocumentVersion) m_summary.SetString(PID_APPNAME, AppNameForVersion(std::to_string(fileVersion)));
  m_source = m_root.get();
}

// Pages and their curves are read only when shown, and a stream the file
// does not hold whole reads as zeros or breaks off part-way: a page would
// show with curves missing and the next save would fail. So every stream is
// checked before anything is shown, and a damaged file is refused with its
// damaged parts named.
void CZdxDoc::RefuseDamagedStreams() {
  if (!m_root) return;
  std::vector<std::string> damaged;
  if (!stg::succeeded(m_root->find_damaged_streams(&damaged)) || damaged.empty()) return;
  std::vector<std::string> pages, others;
  std::string curves, maps;
  auto add = [](std::string& list, const std::string& name) { list += (list.empty() ? "\"" : ", \"") + name + "\""; };
  for (const std::string& name : damaged) {
    unsigned number = 0;
    char rest = 0;
    if (std::sscanf(name.c_str(), "Page %u%c", &number, &rest) == 1) {
      std::string page = name;
      for (auto& e : m_pages)
        if (e->stream == number) page = Shown(e->name);
      pages.push_back(page);
    } else if (name.rfind("Data ", 0) == 0) {
      add(curves, name);
    } else if (name.rfind("Map ", 0) == 0) {
      add(maps, name);
    } else if (name == "Contents" || name == "Contents.bak") {
      others.push_back(T("the page table"));
    } else if (name == kSummaryStreamName) {
      others.push_back(T("the summary information"));
    } else {
      others.push_back("\"" + name + "\"");
    }
  }
  std::string parts;
  auto join = [&parts](const std::string& part) { parts += (parts.empty() ? "" : "; ") + part; };
  for (const std::string& page : pages) join(Format1(T("page \"%1\""), page));
  if (!curves.empty()) join(Format1(T("the data of curves (%1)"), curves));
  if (!maps.empty()) join(Format1(T("named maps (%1)"), maps));
  for (const std::string& other : others)
    if (parts.find(other) == std::string::npos) join(other);
  // Summary information never stops an open: alone it is no reason to
  // refuse the file.
  if (damaged.size() == 1 && damaged.front() == kSummaryStreamName) {
    m_summaryDamaged = true;
    return;
  }
  throw fc::CArchiveException(fc::CArchiveException::badSchema, kDamagedPartsReason + parts);
}

// A page the table names whose stream is not there (its directory entry
// renamed or lost) or holds no byte opens as an empty page: what it held
// is gone from view, and the data streams only it names are named by
// nothing. Told before any page is read (reading one does not make its
// stream), said once the file is open, and counted as damage, so that
// every save keeps every stream.
void CZdxDoc::CheckPageStreams() {
  m_pageStreamDamage.clear();
  if (!m_root) return;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    const std::string name = "Page " + std::to_string(unsigned(m_pages[i]->stream));
    stg::StreamPtr s;
    const stg::Result r = m_root->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s);
    stg::StatStg st;
    if (r == stg::STG_E_FILENOTFOUND) m_pageStreamDamage.push_back({i, true});
    else if (stg::succeeded(r) && stg::succeeded(s->stat(&st)) && st.size == 0) m_pageStreamDamage.push_back({i, false});
    else continue;
    m_lostPageStreams.insert(unsigned(m_pages[i]->stream));
  }
}

void CZdxDoc::SayPageStreamDamage() {
  for (const auto& [index, missing] : m_pageStreamDamage) {
    if (index >= m_pages.size()) continue;
    const PAGEENTRY& e = *m_pages[index];
    const std::string stream = "Page " + std::to_string(unsigned(e.stream));
    char text[800];
    if (missing) {
      if (std::find(m_missingRead.begin(), m_missingRead.end(), stream) == m_missingRead.end())
        m_missingRead.push_back(stream);
      std::snprintf(text, sizeof text, x_said("page \"%s\": its stream \"%s\" is missing"), Shown(e.name).c_str(),
                    stream.c_str());
    } else {
      NoteDamagedStream(stream);
      std::snprintf(text, sizeof text, x_said("page \"%s\": its stream \"%s\" holds nothing"), Shown(e.name).c_str(),
                    stream.c_str());
    }
    m_damageFound = true;
    SayDamage(X_REPORT_WARNING, "Open", text);
  }
  m_pageStreamDamage.clear();
}

void CZdxDoc::LoadSummary() {
  if (!m_root) return;
  if (!m_summaryDamaged) {
    // A file without the stream simply has no summary (traced only).
    stg::StreamPtr s;
    const bool present = m_root->open_stream(kSummaryStreamName, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s) !=
                         stg::STG_E_FILENOTFOUND;
    s.reset();
    if (!present) return;
    if (ReadSummaryInfo(*m_root)) return;
    m_summaryDamaged = true;
  }
  // The fresh summary of the open stays; the next save writes it over the
  // damaged stream.
  x_log_entry(X_REPORT_WARNING, "Open", "%s",
              Format1(T("The summary information of %1 is damaged; the document is opened without it (title, "
                        "author, keywords and the other properties are empty), and the next save writes new "
                        "summary information."),
                      FileForReports())
                  .c_str());
}

// ---------------------------------------------------------------- storing

void CZdxDoc::StoreStream(fc::CArchive& ar) {
  m_version = kDocumentVersion;
  fc::WriteRecordHeader(ar, REC_DOC_VERSION, 2);
  ar << kDocumentVersion;
  fc::WriteRecordHeader(ar, REC_DOC_PROTECTION, 20);
  ar << m_protectFlags;
  ar.Write(m_digest, 16);
  fc::NewSerializeString(ar, &m_hint);
  fc::WriteRecordHeader(ar, REC_DOC_WRITER, 0);
  std::string writer = zdxapp::FileVersionString();
  fc::NewSerializeString(ar, &writer);
  const int active = std::max(0, GetPageIndex(m_current));
  fc::WriteRecordHeader(ar, REC_DOC_HEADER280, 16);
  ar << uint16_t(m_pages.size()) << uint16_t(active) << m_nextItem;
  m_maps.AssignStreamNumbers();
  ar << uint32_t(m_counter);
  m_maps.NewSerialize(ar, nullptr);
  for (auto& e : m_pages) {
    fc::WriteRecordHeader(ar, REC_DOC_PAGEENTRY, 4);
    ar << e->stream << e->value1 << e->value2;
    fc::NewSerializeString(ar, &e->name);
  }
  fc::NewSerializeEndMark(ar);
  fc::WriteRecordHeader(ar, REC_DOC_PAGECOUNT, 4);
  ar << uint32_t(m_pages.size() + size_t(active));
}

void CZdxDoc::SerializeSinglePage(fc::CArchive& ar) {
  CDocPage* page = m_current;
  const int index = GetPageIndex(page);
  if (!page || index < 0) throw fc::CArchiveException(fc::CArchiveException::genericException, "no active page");
  if (m_root) {
    page->SaveStream(*m_root, m_pages[size_t(index)]->stream);
  }
  fc::WriteRecordHeader(ar, REC_DOC_VERSION, 2);
  ar << kDocumentVersion;
  fc::WriteRecordHeader(ar, REC_DOC_HEADER280, 16);
  ar << uint16_t(1) << uint16_t(0) << m_nextItem;
  m_maps.AssignStreamNumbers();
  ar << uint32_t(m_counter);
  m_maps.NewSerialize(ar, nullptr);
  const PAGEENTRY& e = *m_pages[size_t(index)];
  fc::WriteRecordHeader(ar, REC_DOC_PAGEENTRY, 4);
  ar << e.stream << e.value1 << e.value2;
  std::string name = e.name;
  fc::NewSerializeString(ar, &name);
  fc::NewSerializeEndMark(ar);
  fc::WriteRecordHeader(ar, REC_DOC_PAGECOUNT, 4);
  ar << uint32_t(m_pages.size() + size_t(index));
}

stg::Result CZdxDoc::Step(const std::function<stg::Result()>& op) {
  ++m_stepCount;
  if (s_beforeStep) s_beforeStep(m_stepCount);
  if (s_failAtStep && m_stepCount == s_failAtStep) return stg::STG_E_MEDIUMFULL;
  return op();
}

void CZdxDoc::SavePages(stg::Storage& target) {
  // Into another file the old file's streams were copied first: pages that
  // were never loaded are there as they were.
  const bool otherStorage = &target != m_source;
  const size_t total = std::max<size_t>(1, m_pages.size());
  size_t written = 0;
  for (auto& e : m_pages) {
    CDocPage* page = e->page;
    const bool loaded = page && page->m_loaded;
    // A page that opened without its stream and was not changed stays as
    // the file holds it (missing, or empty): said again at the next open,
    // and every save of that session keeps every stream, among them the
    // data streams only the lost page named. Into another file it came
    // along with the copy.
    if (loaded && page->m_streamLost) continue;
    if (loaded && (page->IsModified() || otherStorage)) {
      zdxapp::SetStatusText(Format1(T("Save changes: %1"), Shown(e->name)).c_str(), nullptr, nullptr);
      page->LoadBlockData();
      CheckResult(Step([&] { return stg::S_OK; }), "Page " + std::to_string(e->stream));
      page->SaveStream(target, e->stream);
      page->m_modified = false;
      m_lostPageStreams.erase(unsigned(e->stream));
    } else {
      continue;
    }
    ++written;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%d%%", int(written * 100 / total));
    zdxapp::SetStatusText(nullptr, pct, nullptr);
  }
  zdxapp::SetStatusText("", "", "");
}

void CZdxDoc::SaveContents(stg::Storage& root) {
  CheckResult(Step([&] { return root.set_class(kDocClsid); }), "Contents");
  stg::StreamPtr s;
  const uint32_t mode = stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
  CheckResult(Step([&] { return root.create_stream("Contents.2", mode, &s); }), "Contents.2");
  {
    fc::COleStreamFile file(s);
    fc::CArchive ar(&file, fc::CArchive::store, 4096);
    ar.m_pDocument = this;
    StoreStream(ar);
    ar.Close();
    CheckResult(Step([&] { return stg::S_OK; }), "Contents.2");
  }
  s.reset();
  stg::Result r = Step([&] { return root.destroy_element("Contents.bak"); });
  if (r != stg::STG_E_FILENOTFOUND) CheckResult(r, "Contents.bak");
  r = Step([&] { return root.rename_element("Contents", "Contents.bak"); });
  if (r != stg::STG_E_FILENOTFOUND) CheckResult(r, "Contents");
  CheckResult(Step([&] { return root.rename_element("Contents.2", "Contents"); }), "Contents");
}

bool CZdxDoc::ReopenRoot() {
  // The storage was opened transacted: dropping it keeps the file as the
  // last commit left it. Datasets reading it take their points into memory
  // first (their streams may be newer than that commit), so that nothing
  // holds the file when it is opened again.
  ReplaceRoot(nullptr);
  m_source = nullptr;
  if (m_path.empty()) return false;
  stg::StoragePtr root;
  stg::Result r = stg::open_file(m_path, stg::STGM_READWRITE | stg::STGM_TRANSACTED | stg::STGM_SHARE_DENY_WRITE, &root);
  if (r == stg::STG_E_ACCESSDENIED)
    r = stg::open_file(m_path, stg::STGM_READ | stg::STGM_TRANSACTED | stg::STGM_SHARE_DENY_WRITE, &root);
  if (!stg::succeeded(r)) return false;
  ReplaceRoot(root);
  m_source = m_root.get();
  return true;
}

bool CZdxDoc::OnSaveDocument(const std::string& pathIn) {
  m_lastError.clear();
  const std::string path = pathIn.empty() ? m_path : pathIn;
  if (path.empty()) {
    Fail(T("The document has no file name."));
    return false;
  }
  m_reportPath = path;
  // A document moved into a temporary file writes a whole new file. Its own
  // file under another spelling is its own file: saved in place (a new
  // file made beside it would meet the document's own lock).
  const bool same = m_root && !m_inTemporary && SameFile(path, m_path);
  if (!same) {
    // What the shared writers refuse, said with the system's reason before
    // anything is asked of the file: a folder, a FIFO, a device or a
    // socket, a read-only file or file system, another user's file in a
    // sticky folder; a folder that takes no new file, also when the file
    // there may be written: the new file is made beside it and renamed.
    x_error* refused = nullptr;
    bool ok = x_atomic_may_replace(path.c_str(), &refused) != 0;
    if (ok) {
      x_atomic_file* probe = x_atomic_open(path.c_str(), &refused);
      ok = probe != nullptr;
      x_atomic_abort(probe);
    }
    if (!ok) {
      Fail(refused && x_error_get_message(refused) ? x_error_get_message(refused)
                                                    : Format1(LoadResString(61732), path));
      x_error_free(refused);
      if (m_showReports) x_message_box_error_0(nullptr, "%s", m_lastError.c_str());
      return false;
    }
    // A file another document of this program holds open: the lock that
    // refuses the save is this program's own.
    if (HeldByThisProgram(path, m_path)) {
      Fail(Format1(T("%1 is open in another window of this program; close it there first, or save under "
                     "another name."),
                   path));
      if (m_showReports) x_message_box_error_0(nullptr, "%s", m_lastError.c_str());
      return false;
    }
  }
  if (util_get_policy_int("Settings", "OldDocWarning", 1) && path == m_path &&
      m_version / 100 < zdxapp::ProgramVersionNumber() / 100 &&
      !zdxapp::AskYesNo(T("This document has been created by an older Korvane version. If you save this document it "
                          "can not be opened by the older Korvane  version again.\n\nWould you like to save the "
                          "document?"))) {
    Fail(T("The save was cancelled."));
    return false;
  }
  // Everything the save changes in memory, to put back after a failure.
  const CSummaryInfo summaryBefore = m_summary;
  std::vector<bool> modifiedBefore;
  for (auto& e : m_pages) modifiedBefore.push_back(e->page && e->page->m_modified);
  const int32_t counterBefore = m_counter;
  m_summary.RecordSaveDate();
  m_summary.IncrRevNum();
  std::string user = ProfileString("Settings", "User-Name", "");
  if (!user.empty()) m_summary.SetString(PID_LASTAUTHOR, user);
  m_summary.AddCountToEditTime();
  m_summary.SetNumPages(GetPageCount());
  m_summary.SetString(PID_APPNAME, AppNameForVersion(zdxapp::FileVersionString()));

  // The streams the pages not loaded name, from their stored form: the save
  // loads none of them (a page holding records that form does not tell is
  // the exception).
  std::map<uint8_t, std::set<std::string>> unloadedNames;
  const bool unloadedKnown = LearnUnloadedPageStreams(&unloadedNames);
  stg::StoragePtr target = m_root;
  stg::StoragePtr previousRoot = m_root;
  bool existed = access(path.c_str(), F_OK) == 0;
  m_stepCount = 0;
  m_ownFile = same;
  try {
    if (!same) {
      // A file there was confirmed to be replaced; a free name is claimed
      // once: a file another program makes there before the commit stays.
      const uint32_t replace = existed ? stg::STGM_CREATE : 0;
      stg::Result r = stg::create_file(path, replace | stg::STGM_READWRITE | stg::STGM_TRANSACTED,
                                       uint32_t(SectorSizeForSave()), &target);
      CheckResult(Step([&] { return r; }), path);
      // Everything of the old file (maps, pictures, data, embedded items,
      // pages not loaded) comes along unchanged; the loaded pages follow.
      // A damaged summary stays behind: a new one is written below.
      std::vector<std::string> leaveOut;
      if (m_summaryDamaged) leaveOut.push_back(kSummaryStreamName);
      if (m_root) CheckResult(Step([&] { return m_root->copy_to(*target, leaveOut); }), path);
    }
    if (!target) ThrowStorage(stg::STG_E_ACCESSDENIED, path);
    // Streams of maps and pictures go to the new storage.
    stg::StoragePtr before = m_root;
    // Not ReplaceRoot: datasets follow the pages that are written (or the
    // end of the save), not the switch.
    m_root = target;
    try {
      SavePages(*target);
      if (!WriteSummaryInfo(*target)) x_log_entry(X_REPORT_WARNING, "IO-Error", "%s", T("CreateStream failed\n"));
      SaveContents(*target);
      std::map<std::string, uint64_t> named;
      const bool namedKnown = unloadedKnown && NameObjectStreams(*target, unloadedNames, &named);
      // A damaged file keeps its streams whole: what names one, or says its
      // length, may be the damage. Only a stream that the stored forms and
      // the pages as read both named goes, once nothing names it: a dataset,
      // page or block the user let go; else each save in a damaged file
      // would keep what the user deleted, and the next open would find it
      // named by nothing and keep it for ever.
      const bool known = !m_damageFound && namedKnown;
      std::vector<StreamTrim> trims;
      if (namedKnown) trims = UnnamedStreams(*target, named);
      if (m_damageFound)
        trims.erase(std::remove_if(trims.begin(), trims.end(),
                                   [&](const StreamTrim& t) {
                                     return t.keep != 0 ||
                                            (m_heldAtOpen.count(t.name) && !m_readNamedAtOpen.count(t.name));
                                   }),
                    trims.end());
      // A stream the file held at open that nothing named then stays as it
      // was read: no change of this session let it go.
      trims.erase(std::remove_if(trims.begin(), trims.end(),
                                 [&](const StreamTrim& t) {
                                   return m_heldAtOpen.count(t.name) && !m_namedAtOpen.count(t.name);
                                 }),
                  trims.end());
      const UnreadStreamsAside aside(*target, trims);
      CheckResult(Step([&] { return target->commit(); }), path);
      // What nothing names left the file with this save; what stayed is
      // kept until a save can tell.
      m_storedFormsTrusted = known;
    } catch (...) {
      // Datasets the save bound to the new storage go back (or, with
      // streams made only there, into memory) before it is dropped.
      ReplaceRoot(before);
      throw;
    }
  } catch (const std::exception& e) {
    // Nothing of a new file is on disk before its commit: whatever is under
    // the name now is not this save's, and stays.
    target.reset();
    if (same) ReopenRoot();
    BindPageData();
    m_summary = summaryBefore;
    m_counter = counterBefore;
    for (size_t i = 0; i < m_pages.size() && i < modifiedBefore.size(); ++i)
      if (m_pages[i]->page) m_pages[i]->page->m_modified = modifiedBefore[i];
    m_ownFile = true;
    ReportException(e, true);
    return false;
  }
  m_ownFile = true;
  // Every dataset still reading the old storage (one held by a script
  // alone, one of a page that was not written) follows to the new one.
  if (previousRoot != target) XY_MoveStorage(previousRoot.get(), target.get());
  previousRoot.reset();
  m_root = target;
  m_source = m_root.get();
  m_summaryDamaged = false;  // the file holds the new summary now
  BindPageData();
  m_version = kDocumentVersion;
  m_summary.StartEditTimeCount();
  if (m_closing)
    for (auto& e : m_pages)
      if (e->page) e->page->GetUndoStack().Clear();
  SetPathName(path);
  m_modified = false;
  objreg_set_name(m_handle, path.c_str());
  return true;
}

bool CZdxDoc::DoSaveAs(bool replace, int addToRecentList) {
  std::string path = m_path;
  if (path.empty() && replace) path = ProposeFileName(m_title);
  if (!zdxapp::PromptFileName(&path, replace ? 61441 : 61444) || path.empty()) {
    Fail(T("The save was cancelled."));
    return false;
  }
  return DoSave(path, replace, addToRecentList);
}

bool CZdxDoc::DoSave(const std::string& pathIn, bool replace, int addToRecentList) {
  const std::string path = pathIn.empty() ? m_path : pathIn;
  // Without any name the user is asked for one.
  if (path.empty()) return DoSaveAs(replace, addToRecentList);
  CSummaryInfo before = m_summary;
  if (replace && !m_path.empty() && !SameFile(path, m_path)) {
    m_summary.ResetStatistics();
    m_summary.StartEditTimeCount();
    m_summary.RecordCreateDate();
    m_summary.SetString(PID_APPNAME, AppNameForVersion(zdxapp::FileVersionString()));
    m_maps.LoadAll();
  }
  if (replace) {
    if (!OnSaveDocument(path)) return m_summary = before, false;
    ReleaseTemporaryFile();
    SetPathName(path, addToRecentList > 0 || (addToRecentList < 0 && m_visible));
    return true;
  }
  // A copy: the document keeps its own file.
  const std::string own = m_path;
  stg::StoragePtr ownRoot = m_root;
  const bool modified = m_modified, trusted = m_storedFormsTrusted;
  std::vector<bool> pagesModified;
  for (auto& e : m_pages) pagesModified.push_back(e->page && e->page->m_modified);
  bool ok = OnSaveDocument(path);
  if (ok) {
    // The own file holds what it held: the copy's streams say nothing of it.
    m_storedFormsTrusted = trusted;
    SetPathName(own);
    objreg_set_name(m_handle, own.empty() ? GetTitle().c_str() : own.c_str());
    ReplaceRoot(ownRoot);
    m_source = m_root.get();
    BindPageData();
    m_modified = modified;
    for (size_t i = 0; i < m_pages.size(); ++i)
      if (m_pages[i]->page) m_pages[i]->page->m_modified = pagesModified[i];
  }
  m_summary = before;
  return ok;
}

bool CZdxDoc::StoredFormsNameEveryStream(std::vector<int>* missing) {
  if (!m_root) return true;
  std::vector<stg::StatStg> elements;
  if (!stg::succeeded(m_root->enum_elements(&elements))) return false;
  std::set<std::string> present;
  for (const stg::StatStg& e : elements)
    if (e.type == stg::STGTY_STREAM && IsObjectStreamName(e.name)) present.insert(e.name);
  bool trusted = true;
  std::set<std::string> named;
  std::map<size_t, std::set<std::string>> pageData;  // the data streams each page names
  // Contents first (-1), then the pages.
  for (int i = -1; i < GetPageCount(); ++i) {
    const std::string name = i < 0 ? "Contents" : "Page " + std::to_string(unsigned(m_pages[size_t(i)]->stream));
    std::vector<uint8_t> bytes;
    if (ReadStreamBytes(*m_root, name, &bytes) < 0) {
      // A page without its stream (said by the open) names nothing: the
      // forms are not trusted, and the other pages are still looked at.
      if (i < 0) return false;
      trusted = false;
      continue;
    }
    std::set<std::string> own;
    ListStoredStreamNames(bytes.data(), bytes.size(), &own);
    // A data stream named and not there: the name or the stream is damaged
    // (one flipped bit in a dataset's id names another stream), or the
    // scan, which looks at every byte, read a name out of another record's
    // bytes (a count of named maps reads as "Map 1", a double in
    // "Contents" as a dataset's id; whole files hold such names). Only
    // reading the page tells which: a dataset it reads without its stream
    // is damage found, which makes the save keep every stream; a name the
    // page does not hold is nothing, and leaves the forms trusted.
    bool lacking = false;
    for (const std::string& s : own) lacking = lacking || (s.rfind("Data ", 0) == 0 && !present.count(s));
    if (lacking && missing && i >= 0) missing->push_back(i);
    named.insert(own.begin(), own.end());
    if (i >= 0) {
      std::set<std::string>& data = pageData[size_t(i)];
      for (const std::string& s : own)
        if (s.rfind("Data ", 0) == 0 && present.count(s)) data.insert(s);
    }
  }
  // Two pages naming the same points: one page's stream holds the other's
  // (a copy tool that wrote one page over another). What the page it
  // replaced named is named by nothing now; and a change of the points on
  // one page would change the other's too.
  for (auto a = pageData.begin(); a != pageData.end(); ++a)
    for (auto b = std::next(a); b != pageData.end(); ++b) {
      std::vector<std::string> both;
      std::set_intersection(a->second.begin(), a->second.end(), b->second.begin(), b->second.end(),
                            std::back_inserter(both));
      if (!both.empty()) m_shared.push_back({a->first, b->first, both});
    }
  m_heldAtOpen = present;
  // Pages read before the scan (the one the open shows): what they name
  // as read counts too.
  for (const auto& e : m_pages) {
    if (!e->page || !e->page->m_loaded) continue;
    std::map<std::string, uint64_t> names;
    e->page->NameDataStreams(m_root.get(), &names);
    for (const auto& [name, length] : names) {
      if (named.count(name)) m_readNamedAtOpen.insert(name);
      m_namedAtOpen.insert(name);
    }
  }
  m_namedAtOpen.insert(named.begin(), named.end());
  // Numbers new objects take start past every stream the file holds, so
  // that none is made over a stream nothing names (a point set takes the
  // numbers past the counter, a picture or a map the counter's own). The
  // top of the numbers is no start: the counter must go on growing without
  // running past the largest number. A stream up there is one no counter
  // of this system reached (another program's, or damage), and the counter
  // never reaches it; nor does a counter the header claims up there.
  if (m_counter > kHighestCountedNumber) m_counter = 10000;
  for (const std::string& s : present) {
    const long long number = std::atoll(s.c_str() + s.find(' ') + 1);
    const bool data = s.rfind("Data ", 0) == 0;
    if ((data ? number > m_counter : number >= m_counter) && number < kHighestCountedNumber)
      m_counter = int32_t(number + 1);
  }
  for (const std::string& s : present)
    if (!named.count(s)) trusted = false;
  return trusted;
}

std::vector<std::string> CZdxDoc::StreamsNamedByNothing() const {
  std::vector<std::string> out;
  for (const std::string& s : m_heldAtOpen)
    if (!m_namedAtOpen.count(s)) out.push_back(s);
  return out;
}

void CZdxDoc::SaySharedStreams() {
  for (const SharedStreams& s : m_shared) {
    if (s.first >= m_pages.size() || s.second >= m_pages.size()) continue;
    std::string list;
    for (const std::string& name : s.streams) list += (list.empty() ? "\"" : ", \"") + name + "\"";
    char text[2400];
    std::snprintf(text, sizeof text, x_said("pages \"%s\" and \"%s\" name the same data streams: %s"),
                  Shown(m_pages[s.first]->name).c_str(), Shown(m_pages[s.second]->name).c_str(), list.c_str());
    m_sharedSaid.push_back(text);
    m_damageFound = true;
    SayDamage(X_REPORT_WARNING, "Open", text);
  }
  m_shared.clear();
}

bool CZdxDoc::LearnUnloadedPageStreams(std::map<uint8_t, std::set<std::string>>* names) {
  if (!m_root) return true;
  const std::string error = m_lastError;
  bool known = true;
  for (int i = 0; i < GetPageCount(); ++i) {
    const PAGEENTRY& e = *m_pages[size_t(i)];
    if (e.page && e.page->m_loaded) continue;
    // A file whose stored forms leave a stream unexplained: the pages are
    // read, so that a page the scan misreads cannot lose the streams it
    // names. A page that does not read keeps every stream.
    if (!m_storedFormsTrusted) {
      if (!LoadPage(i)) known = false;
      continue;
    }
    std::vector<uint8_t> bytes;
    const int read = ReadStreamBytes(*m_root, "Page " + std::to_string(unsigned(e.stream)), &bytes);
    std::set<std::string>& found = (*names)[e.stream];
    if (read < 0) {
      known = false;
      continue;
    }
    // Records that do not end where the stream does (a page cut short, a
    // size changed): the page is read, so that its damage is said, as a
    // save that reads every page would say it.
    if (ListStoredStreamNames(bytes.data(), bytes.size(), &found) &&
        (bytes.empty() || StoredRecordsEndWhole(bytes.data(), bytes.size())))
      continue;
    // Records of older files name their streams where the scan does not
    // look: the page is read (and written by this save in today's form).
    // One that does not read stays in the file as it is, and so does every
    // stream; its reason is the page's, not the save's.
    names->erase(e.stream);
    if (!LoadPage(i)) known = false;
  }
  m_lastError = error;
  return known;
}

bool CZdxDoc::NameObjectStreams(stg::Storage& target, const std::map<uint8_t, std::set<std::string>>& unloaded,
                                std::map<std::string, uint64_t>* named) {
  // The datasets of loaded pages say how long their points are.
  for (auto& e : m_pages)
    if (e->page && e->page->m_loaded) e->page->NameDataStreams(&target, named);
  std::set<std::string> found;
  // A page not loaded may name a stream a loaded one names too: the stream
  // stays whole then.
  for (auto& [stream, names] : unloaded)
    for (const std::string& name : names) (*named)[name] = 0;
  // The loaded pages as this save left them (written, or as they were), and
  // the document's own maps.
  std::vector<std::string> stored = {"Contents"};
  for (auto& e : m_pages)
    if (!unloaded.count(e->stream)) stored.push_back("Page " + std::to_string(unsigned(e->stream)));
  for (const std::string& name : stored) {
    std::vector<uint8_t> bytes;
    if (ReadStreamBytes(target, name, &bytes) < 0) return false;
    if (!ListStoredStreamNames(bytes.data(), bytes.size(), &found)) return false;
  }
  for (const std::string& name : found) named->emplace(name, 0);
  return true;
}

void CZdxDoc::ReplaceRoot(stg::StoragePtr next) {
  if (m_root && m_root != next) XY_MoveStorage(m_root.get(), next.get());
  m_root = std::move(next);
}

void CZdxDoc::BindPageData() {
  for (auto& e : m_pages)
    if (e->page) e->page->BindDataToStorage(m_root.get());
}

bool CZdxDoc::SaveModified() {
  if (!IsModified()) return true;
  const std::string question = Format1(T("Save changes to %1?"), GetDisplayName());
  const int answer = x_message_box_question_yesnocancel_0(nullptr, X_MB_ANSWER_YES, "%s", question.c_str());
  if (answer == X_MB_ANSWER_CANCEL) return false;
  if (answer != X_MB_ANSWER_YES) return true;
  // A document without a file asks for a name first (its title proposed).
  return DoSave(m_path, true);
}

bool CZdxDoc::CanCloseFrame() {
  m_closing = true;
  const bool ok = SaveModified();
  m_closing = false;
  return ok;
}

void CZdxDoc::PreCloseFrame() { zdxapp::SetStatusText("", "", ""); }

void CZdxDoc::OnCloseDocument() {
  DeletePages();
  zdxapp::SetStatusText("", "", "");
  // Datasets that outlive the document (a script still holds them) keep
  // their points in memory.
  ReplaceRoot(nullptr);
  m_source = nullptr;
  m_frame = false;
  ReleaseTemporaryFile();
}

void CZdxDoc::ReleaseTemporaryFile() { m_inTemporary = false; }

bool CZdxDoc::MoveToTemporaryFile(const std::string& path) {
  m_lastError.clear();
  // The name is the one the next save writes: one that another document of
  // this program holds open is refused now, as a save there would be.
  if (!path.empty() && HeldByThisProgram(path, m_path)) {
    Fail(Format1(T("%1 is open in another window of this program; close it there first, or save under "
                   "another name."),
                 path));
    if (m_showReports) x_message_box_error_0(nullptr, "%s", m_lastError.c_str());
    return false;
  }
  const char* dir = getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kvdocXXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) {
    Fail(Format1(T("Cannot create a temporary file in %1."), dir && *dir ? dir : "/tmp"));
    return false;
  }
  close(fd);
  stg::StoragePtr temp;
  stg::Result r = stg::create_file(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_TRANSACTED,
                                   uint32_t(SectorSizeForSave()), &temp);
  if (stg::succeeded(r) && m_root) r = m_root->copy_to(*temp);
  if (stg::succeeded(r)) r = temp->commit();
  if (!stg::succeeded(r)) {
    temp.reset();
    unlink(name.c_str());
    Fail(Format1(T("Cannot create a temporary file in %1."), dir && *dir ? dir : "/tmp"));
    return false;
  }
  // The storage reads its committed file through the descriptor it holds
  // and is not committed again (saves write a new file from it), so the
  // name can go at once: nothing is left in the temporary folder however
  // the program ends, a signal during a long numeric call or SIGKILL
  // included.
  unlink(name.c_str());
  ReplaceRoot(temp);
  ReleaseTemporaryFile();
  m_source = m_root.get();
  m_inTemporary = true;
  if (path.empty()) {
    // The framework's next default title, as a new document gets it.
    static int s_untitled = 0;
    m_path.clear();
    m_title = "Korvane" + std::to_string(++s_untitled);
    objreg_set_name(m_handle, m_title.c_str());
  } else {
    SetPathName(path);
    objreg_set_name(m_handle, path.c_str());
  }
  m_modified = true;
  return true;
}

// ---------------------------------------------------------------- reports

void CZdxDoc::ReportException(const std::exception& e, bool saving) {
  std::string text;
  if (auto* fe = dynamic_cast<const fc::CFileException*>(&e)) {
    int id = 0;
    switch (fe->m_cause) {
      case fc::CFileException::fileNotFound:
      case fc::CFileException::badPath: id = 61729; break;
      case fc::CFileException::tooManyOpenFiles: id = 7860; break;
      case fc::CFileException::accessDenied:
        if (fe->m_lOsError == 19 || fe->m_lOsError == EROFS) id = 7863;
        else if (saving) id = 61732;
        break;
      case fc::CFileException::directoryFull: id = 7861; break;
      case fc::CFileException::sharingViolation:
      case fc::CFileException::lockViolation: id = 7862; break;
      case fc::CFileException::diskFull: id = 61730; break;
      default: id = saving ? 61734 : 61733; break;
    }
    // Past the file-size limit the disk may have room: say which limit.
    if (saving && (fe->m_lOsError == EFBIG || fe->m_lOsError == stg::STG_E_FILETOOLARGE)) id = 61735;
    if (saving && fe->m_lOsError == stg::STG_E_FILEALREADYEXISTS) {
      m_lastError = Format1(T("%1 was created by another program while the document was being saved. That file "
                              "is left as it is and the document is not saved in it; save it again to replace "
                              "the file, or under another name."),
                            m_reportPath);
      if (m_showReports) x_message_box_error_0(nullptr, "%s", m_lastError.c_str());
      return;
    }
    // The code is worth a line of its own only where the message does not
    // say the reason already.
    if (id == 61733 || id == 61734)
      x_log_entry(X_REPORT_WARNING, "IO-Error", x_said("System-Error (m_lOsError): %llx"),
                  static_cast<unsigned long long>(fe->m_lOsError));
    if (fe->m_cause == fc::CFileException::accessDenied && !id)
      text = Format1(T("Unable to read from %1 - access denied"), m_reportPath);
    else
      text = Format1(LoadResString(id), m_reportPath);
    if (!fe->m_strFileName.empty() && fe->m_strFileName != m_reportPath) text += " (" + fe->m_strFileName + ")";
  } else if (auto* ae = dynamic_cast<const fc::CArchiveException*>(&e);
             ae && ae->m_strFileName.rfind(kEmbeddedObjectReason, 0) == 0) {
    text = Format1(T("%1 holds objects of other programs embedded in its pages. This system cannot show them, "
                     "so those pages are not opened; the file is not changed."),
                   m_reportPath) +
           " (" + ae->m_strFileName + ")";
  } else if (auto* ae = dynamic_cast<const fc::CArchiveException*>(&e);
             ae && ae->m_strFileName.rfind(kDamagedPartsReason, 0) == 0) {
    text = Format2(T("%1: the file is damaged (cut short or overwritten) and does not hold these parts whole: %2. "
                     "It is not opened, so that nothing of it is lost unseen; the file is not changed."),
                   m_reportPath, ae->m_strFileName.substr(std::strlen(kDamagedPartsReason)));
  } else if (auto* ae = dynamic_cast<const fc::CArchiveException*>(&e)) {
    text = Format1(T("%1: unexpected file format; the file is damaged or not a document."), m_reportPath);
    if (!ae->m_strFileName.empty()) text += " (" + ae->m_strFileName + ")";
  } else {
    text = Format1(saving ? LoadResString(61734) : LoadResString(61733), m_reportPath);
    text += std::string(" (") + e.what() + ")";
  }
  m_lastError = text;
  m_lastErrorShown = m_showReports;
  if (m_showReports) x_message_box_error_0(nullptr, "%s", text.c_str());
}

// ---------------------------------------------------------------- summary

int CZdxDoc::WriteSummaryInfo(stg::Storage& storage) {
  stg::StreamPtr s;
  if (!stg::succeeded(storage.create_stream(kSummaryStreamName,
                                            stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s))) {
    x_log_entry(X_REPORT_WARNING, "IO-Error", x_said("CreateStream failed"));
    return 0;
  }
  std::vector<uint8_t> bytes = m_summary.Write();
  uint32_t written = 0;
  if (!stg::succeeded(s->write(bytes.data(), uint32_t(bytes.size()), &written)) || written != bytes.size()) {
    x_log_entry(X_REPORT_WARNING, "IO-Error", x_said("WriteToStream failed"));
    return 0;
  }
  return 1;
}

int CZdxDoc::ReadSummaryInfo(stg::Storage& storage) {
  stg::StreamPtr s;
  if (!stg::succeeded(storage.open_stream(kSummaryStreamName, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s))) {
    x_log_entry(X_REPORT_WARNING, "IO-Error", x_said("OpenStream failed"));
    return 0;
  }
  stg::StatStg st;
  s->stat(&st);
  if (st.size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(size_t(st.size));
  uint32_t got = 0;
  CSummaryInfo read = m_summary;
  if (!stg::succeeded(s->read(bytes.data(), uint32_t(bytes.size()), &got)) || got != bytes.size() ||
      !read.Read(bytes.data(), bytes.size()))
    return 0;
  m_summary = read;
  return 1;
}

// ---------------------------------------------------------------- pages

bool CZdxDoc::IsValidPageName(const std::string& name) const { return PageNameProblem(name).empty(); }

std::string CZdxDoc::PageNameProblem(const std::string& name) const {
  if (name.empty() || name.size() > 128) return x_said("a page name has 1 to 128 characters");
  if (name.front() == '[' && name.back() == ']') return x_said("a page name cannot be enclosed in \"[\" and \"]\"");
  if (const size_t at = name.find_first_of("*/:?\\"); at != std::string::npos) {
    char buf[160];
    std::snprintf(buf, sizeof buf, x_said("the name holds \"%c\", which a page name cannot hold (none of * / : ? \\)"),
                  name[at]);
    return buf;
  }
  for (auto& e : m_pages)
    if (e->name == name) return x_said("a page of the document already has that name");
  return {};
}

int CZdxDoc::GetFreeStreamNumber() const {
  for (int n = 0;; ++n) {
    bool used = false;
    for (auto& e : m_pages) used |= e->stream == n;
    if (!used) return n;
  }
}

std::string CZdxDoc::GetNewPageName() const {
  std::string pattern = LoadResString(7822);
  if (pattern.empty()) pattern = "Page %0d";
  char buf[160];
  for (int n = 1; n <= 256; ++n) {
    std::snprintf(buf, sizeof buf, pattern.c_str(), n);
    bool taken = false;
    for (auto& e : m_pages) taken |= e->name == buf;
    if (!taken) return buf;
  }
  std::snprintf(buf, sizeof buf, pattern.c_str(), 257);
  return buf;
}

std::unique_ptr<PAGEENTRY> CZdxDoc::NewPageEntry() const {
  auto e = std::make_unique<PAGEENTRY>();
  e->stream = uint8_t(GetFreeStreamNumber());
  e->name = GetNewPageName();
  return e;
}

int CZdxDoc::AddPage(std::unique_ptr<PAGEENTRY> entry, bool atEnd) {
  if (!m_frame) return -1;
  if (GetPageCount() >= kMaxPages) return 0;
  int index = GetPageCount();
  if (!atEnd && m_selectedTab >= 0) index = m_selectedTab + 1;
  m_pages.insert(m_pages.begin() + index, std::move(entry));
  if (m_selectedTab >= index) ++m_selectedTab;
  UpdatePageTabs(true);
  return index;
}

int CZdxDoc::AddPageObject(CDocPage* page, bool atEnd) {
  if (!page || page->GetDocument()) return -1;
  m_frame = true;
  if (GetPageCount() >= kMaxPages) return -1;
  auto entry = NewPageEntry();
  entry->page = page;
  const int index = AddPage(std::move(entry), atEnd);
  page->SetDocument(this);
  page->m_loaded = page->m_inDocument = true;
  page->SetModifiedFlag(1);
  ShowPage(index);
  SetModifiedFlag(1);
  return index;
}

// A page's script object is named after its page when it has no name.
static void NameScriptObject(CDocPage* page, const std::string& name) {
  char now[8];
  if (objreg_get_name(page->GetHandle(), now, sizeof now) && !now[0]) objreg_set_name(page->GetHandle(), name.c_str());
}

CDocPage* CZdxDoc::LoadPage(int index) {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  PAGEENTRY& e = *m_pages[size_t(index)];
  if (e.page && e.page->m_loaded) return e.page;
  // A page made here is owned here until it is read whole.
  std::unique_ptr<CDocPage> fresh;
  if (!e.page) fresh = std::make_unique<CDocPage>();
  CDocPage* page = e.page ? e.page : fresh.get();
  page->SetDocument(this);
  // Blocks read before they have an owner (pictures kept in the document's
  // streams) reach the document as the loader document.
  CZdxDoc* loader = GetLoaderDocument();
  SetLoaderDocument(this);
  try {
    if (m_root) page->LoadStream(*m_root, e.stream);
    else page->InitNewPage();
    SetLoaderDocument(loader);
  } catch (const std::exception& ex) {
    SetLoaderDocument(loader);
    auto* ae = dynamic_cast<const fc::CArchiveException*>(&ex);
    std::string why = ex.what();
    if (ae && ae->m_cause == fc::CArchiveException::endOfFile) {
      why = x_said("the page's data end early");
    } else if (ae) {
      char text[600];
      std::snprintf(text, sizeof text, x_said("unexpected format (%s)"), ae->m_strFileName.c_str());
      why = text;
    }
    // The page stays in the file as it is: saves copy pages never loaded.
    m_embeddedRefused = ae && ae->m_strFileName.rfind(kEmbeddedObjectReason, 0) == 0;
    if (m_embeddedRefused)
      why = T("it holds objects of other programs (embedded objects), which this system cannot show; the page "
              "stays in the file unchanged");
    {
      char text[2400];
      std::snprintf(text, sizeof text, x_said("page \"%s\": %s"), Shown(e.name).c_str(), why.c_str());
      m_lastError = text;
    }
    if (m_root) m_damageFound = true;
    SayDamage(X_REPORT_ERROR, "IO-Error", m_lastError);
    return nullptr;
  }
  if (m_root) {
    CheckPageData(page, e.name);
    // What the page names as read, before anything changes it: a page
    // whose stored form the scan cannot tell names its streams here.
    std::map<std::string, uint64_t> names;
    page->NameDataStreams(m_root.get(), &names);
    for (const auto& [name, length] : names) {
      // Named by the page as read and, before, by its stored form (or the
      // document's): a name two readings agree on.
      if (m_namedAtOpen.count(name)) m_readNamedAtOpen.insert(name);
      m_namedAtOpen.insert(name);
    }
  }
  page->m_loaded = page->m_inDocument = true;
  page->Layout();
  e.page = page;
  fresh.release();
  NameScriptObject(page, e.name);
  return page;
}

void CZdxDoc::SayDamage(int kind, const char* source, const std::string& text) {
  if (!m_said.insert(text).second) return;
  x_log_entry(kind, source, "%s", text.c_str());
}

void CZdxDoc::CheckPageData(CDocPage* page, const std::string& pageEntryName) {
  const std::string pageName = Shown(pageEntryName);
  std::vector<PageDataDamage> found;
  page->CheckDataStreams(m_root.get(), &found);
  for (const PageDataDamage& d : found) {
    char text[2400];
    if (d.missing) {
      if (std::find(m_missingRead.begin(), m_missingRead.end(), d.stream) == m_missingRead.end())
        m_missingRead.push_back(d.stream);
      std::snprintf(text, sizeof text,
                    x_said("page \"%s\": the dataset \"%s\" holds none of its %d points: the file has no stream "
                           "\"%s\""),
                    pageName.c_str(), Shown(d.dataset).c_str(), int(d.points), d.stream.c_str());
    } else {
      NoteDamagedStream(d.stream);
      std::snprintf(text, sizeof text,
                    x_said("page \"%s\": the dataset \"%s\" holds %d of its %d points: its stream \"%s\" ends "
                           "early"),
                    pageName.c_str(), Shown(d.dataset).c_str(), int(d.held), int(d.points), d.stream.c_str());
    }
    m_damageFound = true;
    SayDamage(X_REPORT_WARNING, "Open", text);
  }
}

CDocPage* CZdxDoc::SelectPage(int index, bool selectTab) {
  CDocPage* page = LoadPage(index);
  if (!page) return nullptr;
  m_current = page;
  if (selectTab) m_selectedTab = index;
  return page;
}

bool CZdxDoc::ShowPage(int index) {
  if (index < 0 || index >= GetPageCount()) return false;
  CDocPage* previous = m_current;
  CDocPage* page = LoadPage(index);
  if (!page) return false;
  m_selectedTab = index;
  NameScriptObject(page, m_pages[size_t(index)]->name);
  if (page == previous) return true;
  m_current = page;
  page->Layout();
  page->UpdateFields(1, 0);
  if (previous) previous->ReleaseBlockData();
  return true;
}

CDocPage* CZdxDoc::FindPage(const std::string& name) {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (m_pages[size_t(i)]->name != name) continue;
    const bool wasLoaded = m_pages[size_t(i)]->page != nullptr;
    CDocPage* page = LoadPage(i);
    if (page && !wasLoaded) page->UpdateFields(1, 0);
    return page;
  }
  return nullptr;
}

CDocPage* CZdxDoc::GetLinkedPage(CDocPage* page) {
  if (!page || page->m_linkedPageName.empty()) return nullptr;
  CDocPage* linked = FindPage(page->m_linkedPageName);
  return linked == page ? nullptr : linked;
}

int CZdxDoc::GetPageIndex(const CDocPage* page) const {
  if (!page) return -1;
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i]->page == page) return int(i);
  return -1;
}

std::string CZdxDoc::GetPageName(const CDocPage* page) const {
  int i = GetPageIndex(page);
  return i < 0 || !m_frame ? std::string() : m_pages[size_t(i)]->name;
}

bool CZdxDoc::RenamePage(CDocPage* page, const std::string& name) {
  int i = GetPageIndex(page);
  if (i < 0 || !IsValidPageName(name)) return false;
  m_pages[size_t(i)]->name = name;
  objreg_set_name(page->GetHandle(), name.c_str());
  SetModifiedFlag(1);
  UpdatePageTabs(true);
  return true;
}

bool CZdxDoc::DeletePage(CDocPage* page) {
  const int i = GetPageIndex(page);
  if (i < 0 || GetPageCount() < 2) return false;
  if (page == m_current) {
    ShowPage(i + 1 < GetPageCount() ? i + 1 : i - 1);
    if (m_current == page) m_current = nullptr;
  }
  const uint8_t stream = m_pages[size_t(i)]->stream;
  // A new page may take the number: its stream is not lost.
  m_lostPageStreams.erase(stream);
  // The page leaves the table before it goes, so that its window, told
  // while the page still lives, finds the document without it.
  m_pages.erase(m_pages.begin() + i);
  m_selectedTab = GetPageIndex(m_current);
  UpdatePageTabs(true);
  delete page;
  if (m_root) {
    stg::Result r = m_root->destroy_element("Page " + std::to_string(stream));
    if (!stg::succeeded(r) && r != stg::STG_E_FILENOTFOUND)
      x_log_entry(X_REPORT_WARNING, "IO-Error", x_said("Page %u: %s"), unsigned(stream), stg::result_text(r));
  }
  SetModifiedFlag(1);
  UpdatePageTabs(true);
  return true;
}

void CZdxDoc::MovePage(int from, int to) {
  if (from == to || from < 0 || from >= GetPageCount()) return;
  SetModifiedFlag(1);
  CDocPage* selected = m_selectedTab >= 0 ? m_pages[size_t(m_selectedTab)]->page : nullptr;
  const PAGEENTRY* selectedEntry = m_selectedTab >= 0 ? m_pages[size_t(m_selectedTab)].get() : nullptr;
  auto entry = std::move(m_pages[size_t(from)]);
  m_pages.erase(m_pages.begin() + from);
  if (to >= GetPageCount() + 1) {
    m_pages.push_back(std::move(entry));
  } else {
    int at = to > from ? to - 1 : to;
    if (at < 0) at = 0;
    m_pages.insert(m_pages.begin() + at, std::move(entry));
  }
  (void)selected;
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i].get() == selectedEntry) m_selectedTab = int(i);
  UpdatePageTabs(true);
}

void CZdxDoc::UpdatePageTabs(bool) {
  m_tabs.clear();
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (zdxapp::ShowPageNumbers()) m_tabs.push_back(std::to_string(i + 1) + ": " + m_pages[i]->name);
    else m_tabs.push_back(m_pages[i]->name);
  }
}

int CZdxDoc::CopyPageToDocument(int index, CZdxDoc* target) {
  if (!target || !ShowPage(index)) return 0;
  CDocPage* page = m_current;
  auto copy = std::make_unique<CDocPage>();
  try {
    fc::CMemFile f;
    m_singlePageSave = true;
    {
      fc::CArchive ar(&f, fc::CArchive::store, 4096);
      ar.m_pDocument = this;
      page->NewSerialize(ar);
      ar.Close();
    }
    m_singlePageSave = false;
    fc::CMemFile in(f.Data().data(), f.Data().size());
    fc::CArchive ar(&in, fc::CArchive::load, 4096);
    ar.m_pDocument = target;
    copy->SetDocument(target);
    copy->NewSerialize(ar);
    copy->SetDocument(nullptr);
  } catch (const std::exception& e) {
    m_singlePageSave = false;
    x_log_entry(X_REPORT_ERROR, "IO-Error", "CopyPageToDocument: %s", e.what());
    return 0;
  }
  if (target->AddPageObject(copy.get(), false) < 0) return 0;
  CDocPage* added = copy.release();
  added->SetModifiedFlag(1);
  target->UpdatePageTabs(true);
  return 1;
}

// ---------------------------------------------------------------- printing

int CZdxDoc::PrintPages(const std::string& printer, int first, int last) {
  m_lastError.clear();
  if (m_pages.empty()) return 0;
  if (last >= kMaxPages || last >= GetPageCount()) last = GetPageCount() - 1;
  if (first < 0) first = 0;
  if (first > last) return 0;
  const bool pdf = printer.size() > 4 && x_ascii_casecmp(printer.c_str() + printer.size() - 4, ".pdf") == 0;
  // Any other name is a printer of the desktop program's: the job is named
  // by the title cut to 31 characters, as the spooler shows it.
  std::unique_ptr<QPagedPaintDevice> device;
  if (!pdf) {
    std::string title = GetDisplayName(), why;
    if (title.size() > 31) title.resize(31);
    device.reset(zdxapp::OpenPrinter(printer, title, &why));
    if (!device) {
      Fail(why.empty() ? Format1(T("No printer \"%1\" is available."), printer) : why);
      return 0;
    }
  }
  const int before = GetPageIndex(m_current);
  const uint64_t lastPrinted = m_summary.RecordPrintDate();
  CDocPage* firstPage = LoadPage(first);
  if (!firstPage) {
    m_summary.SetLastPrinted(lastPrinted);
    return 0;
  }
  const PAGESETUP& s0 = firstPage->Setup();
  int printed = 0;
  ++m_pageSwitchLock;
  // Draws the pages on the device at 0.1 mm from the sheet's corner;
  // `newPage` starts every page after the first. False when a page failed.
  auto drawPages = [&](GdiDC& dc, const std::function<bool(CDocPage*)>& newPage) {
    for (int i = first; i <= last; ++i) {
      if (!ShowPage(i)) return false;
      CDocPage* page = m_current;
      page->UpdateFields(8, 0);
      if (printed && !newPage(page)) return false;
      dc.SaveDC();
      dc.SetMapMode(GDI_MM_LOMETRIC);
      GdiRectL paper = page->PaperRect();
      dc.SetWindowOrg(paper.left, paper.bottom);
      page->Draw(&dc, true);
      dc.RestoreDC(-1);
      ++printed;
    }
    return true;
  };
  if (pdf) {
    GdiPdfDC dc(printer.c_str(), s0.paperWidth / 10.0, s0.paperHeight / 10.0, 600);
    const bool ok = dc.Ok() && drawPages(dc, [&](CDocPage*) { return dc.NewPage(); });
    if (!ok || !dc.Finish()) {
      Fail(Format1(T("Printing to %1 failed."), printer) + " " + GdiLastFileError());
      printed = 0;
    }
  } else {
    // Each sheet takes its page's orientation before it starts.
    auto orient = [&](const PAGESETUP& s) {
      device->setPageOrientation(s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    };
    orient(s0);
    GdiPrinterDC dc(device.get(), device->logicalDpiX());
    bool ok = dc.Ok() && drawPages(dc, [&](CDocPage* page) {
      orient(page->Setup());
      return dc.NewPage();
    });
    ok = dc.End() && ok;
    if (!ok) {
      Fail(Format1(T("Printing to %1 failed."), printer));
      printed = 0;
    }
  }
  --m_pageSwitchLock;
  if (!printed) m_summary.SetLastPrinted(lastPrinted);
  if (before >= 0) ShowPage(before);
  return printed;
}
