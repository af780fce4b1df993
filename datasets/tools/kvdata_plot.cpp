// kvdata xy plot, pick, cursor, find and set, and kvdata demo xy: drawing
// and picking of stored XY datasets as a diagram does it.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "duv2a/duv2a_fill.h"
#include "kvdata_common.h"
#include "kvdata_plot.h"
#include "kvdata_text.h"

namespace kvdata {

namespace {

// Draws stored XY datasets to picture files and answers questions about them, as a diagram on a
// screen would. xy_plot_command parses the arguments into a PlotOptions and hands it to one
// function per subcommand. Those that draw or pick go through prepare, which loads the dataset and
// settles the window, and then through PlotView, which sets up the context and runs the two
// drawing passes on a file device or a recording one. The interrupt flag is shared by the signal
// handler and the poll that the graphics library calls during a plot. Changing a point takes a
// separate path that ends in a commit.
volatile std::sig_atomic_t g_interrupted = 0;
// Does no more than store the flag, since little else is allowed inside a signal handler; the
// drawing notices it at its next poll.
void on_interrupt(int) { g_interrupted = 1; }

// Tests set KVDATA_INTERRUPT_AFTER=N to deliver Ctrl-C to the tool itself at
// its N-th poll, which makes the interrupted path reproducible.
long g_interrupt_after = -1;

// The count runs down to 0 before the signal is raised: a start value of 0 raises at the first
// poll, 2 at the third. It then stands at -1, which switches the test off. raise returns after the
// handler has run, so the same poll already reports the stop.
int escape_poll() {
  if (g_interrupt_after >= 0 && g_interrupt_after-- == 0) std::raise(SIGINT);
  return g_interrupted;
}

// Reads exactly n finite numbers separated by commas. On failure the leading entries of out may
// already be overwritten, so callers must give up rather than go on with old values.
bool parse_doubles(const std::string& s, int n, double* out) {
  const char* p = s.c_str();
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    out[i] = std::strtod(p, &end);
    if (end == p || !std::isfinite(out[i])) return false;
    p = end;
    if (i + 1 < n) {
      if (*p != ',') return false;
      ++p;
    }
  }
  // Refuses text after the last number, such as a fifth value in "1,2,3,4,5" when n is 4.
  return *p == 0;
}

bool parse_double(const char* s, double* out) { return parse_doubles(s, 1, out); }

// A stored value: any number strtod reads, nan and inf included (a point
// set to one becomes a gap, as such a point of a text file does).
bool parse_value(const char* s, double* out) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would make a typed
  // "inf" look like an overflow. 1e400 is refused; 1e-400 passes as the nearest double.
  errno = 0;
  *out = std::strtod(s, &end);
  const bool overflow = errno == ERANGE && std::isinf(*out);
  return end != s && *end == 0 && !overflow;
}

}  // namespace

// Needs flags, polarOffset and the dataset's settings in their final state. It takes the data
// ranges, adds the base line, replaces non-positive starts of logarithmic axes, and then makes
// either a polar window or two separate axes, with room for bars at the end. On a logarithmic axis
// the window holds log10 values.
bool PlotView::window_from_data(DATASETHANDLE h) {
  double x0, x1, y0, y1;
  XY_GetXRange(h, &x0, &x1, -1);
  XY_GetYRange(h, &y0, &y1, -1);
  XYCONFIG2 c;
  XY_GetConfig(h, &c);
  // The base that bars, drop lines and fills start from is shown too
  // (horizontal bars start from it along x).
  if ((c.displayFlags & XY_SHOW_BARS) && (c.barFlags & XY_BAR_HORIZONTAL)) {
    x0 = std::min(x0, c.yBase);
    x1 = std::max(x1, c.yBase);
  } else if (c.displayFlags & (XY_SHOW_BARS | XY_SHOW_DROPLINES | XY_SHOW_FILL | XY_SHOW_HATCH)) {
    y0 = std::min(y0, c.yBase);
    y1 = std::max(y1, c.yBase);
  }
  // A logarithmic axis starts at the least positive value.
  auto least_positive = [&](bool alongX, double lo) {
    // The data are scanned just when the range reaches zero or below; otherwise its lower end is
    // already the answer.
    if (lo > 0) return lo;
    const int32_t n = XY_GetNPoints(h, nullptr, -1);
    double best = 0;
    // One block of 65536 points plus the unused slot 0, so memory stays the same however long the
    // dataset is.
    std::vector<double> xs(65537), ys(65537);
    for (int32_t k = 0; k < n; k += 65536) {
      const int32_t m = std::min<int32_t>(65536, n - k);
      // A failed read ends the search with the best value so far.
      if (!XY_GetData(h, xs.data(), ys.data(), k + 1, m, -1)) break;
      for (int32_t i = 1; i <= m; ++i) {
        const double v = alongX ? xs[size_t(i)] : ys[size_t(i)];
        if (std::isfinite(v) && v > 0 && (best == 0 || v < best)) best = v;
      }
    }
    // 0 means that no positive value was found; the axis function below then picks a start itself.
    return best;
  };
  // Comes after the base was merged in, so a base of 0 does not end up as the start of a
  // logarithmic axis.
  if (flags & DS_PLOT_LOGX) x0 = least_positive(true, x0);
  if (flags & DS_PLOT_LOGY) y0 = least_positive(false, y0);
  if (flags & DS_PLOT_POLAR) {
    // Radii count from the polar offset: a greatest radius of 2.5 with offset 0.5 gives r = 2 and
    // R = 2.1. The factor 1.6 is close to the diagram's width over its height (14.2 to 8.6 cm),
    // which keeps circles nearly round.
    const double r = std::max(std::fabs(y0), std::fabs(y1)) - polarOffset;
    const double R = r > 0 ? r * 1.05 : 1;
    window[0] = -R * 1.6;
    window[1] = R * 1.6;
    window[2] = -R;
    window[3] = R;
    return true;
  }
  // Adds 5 percent of the span at both ends: 0 to 10 becomes -0.5 to 10.5, and logarithmic 1 to
  // 1000 becomes -0.15 to 3.15.
  auto axis = [](double lo, double hi, bool log, double* w) {
    if (log) {
      // The upper end is settled first because the lower one may derive from it: with nothing
      // positive the axis runs from 0.001 to 1.
      if (hi <= 0) hi = 1;
      if (lo <= 0) lo = hi / 1000;
      lo = std::log10(lo);
      hi = std::log10(hi);
    }
    double m = (hi - lo) * 0.05;
    // All values being equal gives no span, and a window without extent cannot be scaled: a lone
    // 20 gets 19 to 21, a lone 0 gets -1 to 1.
    if (!(m > 0)) m = lo != 0 ? std::fabs(lo) * 0.05 : 1;
    w[0] = lo - m;
    w[1] = hi + m;
  };
  axis(x0, x1, flags & DS_PLOT_LOGX, window);
  axis(y0, y1, flags & DS_PLOT_LOGY, window + 2);
  // Bars stand beside their points by half their width and their offset:
  // the window widens along the bars' positions until the first and the
  // last bar lie inside whole. The width is a share of the diagram (its
  // viewport in open()), so it grows with the window it is solved for.
  const bool horizontal = c.barFlags & XY_BAR_HORIZONTAL;
  // Skipped when the axis along the bars' positions is logarithmic, as the sums below use plain
  // data values and not their logarithms.
  if ((c.displayFlags & XY_SHOW_BARS) && !(flags & (horizontal ? DS_PLOT_LOGY : DS_PLOT_LOGX))) {
    const double extentCm = horizontal ? kViewport[3] - kViewport[2] : kViewport[1] - kViewport[0];
    const double cm = (c.barFlags & XY_BAR_RELATIVE) ? extentCm * c.barWidthRelative * 0.001
                                                       : c.barWidthAbsolute / 100.0;
    const double share = cm / extentCm;  // of the window's extent
    double* w = horizontal ? window + 2 : window;
    const double lo = horizontal ? y0 : x0, hi = horizontal ? y1 : x1;
    // Parts of a bar's width on either side of its point: offset 0 gives 0.5 and 0.5, offset 0.5
    // gives 0 and 1.
    const double below = std::max(0.0, 0.5 - c.barOffset), above = std::max(0.0, 0.5 + c.barOffset);
    // As the bars' share nears the whole window, the division below would blow the extent up; from
    // one half on, the plain margin is kept.
    if (share > 0 && share * (below + above) < 0.5) {
      const double margin = std::max(lo - w[0], w[1] - hi);
      // Solves extent = data + two margins + share * extent * (below + above). For x from 1 to 12,
      // a share of 0.04 and offset 0.5, the margin is 0.55 and the extent 12.1 / 0.96 = 12.604, so
      // the window becomes 0.45 to about 13.054.
      const double extent = (hi - lo + 2 * margin) / (1 - share * (below + above));
      w[0] = std::min(w[0], lo - margin - share * extent * below);
      w[1] = std::max(w[1], hi + margin + share * extent * above);
    }
  }
  return true;
}

// Returns 0 when no context can be made. Otherwise the caller owns the context and must destroy it
// while the device still exists.
HANDL PlotView::open(GdiDC* dc) {
  dc->SetMapMode(GDI_MM_ANISOTROPIC);
  dc->SetWindowExt(kWidth, kHeight);
  // Logical units as the graphics library lays out a page: x to the right,
  // y up from -kHeight at the bottom to 0 at the top.
  dc->SetViewportExt(dc->DeviceWidth(), -dc->DeviceHeight());
  HANDL h = G_Create(dc, 0, kWidth, kHeight);
  if (!h) return 0;
  G_SetViewport(h, kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
  G_SetWindow(h, window[0], window[1], window[2], window[3]);
  G_SetTransformation(h, 1);
  G_SetMiscDouble(h, polarOffset);
  // The frame of the diagram, then the clip to its window.
  G_SetClip(h, 0);
  G_SetLine(h, 0, 2, 0x808080);
  // Five points counted from 1, slot 0 unused; the last repeats the first to close the rectangle.
  const double fx[6] = {0, window[0], window[1], window[1], window[0], window[0]};
  const double fy[6] = {0, window[2], window[2], window[3], window[3], window[2]};
  G_ResetPolyline();
  G_Polyline(h, fx, fy, 1, 5);
  G_SetClip(h, 0x0F);
  return h;
}

// The foreground pass is skipped once the background pass reports an interruption. With several
// datasets, a later one's background is painted over an earlier one's foreground.
int PlotView::draw(HANDL gc, DATASETHANDLE h, stg::Storage* storage) {
  if (!XY_Plot(h, gc, flags | DS_PLOT_BACKGROUND, storage)) return 0;
  return XY_Plot(h, gc, flags, storage);
}

std::string render(PlotView& view, const std::vector<DATASETHANDLE>& sets, stg::Storage* storage,
                   const std::string& out, bool* interrupted) {
  return render_with(
      view,
      [&](HANDL gc) {
        bool done = true;
        // After the first interrupted dataset, done stays false and the rest are not drawn.
        for (DATASETHANDLE h : sets) done = done && view.draw(gc, h, storage);
        return done;
      },
      out, interrupted);
}

// Checks the output, makes the device its ending asks for, draws, and then saves or finishes the
// file. *interrupted tells a stop by the user from a failure, as both return a text.
std::string render_with(PlotView& view, const std::function<bool(HANDL)>& draw, const std::string& out,
                        bool* interrupted) {
  *interrupted = false;
  // The length is compared first because the unsigned subtraction would wrap for a name shorter
  // than the suffix. Capitals do not match, so ".PNG" is refused.
  auto ends = [&](const char* suffix) {
    return out.size() >= std::strlen(suffix) && out.compare(out.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
  };
  // Refused before anything is drawn, with the reason the other writers give.
  if (std::string why = refused_output(out); !why.empty()) return why;
  std::unique_ptr<GdiDC> dc;
  if (ends(".png")) dc = std::make_unique<GdiImageDC>(PlotView::kWidth, PlotView::kHeight, 96);
  else if (ends(".pdf")) dc = std::make_unique<GdiPdfDC>(out.c_str(), 160.0, 100.0, 600);
  else if (ends(".svg")) dc = std::make_unique<GdiSvgDC>(out.c_str(), PlotView::kWidth, PlotView::kHeight, 96);
  else return out + ": the name must end in .png, .pdf or .svg";
  errno = 0;
  // The PDF and SVG devices were given the name when made, so a bad one shows before drawing; the
  // PNG device learns it at Save.
  if (auto* f = dynamic_cast<GdiFileDC*>(dc.get()); f && !f->Ok()) return with_reason(out + ": cannot be written", errno);
  HANDL gc = view.open(dc.get());
  if (!gc) return "cannot create a graphics context";
  const bool done = draw(gc);
  // The context goes before the device it draws on, on the interrupted path too.
  G_Destroy(gc);
  // A last look before the picture is written: a stop asked for now leaves
  // the old file; once the picture is written the plot has finished.
  if (!done || gdi_escape_down()) {
    *interrupted = true;
    return "interrupted";
  }
  // Cleared so that the reason reported is one left by Save or Finish, not by some call made
  // during the drawing.
  errno = 0;
  if (auto* img = dynamic_cast<GdiImageDC*>(dc.get())) {
    if (!img->Save(out.c_str())) return with_reason(out + ": cannot be written", errno);
  } else if (!static_cast<GdiFileDC*>(dc.get())->Finish()) {
    return with_reason(out + ": cannot be written", errno);
  }
  return {};
}

namespace {

// Shared by the subcommands: args holds what is not an option, beginning with the dataset file. A
// show of -1 keeps the stored display flags, whereas 0 or more replaces them.
struct PlotOptions {
  std::vector<std::string> args;
  uint32_t id = 1;
  PlotView view;
  bool haveWindow = false, interpolate = false;
  int32_t show = -1;
};

// Returns 0 or the exit code of usage. Options may stand before, between or after the other
// arguments.
int parse_plot(int argc, char** argv, int from, PlotOptions* o) {
  for (int i = from; i < argc; ++i) {
    const std::string a = argv[i];
    long long v;
    auto value = [&]() -> const char* { return ++i < argc ? argv[i] : nullptr; };
    if (a == "--id") {
      const char* s = value();
      if (!s || !parse_int(s, 1, 0xFFFFFFFEll, &v)) return usage();
      o->id = uint32_t(v);
    } else if (a == "--window") {
      const char* s = value();
      // Equal limits are refused, reversed ones are not. The limits go to the context unconverted,
      // so with --logx they are logarithms: 0,3 shows 1 to 1000.
      if (!s || !parse_doubles(s, 4, o->view.window) || o->view.window[0] == o->view.window[1] ||
          o->view.window[2] == o->view.window[3])
        return usage();
      o->haveWindow = true;
    } else if (a == "--show") {
      const char* s = value();
      if (!s) return usage();
      static const struct {
        const char* name;
        int32_t bit;
      } names[] = {{"line", XY_SHOW_LINE},   {"symbols", XY_SHOW_SYMBOLS},  {"drop", XY_SHOW_DROPLINES},
                   {"bars", XY_SHOW_BARS},   {"errors", XY_SHOW_ERRORBARS}, {"fill", XY_SHOW_FILL},
                   {"hatch", XY_SHOW_HATCH}};
      o->show = 0;
      std::string list = s;
      size_t at = 0;
      // "<=" lets the empty word after a trailing comma be looked up and refused, so "line," is an
      // error, as is an empty list.
      while (at <= list.size()) {
        size_t comma = list.find(',', at);
        const std::string word = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        bool found = false;
        for (const auto& n : names)
          if (word == n.name) o->show |= n.bit, found = true;
        if (!found) return usage();
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    } else if (a == "--logx") {
      o->view.flags |= DS_PLOT_LOGX;
    } else if (a == "--logy") {
      o->view.flags |= DS_PLOT_LOGY;
    } else if (a == "--polar") {
      const char* s = value();
      if (!s || !parse_double(s, &o->view.polarOffset)) return usage();
      o->view.flags |= DS_PLOT_POLAR;
    } else if (a == "--interpolate") {
      o->interpolate = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return usage();
    } else {
      // A single dash does not make an option, so negative coordinates such as -3.5 arrive here.
      o->args.push_back(a);
    }
  }
  return 0;
}

// Loads the dataset and draws it once into a recording context, as the
// diagram has drawn it before the user points at it.
std::string prepare(Doc& doc, PlotOptions& o, bool write, DATASETHANDLE* h) {
  std::string err;
  // load runs only if open succeeded. Storage and dataset belong to doc, which must outlive the
  // use of *h.
  if (!(err = doc.open(o.args[0], write, false)).empty() || !(err = doc.load(o.id, h)).empty()) return err;
  if (o.show >= 0) {
    XYCONFIG2 c;
    XY_GetConfig(*h, &c);
    // Replaces the bits of the mask and keeps the others, 0x20 among them, as stored. The change
    // is made to the loaded dataset and is not saved.
    c.displayFlags = (c.displayFlags & ~0xDF) | o.show;
    XY_SetConfig(*h, c);
  }
  // Must follow the change of flags, since showing bars, drop lines or fills brings their base
  // into the window.
  if (!o.haveWindow) o.view.window_from_data(*h);
  return {};
}

int plot(PlotOptions& o) {
  if (o.args.size() != 2) return usage();
  Doc doc;
  DATASETHANDLE h;
  std::string err = prepare(doc, o, false, &h);
  if (!err.empty()) return fail(err);
  // Set up after loading, so until then Ctrl-C ends the program in the ordinary way, with no
  // picture begun.
  std::signal(SIGINT, on_interrupt);
  if (const char* after = std::getenv("KVDATA_INTERRUPT_AFTER")) g_interrupt_after = std::atol(after);
  gdi_set_escape_poll(escape_poll);
  bool interrupted = false;
  err = render(o.view, {h}, doc.root.get(), o.args[1], &interrupted);
  // Tested before err, which holds a text in this case too. 130 is the shell's code for a program
  // ended by SIGINT, 128 + 2.
  if (interrupted) {
    std::fprintf(stderr, "kvdata: interrupted, %s not written\n", o.args[1].c_str());
    return 130;
  }
  return err.empty() ? 0 : fail(err);
}

// The diagram's drawing before a pick: a recording context of the same geometry.
struct Recorded {
  // The device is a member, so it is destroyed after the destructor's body has destroyed the
  // context that uses it.
  GdiRecordDC dc{PlotView::kWidth, PlotView::kHeight, 96};
  HANDL gc = 0;
  Recorded(PlotView& view, DATASETHANDLE h, stg::Storage* storage) {
    gc = view.open(&dc);
    view.draw(gc, h, storage);
  }
  ~Recorded() { G_Destroy(gc); }
};

int pick(PlotOptions& o) {
  double r[4];
  if (o.args.size() != 5) return usage();
  for (int i = 0; i < 4; ++i)
    if (!parse_double(o.args[size_t(i) + 1].c_str(), &r[i])) return usage();
  Doc doc;
  DATASETHANDLE h;
  std::string err = prepare(doc, o, false, &h);
  if (!err.empty()) return fail(err);
  Recorded rec(o.view, h, doc.root.get());
  // The command line gives x before y, but the library takes the y pair first, hence r[2], r[3]
  // ahead of r[0], r[1]. A miss is an answer, not an error: the exit code stays 0.
  const int hit = XY_IsClicked(h, rec.gc, r[2], r[3], r[0], r[1], o.view.flags);
  std::printf("%s\n", hit ? "hit" : "no hit");
  return 0;
}

int cursor(PlotOptions& o) {
  double x;
  if (o.args.size() != 2 || !parse_double(o.args[1].c_str(), &x)) return usage();
  Doc doc;
  DATASETHANDLE h;
  std::string err = prepare(doc, o, false, &h);
  if (!err.empty()) return fail(err);
  Recorded rec(o.view, h, doc.root.get());
  double y = 0;
  // x goes in as the wanted position and comes back as the one found. The 17 digits printed are
  // enough to read the same double back.
  const int32_t i = XY_GetCursorPos(h, &x, &y, o.interpolate);
  if (i < 0) std::printf("none\n");
  else std::printf("%d %.17g %.17g\n", i, x, y);
  return 0;
}

int find(PlotOptions& o) {
  double r[4];
  if (o.args.size() != 5) return usage();
  for (int i = 0; i < 4; ++i)
    if (!parse_double(o.args[size_t(i) + 1].c_str(), &r[i])) return usage();
  Doc doc;
  DATASETHANDLE h;
  std::string err = prepare(doc, o, false, &h);
  if (!err.empty()) return fail(err);
  Recorded rec(o.view, h, doc.root.get());
  double x = 0, y = 0;
  // Here a negative result is a read failure and 0 means no point, unlike the cursor, where a
  // negative one means none.
  const int32_t i = XY_FindPointInRect(h, r[2], r[3], r[0], r[1], &x, &y);
  if (i < 0) return fail(o.args[0] + ": cannot read the data streams");
  if (i == 0) std::printf("none\n");
  else std::printf("%d %.17g %.17g\n", i, x, y);
  return 0;
}

// Bypasses prepare, as it needs no window or drawing. Point numbers start at 1; nan is accepted as
// a value and makes the point a gap.
int set_point(PlotOptions& o) {
  long long i;
  double x, y;
  if (o.args.size() != 4 || !parse_int(o.args[1].c_str(), 1, INT32_MAX, &i) ||
      !parse_value(o.args[2].c_str(), &x) || !parse_value(o.args[3].c_str(), &y))
    return usage();
  Doc doc;
  DATASETHANDLE h;
  std::string err;
  if (!(err = doc.open(o.args[0], true, false)).empty() || !(err = doc.load(o.id, &h)).empty()) return fail(err);
  const int32_t n = XY_GetNPoints(h, nullptr, 0);
  // Can be checked only now that the dataset is loaded. The parse limit of INT32_MAX makes the
  // later cast lossless.
  if (i > n) return fail("point " + std::to_string(i) + " is outside 1 to " + std::to_string(n));
  int32_t changed = 0;
  errno = 0;
  if (!XY_SetPointTo(h, int32_t(i), x, y, &changed))
    return fail(with_reason(o.args[0] + ": cannot write the data streams", errno));
  // The dataset is saved into the open document before the commit that puts both changes on disk;
  // a failure at any earlier step leaves the file as it was.
  if (!(err = doc.save(o.id, h)).empty() || !(err = doc.commit()).empty()) return fail(err);
  std::printf("point %lld set%s\n", i, changed ? "; y range changed" : "");
  return 0;
}

}  // namespace

const char* plot_usage() {
  return "       kvdata xy plot FILE.zdx OUT.png|pdf|svg [--window X0,X1,Y0,Y1]\n"
         "                 [--show line,symbols,drop,bars,errors,fill,hatch] [--logx] [--logy] [--polar R0]\n"
         "       kvdata xy pick FILE.zdx X0 X1 Y0 Y1\n"
         "       kvdata xy cursor FILE.zdx X [--interpolate]\n"
         "       kvdata xy find FILE.zdx X0 X1 Y0 Y1\n"
         "       kvdata xy set FILE.zdx I X Y\n"
         "       kvdata demo xy OUTDIR\n";
}

// Options are parsed before the command is looked at, so a bad one is refused before a file is
// opened. The subcommands rely on the check for an empty args when they take args[0] as the file.
int xy_plot_command(const std::string& cmd, int argc, char** argv) {
  PlotOptions o;
  if (int r = parse_plot(argc, argv, 3, &o)) return r;
  if (o.args.empty()) return usage();
  if (cmd == "plot") return plot(o);
  if (cmd == "pick") return pick(o);
  if (cmd == "cursor") return cursor(o);
  if (cmd == "find") return find(o);
  if (cmd == "set") return set_point(o);
  return usage();
}

}  // namespace kvdata
