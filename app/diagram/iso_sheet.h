// The XYZ dataset's property sheet ("3D Dataset Configuration") as an
// editor interface: the caller fills its five pages, runs it modally and
// takes the pages' values back on OK. Without an installed editor (no
// display) it answers Cancel.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "lm_data/xyz.h"
#include "diagram/diagram_export.h"

// Levels: the z values and range they are chosen from, the level count and
// the two level options (1: the autoscale type, 0 "Standard" or 1 "Steps
// 1,2,5"; 2: the autoscale flag).
struct CIsoValueDlg {
  std::vector<double> zValues;
  double zMin = 0, zMax = 0;
  int levelCount = 6, levelOption1 = 0, levelOption2 = 0;
};
// 2D contours: the label decimals split into a sign flag and a count, and
// the two contour options (1: the label placement 0 none .. 4 random; 2:
// the automatic label format); the level record itself is the sheet's.
struct C2DConfigDlg {
  bool exponential = false;
  int decimals = 0;
  int contourOption1 = 0, contourOption2 = 1;
};
struct C3DConfigDlg {
  SURFACECONFIG surface{};
  bool matrix = false;
};
struct CHullDlg {
  HULLCONFIG hull{};
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // the layer's axis ranges
  double zMin = 0, zMax = 0;                      // the z axis range
};
// The scatter record; the two marker sizes shown in cm.
struct CMarkerDlg {
  SCATTERCONFIG scatter{};
  double size1 = 0, size2 = 0;
};

struct DIAGRAM_API CIsoSheet {
  std::string caption;
  ISOCONFIG iso{};  // the levels record the levels and 2D pages edit
  CIsoValueDlg values;
  C2DConfigDlg contours;
  C3DConfigDlg surface;
  CHullDlg hull;
  CMarkerDlg markers;
  // The dataset's script handle (0: none) and whether the sheet edits the
  // global options' defaults (no dataset, no data).
  int script = 0;
  bool defaults = false;
  int DoModal();  // IDOK (1) or IDCANCEL (2)
  static void SetEditor(std::function<int(CIsoSheet&)> editor);
};
