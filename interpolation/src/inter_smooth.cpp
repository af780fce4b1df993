// FFT low-pass smoothing of the grid: every line of nodes along x and along
// y is filtered on its own (linear detrending, zero padding to a power of
// two, a quadratic frequency window), and the two results are averaged.
#include "inter_private.h"
#include "kvmath/fft.h"
#include "xlib/x_vector.h"

namespace {

bool Filter(double* y, int n, double w) {
  int m = 2;
  while (m < n + (int)(2 * w + 0.5)) m *= 2;
  const int h = m / 2;
  const double y1 = y[1], yn = y[n];
  for (int j = 1; j <= n; j++) y[j] -= (y1 * (n - j) + yn * (j - 1)) / (n - 1);
  for (int j = n + 1; j <= m; j++) y[j] = 0;
  if (kv_fft_real_packed(y + 1, m, 1) != 0) return false;
  y[1] /= h;
  const double c = (w / m) * (w / m);
  double r = 1;
  for (int k = 1; k < h; k++) {
    if (r != 0) {
      r = (1 - c * k * k) / h;
      if (r < 0) r = 0;
      y[2 * k + 1] *= r;
      y[2 * k + 2] *= r;
    } else {
      y[2 * k + 1] = y[2 * k + 2] = 0;
    }
  }
  double top = (1 - 0.25 * w * w) / h;
  y[2] *= top < 0 ? 0 : top;
  if (kv_fft_real_packed(y + 1, m, -1) != 0) return false;
  for (int j = 1; j <= n; j++) y[j] += (y1 * (n - j) + yn * (j - 1)) / (n - 1);
  return true;
}

}  // namespace

void SmoothVector(double* y, int n, double width) {
  if (n >= 2) Filter(y, n, width);
}

int SmoothGrid(double** z, int nx, int ny, uint16_t factor) {
  if (factor == 0) return I_OK;
  double f = factor > 5 ? 5 : factor;
  double wx = f * nx * 0.1, wy = f * ny * 0.1;
  double** r = matrix(1, nx, 1, ny);
  double** s = matrix(1, nx, 1, ny);
  int mx = nx > ny ? nx : ny;
  double w = wx > wy ? wx : wy;
  int len = 2;
  while (len < mx + (int)(2 * w + 0.5)) len *= 2;
  double* work = x_vector(1, len);
  auto release = [&] {
    if (r) free_matrix(r, 1, nx, 1, ny);
    if (s) free_matrix(s, 1, nx, 1, ny);
    if (work) x_free_vector(work, 1, len);
  };
  if (!r || !s || !work) {
    release();
    return I_NO_MEMORY;
  }
  for (int i = 1; i <= nx; i++)
    for (int j = 1; j <= ny; j++) r[i][j] = s[i][j] = z[i][j];
  try {
    // An axis with a single node has nothing to filter (and no slope to remove).
    if (nx >= 2)
      for (int j = 1; j <= ny; j++) {
        for (int i = 1; i <= nx; i++) work[i] = r[i][j];
        if (!Filter(work, nx, wx)) {
          release();
          return I_NO_MEMORY;
        }
        for (int i = 1; i <= nx; i++) r[i][j] = work[i];
      }
    if (ny >= 2)
      for (int i = 1; i <= nx; i++) {
        for (int j = 1; j <= ny; j++) work[j] = s[i][j];
        if (!Filter(work, ny, wy)) {
          release();
          return I_NO_MEMORY;
        }
        for (int j = 1; j <= ny; j++) s[i][j] = work[j];
      }
  } catch (...) {  // FFTW cannot be loaded: the runtime error goes to the caller
    release();
    throw;
  }
  for (int i = 1; i <= nx; i++)
    for (int j = 1; j <= ny; j++) z[i][j] = (r[i][j] + s[i][j]) / 2;
  release();
  return I_OK;
}
