// The XYZ dataset object of a layer: scattered (x, y, z) points that the
// dataset library grids, or a z matrix over an x and y range; drawn as a
// contour map in 2D diagrams and as a surface in 3D ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset.h"
#include "lm_data/xyz.h"
#include "obj/objreg.h"
#include "diagram/diagram_export.h"

struct G3DVIEW;

namespace diagram {

// The automatic contour levels of a set of z values aiming at m levels:
// the distinct ascending levels and the label decimals (the bitwise
// complement asks for exponential labels). Values that are not finite are
// left out; none left gives no levels.
struct AutoLevels {
  std::vector<double> levels;
  int32_t decimals = 0;
};
DIAGRAM_API AutoLevels ChooseLevels(const double* z, size_t n, int m);

class DIAGRAM_API CXYZDataSet : public CDataSet {
 public:
  CXYZDataSet();
  ~CXYZDataSet() override;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }

  // Creation: the library dataset (its handle, 0 on failure) with the info
  // text. Arrays follow the library: 1-based; the matrix z[j + rows (i - 1)]
  // lies at column i, row j.
  DATASETHANDLE CreateScattered(const char* text, double* x, double* y, double* z, int32_t n);
  DATASETHANDLE CreateMatrix(const char* text, const double* z, int32_t rows, int32_t cols, double x0, double x1,
                             double y0, double y1);
  DATASETHANDLE CreateMatrixXYZ(const char* text, const double* x, const double* y, const double* z,
                                int32_t rows, int32_t cols);
  // What a script creation does next: the options' default records, levels
  // chosen automatically from the z values, for scattered data a 20 x 20
  // grid over the data's range; then the library recomputes on gc. 1, or 0
  // when the library refused.
  int ApplyCreationDefaults(HANDL gc);
  // Every z value: the matrix elements row after row, or the points' z.
  std::vector<double> ZValues() const;
  // Writes automatic levels for m into the level record (colours spread
  // from first to last over records 0 to n); the number of levels.
  int SetAutoLevels(int m, uint32_t firstColor, uint32_t lastColor, const ISOLEVEL& pen);

  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;

  int GetHandleOfType(const char* type) const override;
  std::string GetSummaryText() const override;
  int Draw(HANDL gc, int plotFlags, stg::Storage* root) override;
  int Draw3D(HANDL gc, G3DVIEW* view, double zlo, double zhi, int viewOctant, int plotFlags);
  int HitTest(HANDL gc, const GdiRect& pick, int plotFlags) override;
  void DrawHandles(GdiDC* dc, HANDL gc, const GdiRect& r, int flags) override;
  int GetXRange(double* lo, double* hi, int selector) override;
  int GetYRange(double* lo, double* hi, int selector) override;
  int GetZRange(double* lo, double* hi) override;
  void NewSerialize(fc::CArchive& ar, int classTag) override;
  // The property sheet; 1 after OK (the records changed with undo kind 11;
  // in a layer the grid recomputed, "DatasetCallback" told with event 2 and
  // the page's text fields updated), 0 after Cancel.
  int EditProperties(void* owner = nullptr) override;
  // "XYZConfigDlg" with the script handle: 1 when the script took over.
  int RunConfigHook(void* owner) override;
  // The script context menu "XYZOnShowMenu" at the screen point.
  int OnShowMenu(int x, int y, int view = 0) override;
  // "XYZEditIsolineCallback" (handle, action, mode, [x, y]) before and
  // after an isoline tool changes the dataset: the answer truncated when
  // it is real, else 1; 1 when the function is missing or fails (a failure
  // is written to the event log). 0 refuses the change.
  int EditIsolineCallback(int action, int mode, double x, double y);

  // The level count aimed at and the settings of the levels and contour
  // pages; stored with the dataset (with the extra value of id 7) when any
  // differs from a new object's.
  int32_t levelCount = 6, levelOption1 = 0, levelOption2 = 0, contourOption1 = 0, contourOption2 = 1;
  // Whether undo kind 11 records the interpolation record too (set just
  // before recording).
  int32_t undoWithInterpolation = 0;
  // The layer's context for recomputing, else the shared one.
  HANDL UpdateContext() const;

 private:
  // The own settings into the library dataset (nothing when all are as a
  // new object has them), and back after a load.
  void PutOwnSettings();
  void TakeOwnSettings();
};

// Levels inserted in ascending order (values already present skipped, at
// most 99 levels) and levels removed by value; the number changed.
int InsertIsoLevels(ISOCONFIG* iso, const double* values, int n);
int DeleteIsoLevels(ISOCONFIG* iso, const double* values, int n);

// The class callback of OBJ_XYZDATASET (script type 6).
intptr_t ObjXYZDataSetCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);

}  // namespace diagram

// Registers OBJ_XYZDATASET with the object registry.
int RegisterXYZDataSetType();
