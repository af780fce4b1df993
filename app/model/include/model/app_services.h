// The application object's document services, for the page model and the
// tools: the open documents, the default page setup, the sector size of new
// files, the page-number and interpreter-waiting flags, the program folder,
// the status bar texts, message boxes, the file-name prompt and the
// recent-file list. The state is process-wide; the desktop program installs
// its behaviour through the setters below (its page-document template, its
// printers, status bar, file dialog and recent-file list; the boxes go
// through the base runtime's box handler it installs). Without them, in
// quillet, kvpage and the tests, the plain forms described here answer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "model/model_export.h"

class CZdxDoc;
class QPagedPaintDevice;
struct PAGESETUP;

// The MIME type under which the page objects' private format "Brenvik2"
// goes onto the system clipboard (the clipboard of layers, datasets and
// blocks, diagram/clipboard.h, writes and reads it).
MODEL_API extern const char* const kBrenvikMime;

namespace zdxapp {

// The program's file version (KV_FILE_VERSION, "4.1.5.0") and its number
// for version comparisons (KV_VERSION_NUMBER: 415 for 4.1.5).
const char* FileVersionString();
int ProgramVersionNumber();

// 4096 when the machine-wide setting Settings/sector-size is 4096, else 512.
MODEL_API int GetSectorSize();
// Writes Settings/sector-size: 512 and 4096 give 1, any other size 0 and
// writes nothing.
MODEL_API int SetSectorSize(int size);

// Open documents, in the order they were opened.
void RegisterDocument(CZdxDoc* doc);
void UnregisterDocument(CZdxDoc* doc);
MODEL_API const std::vector<CZdxDoc*>& Documents();
// The open document whose full path equals `path`, or null (also for an
// empty path). With `activate` the host's activator brings its frame to the
// front (without one there is no frame to bring).
MODEL_API CZdxDoc* FindDocument(const std::string& path, bool activate);
MODEL_API void SetDocumentActivator(std::function<void(CZdxDoc*)> activate);

// The script object's documents (OBJ_DOCUMENT create and destroy) go
// through the host's page-document template when one is installed: the
// desktop gives them their windows. The opener answers the new (or opened)
// document, null on failure (having said why); the closer closes a
// document it holds and answers false for any other. Without a host the
// script object makes and deletes plain documents.
using DocumentOpener = std::function<CZdxDoc*(const std::string& path, bool visible, const std::string& password)>;
using DocumentCloser = std::function<bool(CZdxDoc*)>;
MODEL_API void SetDocumentHost(DocumentOpener open, DocumentCloser close);
MODEL_API bool HasDocumentHost();
MODEL_API CZdxDoc* HostOpenDocument(const std::string& path, bool visible, const std::string& password);
MODEL_API bool HostCloseDocument(CZdxDoc* doc);

// The default page setup of new pages: A4 portrait, printable 197.4 x 284.2
// mm, the drawing area 1 cm inside the paper.
MODEL_API void GetPageDefaults(PAGESETUP* out);
MODEL_API void SetPageDefaults(const PAGESETUP& setup);
// Reads paper and printable area of the default printer into the default
// setup through the installed reader (the desktop program installs one over
// its printer support); 0 and no change without a reader or printer.
MODEL_API int ReadPrinterDefaults();
MODEL_API void SetPrinterDefaultsReader(std::function<bool(PAGESETUP*)> reader);
MODEL_API bool PrinterAvailable();

// Page tabs show "%d: %s" when set, else "%s".
MODEL_API bool ShowPageNumbers();
MODEL_API void SetShowPageNumbers(bool on);
// True while the interpreter waits at its prompt; the page hooks run only
// then. The desktop installs the test (its prompt flag); without one the
// interpreter never waits at a prompt of ours, so the hooks do not run.
MODEL_API bool InterpreterWaiting();
MODEL_API void SetInterpreterWaitingTest(bool (*waiting)());

// The script function the Application object holds as its object mouse
// callback (set 8), empty for none: the page objects, diagrams and datasets
// offer it their double clicks before they open their own dialogs.
MODEL_API std::string& ObjectMouseCallback();

// The installation folder: the folder above the program's folder, with a
// trailing "/" (for /opt/kv/bin/korvane it is /opt/kv/); recomputed on each
// call, empty when the program's path cannot be read. The help and the
// viewer lie below it.
MODEL_API std::string GetProgramDirectory();
// The same for a given program path.
MODEL_API std::string ProgramDirectoryOf(const std::string& programPath);

// Opens the named printer for a script's print job (`title` names the job):
// a paged device the caller owns and ends, or null (*error says why, or
// stays empty when there is no such printer). The desktop program installs
// the opener over its printers; without one only PDF files can be printed.
QPagedPaintDevice* OpenPrinter(const std::string& name, const std::string& title, std::string* error);
MODEL_API void SetPrinterOpener(std::function<QPagedPaintDevice*(const std::string&, const std::string&, std::string*)> opener);

// The three panes of the status bar; a null text leaves its pane. The sink
// (the main frame's status bar; tests) receives every change.
MODEL_API void SetStatusText(const char* first, const char* second, const char* third);
MODEL_API void SetStatusSink(std::function<void(int pane, const std::string& text)> sink);

// A message box with the stop icon or a plain one, and a Yes/No question,
// through the base runtime's message hook (console: standard error; a
// question answers No).
MODEL_API void StopMessage(const std::string& text);
void PlainMessage(const std::string& text);
MODEL_API bool AskYesNo(const std::string& text);

// The document's file-name prompt (Save As): *path holds the proposal and
// takes the chosen name; `titleId` is the dialog's title string. The
// desktop program installs its file dialog; without one there is no prompt
// and the answer is "cancelled" (false).
MODEL_API bool PromptFileName(std::string* path, unsigned titleId);
MODEL_API void SetFileNamePrompt(std::function<bool(std::string*, unsigned)> prompt);

// A document's path enters the recent-file list: the desktop program
// installs its list; without one nothing happens.
MODEL_API void AddToRecentFileList(const std::string& path);
MODEL_API void SetRecentFileSink(std::function<void(const std::string&)> sink);

// Whether the system clipboard holds the program's page-object format; 0
// when there is no clipboard (no GUI application).
MODEL_API bool ClipboardHasPageObjects();

}  // namespace zdxapp

// The installation folder with a trailing "/" (see above).
inline std::string GetProgramDirectory() { return zdxapp::GetProgramDirectory(); }
