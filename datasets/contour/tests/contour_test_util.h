// Grids and configurations for the contour tests.
#pragma once
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lm_data/contour.h"

// A grid with z[i][j] (1-based) and its nodes.
struct TestGrid {
  std::vector<double> x{0}, y{0};
  std::vector<std::vector<double>> z;
  int nx = 0, ny = 0;
  bool Init(CContour& cs) const {
    std::vector<const double*> rows(size_t(nx) + 1, nullptr);
    for (int i = 1; i <= nx; ++i) rows[size_t(i)] = z[size_t(i)].data();
    return cs.InitFromArrays(x[1], x[size_t(nx)], y[1], y[size_t(ny)], x.data(), y.data(),
                             rows.data(), nx, ny) == 1;
  }
};

// rows[j][i] is the node (i + 1, j + 1) at x = i + 1, y = j + 1.
inline TestGrid MakeGrid(const std::vector<std::vector<double>>& rows) {
  TestGrid g;
  g.ny = int(rows.size());
  g.nx = int(rows[0].size());
  for (int i = 1; i <= g.nx; ++i) g.x.push_back(i);
  for (int j = 1; j <= g.ny; ++j) g.y.push_back(j);
  g.z.assign(size_t(g.nx) + 1, std::vector<double>(size_t(g.ny) + 1, 0));
  for (int j = 1; j <= g.ny; ++j)
    for (int i = 1; i <= g.nx; ++i) g.z[size_t(i)][size_t(j)] = rows[size_t(j - 1)][size_t(i - 1)];
  return g;
}

// The matrix file format of kvdata contour: first row x, first column y.
inline bool ReadGridFile(const std::string& path, TestGrid* g) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::vector<double> r;
    double v;
    while (ss >> v) r.push_back(v);
    if (!r.empty()) rows.push_back(r);
  }
  if (rows.size() < 3) return false;
  g->nx = int(rows[0].size()) - 1;
  g->ny = int(rows.size()) - 1;
  for (int i = 1; i <= g->nx; ++i) g->x.push_back(rows[0][size_t(i)]);
  for (int j = 1; j <= g->ny; ++j) g->y.push_back(rows[size_t(j)][0]);
  g->z.assign(size_t(g->nx) + 1, std::vector<double>(size_t(g->ny) + 1, 0));
  for (int j = 1; j <= g->ny; ++j)
    for (int i = 1; i <= g->nx; ++i) g->z[size_t(i)][size_t(j)] = rows[size_t(j)][size_t(i)];
  return true;
}

// A configuration with the given level values (pens of width 2, colour by
// index), horizontal labels with one decimal.
inline std::unique_ptr<ISOCONFIG> MakeConfig(const std::vector<double>& values) {
  auto c = std::make_unique<ISOCONFIG>();
  c->header.value = -1e99;
  c->header.fillColor = 0x111111;
  c->n = int32_t(values.size());
  for (size_t k = 0; k < values.size(); ++k) {
    c->levels[k].value = values[k];
    c->levels[k].line = G_LINESTYLE{0, 2, uint32_t(0x10 + k)};
    c->levels[k].fillColor = uint32_t(0x100 + k);
  }
  c->labelFont.height = -37;
  std::snprintf(c->labelFont.faceName, sizeof c->labelFont.faceName, "Arial");
  c->labelFormat = 1;
  c->labelOrientation = 8;
  c->showIsolines = 1;
  return c;
}
