// Drawing of stored XY datasets by kvdata: the diagram geometry of a
// 1600 x 1000 picture and its output files.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "lm_data/xy.h"

namespace kvdata {

struct PlotView {
  static constexpr int kWidth = 1600, kHeight = 1000;  // logical units, y up
  // The diagram on the page: left, right, bottom, top in cm.
  static constexpr double kViewport[4] = {1.2, 15.4, 0.8, 9.4};
  double window[4] = {0, 1, 0, 1};  // x0, x1, y0, y1 in world coordinates
  int32_t flags = 0;                // plot flags of the axes
  double polarOffset = 0;
  // A window around the dataset's ranges (in axis coordinates).
  bool window_from_data(DATASETHANDLE h);
  // A context on the device with the diagram's window, frame and clip.
  HANDL open(GdiDC* dc);
  // The background pass, then the foreground pass; 0 when interrupted.
  int draw(HANDL gc, DATASETHANDLE h, stg::Storage* storage);
};

// Draws the datasets into OUT (.png, .pdf or .svg): an empty text, or why
// not; nothing is written on failure or interruption.
std::string render(PlotView& view, const std::vector<DATASETHANDLE>& sets, stg::Storage* storage,
                   const std::string& out, bool* interrupted);

// The same for any drawing: draw gets the diagram's context and answers
// false when interrupted.
std::string render_with(PlotView& view, const std::function<bool(HANDL)>& draw, const std::string& out,
                        bool* interrupted);

const char* plot_usage();
int xy_plot_command(const std::string& cmd, int argc, char** argv);
int demo_command(int argc, char** argv);

}  // namespace kvdata
