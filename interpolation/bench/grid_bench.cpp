// Timings of the interpolation library on random points of Franke's function:
// triangulation alone, and gridding by each method, one line per case.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "lm_inter/interpol.h"
#include "xlib/x_mem.h"
#include "xlib/x_poly.h"

namespace {

double Franke(double x, double y) {
  return 0.75 * std::exp(-((9 * x - 2) * (9 * x - 2) + (9 * y - 2) * (9 * y - 2)) / 4) +
         0.75 * std::exp(-(9 * x + 1) * (9 * x + 1) / 49 - (9 * y + 1) / 10) +
         0.5 * std::exp(-((9 * x - 7) * (9 * x - 7) + (9 * y - 3) * (9 * y - 3)) / 4) -
         0.2 * std::exp(-(9 * x - 4) * (9 * x - 4) - (9 * y - 7) * (9 * y - 7));
}

// The steady clock never runs backwards, but its epoch is arbitrary, so only the difference of two
// readings means anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Sample {
  std::vector<double> x, y, z;  // 1-based
};

// The fixed seed gives every case of size n the same points, so timings and grid hashes can be
// compared between runs built with the same standard library. Element 0 is filler for the 1-based
// interface.
Sample Make(int n) {
  std::mt19937_64 g(12345);
  std::uniform_real_distribution<double> u(0, 1);
  Sample s;
  s.x.assign(n + 1, 0);
  s.y.assign(n + 1, 0);
  s.z.assign(n + 1, 0);
  for (int i = 1; i <= n; i++) {
    // Drawing x before y is part of the point set: swapping the two draws would change the points
    // and every hash.
    s.x[i] = u(g);
    s.y[i] = u(g);
    s.z[i] = Franke(s.x[i], s.y[i]);
  }
  return s;
}

void Grid(const char* name, int type, int n, int nx) {
  Sample s = Make(n);
  // The clock covers creation, grid setup and update, but neither making the points nor the error
  // check.
  double t0 = Now();
  HINTERPOL h = I_Create((uint16_t)type, n, s.x.data(), s.y.data(), s.z.data(), nullptr);
  I_SetGridMinMax(h, nx, 0, 1, nx, 0, 1);
  int r = I_Update(h);
  double t = Now() - t0;
  // Error against the true function on the inner nodes.
  double err = 0;
  std::vector<double> data((size_t)(nx + 1) * (nx + 1));
  std::vector<double*> rows(nx + 1);
  // Row 0 and column 0 are padding for the 1-based matrix: with nx = 100 a row holds 101 doubles,
  // so node (1, 1) is data[102].
  for (int i = 0; i <= nx; i++) rows[i] = data.data() + (size_t)i * (nx + 1);
  I_GetZMatrix(h, rows.data());
  for (int i = 1; i <= nx; i++)
    for (int j = 1; j <= nx; j++) {
      double x = I_GetXi(h, i), y = I_GetYi(h, j);
      if (x < 0.05 || x > 0.95 || y < 0.05 || y > 0.95) continue;
      err = std::fmax(err, std::fabs(rows[i][j] - Franke(x, y)));
    }
  I_Destroy(h);
  // A hash of the grid's bits: a faster method must give the same grid.
  uint64_t hash = 1469598103934665603ull;
  for (int i = 1; i <= nx; i++)
    for (int j = 1; j <= nx; j++) {
      uint64_t bits;
      // Copying the bits makes the hash stricter than ==, as 0.0 and -0.0 differ in it.
      std::memcpy(&bits, &rows[i][j], sizeof bits);
      hash = (hash ^ bits) * 1099511628211ull;
    }
  // If creation fails, the handle is 0, I_GetXi gives -1.0 and every node is skipped, so the line
  // shows error 0 and FAILED.
  std::printf("%-34s %9.3f s  max error %.2e  grid %016llx%s\n", name, t, err,
              (unsigned long long)hash, r == 1 ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
  // Without a count, "tps" falls through to the full run.
  if (argc > 2 && std::strcmp(argv[1], "tps") == 0) {  // one case alone: tps N
    int n = std::atoi(argv[2]);
    Grid("tps -> 100x100", I_TPS, n, 100);
    return 0;
  }
  bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  int big = quick ? 100000 : 1000000;
  {
    Sample s = Make(big);
    double t0 = Now();
    int32_t* tri = nullptr;
    // The + 1 steps over the filler element, so the call gets exactly big points.
    int nt = x_poly_triangulate(s.x.data() + 1, s.y.data() + 1, big, 0, &tri, nullptr);
    double t = Now() - t0;
    x_free(tri);
    std::printf("%-34s %9.3f s  (%d triangles)\n",
                quick ? "triangulation 1e5" : "triangulation 1e6", t, nt);
  }
  Grid("linear 1e5 -> 500x500", I_LINEAR, 100000, 500);
  if (!quick) Grid("linear 1e6 -> 500x500", I_LINEAR, 1000000, 500);
  Grid("akima 2e4 -> 100x100", I_AKIMA, 20000, 100);
  Grid("tps 1e4 -> 100x100", I_TPS, 10000, 100);
  Grid("tps 1e5 -> 100x100", I_TPS, 100000, 100);
  if (!quick) Grid("tps 1e6 -> 100x100", I_TPS, 1000000, 100);
  return 0;
}
