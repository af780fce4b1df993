// What the waterfall, polar and 3D drawing of a layer share with their
// tests: the grid values of one axis, the polar geometry and the plan of
// the polar grid.
#pragma once
#include <vector>
#include "diagram/diagram_export.h"

class CAxisData;
class CLayer;

// The values at which the grid of a 2D diagram puts its major or minor
// lines for this axis and scale type (none for polar scales, none when the
// step is not positive and finite, at most 10 000).
DIAGRAM_API std::vector<double> GridValues(const CAxisData& data, int scaleType, bool major);

// The annular sector of a polar layer, in rectangle units (0.1 mm) and
// degrees. `ok` is false when the radius range cannot be drawn (the inner
// radius reaches the outer one, or the radius range is empty or not
// finite): the layer then draws no datasets and no grid.
struct PolarGeometry {
  double cx = 0, cy = 0;  // centre
  double R = 0;           // outer radius
  double r0 = 0;          // inner radius
  double a0 = 0, a1 = 0;  // angle range
  double rmin = 0, rmax = 0;
  double dr = 0;          // rectangle units per radius step (0: no circles)
  double pole = 0;        // the radius value at the centre
  bool ok = false;
};
DIAGRAM_API PolarGeometry GetPolarGeometry(const CLayer& layer);

// The lines of the polar grid. Pens: 0 major grid, 1 minor grid, 2 the lines
// at the minimum and maximum. Circles take the x configuration's pens,
// spokes the y configuration's.
struct PolarCircle {
  double r;
  int pen;
};
struct PolarSpoke {
  double angle, from, to;
  int pen;
};
DIAGRAM_API void PolarGridPlan(const CLayer& layer, const PolarGeometry& g, std::vector<PolarCircle>* circles,
                   std::vector<PolarSpoke>* spokes);

// Neither circles nor spokes of one kind go beyond this count.
constexpr int kMaxPolarLines = 10000;
