// The desktop's printers (CUPS's, through QPrinterInfo): the list and the
// default printer, the application's printer kept by name with its page
// layout, the default page setup read from a printer, the print-setup
// command, and the opener of scripts' print jobs on a named printer.
#pragma once
#include <functional>
#include <string>
#include <vector>

class QPageSize;
class QPrinter;
struct PAGESETUP;

// What a printer reports of its sheet, in millimetres, in the sheet's
// orientation: the whole paper and the printable area within it.
struct PrinterSheet {
  int paperCode = 9;    // a DMPAPER number (9 A4, 1 Letter, ...)
  int orientation = 1;  // 1 portrait, 2 landscape
  double paperWidth = 210, paperHeight = 297;
  double printLeft = 0, printTop = 0, printWidth = 210, printHeight = 297;
};

// Where the printers come from. An empty member takes QPrinterInfo's
// (tests set a list of their own).
struct PrinterList {
  std::function<std::vector<std::string>()> names;
  std::function<std::string()> defaultName;             // "" without one
  std::function<bool(const std::string&, PrinterSheet*)> sheet;  // false: no such printer
};
void SetPrinterList(PrinterList list);
std::vector<std::string> PrinterNames();
std::string DefaultPrinterName();
bool PrinterSheetOf(const std::string& name, PrinterSheet* sheet);
// The sheet of a printer object as it is set up now.
PrinterSheet SheetOfPrinter(const QPrinter& printer);

// The DMPAPER number of a Qt page size (0 for a size Windows has no
// number for), and the page size of a number (a custom size of the given
// portrait millimetres for 0 and unknown numbers).
int PaperCodeOf(const QPageSize& size);
QPageSize PageSizeOfCode(int code, double widthMm, double heightMm);

// The default page record from a sheet: the paper code and orientation, the
// paper and printable sizes, and the drawing area one centimetre inside the
// paper, measured from the printable area's origin (0.1 mm, y upward,
// truncated toward zero). Values 1 and 6 come from `old`; 2 and 5 become 1.
PAGESETUP PageDefaultsFromSheet(const PAGESETUP& old, const PrinterSheet& sheet);

// `CZdxApp::ReadPrinterDefaults`: fills the default page record from the
// printer (null: the application's printer, else the default printer) and
// sets the printer-available flag; 0 and nothing changed without one.
int ReadPrinterDefaults(QPrinter* printer);

// The application's printer: the one that print setup, printing and
// preview use. `SelectPrinter` makes the named printer it (set 26); false
// and nothing changed when there is no such printer.
QPrinter* AppPrinter();
bool SelectPrinter(const std::string& name);
std::string SelectedPrinterName();
// Shut-down: forgets the application's printer and the chosen name.
void ReleaseAppPrinter();

// Command 57606: the page setup dialog over the application's printer;
// after OK the default page record is read from it. 1 after OK, 0 after
// Cancel. The runner shows the dialog (tests answer for it).
int OnFilePrintSetup();
void SetPrintSetupRunner(std::function<bool(QPrinter*)> runner);

// Installs the printers into the page model's services: the reader of the
// default page record and the opener of scripts' print jobs.
void InstallPrinterServices();
