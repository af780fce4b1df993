// CTextBlock: the free text of a page, one or more lines of marked-up label
// text in one text format (font, angle, alignment, inner margin) drawn into
// the block's rectangle; script type OBJ_TEXT. The axis titles derive from it.
#pragma once
#include <cstddef>
#include <string>

#include "model/block.h"
#include "obj/objreg.h"
#include "model/model_export.h"

struct CHARFORMAT;

// State bits of text blocks beside those of every block.
enum : uint16_t { TEXT_FIXED_DISTANCE = 8, TEXT_FIT = 16 };

// Copies the next line of text (from *pos) into buf, at most size - 1
// characters: a carriage return ends the line and the character after it is
// skipped; when the buffer fills up the rest of the line is skipped up to
// and including its carriage return and line feed. Returns the characters
// consumed (0 at the end of the text); *pos moves on by that count.
MODEL_API size_t GetTextLine(const char* text, char* buf, size_t size);

// Draws a marked-up text into the rectangle (0.1 mm, any corner order) with
// the format's style, alignment, margin and angle.
void DrawTextBlock(HANDL gc, const char* text, int left, int top, int right, int bottom,
                   const TEXTFORMAT& format);

// The text format of a new text block: Arial, 3.2 mm, upright, black,
// centred and middle, margin 2 mm.
MODEL_API TEXTFORMAT DefaultTextFormat();

// The rich-edit character format of a text format (merging as the layer's
// FontToCharFormat does) and back (masked fields only).
MODEL_API void TextFormatToCharFormat(const TEXTFORMAT& format, CHARFORMAT* cf);
MODEL_API void CharFormatToTextFormat(const CHARFORMAT& cf, TEXTFORMAT* format);

class MODEL_API CTextBlock : public CBlock {
  FC_DECLARE_SERIAL(CTextBlock)

 public:
  // One reference and a script handle of type 7; defaults as above.
  CTextBlock();
  // Block part, text and format; a new handle, no owner, not selected or
  // inserted, track point reset.
  CTextBlock(const CTextBlock& other);
  ~CTextBlock() override = default;

  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }
  // Old format: the block's old records, the name and the text as framework
  // strings, the old record 104.
  void Serialize(fc::CArchive& ar) override;
  // Kinds 3 "Move Text", 4 "Edit Text" (everything), 7 "Edit Name".
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  int OnShowMenu(int x, int y, int reserved) override;
  int GetHandleOfType(const char* typeName) const override;
  // The name and the text as string records, the block's records, then
  // record 104 with the format.
  void NewSerialize(fc::CArchive& ar) override;
  int EditProperties(GdiRectL* invalid, int, int, void* parent) override;
  void Draw(GdiDC* dc, HANDL gc) override;
  GdiRectL EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) override;
  int HitTest(GdiDC* dc, GdiPoint pt) override;
  int GetCharFormat(void* cf) override;
  GdiRectL SetCharFormat(const void* cf) override;
  int GetAlignment() const override { return GetHorzAlign(); }
  GdiRectL SetAlignment(int bits) override;

  // The measured size of the text (0.1 mm, truncated): the widest line and
  // the line height times the lines, plus twice the margin; exchanged when
  // the text is turned.
  void CalcTextRect(HANDL gc, int* width, int* height) const;
  void SetHorzAlign(int bits);  // 1, 2 or 4; others ignored
  void SetVertAlign(int bits);  // 8, 16 or 32; others ignored
  int GetHorzAlign() const { return m_format.alignment & 7; }
  int GetVertAlign() const { return m_format.alignment & 0x38; }
  void SetAngle(double angle) { m_format.angle = angle; }
  double GetAngle() const { return m_format.angle; }
  std::string GetText() const { return m_text; }
  void SetText(const std::string& text) { m_text = text; }
  // With state bit 16: the measured size placed in the rectangle by the
  // anchor flags, stored. Nothing without the bit.
  void FitToText();

  // Script get and set of the text ids (20 to 27; others go to the block).
  intptr_t ScriptGetProperty(int id, struct Datum* args, ObjStatus* status);
  intptr_t ScriptSetProperty(int id, struct Datum* args, ObjStatus* status);

  std::string m_text;
  TEXTFORMAT m_format;

 protected:
  // The property sheet; titles pass titleVariant 1 (distance page).
  int EditText(GdiRectL* invalid, bool titleVariant);
  // Grows the rectangle to at least the text size, or fits it (bit 16).
  void KeepTextSize();
};

// The size (w, h) placed inside r by the anchor flags (4 keeps the left
// edge, 2 the centre, neither the right edge; 8 keeps the `bottom` value,
// 16 the centre, neither the `top` value).
MODEL_API GdiRectL AlignInRect(const GdiRectL& r, int w, int h, uint16_t anchor);

intptr_t ObjTextCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
