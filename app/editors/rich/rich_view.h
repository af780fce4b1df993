// The text editor's view: a QTextEdit with the editor's two modes (plain
// text: one Courier New format for the whole text, tab stops every n x 2.5
// mm, no wrap; rich text: Times New Roman, wrap to the printer page), the
// rich-edit counting rules (a position per character and one per paragraph
// end; lines are laid-out lines while wrapping, else paragraphs), the
// format bar exchange, its commands, page setup and printing.
#pragma once
#include <QTextEdit>

#include <ctime>
#include <string>

#include "header_footer.h"

class CRichDoc;
class QPagedPaintDevice;
class QPrinter;

// A character format of the format bar exchange.
struct RichCharFormat {
  std::string face;
  int twips = 200;
  bool bold = false, italic = false, underline = false, strike = false;
  bool fixedPitch = false;
  bool hasFace = true, hasSize = true;
};

class CRichView : public QTextEdit {
 public:
  explicit CRichView(CRichDoc* doc, QWidget* parent = nullptr);
  ~CRichView() override;
  CRichDoc* GetDocument() const { return m_doc; }

  // 1 plain text, 2 rich text.
  void SetMode(int mode);
  int Mode() const { return m_mode; }
  void ApplyDefaultFormat(bool rich);
  int SetWordWrap(bool on);
  bool WordWrap() const { return m_wrap; }
  void SetTabWidth(int width);
  // Shows another document (read without a view, which is much faster); the
  // view owns it from now on.
  void ReplaceDocument(QTextDocument* text);
  int TabWidth() const { return m_tabWidth; }

  // Rich-edit counting.
  int LineCount() const;
  int LineFromChar(int pos) const;
  int LineIndex(int line) const;  // -1 beyond the last line
  int LineLength(int pos) const;
  QString LineText(int line) const;
  int TextLength() const;

  // The format bar: the selection's format, and setting one (plain text:
  // the whole text and the default first).
  RichCharFormat SelectionFormat() const;
  void SetFormatFromBar(const RichCharFormat& f);
  void SetSelectionColor(unsigned colorRef);
  // 1 when handled; enabled and checked state of a command.
  int OnCommand(int id);
  bool CommandEnabled(int id) const;
  bool CommandChecked(int id) const;

  // Page margins (twips) and the page.
  PageTwips m_page;
  // Page setup shows margins in hundredths of millimetres rounded to tenths
  // of a millimetre (halves away from zero) and stores what it gets back,
  // rounded the same way, as twips.
  static int MarginHmm(int twips);
  static int MarginTwipsFromMm(double mm);
  void OnPageSetup();
  // Prints the document on the device (header and footer for plain text,
  // margin guides in a preview of rich text); the number of pages.
  int PrintTo(QPagedPaintDevice* device, bool preview, int fromPage = 1, int toPage = 0);
  // Prints on the application's printer, through the print dialog unless
  // direct. False when the job could not start: the reason goes to the
  // event log, and, when asked, into a box.
  bool OnFilePrint(bool direct, bool box = true);
  void OnFilePrintPreview();
  bool m_printDirect = false;
  // The times header and footer show, chosen when a print job begins.
  std::time_t m_headerTime = 0, m_footerTime = 0;
  // Pages of the text on the device and the 1-based page holding a position.
  int PageOfPosition(QPagedPaintDevice* device, int pos);
  // What the next beep would be (tests count them).
  static int s_beeps;
  // The longest text (0: no limit); typing and pasting beyond it beep.
  int m_maxLength = 0;
  // Whether the clipboard offers what a paste in this mode may take.
  bool CanPasteNow() const;

  // The frame became active (the format bar comes to this view with its
  // mode, the status bar shows the path) or inactive (the bar goes back to
  // the main frame with mode 0); either way no page is active, so the
  // diagram box is emptied.
  void OnActivateView(bool activate);
  // A box of the format bar has the focus (its notices set and clear it).
  void SetFormatBarFocus(bool on) { m_formatBarFocus = on; }
  bool FormatBarFocus() const { return m_formatBarFocus; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void InsertParagraph();
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Beep();
  void ShowLine(int line);
  void ApplyWrap();
  // Rich text: the default tab stops every half inch, as the ruler marks
  // them (plain text keeps the stops of its tab width).
  void ApplyDefaultTabStops();
  void OnTextChanged();
  CRichDoc* m_doc;
  int m_mode = 2;
  bool m_wrap = true;
  int m_tabWidth = 4;
  bool m_formatBarFocus = false;
};
