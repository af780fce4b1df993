// The label markup language: superscripts, subscripts, Symbol characters,
// spaces, tab stops, inline graphic items and field references, tokenised
// for drawing and for field extraction.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "duv2a/duv2a_text.h"
#include "g_context_p.h"
#include "g_markup_p.h"
#include "xlib/x_mem.h"

namespace {

// Process-wide lexer state: labels are drawn one at a time on the
// user-interface thread.
struct LexState {
  char* in = nullptr;      // copy of the text
  size_t inCap = 0;
  size_t len = 0;
  size_t pos = 0;
  char* tok = nullptr;     // current token, zero-terminated
  size_t tokCap = 0;
  size_t tokLen = 0;
  bool single = false;     // one character per plain-text token
  int symbol = 0;          // 0 normal, 1 Symbol character next, 2 its end due
  int32_t stack[G_LEX_STACK];
  int depth = 0;
  G_LEXITEM item{};
};

LexState L;

// ---- buffers and characters ----------------------------------------------------

bool Reserve(char** buf, size_t* cap, size_t need) {
  if (*buf && *cap >= need) return true;
  void* p = x_realloc(*buf, need);
  if (!p) return false;
  *buf = static_cast<char*>(p);
  *cap = need;
  return true;
}

// A character as the rules see it: a signed byte, 0 at the end.
int Read() {
  int c = L.pos < L.len ? int(static_cast<signed char>(L.in[L.pos])) : 0;
  ++L.pos;
  return c;
}
void PutBack() {
  if (L.pos > 0) --L.pos;
}
// Only codes 0..125 have a meaning in the markup; everything else is text.
bool Examined(int c) { return c >= 0 && c <= 125; }

void TokClear() {
  L.tokLen = 0;
  L.tok[0] = 0;
}
// The token buffer holds the whole text plus room for the field marker, so
// appending never runs past it.
void TokAdd(int c) {
  if (L.tokLen + 1 >= L.tokCap) return;
  L.tok[L.tokLen++] = char(c);
  L.tok[L.tokLen] = 0;
}
void TokAdd(const char* s) {
  while (*s) TokAdd(*s++);
}

void Push(int32_t v) {
  if (L.depth >= G_LEX_STACK) {  // a full stack is emptied, the value is lost
    L.depth = 0;
    return;
  }
  L.stack[L.depth++] = v;
}
int32_t Pop() { return L.depth > 0 ? L.stack[--L.depth] + 1 : 1; }

// ---- graphic items ----------------------------------------------------------------

// Reads the item argument forms " { n , n ... }" at a position: blanks
// around braces, numbers and commas; numbers in the C locale's notation.
struct Scan {
  const char* p;
  const char* end;
  void Blanks() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
      ++p;
  }
  bool Char(char c) {
    Blanks();
    if (p >= end || *p != c) return false;
    ++p;
    return true;
  }
  // A finite real number. Infinities and NaN are refused: no length or
  // distance of a label is meaningful with them.
  bool Real(double* v) {
    Blanks();
    const char* s = p;
    bool neg = false;
    if (s < end && (*s == '+' || *s == '-')) neg = *s++ == '-';
    if (s >= end || !(std::isdigit(static_cast<unsigned char>(*s)) || *s == '.')) return false;
    double d = 0;
    auto r = std::from_chars(s, end, d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) return false;
    if (r.ec != std::errc() || !std::isfinite(d)) return false;
    *v = neg ? -d : d;
    p = r.ptr;
    return true;
  }
  // A decimal integer; values beyond 32 bits saturate.
  bool Int(int32_t* v) {
    Blanks();
    const char* s = p;
    bool neg = false;
    if (s < end && (*s == '+' || *s == '-')) neg = *s++ == '-';
    if (s >= end || !std::isdigit(static_cast<unsigned char>(*s))) return false;
    int64_t n = 0;
    while (s < end && std::isdigit(static_cast<unsigned char>(*s))) {
      if (n < (int64_t(1) << 40)) n = n * 10 + (*s - '0');
      ++s;
    }
    if (neg) n = -n;
    if (n > std::numeric_limits<int32_t>::max()) n = std::numeric_limits<int32_t>::max();
    if (n < std::numeric_limits<int32_t>::min()) n = std::numeric_limits<int32_t>::min();
    *v = int32_t(n);
    p = s;
    return true;
  }
};

// One argument of an item: a real or an integer.
enum ArgKind { REAL, INT };

// Parses "{ a , b , ... }" with the given kinds at the read position; on
// success stores the values and moves past the closing brace.
bool ParseArgs(const ArgKind* kinds, int n, double* reals, int32_t* ints) {
  Scan s{L.in + L.pos, L.in + L.len};
  if (!s.Char('{')) return false;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && !s.Char(',')) return false;
    bool ok = kinds[i] == REAL ? s.Real(&reals[i]) : s.Int(&ints[i]);
    if (!ok) return false;
  }
  if (!s.Char('}')) return false;
  L.pos = size_t(s.p - L.in);
  return true;
}

uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
  return (uint32_t(r) & 0xFF) | uint32_t(g) * 0x100u | uint32_t(b) * 0x10000u;
}

double ItemLength(double v) { return v >= 0 && v <= 40 ? v : 1.0; }
int32_t ItemWidth(int32_t w) { return w < 0 ? 1 : w; }

// Parses the item after '@' and its letter; returns its token kind, or 0
// when the arguments are malformed.
int ParseItem(int letter) {
  G_LEXITEM& it = L.item;
  double r[13] = {};
  int32_t v[13] = {};
  switch (letter) {
    case 's':
    case 't': {
      static const ArgKind k[] = {REAL};
      if (!ParseArgs(k, 1, r, v)) return 0;
      it.length = r[0];
      return letter == 's' ? G_TOK_SPACE : G_TOK_TAB;
    }
    case 'l': {
      static const ArgKind k[] = {REAL, INT, INT, INT, INT, INT};
      if (!ParseArgs(k, 6, r, v)) return 0;
      it.length = ItemLength(r[0]);
      it.lineStyle = v[1];
      it.lineWidth = ItemWidth(v[2]);
      it.lineColor = Rgb(v[3], v[4], v[5]);
      return G_TOK_LINE;
    }
    case 'a': {
      static const ArgKind k[] = {REAL, INT, INT, INT, INT, INT, INT, REAL, REAL};
      if (!ParseArgs(k, 9, r, v)) return 0;
      it.length = ItemLength(r[0]);
      it.lineStyle = v[1];
      it.lineWidth = ItemWidth(v[2]);
      it.lineColor = Rgb(v[3], v[4], v[5]);
      it.arrowType = v[6] >= 0 && v[6] <= 2 ? v[6] : 0;
      it.headLength = r[7] >= 0 && r[7] <= it.length ? r[7] : 0.3;
      it.headWidth = r[8] >= 0 && r[8] <= it.length ? r[8] : 0.2;
      return G_TOK_ARROW;
    }
    case 'm': {
      static const ArgKind k[] = {REAL, INT, INT, INT, INT, INT, INT, INT, INT};
      if (!ParseArgs(k, 9, r, v)) return 0;
      it.marker.size = r[0] < 0 ? 0.3 : r[0];
      it.marker.shape = v[1];
      it.marker.lineWidth = ItemWidth(v[2]);
      it.marker.fillColor = v[3] == 256 ? 0x010000FFu | uint32_t(v[4]) * 0x100u | uint32_t(v[5]) * 0x10000u
                                        : Rgb(v[3], v[4], v[5]);
      it.marker.lineColor = Rgb(v[6], v[7], v[8]);
      return G_TOK_MARKER;
    }
    case 'h': {
      // The four forms differ only in how many colours follow; the first
      // that fits wins.
      static const ArgKind k[] = {REAL, INT, INT, REAL, INT, INT, INT, INT, INT, INT, INT, INT, INT};
      static const int counts[] = {4, 7, 10, 13};
      int n = 0;
      for (int c : counts) {
        if (ParseArgs(k, c, r, v)) {
          n = c;
          break;
        }
      }
      if (!n) return 0;
      it.hatchFlags = uint8_t(v[1] & 0xFF);
      it.hatchSpare = uint8_t((v[1] >> 8) & 0xFF);
      it.hatchSpacing = int16_t(g_trunc(r[3] * 100));
      it.hatchOffset = 0;
      it.hatchLineWidth = uint8_t(ItemWidth(v[2]));
      it.hatchColor = 0;
      it.fillColor = 0xFFFFFF;
      it.fillFlag = 0;
      it.frameColor = 0;
      it.length = ItemLength(r[0]);
      if (n >= 7) it.hatchColor = Rgb(v[4], v[5], v[6]);
      if (n >= 10) {
        it.fillColor = Rgb(v[7], v[8], v[9]);
        it.fillFlag = 1;
      }
      if (n >= 13) it.frameColor = Rgb(v[10], v[11], v[12]);
      return G_TOK_HATCHBOX;
    }
    default:
      return 0;
  }
}

// After "@f" in the drawing lexer: drops the field's name group. false at
// the end of the text.
bool SkipFieldName() {
  int c = Read();
  if (c == 0) return false;
  if (c != '{') return true;
  for (;;) {
    c = Read();
    if (c == 0) {
      PutBack();
      return true;
    }
    if (c == '}') return true;
    if (c == '\\' && Read() == 0) PutBack();
  }
}

}  // namespace

// ---- interface ------------------------------------------------------------------------

void G_LexTextStart(void) { L.depth = 0; }

bool g_lex_start(const char* text, bool singleChar) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (!Reserve(&L.in, &L.inCap, n + 32) || !Reserve(&L.tok, &L.tokCap, n + 32)) return false;
  std::memcpy(L.in, text, n + 1);
  L.len = n;
  L.pos = 0;
  L.symbol = 0;
  L.single = singleChar;
  // A label never inherits braces left open by the one before.
  L.depth = 0;
  TokClear();
  return true;
}

const char* g_lex_token() { return L.tok ? L.tok : ""; }
size_t g_lex_token_len() { return L.tok ? L.tokLen : 0; }
const G_LEXITEM& g_lex_item() { return L.item; }
int g_lex_depth() { return L.depth; }

int g_lex_next() {
  if (!L.tok) return G_TOK_END;
  TokClear();
  if (L.symbol == 2) {
    L.symbol = 0;
    return G_TOK_SYM_END;
  }
  for (;;) {
    int c = Read();
    if (c == 0) return G_TOK_END;
    if (Examined(c)) {
      switch (c) {
        case '@': {
          int c2 = Read();
          if (c2 == 0) return G_TOK_END;
          if (c2 == 'f') {
            if (!SkipFieldName()) return G_TOK_END;
            continue;
          }
          if (std::strchr("ahlmst", c2)) {
            int kind = ParseItem(c2);
            if (kind) return kind;
            TokAdd('@');
            TokAdd(c2);
            return G_TOK_TEXT;
          }
          TokAdd(c2);
          return G_TOK_TEXT;
        }
        case '\\': {
          int c2 = Read();
          if (c2 == '@' || c2 == '\\' || c2 == '{' || c2 == '}') {
            TokAdd(c2);
            return G_TOK_TEXT;
          }
          PutBack();
          L.symbol = 1;
          return G_TOK_SYM_START;
        }
        case '^':
        case '_': {
          int kind = c == '^' ? G_TOK_SUP_START : G_TOK_SUB_START;
          if (Read() == '{') {
            Push(kind);
            return kind;
          }
          PutBack();
          TokAdd(c);
          return G_TOK_TEXT;
        }
        case '{':
          Push(G_TOK_GROUP_START);
          continue;
        case '}': {
          TokAdd('}');
          int32_t r = Pop();
          if (r == G_TOK_GROUP_END) {
            TokClear();
            continue;
          }
          if (r == G_TOK_SUP_END || r == G_TOK_SUB_END) {
            TokClear();
            return r;
          }
          return G_TOK_TEXT;  // a stray closing brace is text
        }
        default:
          break;
      }
    }
    // Plain text.
    TokAdd(c);
    if (L.symbol == 1) {
      L.symbol = 2;
      return G_TOK_TEXT;
    }
    if (L.single) return G_TOK_TEXT;
    for (;;) {
      int d = Read();
      if (d == 0 || d == '@' || d == '\\' || d == '^' || d == '_' || d == '{' || d == '}') {
        PutBack();
        return G_TOK_TEXT;
      }
      TokAdd(d);
    }
  }
}

// ---- field extraction ---------------------------------------------------------------

namespace {

// After "@f": reads a field reference into the token. 1 a field, 0 none
// (the character after "@f" is dropped), -1 the end of the text.
int ParseField() {
  int c = Read();
  if (c == 0) return -1;
  if (c != '{') return 0;
  TokClear();
  for (;;) {
    c = Read();
    if (c == 0) return -1;
    if (c == '}') break;
    TokAdd(c);
    if (c == '\\') {
      int d = Read();
      if (d == 0) return -1;
      TokAdd(d);
    }
  }
  TokAdd("#:->#");
  c = Read();
  if (c != '{') {
    PutBack();
    return 1;
  }
  TokAdd('{');
  int nest = 1;
  while (nest > 0) {
    c = Read();
    if (c == 0) {  // arguments cut off by the end: keep what came
      PutBack();
      break;
    }
    TokAdd(c);
    if (c == '{') ++nest;
    if (c == '}') --nest;
  }
  return 1;
}

// Collects plain text starting with c until '@', '{', '}' or the end.
int TextPath(int c) {
  for (;;) {
    TokAdd(c);
    c = Read();
    if (c == 0 || c == '@' || c == '{') {
      PutBack();
      return G_TOK_TEXT;
    }
    if (c == '}') {
      TokAdd('}');
      return G_TOK_TEXT;
    }
  }
}

}  // namespace

int g_lex_next_field() {
  if (!L.tok) return G_TOK_END;
  TokClear();
  int c = Read();
  if (!Examined(c)) return TextPath(c);
  for (;;) {
    switch (c) {
      case 0:
        TokClear();
        return G_TOK_END;
      case '@': {
        int c2 = Read();
        if (c2 == 0) {
          TokClear();
          return G_TOK_END;
        }
        if (c2 == 'f') {
          int r = ParseField();
          if (r < 0) {
            TokClear();
            return G_TOK_END;
          }
          if (r > 0) {
            Push(G_TOK_FIELD);
            return G_TOK_FIELD;
          }
          break;
        }
        TokAdd('@');
        TokAdd(c2);
        break;
      }
      case '{':
        if (L.tokLen > 0) {
          PutBack();
          return G_TOK_TEXT;
        }
        Push(G_TOK_GROUP_START);
        TokAdd('{');
        break;
      case '}': {
        TokAdd('}');
        int32_t r = Pop();
        if (r != G_TOK_GROUP_END) return r;
        break;
      }
      default:
        return TextPath(c);
    }
    c = Read();
    if (!Examined(c)) return TextPath(c);
  }
}
