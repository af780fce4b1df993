// kvdata: XY datasets in compound files from the command line, through the
// dataset library's exports as the main program calls them.
//
//   kvdata xy put FILE.zdx IN.txt [--float32] [--y-only] [--id N]
//   kvdata xy add FILE.zdx IN.txt [--id N]
//   kvdata xy info FILE.zdx [--id N]
//   kvdata xy get FILE.zdx [FIRST COUNT] [--id N]
//
// A dataset with id N keeps its x values in stream "Data N", its y values in
// "Data N+1" and its storage record (the XY_NewSerialize block) in stream
// "Dataset N". Exit status 0; 1 for an error (the file is left as it was);
// 2 for a bad command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvdata_common.h"
#include "kvdata_text.h"
#include "xlib/x_atomic.h"
#include "xlib/x_file.h"
#include "xlib/x_mem.h"
#include "xlib/x_regular.h"
#include "xlib/x_reason.h"
#include "kv_version.h"

namespace kvdata {

int usage(std::FILE* out) {
  std::fprintf(out,
               "usage: kvdata xy put FILE.zdx IN.txt [--float32] [--y-only] [--id N]\n"
               "       kvdata xy add FILE.zdx IN.txt [--id N]\n"
               "       kvdata xy info FILE.zdx [--id N]\n"
               "       kvdata xy get FILE.zdx [FIRST COUNT] [--id N]\n"
               "%s",
               extra_usage());
  return out == stderr ? 2 : 0;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "kvdata: %s\n", message.c_str());
  return 1;
}

std::string with_reason(const std::string& what, int err) { return what + ": " + x_reason(err ? err : EIO); }

bool parse_int(const char* s, long long lo, long long hi, long long* out) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (errno || end == s || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The message of a refusal by the shared file layer, which names the path.
std::string said(x_error* e, const std::string& path) {
  std::string text = e && x_error_get_message(e) ? x_error_get_message(e) : path + ": " + x_reason(EINVAL);
  x_error_free(e);
  return text;
}

bool read_points(const std::string& path, bool yOnly, Points* pts, std::string* error) {
  // A pipe a program writes to is read as it comes; a FIFO no program
  // writes to, a device or a folder is refused at once (a device might
  // never end); a missing file is said below.
  std::string text, why;
  if (!read_input_text(path, &text, &why)) {
    *error = !why.empty() ? why : "cannot read " + path + ": " + x_reason(errno);
    return false;
  }
  std::istringstream in(text);
  std::string line;
  int lineNo = 0, columns = 0;
  pts->x.assign(1, 0.0);
  pts->y.assign(1, 0.0);
  while (std::getline(in, line)) {
    if (++lineNo == 1) skip_byte_order_mark(&line);
    size_t p = line.find_first_not_of(" \t\r");
    if (p == std::string::npos || line[p] == '#') continue;
    std::vector<double> v;
    const char* s = line.c_str() + p;
    while (*s) {
      char* end = nullptr;
      double d = 0;
      const NumberText got = read_number(s, &d, &end);
      if (got == NumberText::kNone) {
        *error = path + ":" + std::to_string(lineNo) + ": not a number: " + quoted_token(s);
        return false;
      }
      if (got == NumberText::kOutOfRange) {
        *error = path + ":" + std::to_string(lineNo) + ": number out of range: " + quoted_token(std::string(s, size_t(end - s)));
        return false;
      }
      v.push_back(d);
      s = end;
      while (*s == ' ' || *s == '\t' || *s == '\r' || *s == ',') ++s;
    }
    if (v.empty() || v.size() > 2 || (columns && int(v.size()) != columns)) {  // empty: a NUL byte
      *error = path + ":" + std::to_string(lineNo) + ": expected " +
               (columns ? std::to_string(columns) : std::string("1 or 2")) + " numbers";
      return false;
    }
    columns = int(v.size());
    if (pts->y.size() > 0x7FFFFFF0) {
      *error = path + ": too many points";
      return false;
    }
    pts->x.push_back(columns == 2 ? v[0] : 0.0);
    pts->y.push_back(v.back());
  }
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  pts->hasX = columns == 2 && !yOnly;
  return true;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Doc::~Doc() {
  for (DATASETHANDLE h : handles) XY_Destroy(h, 0);
  handles.clear();
  root.reset();
}

std::string Doc::open(const std::string& p, bool write, bool create) {
  path = p;
  // What the other writers refuse, in their words, before the file is
  // opened: a folder, a FIFO, a device or a socket, a read-only file, a
  // folder that takes no new file. A file only read is asked to be a
  // regular one (opening a FIFO would wait for a writer).
  x_error* refused = nullptr;
  if (write && file_exists(path) && !x_atomic_may_replace(path.c_str(), &refused)) return said(refused, path);
  if (!write && file_exists(path) && !x_is_regular_file(path.c_str(), &refused)) return said(refused, path);
  if (write && create && !file_exists(path)) {
    x_atomic_file* probe = x_atomic_open(path.c_str(), &refused);
    if (!probe) return said(refused, path);
    x_atomic_abort(probe);
  }
  stg::Result r;
  if (create && !file_exists(path)) {
    // Transacted: an unfinished run writes nothing, so it has nothing to
    // remove (what is under the name by then is another run's).
    r = stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_TRANSACTED, 512, &root);
  } else {
    uint32_t mode = (write ? stg::STGM_READWRITE : stg::STGM_READ) | stg::STGM_SHARE_EXCLUSIVE |
                    (write ? stg::STGM_TRANSACTED : 0);
    r = stg::open_file(path, mode, &root);
  }
  if (!stg::succeeded(r)) return path + ": " + stg::result_text(r);
  return {};
}

std::string Doc::commit() {
  // Test seam: two runs into one new name, one stopped here until the other
  // is done. The run opens the named pipe and reads from it before its
  // commit, so the test knows when the run stands here (its open of the
  // pipe for writing returns) and lets it go on by closing it.
  if (const char* hold = std::getenv("KVDATA_TEST_HOLD_BEFORE_COMMIT")) {
    if (std::FILE* f = std::fopen(hold, "r")) {
      (void)std::fgetc(f);
      std::fclose(f);
    }
  }
  stg::Result r = root->commit();
  if (r == stg::STG_E_FILEALREADYEXISTS)
    return path + ": another program created this file meanwhile; it is left as it is and nothing was written";
  if (!stg::succeeded(r)) return path + ": " + stg::result_text(r);
  return {};
}

std::string block_name(uint32_t id) { return "Dataset " + std::to_string(id); }

std::string Doc::load(uint32_t id, DATASETHANDLE* h) {
  stg::StreamPtr s;
  const std::string name = block_name(id);
  if (!stg::succeeded(root->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s)))
    return path + ": no dataset " + std::to_string(id) + " (stream \"" + name + "\")";
  stg::StatStg st;
  s->stat(&st);
  if (st.size > 0x7FFFFFFF) return path + ": stream \"" + name + "\" is too large";
  std::vector<uint8_t> bytes(st.size);
  uint32_t got = 0;
  if (!stg::succeeded(s->read(bytes.data(), uint32_t(bytes.size()), &got)) || got != bytes.size())
    return path + ": cannot read \"" + name + "\"";
  s.reset();
  void* block = bytes.data();
  uint32_t size = uint32_t(bytes.size());
  *h = 0;
  try {
    if (!XY_NewSerialize(h, &block, &size, root.get())) return path + ": cannot load dataset";
  } catch (const fc::CException& e) {
    return path + ": damaged dataset record in \"" + name + "\" (" + e.what() + ")";
  }
  handles.push_back(*h);
  return {};
}

std::string Doc::save(uint32_t id, DATASETHANDLE h) {
  void* block = nullptr;
  uint32_t size = 0;
  try {
    XY_NewSerialize(&h, &block, &size, nullptr);
  } catch (const fc::CException& e) {
    return std::string("cannot store the dataset: ") + e.what();
  }
  stg::StreamPtr s;
  const std::string name = block_name(id);
  uint32_t done = 0;
  stg::Result r = root->create_stream(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s);
  if (stg::succeeded(r)) r = s->write(block, size, &done);
  x_free(block);
  if (!stg::succeeded(r)) return path + ": cannot write \"" + name + "\": " + stg::result_text(r);
  if (done != size) return path + ": cannot write \"" + name + "\"";
  return {};
}

namespace {

struct Options {
  std::vector<std::string> args;
  bool float32 = false, yOnly = false;
  uint32_t id = 1;
};

int parse(int argc, char** argv, int from, Options* o) {
  for (int i = from; i < argc; ++i) {
    std::string a = argv[i];
    long long v;
    if (a == "--float32") {
      o->float32 = true;
    } else if (a == "--y-only") {
      o->yOnly = true;
    } else if (a == "--id") {
      if (++i >= argc || !parse_int(argv[i], 1, 0xFFFFFFFEll, &v)) return usage();
      o->id = uint32_t(v);
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return usage();
    } else {
      o->args.push_back(a);
    }
  }
  return 0;
}

int put(const Options& o) {
  if (o.args.size() != 2) return usage();
  Points pts;
  std::string err;
  if (!read_points(o.args[1], o.yOnly, &pts, &err)) return fail(err);
  if (pts.y.size() <= 1) return fail(o.args[1] + ": no points (no line holds a number)");
  Doc doc;
  if (!(err = doc.open(o.args[0], true, true)).empty()) return fail(err);
  const uint32_t xid = pts.hasX ? o.id : 0;
  const int32_t n = int32_t(pts.y.size() - 1);
  // Streams of an earlier dataset under this id go first.
  doc.root->destroy_element(xy_stream_name_of(o.id));
  errno = 0;
  DATASETHANDLE h = XY_CreateLink(pts.hasX ? pts.x.data() : nullptr, pts.y.data(), n, doc.root.get(), xid,
                                  o.id + 1, o.float32 ? DS_FLOAT32 : DS_FLOAT64, 0);
  if (!h) return fail(with_reason(o.args[0] + ": cannot write the data streams", errno));
  doc.handles.push_back(h);
  if (!pts.hasX) {
    XYCONFIG2 c;
    XY_GetConfig(h, &c);
    c.xValuesFlag = 0;
    XY_SetConfig(h, c);
  }
  if (!(err = doc.save(o.id, h)).empty() || !(err = doc.commit()).empty()) return fail(err);
  std::printf("%d points written to %s (dataset %u)\n", n, o.args[0].c_str(), o.id);
  return 0;
}

int add(const Options& o) {
  if (o.args.size() != 2) return usage();
  Points pts;
  std::string err;
  if (!read_points(o.args[1], false, &pts, &err)) return fail(err);
  Doc doc;
  DATASETHANDLE h;
  if (!(err = doc.open(o.args[0], true, false)).empty() || !(err = doc.load(o.id, &h)).empty())
    return fail(err);
  const bool streamX = XY_IsLinkedX(h);
  if (pts.hasX != streamX)
    return fail(streamX ? "the dataset has x values: give \"x y\" lines"
                        : "the dataset has no x values: give \"y\" lines");
  const int32_t n = int32_t(pts.y.size() - 1);
  errno = 0;
  if (!XY_AddData(h, pts.hasX ? pts.x.data() : nullptr, pts.y.data(), n, 0))
    return fail(with_reason(o.args[0] + ": cannot append to the data streams", errno));
  if (!(err = doc.save(o.id, h)).empty() || !(err = doc.commit()).empty()) return fail(err);
  std::printf("%d points appended (%d in all)\n", n, XY_GetNPoints(h, nullptr, 0));
  return 0;
}

int element_type(Doc& doc, DATASETHANDLE h) {
  char16_t xn[16], yn[16];
  if (!XY_GetStreamNames(h, xn, yn, 0)) return 0;
  std::string name;
  for (int i = 0; yn[i]; ++i) name += char(yn[i]);
  stg::StreamPtr s;
  uint8_t head[24];
  uint32_t got = 0;
  if (!stg::succeeded(doc.root->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s)) ||
      !stg::succeeded(s->read(head, 24, &got)) || got != 24)
    return 0;
  return head[20] == 9 ? 9 : 10;
}

void print_line(const char* name, const G_LINESTYLE& l) {
  std::printf("  %-18s style %d width %d colour 0x%06X\n", name, l.style, l.width, l.color);
}

void print_hatch(const char* name, const G_HATCHSTYLE& h) {
  std::printf("  %-18s type %d distance %d offset %d width %d colour 0x%06X\n", name,
              h.flags | (h.spare << 8), h.spacing, h.offset, h.width, h.color);
}

void print_error(const char* name, const XYERRORBAR& e) {
  std::printf("  %-18s flags 0x%X value %.17g cap %d line %d\n", name, e.flags, e.value, e.capWidth,
              e.capLineWidth);
  print_line("  bar line", e.line);
}

int info(const Options& o) {
  if (o.args.size() != 1) return usage();
  Doc doc;
  DATASETHANDLE h;
  std::string err;
  if (!(err = doc.open(o.args[0], false, false)).empty() || !(err = doc.load(o.id, &h)).empty())
    return fail(err);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  XY_GetXRange(h, &x0, &x1, 0);
  XY_GetYRange(h, &y0, &y1, 0);
  uint32_t xid = 0, yid = 0;
  XY_GetItemIDs(h, &xid, &yid, 0);
  const int type = element_type(doc, h);
  std::printf("n %d\n", XY_GetNPoints(h, nullptr, 0));
  std::printf("element type %d (%s)\n", type, type == 9 ? "float32" : type == 10 ? "float64" : "unknown");
  std::printf("x range %.17g %.17g\n", x0, x1);
  std::printf("y range %.17g %.17g\n", y0, y1);
  std::printf("x never decreases %d\nx strictly increases %d\n", XY_IsXIncreasing(h, 0), XY_IsXMonoton(h, 0));
  std::printf("item ids x %u y %u\n", xid, yid);
  double s, d;
  if (XY_GetMinDelta(h, &s, &d, 0)) std::printf("generated x start %.17g step %.17g\n", s, d);
  XYCONFIG2 c;
  XY_GetConfig(h, &c);
  std::printf("configuration\n");
  std::printf("  display flags      0x%X\n", c.displayFlags);
  print_line("curve line", c.curveLine);
  std::printf("  symbol             shape %d size %.17g line 0x%06X fill 0x%06X width %d every %d\n",
              c.symbol.shape, c.symbol.size, c.symbol.lineColor, c.symbol.fillColor, c.symbol.lineWidth,
              c.symbolInterval);
  print_line("drop line", c.dropLine);
  std::printf("  bars               flags 0x%X offset %.17g width %u/1000 or %u colour 0x%06X\n", c.barFlags,
              c.barOffset, c.barWidthRelative, c.barWidthAbsolute, c.barFillColor);
  print_hatch("bar hatch", c.barHatch);
  print_line("bar edge", c.barEdgeLine);
  print_hatch("curve hatch", c.curveHatch);
  std::printf("  fill               mode %d colour 0x%06X hatch box %d\n", c.fillMode, c.fillColor,
              c.hatchBoxMode);
  std::printf("  y base             %.17g\n", c.yBase);
  std::printf("  x values           %d (start %.17g step %.17g)\n", c.xValuesFlag, c.xStart, c.xStep);
  print_error("x error bars", c.xError);
  print_error("y error bars", c.yError);
  return 0;
}

int get(const Options& o) {
  if (o.args.size() != 1 && o.args.size() != 3) return usage();
  Doc doc;
  DATASETHANDLE h;
  std::string err;
  if (!(err = doc.open(o.args[0], false, false)).empty() || !(err = doc.load(o.id, &h)).empty())
    return fail(err);
  long long first = 0, count = 0;
  if (o.args.size() == 3 &&
      (!parse_int(o.args[1].c_str(), 1, INT32_MAX, &first) || !parse_int(o.args[2].c_str(), 0, INT32_MAX, &count)))
    return usage();
  const int32_t n = XY_GetNPoints(h, nullptr, 0);
  if (o.args.size() == 1) {
    first = n ? 1 : 0;
    count = n;
  }
  if (count == 0) return 0;
  if (first < 1 || first - 1 + count > n)
    return fail("points " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                " are outside 1 to " + std::to_string(n));
  // In pieces, so that large datasets need no second copy in memory.
  const int32_t piece = 65536;
  std::vector<double> x(piece + 1), y(piece + 1);
  for (long long k = 0; k < count; k += piece) {
    const int32_t m = int32_t(std::min<long long>(piece, count - k));
    if (!XY_GetData(h, x.data(), y.data(), int32_t(first + k), m, 0))
      return fail(o.args[0] + ": cannot read the data streams");
    for (int32_t i = 1; i <= m; ++i) std::printf("%.17g %.17g\n", x[size_t(i)], y[size_t(i)]);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

std::string xy_stream_name_of(uint32_t id) { return "Data " + std::to_string(id); }

int xy_main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string cmd = argv[2];
  if (cmd != "put" && cmd != "add" && cmd != "info" && cmd != "get") return xy_more(cmd, argc, argv);
  Options o;
  if (int r = parse(argc, argv, 3, &o)) return r;
  if (cmd == "put") return put(o);
  if (cmd == "add") return add(o);
  if (cmd == "info") return info(o);
  return get(o);
}

}  // namespace kvdata

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  // Ended by SIGTERM, SIGINT or SIGHUP, the file being written goes with it.
  x_atomic_end_on_signals();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("kvdata (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    kvdata::usage(stdout);
    return 0;
  }
  if (argc < 2) return kvdata::usage();
  // An option where the family belongs is named, not taken for one.
  if (argv[1][0] == '-' && argv[1][1]) return std::fprintf(stderr, "kvdata: unknown option %s\n", argv[1]), kvdata::usage();
  const std::string family = argv[1];
  if (family == "xy") return kvdata::xy_main(argc, argv);
  return kvdata::more_main(argc, argv);
}
