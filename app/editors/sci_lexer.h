// The Quillet lexer of the script editor: colours the text by the
// interpreter's token rules and gives the fold levels (braces, comment
// blocks, /* */ comments), for QScintilla as a container lexer.
#pragma once
#include <Qsci/qscilexercustom.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Style numbers of the script editor.
enum : int {
  SCE_VN_DEFAULT = 0,
  SCE_VN_COMMENT = 1,      // /* ... */
  SCE_VN_COMMENTLINE = 2,  // // ...
  SCE_VN_NUMBER = 4,
  SCE_VN_KEYWORD = 5,
  SCE_VN_STRING = 6,
  SCE_VN_PREPROCESSOR = 7,  // #define lines
  SCE_VN_OPERATOR = 10,
  SCE_VN_IDENTIFIER = 11,
  SCE_VN_STRINGEOL = 12,  // a plain string the line ends in
};

// Fold levels as Scintilla keeps them.
enum : int { VN_FOLD_BASE = 1024, VN_FOLD_WHITE = 0x1000, VN_FOLD_HEADER = 0x2000, VN_FOLD_NUMBER = 0x0FFF };

// The lexer state at a line end, kept as the line's state: what is still
// open (mode) and the brace depth.
struct QuilletLineState {
  enum Mode : int { NONE = 0, BLOCK_COMMENT = 1, LONG_STRING = 2, MULTI_STRING = 3, RAW_STRING = 4 };
  int mode = NONE;
  int depth = 0;
  int Pack() const { return mode | (depth << 4); }
  static QuilletLineState Unpack(int v) { return QuilletLineState{v & 15, v >> 4}; }
};

// Styles one line of UTF-8 text (without its line end, n bytes) from the
// state at the previous line's end: fills styles[0..n), returns the state
// at this line's end. Pure, so that the rules are tested without a control.
QuilletLineState StyleQuilletLine(const char* text, size_t n, QuilletLineState in, unsigned char* styles);
// Whether the line (without its line end) starts with "//" after blanks.
bool IsQuilletCommentLine(const char* text, size_t n);

class CQuilletLexer : public QsciLexerCustom {
 public:
  explicit CQuilletLexer(QObject* parent = nullptr);
  const char* language() const override { return "Quillet"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  const char* keywords(int set) const override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;
  bool defaultEolFill(int style) const override;
  const char* wordCharacters() const override;
  // Keyword list 0 as SCI_SETKEYWORDS gave it (space-separated).
  void SetKeywordList(const std::string& words);
  static bool IsKeyword(const char* word, size_t n);
  // The colour of a COLORREF value (0x00BBGGRR).
  static QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

 private:
  std::string m_keywords;
};
