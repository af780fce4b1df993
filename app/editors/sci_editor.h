// The script editor's text control: a QScintilla control set up for
// Quillet (lexer, keywords, styles, margins, markers, folding), the moving
// of whole files in and out of it in 128 KB pieces (UTF-8 or Windows-1252
// on disk, each file saved as it was read; UTF-8 inside), folding all, and
// printing page by page.
#pragma once
#include <Qsci/qsciscintilla.h>

#include <functional>
#include <string>
#include <vector>

class CQuilletLexer;
class QPainter;
class QPrinter;

// Marker numbers of the symbol margin.
enum : int { SCI_MARKER_BREAKPOINT = 0, SCI_MARKER_CURRENT = 1 };

// The codes the script editor hands its view: the editing component's
// notifications, and the keys of the editor's key table, which a script's
// "OnEditKeyDown" gets as they stand.
enum SciEditorCode : int {
  kSciSavePointReached = 2002,
  kSciSavePointLeft = 2003,
  kSciUpdateUi = 2007,
  kSciShowCaretPosition = 2008,  // the view's own: the status after an update
  kSciMarginClick = 2010,
  kSciSavePointRestored = 2014,  // a second save-point code of the component
  kSciKeyF2 = 2031,
  kSciKeyF3 = 2032,
  kSciKeyF7 = 2036,
  kSciKeyF9 = 2038,
  kSciKeyCtrlF9 = 2040,
  kSciKeyShiftF2 = 2042,  // Shift+F3 to Shift+F6 follow
  kSciKeyShiftF3 = 2043,
  kSciKeyShiftF4 = 2044,
  kSciKeyShiftF5 = 2045,
  kSciKeyShiftF6 = 2046,
  kSciKeyEscape = 2047,
};

class CSciEditor : public QsciScintilla {
 public:
  // The size of the one buffer files move through.
  static constexpr size_t kPiece = 0x20000;

  explicit CSciEditor(QWidget* parent = nullptr);
  ~CSciEditor() override;

  // Sends a Scintilla message straight to the control.
  long Send(unsigned message, unsigned long wParam = 0, long lParam = 0) const {
    return SendScintilla(message, wParam, lParam);
  }
  // The creation's part: margin 1 hidden until SetupMargins.
  void Create();
  void SetupMargins();
  void SetupLexer();
  CQuilletLexer* Lexer() const { return m_lexer; }

  // Files, every byte round-tripping. A file that is well-formed UTF-8
  // (plain ASCII included; a byte-order mark is skipped) is read as UTF-8,
  // any other as Windows-1252. LoadText replaces the text, sets the
  // line-end mode from the file's first line end (LF when it has none),
  // marks the save point at the caret 0 and empties the undo history;
  // ReloadText the same keeping the caret. False with *error the system's
  // reason when the file cannot be read; the text is unchanged.
  bool LoadText(const std::string& path, std::string* error);
  bool ReloadText(const std::string& path, std::string* error);
  // Writes the text in the encoding its file was read in (a new text as
  // UTF-8; a byte-order mark that was there is written again) through a
  // temporary file renamed over the target (a link stays a link). False,
  // the old file kept, with *error: the system's reason, or (with *badLine
  // the line from 1) a character a Windows-1252 file has no byte for. The
  // save point is set on success only.
  bool SaveText(const std::string& path, std::string* error, int* badLine);
  // How the text's file is stored: UTF-8 (else Windows-1252), and whether
  // it begins with a byte-order mark.
  bool FileIsUtf8() const { return m_fileUtf8; }
  bool FileHasByteOrderMark() const { return m_fileMark; }
  // Pieces read by the last load.
  int LastLoadPieces() const { return m_loadPieces; }
  // Text conversion: every Windows-1252 byte to UTF-8; UTF-8 back, false at
  // the first character without a byte (*bad its offset in the input).
  static void Cp1252ToUtf8(const char* in, size_t n, std::string* out);
  static bool Utf8ToCp1252(const char* in, size_t n, std::string* out, size_t* bad);

  // Characters and bytes: positions seen by scripts count characters.
  long CharPos(long bytePos) const;
  long BytePos(long charPos) const;
  // The line under a point of the control, from 1.
  int LineFromPoint(const QPoint& point) const;
  // The caret's line, from 1.
  int GetCaretLine() const;

  // Markers: breakpoints (0, red circle) and the debugger's line (1, arrow).
  bool HasMarker(int line, int marker) const;
  void SetMarker(int line, int marker, bool on);
  void DeleteAllMarkers(int marker);
  // The first line (from 1) carrying the marker, 0 when none does.
  int FirstMarkedLine(int marker) const;
  void ToggleBreakpointMarker(int line) { SetMarker(line, SCI_MARKER_BREAKPOINT, !HasMarker(line, SCI_MARKER_BREAKPOINT)); }
  void DeleteAllBreakpointMarkers() { DeleteAllMarkers(SCI_MARKER_BREAKPOINT); }

  // Folding all: toggles (by the first header's state) or sets.
  void ToggleAllFolds();
  void SetAllFolds(bool expand);
  void ExpandFold(int* line, bool show, bool force, int visibleLevels, int level);

  void SetReadOnly(bool flag) { Send(SCI_SETREADONLY, flag ? 1 : 0); }
  bool IsReadOnly() const { return Send(SCI_GETREADONLY) != 0; }
  void GetSelection(long* start, long* end) const;
  bool HasSelection() const { return Send(SCI_GETCURRENTPOS) != Send(SCI_GETANCHOR); }

  // Printing: pages of the range (the selection when asked), measured with
  // wrapping on; each page drawn from its start; wrapping off at the end.
  // The page is the printable area in the painter's device units.
  int Paginate(QPainter* painter, const QRect& page, bool selectionOnly);
  void PrintPage(QPainter* painter, const QRect& page, int index);
  void EndPrinting();
  int PageCount() const { return int(m_pageStarts.size()); }

  // The keys of the view's key table reach this with their code (kSciKeyF2
  // to kSciKeyEscape); the context menu with its global position.
  std::function<void(int code)> onKeyCode;
  std::function<void(const QPoint& global)> onContextMenu;
  // The key table: the code of a key with modifiers, 0 for other keys.
  static int KeyCode(int key, Qt::KeyboardModifiers modifiers);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool ReadInto(const std::string& path, std::string* error);
  // While one lives, the control reports no modifications and paints
  // nothing; the text is repainted when it goes.
  class Quiet {
   public:
    explicit Quiet(CSciEditor* editor);
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    CSciEditor* m_editor;
    long m_mask = 0;
    bool m_updates = true;
  };
  CQuilletLexer* m_lexer = nullptr;
  std::vector<long> m_pageStarts;
  long m_printEnd = 0;
  int m_loadPieces = 0;
  bool m_fileUtf8 = true;
  bool m_fileMark = false;
};
