// The desktop's printers through QPrinterInfo and QPrinter.
#include "printers.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <memory>

#include "model/app_services.h"
#include "model/doc_page.h"
#include "main_frame.h"
#include "dialogs/print_guard.h"
#include "dialogs/shell_base.h"
#include "xlib/x_text.h"

namespace {

// Keeps one application printer and the chosen printer name, and turns what a printer reports of
// its sheet into the default page record. Lookups go through g_list where a member is set and
// through Qt's printer information otherwise. Print setup and SelectPrinter change the shared
// printer and name; the installed reader then builds the page record from the printer in
// g_readFrom or, without one, from a name. InstallPrinterServices has to run first, since the page
// model reaches the printers through its two callbacks.
PrinterList g_list;
std::function<bool(QPrinter*)> g_setupRunner;

QPrinter* g_appPrinter = nullptr;
std::string g_selected;       // the printer chosen by name or in print setup
QPrinter* g_readFrom = nullptr;  // the printer ReadPrinterDefaults was given

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Millimetres to 0.1 mm, truncated toward zero; the small bias keeps
// values such as 6.35 mm (63.4999... in binary) at their tenth.
int32_t Tenths(double mm) {
  // The bias takes the sign of the value so that both directions behave alike: 62.9999999 becomes
  // 63 and -62.9999999 becomes -63, while 63.5 still truncates to 63.
  const double v = mm * 10.0;
  return int32_t(std::trunc(v + (v >= 0 ? 1e-6 : -1e-6)));
}

bool QtSheet(const std::string& name, PrinterSheet* sheet) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(Q(name));
  if (info.isNull()) return false;
  QPrinter printer(info, QPrinter::HighResolution);
  if (!printer.isValid()) return false;
  *sheet = SheetOfPrinter(printer);
  return true;
}

}  // namespace

void SetPrinterList(PrinterList list) { g_list = std::move(list); }

std::vector<std::string> PrinterNames() {
  if (g_list.names) return g_list.names();
  std::vector<std::string> out;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(n.toStdString());
  return out;
}

std::string DefaultPrinterName() {
  if (g_list.defaultName) return g_list.defaultName();
  return QPrinterInfo::defaultPrinterName().toStdString();
}

bool PrinterSheetOf(const std::string& name, PrinterSheet* sheet) {
  // An empty name is what DefaultPrinterName gives without a default printer, so that case ends
  // here as "no such printer", before the list is asked.
  if (name.empty()) return false;
  return g_list.sheet ? g_list.sheet(name, sheet) : QtSheet(name, sheet);
}

PrinterSheet SheetOfPrinter(const QPrinter& printer) {
  PrinterSheet s;
  const QPageLayout layout = printer.pageLayout();
  const QRectF full = layout.fullRect(QPageLayout::Millimeter);
  const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
  s.paperCode = PaperCodeOf(layout.pageSize());
  s.orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
  s.paperWidth = full.width();
  s.paperHeight = full.height();
  s.printLeft = paint.left() - full.left();
  s.printTop = paint.top() - full.top();
  s.printWidth = paint.width();
  s.printHeight = paint.height();
  return s;
}

int PaperCodeOf(const QPageSize& size) { return size.isValid() ? size.windowsId() : 0; }

QPageSize PageSizeOfCode(int code, double widthMm, double heightMm) {
  // Qt maps an unknown number to Custom, and 0 or less is sent the same way, so both end in the
  // size built from the millimetres.
  const QPageSize::PageSizeId id = code > 0 ? QPageSize::id(code) : QPageSize::Custom;
  if (id != QPageSize::Custom) return QPageSize(id);
  // The sheet's sizes come in its own orientation while a page size is kept in portrait: a
  // landscape 297 x 210 becomes 210 x 297, and the orientation is set separately.
  return QPageSize(QSizeF(std::min(widthMm, heightMm), std::max(widthMm, heightMm)), QPageSize::Millimeter);
}

PAGESETUP PageDefaultsFromSheet(const PAGESETUP& old, const PrinterSheet& s) {
  PAGESETUP p = old;
  p.usePrinterSetup = 1;
  p.reserved = 1;
  p.paperSize = s.paperCode;
  p.orientation = s.orientation;
  p.printableWidth = Tenths(s.printWidth);
  p.printableHeight = Tenths(s.printHeight);
  p.paperWidth = Tenths(s.paperWidth);
  p.paperHeight = Tenths(s.paperHeight);
  // One centimetre inside the paper on every side, from the printable
  // area's corner.
  p.margin[0] = Tenths(10.0 - s.printLeft);
  p.margin[2] = Tenths(s.printWidth + s.printLeft - 10.0);
  p.margin[1] = -Tenths(s.printTop + s.printHeight - 10.0);
  // y runs upward from the printable area's top, so a position below it is negative: with printTop
  // 5 the result is -Tenths(5.0), or -50.
  p.margin[3] = -Tenths(10.0 - s.printTop);
  return p;
}

int ReadPrinterDefaults(QPrinter* printer) {
  // The page model's reader takes no printer argument, so the printer travels to it in this
  // global. It is cleared straight after, or a later read would still use this object, even one
  // already deleted.
  g_readFrom = printer;
  const int read = zdxapp::ReadPrinterDefaults();
  g_readFrom = nullptr;
  return read;
}

QPrinter* AppPrinter() {
  if (!g_appPrinter) {
    g_appPrinter = new QPrinter(QPrinter::HighResolution);
    g_appPrinter->setFullPage(true);
  }
  return g_appPrinter;
}

bool SelectPrinter(const std::string& name) {
  PrinterSheet sheet;
  if (!PrinterSheetOf(name, &sheet)) return false;
  QPrinter* p = AppPrinter();
  // A printer Qt does not know (a test's list) is kept by name only.
  if (!QPrinterInfo::printerInfo(Q(name)).isNull()) p->setPrinterName(Q(name));
  p->setPageSize(PageSizeOfCode(sheet.paperCode, sheet.paperWidth, sheet.paperHeight));
  p->setPageOrientation(sheet.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  g_selected = name;
  return true;
}

std::string SelectedPrinterName() { return g_selected; }

// Pointers handed out by AppPrinter() dangle after this; the null lets a later call create a fresh
// printer.
void ReleaseAppPrinter() {
  delete g_appPrinter;
  g_appPrinter = nullptr;
  g_selected.clear();
}

void SetPrintSetupRunner(std::function<bool(QPrinter*)> runner) { g_setupRunner = std::move(runner); }

int OnFilePrintSetup() {
  QPrinter* p = AppPrinter();
  bool ok = false;
  if (g_setupRunner) {
    ok = g_setupRunner(p);
  } else {
    // Setup only: the printer and its paper, no page range, selection or
    // print to file.
    QPrintDialog dlg(p, g_mainFrame);
    dlg.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    RefuseUnwritablePrintFile(
        &dlg, [](QWidget* owner, const std::string& text) { AppMessageBox(owner, text, MB_OK | MB_ICONWARNING); });
    dlg.setWindowTitle(QString::fromStdString(x_get_text("korvane", "Print Setup")));
    ok = dlg.exec() == QDialog::Accepted;
  }
  if (!ok) return 0;
  g_selected = p->printerName().toStdString();
  // Passing the printer object, not its name, makes the record follow the paper and orientation
  // picked in the dialog; a lookup by name would ask for the named printer's own sheet.
  ReadPrinterDefaults(p);
  return 1;
}

void InstallPrinterServices() {
  zdxapp::SetPrinterDefaultsReader([](PAGESETUP* setup) {
    PrinterSheet sheet;
    if (g_readFrom) {
      if (!g_readFrom->isValid()) return false;
      sheet = SheetOfPrinter(*g_readFrom);
    } else if (!PrinterSheetOf(g_selected.empty() ? DefaultPrinterName() : g_selected, &sheet)) {
      return false;
    }
    *setup = PageDefaultsFromSheet(*setup, sheet);
    return true;
  });
  zdxapp::SetPrinterOpener([](const std::string& name, const std::string& title, std::string*) -> QPagedPaintDevice* {
    const QPrinterInfo info = QPrinterInfo::printerInfo(Q(name));
    if (info.isNull()) return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (!printer->isValid()) return nullptr;
    printer->setFullPage(true);
    printer->setDocName(Q(title));
    // release() gives up ownership, so whoever receives the pointer has to delete it.
    return printer.release();
  });
}
