// kvdata xyz plot in 2D and 3D.
#pragma once
#include <functional>
#include <string>

#include "kvdata_plot.h"
#include "lm_data/xyz.h"

using XyzLoader = std::function<std::string(const std::string&, DATASETHANDLE*)>;

struct XyzPlotOptions {
  bool bands = false, extremes = false, triangles = false, zLabels = false, indexLabels = false;
  std::string scatter;  // markers, bubbles, classes, class-bubbles or empty
  int type3d = -1;      // 0..7 draws in 3D
  double view[2] = {30, 30};
};
// Sets the dataset's drawing records from o and draws it into out.
std::string DrawXyz(DATASETHANDLE h, const XyzPlotOptions& o, const std::string& out);
// kvdata demo xyz OUTDIR: pages of 2D and 3D drawing.
int KvdataXyzDemo(const std::string& dir);

// The arguments after "plot": 0 done, 1 failed, 2 bad command line.
int KvdataXyzPlot(int argc, char** argv, const XyzLoader& load);
// The dataset in a 3D box seen from view[0] degrees elevation, view[1]
// degrees rotation, into out; an empty text or why not.
std::string KvdataXyzPlot3D(kvdata::PlotView& pv, DATASETHANDLE h, const double view[2], const std::string& out,
                            bool* interrupted);
