// kvdata northline: the north-line hull of scattered points, as the XYZ
// dataset builds it, printed and optionally drawn.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kvdata_commands.h"
#include "kvdata_text.h"
#include "lm_data/contour.h"
#include "lm_data/scatter.h"

namespace {

// Reads points from a text file, sorts and thins them, takes their convex hull from a coarse
// interpolation, derives the north line and prints the hull vertices, with a PNG drawing on
// request. The coordinate and code arrays are 1-based: slot 0 is a filler and the count is the
// size less one. PreparePoints has to run before I_Create, because it lowers n and the later steps
// rely on the new count. A wrong command line returns 2, a failure while working returns 1 with a
// message on standard error.
const char kUsage[] = "usage: kvdata northline PTS.txt [--type 1|2|3|4] [OUT.png]\n";

// The vectors start with the filler in slot 0 and grow together, so index i means the same point
// in all four.
struct Points {
  std::vector<double> x{0}, y{0}, z{0};
  std::vector<int32_t> codes{0};
};

// One point per line: x y z and an optional one-character code.
bool ReadPoints(const char* path, Points* p, std::string* err) {
  // A pipe a program writes to is read as it comes (kvdata_text.h).
  std::string text, why;
  if (!kvdata::read_input_text(path, &text, &why)) {
    *err = !why.empty() ? why : std::string("cannot open ") + path;
    return false;
  }
  std::istringstream in(text);
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    if (++no == 1) kvdata::skip_byte_order_mark(&line);
    std::istringstream ss(line);
    // One slot more than a valid line needs: a surplus token makes k 5 and the line is refused
    // instead of being cut off silently.
    std::string t[5];
    int k = 0;
    while (k < 5 && ss >> t[k]) ++k;
    // k is tested first because t[0] is empty on a blank line.
    if (k == 0 || t[0][0] == '#') continue;
    auto bad = [&](const char* what) {
      *err = std::string(path) + ":" + std::to_string(no) + ": " + what;
      return false;
    };
    if (k < 3 || k > 4) return bad("expected x y z [code]");
    double v[3];
    for (int i = 0; i < 3; ++i) {
      char* end = nullptr;
      const kvdata::NumberText got = kvdata::read_number(t[i].c_str(), &v[i], &end);
      if (got == kvdata::NumberText::kOutOfRange) return bad(("number out of range: " + kvdata::quoted_token(t[i])).c_str());
      // The rest after the number must be empty, so "1.5m" is refused although it starts with a
      // number.
      if (got != kvdata::NumberText::kNumber || *end) return bad("not a number");
    }
    // The character '0', not the value zero: codes are kept as character values and printed as
    // such.
    int32_t code = '0';
    if (k == 4) {
      if (t[3].size() != 1 || !std::strchr("0AaEeVv", t[3][0])) return bad("code must be one of 0 A a E e V v");
      code = t[3][0];
    }
    p->x.push_back(v[0]);
    p->y.push_back(v[1]);
    p->z.push_back(v[2]);
    p->codes.push_back(code);
  }
  return true;
}

bool Draw(const lmdata::NORTHLINE& nl, const std::vector<int32_t>& codes,
          const std::vector<double>& hx, const std::vector<double>& hy,
          const std::vector<double>& hz, const std::string& out) {
  constexpr int kW = 1600, kH = 1000, kDpi = 120;
  // Pixels to tenths of a millimetre, the unit of the mapping mode set below: 1600 * 254 / 120
  // gives 3387 and 1000 * 254 / 120 gives 2117.
  const int logW = int(std::lround(kW * 254.0 / kDpi)), logH = int(std::lround(kH * 254.0 / kDpi));
  GdiImageDC dc(kW, kH, kDpi);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  HANDL ctx = G_Create(&dc, 0, logW, logH);
  if (!ctx) return false;
  // Starts inverted, so the first point replaces all four bounds.
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (int32_t i = 1; i <= nl.n; ++i) {
    x0 = std::fmin(x0, nl.x[size_t(i)]);
    x1 = std::fmax(x1, nl.x[size_t(i)]);
    y0 = std::fmin(y0, nl.y[size_t(i)]);
    y1 = std::fmax(y1, nl.y[size_t(i)]);
  }
  const double px = 0.05 * (x1 - x0), py = 0.15 * (y1 - y0);
  G_SetWindow(ctx, x0 - px, x1 + px, y0 - py, y1 + py);
  // The page size in centimetres less a margin of 1 on every side: 3387 / 100 - 1 = 32.87 for the
  // right edge.
  G_SetViewport(ctx, 1.0, logW / 100.0 - 1.0, 1.0, logH / 100.0 - 1.0);
  G_SetTransformation(ctx, 1);
  G_SetMarker(ctx, 1, 0.12, GdiRGB(120, 120, 120), GdiRGB(200, 200, 200), 1);
  G_MarkerPoly(ctx, nl.x.data(), nl.y.data(), nl.n);
  HULLCONFIG hc{};
  hc.hullLine = G_LINESTYLE{0, 5, GdiRGB(0, 0, 200)};
  hc.labelLine = G_LINESTYLE{0, 2, GdiRGB(200, 0, 0)};
  hc.labelDistance = 0.6;
  hc.labelDigits = 1;
  hc.horizontalLabels = 1;
  hc.labelsOn = 1;
  hc.labelFont.height = -30;
  std::strcpy(hc.labelFont.faceName, "Arial");
  // The hull arrays have their own length, unrelated to nl.n; the filler is taken off the count.
  CHull hull(codes.data(), hx.data(), hy.data(), hz.data(), int32_t(codes.size() - 1), hc);
  hull.Draw(ctx);
  G_Destroy(ctx);
  return dc.Save(out.c_str());
}

}  // namespace

int KvdataNorthline(int argc, char** argv) {
  std::vector<std::string> pos;
  int type = 1;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--type") {
      // The value must be a single digit from 1 to 4; "12" or a missing value ends in the usage
      // text.
      if (i + 1 >= argc || std::strlen(argv[i + 1]) != 1 || argv[i + 1][0] < '1' || argv[i + 1][0] > '4') {
        std::fputs(kUsage, stderr);
        return 2;
      }
      type = argv[++i][0] - '0';
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "kvdata northline: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      // Anything without two leading dashes lands here, so a name such as "-a.txt" is taken as a
      // file.
      pos.push_back(a);
    }
  }
  if (pos.empty() || pos.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (pos.size() == 2) {
    const std::string& o = pos[1];
    // The length is checked first, since size() - 4 would wrap around on a shorter name. The
    // comparison is case-sensitive.
    if (o.size() < 4 || o.compare(o.size() - 4, 4, ".png") != 0) {
      std::fprintf(stderr, "kvdata northline: OUT must end in .png\n");
      return 2;
    }
  }
  Points pts;
  std::string err;
  if (!ReadPoints(pos[0].c_str(), &pts, &err)) {
    std::fprintf(stderr, "kvdata northline: %s\n", err.c_str());
    return 1;
  }
  int32_t n = int32_t(pts.x.size() - 1);
  std::vector<int32_t> numbers(size_t(n) + 1);
  for (int32_t i = 1; i <= n; ++i) numbers[size_t(i)] = i;
  // Works in place: points are ordered by y, then x, and of several at the same x and y one stays.
  // The vectors keep their old length, so from here on n is the count and not the size.
  if (!lmdata::PreparePoints(pts.x.data(), pts.y.data(), pts.z.data(), numbers.data(),
                             pts.codes.data(), &n)) {
    std::fprintf(stderr, "kvdata northline: out of memory\n");
    return 1;
  }
  // Tested after thinning: five lines of which two share x and y leave 4 points and pass.
  if (n < 4) {
    std::fprintf(stderr, "kvdata northline: at least 4 distinct points are needed\n");
    return 1;
  }
  HINTERPOL h = I_Create(1, n, pts.x.data(), pts.y.data(), pts.z.data(), nullptr);
  // The 10 by 10 grid over the data range serves to get the hull; its values are not read. The
  // null test comes first, so the I_ calls after it get a real handle.
  if (!h || I_SetGridMinMax(h, 10, I_GetXMin(h), I_GetXMax(h), 10, I_GetYMin(h), I_GetYMax(h)) != 1 ||
      I_Update(h) != 1) {
    std::fprintf(stderr, "kvdata northline: the points span no surface\n");
    if (h) I_Destroy(h);
    return 1;
  }
  lmdata::NORTHLINE nl;
  nl.n = n;
  nl.x.assign(size_t(n) + 1, 0);
  nl.y.assign(size_t(n) + 1, 0);
  nl.z.assign(size_t(n) + 1, 0);
  I_GetDataPoints(h, nl.x.data(), nl.y.data(), nl.z.data());
  // Cuts off the leftover codes behind n; the filler makes it n + 1 elements.
  nl.codes.assign(pts.codes.begin(), pts.codes.begin() + n + 1);
  nl.nh = I_GetNumberOfConvexHullIndexes(h);
  nl.hull.assign(size_t(nl.nh) + 1, 0);
  I_GetHullIndexes(h, nl.hull.data());
  // Everything needed has been copied into nl by now, so the handle can go before the north line
  // is computed.
  I_Destroy(h);
  const int smooth = lmdata::NorthLine(&nl);
  // Types 2 and 4 are the smooth forms of 1 and 3, so taking one off keeps the kind of hull: 4
  // becomes 3.
  if (!smooth && (type == 2 || type == 4)) {
    std::fprintf(stderr, "kvdata northline: no smooth form; hull type %d becomes %d\n", type, type - 1);
    --type;
  }
  std::vector<int32_t> codes;
  std::vector<double> hx, hy, hz;
  lmdata::NorthLineHullVertices(nl, type, &codes, &hx, &hy, &hz);
  std::printf("# hull type %d: %zu vertices (north line %d..%d)\n", type, codes.size() - 1,
              type == 2 || type == 4 ? nl.sFirst : nl.first,
              type == 2 || type == 4 ? nl.sLast : nl.last);
  // 17 significant digits let a double be read back exactly.
  for (size_t j = 1; j < codes.size(); ++j)
    std::printf("%c %.17g %.17g %.17g\n", char(codes[j]), hx[j], hy[j], hz[j]);
  // The vertices are already printed, so a failed drawing costs the picture but not the list.
  if (pos.size() == 2 && !Draw(nl, codes, hx, hy, hz, pos[1])) {
    std::fprintf(stderr, "kvdata northline: %s\n", kvdata::cannot_write(pos[1]).c_str());
    return 1;
  }
  return 0;
}
