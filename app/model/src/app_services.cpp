// The application object's document services (see the header).
#include "model/app_services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "model/doc_page.h"
#include "util/program_dir.h"
#include "util/util_profile.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"
#include "kv_version.h"

// Holds one process-wide record of open documents, page defaults, display settings and replaceable
// hooks, and serves it through free functions. A host installs callables with the setters; the
// matching calls forward to them and return null, false or nothing while none is set. Documents
// enter and leave the list through registration, and lookups by path walk that list. Nothing here
// takes a lock, so the shared record has no guard against use from several threads. Settings,
// message boxes, program directories and the clipboard are thin layers over the utility library,
// the message box functions and Qt.
const char* const kBrenvikMime = "application/x-qt-windows-mime;value=\"Brenvik2\"";

namespace zdxapp {
namespace {

struct State {
  std::vector<CZdxDoc*> docs;
  PAGESETUP defaults;
  std::function<bool(PAGESETUP*)> printerReader;
  std::function<QPagedPaintDevice*(const std::string&, const std::string&, std::string*)> printerOpener;
  bool printerAvailable = false;
  bool pageNumbers = true;
  bool (*waiting)() = nullptr;
  std::function<void(CZdxDoc*)> activator;
  std::function<void(int, const std::string&)> sink;
  std::function<bool(std::string*, unsigned)> prompt;
  std::function<void(const std::string&)> recent;
  DocumentOpener opener;
  DocumentCloser closer;
};

// The record is built on the first call, so code running during static initialisation elsewhere
// can already install hooks or register documents.
State& S() {
  static State s;
  return s;
}

}  // namespace

const char* FileVersionString() { return KV_FILE_VERSION; }
int ProgramVersionNumber() { return KV_VERSION_NUMBER; }

// Any stored value other than 4096 counts as 512: a setting of 1024 reads back as 512.
int GetSectorSize() { return util_get_policy_int("Settings", "sector-size", 512) == 4096 ? 4096 : 512; }

int SetSectorSize(int size) {
  // 4096-byte sectors are always allowed here: there is no older system
  // whose compound files could not take them.
  if (size != 512 && size != 4096) return 0;
  util_write_profile_int("Settings", "sector-size", size);
  return 1;
}

// Registering twice keeps one entry. The list holds plain pointers and never deletes them, so a
// document must be unregistered before it is destroyed.
void RegisterDocument(CZdxDoc* doc) {
  if (std::find(S().docs.begin(), S().docs.end(), doc) == S().docs.end()) S().docs.push_back(doc);
}

void UnregisterDocument(CZdxDoc* doc) { std::erase(S().docs, doc); }

// This is the live list, not a copy: registering or unregistering while looping over it
// invalidates the caller's iterators.
const std::vector<CZdxDoc*>& Documents() { return S().docs; }

// Paths are compared as exact strings, with no case folding or normalising, and the earliest
// registered match wins. An empty path returns at once, so documents without a name are never
// found by it.
CZdxDoc* FindDocument(const std::string& path, bool activate) {
  if (path.empty()) return nullptr;
  for (CZdxDoc* d : S().docs)
    if (d->GetPathName() == path) {
      if (activate && S().activator) S().activator(d);
      return d;
    }
  return nullptr;
}

void SetDocumentActivator(std::function<void(CZdxDoc*)> activate) { S().activator = std::move(activate); }

void SetDocumentHost(DocumentOpener open, DocumentCloser close) {
  S().opener = std::move(open);
  S().closer = std::move(close);
}

bool HasDocumentHost() { return bool(S().opener); }

CZdxDoc* HostOpenDocument(const std::string& path, bool visible, const std::string& password) {
  return S().opener ? S().opener(path, visible, password) : nullptr;
}

// False means either that no closer is installed or that the closer itself returned false; callers
// cannot tell the two apart.
bool HostCloseDocument(CZdxDoc* doc) { return S().closer && S().closer(doc); }

void GetPageDefaults(PAGESETUP* out) { *out = S().defaults; }
void SetPageDefaults(const PAGESETUP& setup) { S().defaults = setup; }

int ReadPrinterDefaults() {
  // Cleared first, so that each failing exit below leaves the printer reported as unavailable.
  S().printerAvailable = false;
  if (!S().printerReader) return 0;
  // The reader fills a copy that starts from the current defaults. If it fails halfway, the stored
  // defaults stay as they were.
  PAGESETUP s = S().defaults;
  if (!S().printerReader(&s)) return 0;
  S().defaults = s;
  S().printerAvailable = true;
  return 1;
}

void SetPrinterDefaultsReader(std::function<bool(PAGESETUP*)> reader) { S().printerReader = std::move(reader); }
bool PrinterAvailable() { return S().printerAvailable; }

bool ShowPageNumbers() { return S().pageNumbers; }
void SetShowPageNumbers(bool on) { S().pageNumbers = on; }
bool InterpreterWaiting() { return S().waiting && S().waiting(); }
void SetInterpreterWaitingTest(bool (*waiting)()) { S().waiting = waiting; }

std::string ProgramDirectoryOf(const std::string& programPath) { return util::ProgramDirectoryOf(programPath); }

std::string GetProgramDirectory() { return util::ProgramDirectory(); }

// Without an installed opener the result is null and the error text is left untouched, so callers
// cannot rely on a message being there.
QPagedPaintDevice* OpenPrinter(const std::string& name, const std::string& title, std::string* error) {
  if (S().printerOpener) return S().printerOpener(name, title, error);
  return nullptr;
}

void SetPrinterOpener(std::function<QPagedPaintDevice*(const std::string&, const std::string&, std::string*)> opener) {
  S().printerOpener = std::move(opener);
}

void SetStatusText(const char* first, const char* second, const char* third) {
  if (!S().sink) return;
  const char* texts[3] = {first, second, third};
  // A null text skips its position and leaves what the sink showed there; an empty string is still
  // passed on.
  for (int i = 0; i < 3; ++i)
    if (texts[i]) S().sink(i, texts[i]);
}

void SetStatusSink(std::function<void(int, const std::string&)> sink) { S().sink = std::move(sink); }

// The text goes in as an argument to "%s", never as the format, so a percent sign in a file name
// or message prints as it is.
void StopMessage(const std::string& text) { x_message_box_error_0(nullptr, "%s", text.c_str()); }
void PlainMessage(const std::string& text) { x_message_box_info_0(nullptr, "%s", text.c_str()); }
bool AskYesNo(const std::string& text) {
  // Whatever answer is not an explicit yes counts as no.
  return x_message_box_question_yesno_0(nullptr, X_MB_ANSWER_NO, "%s", text.c_str()) == X_MB_ANSWER_YES;
}

bool PromptFileName(std::string* path, unsigned titleId) { return S().prompt && S().prompt(path, titleId); }
void SetFileNamePrompt(std::function<bool(std::string*, unsigned)> prompt) { S().prompt = std::move(prompt); }

void AddToRecentFileList(const std::string& path) {
  if (S().recent && !path.empty()) S().recent(path);
}
void SetRecentFileSink(std::function<void(const std::string&)> sink) { S().recent = std::move(sink); }

bool ClipboardHasPageObjects() {
  // The clipboard needs a QGuiApplication. A console run with a plain QCoreApplication, or with no
  // application object yet, must leave here before touching it.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(QString::fromLatin1(kBrenvikMime));
}

// Hands out a reference to one shared string, so callers both read and set the name through it.
std::string& ObjectMouseCallback() {
  static std::string name;
  return name;
}

}  // namespace zdxapp
