// The x and y axis blocks of a diagram layer: they draw the axis line, the
// major and minor ticks and the tick labels from the layer's axis data and
// configuration, report their area for the layer's layout and open the axis
// scaling dialog. Polar layers draw an angle arc and a radius ray.
#pragma once
#include <vector>

#include "model/block.h"
#include "diagram/diagram_export.h"

class CLayer;

class CAxisData;
class CAxisConfig;

// "#A", "#B", "#E" (either case) lose their mark; other labels stay.
DIAGRAM_API std::string StripLabelMark(const std::string& label);
// The alignment of a polar angle label at the tick angle theta for a label
// angle, by the sectors [0, 70), [70, 110], (110, 250), [250, 290), [290, 360).
DIAGRAM_API uint16_t PolarLabelAlign(double theta, double labelAngle);
// Which labels of an axis fit: labels i at positions pos[i] along the axis,
// each reaching ext[i] along it around its position (an ext below 0: no
// label there). Returns the smallest stride k such that every k-th label
// from the first keeps at least gap clear of the next one drawn; 1 when all
// fit. Labels that overprint ("8001000120014001600") read as no value.
DIAGRAM_API int LabelStride(const std::vector<double>& pos, const std::vector<double>& ext, double gap);
// The extent along the axis that a label of width w and height h takes at
// the text angle (degrees): parallel turned labels need only their height
// across the slant.
DIAGRAM_API double LabelExtentAlong(bool yAxis, double w, double h, double angle);

class DIAGRAM_API CAxisBlock : public CBlock {
 public:
  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }
  void NewSerialize(fc::CArchive& ar) override;
  void Serialize(fc::CArchive& ar) override;
  int EditProperties(GdiRectL* invalid, int, int, void* parent) override;
  // Computes, stores (SetRect) and returns the area of line and ticks.
  virtual GdiRectL CalcBoundingRect(const GdiRectL& layerRect) = 0;
  bool IsY() const { return m_y; }

 protected:
  CAxisBlock(CLayer* owner, bool y);
  CAxisData* Data() const;
  const CAxisConfig& Config() const;
  int Position() const;
  void DrawPlane(GdiDC* dc, HANDL gc);
  void DrawPolarAngle(GdiDC* dc, HANDL gc);
  void DrawPolarRadius(GdiDC* dc, HANDL gc);
  GdiRectL PolarLabelsRect(HANDL gc, const GdiRectL& layerRect);
  bool m_y;
};

class DIAGRAM_API CXAxis : public CAxisBlock {
  FC_DECLARE_SERIAL(CXAxis)

 public:
  explicit CXAxis(CLayer* owner = nullptr) : CAxisBlock(owner, false) {}
  void Draw(GdiDC* dc, HANDL gc) override;
  GdiRectL CalcBoundingRect(const GdiRectL& layerRect) override;
};

class DIAGRAM_API CYAxis : public CAxisBlock {
  FC_DECLARE_SERIAL(CYAxis)

 public:
  explicit CYAxis(CLayer* owner = nullptr) : CAxisBlock(owner, true) {}
  void Draw(GdiDC* dc, HANDL gc) override;
  GdiRectL CalcBoundingRect(const GdiRectL& layerRect) override;
  // The band on the axis line: hit code 12.
  int HitTestHandles(GdiDC* dc, GdiPoint pt) override;
  void DrawSelection(GdiDC*, int) override {}
  void DrawOutline(GdiDC* dc) override;
};
