// Scattered-point services of XYZ datasets: point preparation, the message
// texts of the library, the north line (the upper envelope of the data,
// smoothed by a parametric curve under tension) and the interpolation
// progress procedure with its window interface.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>
#include "lm_data/data_export.h"

namespace lmdata {

// ---- point preparation -------------------------------------------------------------

// Sorts the points x, y, z, numbers, codes [1..*n] by y, then x, and keeps
// of equal (x, y) only the first; points whose x, y or z is not finite are
// dropped as well. The kept points are packed to the front and *n becomes
// their count. 1; 0 (nothing changed) when memory runs out.
DATA_API int PreparePoints(double* x, double* y, double* z, int32_t* numbers, int32_t* codes, int32_t* n);

// ---- message texts ------------------------------------------------------------------

// A loader of the program's string resources: true and the text when the
// current language library has string `id`.
typedef bool (*ResStringLoader)(unsigned id, std::string* text);
// Installs the loader (null: the English texts built into the library).
DATA_API void SetResStringLoader(ResStringLoader loader);
// String `id` in one library-wide buffer of 256 bytes that the next call
// overwrites: the loader's text, else the library's English text of that
// id, else "".
const char* LoadResString(unsigned id);
// One of the library's own texts (the domain "lm_data") in the interface's
// language: English as given, German from the library's table.
const char* ScatterText(const char* english);

// ---- curve under tension --------------------------------------------------------------

// Arc lengths s[1..n] and second-derivative terms xp, yp [1..n] of the
// parametric curve under tension through (x, y) [1..n]. islpsw: 0 both end
// slopes given (angles in radians), 1 only slp1, 2 only slpn, 3 none (they
// are estimated). ierr: 0; 1 n < 2; 2 coinciding consecutive points.
void TensionCurveSetup(int32_t n, const double* x, const double* y, double slp1, double slpn,
                       int islpsw, double* xp, double* yp, double* temp, double* s, double sigma,
                       int* ierr);
// The curve point at t (0 first point, 1 last point).
void TensionCurvePoint(double t, double* xs, double* ys, int32_t n, const double* x,
                       const double* y, const double* xp, const double* yp, const double* s,
                       double sigma);
// Weights of the first two (n = 2) or three points for the slope at an end.
void EndSlopeWeights(double del1, double del2, double sigma, double* c1, double* c2, double* c3,
                     int32_t n);
// i with s[i] <= t <= s[i + 1], 1 <= i <= n - 1 (remembers the last answer).
int32_t FindInterval(double t, const double* s, int32_t n);

// ---- north line -----------------------------------------------------------------------

// Point codes of XYZ data points that steer the north line.
enum : int32_t {
  kCodeNone = '0', kCodeStart = 'A', kCodeStartQuiet = 'a', kCodeEnd = 'E',
  kCodeEndQuiet = 'e', kCodeOn = 'V', kCodeOnQuiet = 'v'
};

// The work record of NorthLine; arrays are 1-based (index 0 unused).
struct NORTHLINE {
  int32_t n = 0;
  std::vector<double> x, y, z;       // the data points [1..n]
  std::vector<int32_t> codes;        // their codes [1..n], corrected in place
  int32_t nh = 0;                    // length of the hull list
  std::vector<double> hx, hy;        // hull points in list order [1..nh]
  std::vector<int32_t> hull;         // closed counterclockwise list of point numbers [1..nh]
  std::vector<int32_t> marks;        // 1 for a labelled north-line point [1..nh]
  int32_t first = 0, last = 0;       // the north line in the list
  std::vector<int32_t> sIndex;       // smooth form: data number, 0 off the line, 1 inserted
  std::vector<int32_t> sMarks;
  int32_t sCount = 0;
  std::vector<double> sx, sy;
  int32_t sFirst = 0, sLast = 0;
};

// Finds the north line, applies the point codes and builds the polygon and
// the smooth form. 1; 0 when the smooth form could not be built (the
// polygon form, the range and the marks are valid). Reports go to
// x_log_error under the source "XYZ-Dataset".
DATA_API int NorthLine(NORTHLINE* p);

// The hull vertices an XYZ dataset builds from a north line for hull type
// 1 (north line), 2 (north line as spline), 3 (entire hull) or 4 (entire
// hull as spline): codes 'm', 'l', 'M', 'L' and z of the labelled points,
// all 1-based.
DATA_API void NorthLineHullVertices(const NORTHLINE& p, int type, std::vector<int32_t>* codes,
                           std::vector<double>* x, std::vector<double>* y, std::vector<double>* z);

// ---- interpolation progress -------------------------------------------------------------

// The progress window as the library sees it; the program installs a
// factory for its dialog, console hosts a terminal one. No factory: no
// window, and the procedure always lets the computation go on.
class DATA_API ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // Shows the window (owner disabled while it is shown); the Cancel button
  // greyed when cancelEnabled is false. False when it cannot be shown.
  virtual bool Show(bool cancelEnabled) = 0;
  // Whether the window is still there (the system may have destroyed it).
  virtual bool Exists() const = 0;
  virtual void SetStageText(const char* text) = 0;
  virtual void SetPosition(int percent) = 0;
  // Dispatches what is queued for the window and the paints of the others.
  virtual void Pump() = 0;
  // Asks the question with Yes and No; true for Yes.
  virtual bool Ask(const char* question) = 0;
  // Enables the owner again and removes the window.
  virtual void Close() = 0;
};
typedef std::unique_ptr<ProgressWindow> (*ProgressWindowFactory)();
DATA_API void SetProgressWindowFactory(ProgressWindowFactory factory);
// The window's Cancel: ignored while cancel is disabled; else the request
// is kept until the next progress call asks the question.
DATA_API void ProgressRequestCancel();
// 1 while a dataset is loaded from a document (Cancel disabled), else 0.
DATA_API void SetProgressCancelDisabled(int disabled);
DATA_API int ProgressCancelDisabled();
// Milliseconds of a monotonic clock (replaceable for tests; null restores).
void SetProgressClock(uint32_t (*clock)());
// Whether a progress window is up (hosts hold back script timers meanwhile).
bool ProgressWindowShown();
// The interpolation library's progress procedure: 0 to cancel, 1 to go on.
DATA_API int ProgressCallback(int stage, int value);
// A window for console hosts: the stage and a bar on standard error; Ctrl-C
// handled by the host calls ProgressRequestCancel, and is taken as Yes.
std::unique_ptr<ProgressWindow> MakeTerminalProgressWindow();

}  // namespace lmdata
