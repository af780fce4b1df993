// The text block: lines, measuring, drawing into a rectangle, fitting,
// undo, the format bar, the property sheet, storage and OBJ_TEXT.
#include "model/block_factory.h"
#include "model/text_block.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "model/frame_draw.h"
#include "model/owner_layer.h"
#include "model/obj_property_sheet.h"
#include "model/brenvik_settings.h"
#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_text.h"
#include "fc/fc_tagged.h"
#include "model/axis_config.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/set_marks.h"
#include "kvstore/script_values.h"
#include "obj/objreg.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"

// Keeps a text block's text, format and rectangle together, and draws, edits, stores and scripts
// it. Text is split into lines at carriage returns, measured with one common line height and laid
// out about the rectangle's centre. Edits take an undo snapshot before they change a member, then
// most of them refit the rectangle through FitToText or KeepTextSize, which both measure with
// CalcTextRect. Rectangles and margins count in hundredths of the world unit that text extents are
// measured in, hence the factors 100 and 0.01.
FC_IMPLEMENT_SERIAL(CTextBlock, nullptr, 0)

namespace {

// Radians per degree (pi / 180); the format's angle is in degrees.
constexpr double kDeg = 0.017453292519943295;
// Capitals with accents, descenders, subscripts and superscripts: the
// height of one line of any text.
constexpr const char* kLineProbe = "\xC4g_{g}^{\xC4}";
constexpr size_t kLineBuffer = 2048;

// The lines of a text, each cut to 2047 characters.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  char buf[kLineBuffer];
  const char* p = text.c_str();
  size_t n;
  // A blank line still returns the length of its line break, so it is kept as an empty string;
  // only the end of the text returns 0.
  while ((n = GetTextLine(p, buf, sizeof buf)) != 0) {
    out.emplace_back(buf);
    p += n;
  }
  return out;
}

// Height of a string in world units of the context's current transformation and text style; both
// must be set before the call.
double TextHeight(HANDL gc, const char* s) {
  double ext[2] = {0, 0};
  G_GetTextExt(gc, s, ext, nullptr);
  return ext[1];
}

double TextWidth(HANDL gc, const char* s) {
  double ext[2] = {0, 0};
  G_GetTextExt(gc, s, ext, nullptr);
  return ext[0];
}

// Appends the style bytes, then alignment and margin, low byte first. A negative margin goes
// through uint16_t, so -5 is stored as FB FF and comes back as -5. FormatFromBytes reads the same
// layout, so change both together.
void FormatBytes(std::string* out, const TEXTFORMAT& f) {
  uint8_t b[G_TEXTSTYLE_BYTES];
  G_TextStyleToBytes(&f, b);
  out->append(reinterpret_cast<const char*>(b), sizeof b);
  out->push_back(char(f.alignment & 0xFF));
  out->push_back(char(f.alignment >> 8));
  out->push_back(char(uint16_t(f.margin) & 0xFF));
  out->push_back(char(uint16_t(f.margin) >> 8));
}

bool FormatFromBytes(const uint8_t* p, size_t n, TEXTFORMAT* f) {
  if (n < G_TEXTSTYLE_BYTES + 4) return false;
  G_TextStyleFromBytes(p, G_TEXTSTYLE_BYTES, f);
  // The literal offsets 72 to 75 stand right after the style bytes, so they hold only while
  // G_TEXTSTYLE_BYTES is 72.
  f->alignment = uint16_t(p[72] | p[73] << 8);
  f->margin = int16_t(uint16_t(p[74] | p[75] << 8));
  return true;
}

// The fixed part of the block's kind-4 snapshot before its name.
constexpr size_t kBlockEditFixed = 70;

intptr_t AsResult(Datum* d) { return reinterpret_cast<intptr_t>(d); }

// Wraps a string in a 1 x 1 string matrix for a script. The header is element 0 and the value
// element 1, and strings inside it count from 1 too. On failure everything allocated so far is
// released and *err set; on success *err is left alone, so the caller must start it at 0.
Datum* StringValue(const std::string& s, int32_t* err) {
  Datum* r = CreateStringMatrix(1, 1);
  if (!r) return *err = int32_t(QL_E_NOMEM), nullptr;
  char* c = static_cast<char*>(x_malloc(s.size() + 1));
  if (!c) {
    vn_FreeMatrix(&r[1]);
    x_free(r);
    return *err = int32_t(QL_E_NOMEM), nullptr;
  }
  std::memcpy(c, s.c_str(), s.size() + 1);
  r[1].u.m.str[1] = c;
  return r;
}

}  // namespace

// Copies one line into buf, always terminated, and returns how many characters to advance, 0 at
// the end of the text. For "ab\r\ncd" the first call gives "ab" and 4, the second "cd" and 2, the
// third 0. A line feed without a carriage return before it does not end a line.
size_t GetTextLine(const char* text, char* buf, size_t size) {
  if (!text || !*text || size == 0) {
    if (size) buf[0] = 0;
    return 0;
  }
  size_t i = 0, k = 0;
  while (text[i] && text[i] != '\r' && k + 1 < size) buf[k++] = text[i++];
  buf[k] = 0;
  // A full buffer: the rest of the line goes unread.
  while (text[i] && text[i] != '\r') ++i;
  if (text[i] == '\r') {
    ++i;
    if (text[i]) ++i;  // the line feed after it
  }
  return i;
}

TEXTFORMAT DefaultTextFormat() {
  TEXTFORMAT f{};
  f.height = -32;
  f.weight = 400;
  f.outPrecision = 3;
  f.clipPrecision = 2;
  f.quality = 1;
  f.pitchAndFamily = 34;
  // Six bytes take the terminating null along.
  std::memcpy(f.faceName, "Arial", 6);
  // 18 is 16 + 2: one bit from the vertical group (8, 16, 32) and one from the horizontal group
  // (1, 2, 4), as SetVertAlign and SetHorzAlign keep them.
  f.alignment = 18;
  // Hundredths of a world unit: 20 is a margin of 0.2 when drawn.
  f.margin = 20;
  return f;
}

// The conversion works on an axis configuration, so a temporary one carries the format in its
// label format.
void TextFormatToCharFormat(const TEXTFORMAT& format, CHARFORMAT* cf) {
  CAxisConfig c;
  c.labelFormat = format;
  FontToCharFormat(c, cf);
}

void CharFormatToTextFormat(const CHARFORMAT& cf, TEXTFORMAT* format) {
  CAxisConfig c;
  // Starts from the present format, so whatever the conversion does not set keeps its value.
  c.labelFormat = *format;
  CharFormatToFont(cf, &c);
  *format = c.labelFormat;
}

// Gives a rectangle of size w x h that shares with r the edge or centre the anchor names. With
// left 100, right 500, w 200 and the centre flag, the result runs from 200 to 400. Each branch
// derives the second edge from the first, so the size is exact even when halving rounds.
GdiRectL AlignInRect(const GdiRectL& r, int w, int h, uint16_t anchor) {
  GdiRectL n = r;
  if (anchor & ANCHOR_LEFT) {
    n.right = r.left + w;
  } else if (anchor & ANCHOR_HCENTER) {
    n.left = (r.left + r.right) / 2 - w / 2;
    n.right = n.left + w;
  } else {
    n.left = r.right - w;
  }
  // The vertical flags name the rectangle's fields: 8 keeps `bottom` (the
  // upper edge, page y growing upwards), 16 the centre, neither `top`.
  if (anchor & ANCHOR_BOTTOM) {
    n.top = r.bottom - h;
  } else if (anchor & ANCHOR_VCENTER) {
    n.top = (r.top + r.bottom) / 2 - h / 2;
    n.bottom = n.top + h;
  } else {
    n.bottom = r.top + h;
  }
  return n;
}

// Draws the lines inside a rectangle given in logical coordinates. The layout is worked out as if
// the text were not rotated, then each line's reference point is turned about the rectangle's
// centre.
void DrawTextBlock(HANDL gc, const char* text, int left, int top, int right, int bottom, const TEXTFORMAT& f) {
  if (!gc || !text) return;
  std::string copy;
  try {
    copy = text;
  } catch (const std::bad_alloc&) {
    return;
  }
  // The corners, the measured line height and the drawing positions must share one coordinate
  // system, so transformation 0 is selected before any conversion. The caller's transformation is
  // put back at the end.
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  double x0, y0, x1, y1;
  G_LCtoWC(gc, left, top, &x0, &y0);
  G_LCtoWC(gc, right, bottom, &x1, &y1);
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  double w = std::fabs(x1 - x0), hr = std::fabs(y1 - y0);
  HANDL shared = GetSharedMeasureContext();
  G_TEXTSTYLE ts = f;
  G_SetTextAlign(gc, f.alignment);
  G_SetTextStyle(gc, &ts);
  // The shared context measures for this one, so it needs the same alignment and style before the
  // line height is taken.
  G_SetTextAlign(shared, f.alignment);
  G_SetTextStyle(shared, &ts);
  const double l = TextHeight(shared, kLineProbe);
  G_LexTextStart();
  const std::vector<std::string> lines = Lines(copy);
  const double T = l * double(lines.size());
  // For turned text the lines run along the rectangle's other side, so the extents used for the
  // margins change places. Any angle but 0 does this.
  if (f.angle != 0) std::swap(w, hr);
  const double m = f.margin * 0.01;
  double ax = cx, ay = cy;
  if (f.alignment & G_TA_CENTER)
    ax = cx;
  else if (f.alignment & G_TA_LEFT)
    ax = cx - w / 2 + m;
  else if (f.alignment & G_TA_RIGHT)
    ax = cx + w / 2 - m;
  // Finds the y of the first line; y grows upwards. With three lines of height 1, the middle case
  // starts at cy + 1 and the others follow at cy and cy - 1. The bottom case starts high enough
  // that the last line lands one margin above the lower edge: with cy 0, hr 10, m 0.2 and two
  // lines of height 1, at -3.8 and then -4.8.
  if (f.alignment & G_TA_MIDDLE)
    ay = cy + T / 2 - l / 2;
  else if (f.alignment & G_TA_TOP)
    ay = cy + hr / 2 - m;
  else if (f.alignment & G_TA_BOTTOM)
    ay = cy - hr / 2 - l + m + T;
  const double c = std::cos(f.angle * kDeg), s = std::sin(f.angle * kDeg);
  G_LexTextStart();
  for (const std::string& line : lines) {
    double px = ax, py = ay;
    if (f.angle != 0) {
      const double dx = ax - cx, dy = ay - cy;
      px = cx + dx * c - dy * s;
      py = cy + dx * s + dy * c;
    }
    G_TextWithAlign(gc, shared, px, py, line.c_str(), nullptr);
    // Steps down in the unrotated layout; the rotation above then makes the lines stack at right
    // angles to the text direction.
    ay -= l;
  }
  G_LexTextStart();
  G_SetTransformation(gc, save);
}

// ---- the block ---------------------------------------------------------------------------------

CTextBlock::CTextBlock() {
  AddRef();
  m_text = x_get_text("korvane", "Text");
  m_format = DefaultTextFormat();
  m_style.styleFlags &= ~uint32_t(2 | 4);
  m_handle = objreg_create_handle(OBJ_TEXT, this, nullptr);
}

CTextBlock::CTextBlock(const CTextBlock& other) : CBlock(other), m_text(other.m_text), m_format(other.m_format) {
  AddRef();
  // The copy belongs to no page yet: it has no owner, is neither selected nor inserted, and gets a
  // script handle of its own.
  m_owner = nullptr;
  m_state = uint16_t(m_state & ~(BLOCK_SELECTED | BLOCK_INSERTED));
  m_trackOrigin = {0, 0};
  m_handle = objreg_create_handle(OBJ_TEXT, this, nullptr);
}

// Replaces the horizontal bits and leaves the vertical ones: 18 with bits 1 becomes 17. Just a
// single bit of the group is accepted; combinations such as 3 are ignored.
void CTextBlock::SetHorzAlign(int bits) {
  if (bits != 1 && bits != 2 && bits != 4) return;
  m_format.alignment = uint16_t((m_format.alignment & ~7u) | unsigned(bits));
}

void CTextBlock::SetVertAlign(int bits) {
  if (bits != 8 && bits != 16 && bits != 32) return;
  m_format.alignment = uint16_t((m_format.alignment & ~0x38u) | unsigned(bits));
}

void CTextBlock::CalcTextRect(HANDL gc, int* width, int* height) const {
  *width = *height = 0;
  if (!gc) return;
  std::string copy;
  try {
    copy = m_text;
  } catch (const std::bad_alloc&) {
    return;
  }
  const int save = G_GetTransformation(gc);
  G_SetTransformation(gc, 0);
  G_TEXTSTYLE ts = m_format;
  G_SetTextStyle(gc, &ts);
  const double h = TextHeight(gc, kLineProbe);
  double W = 0;
  const std::vector<std::string> lines = Lines(copy);
  for (const std::string& line : lines) W = std::max(W, TextWidth(gc, line.c_str()));
  const double H = h * double(lines.size());
  G_SetTransformation(gc, save);
  // Label markup can move the pen to the edge of the coordinates: sizes
  // beyond int stop there.
  auto toInt = [](double v) { return std::isnan(v) ? 0 : v >= INT_MAX ? INT_MAX : v <= INT_MIN ? INT_MIN : int(v); };
  *width = toInt(2 * m_format.margin + W * 100);
  *height = toInt(2 * m_format.margin + H * 100);
  if (m_format.angle != 0) std::swap(*width, *height);
}

// Gives the rectangle exactly the text's size, holding the anchored edge or centre still. Does
// nothing unless TEXT_FIT is set, so callers need not test the flag.
void CTextBlock::FitToText() {
  if (!(m_state & TEXT_FIT)) return;
  int w, h;
  CalcTextRect(GetSharedMeasureContext(), &w, &h);
  GdiRectL r = AlignInRect(GetRect(), w, h, m_anchor);
  SetRect(r.left, r.top, r.right, r.bottom);
}

void CTextBlock::KeepTextSize() {
  int w, h;
  CalcTextRect(GetSharedMeasureContext(), &w, &h);
  GdiRectL r = GetRect();
  // The edges may have crossed, for example after a drag; the comparisons below need left <= right
  // and top <= bottom.
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  if (m_state & TEXT_FIT) {
    r = AlignInRect(r, w, h, m_anchor);
  } else {
    // Without fitting the rectangle only grows. The left and the upper edge (`bottom`) stay, the
    // right and lower edges move out: a width of 100 with text needing 390 becomes 390.
    if (r.right - r.left < w) r.right = r.left + w;
    if (r.bottom - r.top < h) r.top = r.bottom - h;
  }
  SetRect(r.left, r.top, r.right, r.bottom);
}

void CTextBlock::Draw(GdiDC* dc, HANDL gc) {
  if (!dc) return;
  GdiRectL r = GetRect();
  DrawFrameRect(dc, gc, r.left, r.top, r.right, r.bottom, m_style);
  // A transparent background keeps the text from painting over the frame and fill just drawn.
  int old = dc->SetBkMode(GDI_TRANSPARENT);
  DrawTextBlock(gc, m_text.c_str(), r.left, r.top, r.right, r.bottom, m_format);
  dc->SetBkMode(old);
}

GdiRectL CTextBlock::EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) {
  // The base class gets no output rectangle, since KeepTextSize may still change the block. The
  // world position and the invalid rectangle are taken after that, from the final rectangle.
  CBlock::EndTrack(nullptr, dc, x, y, flags);
  KeepTextSize();
  m_trackOrigin = {x, y};
  LogicalToWorld();
  GdiRectL inv = GetInvalidRect();
  if (out) *out = inv;
  return inv;
}

int CTextBlock::HitTest(GdiDC*, GdiPoint pt) { return PtInBlock(pt); }

int CTextBlock::GetHandleOfType(const char* typeName) const {
  return typeName && x_ascii_casecmp(typeName, "OBJ_TEXT") == 0 ? m_handle : 0;
}

int CTextBlock::OnShowMenu(int x, int y, int) { return ShowScriptMenu("TBOnShowMenu", GetHandle(), x, y); }

// ---- undo ----------------------------------------------------------------------------------------

int CTextBlock::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page) return 0;
  // The string resource naming the undo step; a kind without one saves nothing.
  int id = kind == UNDO_BLOCK_MOVE ? 10020 : kind == UNDO_BLOCK_EDIT ? 10019 : kind == UNDO_BLOCK_NAME ? 10056 : 0;
  if (!id) return 0;
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  // The base class is told not to add a stack entry, as that was settled above.
  if (kind != UNDO_BLOCK_EDIT) return CBlock::SaveUndoState(kind, 1);
  // The block's snapshot (ending with the name), the text, the format.
  std::string k = PackBlockEdit(*this);
  // Stored up to its first null and with the terminator, which RestoreUndoState searches for to
  // find the format behind it.
  k.append(m_text.c_str(), std::strlen(m_text.c_str()) + 1);
  FormatBytes(&k, m_format);
  void* data = x_malloc(k.size());
  if (!data) return 0;
  std::memcpy(data, k.data(), k.size());
  // On success the record keeps the buffer; on failure it is still ours to free.
  if (!AddUndoRecord(kind, data, int(k.size()))) {
    x_free(data);
    return 0;
  }
  return 1;
}

void CTextBlock::RestoreUndoState(UNDORECORD* record) {
  if (!record || !record->data) return;
  if (record->kind != UNDO_BLOCK_EDIT) {
    CBlock::RestoreUndoState(record);
    return;
  }
  const auto* p = static_cast<const uint8_t*>(record->data);
  const size_t n = size_t(record->size);
  // The name starts after the 70 fixed bytes. With the name "ab" its terminator is at 72, the text
  // starts at 73, and the format follows the text's own terminator.
  size_t at = kBlockEditFixed;
  while (at < n && p[at]) ++at;  // the name
  size_t textAt = at + 1, end = textAt;
  while (end < n && p[end]) ++end;
  TEXTFORMAT f = m_format;
  // The whole record is checked before anything is restored, so a truncated one leaves the block
  // as it was.
  if (end >= n || !FormatFromBytes(p + end + 1, n - end - 1, &f)) return;
  CBlock::RestoreUndoState(record);
  m_text.assign(reinterpret_cast<const char*>(p + textAt), end - textAt);
  m_format = f;
}

// ---- format bar ----------------------------------------------------------------------------------

int CTextBlock::GetCharFormat(void* cf) {
  TextFormatToCharFormat(m_format, static_cast<CHARFORMAT*>(cf));
  return 1;
}

GdiRectL CTextBlock::SetCharFormat(const void* cf) {
  // The areas before and after are joined, so that a block that shrinks or moves also has its old
  // place repainted.
  GdiRectL before = GetInvalidRect();
  SaveUndoState(UNDO_BLOCK_EDIT, 0);
  CharFormatToTextFormat(*static_cast<const CHARFORMAT*>(cf), &m_format);
  FitToText();
  GdiRectL after = GetInvalidRect();
  return {std::min(before.left, after.left), std::min(before.top, after.top), std::max(before.right, after.right),
          std::max(before.bottom, after.bottom)};
}

GdiRectL CTextBlock::SetAlignment(int bits) {
  SaveUndoState(UNDO_BLOCK_EDIT, 0);
  SetHorzAlign(bits);
  // The measured size does not depend on the alignment, so no refit is needed.
  return GetRect();
}

// ---- property sheet --------------------------------------------------------------------------------

int CTextBlock::EditProperties(GdiRectL* invalid, int, int, void*) { return EditText(invalid, false); }

int CTextBlock::EditText(GdiRectL* invalid, bool title) {
  // Shared by all text blocks: the sheet opens on the page that was active when it was last
  // accepted.
  static int s_activePage = 0;
  CObjPropertySheet sheet(LoadResString(43017));
  // A reference to the sheet's own data: filled here, changed by the dialog and read back after
  // OK.
  ObjPropertyPages& p = sheet.Pages();
  GdiRectL r = GetRect();
  p.left = r.left;
  p.top = r.top;
  p.right = r.right;
  p.bottom = r.bottom;
  p.gc = m_owner ? m_owner->GetGraphics() : 0;
  p.worldX = m_worldX;
  p.worldY = m_worldY;
  p.anchor = m_anchor;
  p.anchored = (m_state & BLOCK_ANCHORED) != 0;
  p.style = m_style;
  p.gradientStart = m_style.gradientStart;
  p.gradientEnd = m_style.gradientEnd;
  p.gradientSteps = GetBrenvikSettings().general.gradientSteps;
  p.hasProtection = m_owner != nullptr;
  p.attributes = m_attributes;
  p.name = GetName();
  p.hasText = true;
  p.text = m_text;
  p.textFormat = m_format;
  p.fitToText = (m_state & TEXT_FIT) != 0;
  p.titleVariant = title;
  // For a title m_worldX holds its distance, not a position, which is why the title branch below
  // writes it back alone.
  p.titleDistance = int32_t(m_worldX);
  p.fixedDistance = (m_state & TEXT_FIXED_DISTANCE) != 0;
  p.activePage = s_activePage;
  if (sheet.DoModal() != IDOK) return 0;
  // Taken after OK, so cancelling leaves no undo step, and before the first assignment, so the
  // snapshot has the old values.
  SaveUndoState(UNDO_BLOCK_EDIT, 0);
  s_activePage = p.activePage;
  m_text = p.text;
  m_format = p.textFormat;
  m_style = p.style;
  // The gradient colours travel apart from the style, so they must be set after the style
  // assignment, which would overwrite them.
  m_style.gradientStart = p.gradientStart;
  m_style.gradientEnd = p.gradientEnd;
  auto setState = [&](uint16_t bit, bool on) { m_state = on ? uint16_t(m_state | bit) : uint16_t(m_state & ~bit); };
  if (title) {
    m_worldX = p.titleDistance;
    setState(TEXT_FIXED_DISTANCE, p.fixedDistance);
  } else {
    SetRect(p.left, p.top, p.right, p.bottom);
    m_worldX = p.worldX;
    m_worldY = p.worldY;
    m_anchor = p.anchor;
    setState(BLOCK_ANCHORED, p.anchored);
    setState(TEXT_FIT, p.fitToText);
  }
  // Needs the new text, format, anchor and TEXT_FIT flag, so it comes after all of them.
  KeepTextSize();
  if (!title) WorldToLogical();
  if (invalid) *invalid = GetInvalidRect();
  if (m_owner) {
    if (!title) {
      m_attributes = p.attributes;
      SetName(p.name.c_str());
    }
    SetModifiedFlag(1);
  }
  return 1;
}

// ---- storage ------------------------------------------------------------------------------------------

void CTextBlock::NewSerialize(fc::CArchive& ar) {
  // The order here is name, text, base block, format, while Serialize puts the base block first.
  // Each order is its stored layout, so moving a call makes existing data unreadable.
  std::string name = GetName();
  fc::NewSerializeString(ar, &name);
  if (ar.IsLoading()) SetName(name.c_str());
  fc::NewSerializeString(ar, &m_text);
  CBlock::NewSerialize(ar);
  NewSerializeRec104(ar, &m_format);
}

void CTextBlock::Serialize(fc::CArchive& ar) {
  CBlock::Serialize(ar);
  std::string name = GetName();
  if (ar.IsStoring()) {
    ar << name << m_text;
  } else {
    ar >> name >> m_text;
    SetName(name.c_str());
  }
  SerializeRec104(ar, &m_format);
}

// ---- script access ---------------------------------------------------------------------------------

intptr_t CTextBlock::ScriptGetProperty(int id, Datum* args, ObjStatus* st) {
  // Numbers outside the text block's own range go to the properties common to blocks. Reading and
  // setting number some properties differently: 24 reads the needed size but sets the font, and 26
  // reads the font but sets fitting.
  if (id < 20 || id > 27) return BlockCommonGet(this, id, args, st);
  if (st->nargs != 0) return st->error = int32_t(QL_E_NARGS), 0;
  int32_t err = 0;
  Datum* r = nullptr;
  switch (id) {
    // Scripts see lines separated by a line feed alone; setting the text puts the carriage returns
    // back.
    case 20: {
      std::string s;
      for (char c : m_text)
        if (c != '\r') s.push_back(c);
      r = StringValue(s, &err);
      break;
    }
    case 21: r = SvNumber(GetVertAlign(), &err); break;
    case 22: r = SvNumber(GetHorzAlign(), &err); break;
    case 23: r = SvNumber(m_format.angle, &err); break;
    case 24: {
      int w, h;
      CalcTextRect(GetSharedMeasureContext(), &w, &h);
      if ((r = SvMatrix(1, 2, &err))) {
        r[1].u.m.re[1] = w * 0.01;
        r[1].u.m.re[2] = h * 0.01;
      }
      break;
    }
    case 25: r = SvNumber(m_format.margin * 0.01, &err); break;
    case 26: {
      // The script gets a font object holding a copy of the style. Changing that object does not
      // alter the block until it is assigned through the font property.
      auto* font = static_cast<G_TEXTSTYLE*>(x_malloc(sizeof(G_TEXTSTYLE)));
      if (!font) {
        err = int32_t(QL_E_NOMEM);
        break;
      }
      *font = m_format;
      int h = objreg_create_handle(OBJ_FONT, font, nullptr);
      if (!h) {
        x_free(font);
        err = int32_t(QL_E_NOMEM);
        break;
      }
      r = SvNumber(h, &err);
      break;
    }
    case 27: r = SvNumber((m_state & TEXT_FIT) ? 1 : 0, &err); break;
    default: break;
  }
  st->error = err;
  return AsResult(r);
}

intptr_t CTextBlock::ScriptSetProperty(int id, Datum* args, ObjStatus* st) {
  if (id < 20 || id > 26) return BlockCommonSet(this, id, args, st);
  if (st->nargs != 1) return st->error = int32_t(QL_E_NARGS), 0;
  const Datum& a = args[1];
  if (id == 20) {
    if (!SvIsString(a)) return st->error = int32_t(QL_E_ARGTYPE), 0;
    if (a.u.m.count != 1) return st->error = int32_t(QL_E_ARGFORMAT), 0;
  } else {
    if (!SvIsReal(a)) return st->error = int32_t(QL_E_ARGTYPE), 0;
    if (SvCount(a) != 1) return st->error = int32_t(QL_E_ARGFORMAT), 0;
  }
  // Called in each case after its value checks, so a refused value leaves no undo step.
  auto edit = [&] { SaveUndoState(UNDO_BLOCK_EDIT, 0); };
  switch (id) {
    case 20: {
      const char* s = a.u.m.str[1] ? a.u.m.str[1] : "";
      std::string t;
      // Brings both line endings to the form GetTextLine splits: "a\nb" and "a\r\nb" both become
      // "a\r\nb". A carriage return alone is dropped.
      for (const char* c = s; *c; ++c) {
        if (*c == '\r') continue;
        if (*c == '\n')
          t += "\r\n";
        else
          t.push_back(*c);
      }
      edit();
      m_text = std::move(t);
      FitToText();
      return 1;
    }
    // An alignment other than the three of its axis is ignored (answered 1
    // as ever): no change a save keeps, so a saved document stays saved.
    case 21:
    case 22: {
      edit();
      const uint16_t before = m_format.alignment;
      if (id == 21) SetHorzAlign(SvInt(a));
      else SetVertAlign(SvInt(a));
      if (m_format.alignment == before) SetStoredNothing();
      return 1;
    }
    case 23: {
      double v = SvElem(a, 1);
      if (!std::isfinite(v)) return 0;
      edit();
      m_format.angle = v;
      return 1;
    }
    case 24: {
      auto* font = static_cast<G_TEXTSTYLE*>(objreg_lookup_typed(SvInt(a), "OBJ_FONT"));
      if (!font) return 0;
      edit();
      // Assigns only the style part of the format; alignment and margin stay as they are.
      static_cast<G_TEXTSTYLE&>(m_format) = *font;
      FitToText();
      return 1;
    }
    case 25: {
      double v = SvElem(a, 1);
      // Written as a negated range so that NaN is refused too. The limit keeps the stored
      // hundredths within -1000 to 1000, which fits int16_t; 1.234 is stored as 123.
      if (!(v >= -10 && v <= 10)) return 0;
      edit();
      m_format.margin = int16_t(std::lround(v * 100));
      FitToText();
      return 1;
    }
    case 26:
      edit();
      if (SvInt(a) != 0)
        m_state |= TEXT_FIT;
      else
        m_state = uint16_t(m_state & ~TEXT_FIT);
      // Switching fitting on resizes at once; switching it off leaves the rectangle as it is.
      FitToText();
      return 1;
    default: return 0;
  }
}

intptr_t ObjTextCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* b = static_cast<CTextBlock*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      // A new block copies the text object given as the single argument, else the default text
      // from the settings; without either it is built from the built-in defaults. An argument that
      // is no OBJ_TEXT handle also falls back to the default.
      CTextBlock* source = nullptr;
      if (st->nargs == 1 && SvIsReal(args[1]) && SvCount(args[1]) == 1)
        source = static_cast<CTextBlock*>(objreg_lookup_typed(SvInt(args[1]), "OBJ_TEXT"));
      if (!source) source = GetBrenvikSettings().defaultText;
      auto* t = source ? new CTextBlock(*source) : new CTextBlock();
      return t->GetHandle();
    }
    case OBJ_MSG_DESTROY: return BlockScriptDestroy(b);
    case OBJ_MSG_GET: return b->ScriptGetProperty(method, args, st);
    case OBJ_MSG_SET:
      // The set runs inside MarkedSet, and its result then passes through OutlineAfterSet. A block
      // without an owner has no page to ask for, so null is passed.
      return OutlineAfterSet(b, MarkedSet(b->GetOwner() ? b->GetPage() : nullptr, st,
                                           [&] { return b->ScriptSetProperty(method, args, st); }),
                             st);
    case OBJ_MSG_NAME_CHANGED: return BlockScriptNameChanged(b);
    default: return 0;
  }
}
