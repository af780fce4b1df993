// The page document's commands: new, rename, delete, move, next and
// previous page, document properties, page margin, print setup, print and
// print all. The command logic lives here; what it asks of the user goes
// through PageCommandUi, which the desktop answers with its dialogs
// (page_dialogs.h) and tests answer themselves. The margin dialog's reading
// and writing of a page setup are plain functions for the same reason.
#pragma once
#include <string>
#include <vector>

#include "file_command_ids.h"
#include "model/doc_page.h"

class CSummaryInfo;
class CZdxDoc;
class CZdxViewWnd;

enum : int {
  ID_FILE_SUMMARYINFO = 32767, ID_PAGE_MARGIN = 32849, ID_PAGE_NEW = 32935, ID_PAGE_RENAME = 32936,
  ID_PAGE_DELETE = 32939, ID_PAGE_MOVE = 32940, ID_PAGE_NEXT = 34773, ID_PAGE_PREVIOUS = 34774
};

// Strings of the page commands.
enum : int {
  IDS_INVALID_PAGE_NAME = 7819, IDS_LAST_PAGE = 7820, IDS_DELETE_PAGE = 7821, IDS_MOVE_TO_END = 7823,
  IDS_PAPER_FORMATS = 12076, IDS_NOT_A_VALID_VALUE = 11148
};

// What the print dialog starts with and what the user chose.
struct PrintChoice {
  enum Range { All = 0, Selection = 1, Pages = 2 };
  int range = All;
  int from = 1, to = 1;      // 1-based, for Pages
  int maxPage = 1;           // the document's page count
  PAGESETUP paper;           // orientation and paper of the active page
  std::string title, path;   // the document's title and file (empty: unsaved)
};

// The user's side of the page commands. Each dialog answers true for OK;
// the headless answer (the base) is Cancel, a message goes to the
// message hook and a question is answered No.
class PageCommandUi {
 public:
  virtual ~PageCommandUi() = default;
  // The rename dialog on the name (refused names keep it open).
  virtual bool RenamePage(CZdxDoc* doc, std::string* name);
  // The move dialog on the entries ("[Move to End]" last); the chosen
  // entry, -1 for none.
  virtual bool MovePage(const std::vector<std::string>& entries, int* index);
  // The margin dialog on a copy of the active page's setup.
  virtual bool PageMargin(PAGESETUP* setup, bool printerInstalled);
  // The document properties on the summary information.
  virtual bool DocumentProperties(CSummaryInfo* info);
  // The print-setup dialog with the page's paper; on OK the chosen
  // printer's paper, orientation and printable area in *setup.
  virtual bool PrintSetup(PAGESETUP* setup);
  // The print dialog; on OK the range in *choice.
  virtual bool Print(PrintChoice* choice);
  // Prints pages first..last (1-based) of the document on the printer the
  // dialog chose; the number printed.
  virtual int PrintPages(CZdxDoc* doc, int first, int last);
  virtual bool AskYesNo(const std::string& text);
  virtual void Message(const std::string& text);
  // Runs a script function without arguments; false when it did not run.
  virtual bool RunScriptFunction(const char* name);
};

// Whether the command is one of these.
bool IsPageCommand(int id);
// Enabled state: false while the document is write-protected (margin,
// print setup, new, rename, delete, move), at the last or first tab (next,
// previous) and while the page-switch lock is set; true otherwise.
bool PageCommandEnabled(CZdxDoc* doc, int id);
// Runs the command on the document (its active page; `view`, if any, takes
// a changed page size). False when it is not a page command or disabled.
bool OnPageCommand(CZdxDoc* doc, int id, PageCommandUi& ui, CZdxViewWnd* view = nullptr);

// The range a print choice names, 1-based, clipped to the document:
// selection is the current page (1-based `current`); false when empty.
bool ResolvePrintRange(const PrintChoice& choice, int current, int* first, int* last);

// ---- the margin dialog's fields (control ids 8501 to 8510, 30033)
struct PageDlgFields {
  bool usePrinter = false;
  int format = 0;                  // 0 user defined, 1..5 the paper table
  std::string width, height;       // cm, of the portrait sheet
  int orientation = 1;             // 1 portrait, 2 landscape
  std::string left, right, top, bottom;  // cm
  bool showMargin = false;
};
// The paper table: width and height (0.1 mm) of formats 1..5.
struct PaperFormat {
  int width, height, paperCode;
};
extern const PaperFormat kPaperFormats[5];
// The fields of a setup.
PageDlgFields PageDlgLoad(const PAGESETUP& setup);
// The width and height fields of a format (1..5).
void PageDlgFormatSize(int format, std::string* width, std::string* height);
// Writes the fields into the setup: 0, or the control id of the refused
// field (message 11148), the setup then unchanged.
int PageDlgStore(const PageDlgFields& fields, bool printerInstalled, PAGESETUP* setup);
