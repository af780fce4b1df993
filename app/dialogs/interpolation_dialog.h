// "Interpolation": the interpolation settings of an XYZ dataset (smoothing,
// method, and the grid scattered data are gridded on: the diagram's grid
// lines or a grid of its own with its size and range).
#pragma once
#include <cstdint>

#include "lm_data/xyz.h"
#include "dialog_bases.h"

class QCheckBox;

// Messages of the dialog.
enum : int {
  IDS_INTERPOL_COLUMNS = 11006,
  IDS_INTERPOL_ROWS = 11007,
  IDS_INTERPOL_FACTOR = 11076,
  IDS_INTERPOL_XMIN = 11077,
  IDS_INTERPOL_XMAX = 11078,
  IDS_INTERPOL_YMIN = 11079,
  IDS_INTERPOL_YMAX = 11080,
  IDS_INTERPOL_ORDER = 11097,
};

// The control ids of the dialog. They are the controls' object names,
// which scripts and tests look up. The method buttons follow each other
// from kInterpolLinear (record types 1 to 3).
enum InterpolationDlgControl : int {
  kInterpolSmoothing = 2238,
  kInterpolFactor = 2236,
  kInterpolFactorSpin = 2237,
  kInterpolLinear = 2211,
  kInterpolNonLinear = 2212,
  kInterpolThinPlate = 2213,
  kInterpolGridLines = 2235,
  kInterpolColumns = 2201,
  kInterpolColumnSpin = 2202,
  kInterpolRows = 2203,
  kInterpolRowSpin = 2204,
  kInterpolXMin = 2231,
  kInterpolXMax = 2232,
  kInterpolYMin = 2233,
  kInterpolYMax = 2234,
  kInterpolHelp = 57670,
};

// The dialog over a working copy of the record and the allowed range: the
// data range widened by half its width on each side.
class CInterpolationDlg : public CModalDialog1 {
 public:
  CInterpolationDlg(const INTERPOLCONFIG& record, double xMin, double yMin, double xMax, double yMax,
                    QWidget* parent = nullptr);
  const INTERPOLCONFIG& Record() const { return m_copy; }
  double XLower() const { return m_xLower; }
  double XUpper() const { return m_xUpper; }
  double YLower() const { return m_yLower; }
  double YUpper() const { return m_yUpper; }
  // Checks the fields in order; the first refused one keeps the dialog
  // with its message and the focus.
  void accept() override;

 private:
  // The size and range fields from the grid-line values (true) or the
  // own grid, enabled only for the own grid.
  void ShowGrid(bool gridLines);
  void Refuse(const std::string& text, int id);
  INTERPOLCONFIG m_copy;
  double m_xLower, m_xUpper, m_yLower, m_yUpper;
  QCheckBox* m_smoothing;
  QCheckBox* m_gridLines;
};

// Runs the dialog on the record with the dataset's data range: nonzero
// after OK (the record holds the working copy), 0 after Cancel (the record
// unchanged). Without widgets it answers 0.
int DoInterpolationDialog(QWidget* parent, INTERPOLCONFIG* record, double xMin, double yMin, double xMax,
                          double yMax);
