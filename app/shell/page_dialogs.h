// The dialogs of the page commands: rename page (template 1020), move page
// (225), margin setup (127), the document properties sheet, and the
// printer's print and print-setup dialogs; CPageCommandDialogs answers the
// page commands with them, and RunPageCommand runs a command on the active
// page document.
#pragma once
#include <QDialog>

#include <string>
#include <vector>

#include "dialogs/dialog_bases.h"
#include "page_commands.h"
#include "zd_doc/summary_info.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QRadioButton;

// The control id of "Rename Page".
enum RenamePageDlgControl : int { kRenamePageName = 30088 };

class CRenamePageDlg : public CModalDialog1 {
 public:
  CRenamePageDlg(CZdxDoc* doc, const std::string& name, QWidget* parent = nullptr);
  // OK: the name must pass the document's page-name rule, else message
  // 7819 and the dialog stays.
  void accept() override;
  std::string m_name;

 private:
  CZdxDoc* m_doc;
  QLineEdit* m_edit;
};

// The control id of "Move Page".
enum MovePageDlgControl : int { kMovePageList = 2150 };

class CMovePageDlg : public CModalDialog1 {
 public:
  CMovePageDlg(const std::vector<std::string>& entries, QWidget* parent = nullptr);
  // OK: the selected entry (-1 when none).
  void accept() override;
  QListWidget* List() const { return m_list; }
  int m_index = -1;

 private:
  QListWidget* m_list;
};

// The control ids of the margin setup.
enum PageSetupDlgControl : int {
  kPageUsePrinter = 8501,
  kPageFormat = 8502,
  kPageHeight = 8503,
  kPageWidth = 8504,
  kPagePortrait = 8505,
  kPageLandscape = 8506,
  kPageLeft = 8507,
  kPageRight = 8508,
  kPageTop = 8509,
  kPageBottom = 8510,
  kPageShowMargin = 30033,
};

class CPageDlg : public CModalDialog1 {
 public:
  CPageDlg(const PAGESETUP& setup, bool printerInstalled, QWidget* parent = nullptr);
  // OK: the fields into the setup; a refused field shows message 11148
  // and takes the focus, the dialog stays.
  void accept() override;
  void OnFormatChanged(int index);
  PageDlgFields Fields() const;
  PAGESETUP m_setup;

 private:
  void UpdateEnabling();
  bool m_printer;
  bool m_writing = false;
  QCheckBox* m_usePrinter;
  QComboBox* m_format;
  QLineEdit *m_width, *m_height, *m_left, *m_right, *m_top, *m_bottom;
  QRadioButton *m_portrait, *m_landscape;
  QCheckBox* m_showMargin;
};

// The control ids of "Document Properties": the six fields of the summary
// page and the application's name, then the texts of the statistics page.
enum DocPropertiesDlgControl : int {
  kDocAuthor = 204,
  kDocKeywords = 206,
  kDocComments = 207,
  kDocTitle = 208,
  kDocSubject = 209,
  kDocTemplate = 210,
  kDocLastSavedBy = 211,
  kDocRevision = 212,
  kDocEditingTime = 213,
  kDocLastPrinted = 214,
  kDocCreated = 215,
  kDocLastSaved = 216,
  kDocPages = 217,
  kDocApplication = 220,
};

// "Document Properties": the summary page (title, subject, author,
// keywords, comments, template; the application name shown) and the
// statistics page. OK writes the six texts back into the information.
class CDocPropertiesDlg : public QDialog {
 public:
  CDocPropertiesDlg(const CSummaryInfo& info, QWidget* parent = nullptr);
  void accept() override;
  CSummaryInfo m_info;
  // The field of a control id (kDocAuthor, kDocKeywords to kDocTemplate) or
  // the text (kDocLastSavedBy to kDocPages, kDocApplication), for tests.
  QLineEdit* Field(int id) const;
  QLabel* Text(int id) const;
};

// The desktop's answers: the dialogs above, the printer's dialogs over the
// application's printer, message boxes, the interpreter.
class CPageCommandDialogs : public PageCommandUi {
 public:
  explicit CPageCommandDialogs(QWidget* parent) : m_parent(parent) {}
  bool RenamePage(CZdxDoc* doc, std::string* name) override;
  bool MovePage(const std::vector<std::string>& entries, int* index) override;
  bool PageMargin(PAGESETUP* setup, bool printerInstalled) override;
  bool DocumentProperties(CSummaryInfo* info) override;
  bool PrintSetup(PAGESETUP* setup) override;
  bool Print(PrintChoice* choice) override;
  int PrintPages(CZdxDoc* doc, int first, int last) override;
  bool AskYesNo(const std::string& text) override;
  void Message(const std::string& text) override;

 private:
  QWidget* m_parent;
};

// The printer takes the page's paper and orientation.
void SetPrinterPaper(QPrinter* printer, const PAGESETUP& setup);
// The printer's paper, orientation and printable area as a page setup
// (the other fields from `base`).
PAGESETUP PrinterPaper(QPrinter* printer, const PAGESETUP& base);

// A page command on the active page document with the desktop's dialogs;
// the frame then shows the result. False when there is no page document
// or the command is disabled.
bool RunPageCommand(int id);
