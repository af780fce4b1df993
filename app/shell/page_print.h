// Printing pages of a page document through their views: dialog jobs with
// the progress dialog (template 30722) and Cancel, direct jobs of scripts,
// print to file as PDF (written as every file replaced whole: beside the
// target and renamed over it at the end, so an aborted or failed job leaves
// the file as it was), and print preview.
#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class CZdFrame;
class CZdxViewWnd;
class GdiPrinterDC;
class QLabel;
class QPrinter;
struct x_atomic_file;

// A job's (and a PDF's) title from the document's title: a saved
// document's title is its path, of which the file name names the job.
std::string PrintJobTitle(const std::string& title);

// The file a print to PDF proposes: the document's folder and name with
// ".pdf" in place of its extension; an unsaved document (no path) goes to
// the home folder under its title.
std::string ProposedPdfPath(const std::string& docPath, const std::string& title, const std::string& home);

// The control ids of the printing progress dialog: the four texts it
// shows, in the language library's template and when built here.
enum PrintingDlgControl : int {
  kPrintingDocument = 201,
  kPrintingPrinter = 202,
  kPrintingPort = 203,
  kPrintingPage = 204,
};

// The modeless progress dialog: "Printing" document "on the" printer, the
// port text, the page text and Cancel.
class CPrintingDialog : public QDialog {
 public:
  explicit CPrintingDialog(QWidget* parent);
  void SetItemText(int item, const std::string& text);
  std::string ItemText(int item) const;
  // Cancel: sets the user-abort flag and closes.
  void OnCancel();

 protected:
  void reject() override { OnCancel(); }

 private:
  QLabel* m_items[4] = {};
};

// The progress dialog of the running dialog job, or null.
CPrintingDialog* CurrentPrintingDialog();
// Pumps pending events; false when the user cancelled.
bool PrintAbortCheck();
bool UserAbort();

// One print job on a printer the caller owns.
class CPagePrintJob {
 public:
  explicit CPagePrintJob(QPrinter* printer);
  ~CPagePrintJob();

  // Dialog job. `toFile` non-empty: print to that file (PDF). False when the
  // job cannot start (message 61702).
  bool StartPrinting(CZdxViewWnd* view, const std::string& toFile);
  // Page n (1-based) of the job through the page's view; false stops.
  bool PrintPage(CZdxViewWnd* view, int n);
  // Ends (or with `abort` drops) the job; true when not aborted and its
  // file, when it prints to one, took its name.
  bool EndPrinting(CZdxViewWnd* view, bool abort);

  // Direct job of a script: the title cut to 31 characters names it.
  bool StartPrintDoc(CZdxViewWnd* view, const char* toFile);
  bool PrintPageDirect(CZdxViewWnd* view);
  bool EndPrintDoc(CZdxViewWnd* view);

  CPrintingDialog* Dialog() const { return m_dialog; }
  // Called after each page of a dialog job (tests press Cancel here).
  std::function<void(int n)> afterPage;

 private:
  // Sets the printer's orientation and paper to the view's page.
  void AdaptToPage(CZdxViewWnd* view, bool paper);
  void DrawPage(CZdxViewWnd* view);
  bool Begin(CZdxViewWnd* view, const std::string& toFile, const std::string& title);
  // Ends the job; true when it ran to the end and its file (if any) holds it.
  bool Finish(bool abort);
  // The file of a print to file: given its name (`keep`) or dropped; the
  // printer gets back the output it had. False when dropped or not named.
  bool EndFile(bool keep);

  QPrinter* m_printer;
  std::unique_ptr<GdiPrinterDC> m_dc;
  CPrintingDialog* m_dialog = nullptr;
  x_atomic_file* m_file = nullptr;
  QString m_savedName;
  int m_savedFormat = 0;
  int m_pages = 0;
};

// The document's printing of pages first..last (1-based, inclusive) in the
// frame: each page is shown and printed through its own view, and the page
// current before is shown again. `direct` runs a script's job (no progress
// dialog). The number of pages printed; 0 when the job failed or was
// cancelled.
// `afterPage` runs after each printed page (tests press Cancel there).
int PrintFramePages(CZdFrame* frame, QPrinter* printer, int first, int last, const std::string& toFile,
                    bool direct, std::function<void(int)> afterPage = nullptr);
// Print preview over all pages, starting at the current one; afterwards the
// page current before is shown again, fitted.
void PrintPreview(CZdFrame* frame, QPrinter* printer);
