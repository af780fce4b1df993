// kvdata contour: contours a matrix file into a picture and, on request,
// writes the visible isoline pieces as text.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fc/fc_file.h"
#include "kvdata_commands.h"
#include "kvdata_text.h"
#include "lm_data/contour.h"
#include "xlib/x_ascii.h"

namespace {

// Reads a rectangular grid of numbers from text, contours it and draws the isolines with labels, a
// frame and an optional hull into a PNG, PDF or SVG. KvdataContour drives it in a fixed order: it
// checks the command line, loads the grid through ReadGrid, settles the levels, opens the output
// device, initialises and configures the contour object, draws, and then finishes the picture.
// WriteLines runs last, on the same contour object, and only when a lines path was given. The
// helpers that can fail return false and fill an error string, which the command prints before it
// turns the failure into an exit status.
const char kUsage[] =
    "usage: kvdata contour Z.txt OUT.png|pdf|svg [--levels A,B,... | --nlevels K]\n"
    "                      [--spline] [--hull X,Y;X,Y;...] [--lines OUT.txt]\n";

// Index 0 of x, y and both dimensions of z is a placeholder, so node i sits at index i and each
// vector is one longer than its count. This holds only after ReadGrid has returned true; a failed
// read can leave the nodes partly filled.
struct Grid {
  std::vector<double> x{0}, y{0};      // 1-based
  std::vector<std::vector<double>> z;  // z[i][j], 1-based in both
  int32_t nx = 0, ny = 0;
};

bool ParseNumber(const std::string& s, double* v) { return kvdata::whole_number(s, v); }


// Empty parts are kept, so "1,,2" gives three strings with an empty one in the middle, and a
// trailing separator adds an empty last part. A hull argument ending in ";" is therefore refused
// as a bad point instead of losing its tail silently.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The first row holds the x nodes after a corner entry, every further row a
// y node and its z values. Blank lines and lines starting with # are skipped.
bool ReadGrid(const char* path, Grid* g, std::string* err) {
  // A pipe a program writes to is read as it comes (kvdata_text.h).
  std::string text, why;
  if (!kvdata::read_input_text(path, &text, &why)) {
    *err = !why.empty() ? why : std::string("cannot open ") + path;
    return false;
  }
  std::istringstream in(text);
  std::vector<std::vector<double>> rows;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // The counter also runs over blank and comment lines, so the number in an error message is the
    // line's position in the file.
    if (++lineNo == 1) kvdata::skip_byte_order_mark(&line);
    std::istringstream ss(line);
    std::string tok;
    std::vector<double> row;
    while (ss >> tok) {
      // A # counts as a comment only before the first value of a line. After a value it goes to
      // the number parser like any other token.
      if (row.empty() && tok[0] == '#') break;
      double v;
      char* end = nullptr;
      const kvdata::NumberText got = kvdata::read_number(tok.c_str(), &v, &end);
      // The whole token must be consumed: with "1.5x" the end pointer stops at the x and the line
      // is refused.
      if (got != kvdata::NumberText::kNumber || *end) {
        *err = std::string(path) + ":" + std::to_string(lineNo) +
               (got == kvdata::NumberText::kOutOfRange && !*end ? ": number out of range: " : ": not a number: ") +
               kvdata::quoted_token(tok);
        return false;
      }
      row.push_back(v);
    }
    if (row.empty()) continue;
    // Equal row lengths are what allow the copy into z below to index each row without a bounds
    // check.
    if (!rows.empty() && row.size() != rows[0].size()) {
      *err = std::string(path) + ":" + std::to_string(lineNo) + ": expected " +
             std::to_string(rows[0].size()) + " values";
      return false;
    }
    rows.push_back(std::move(row));
  }
  // Three rows are the x header and two y rows; three columns are the corner or y entry and two x
  // nodes.
  if (rows.size() < 3 || rows[0].size() < 3) {
    *err = std::string(path) + ": a grid needs at least 2 x and 2 y nodes";
    return false;
  }
  g->nx = int32_t(rows[0].size() - 1);
  g->ny = int32_t(rows.size() - 1);
  for (int32_t i = 1; i <= g->nx; ++i) g->x.push_back(rows[0][size_t(i)]);
  for (int32_t j = 1; j <= g->ny; ++j) g->y.push_back(rows[size_t(j)][0]);
  // The comparison is negated so that a NaN node fails too, as do equal neighbours.
  for (int32_t i = 1; i < g->nx; ++i)
    if (!(g->x[size_t(i)] < g->x[size_t(i) + 1])) {
      *err = std::string(path) + ": x nodes must rise";
      return false;
    }
  for (int32_t j = 1; j < g->ny; ++j)
    if (!(g->y[size_t(j)] < g->y[size_t(j) + 1])) {
      *err = std::string(path) + ": y nodes must rise";
      return false;
    }
  // The file is stored by rows of y, while z is indexed by x first, so the copy transposes: the
  // third z value of the second y row, rows[2][3], becomes z[3][2].
  g->z.assign(size_t(g->nx) + 1, std::vector<double>(size_t(g->ny) + 1, 0));
  for (int32_t j = 1; j <= g->ny; ++j)
    for (int32_t i = 1; i <= g->nx; ++i) g->z[size_t(i)][size_t(j)] = rows[size_t(j)][size_t(i)];
  return true;
}

// A colour ramp from blue over green to red.
uint32_t Ramp(double t) {
  // After clamping, t = 0 gives (0, 0, 220), t = 0.5 gives (110, 160, 110) and t = 1 gives (220,
  // 0, 0).
  t = std::fmin(1, std::fmax(0, t));
  const double r = std::fmin(1, std::fmax(0, 2 * t - 0.5)) * 220;
  const double b = std::fmin(1, std::fmax(0, 1.5 - 2 * t)) * 220;
  const double g = (1 - std::fabs(2 * t - 1)) * 160;
  return GdiRGB(unsigned(r), unsigned(g), unsigned(b));
}

// The text is gathered in memory and written in one call. Each piece gets its own "level" line
// followed by its points, so a line cut into several pieces repeats the level value.
bool WriteLines(const CContour& cs, const char* path, std::string* err) {
  fc::CFile f;
  fc::CFileException fe;
  if (!f.Open(path, fc::CFile::modeCreate | fc::CFile::modeWrite, &fe)) {
    *err = std::string("cannot write ") + path;
    return false;
  }
  try {
    std::string out;
    char buf[96];
    auto point = [&](const G_DPOINT& p) {
      // Seventeen significant digits let a reader recover the exact double.
      std::snprintf(buf, sizeof buf, "%.17g %.17g\n", p.x, p.y);
      out += buf;
    };
    for (auto& lv : cs.levels()) {
      for (auto& line : lv->isolines()) {
        const CPolygon& P = *line->polygon();
        for (const CLineIndex& piece : line->pieces()) {
          std::snprintf(buf, sizeof buf, "level %.17g\n", lv->GetLevelRecord().value);
          out += buf;
          point(piece.start);
          // The piece's start and end are points of their own, apart from the polygon's vertices
          // between them; when first is above last, only those two are written.
          for (int32_t i = piece.first; i <= piece.last; ++i) point(P[i]);
          point(piece.end);
        }
      }
    }
    f.Write(out.data(), out.size());
    // Closing inside the try block means an exception raised at that stage is also reported as a
    // failed write.
    f.Close();
  } catch (...) {
    // The caller prints *err with the file's name.
    f.Abort();
    *err = std::string("cannot write ") + path;
    return false;
  }
  return true;
}

enum class Kind { Png, Pdf, Svg };

// Only the string is lowered, so the suffix must be given in lower case; "MAP.PNG" then matches
// ".png".
bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (x_ascii_lower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

int KvdataContour(int argc, char** argv) {
  std::vector<std::string> pos;
  std::string levelsArg, hullArg, linesPath;
  int nlevels = 10;
  bool spline = false, haveLevels = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // The lambda advances the loop's own index, so an option's value is never looked at as an
    // argument itself. That is what lets a level list start with a minus sign.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (a == "--levels") {
      if (!value(&levelsArg)) break;
      haveLevels = true;
    } else if (a == "--nlevels") {
      std::string v;
      double d;
      // The range is tested before the conversion to int. A fraction such as 2.5 differs from its
      // floor, and a NaN is unequal to itself, so both are refused.
      if (!value(&v) || !ParseNumber(v, &d) || d < 1 || d > ISO_MAX_LEVELS || d != std::floor(d)) {
        std::fprintf(stderr, "kvdata contour: --nlevels takes 1..%d\n", ISO_MAX_LEVELS);
        return 2;
      }
      nlevels = int(d);
    } else if (a == "--spline") {
      spline = true;
    } else if (a == "--hull") {
      if (!value(&hullArg)) break;
    } else if (a == "--lines") {
      if (!value(&linesPath)) break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "kvdata contour: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string out = pos[1];
  Kind kind;
  if (EndsWith(out, ".png"))
    kind = Kind::Png;
  else if (EndsWith(out, ".pdf"))
    kind = Kind::Pdf;
  else if (EndsWith(out, ".svg"))
    kind = Kind::Svg;
  else {
    std::fprintf(stderr, "kvdata contour: OUT must end in .png, .pdf or .svg\n");
    return 2;
  }

  // Levels and hull from the command line.
  std::vector<double> values;
  if (haveLevels) {
    for (const std::string& s : Split(levelsArg, ',')) {
      double v;
      if (!ParseNumber(s, &v) || !std::isfinite(v)) {
        std::fprintf(stderr, "kvdata contour: bad level '%s'\n", s.c_str());
        return 2;
      }
      values.push_back(v);
    }
    if (values.size() > size_t(ISO_MAX_LEVELS)) {
      std::fprintf(stderr, "kvdata contour: at most %d levels\n", ISO_MAX_LEVELS);
      return 2;
    }
  }
  // Element 0 is a placeholder, as in the grid, which is why the test for three points below
  // compares the size with 4.
  std::vector<double> hx{0}, hy{0};
  if (!hullArg.empty()) {
    for (const std::string& p : Split(hullArg, ';')) {
      const auto xy = Split(p, ',');
      double x, y;
      if (xy.size() != 2 || !ParseNumber(xy[0], &x) || !ParseNumber(xy[1], &y) ||
          !std::isfinite(x) || !std::isfinite(y)) {
        std::fprintf(stderr, "kvdata contour: bad hull point '%s'\n", p.c_str());
        return 2;
      }
      hx.push_back(x);
      hy.push_back(y);
    }
    if (hx.size() < 4) {
      std::fprintf(stderr, "kvdata contour: a hull needs at least 3 points\n");
      return 2;
    }
  }

  // Errors found up to here are command-line errors with status 2, before any file has been
  // opened; failures from here on return 1.
  Grid g;
  std::string err;
  if (!ReadGrid(pos[0].c_str(), &g, &err)) {
    std::fprintf(stderr, "kvdata contour: %s\n", err.c_str());
    return 1;
  }
  // The bounds start reversed, so without a usable value zmin stays above zmax and the range test
  // below fails, as it does for constant data. Non-finite values and those above 1e36 do not
  // stretch the range.
  double zmin = INFINITY, zmax = -INFINITY;
  for (int32_t i = 1; i <= g.nx; ++i)
    for (int32_t j = 1; j <= g.ny; ++j) {
      const double v = g.z[size_t(i)][size_t(j)];
      if (!std::isfinite(v) || v > 1e36) continue;
      zmin = std::fmin(zmin, v);
      zmax = std::fmax(zmax, v);
    }
  if (!haveLevels) {
    if (!(zmin < zmax)) {
      std::fprintf(stderr, "kvdata contour: the data has no range to contour\n");
      return 1;
    }
    // The levels lie strictly between the extremes: data from 0 to 11 with 10 levels gives 1, 2,
    // up to 10.
    for (int k = 1; k <= nlevels; ++k) values.push_back(zmin + (zmax - zmin) * k / (nlevels + 1));
  }

  // The device: a 1600 x 1000 picture at 120 dpi, the page unit 0.1 mm.
  constexpr int kW = 1600, kH = 1000, kDpi = 120;
  // An inch is 254 units of 0.1 mm, so the page measures 3387 by 2117 units after rounding.
  const int logW = int(std::lround(kW * 254.0 / kDpi)), logH = int(std::lround(kH * 254.0 / kDpi));
  std::unique_ptr<GdiDC> dc;
  // These two pointers do not own the device, dc does. Just one of them is set, and the final save
  // picks its call by testing image.
  GdiImageDC* image = nullptr;
  GdiFileDC* file = nullptr;
  if (kind == Kind::Png) {
    image = new GdiImageDC(kW, kH, kDpi);
    dc.reset(image);
  } else if (kind == Kind::Pdf) {
    file = new GdiPdfDC(out.c_str(), logW / 10.0, logH / 10.0);
    dc.reset(file);
  } else {
    file = new GdiSvgDC(out.c_str(), kW, kH, kDpi);
    dc.reset(file);
  }
  if (file && !file->Ok()) {
    std::fprintf(stderr, "kvdata contour: %s\n", kvdata::cannot_write(out).c_str());
    return 1;
  }
  dc->SetMapMode(GDI_MM_LOMETRIC);
  HANDL ctx = G_Create(dc.get(), 0, logW, logH);
  if (!ctx) {
    std::fprintf(stderr, "kvdata contour: no drawing context\n");
    return 1;
  }
  // Dividing 0.1 mm units by 100 gives centimetres, here 33.87 by 21.17, and the viewport margins
  // are in the same unit.
  const double pageW = logW / 100.0, pageH = logH / 100.0;
  const double x0 = g.x[1], x1 = g.x[size_t(g.nx)], y0 = g.y[1], y1 = g.y[size_t(g.ny)];
  G_SetWindow(ctx, x0, x1, y0, y1);
  G_SetViewport(ctx, 1.5, pageW - 1.0, 1.2, pageH - 1.0);
  G_SetTransformation(ctx, 1);

  // One pointer per x node, each to that node's column of z values; entry 0 stays null because the
  // indices start at 1.
  std::vector<const double*> rows(size_t(g.nx) + 1, nullptr);
  for (int32_t i = 1; i <= g.nx; ++i) rows[size_t(i)] = g.z[size_t(i)].data();
  CContour cs;
  if (!cs.InitFromArrays(x0, x1, y0, y1, g.x.data(), g.y.data(), rows.data(), g.nx, g.ny)) {
    std::fprintf(stderr, "kvdata contour: the grid cannot be contoured\n");
    G_Destroy(ctx);
    return 1;
  }

  auto cfg = std::make_unique<ISOCONFIG>();
  cfg->header.value = -1e99;
  cfg->header.fillColor = 0xFFFFFF;
  // Sorting comes first because the colour ramp follows the index and the label step is taken from
  // the last value minus the first.
  std::sort(values.begin(), values.end());
  cfg->n = int32_t(values.size());
  for (size_t k = 0; k < values.size(); ++k) {
    ISOLEVEL& l = cfg->levels[k];
    l.value = values[k];
    // A single level takes the middle of the ramp, which also avoids dividing by zero.
    const double t = values.size() > 1 ? double(k) / double(values.size() - 1) : 0.5;
    l.line = G_LINESTYLE{0, 4, Ramp(t)};
    l.fillColor = Ramp(t);
  }
  cfg->connection = spline ? 1 : 0;
  cs.GetLabelStyle(&cfg->labelFont, nullptr, nullptr, nullptr, nullptr);
  // Decimals enough to tell neighbouring levels apart.
  double step = values.size() > 1 ? values.back() - values.front() : std::fabs(values[0]);
  // With several levels the step is their mean gap; with one it is that level's magnitude.
  if (values.size() > 1) step /= double(values.size() - 1);
  // A step of 0.25 has a negated logarithm of about 0.6, rounded up to 1, which gives 2 decimals.
  // A step of 100 gives -1, which the clamp below raises to 0. A zero step, as from repeated
  // levels, skips the logarithm and gives 1.
  int digits = step > 0 ? int(std::ceil(-std::log10(step))) + 1 : 1;
  cfg->labelFormat = std::min(10, std::max(0, digits));
  cfg->labelOrientation = 4;
  cfg->labelColor = 2;
  cfg->labelBox = 0;
  cfg->showIsolines = 1;
  cs.ApplyIsoConfig(ctx, *cfg);

  for (double f : {0.25, 0.5, 0.75}) {
    const double x = x0 + f * (x1 - x0);
    cs.InsertLabels(ctx, ISO_MODEL_ONLY, x, y0, x, y1);
  }
  if (hx.size() > 1) {
    // Close the polygon; the first point moves, the others draw.
    hx.push_back(hx[1]);
    hy.push_back(hy[1]);
    const int32_t n = int32_t(hx.size() - 1);
    std::vector<int32_t> codes(size_t(n) + 1, 'l');
    codes[1] = 'm';
    std::vector<double> hz(size_t(n) + 1, 0);
    HULLCONFIG hc{};
    hc.hullLine = G_LINESTYLE{0, 5, GdiRGB(60, 60, 60)};
    hc.hullType = 5;
    hc.horizontalLabels = 1;
    cs.SetHull(codes.data(), hx.data(), hy.data(), hz.data(), n, hc);
  }

  // Frame of the grid, then isolines, labels and hull.
  G_SetLine(ctx, 0, 3, 0);
  // Element 0 is again unused; the five points from index 1 return to the first corner to close
  // the frame.
  const double fx[6] = {0, x0, x1, x1, x0, x0}, fy[6] = {0, y0, y0, y1, y1, y0};
  G_Polyline(ctx, fx, fy, 1, 5);
  G_SetClip(ctx, 0x0F);
  cs.DrawLevels(ctx, ISO_OWN_COLORS | ISO_DRAW_HULL | ISO_DRAW_LABELS | ISO_DRAW_LINES);
  // The context goes before the picture is saved or finished, while the device it draws on lives
  // until dc leaves scope.
  G_Destroy(ctx);

  bool ok = image ? image->Save(out.c_str()) : file->Finish();
  if (!ok) {
    std::fprintf(stderr, "kvdata contour: %s\n", kvdata::cannot_write(out).c_str());
    return 1;
  }
  if (!linesPath.empty() && !WriteLines(cs, linesPath.c_str(), &err)) {
    std::fprintf(stderr, "kvdata contour: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
