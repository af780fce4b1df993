// kvgrid: grids scattered "x y z" points with the interpolation library and
// writes the grid as "x y z" lines or as a PNG heat map.
//
//   kvgrid --method linear|akima|tps --size NXxNY [--extent X0,X1,Y0,Y1]
//          [--smooth F] IN.txt OUT
//
// A progress bar runs on the terminal; Ctrl-C stops the computation through
// the library's progress procedure, or the write of OUT, and nothing is
// written.
#include <QBuffer>
#include <QImage>
#include <QString>

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lm_inter/interpol.h"
#include "xlib/x_ascii.h"
#include "xlib/x_atomic.h"
#include "xlib/x_regular.h"
#include "xlib/x_file.h"
#include "xlib/x_reason.h"
#include "kv_version.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
bool g_bar = false;
int g_stage = 0;

void OnInterrupt(int) { g_interrupted = 1; }

const char* StageName(int stage) {
  static const char* names[] = {"",           "closest points", "derivatives",  "sorting",
                                "triangulation", "Akima grid",  "linear grid",  "cell assignment",
                                "spline fitting", "hull",       "smoothing"};
  return stage >= 1 && stage <= 10 ? names[stage] : "";
}

// Tests set KVGRID_INTERRUPT_AFTER=N to deliver Ctrl-C to the tool itself at
// its N-th progress call, which makes the cancel path reproducible.
long g_interrupt_after = -1;

int Progress(int stage, int value) {
  if (g_interrupt_after >= 0 && g_interrupt_after-- == 0) std::raise(SIGINT);
  if (g_interrupted) return 0;
  if (!g_bar) return 1;
  if (value == -1) {
    g_stage = stage;
  } else if (value == -2 || value == -3) {
    std::fprintf(stderr, "\r%60s\r", "");
  } else if (value > 0) {
    int pct = g_stage == 1 ? value / 10 : value;
    int filled = pct * 30 / 100;
    std::fprintf(stderr, "\r%-16s [%.*s%*s] %3d%%", StageName(g_stage), filled,
                 "##############################", 30 - filled, "", pct);
  }
  return 1;
}

const char kUsage[] =
    "usage: kvgrid --method linear|akima|tps --size NXxNY "
    "[--extent X0,X1,Y0,Y1] [--smooth F] IN.txt OUT\n"
    "OUT ending in .png gets a heat map, any other name \"x y z\" lines.\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n";

int Usage(const char* msg) {
  if (msg) std::fprintf(stderr, "kvgrid: %s\n", msg);
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

bool ParseInt(const std::string& s, long lo, long hi, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseDouble(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (errno || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Reads "x y z" lines; blank lines and lines starting with '#' are skipped.
bool ReadPoints(const char* path, std::vector<double>& x, std::vector<double>& y,
                std::vector<double>& z) {
  // A FIFO would wait for a writer, a device might never end.
  x_error* refused = nullptr;
  if (!x_is_regular_file(path, &refused) &&
      (x_error_get_code(refused) == EINVAL || x_error_get_code(refused) == EISDIR)) {
    std::fprintf(stderr, "kvgrid: %s\n", x_error_get_message(refused));
    x_error_free(refused);
    return false;
  }
  x_error_free(refused);
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "kvgrid: cannot open %s: %s\n", path, x_reason(errno));
    return false;
  }
  x.assign(1, 0.0);  // 1-based for the library
  y.assign(1, 0.0);
  z.assign(1, 0.0);
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    number++;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    // Three numbers separated by blanks, nothing else on the line.
    double v[3];
    const char* q = line.c_str();
    bool good = true;
    for (int k = 0; k < 3 && good; k++) {
      while (*q == ' ' || *q == '\t') q++;
      char* end = nullptr;
      errno = 0;
      v[k] = std::strtod(q, &end);
      good = end != q && errno == 0 && std::isfinite(v[k]) &&
             (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\0');
      q = end;
    }
    while (good && (*q == ' ' || *q == '\t' || *q == '\r')) q++;
    double vx = v[0], vy = v[1], vz = v[2];
    if (!good || *q != '\0') {
      std::fprintf(stderr, "kvgrid: %s:%ld: expected three numbers \"x y z\"\n", path, number);
      return false;
    }
    x.push_back(vx);
    y.push_back(vy);
    z.push_back(vz);
  }
  if (in.bad()) {
    std::fprintf(stderr, "kvgrid: error reading %s\n", path);
    return false;
  }
  return true;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  return x_ascii_casecmp(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

QRgb HeatColour(double t) {
  // Blue, cyan, green, yellow, red.
  static const double stops[5][3] = {
      {0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
  if (!(t >= 0)) t = 0;
  if (t > 1) t = 1;
  double p = t * 4;
  int k = p >= 4 ? 3 : (int)p;
  double f = p - k;
  int c[3];
  for (int i = 0; i < 3; i++) c[i] = (int)(stops[k][i] + f * (stops[k + 1][i] - stops[k][i]) + 0.5);
  return qRgb(c[0], c[1], c[2]);
}

enum class Written { Done, Failed, Cancelled };

// Writes OUT whole or not at all (the shared whole-or-nothing writer), so a
// failure never leaves a half-written file in place of a good one; a
// failure is reported once, with the path and the system's reason. Ctrl-C
// while the file is written drops it, up to the rename: once the new file
// has its name the grid is written, and a later Ctrl-C changes nothing.
Written WriteGrid(const std::string& out, int nx, int ny, const std::vector<double>& xi,
               const std::vector<double>& yi, double* const* rows) {
  x_error* why = nullptr;
  x_atomic_file* f = x_atomic_open(out.c_str(), &why);
  if (!f) {
    std::fprintf(stderr, "kvgrid: %s\n", x_error_get_message(why));
    x_error_free(why);
    return Written::Failed;
  }
  if (EndsWith(out, ".png")) {
    double lo = rows[1][1], hi = rows[1][1];
    for (int i = 1; i <= nx; i++)
      for (int j = 1; j <= ny; j++) {
        lo = std::min(lo, rows[i][j]);
        hi = std::max(hi, rows[i][j]);
      }
    QImage image(nx, ny, QImage::Format_RGB32);
    if (image.isNull()) {
      std::fprintf(stderr, "kvgrid: out of memory for a %dx%d image\n", nx, ny);
      x_atomic_abort(f);
      return Written::Failed;
    }
    for (int j = 1; j <= ny; j++)
      for (int i = 1; i <= nx; i++)
        image.setPixel(i - 1, ny - j, HeatColour(hi > lo ? (rows[i][j] - lo) / (hi - lo) : 0.5));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!image.save(&png, "PNG")) {
      std::fprintf(stderr, "kvgrid: %s: the image could not be encoded\n", out.c_str());
      x_atomic_abort(f);
      return Written::Failed;
    }
    x_atomic_write(f, png.data().constData(), size_t(png.data().size()));
  } else {
    std::string text;
    char line[96];
    for (int j = 1; j <= ny && !g_interrupted; j++)
      for (int i = 1; i <= nx; i++) {
        int n = std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", xi[i], yi[j], rows[i][j]);
        text.append(line, size_t(n));
        if (text.size() >= (1u << 20) && x_atomic_write(f, text.data(), text.size())) text.clear();
      }
    x_atomic_write(f, text.data(), text.size());
  }
  if (g_interrupted) {
    x_atomic_abort(f);
    return Written::Cancelled;
  }
  if (!x_atomic_commit(f, &why)) {
    std::fprintf(stderr, "kvgrid: %s\n", x_error_get_message(why));
    x_error_free(why);
    return Written::Failed;
  }
  return Written::Done;
}

const char* StatusText(int status) {
  switch (status) {
    case I_FAILED: return "no triangulation of the points (are they all on one line?)";
    case I_DEGENERATE: return "degenerate data (points on one line, or singular spline systems)";
    case I_CANCELLED: return "cancelled";
    case I_NO_MEMORY: return "out of memory";
    case I_TOO_FEW: return "too few points (at least 4 are needed) or an invalid grid";
    case I_FAULT: return "the interpolation failed (values out of range?)";
    case I_BAD_TYPE: return "the method failed (workspace too small)";
    default: return "unknown failure";
  }
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  // Ended by SIGTERM or SIGHUP, the file being written goes with it (Ctrl-C
  // cancels the computation and the write, below).
  x_atomic_end_on_signals();
  long method = 0, nx = 0, ny = 0, smooth = 0;
  bool have_extent = false;
  double ext[4] = {0, 0, 0, 0};
  std::vector<std::string> files;
  static const option longs[] = {{"method", required_argument, nullptr, 'm'},
                                 {"size", required_argument, nullptr, 's'},
                                 {"extent", required_argument, nullptr, 'e'},
                                 {"smooth", required_argument, nullptr, 'f'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":hV", longs, nullptr)) != -1;) {
    const std::string v = optarg ? optarg : "";
    switch (c) {
      case 'h':
        std::printf("%s", kUsage);
        return 0;
      case 'V':
        std::printf("kvgrid (Korvane) %s\n", KV_VERSION);
        return 0;
      case 'm':
        if (v == "linear") method = I_LINEAR;
        else if (v == "akima") method = I_AKIMA;
        else if (v == "tps") method = I_TPS;
        else return Usage("method must be linear, akima or tps");
        break;
      case 's': {
        size_t x = v.find_first_of("xX");
        if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, 100000, &nx) ||
            !ParseInt(v.substr(x + 1), 1, 100000, &ny) || nx * ny > 100000000L)
          return Usage("--size must be NXxNY with 1 <= NX, NY and NX*NY <= 1e8");
        break;
      }
      case 'e': {
        std::istringstream parts(v);
        std::string p;
        int k = 0;
        while (std::getline(parts, p, ',')) {
          if (k >= 4 || !ParseDouble(p, &ext[k])) return Usage("--extent must be X0,X1,Y0,Y1");
          k++;
        }
        if (k != 4 || !(ext[0] < ext[1]) || !(ext[2] < ext[3]))
          return Usage("--extent must be X0,X1,Y0,Y1 with X0 < X1 and Y0 < Y1");
        have_extent = true;
        break;
      }
      case 'f':
        if (!ParseInt(v, 0, 65535, &smooth)) return Usage("--smooth must be a whole number from 0 to 65535");
        break;
      case ':':
        return Usage((std::string(argv[optind - 1]) + " needs a value").c_str());
      default:
        return Usage((std::string("unknown option ") + argv[optind - 1]).c_str());
    }
  }
  for (int a = optind; a < argc; a++) files.push_back(argv[a]);
  if (!method) return Usage("--method is required");
  if (!nx) return Usage("--size is required");
  if (files.size() != 2) return Usage("give one input and one output file");
  if (files[0].empty() || files[1].empty()) return Usage("a file name is empty");

  std::vector<double> x, y, z;
  if (!ReadPoints(files[0].c_str(), x, y, z)) return 1;
  int n = (int)x.size() - 1;
  if (n < 4) {
    std::fprintf(stderr, "kvgrid: %s: %d points; at least 4 are needed\n", files[0].c_str(), n);
    return 1;
  }

  g_bar = isatty(STDERR_FILENO);
  if (const char* e = std::getenv("KVGRID_INTERRUPT_AFTER")) g_interrupt_after = std::atol(e);
  // Ctrl-C cancels the computation and the write of OUT (a program started
  // with SIGINT ignored, in the background, keeps it ignored).
  struct sigaction sa {}, old {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler != SIG_IGN) sigaction(SIGINT, &sa, nullptr);

  HINTERPOL h = I_Create((uint16_t)method, n, x.data(), y.data(), z.data(), Progress);
  if (!h) {
    std::fprintf(stderr, "kvgrid: %s: the x or y values of the points do not vary\n",
                 files[0].c_str());
    return 1;
  }
  if (!have_extent) {
    ext[0] = I_GetXMin(h);
    ext[1] = I_GetXMax(h);
    ext[2] = I_GetYMin(h);
    ext[3] = I_GetYMax(h);
  }
  int status = I_SetGridMinMax(h, (int32_t)nx, ext[0], ext[1], (int32_t)ny, ext[2], ext[3]);
  if (status == I_OK) {
    I_SetSmoothfactor(h, (uint16_t)smooth);
    status = I_Update(h);
  }
  if (g_bar) std::fprintf(stderr, "\r%60s\r", "");
  if (status != I_OK) {
    std::fprintf(stderr, "kvgrid: %s\n", StatusText(status));
    I_Destroy(h);
    return status == I_CANCELLED ? 130 : 1;
  }
  std::vector<double> xi(nx + 1), yi(ny + 1);
  I_GetXiValues(h, xi.data());
  I_GetYiValues(h, yi.data());
  std::vector<double> data((size_t)(nx + 1) * (ny + 1));
  std::vector<double*> rows(nx + 1);
  for (long i = 0; i <= nx; i++) rows[i] = data.data() + (size_t)i * (ny + 1);
  I_GetZMatrix(h, rows.data());
  I_Destroy(h);
  // Finite points and extent give finite values; anything else is a failure.
  for (long i = 1; i <= nx; i++)
    for (long j = 1; j <= ny; j++)
      if (!std::isfinite(rows[i][j])) {
        std::fprintf(stderr, "kvgrid: %s\n", StatusText(I_FAULT));
        return 1;
      }
  switch (WriteGrid(files[1], (int)nx, (int)ny, xi, yi, rows.data())) {
    case Written::Done: return 0;
    case Written::Cancelled:
      std::fprintf(stderr, "kvgrid: %s\n", StatusText(I_CANCELLED));
      return 130;
    default: return 1;
  }
}
