// XYZ datasets in a 2D diagram: the filled bands in one pass, then the
// isolines, hull, markers and labels at the points, marked extremes and the
// triangulation in the other.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "duv2a/duv2a_color.h"
#include "duv2a/duv2a_fill.h"
#include "duv2a/duv2a_text.h"
#include "util/util_profile.h"
#include "xyz_dataset.h"

namespace {

// "Settings"/"SimpleColorClipping", read once: 1 simple clipping when
// printing, otherwise region clipping (values other than 0 and 1 mean 0).
int SimpleColorClipping() {
  // The initialiser runs on the first call alone, so a changed setting takes effect only after a
  // restart. The fallback 999 is neither 0 nor 1, so a missing entry also ends as 0.
  static const int value = [] {
    const int v = util_get_profile_int("Settings", "SimpleColorClipping", 999);
    return v == 1 ? 1 : 0;
  }();
  return value;
}

std::string FormatValue(double z, int32_t format) {
  char buf[64];
  G__DoubleToString(z, format, buf, sizeof buf);
  return buf;
}

// Measures in the text style currently selected in gc, so callers set the style first.
double TextHeight(HANDL gc, const char* text) {
  double ext[2] = {0, 0};
  G_GetTextExt(gc, text, ext, nullptr);
  return ext[1];
}

}  // namespace

// Draws the points in ascending z, class by class, with size, fill colour or both taken from z.
// Returns 0 without drawing when scatterFlags is 0, otherwise 1. Arrays are 1-based, so order
// holds indexes from 1 to n.
int DrawClassedMarkers(HANDL gc, const SCATTERCONFIG& sc, const ISOCONFIG& iso, const double* x,
                       const double* y, const double* z, int32_t n) {
  if (sc.scatterFlags == 0) return 0;
  std::vector<int32_t> order(size_t(std::max(n, 0)));
  std::iota(order.begin(), order.end(), 1);
  // Within a class the larger z comes later and lies on top; equal values keep their index order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return z[a] < z[b]; });
  const bool area = sc.bubbleFlags & 4, byColour = sc.bubbleFlags & 2, bubbles = sc.scatterFlags & 4;
  double zmin = n > 0 ? z[order.front()] : 0, zmax = n > 0 ? z[order.back()] : 0;
  double a = sc.bubbleMax * 0.01, b = sc.bubbleMin * 0.01;
  // In area mode the interpolation runs over squared sizes and size() takes the root, so the
  // marker's area grows linearly with z. With bubbleMax 500, bubbleMin 100 and z from 0 to 10, z =
  // 5 gives 3 in linear mode, but sqrt(13), about 3.6, in area mode.
  if (area) a *= a, b *= b;
  // Equal z everywhere: every point gets the size of the smallest z.
  const double slope = zmax > zmin ? (a - b) / (zmax - zmin) : 0;
  const double intercept = b - zmin * slope;
  auto size = [&](double v) {
    const double s = slope * v + intercept;
    return area ? std::sqrt(std::max(s, 0.0)) : s;
  };
  const int32_t nl = std::clamp(iso.n, 0, ISO_MAX_LEVELS);
  std::vector<double> v(size_t(nl) + 2);
  std::vector<uint32_t> col(size_t(nl) + 2);
  v[0] = iso.header.value, col[0] = iso.header.fillColor;
  for (int32_t k = 1; k <= nl; ++k) v[size_t(k)] = iso.levels[k - 1].value, col[size_t(k)] = iso.levels[k - 1].fillColor;
  // The 1e99 bound closes the class above the last level, which is painted in that level's own
  // fill colour. With no levels, the header's value and colour form the single class.
  v[size_t(nl) + 1] = 1e99, col[size_t(nl) + 1] = col[size_t(nl)];
  G_SetTransformation(gc, 1);
  const G_MARKERSTYLE& m = sc.pointMarker;
  for (int32_t k = 1; k <= nl + 1; ++k)
    for (int32_t i : order) {
      // A class excludes its lower bound and includes its upper one: with bounds 0, 10 and 20, z =
      // 10 falls in the first class and z = 0 gets no marker. Levels must ascend, or classes
      // overlap and a point is drawn twice.
      if (!(v[size_t(k) - 1] < z[i] && z[i] <= v[size_t(k)])) continue;
      if (byColour && bubbles)
        G_SetMarker(gc, m.shape, size(z[i]), col[size_t(k) - 1], col[size_t(k) - 1], m.lineWidth);
      else if (byColour)
        G_SetMarker(gc, m.shape, m.size, m.lineColor, col[size_t(k) - 1], m.lineWidth);
      else
        G_SetMarker(gc, m.shape, size(z[i]), m.lineColor, m.fillColor, m.lineWidth);
      G_Marker(gc, x[i], y[i]);
    }
  G_SetTransformation(gc, 1);
  return 1;
}

// Draws the markers first and the labels over them. scatterFlags of exactly 1 means one marker
// style for all points; other nonzero values go through DrawClassedMarkers. It leaves gc in
// transformation 1, which later world-coordinate drawing relies on.
int DrawScatterPoints(HANDL gc, const SCATTERCONFIG& sc, const ISOCONFIG& iso, const double* x,
                      const double* y, const double* z, const int32_t* numbers, int32_t n) {
  G_SetTextAlign(gc, 18);
  const double ox = sc.labelXOffset * 0.01, oy = sc.labelYOffset * 0.01;
  if (sc.scatterFlags != 0) {
    G_SetTransformation(gc, 1);
    if (sc.scatterFlags == 1) {
      G_SetMarkerIndirect(gc, &sc.pointMarker);
      G_MarkerPoly(gc, x, y, n);
    } else {
      DrawClassedMarkers(gc, sc, iso, x, y, z, n);
    }
    G_SetTextAlign(gc, 34);
  }
  if (sc.zLabels || sc.indexLabels) {
    G_SetTransformation(gc, 0);
    G_SetTextStyle(gc, &sc.labelFont);
    const double h = TextHeight(gc, "Gg");
    // Raises the label clear of the marker: size 0.4 and text height 0.3 give 0.2 + 0.03 = 0.23.
    // Without markers the label sits at the point itself, apart from the configured offsets.
    const double lift = sc.scatterFlags ? sc.pointMarker.size * 0.5 + h * 0.1 : 0;
    for (int32_t i = 1; i <= n; ++i) {
      std::string label;
      if (sc.zLabels && sc.indexLabels) {
        // Without numbers the whole label is dropped, its z part included.
        if (!numbers) continue;
        label = FormatValue(z[i], sc.labelFormat) + "(" + std::to_string(numbers[i]) + ")";
      } else if (sc.zLabels) {
        label = FormatValue(z[i], sc.labelFormat);
      } else {
        if (!numbers) continue;
        label = "(" + std::to_string(numbers[i]) + ")";
      }
      G_TextWithAlign(gc, 0, G_GetPosX(gc, x[i]) + ox, G_GetPosY(gc, y[i]) + lift + oy, label.c_str(), nullptr);
    }
  }
  G_SetTransformation(gc, 1);
  return 1;
}

int DrawExtremePoint(HANDL gc, const G_TEXTSTYLE& font, int32_t format, const G_MARKERSTYLE& marker, double x,
                     double y, double z) {
  const double px = G_GetPosX(gc, x), py = G_GetPosY(gc, y);
  G_SetTransformation(gc, 0);
  G_SetTextStyle(gc, &font);
  const std::string label = FormatValue(z, format);
  const double h = TextHeight(gc, label.c_str());
  G_SetMarkerIndirect(gc, &marker);
  G_Marker(gc, px, py);
  G_SetTextAlign(gc, 34);
  G_TextWithAlign(gc, 0, px, py + marker.size * 0.5 + h * 0.1, label.c_str(), nullptr);
  G_SetTransformation(gc, 1);
  return 1;
}

// Bit 0 of flags selects the band pass; without it the line pass runs. Returns 1 even when there
// is nothing to draw.
int CXYZDataSet::Plot(HANDL gc, int32_t flags, stg::Storage*) {
  GdiDC* dc = G_GetWindowsHDC(gc);
  const int oldMode = dc ? dc->GetBkMode() : GDI_OPAQUE;
  if (dc) dc->SetBkMode(GDI_OPAQUE);
  // Each return goes through here, so the caller's background mode is restored on every path.
  auto done = [&] {
    if (dc) dc->SetBkMode(oldMode);
    return 1;
  };
  CContour* cs = usableContour();
  // Scattered data also needs a ready interpolator, since the line pass reads points and triangles
  // from it.
  if (!cs || (!matrixOnly() && (!interp || !I_IsReady(interp)))) return done();

  if (flags & 1) {
    // Metafiles get simple clipping: their pieces are cut to the hull as
    // they are built. So do screens: the device has no polygon clip region,
    // and cutting the pieces fills exactly what such a region would let
    // through. A printer cuts them unless the setting asks for simple.
    const bool metafile = G_IsMetaFile(gc) != 0;
    const bool printing = dc && (dc->Kind() == GdiKind::Printer || dc->Kind() == GdiKind::Pdf);
    const bool simple = metafile || (printing && SimpleColorClipping() == 1);
    const bool clip = metafile || !simple;
    if (cs->BuildBands(&inside, false, clip)) {
      cs->DrawBands(gc);
      cs->FreeBands();
    }
    return done();
  }

  cs->DrawLevels(gc, iso->showIsolines ? 0x56 : 0x50);
  // Labels drawn from here on let the isolines show through instead of blanking a box behind the
  // text.
  if (dc) dc->SetBkMode(GDI_TRANSPARENT);
  DrawPoints(gc);
  if (!matrixOnly() && iso->showTriangulation) {
    const int32_t n = I_GetNumberOfDataPoints(interp);
    const int32_t m = I_GetNumberOfTriangleIndexes(interp);
    if (n > 0 && m >= 3) {
      // One extra element, because the interpolator's arrays are used from index 1.
      std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1);
      std::vector<int32_t> t(size_t(m) + 1);
      I_GetDataPoints(interp, x.data(), y.data(), nullptr);
      if (I_GetTriangleIndexes(interp, t.data())) {
        G_SetTransformation(gc, 1);
        // Three 1-based point indexes per triangle; any outside the points
        // skips its triangle rather than reading past them.
        for (int32_t k = 1; k + 2 <= m; k += 3) {
          const int32_t a = t[size_t(k)], b = t[size_t(k) + 1], c = t[size_t(k) + 2];
          if (a < 1 || b < 1 || c < 1 || a > n || b > n || c > n) continue;
          G_MoveTo(gc, x[size_t(a)], y[size_t(a)]);
          G_LineTo(gc, x[size_t(b)], y[size_t(b)]);
          G_LineTo(gc, x[size_t(c)], y[size_t(c)]);
          G_LineTo(gc, x[size_t(a)], y[size_t(a)]);
        }
      }
    }
  }
  return done();
}

// Draws the ordinary points, then the marked extremes on top. In the point arrays a marked extreme
// is overwritten with another point, so no ordinary marker or label appears under its special one.
// The extremes' own coordinates are read beforehand and stay true.
void CXYZDataSet::DrawPoints(HANDL gc) {
  const SCATTERCONFIG& sc = scatter;
  const bool any = sc.scatterFlags || sc.zLabels || sc.indexLabels;
  // The extremes: matrix nodes by their recorded position, scattered data
  // by the interpolator's first least and greatest point.
  double ex[2] = {0, 0}, ey[2] = {0, 0}, ez[2] = {0, 0};
  const bool mark[2] = {sc.markMin != 0, sc.markMax != 0};
  if (matrixOnly()) {
    if (nx < 1 || ny < 1) return;
    const int32_t ei[2] = {zminI, zmaxI}, ej[2] = {zminJ, zmaxJ};
    for (int k = 0; k < 2; ++k) ex[k] = xv[size_t(ei[k])], ey[k] = yv[size_t(ej[k])], ez[k] = zm[size_t(ei[k])][size_t(ej[k])];
    if (any) {
      const int32_t n = nx * ny;
      std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1);
      for (int32_t i = 1; i <= nx; ++i)
        for (int32_t j = 1; j <= ny; ++j) {
          // Flattens the matrix with j running fastest: for ny = 3, node (2, 1) lands at 1 + 3 * 1
          // = 4.
          const size_t p = size_t(j + ny * (i - 1));
          x[p] = xv[size_t(i)], y[p] = yv[size_t(j)], z[p] = zm[size_t(i)][size_t(j)];
        }
      // The substitute: from the last row that shares neither row nor
      // column with an extreme, its first such column.
      int32_t si = 0, sj = 0;
      for (int32_t i = 1; i <= nx; ++i) {
        if (i == zminI || i == zmaxI) continue;
        for (int32_t j = 1; j <= ny; ++j)
          if (j != zminJ && j != zmaxJ) {
            si = i, sj = j;
            // Leaves the column loop only, so later rows replace the choice. With nx = 4, ny = 3
            // and extremes at (1, 1) and (4, 3), row 2 gives (2, 2), then row 3 gives the final
            // (3, 2).
            break;
          }
      }
      // si stays 0 when no node qualifies, as with two rows holding one extreme each; the extremes
      // then keep their ordinary markers too.
      if (si) {
        const size_t s = size_t(sj + ny * (si - 1));
        for (int k = 0; k < 2; ++k)
          if (mark[k]) {
            const size_t p = size_t(ej[k] + ny * (ei[k] - 1));
            x[p] = x[s], y[p] = y[s], z[p] = z[s];
          }
      }
      DrawScatterPoints(gc, sc, *iso, x.data(), y.data(), z.data(), nullptr, n);
    }
  } else {
    const int32_t n = I_GetNumberOfDataPoints(interp);
    if (n < 1) return;
    const int32_t e[2] = {I_GetZMinIndex(interp), I_GetZMaxIndex(interp)};
    for (int k = 0; k < 2; ++k) I_GetSingleDataPoint(interp, e[k], &ex[k], &ey[k], &ez[k]);
    if (any) {
      std::vector<double> x(size_t(n) + 1), y(size_t(n) + 1), z(size_t(n) + 1);
      I_GetDataPoints(interp, x.data(), y.data(), z.data());
      std::vector<int32_t> num(size_t(n) + 1, 0);
      // numbers may be shorter than the point list; points beyond its end keep number 0.
      for (int32_t i = 1; i <= n && size_t(i) < numbers.size(); ++i) num[size_t(i)] = numbers[size_t(i)];
      int32_t s = 0;
      for (int32_t i = 1; i <= n && !s; ++i)
        if (i != e[0] && i != e[1]) s = i;
      // With no third point to copy, s is 0 and the arrays stay as they are.
      if (s)
        for (int k = 0; k < 2; ++k)
          if (mark[k] && e[k] >= 1 && e[k] <= n) {
            const size_t p = size_t(e[k]);
            x[p] = x[size_t(s)], y[p] = y[size_t(s)], z[p] = z[size_t(s)], num[p] = num[size_t(s)];
          }
      DrawScatterPoints(gc, sc, *iso, x.data(), y.data(), z.data(), num.data(), n);
    }
  }
  // Independent of the point and label settings, so extremes can be marked on an otherwise bare
  // plot.
  if (mark[0]) DrawExtremePoint(gc, sc.labelFont, sc.labelFormat, sc.minMarker, ex[0], ey[0], ez[0]);
  if (mark[1]) DrawExtremePoint(gc, sc.labelFont, sc.labelFormat, sc.maxMarker, ex[1], ey[1], ez[1]);
}
