// The titles of a diagram layer's x, y and z axes: text blocks that the
// layer keeps in its axis list. The x and y titles follow their axis (drawn
// while axis and title are shown, centred on the tick range, directly
// outside the tick labels unless their distance is fixed: state bit 8, the
// distance in the world x field); the z title is a plain text block.
#pragma once
#include "model/text_block.h"
#include "diagram/diagram_export.h"

class CLayer;

class DIAGRAM_API CAxisTitleBlock : public CTextBlock {
 public:
  // The text block's old form, then one more name (which sets the name).
  void Serialize(fc::CArchive& ar) override;
  // The text block's sheet in its axis-title variant, then the layer's layout.
  int EditProperties(GdiRectL* invalid, int, int, void* parent) override;

 protected:
  CAxisTitleBlock(CLayer* owner, const char* text, double angle, int margin);
};

class DIAGRAM_API CXTitle : public CAxisTitleBlock {
  FC_DECLARE_SERIAL(CXTitle)

 public:
  explicit CXTitle(CLayer* owner);
  CXTitle();  // the archive's: margin 10
  void Draw(GdiDC* dc, HANDL gc) override;
  void DrawSelection(GdiDC*, int) override {}
  // The text block's, without updating the world anchor: the world x field
  // holds the title's distance.
  GdiRectL EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) override;
  // Computes, stores and returns the title's rectangle from the label area.
  GdiRectL CalcBoundingRect(const GdiRectL& labelRect);
  bool Shown() const;
};

class DIAGRAM_API CYTitle : public CAxisTitleBlock {
  FC_DECLARE_SERIAL(CYTitle)

 public:
  explicit CYTitle(CLayer* owner);
  CYTitle();  // the archive's: margin 10
  void Draw(GdiDC* dc, HANDL gc) override;
  void DrawSelection(GdiDC*, int) override {}
  // The text block's, without updating the world anchor.
  GdiRectL EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) override;
  GdiRectL CalcBoundingRect(const GdiRectL& labelRect);
  bool Shown() const;
};

class DIAGRAM_API CZTitle : public CAxisTitleBlock {
  FC_DECLARE_SERIAL(CZTitle)

 public:
  explicit CZTitle(CLayer* owner);
  CZTitle();  // the archive's: the text block's margin 20
};
