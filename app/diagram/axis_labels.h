// The tick-label blocks of a diagram layer's x and y axes: they hold the
// area the labels occupy (the axis block draws them), so that the labels
// can be selected, hit and laid out, and they open the label dialog in
// which labels are retyped, shifted and turned.
#pragma once
#include "model/block.h"
#include "diagram/diagram_export.h"

class CLayer;

class CAxisData;
class CAxisConfig;

class DIAGRAM_API CAxisLabelBlock : public CBlock {
 public:
  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }
  // Old form: the block's old records, then the name; tagged form: the
  // name, then the block's records.
  void Serialize(fc::CArchive& ar) override { SerializeWithName(ar); }
  void NewSerialize(fc::CArchive& ar) override { NewSerializeWithName(ar); }
  // The label dialog; 1 when confirmed. The area to redraw (when asked for)
  // is the layer's area united with the axis, label and title areas.
  int EditProperties(GdiRectL* invalid, int, int, void* parent) override;
  void Draw(GdiDC*, HANDL) override {}
  void DrawSelection(GdiDC*, int) override {}
  // Computes, stores (SetRect) and returns the label area from the axis
  // block's rectangle; empty without the axis or in polar layers.
  virtual GdiRectL CalcBoundingRect(const GdiRectL& axisRect) = 0;
  bool IsY() const { return m_y; }

 protected:
  CAxisLabelBlock(CLayer* owner, bool y);
  CAxisData* Data() const;
  const CAxisConfig& Config() const;
  int Position() const;
  bool m_y;
};

class DIAGRAM_API CXLabel : public CAxisLabelBlock {
  FC_DECLARE_SERIAL(CXLabel)

 public:
  explicit CXLabel(CLayer* owner = nullptr) : CAxisLabelBlock(owner, false) {}
  GdiRectL CalcBoundingRect(const GdiRectL& axisRect) override;
};

class DIAGRAM_API CYLabel : public CAxisLabelBlock {
  FC_DECLARE_SERIAL(CYLabel)

 public:
  explicit CYLabel(CLayer* owner = nullptr) : CAxisLabelBlock(owner, true) {}
  // The stored area reaches W + w8 beyond the axis; the rectangle returned
  // for the layout only W + 0.3 w8.
  GdiRectL CalcBoundingRect(const GdiRectL& axisRect) override;
  // The band on the edge facing the axis: hit code 12.
  int HitTestHandles(GdiDC* dc, GdiPoint pt) override;
  // Dotted rectangle of the block, narrowed by 2 on each side.
  void DrawOutline(GdiDC* dc) override;
};
