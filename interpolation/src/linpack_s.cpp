// LINPACK's single-precision LU factorisation, condition estimate and solve.
#include "linpack_s.h"

#include <cmath>

namespace {

// Level-1 BLAS on unit strides, in the reference order of operations.
int isamax(int n, const float* x) {
  if (n < 1) return 0;
  int best = 1;
  float m = std::fabs(x[0]);
  for (int i = 2; i <= n; i++)
    if (std::fabs(x[i - 1]) > m) m = std::fabs(x[i - 1]), best = i;
  return best;
}
float sasum(int n, const float* x) {
  float s = 0;
  for (int i = 0; i < n; i++) s += std::fabs(x[i]);
  return s;
}
float sdot(int n, const float* x, const float* y) {
  float s = 0;
  for (int i = 0; i < n; i++) s += x[i] * y[i];
  return s;
}
void saxpy(int n, float a, const float* x, float* y) {
  if (n <= 0 || a == 0) return;
  for (int i = 0; i < n; i++) y[i] += a * x[i];
}
void sscal(int n, float a, float* x) {
  for (int i = 0; i < n; i++) x[i] *= a;
}
float sign(float a, float b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace

#define A(i, j) a[(size_t)((j)-1) * lda + ((i)-1)]

int lp_sgefa(float* a, int lda, int n, int* ipvt) {
  int info = 0;
  for (int k = 1; k <= n - 1; k++) {
    int l = isamax(n - k + 1, &A(k, k)) + k - 1;
    ipvt[k - 1] = l;
    if (A(l, k) == 0) {
      info = k;
      continue;
    }
    if (l != k) {
      float t = A(l, k);
      A(l, k) = A(k, k);
      A(k, k) = t;
    }
    float t = -1.0f / A(k, k);
    sscal(n - k, t, &A(k + 1, k));
    for (int j = k + 1; j <= n; j++) {
      t = A(l, j);
      if (l != k) {
        A(l, j) = A(k, j);
        A(k, j) = t;
      }
      saxpy(n - k, t, &A(k + 1, k), &A(k + 1, j));
    }
  }
  ipvt[n - 1] = n;
  if (A(n, n) == 0) info = n;
  return info;
}

float lp_sgeco(float* a, int lda, int n, int* ipvt, float* z) {
  // 1-norm of A.
  float anorm = 0;
  for (int j = 1; j <= n; j++) anorm = std::fmax(anorm, sasum(n, &A(1, j)));
  lp_sgefa(a, lda, n, ipvt);
  // Solve trans(U) w = e, choosing the signs of e to make w large.
  float ek = 1;
  for (int j = 0; j < n; j++) z[j] = 0;
  for (int k = 1; k <= n; k++) {
    if (z[k - 1] != 0) ek = sign(ek, -z[k - 1]);
    if (std::fabs(ek - z[k - 1]) > std::fabs(A(k, k))) {
      float s = std::fabs(A(k, k)) / std::fabs(ek - z[k - 1]);
      sscal(n, s, z);
      ek = s * ek;
    }
    float wk = ek - z[k - 1];
    float wkm = -ek - z[k - 1];
    float s = std::fabs(wk);
    float sm = std::fabs(wkm);
    if (A(k, k) != 0) {
      wk /= A(k, k);
      wkm /= A(k, k);
    } else {
      wk = 1;
      wkm = 1;
    }
    if (k + 1 <= n) {
      for (int j = k + 1; j <= n; j++) {
        sm += std::fabs(z[j - 1] + wkm * A(k, j));
        z[j - 1] += wk * A(k, j);
        s += std::fabs(z[j - 1]);
      }
      if (s < sm) {
        float t = wkm - wk;
        wk = wkm;
        for (int j = k + 1; j <= n; j++) z[j - 1] += t * A(k, j);
      }
    }
    z[k - 1] = wk;
  }
  float s = 1.0f / sasum(n, z);
  sscal(n, s, z);
  // Solve trans(L) y = w.
  for (int kb = 1; kb <= n; kb++) {
    int k = n + 1 - kb;
    if (k < n) z[k - 1] += sdot(n - k, &A(k + 1, k), &z[k]);
    if (std::fabs(z[k - 1]) > 1) {
      s = 1.0f / std::fabs(z[k - 1]);
      sscal(n, s, z);
    }
    int l = ipvt[k - 1];
    float t = z[l - 1];
    z[l - 1] = z[k - 1];
    z[k - 1] = t;
  }
  s = 1.0f / sasum(n, z);
  sscal(n, s, z);
  float ynorm = 1;
  // Solve L v = y.
  for (int k = 1; k <= n; k++) {
    int l = ipvt[k - 1];
    float t = z[l - 1];
    z[l - 1] = z[k - 1];
    z[k - 1] = t;
    if (k < n) saxpy(n - k, t, &A(k + 1, k), &z[k]);
    if (std::fabs(z[k - 1]) > 1) {
      s = 1.0f / std::fabs(z[k - 1]);
      sscal(n, s, z);
      ynorm = s * ynorm;
    }
  }
  s = 1.0f / sasum(n, z);
  sscal(n, s, z);
  ynorm = s * ynorm;
  // Solve U z = v.
  for (int kb = 1; kb <= n; kb++) {
    int k = n + 1 - kb;
    if (std::fabs(z[k - 1]) > std::fabs(A(k, k))) {
      s = std::fabs(A(k, k)) / std::fabs(z[k - 1]);
      sscal(n, s, z);
      ynorm = s * ynorm;
    }
    if (A(k, k) != 0) z[k - 1] /= A(k, k);
    if (A(k, k) == 0) z[k - 1] = 1;
    float t = -z[k - 1];
    saxpy(k - 1, t, &A(1, k), z);
  }
  s = 1.0f / sasum(n, z);
  sscal(n, s, z);
  ynorm = s * ynorm;
  return anorm != 0 ? ynorm / anorm : 0.0f;
}

void lp_sgesl(const float* a, int lda, int n, const int* ipvt, float* b) {
  for (int k = 1; k <= n - 1; k++) {
    int l = ipvt[k - 1];
    float t = b[l - 1];
    if (l != k) {
      b[l - 1] = b[k - 1];
      b[k - 1] = t;
    }
    saxpy(n - k, t, &A(k + 1, k), &b[k]);
  }
  for (int kb = 1; kb <= n; kb++) {
    int k = n + 1 - kb;
    b[k - 1] /= A(k, k);
    float t = -b[k - 1];
    saxpy(k - 1, t, &A(1, k), b);
  }
}
