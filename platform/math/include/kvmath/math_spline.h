// Splines under tension (Cline, Comm. ACM 17(4), 1974) and the smoothing
// spline under tension (Reinsch, Numer. Math. 10, 1967, with the tension
// spline's energy), in the shapes of the FITPACK operations the script
// library calls: CURV1, CURV2, CURVSS, KURV1, KURV2.
//
// On each interval a spline under tension solves y'''' = s^2 y'', where the
// tension factor sigma is scaled by the data: s = |sigma| (n - 1) / (x(n) -
// x(1)) (by the arc length for curves). sigma 0 gives exactly the cubic
// spline; large sigma tends to the polygon. The hyperbolic terms are
// evaluated in forms that neither cancel for small s h nor overflow for large
// s h.
//
// Statuses (0 success) follow FITPACK's numbering per operation.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Status codes.
#define MATH_SPLINE_OK 0
#define MATH_SPLINE_TOO_FEW 1       // fewer points than the operation needs
#define MATH_SPLINE_NOT_INCREASING 2  // math_spline_eval: x not strictly increasing
#define MATH_SPLINE_COINCIDENT 2    // math_pspline_fit: two consecutive points coincide
// math_spline_fit only:
#define MATH_SPLINE_NEGATIVE_S 2     // smoothing parameter below 0
#define MATH_SPLINE_BAD_EPS 3        // tolerance below 0 or above 1
#define MATH_SPLINE_FIT_NOT_INCREASING 4  // x not strictly increasing
#define MATH_SPLINE_BAD_D 5          // a standard deviation not above 0
#define MATH_SPLINE_NO_MEMORY 6      // work storage could not be had
#define MATH_SPLINE_NO_CONVERGENCE 7  // the multiplier did not settle

// CURV1: the spline under tension through (x(i), y(i)), i = 0..n-1, x
// strictly increasing, n >= 2. End slopes: islpsw 0 both given (slp1,
// slpn), 1 only slp1, 2 only slpn, 3 neither; a slope not given is that of
// the quadratic through the three end points (the line for n = 2). Fills
// yp (n doubles) with the second derivatives that math_spline_value needs.
X_API int math_spline_eval(int n, const double* x, const double* y, double slp1, double slpn,
                           int islpsw, double* yp, double sigma);

// CURV2: the value at t of the spline that math_spline_eval made (with the
// same x, y, yp and sigma); beyond the ends the end intervals' formulas go on.
X_API double math_spline_value(double t, int n, const double* x, const double* y, const double* yp,
                               double sigma);

// CURVSS: the smoothing spline under tension. Among the natural splines
// under tension it has the least tension energy subject to
// sum(((f(x(i)) - y(i)) / d(i))^2) <= s; the multiplier is found by Newton's
// method until the sum lies within eps * s of s (s = 0 interpolates; an s
// at least the sum of the least-squares line's gives that line). isw 0:
// d holds n standard deviations; isw 1: d[0] serves for all points. A y of
// one constant value gives that constant whatever d is. Fills ys (smoothed
// ordinates) and ysp (their second derivatives), n doubles each; n >= 2.
X_API int math_spline_fit(int n, const double* x, const double* y, const double* d, int isw,
                          double s, double eps, double* ys, double* ysp, double sigma);

// KURV1: a plane curve under tension through the points in order (n >= 2,
// consecutive points distinct); the parameter is the polygon's arc length
// scaled to [0, 1]. islpsw as for math_spline_eval, the end slopes slp1 and
// slpn being directions in radians. Fills xp, yp (second derivatives by
// arc length) and s (arc length at each point), n doubles each.
X_API int math_pspline_fit(int n, const double* x, const double* y, double slp1, double slpn,
                           int islpsw, double* xp, double* yp, double* s, double sigma);

// KURV2: the point of that curve at parameter t in [0, 1].
X_API void math_pspline_eval(double t, int n, const double* x, const double* y, const double* xp,
                             const double* yp, const double* s, double sigma, double* xs, double* ys);

X_END_DECLS
