// The XYZ dataset object behind the XYZ_ exports.
#pragma once
#include <memory>
#include <vector>

#include "lm_data/scatter.h"
#include "lm_data/xyz.h"
#include "lm_data/data_export.h"

class DATA_API CXYZDataSet : public CDataSet {
 public:
  // Every record gets its factory value, so a dataset is sound before its
  // creator sets them.
  CXYZDataSet();
  ~CXYZDataSet() override;

  int Plot(HANDL gc, int32_t flags, stg::Storage* storage) override;
  // view: a G3DVIEW of lm_grf3d.
  int Plot3D(HANDL gc, void* view, double zlo, double zhi, int32_t order, int32_t word) override;
  void DrawHandle(GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags) override;
  int IsClicked(HANDL gc, const double rect[4], int32_t flags) override;
  int GetXRange(double* min, double* max, int selector) override;
  int GetYRange(double* min, double* max, int selector) override;
  int GetZRange(double* min, double* max, int selector) override;
  // Stores or loads the dataset's record sequence (xyz_store.cpp).
  void NewSerialize(fc::CArchive& ar, stg::Storage* storage) override;

  bool matrixOnly() const { return m_baseWord != 0; }
  void setMatrixOnly() { m_baseWord = 1; }
  // The contour set of a completed rebuild, or null.
  CContour* usableContour() const { return contourValid_ && contour_ ? contour_.get() : nullptr; }

  int Update(HANDL gc, int rebuild);
  void ApplyHull();
  // z at a world point: the matrix's triangulated cells, or the interpolator.
  int SingleZ(double x, double y, double* z) const;
  int CreateUserHull(const XYZ_POINTLIST& list);
  int GetIsoline(int32_t level, int32_t line, double** x, double** y, int32_t* count);
  void FindExtremes();
  // Markers and labels at the points and the marked extremes (2D line pass).
  void DrawPoints(HANDL gc);

  // Matrix data (1-based).
  int32_t nx = 0, ny = 0;
  std::vector<double> xv{0}, yv{0};
  std::vector<std::vector<double>> zm;  // zm[i][j], i the x index
  int32_t zminI = 1, zminJ = 1, zmaxI = 1, zmaxJ = 1;
  // The user hull (1-based), count 0 when none.
  std::vector<double> uhx, uhy, uhz;
  std::vector<int32_t> uhCodes;
  int32_t uhN = 0;
  // Scattered data: codes and numbers of the prepared points (1-based).
  std::vector<int32_t> codes, numbers;
  HINTERPOL interp = 0;
  // Inside matrix (1-based rows and columns), one entry per grid node.
  std::vector<std::vector<int32_t>> inside;
  int32_t insideRows = 0, insideCols = 0;

  SCATTERCONFIG scatter{};
  SURFACECONFIG surface{};
  INTERPOLCONFIG interpol{};
  // The settings the grid was last interpolated with: interpol may have
  // been set since without a rebuild, and the grid shown is this one's.
  INTERPOLCONFIG builtInterpol{};
  HULLCONFIG hullConfig{};
  std::unique_ptr<ISOCONFIG> iso;
  // The program's own settings (XYZ_SetHostSettings), stored as they are.
  std::vector<uint8_t> hostSettings;

 private:
  void NorthLineHull();
  void GridRectangleHull();
  void BuildInsideMatrix();
  std::unique_ptr<CContour> contour_;
  int32_t contourValid_ = 1;
};

// The drawing routines at the points (x, y, z and numbers 1-based).
int DrawScatterPoints(HANDL gc, const SCATTERCONFIG& sc, const ISOCONFIG& iso, const double* x,
                      const double* y, const double* z, const int32_t* numbers, int32_t n);
DATA_API int DrawClassedMarkers(HANDL gc, const SCATTERCONFIG& sc, const ISOCONFIG& iso, const double* x,
                       const double* y, const double* z, int32_t n);
int DrawExtremePoint(HANDL gc, const G_TEXTSTYLE& font, int32_t format, const G_MARKERSTYLE& marker, double x,
                     double y, double z);

// A polygon of the 3D drawing, projected to page coordinates, with its
// outside flag and colour index; a cell adds its node or cell (i, j), or its
// data point (i), and its extra polygons (band pieces, a bar's side face).
struct Xyz3DPoly {
  std::vector<G_DPOINT> pts;
  int32_t flag = 0;
  int32_t colour = 0;
};
struct Xyz3DCell : Xyz3DPoly {
  int32_t i = 0, j = 0;
  std::vector<Xyz3DPoly> extra;
};
struct G3DVIEW;
// The cells of the 3D drawing in drawing order (what Plot3D draws).
DATA_API std::vector<Xyz3DCell> XyzBuild3DCells(CXYZDataSet& ds, G3DVIEW* view, double zlo, double zhi, int32_t order,
                                       HANDL gc);

// The XYZ dataset behind a handle, or null with last error DS_ERR_BAD_ARG.
DATA_API CXYZDataSet* XYZ_Resolve(DATASETHANDLE h);
