// The page document's commands and the margin dialog's field rules.
#include "page_commands.h"

#include <clocale>
#include <cmath>
#include <cstdio>

#include "dialogs/dialog_bases.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "page_window.h"
#include "model/app_services.h"
#include "model/shell_services.h"
#include "dialogs/shell_base.h"
#include "zd_doc/zd_doc.h"
#include "zdx_app.h"

// ---- the headless answers ----------------------------------------------------------

bool PageCommandUi::RenamePage(CZdxDoc*, std::string*) { return false; }
bool PageCommandUi::MovePage(const std::vector<std::string>&, int*) { return false; }
bool PageCommandUi::PageMargin(PAGESETUP*, bool) { return false; }
bool PageCommandUi::DocumentProperties(CSummaryInfo*) { return false; }
bool PageCommandUi::PrintSetup(PAGESETUP*) { return false; }
bool PageCommandUi::Print(PrintChoice*) { return false; }
int PageCommandUi::PrintPages(CZdxDoc*, int, int) { return 0; }
bool PageCommandUi::AskYesNo(const std::string& text) { return zdxapp::AskYesNo(text); }
void PageCommandUi::Message(const std::string& text) { ShowMessage(text); }

bool PageCommandUi::RunScriptFunction(const char* name) {
  ScriptContext* ctx = GetInterpreter();
  if (!ctx) return false;
  Datum* result = nullptr;
  CallInfo ci{0, 0, 1, ctx};
  if (!vn_ExecuteFunction_2(ctx, name, nullptr, &result, &ci)) return false;
  ql_FreeArgs(nullptr, result, &ci);
  return true;
}

// ---- commands ----------------------------------------------------------------------

namespace {

// The page takes a changed setup: laid out again, marked modified, the view
// sized to the printable area.
void ApplySetup(CZdxDoc* doc, CDocPage* page, CZdxViewWnd* view) {
  page->Layout();
  page->SetModifiedFlag(1);
  doc->SetModifiedFlag(1);
  if (view) view->SetPageSize(page->Setup().printableWidth, page->Setup().printableHeight);
}

void OnRename(CZdxDoc* doc, PageCommandUi& ui) {
  CDocPage* page = doc->GetCurrentPage();
  if (!page) return;
  std::string name = doc->GetPageName(page);
  if (!ui.RenamePage(doc, &name)) return;
  // The dialog checked the name; a name it let through that the document
  // still refuses is reported the same way.
  if (!doc->RenamePage(page, name)) ui.Message(LoadResString(IDS_INVALID_PAGE_NAME));
}

void OnDelete(CZdxDoc* doc, PageCommandUi& ui) {
  CDocPage* page = doc->GetCurrentPage();
  if (!page) return;
  if (doc->GetPageCount() < 2) {
    ui.Message(LoadResString(IDS_LAST_PAGE));
    return;
  }
  if (!ui.AskYesNo(LoadResString(IDS_DELETE_PAGE))) return;
  doc->DeletePage(page);
}

void OnMove(CZdxDoc* doc, PageCommandUi& ui) {
  CDocPage* page = doc->GetCurrentPage();
  const int from = doc->GetPageIndex(page);
  if (from < 0) return;
  doc->UpdatePageTabs(false);
  std::vector<std::string> entries = doc->TabTexts();
  entries.push_back(LoadResString(IDS_MOVE_TO_END));
  int index = -1;
  if (!ui.MovePage(entries, &index) || index < 0 || index >= int(entries.size())) return;
  // In front of the chosen page; the last entry is the end.
  doc->MovePage(from, index);
}

void OnNeighbour(CZdxDoc* doc, int step) {
  const int at = doc->SelectedTab() + step;
  if (at >= 0 && at < doc->GetPageCount()) doc->ShowPage(at);
}

void OnProperties(CZdxDoc* doc, PageCommandUi& ui) {
  CSummaryInfo info = doc->Summary();
  info.SetNumPages(doc->GetPageCount());
  doc->Summary().SetNumPages(doc->GetPageCount());
  if (!ui.DocumentProperties(&info)) return;
  static const uint32_t kEdited[] = {PID_TITLE, PID_SUBJECT, PID_AUTHOR, PID_KEYWORDS, PID_COMMENTS, PID_TEMPLATE};
  for (uint32_t id : kEdited) doc->Summary().SetString(id, info.GetString(id));
  doc->SetModifiedFlag(1);
}

void OnPageMargin(CZdxDoc* doc, PageCommandUi& ui, CZdxViewWnd* view) {
  CDocPage* page = doc->GetCurrentPage();
  if (!page) return;
  PAGESETUP copy = page->Setup();
  if (!ui.PageMargin(&copy, zdxapp::PrinterAvailable())) return;
  page->Setup() = copy;
  if (copy.usePrinterSetup == 0) zdxapp::SetPageDefaults(copy);
  page->SetMarginFrameVisible(copy.flags & 1);
  ApplySetup(doc, page, view);
}

// The default drawing area of a paper: one centimetre inside the paper on
// every side, measured from the printable area's top left corner (the
// printable area centred on the paper, as the page places it). A paper too
// small for that keeps the whole paper. It follows the paper, so a turn to
// landscape turns the area with it and a turn back restores it.
void DrawingAreaOfPaper(PAGESETUP* s) {
  const int ox = (s->paperWidth - s->printableWidth) / 2, oy = (s->paperHeight - s->printableHeight) / 2;
  const int inset = s->paperWidth > 200 && s->paperHeight > 200 ? 100 : 0;
  s->margin[0] = inset - ox;
  s->margin[1] = -(oy + s->printableHeight - inset);
  s->margin[2] = s->printableWidth + ox - inset;
  s->margin[3] = -(inset - oy);
}

void OnPrintSetup(CZdxDoc* doc, PageCommandUi& ui, CZdxViewWnd* view) {
  CDocPage* page = doc->GetCurrentPage();
  if (!page) return;
  PAGESETUP chosen = page->Setup();
  if (!ui.PrintSetup(&chosen)) return;
  // The chosen printer's paper becomes the default setup, which the page
  // then takes whole.
  PAGESETUP defaults;
  zdxapp::GetPageDefaults(&defaults);
  defaults.paperSize = chosen.paperSize;
  defaults.orientation = chosen.orientation;
  defaults.paperWidth = chosen.paperWidth;
  defaults.paperHeight = chosen.paperHeight;
  defaults.printableWidth = chosen.printableWidth;
  defaults.printableHeight = chosen.printableHeight;
  // The drawing area follows the new paper; the old one would keep the
  // previous paper's shape and could reach past its edges.
  DrawingAreaOfPaper(&defaults);
  zdxapp::SetPageDefaults(defaults);
  zdxapp::GetPageDefaults(&page->Setup());
  ApplySetup(doc, page, view);
}

void OnPrint(CZdxDoc* doc, PageCommandUi& ui) {
  CDocPage* page = doc->GetCurrentPage();
  if (!page) return;
  PrintChoice choice;
  choice.maxPage = doc->GetPageCount();
  choice.to = choice.maxPage;
  choice.paper = page->Setup();
  // The caption's marks (modified, write-protected) are no part of a name.
  choice.title = doc->GetDisplayName();
  choice.path = doc->GetPathName();
  if (!ui.Print(&choice)) {
    // Printer drivers may leave their own number format behind.
    std::setlocale(LC_NUMERIC, "C");
    return;
  }
  int first = 0, last = 0;
  if (!ResolvePrintRange(choice, doc->GetPageIndex(page) + 1, &first, &last)) return;
  const uint64_t previous = doc->Summary().RecordPrintDate();
  if (ui.PrintPages(doc, first, last) <= 0) doc->Summary().SetLastPrinted(previous);
}

}  // namespace

bool IsPageCommand(int id) {
  switch (id) {
    case ID_FILE_SUMMARYINFO: case ID_PAGE_MARGIN: case ID_PAGE_NEW: case ID_PAGE_RENAME: case ID_PAGE_DELETE:
    case ID_PAGE_MOVE: case ID_PAGE_NEXT: case ID_PAGE_PREVIOUS: case ID_FILE_PRINT_SETUP: case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
      return true;
    default:
      return false;
  }
}

bool PageCommandEnabled(CZdxDoc* doc, int id) {
  if (!doc || !IsPageCommand(id)) return false;
  switch (id) {
    case ID_PAGE_MARGIN: case ID_FILE_PRINT_SETUP: case ID_PAGE_NEW: case ID_PAGE_RENAME: case ID_PAGE_DELETE:
    case ID_PAGE_MOVE:
      return !doc->IsWriteProtected();
    case ID_PAGE_NEXT:
      return !doc->m_pageSwitchLock && doc->SelectedTab() + 1 < doc->GetPageCount();
    case ID_PAGE_PREVIOUS:
      return !doc->m_pageSwitchLock && doc->SelectedTab() > 0;
    default:
      return true;
  }
}

bool OnPageCommand(CZdxDoc* doc, int id, PageCommandUi& ui, CZdxViewWnd* view) {
  if (!PageCommandEnabled(doc, id)) return false;
  switch (id) {
    case ID_PAGE_NEW: ui.RunScriptFunction("DoPageNew_Callback"); break;
    case ID_PAGE_RENAME: OnRename(doc, ui); break;
    case ID_PAGE_DELETE: OnDelete(doc, ui); break;
    case ID_PAGE_MOVE: OnMove(doc, ui); break;
    case ID_PAGE_NEXT: OnNeighbour(doc, 1); break;
    case ID_PAGE_PREVIOUS: OnNeighbour(doc, -1); break;
    case ID_FILE_SUMMARYINFO: OnProperties(doc, ui); break;
    case ID_PAGE_MARGIN: OnPageMargin(doc, ui, view); break;
    case ID_FILE_PRINT_SETUP: OnPrintSetup(doc, ui, view); break;
    case ID_FILE_PRINT: OnPrint(doc, ui); break;
    case ID_FILE_PRINT_DIRECT: {
      const uint64_t previous = doc->Summary().RecordPrintDate();
      if (ui.PrintPages(doc, 1, doc->GetPageCount()) <= 0) doc->Summary().SetLastPrinted(previous);
      break;
    }
    default: return false;
  }
  return true;
}

bool ResolvePrintRange(const PrintChoice& c, int current, int* first, int* last) {
  int a = 1, b = c.maxPage;
  if (c.range == PrintChoice::Selection) a = b = current;
  if (c.range == PrintChoice::Pages) a = c.from, b = c.to;
  a = std::max(a, 1);
  b = std::min(b, c.maxPage);
  if (a > b) return false;
  *first = a;
  *last = b;
  return true;
}

// ---- the margin dialog's fields ---------------------------------------------------

// A5, A4, A3, Letter, Legal (0.1 mm, portrait) and the printer's paper code
// of each.
const PaperFormat kPaperFormats[5] = {{1480, 2100, 11}, {2100, 2970, 9}, {2970, 4200, 8}, {2160, 2790, 1},
                                      {2160, 3560, 5}};

namespace {

std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The number in a field by the dialogs' number rule; false for text that is
// no number.
bool FieldNumber(const std::string& text, double* v) { return ReadNumberRule(text, v) == 0; }

// A margin in cm: a number from 0 to 1000 (a margin beyond the paper fails
// the paper check after); false otherwise.
bool MarginNumber(const std::string& text, double* v) { return FieldNumber(text, v) && *v >= 0 && *v <= 1000; }

// A paper side typed in cm: below 1 (or no number) 1 cm, above 100 cm 100 cm.
int32_t PaperSide(const std::string& text) {
  double v = 0;
  if (!FieldNumber(text, &v) || !(v >= 1)) return 100;
  if (v > 100) return 10000;
  return int32_t(v * 100);
}

}  // namespace

void PageDlgFormatSize(int format, std::string* width, std::string* height) {
  if (format < 1 || format > 5) return;
  *width = Fmt("%-6.2lf", kPaperFormats[format - 1].width / 100.0);
  *height = Fmt("%-6.2lf", kPaperFormats[format - 1].height / 100.0);
}

PageDlgFields PageDlgLoad(const PAGESETUP& s) {
  PageDlgFields f;
  f.usePrinter = s.usePrinterSetup != 0;
  f.orientation = s.orientation == 2 ? 2 : 1;
  // The fields show the portrait sheet, which OK turns for landscape.
  const int w = f.orientation == 2 ? s.paperHeight : s.paperWidth;
  const int h = f.orientation == 2 ? s.paperWidth : s.paperHeight;
  f.format = s.reserved >= 1 && s.reserved <= 5 ? s.reserved : 0;
  // The format shown is the one of the page's size: a stored index whose size
  // is not the page's (new pages keep 1 there) must not show its name, and
  // OK alone must never change the paper.
  if (f.format && (kPaperFormats[f.format - 1].width != w || kPaperFormats[f.format - 1].height != h)) f.format = 0;
  for (int i = 0; i < 5 && !f.format; ++i)
    if (kPaperFormats[i].width == w && kPaperFormats[i].height == h) f.format = i + 1;
  f.width = Fmt("%-6.2lf", w / 100.0);
  f.height = Fmt("%-6.2lf", h / 100.0);
  // The print area from printable-area-centred to paper coordinates.
  const int dx = (s.paperWidth - s.printableWidth) / 2, dy = (s.paperHeight - s.printableHeight) / 2;
  const int left = s.margin[0] + dx, bottom = s.margin[1] - dy, right = s.margin[2] + dx, top = s.margin[3] - dy;
  f.left = Fmt("%-6.1lf", left / 100.0);
  f.right = Fmt("%-6.1lf", (s.paperWidth - right) / 100.0);
  f.top = Fmt("%-6.1lf", -top / 100.0);
  f.bottom = Fmt("%-6.1lf", (bottom + s.paperHeight) / 100.0);
  f.showMargin = s.flags & 1;
  return f;
}

int PageDlgStore(const PageDlgFields& f, bool printerInstalled, PAGESETUP* out) {
  PAGESETUP s = *out;
  s.orientation = f.orientation == 2 ? 2 : 1;
  s.usePrinterSetup = f.usePrinter ? 1 : 0;
  if (!f.usePrinter || !printerInstalled) {
    int32_t w = PaperSide(f.width), h = PaperSide(f.height);
    if (s.orientation == 2) std::swap(w, h);
    s.paperWidth = s.printableWidth = w;
    s.paperHeight = s.printableHeight = h;
    s.reserved = f.format;
    // The printer's paper follows the format; a size of one's own is
    // custom paper.
    s.paperSize = f.format >= 1 && f.format <= 5 ? kPaperFormats[f.format - 1].paperCode : 0;
  }
  double top = 0, left = 0, right = 0, bottom = 0;
  if (!MarginNumber(f.top, &top)) return 8509;
  if (!MarginNumber(f.left, &left)) return 8507;
  if (!MarginNumber(f.right, &right)) return 8508;
  if (!MarginNumber(f.bottom, &bottom)) return 8510;
  const int32_t L = int32_t(left * 100), R = int32_t(right * 100);
  if (L + R > s.paperWidth) return R >= L ? 8508 : 8507;
  const int32_t T = int32_t(top * 100), B = int32_t(bottom * 100);
  if (T + B > s.paperHeight) return T >= B ? 8510 : 8509;
  const int dx = (s.paperWidth - s.printableWidth) / 2, dy = (s.paperHeight - s.printableHeight) / 2;
  s.margin[0] = L - dx;
  s.margin[1] = B - s.paperHeight + dy;
  s.margin[2] = s.paperWidth - R - dx;
  s.margin[3] = -T + dy;
  s.flags = (s.flags & ~1) | (f.showMargin ? 1 : 0);
  *out = s;
  return 0;
}
