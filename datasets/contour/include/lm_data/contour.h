// Contour sets of XYZ datasets: the grid, the traced levels with their
// isolines and labels, the hull that clips them, and the spline smoothing of
// traced lines. Drawing goes through the 2D graphics library; a context
// handle of 0 means "no context" (model changes only).
#pragma once
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "fc/fc_archive.h"
#include "duv2a/duv2a_text.h"
#include "lm_data/isoconfig.h"
#include "lm_inter/interpol.h"
#include "lm_data/data_export.h"

// The label attributes a level hands down to its labels: the text, the box
// and text sizes in page units, the font and the label-flags word.
struct LabelBlock {
  std::string text;
  double boxWidth = 0, boxHeight = 0;
  double textWidth = 0, textHeight = 0;
  G_TEXTSTYLE font{};
  int32_t flags = ISO_LABEL_HORIZONTAL;
};

// A point sequence held 1-based: points()[1] .. points()[count()]; the pair
// is the graphics library's polygon record.
class CPolygon {
 public:
  CPolygon() = default;
  CPolygon(const G_DPOINT* pts1, int32_t n);                  // copies pts1[1..n]
  CPolygon(const double* x1, const double* y1, int32_t n);    // pairs x1[1..n], y1[1..n]
  int32_t count() const { return count_; }
  G_DPOINT* points() { return pts_.data(); }
  const G_DPOINT* points() const { return pts_.data(); }
  const G_DPOINT& operator[](int32_t i) const { return pts_[size_t(i)]; }
  G_POLYGON record() const { return G_POLYGON{const_cast<G_DPOINT*>(pts_.data()), count_}; }

 private:
  std::vector<G_DPOINT> pts_{G_DPOINT{0, 0}};
  int32_t count_ = 0;
};

// One visible piece of an isoline: start, polygon points first..last, end.
struct CLineIndex {
  G_DPOINT start{}, end{};
  int32_t first = 0, last = 0;
};

// The page area a drawn label covers (page units, x0 <= x1, y0 <= y1).
struct LabelBox {
  double x0, y0, x1, y1;
};

// A label placed on an isoline; angle in degrees, -90..90.
struct CLabel {
  G_DPOINT pos{};
  double angle = 0;
  int32_t visible = 1;
  // Draws the box and the text with the block's style; nothing when hidden.
  void Draw(HANDL ctx, const LabelBlock& block) const;
};

class CHull;

// One traced line of a level: its points, the pieces inside the hull and
// its labels.
class CIsoline {
 public:
  CIsoline(const G_DPOINT* pts1, int32_t n);
  const CPolygon* polygon() const { return poly_.get(); }
  const std::vector<CLineIndex>& pieces() const { return pieces_; }
  const std::vector<CLabel>& labels() const { return labels_; }
  std::vector<CLabel>& labels() { return labels_; }

  void ClipToHull(const CHull* hull);
  void UpdateLabelVisibility(const CHull* hull);
  // Labels at every crossing with the segment (x1, y1)-(x2, y2); 1 if any.
  int InsertLabelsAlong(HANDL ctx, int flags, double x1, double y1, double x2, double y2,
                        const CHull* hull, const LabelBlock& block);
  // One label on the first segment touching rect (y lower, y upper, x lower,
  // x upper); 1 or 0.
  int InsertLabelNear(HANDL ctx, const double* rect, const CHull* hull, const LabelBlock& block);
  void UpdateLabelAngles(HANDL ctx, const CHull* hull);
  int IntersectsRect(const double* rect) const;
  int DeleteLabelsInRect(HANDL ctx, int flags, double x1, double y1, double x2, double y2,
                         const LabelBlock& block);
  int DeleteLabelAt(HANDL ctx, double x, double y, double boxW, double boxH,
                    const LabelBlock& block);
  void DrawLines(HANDL ctx) const;
  void DrawLabels(HANDL ctx, const LabelBlock& block) const;
  // The same, leaving out every label whose box (page units, the box of the
  // turned box) would overlap one in taken; drawn boxes join taken.
  void DrawLabelsApart(HANDL ctx, const LabelBlock& block, std::vector<LabelBox>* taken) const;
  void DrawHandles(GdiDC* dc, HANDL ctx, const GdiRect& mark, int scaleFlags) const;
  // Polygon, pieces and labels in the tagged-field records.
  void NewSerialize(fc::CArchive& ar);

 private:
  std::unique_ptr<CPolygon> poly_;
  std::vector<CLineIndex> pieces_;
  std::vector<CLabel> labels_;
};

// The closed polygon that limits isolines and labels; codes steer drawing:
// 'm' move, 'M' move and label, 'L' line and label, others line.
class DATA_API CHull {
 public:
  CHull(const int32_t* codes1, const double* x1, const double* y1, const double* z1, int32_t n,
        const HULLCONFIG& config);
  void Assign(const CHull& other);
  int Contains(const G_DPOINT& p) const;
  // Q (outside) moved within 1/2048 of |PQ| of the boundary, still outside.
  G_DPOINT RefineCrossing(G_DPOINT inside, G_DPOINT outside) const;
  int IntersectsRect(const double* rect) const;
  void Draw(HANDL ctx);

  int32_t n() const { return n_; }
  const CPolygon* polygon() const { return poly_.get(); }
  const std::vector<int32_t>& codes() const { return codes_; }  // 1-based
  const std::vector<double>& x() const { return x_; }
  const std::vector<double>& y() const { return y_; }
  const std::vector<double>& z() const { return z_; }
  const HULLCONFIG& config() const { return config_; }
  void SetConfig(const HULLCONFIG& config) { config_ = config; }

 private:
  std::unique_ptr<CPolygon> poly_;
  int32_t n_ = 0;
  std::vector<int32_t> codes_;
  std::vector<double> x_, y_, z_;
  HULLCONFIG config_{};
};

// One contour level: its record, its isolines and its label block.
class CContourValue {
 public:
  explicit CContourValue(const ISOLEVEL& level) : level_(level) {}
  void AddLine(const G_DPOINT* pts1, int32_t n, const CHull* hull);
  void SetLabelAttributes(HANDL ctx, const LabelBlock& block, int32_t digits);
  void PrepareDrawing(HANDL ctx, int flags);
  void DrawLevel(HANDL ctx, int flags);
  void GetLabelBox(double* w, double* h);
  const ISOLEVEL& GetLevelRecord() const { return level_; }
  void SetLevelRecord(const ISOLEVEL& level) { level_ = level; }
  const LabelBlock& GetLabelAttributes() const { return label_; }
  LabelBlock& labelBlock() { return label_; }
  const std::vector<std::unique_ptr<CIsoline>>& isolines() const { return lines_; }
  // What follows the level record: the isolines, label sizes, text and font.
  void NewSerializeBody(fc::CArchive& ar);

 private:
  ISOLEVEL level_;
  std::vector<std::unique_ptr<CIsoline>> lines_;
  LabelBlock label_;
};

// A point of a band piece while a cell is split: world x, y and its z.
struct BandPoint {
  double x, y, z;
};

// Splits a quadrilateral (corners counterclockwise, x, y, z) along the band
// bounds[1..] (band k lies between bounds[k] and bounds[k + 1]) and hands
// each piece to add with its band. false when the cell lies in one band (one
// piece, the corners from the lowest one on), true when it was split.
bool SplitBandCell(const std::vector<double>& bounds, const double* x, const double* y, const double* z,
                   std::vector<BandPoint>& work, const std::function<void(int32_t, const BandPoint*, size_t)>& add);

// A contour set on a rectangular grid.
class DATA_API CContour {
 public:
  CContour();
  ~CContour();
  CContour(const CContour&) = delete;
  CContour& operator=(const CContour&) = delete;

  // Takes over x nodes [1..nx], y nodes [1..ny] (x_vector) and z [1..nx][1..ny]
  // (matrix). 1; 0 with last error 0x20000102 for a bad grid (the arrays are
  // freed then too).
  int SetupGrid(double xmin, double xmax, double ymin, double ymax, double* xn, double* yn,
                double** z, int32_t nx, int32_t ny);
  int InitFromInterpolator(HINTERPOL h);
  // Copies xn[1..nx], yn[1..ny] and z[i][j] (i = 1..nx, j = 1..ny).
  int InitFromArrays(double xmin, double xmax, double ymin, double ymax, const double* xn,
                     const double* yn, const double* const* z, int32_t nx, int32_t ny);
  int ReloadGridFromInterpolator(HINTERPOL h);
  int ReloadGridFromArrays(double xmin, double xmax, double ymin, double ymax, const double* xn,
                           const double* yn, const double* const* z, int32_t nx, int32_t ny);
  static int32_t DefaultSubdivisions(int32_t nx, int32_t ny);

  int ApplyIsoConfig(HANDL ctx, const ISOCONFIG& config);
  int ReadIsoConfig(ISOCONFIG* config, int includeSettings) const;
  // Tables are 1-based: table[1] .. table[count].
  int AddLevels(HANDL ctx, int flags, const ISOLEVEL* table, int32_t count);
  int DeleteLevels(HANDL ctx, int flags, const ISOLEVEL* table, int32_t count);
  int SetLevels(HANDL ctx, int flags, const ISOLEVEL* table, int32_t count);
  void SetLabelStyle(HANDL ctx, const G_TEXTSTYLE& font, int32_t digits, int orientation,
                     int colour, int frame);
  void GetLabelStyle(G_TEXTSTYLE* font, int32_t* digits, int* orientation, int* colour,
                     int* frame) const;
  void SetConnection(HANDL ctx, int32_t connection);
  int32_t GetConnection() const { return connection_; }
  // Header and levels sorted by value into buf[0..n] (n <= 101); returns n.
  int32_t CollectLevels(ISOLEVEL* buf) const;
  CContourValue* FindLevel(double value) const;
  void DrawLevels(HANDL ctx, int flags);

  int InsertLabels(HANDL ctx, int flags, double x1, double y1, double x2, double y2);
  // The labels an XYZ update places by default: along three verticals at
  // 25, 50 and 75 % of the grid's x range, model only. With only given, on
  // the levels of those values alone. 1 if any label was placed.
  int InsertDefaultLabels(HANDL ctx, const std::vector<double>* only = nullptr);
  int DeleteLabels(HANDL ctx, int flags, double x1, double y1, double x2, double y2);
  int InsertSingleLabel(HANDL ctx, double x1, double y1, double x2, double y2);
  int DeleteSingleLabel(HANDL ctx, double x, double y);
  int DeleteLinesInRect(HANDL ctx, double x1, double y1, double x2, double y2);
  int HitTest(const double* rect) const;
  void DrawHandles(GdiDC* dc, HANDL ctx, const GdiRect& mark, int scaleFlags) const;

  int SetHull(const int32_t* codes1, const double* x1, const double* y1, const double* z1,
              int32_t n, const HULLCONFIG& config);
  void ApplyHull(const CHull& hull);
  G_POLYGON HullPolygon() const;
  const CHull* hull() const { return hull_.get(); }
  // The settings the hull draws with, its outline kept.
  void SetHullConfig(const HULLCONFIG& config) {
    if (hull_) hull_->SetConfig(config);
  }

  // Levels, hull and settings in the tagged-field records (not the grid:
  // a loaded set gets it back through ReloadGridFrom...). A damaged record
  // raises fc::CArchiveException (bad schema) before anything is allocated
  // for it. `hullSettings`, when storing, are written as the hull's
  // settings in place of those the hull was built with.
  void NewSerialize(fc::CArchive& ar, const HULLCONFIG* hullSettings = nullptr);

  // Filled bands between the levels (band 0 below the lowest level): built
  // from the grid cells that touch the hull (inside[i][j], 1-based, x nodes
  // by y nodes; null: every cell). 1 built; 0 nothing to fill (filling off
  // and not forced, or no levels). With clip the pieces are cut to the hull
  // polygon (dropped wholly outside it).
  int BuildBands(const std::vector<std::vector<int32_t>>* inside, bool forced, bool clip = false);
  // Fills every band's pieces in its colour through G_FillContour.
  void DrawBands(HANDL ctx) const;
  // The area share of each band in percent into table[k].reservedValue,
  // k = 0..levels (table laid out like the header and levels of ISOCONFIG).
  void BandAreas(ISOLEVEL* table) const;
  void FreeBands();
  const std::vector<std::vector<std::vector<G_DPOINT>>>& bands() const { return bands_; }

  // The tracer's point sink: grid coordinates and code f + 10 k.
  int DrawCallback(double x, double y, int code);
  void FinishLine();

  const std::vector<std::unique_ptr<CContourValue>>& levels() const { return levels_; }
  int32_t nx() const { return nx_; }
  int32_t ny() const { return ny_; }
  double** z() const { return z_; }
  const double* xNodes() const { return xn_; }
  const double* yNodes() const { return yn_; }
  double xmin() const { return xmin_; }
  double xmax() const { return xmax_; }
  double ymin() const { return ymin_; }
  double ymax() const { return ymax_; }
  int32_t subdivisions() const { return subdivisions_; }
  const ISOLEVEL& header() const { return header_; }
  const LabelBlock& labelBlock() const { return label_; }
  int32_t labelDigits() const { return digits_; }
  int32_t colorFilling() const { return colorFilling_; }

  // The current level of the tracer (set before each line's first point).
  void SetTraceLevel(const ISOLEVEL& level) {
    curValue_ = level.value;
    curLevel_ = level;
  }
  // The tracer's point buffer capacity, and an observer that sees every
  // point the tracer reports (grid coordinates and code), for tests.
  int32_t bufferCapacity() const { return capacity_; }
  void SetTraceObserver(std::function<void(double, double, int)> f) { observer_ = std::move(f); }

 private:
  void FreeGrid();
  void RemoveAllLevels();
  void UpdateLevelAttributes(const ISOLEVEL* table, int32_t count);
  void StorePoint(int32_t index, double x, double y);
  void SplitCell(const double* x, const double* y, const double* z);
  void AddBandPiece(int32_t band, const BandPoint* points, size_t count);

  std::vector<std::unique_ptr<CContourValue>> levels_;
  bool haveLevelList_ = false;
  std::unique_ptr<CHull> hull_;
  int32_t nx_ = 1, ny_ = 1;
  double** z_ = nullptr;
  double dx_ = 0, dy_ = 0, x0_ = 0, y0_ = 0;
  // Line buffer of the tracer.
  int32_t writeIndex_ = 1;
  double curValue_ = 0;
  ISOLEVEL curLevel_{};
  int32_t capacity_ = 50;
  std::vector<G_DPOINT> buf_;
  int32_t pointCount_ = 0;
  double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
  int32_t subdivisions_ = 1;
  int32_t connection_ = 0;
  LabelBlock label_;
  G_LINESTYLE storedLine_{0, 1, 0};
  int32_t digits_ = 1;
  int32_t colorFilling_ = 0;
  ISOLEVEL header_{};
  double* xn_ = nullptr;
  double* yn_ = nullptr;
  std::function<void(double, double, int)> observer_;
  // Band state while bands exist.
  std::vector<double> bounds_;
  std::vector<uint32_t> bandColors_;
  std::vector<std::vector<std::vector<G_DPOINT>>> bands_;
  std::vector<BandPoint> work_ext_;
  int cellState_ = 1;  // of the cell being split: 0 outside, 1 inside, 2 cut by the hull
  int32_t curI_ = 0, curJ_ = 0;  // the cell being split
  // Per band, the column of whole cells its last rectangle covers.
  struct Run {
    int32_t i = -1, jNext = -1;
    size_t piece = 0;
  };
  std::vector<Run> runs_;
};

// Traces the levels table[1..count] on z[1..nx][1..ny] into the contour set;
// nodes above limit (and non-finite ones) are holes. 0; -1 when the sink
// refused a point.
int TraceContours(CContour& set, double** z, int32_t nx, int32_t ny, const ISOLEVEL* table,
                  int32_t count, double limit);

// ---- spline smoothing ------------------------------------------------------------

// Smooths in[1..nin] into out[1..nout] (space for nout points given); 0 or -1.
int SmoothIsoline(const G_DPOINT* in, int32_t nin, G_DPOINT* out, int32_t nout);
// Second derivatives y2[1..n] of the cubic spline through (t, v); slopes of
// 0.99e30 or more make a natural end. 0; -1 out of memory.
int NaturalSpline(const double* t, const double* v, int32_t n, double yp1, double ypn, double* y2);
// The spline's value at s; 0, or -1 for a zero-width interval.
int SplineValue(const double* t, const double* v, const double* y2, int32_t n, double s,
                double* value);
// sinhm = sinh(a)/a - 1, coshm = cosh(a) - 1, coshmm = (cosh(a) - 1 - a²/2)/a²
// for a = |x|, by selector: -1 sinhm; 0 sinhm and coshm; 1 coshm (in coshm);
// 2 coshmm (in coshm); 3 sinhm and coshmm (in coshm). No cancellation near 0.
void HyperbolicTerms(double* sinhm, double* coshm, double x, int selector);
// Diagonal and off-diagonal terms of the tension spline system for an
// interval of length del.
void TensionTerms(double* diag, double* sdiag, double sigma, double del);

// ---- stored records shared with the dataset's configuration ---------------------------

// Record 150 and its pen (100).
void NewSerializeIsoLevel(fc::CArchive& ar, ISOLEVEL* level);
// Record 153: a font with its angle in tenths of a degree.
void NewSerializeFont(fc::CArchive& ar, G_TEXTSTYLE* font);
// Record 155 with its two pens and font.
X_API void NewSerialize_HULLCONFIG(fc::CArchive& ar, HULLCONFIG* config);
// Record 307 (or 289 when loading) and the header and level records; a
// level count outside 0..101 is refused as bad schema.
DATA_API void NewSerializeIsoConfig(fc::CArchive& ar, ISOCONFIG* config);

// Axis-scale transform of selection marks: log10 for flags 0x02/0x04,
// v |v| for 0x80/0x100.
double AxisScaleValue(int flags, double v);
