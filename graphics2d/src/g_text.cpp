// Label text: drawing and measuring marked-up texts along a baseline that
// may be rotated, with scripts, Symbol characters, spaces, tab stops and
// inline graphic items.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "duv2a/duv2a_text.h"
#include "g_context_p.h"
#include "g_markup_p.h"
#include "g_text_p.h"
#include "xlib/x_utf8.h"

namespace {

// Walks the tokens of a marked-up label and either draws them or adds up their extent, while one
// layout object moves a pen in logical coordinates, 100 to a unit of text length. The aligned
// entry measures first, turns the alignment into an offset and hands the shifted point to the
// drawing loop. Both loops read from a lexer that keeps its own state between calls, so one text
// must be finished before another is started. They must also advance by the same rules, or aligned
// labels shift. A guard object puts the context's font and styles back when a text ends.
constexpr double kPi = 3.14159265358979323846;

// ---- Windows-1252 and the Symbol font to UTF-8 ------------------------------------

// The Symbol font's characters 0x20..0xFF as Unicode (0: same as Latin-1).
const char16_t kSymbol[224] = {
    // 0x20
    0, 0, 0x2200, 0, 0x2203, 0, 0, 0x220B, 0, 0, 0x2217, 0, 0, 0x2212, 0, 0,
    // 0x30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1,
    0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0,
    0x2234, 0, 0x22A5, 0,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5,
    0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0, 0,
    0, 0x223C, 0,
    // 0x80, 0x90: unassigned
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660,
    0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261,
    0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287,
    0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228,
    0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x27E8, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2,
    0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0, 0x27E9, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6,
    0x23AB, 0x23AC, 0x23AD, 0};

// Three bytes are the longest form written, enough up to U+FFFF, which covers the 16-bit Symbol
// table. U+2264 becomes E2 89 A4.
void PutUtf8(char32_t u, std::string* out) {
  if (u < 0x80) {
    out->push_back(char(u));
  } else if (u < 0x800) {
    out->push_back(char(0xC0 | (u >> 6)));
    out->push_back(char(0x80 | (u & 0x3F)));
  } else {
    out->push_back(char(0xE0 | (u >> 12)));
    out->push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(char(0x80 | (u & 0x3F)));
  }
}

}  // namespace

// The test for 0x20 keeps the table index from going negative. Symbol byte 0x61 reads entry 0x41
// and gives U+03B1; bytes whose entry is 0, digits among them, fall through to the Windows-1252
// table.
char32_t g_text_codepoint(unsigned char b, bool symbol) {
  if (symbol && b >= 0x20 && kSymbol[b - 0x20]) return kSymbol[b - 0x20];
  return x_cp1252_to_unicode(b);  // the base runtime's one table
}

// Each byte yields exactly one character, which lets callers pair character widths with byte
// positions. The output is cleared first, so s must not point into it.
void g_text_to_utf8(const char* s, size_t n, bool symbol, std::string* out) {
  out->clear();
  for (size_t i = 0; i < n; ++i) PutUtf8(g_text_codepoint(static_cast<unsigned char>(s[i]), symbol), out);
}

void RotatePoints(GdiPoint* p, int32_t count, double angle) {
  if (!p || count <= 0) return;
  double cs = std::cos(angle), sn = std::sin(angle);
  for (int32_t i = 0; i < count; ++i) {
    // Both coordinates are copied first, because the new y still needs the old x.
    double x = p[i].x, y = p[i].y;
    p[i].x = g_trunc(x * cs - y * sn);
    p[i].y = g_trunc(y * cs + x * sn);
  }
}

namespace {

// What one text call lays out with: the pen position, the heights and the
// rotation of the baseline.
struct Layout {
  G_CONTEXT* c;
  bool rotated;
  double cs, sn;
  // With a base height of -100 the script height is -70 and the shift -28. The shift carries the
  // sign of the height, so code that needs a plain distance takes its absolute value.
  int32_t hb, hs, s;  // base and script height, script shift (logical)
  int level = 0;      // script nesting
  GdiPoint P{0, 0};

  explicit Layout(G_CONTEXT* ctx) : c(ctx) {
    rotated = c->textAngle != 0;
    // The angle is held in tenths of a degree: 900 gives a quarter turn.
    double a = c->textAngle * kPi / 1800.0;
    cs = std::cos(a);
    sn = std::sin(a);
    hb = c->baseFontHeight;
    hs = g_round(hb * 0.7);
    s = g_round(hs * 0.4);
  }
  // Moves the pen by a vector along the (rotated) baseline.
  void Advance(double dx, double dy) {
    // Without rotation the sine and cosine are left out, so whole-number steps stay exact. The
    // rotated branch rounds after each step.
    if (!rotated) {
      P = GdiPoint{g_round(P.x + dx), g_round(P.y + dy)};
      return;
    }
    double px = P.x * 0.01, py = P.y * 0.01, vx = dx * 0.01, vy = dy * 0.01;
    P = GdiPoint{g_round((px + vx * cs - vy * sn) * 100), g_round((py + vx * sn + vy * cs) * 100)};
  }
  void SetHeight(int32_t height) {
    // Refreshing the fonts is skipped when the height stays the same, as it does between nested
    // script levels.
    if (c->fontHeight == height) return;
    c->fontHeight = height;
    g_refresh_fonts(c);
  }
  // Script start and end: the font of the level, the baseline moved.
  void ScriptStart(bool sup) {
    // Deeper levels shift the baseline again but do not shrink the font further. With a shift of
    // -28, two nested superscripts add 56 to y, both at the script height.
    ++level;
    SetHeight(hs);
    Advance(0, sup ? -s : s);
  }
  void ScriptEnd(bool sup) {
    // An end without a start leaves the level at 0. The base height returns only when the
    // outermost script closes; until then the script height stays.
    if (level > 0) --level;
    SetHeight(level > 0 ? hs : hb);
    Advance(0, sup ? s : -s);
  }
  void Symbol(bool on) {
    // The flag does more than choose the font: the text conversion reads it too, to decide which
    // character a byte means. It does not nest, so one end token switches it off.
    c->symbolFont = on ? 1 : 0;
    g_refresh_fonts(c);
  }
  // The tokens that change only font and baseline, alike when drawing and
  // measuring; false for every other kind.
  bool FontToken(int kind) {
    switch (kind) {
      case G_TOK_SUP_START:
      case G_TOK_SUB_START:
        ScriptStart(kind == G_TOK_SUP_START);
        return true;
      case G_TOK_SUP_END:
      case G_TOK_SUB_END:
        ScriptEnd(kind == G_TOK_SUP_END);
        return true;
      case G_TOK_SYM_START:
      case G_TOK_SYM_END:
        Symbol(kind == G_TOK_SYM_START);
        return true;
      default:
        return false;
    }
  }
  // Page coordinates of a logical point.
  G_DPOINT Page(GdiPoint p) const {
    // This inverts the page mapping, not the active one, so the item functions select
    // transformation 0 before they pass such points to drawing calls. The page scales must not be
    // zero.
    return G_DPOINT{(p.x - c->page.ox) / c->page.sx, (p.y - c->page.oy) / c->page.sy};
  }
};

// The context's state that inline items change, put back when a text ends,
// so that a label leaves its context as it found it.
struct Saved {
  G_CONTEXT* c;
  HANDL h;
  int32_t mode;
  G_LINESTYLE line;
  uint32_t fillColor;
  GdiBrush brush;
  G_MARKERSTYLE marker;
  // Set by the drawing loop before it draws an inline item. While it is false, only the font needs
  // restoring and the costlier style calls are skipped.
  bool items = false;

  Saved(G_CONTEXT* ctx, HANDL handle)
      : c(ctx), h(handle), mode(ctx->mode), line(ctx->line), fillColor(ctx->fillColor),
        brush(ctx->ownBrush), marker(ctx->marker) {}
  ~Saved() {
    // This part runs for measuring as well, since script and Symbol tokens change the context's
    // font there too.
    if (c->fontHeight != c->baseFontHeight || c->symbolFont) {
      c->fontHeight = c->baseFontHeight;
      c->symbolFont = 0;
      g_refresh_fonts(c);
    }
    if (!items) return;
    G_SetTransformation(h, mode);
    G_SetLineIndirect(h, &line);
    c->fillColor = fillColor;
    // The brush is selected again only if an item replaced it, and a context that only measures
    // has nothing selected on its device.
    if (!(c->ownBrush == brush)) {
      c->ownBrush = brush;
      if (!c->measureOnly) c->dc->SelectBrush(brush);
    }
    G_SetMarkerIndirect(h, &marker);
  }
};

// Starts a text on the context: base font, lexer. false when the lexer
// cannot take the text.
bool StartText(G_CONTEXT* c, const char* text) {
  // The layout starts at script level 0, so the font must match that before the first token is
  // read.
  if (c->fontHeight != c->baseFontHeight || c->symbolFont) {
    c->fontHeight = c->baseFontHeight;
    c->symbolFont = 0;
    g_refresh_fonts(c);
  }
  return g_lex_start(text, c->metafile != 0);
}

int32_t Width(GdiDC* dc, const std::string& u) {
  GdiSize sz{0, 0};
  // A failed measurement counts as width 0, and the pen then stays where it is.
  return dc->GetTextExtent(u.data(), int(u.size()), &sz) ? sz.cx : 0;
}

// Draws one plain-text token at the pen. The pen moves past it at once when
// the characters' widths are known; otherwise the text is left in pending to
// be measured when something follows it (the last run of a label never is).
void DrawRun(Layout& L, const GdiRect* clip, int32_t* squeeze, bool squeezing, std::string* pending) {
  G_CONTEXT* c = L.c;
  const char* t = g_lex_token();
  size_t n = g_lex_token_len();
  if (n == 0) return;
  static thread_local std::string u, one;
  g_text_to_utf8(t, n, c->symbolFont != 0, &u);
  uint32_t opt = clip ? uint32_t(GDI_ETO_CLIPPED) : 0u;
  // The squeeze is the number of logical units still to be taken out of the label. A negative
  // value removes nothing, but still places the run by its single-character widths.
  if (squeezing && *squeeze != 0) {
    std::vector<int> dx(n);
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) {
      g_text_to_utf8(t + i, 1, c->symbolFont != 0, &one);
      GdiSize sz{0, 0};
      ok = c->dc->GetTextExtent(one.data(), int(one.size()), &sz);
      dx[i] = sz.cx;
    }
    if (ok) {
      int32_t e = *squeeze;
      if (e >= 1) {
        // One unit comes off each character until the excess is used up. With a squeeze of 12, a
        // run of 5 characters loses 5 and passes on 7; a following run of 10 loses one unit on its
        // first 7 characters and leaves 0. The comparison is made in 64 bits so that a long run is
        // not cut to 32 bits.
        if (int64_t(e) > int64_t(n)) {
          for (int& w : dx) --w;
          *squeeze = e - int32_t(n);
        } else {
          for (int32_t i = 0; i < e; ++i) --dx[size_t(i)];
          *squeeze = 0;
        }
      }
      int64_t sum = 0;
      for (int w : dx) sum += w;
      c->dc->ExtTextOut(L.P.x, L.P.y, opt, clip, u.data(), int(u.size()), dx.data());
      L.Advance(double(sum), 0);
      return;
    }
  }
  c->dc->ExtTextOut(L.P.x, L.P.y, opt, clip, u.data(), int(u.size()), nullptr);
  // The swap hands over the converted text without copying it. The drawing loop has emptied
  // pending before this call, so the buffer taken back holds no text.
  pending->swap(u);
}

void DrawLineSample(Layout& L, HANDL h, const G_LEXITEM& it) {
  int32_t d = std::abs(L.s);
  G_SetTransformation(h, 0);
  // The sample runs beside the baseline at the distance of a script shift, and the last step
  // brings the pen back to the baseline.
  L.Advance(0, d);
  G_DPOINT a = L.Page(L.P);
  L.Advance(g_trunc(it.length * 100), 0);
  G_DPOINT b = L.Page(L.P);
  G_SetLine(h, it.lineStyle, it.lineWidth, it.lineColor);
  G_ResetPolyline();
  // The points are passed by the indices 1 to 2, so element 0 is only a filler.
  double x[3] = {0, a.x, b.x}, y[3] = {0, a.y, b.y};
  G_Polyline(h, x, y, 1, 2);
  L.Advance(0, -d);
}

void DrawArrow(Layout& L, HANDL h, const G_LEXITEM& it) {
  G_CONTEXT* c = L.c;
  int32_t d = std::abs(L.s);
  L.Advance(0, d);
  GdiPoint S = L.P;
  // The start point is set before the pen moves on; the line is then drawn with the item's style
  // from there to the new position.
  c->dc->MoveTo(S.x, S.y);
  L.Advance(g_trunc(it.length * 100), 0);
  GdiPoint E = L.P;
  G_SetLine(h, it.lineStyle, it.lineWidth, it.lineColor);
  c->dc->LineTo(E.x, E.y);
  L.Advance(0, -d);

  // The sizes are kept in 64 bits so that negating the smallest 32-bit value cannot overflow;
  // saturation brings them back into range.
  int64_t hl = g_trunc(it.headLength * 100), hw = g_trunc(it.headWidth * 100);
  // The direction is taken from the two end points, so it includes both the baseline's rotation
  // and a negative length. The differences are formed in double to avoid overflow, and a shaft of
  // length 0 gives angle 0.
  double theta = std::atan2(double(E.y) - S.y, double(E.x) - S.x);
  // The head has its tip at the origin and its base behind it on the negative x side. Turned by
  // the shaft's angle it points forward at the end; turned half a circle further it points
  // backward at the start.
  const GdiPoint head[3] = {{0, 0}, {g_sat(-hl), g_sat(hw / 2)}, {g_sat(-hl), g_sat(-(hw / 2))}};
  GdiPoint endHead[3] = {head[0], head[1], head[2]};
  GdiPoint startHead[3] = {head[0], head[1], head[2]};
  RotatePoints(endHead, 3, theta);
  RotatePoints(startHead, 3, theta >= 0 ? theta - kPi : theta + kPi);
  // The pen may stand at the saturated edge of the coordinates.
  for (GdiPoint& p : endHead) p = GdiPoint{g_sat(int64_t(p.x) + E.x), g_sat(int64_t(p.y) + E.y)};
  for (GdiPoint& p : startHead) p = GdiPoint{g_sat(int64_t(p.x) + S.x), g_sat(int64_t(p.y) + S.y)};
  G_SetSolidBrush(h, it.lineColor);
  G_SetLine(h, 0, it.lineWidth, it.lineColor);
  // Type 0 puts a head at the start, type 1 at the end and type 2 at both. Other values leave the
  // bare shaft.
  if (it.arrowType == 0 || it.arrowType == 2) c->dc->Polygon(startHead, 3);
  if (it.arrowType == 1 || it.arrowType == 2) c->dc->Polygon(endHead, 3);
}

void DrawMarker(Layout& L, HANDL h, const G_LEXITEM& it) {
  int32_t half = g_trunc(it.marker.size * 50);
  G_SetMarkerIndirect(h, &it.marker);
  // The pen goes half the marker's width forward and off the baseline to reach the centre, then
  // the other half and back. A size of 3 advances it by 150 twice.
  L.Advance(half, -L.s);
  G_SetTransformation(h, 0);
  G_DPOINT p = L.Page(L.P);
  G_Marker(h, p.x, p.y);
  L.Advance(half, L.s);
}

void DrawHatchBox(Layout& L, HANDL h, const G_LEXITEM& it) {
  G_CONTEXT* c = L.c;
  int32_t hh = g_round(L.hb * 0.8);
  int32_t w = g_trunc(it.length * 100);
  // A width of 0 asks for a square. At a base height of -100, hh is -80 and the width becomes 80.
  if (w == 0) w = std::abs(hh);
  G_SetTransformation(h, 0);
  GdiPoint A = L.P;
  L.Advance(0, -hh);
  GdiPoint B = L.P;
  L.Advance(w, 0);
  GdiPoint C = L.P;
  L.Advance(0, hh);
  GdiPoint D = L.P;
  L.Advance(-double(w), 0);  // w may be INT32_MIN
  // The fifth point repeats the first because a polyline does not close itself; the polygon call
  // takes only the first four.
  GdiPoint box[5] = {A, B, C, D, A};
  G_DPOINT a = L.Page(A), cc = L.Page(C);
  const G_HATCHSTYLE hs{it.hatchFlags, it.hatchSpare, it.hatchSpacing, 0, it.hatchLineWidth, 0,
                        it.hatchColor};
  const int32_t lw = it.hatchLineWidth;
  // The order decides what stays visible: a filled box is painted before its hatch, which would
  // otherwise be covered, while an unfilled one gets its frame last, over the hatch.
  if (it.fillFlag) {
    G_SetLine(h, 0, lw, it.frameColor);
    G_SetSolidBrush(h, it.fillColor);
    c->dc->Polygon(box, 4);
    G_SetLine(h, 0, lw, it.hatchColor);
    G_FillHatchRect(h, &hs, a.y, cc.y, a.x, cc.x);
  } else {
    G_SetLine(h, 0, lw, it.hatchColor);
    G_FillHatchRect(h, &hs, a.y, cc.y, a.x, cc.x);
    G_SetLine(h, 0, lw, it.frameColor);
    c->dc->Polyline(box, 5);
  }
  L.Advance(w, 0);
}

}  // namespace

// ---- drawing --------------------------------------------------------------------------

int G_Text(HANDL h, double x, double y, const char* text, const GdiRect* clip, int32_t, int32_t* squeeze) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  Saved saved(c, h);
  if (!StartText(c, text)) return 0;
  int32_t noSqueeze = 0;
  if (!squeeze) squeeze = &noSqueeze;
  // Metafiles take no squeeze, and the caller's value is cleared as well.
  if (c->metafile) *squeeze = 0;
  const bool squeezing = !c->metafile;

  Layout L(c);
  const GdiPoint start = g_to_logical_round(c, x, y);
  L.P = start;
  static thread_local std::string pending;
  // The buffer outlives the call, and a text that ends in a plain run leaves that run in it.
  // Without this, the next label would start by advancing over the previous one's last run.
  pending.clear();
  for (;;) {
    int kind = g_lex_next();
    const G_LEXITEM& it = g_lex_item();
    if (kind == G_TOK_END) return 1;
    if (!pending.empty()) {  // the font is still the run's
      L.Advance(Width(g_measure_dc(c), pending), 0);
      pending.clear();
    }
    if (L.FontToken(kind)) continue;
    switch (kind) {
      case G_TOK_TEXT:
        DrawRun(L, clip, squeeze, squeezing, &pending);
        break;
      case G_TOK_SPACE:
        L.Advance(g_trunc(it.length * 100), 0);
        break;
      case G_TOK_TAB:
        // Tab stops count from the start of the text, not from the pen, so a tab may also move
        // backward.
        L.P = start;
        L.Advance(g_trunc(it.length * 100), 0);
        break;
      case G_TOK_LINE:
        saved.items = true;
        DrawLineSample(L, h, it);
        break;
      case G_TOK_ARROW:
        saved.items = true;
        DrawArrow(L, h, it);
        break;
      case G_TOK_MARKER:
        saved.items = true;
        DrawMarker(L, h, it);
        break;
      case G_TOK_HATCHBOX:
        saved.items = true;
        DrawHatchBox(L, h, it);
        break;
      default:
        break;
    }
  }
}

// ---- measuring ------------------------------------------------------------------------

int G_GetTextExt(HANDL h, const char* text, double* extent, int32_t* charSum) {
  G_CONTEXT* c = g_context(h);
  if (!c || !extent) return 0;
  Saved saved(c, h);
  if (!StartText(c, text)) return 0;
  Layout L(c);
  GdiDC* m = g_measure_dc(c);
  // The extent follows the pen as drawing moves it: W is the furthest the
  // pen gets, so tab stops and backward spaces measure as they draw.
  int64_t pos = 0, W = 0, posS = 0, S = 0, H = 0;
  std::string u, one;
  auto move = [&](int64_t by) {
    pos += by;
    posS += by;
    W = std::max(W, pos);
    S = std::max(S, posS);
  };
  for (;;) {
    int kind = g_lex_next();
    const G_LEXITEM& it = g_lex_item();
    if (L.FontToken(kind)) continue;
    switch (kind) {
      case G_TOK_END: {
        // The sums are logical units, so a furthest position of 250 is returned as 2.5. The height
        // is that of the tallest plain run, and a label made only of items has height 0.
        extent[0] = double(W) * 0.01;
        extent[1] = double(H) * 0.01;
        if (charSum) *charSum = g_trunc(double(S));
        return 1;
      }
      case G_TOK_TEXT: {
        const char* t = g_lex_token();
        size_t n = g_lex_token_len();
        g_text_to_utf8(t, n, c->symbolFont != 0, &u);
        GdiSize sz{0, 0};
        m->GetTextExtent(u.data(), int(u.size()), &sz);
        pos += sz.cx;
        W = std::max(W, pos);
        H = std::max<int64_t>(H, sz.cy);
        // Measuring character by character costs one call per byte, so it is done only for callers
        // that want the sum.
        if (charSum) {
          for (size_t i = 0; i < n; ++i) {
            g_text_to_utf8(t + i, 1, c->symbolFont != 0, &one);
            GdiSize cs{0, 0};
            m->GetTextExtent(one.data(), int(one.size()), &cs);
            posS += cs.cx;
          }
          S = std::max(S, posS);
        }
        break;
      }
      case G_TOK_LINE:
      case G_TOK_SPACE:
      case G_TOK_ARROW:
        move(g_trunc(it.length * 100));
        break;
      case G_TOK_MARKER:
        move(g_trunc(it.marker.size * 100));
        break;
      case G_TOK_HATCHBOX: {
        // A box of width 0 is drawn as a square; it measures as one.
        int32_t w = g_trunc(it.length * 100);
        move(w != 0 ? w : std::abs(g_round(L.hb * 0.8)));
        break;
      }
      case G_TOK_TAB:
        // A tab sets both positions instead of adding to them, as drawing does, and the maxima
        // keep what was reached before a backward tab.
        pos = posS = g_trunc(it.length * 100);
        W = std::max(W, pos);
        S = std::max(S, posS);
        break;
      default:
        break;
    }
  }
}

int G_TextWithAlign(HANDL h, HANDL ref, double x, double y, const char* text, const GdiRect* clip) {
  G_CONTEXT* c = g_context(h);
  if (!c) return 0;
  const uint16_t flags = c->textAlign & 0xFF;
  // Metrics and width are asked for only when the alignment uses them.
  GdiTextMetrics tm{0, 0, 0, 0, 0};
  if (flags & (G_TA_TOP | G_TA_MIDDLE | G_TA_BOTTOM)) g_measure_dc(c)->GetTextMetrics(&tm);

  double ext[2] = {0, 0};
  int32_t squeeze = 0;
  G_CONTEXT* rc = ref ? g_context(ref) : nullptr;
  if (rc) {
    // The reference must measure in the label's own style. It keeps that style afterwards; nothing
    // here puts the former one back.
    if (std::memcmp(&rc->text, &c->text, sizeof(G_TEXTSTYLE)) != 0) G_SetTextStyle(ref, &c->text);
    G_GetTextExt(ref, text, ext, nullptr);
    double wr = ext[0];
    int32_t S = 0;
    double own[2] = {0, 0};
    G_GetTextExt(h, text, own, &S);
    // The squeeze is the excess of this device's character widths over the reference width. With a
    // sum of 1215 and a reference width of 12.0 it is 15, and drawing takes one unit off each of
    // 15 characters.
    squeeze = S - g_trunc(wr * 100);
  } else if (flags & (G_TA_RIGHT | G_TA_CENTER)) {
    G_GetTextExt(h, text, ext, nullptr);
  }
  // With a reference, the label is aligned by the reference's width, not by this device's own.
  const double W = ext[0];

  double dx = 0, dy = 0;
  // Right is tested before centre and top before middle and bottom, so the earlier one wins if
  // several bits are set. A width of 3.0 shifts a right-aligned label by -300 logical units.
  if (flags & G_TA_RIGHT)
    dx = -100 * W;
  else if (flags & G_TA_CENTER)
    dx = -50 * W;
  if (flags & G_TA_TOP)
    dy = -tm.ascent;
  else if (flags & G_TA_MIDDLE)
    dy = -((tm.ascent - tm.internalLeading) / 2);
  else if (flags & G_TA_BOTTOM)
    dy = tm.descent;

  // The offset was worked out for a level baseline, so it has to turn with the text to keep the
  // anchor in place.
  if (c->textAngle != 0) {
    double a = c->textAngle * kPi / 1800.0;
    double rx = dx * std::cos(a) - dy * std::sin(a), ry = dx * std::sin(a) + dy * std::cos(a);
    dx = rx;
    dy = ry;
  }
  // The offset is in logical units while x and y are in the caller's coordinates, hence the
  // division by the active scale, which must not be zero.
  x += dx / c->active.sx;
  y += dy / c->active.sy;
  G_Text(h, x, y, text, clip, clip ? 4 : 0, &squeeze);
  return 1;
}
