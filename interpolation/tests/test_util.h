// Point sets for the interpolation tests.
#pragma once
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "lm_inter/interpol.h"

// Franke's first test function on the unit square.
inline double Franke(double x, double y) {
  // Two peaks near (2/9, 2/9) and (7/9, 3/9), a dip at (4/9, 7/9) and a broad slope whose exponent
  // is linear in y, not squared.
  return 0.75 * std::exp(-((9 * x - 2) * (9 * x - 2) + (9 * y - 2) * (9 * y - 2)) / 4) +
         0.75 * std::exp(-(9 * x + 1) * (9 * x + 1) / 49 - (9 * y + 1) / 10) +
         0.5 * std::exp(-((9 * x - 7) * (9 * x - 7) + (9 * y - 3) * (9 * y - 3)) / 4) -
         0.2 * std::exp(-(9 * x - 4) * (9 * x - 4) - (9 * y - 7) * (9 * y - 7));
}

// Slot 0 of each vector is a filler, so data() can go to the library as it is and point k sits at
// index k.
struct Points {
  std::vector<double> x{0}, y{0}, z{0};  // 1-based
  Points() = default;
  // Each inner list must hold at least three values: x, y, z.
  Points(std::initializer_list<std::initializer_list<double>> pts) {
    for (auto& p : pts) add(p.begin()[0], p.begin()[1], p.begin()[2]);
  }
  // The vectors grow together; n() counts x alone and relies on that.
  void add(double a, double b, double c) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
  }
  int n() const { return (int)x.size() - 1; }
  HINTERPOL Create(uint16_t type, I_PROGRESSPROC proc = nullptr) const {
    return I_Create(type, n(), x.data(), y.data(), z.data(), proc);
  }
  // n random points of Franke's function (a fixed seed per set).
  static Points Franke(int n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(0, 1);
    Points p;
    for (int i = 0; i < n; i++) {
      double a = u(g), b = u(g);
      // The leading :: is needed because the static member Franke hides the function of the same
      // name.
      p.add(a, b, ::Franke(a, b));
    }
    return p;
  }
  template <typename F>
  static Points Lattice(int nx, int ny, F f) {
    // Points run along x first, so node (i, j) becomes point j * nx + i + 1. Both nx and ny must
    // be at least 2, as the spacing divides by nx - 1 and ny - 1; with nx = 10, i = 3 gives x =
    // 3/9.
    Points p;
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        double a = i / double(nx - 1), b = j / double(ny - 1);
        p.add(a, b, f(a, b));
      }
    return p;
  }
};

// The computed grid as [i][j], 1-based.
inline std::vector<std::vector<double>> Grid(HINTERPOL h) {
  int nx = I_GetNXi(h), ny = I_GetNYi(h);
  std::vector<std::vector<double>> g(nx + 1, std::vector<double>(ny + 1));
  // These pointers lead into g, so the library fills the result directly and g must not be resized
  // before the call.
  std::vector<double*> rows(nx + 1);
  for (int i = 0; i <= nx; i++) rows[i] = g[i].data();
  I_GetZMatrix(h, rows.data());
  return g;
}

// Records every progress call; answers 0 to the first percentage call of
// `cancel_stage` at or above `cancel_at` (stage 0: never).
struct ProgressLog {
  // The state is static because the library takes a plain function pointer; it carries over
  // between runs until Reset.
  static inline std::vector<std::pair<int, int>> calls;
  static inline int cancel_stage = 0, cancel_at = 0;
  static void Reset(int stage = 0, int at = 0) {
    calls.clear();
    cancel_stage = stage;
    cancel_at = at;
  }
  static int Proc(int stage, int value) {
    calls.push_back({stage, value});
    // The call is logged before it is answered, so the cancelling one is counted too. After
    // Reset(7, 30), (7, 29) continues and (7, 30) stops; the value > 0 test keeps markers such as
    // -1 from cancelling.
    if (stage == cancel_stage && value >= cancel_at && value > 0) return 0;
    return 1;
  }
  static int Count(int stage, int value) {
    int c = 0;
    for (auto& p : calls) c += p.first == stage && p.second == value;
    return c;
  }
  // Keeps the order and repeats of the calls but drops zero and the negative markers.
  static std::vector<int> Values(int stage) {
    std::vector<int> v;
    for (auto& p : calls)
      if (p.first == stage && p.second > 0) v.push_back(p.second);
    return v;
  }
};
