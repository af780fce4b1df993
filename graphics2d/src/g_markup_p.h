// The label markup lexer shared by text drawing, measuring and field
// extraction: one process-wide state, one text at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"
#include "duv2a/duv2a_export.h"

// Token kinds.
enum : int {
  G_TOK_END = 0,
  G_TOK_TEXT = 1,
  G_TOK_LINE = 2,
  G_TOK_SPACE = 3,
  G_TOK_MARKER = 4,
  G_TOK_SUP_START = 5,
  G_TOK_SUP_END = 6,
  G_TOK_SUB_START = 7,
  G_TOK_SUB_END = 8,
  G_TOK_SYM_START = 9,
  G_TOK_SYM_END = 10,
  G_TOK_ARROW = 11,
  G_TOK_TAB = 12,
  G_TOK_GROUP_START = 13,
  G_TOK_GROUP_END = 14,
  G_TOK_FIELD = 15,
  G_TOK_FIELD_END = 16,
  G_TOK_HATCHBOX = 17
};

// Depth of the group stack.
constexpr int G_LEX_STACK = 128;

// The values of the last graphic item.
struct G_LEXITEM {
  double length;        // line or arrow length, space, tab position, box width (page units)
  int32_t lineStyle;    // line sample and arrow
  int32_t lineWidth;
  uint32_t lineColor;
  int32_t arrowType;    // 0 start head, 1 end head, 2 both
  double headLength;    // page units
  double headWidth;
  G_MARKERSTYLE marker;
  // Hatched box: the hatch record's fields, then fill and frame.
  uint8_t hatchFlags;
  uint8_t hatchSpare;
  int16_t hatchSpacing;  // logical units
  int16_t hatchOffset;
  uint8_t hatchLineWidth;
  uint32_t hatchColor;
  uint32_t fillColor;
  int32_t fillFlag;
  uint32_t frameColor;
};

// Starts lexing a text (null is the empty text): copies it, resets the read
// position, the symbol state and the group stack. false when the buffers
// cannot be had (nothing is lexed then).
DUV2A_API bool g_lex_start(const char* text, bool singleChar);
// The next token of the drawing lexer.
DUV2A_API int g_lex_next();
// The next token of the field-extraction lexer.
DUV2A_API int g_lex_next_field();
// The text of the last token (zero-terminated) and its length in bytes.
DUV2A_API const char* g_lex_token();
DUV2A_API size_t g_lex_token_len();
// The values of the last graphic item.
DUV2A_API const G_LEXITEM& g_lex_item();
// Group stack depth (for tests).
DUV2A_API int g_lex_depth();

// A text split by the field-extraction lexer: each token a piece with its
// text and kind (1 plain text, 2 field reference as "name#:->#{args}", any
// other token the kind of the piece before it, 0 for a first piece). false
// when the lexer cannot take the text.
struct G_TEXTPIECE {
  std::string text;
  int kind;
};
DUV2A_API bool g_parse_fields(const char* text, std::vector<G_TEXTPIECE>* pieces);
