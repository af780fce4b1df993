// kvpage's diagram commands: `plot` draws text data files as XY datasets in
// diagrams of a page; `datasets` walks a layer's dataset list through a
// fixed sequence of adds, reorders, removals and undo steps.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <chrono>

#include "diagram/axis_list.h"
#include "model/frame_draw.h"
#include "kvpage_errors.h"
#include "kvpage_scratch.h"
#include "diagram/dataset.h"
#include "duv2a/duv2a.h"
#include "gdi/gdi.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "lm_data/xy.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/block_script.h"
#include "kvstore/kv_map.h"
#include "model/maplist.h"
#include "lm_sl/ql_value.h"
#include "diagram/axis_titles.h"
#include "model/text_block.h"
#include "model/brenvik_settings.h"
#include "storage/cfb.h"
#include "zd_doc/zd_doc.h"
#include "xlib/x_mem.h"
#include "xlib/x_regular.h"
#include "xlib/x_reason.h"

// kvpage_layers.cpp
int SavePlotDocument(CLayerList& layers, CZdxDoc& scratch, const std::string& path);
void LinkPlotDiagrams(CLayerList& layers, bool linkX, bool yGrid);

namespace {

int PlotUsage() {
  std::fprintf(stderr,
               "usage: kvpage plot OUT.png|pdf|svg DATA.txt... [--diagrams N] [--log x,y] [--reverse x,y]\n"
               "                  [--clip 0..15] [--grid major,minor,min,max] [--dpi 50..600] [--redraw N]\n"
               "                  [--save FILE.zdx [--link-x] [--ygrid]]\n"
               "       kvpage datasets\n"
               "       kvpage diagrams OUTDIR\n");
  return 2;
}

// One or two numeric columns per line ('#' starts a comment; blank lines
// skipped). One column: y over x = 0, 1, 2, ... The points land from index 1
// on, as the dataset library counts them.
bool ReadData(const std::string& path, std::vector<double>* x, std::vector<double>* y, bool* hasX,
              std::string* why) {
  // The whole file at once, numbers read in place (large files parse in
  // one pass without a stream per line). A pipe a program writes to
  // (`kvpage plot p.png /dev/stdin`, <(...)) is read to its end; a FIFO no
  // program writes to, a device (which might never end) or a folder is
  // refused at once, saying what it is.
  std::string text;
  {
    x_error* refused = nullptr;
    size_t n = 0;
    char* bytes = x_read_input(path.c_str(), &n, &refused);
    if (!bytes) {
      const int code = x_error_get_code(refused);
      *why = code == EINVAL || code == EISDIR || code == EPIPE ? std::string(x_error_get_message(refused))
                                                                : path + ": " + x_reason(code);
      x_error_free(refused);
      return false;
    }
    text.assign(bytes, n);
    x_free(bytes);
  }
  x->assign(1, 0.0);
  y->assign(1, 0.0);
  int columns = 0;
  long lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    ++lineNo;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const void* hash = std::memchr(text.data() + pos, '#', end - pos);
    const size_t stop = hash ? size_t(static_cast<const char*>(hash) - text.data()) : end;
    std::string line = text.substr(pos, stop - pos);
    pos = end + 1;
    double v[3];
    int count = 0;
    const char* p = line.c_str();
    while (true) {
      while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
      if (!*p) break;
      const char* tokEnd = p;
      while (*tokEnd && *tokEnd != ' ' && *tokEnd != '\t' && *tokEnd != '\r') ++tokEnd;
      const std::string tok(p, size_t(tokEnd - p));
      char* numEnd = nullptr;
      const double d = std::strtod(tok.c_str(), &numEnd);
      if (*numEnd || !std::isfinite(d)) {
        *why = path + ":" + std::to_string(lineNo) + ": not a finite number: " + tok;
        return false;
      }
      if (count < 3) v[count] = d;
      ++count;
      p = tokEnd;
    }
    if (count == 0) continue;
    if (count > 2 || (columns && count != columns)) {
      *why = path + ":" + std::to_string(lineNo) + ": expected " + (columns ? std::to_string(columns) : "1 or 2") +
             " columns";
      return false;
    }
    columns = count;
    if (columns == 2) x->push_back(v[0]);
    y->push_back(v[count - 1]);
  }
  if (y->size() < 2) {
    *why = path + ": no data";
    return false;
  }
  *hasX = columns == 2;
  return true;
}

bool ParseList(const char* arg, const std::vector<std::string>& names, std::vector<bool>* on) {
  on->assign(names.size(), false);
  std::string s = arg;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    const std::string item = s.substr(start, comma - start);
    bool found = false;
    for (size_t i = 0; i < names.size(); ++i)
      if (item == names[i]) (*on)[i] = found = true;
    if (!found && !item.empty()) return false;
    start = comma + 1;
  }
  return true;
}

int Plot(int argc, char** argv) {
  if (argc < 4) return PlotUsage();
  const std::string out = argv[2];
  std::vector<std::string> files;
  long diagrams = 1;
  std::vector<bool> logAxes(2, false), reversed(2, false), grid(4, false);
  bool gridGiven = false;
  long clip = 15, dpiArg = 100, redraws = 0;
  std::string savePath;
  bool linkX = false, yGrid = false;
  // A bad value is named with what the option takes; the whole usage is
  // for a command line without its parts.
  auto bad = [](const std::string& option, const char* takes, const std::string& value) {
    std::fprintf(stderr, "kvpage: %s takes %s, not '%s'\n", option.c_str(), takes, value.c_str());
    return 2;
  };
  auto number = [](const char* value, long lo, long hi, long* v) {
    char* end = nullptr;
    errno = 0;
    *v = std::strtol(value, &end, 10);
    return *value && !*end && errno == 0 && *v >= lo && *v <= hi;
  };
  static const char* const kValued[] = {"--diagrams", "--log", "--reverse", "--clip", "--dpi", "--redraw", "--grid",
                                        "--save"};
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    bool valued = false;
    for (const char* v : kValued) valued |= a == v;
    if (valued && i + 1 >= argc) {
      std::fprintf(stderr, "kvpage: %s needs a value\n", a.c_str());
      return 2;
    }
    if (a == "--diagrams") {
      if (!number(argv[++i], 1, 64, &diagrams)) return bad(a, "a number from 1 to 64", argv[i]);
    } else if (a == "--log") {
      if (!ParseList(argv[++i], {"x", "y"}, &logAxes)) return bad(a, "x, y or x,y", argv[i]);
    } else if (a == "--reverse") {
      if (!ParseList(argv[++i], {"x", "y"}, &reversed)) return bad(a, "x, y or x,y", argv[i]);
    } else if (a == "--clip") {
      if (!number(argv[++i], 0, 15, &clip)) return bad(a, "a number from 0 to 15", argv[i]);
    } else if (a == "--dpi") {
      if (!number(argv[++i], 50, 600, &dpiArg)) return bad(a, "a number from 50 to 600", argv[i]);
    } else if (a == "--redraw") {
      if (!number(argv[++i], 1, 100, &redraws)) return bad(a, "a number from 1 to 100", argv[i]);
    } else if (a == "--grid") {
      gridGiven = true;
      if (!ParseList(argv[++i], {"major", "minor", "min", "max"}, &grid))
        return bad(a, "major, minor, min and max, separated by commas", argv[i]);
    } else if (a == "--save") {
      savePath = argv[++i];
      if (savePath.empty()) {
        std::fprintf(stderr, "kvpage: --save takes a file name, not an empty path\n");
        return 2;
      }
    } else if (a == "--link-x") {
      linkX = true;
    } else if (a == "--ygrid") {
      yGrid = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "kvpage: unknown option %s (kvpage plot alone lists them)\n", a.c_str());
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() || out.empty()) return PlotUsage();
  const std::string ext = out.size() > 4 ? out.substr(out.size() - 4) : "";
  if (ext != ".png" && ext != ".pdf" && ext != ".svg") {
    std::fprintf(stderr, "kvpage: the output must end in .png, .pdf or .svg\n");
    return 2;
  }
  // Both targets are looked at before anything is drawn or written: a
  // document to be saved names its missing or closed folder, not itself.
  if (const std::string why = TargetProblem(out); !why.empty()) {
    std::fprintf(stderr, "kvpage: %s\n", CannotWrite(out).c_str());
    return 1;
  }
  if (!savePath.empty())
    if (const std::string why = TargetProblem(savePath); !why.empty()) {
      std::fprintf(stderr, "kvpage: cannot save %s: %s\n", savePath.c_str(),
                   why.compare(0, savePath.size() + 2, savePath + ": ") == 0 ? why.substr(savePath.size() + 2).c_str()
                                                                              : why.c_str());
      return 1;
    }
  struct Data {
    std::vector<double> x, y;
    bool hasX = false;
  };
  std::vector<Data> data(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::string why;
    if (!ReadData(files[i], &data[i].x, &data[i].y, &data[i].hasX, &why)) {
      std::fprintf(stderr, "kvpage: %s\n", why.c_str());
      return 1;
    }
    if (logAxes[1] || (logAxes[0] && data[i].hasX)) {
      for (size_t k = 1; k < data[i].y.size(); ++k)
        if ((logAxes[1] && data[i].y[k] <= 0) || (logAxes[0] && data[i].hasX && data[i].x[k] <= 0)) {
          std::fprintf(stderr, "kvpage: %s: a logarithmic axis needs positive values\n", files[i].c_str());
          return 1;
        }
    }
  }

  ScratchStorage scratch;
  if (!scratch.Open()) {
    std::fprintf(stderr, "kvpage: cannot make a scratch file for the point data\n");
    return 1;
  }
  CZdxDoc doc;
  doc.SetRootStorage(scratch.root);
  CDocPage page;
  page.SetDocument(&doc);
  CLayerList layers(&page);
  // Every new diagram copies the settings' default layer; these are framed.
  CLayer defaults(GetBrenvikSettings().DefaultLayer());
  defaults.BlockPart().m_style.styleFlags |= 2;
  const GdiRectL paper{0, -2970, 2100, 0};
  const int cols = diagrams > 3 ? 2 : 1;
  const long rows = (diagrams + cols - 1) / cols;
  const int cellW = 2100 / cols, cellH = int(2970 / rows);
  for (long d = 0; d < diagrams; ++d) {
    auto* l = new CLayer(defaults);
    const int c = int(d % cols), r = int(d / cols);
    // Room for labels below and left and a gap above, shrinking with the
    // cells so that many diagrams keep a proper rectangle.
    const int below = std::min(200, cellH * 3 / 10), above = std::min(150, cellH / 8);
    l->SetRect(GdiRect{c * cellW + 250, -(r * cellH + cellH - below), c * cellW + cellW - 100, -(r * cellH + above)});
    layers.AddLayer(l);
    l->SetName(layers.MakeUniqueName(nullptr, l).c_str());
    l->clipSides = uint16_t(clip);
    for (int a = 0; a < 2; ++a) {
      uint16_t flags = AXIS_AUTO;
      if (logAxes[size_t(a)]) flags |= AXIS_LOG;
      if (reversed[size_t(a)]) flags |= AXIS_DESCENDING;
      l->AxisData(a)->range.flags = flags;
      if (logAxes[size_t(a)]) l->AxisData(a)->range.minimum = 1, l->AxisData(a)->range.maximum = 10;
      if (gridGiven)
        l->Config(a).gridFlags =
            uint16_t((grid[0] ? 1 : 0) | (grid[1] ? 2 : 0) | (grid[2] ? 4 : 0) | (grid[3] ? 8 : 0));
    }
    for (size_t i = 0; i < data.size(); ++i) {
      auto* ds = new diagram::CXYDataSet();
      if (!ds->CreateData(files[i].c_str(), data[i].hasX ? data[i].x.data() : nullptr, data[i].y.data(),
                          int32_t(data[i].y.size() - 1), GetBrenvikSettings().XYDataFormat())) {
        ds->Release();
        std::fprintf(stderr, "kvpage: %s: the dataset cannot be made\n", files[i].c_str());
        return 1;
      }
      // Datasets one after another in colours of their own.
      XYCONFIG2 cfg;
      XY_GetConfig(ds->LibraryHandle(), &cfg);
      static const uint32_t kColors[] = {0xB04010, 0x1060D0, 0x20A030, 0x8030A0, 0x0090C0};
      cfg.curveLine.color = kColors[i % 5];
      cfg.curveLine.width = 2;
      // One column: x runs from 0 in steps of 1 and needs no stream.
      if (!data[i].hasX) cfg.xValuesFlag = 0, cfg.xStart = 0, cfg.xStep = 1;
      XY_SetConfig(ds->LibraryHandle(), cfg);
      if (!l->DataSets().AddDataSet(ds, 1)) {
        ds->Release();
        std::fprintf(stderr, "kvpage: %s: the points cannot be written to the scratch file\n", files[i].c_str());
        return 1;
      }
      ds->Release();  // the list holds it now
    }
    // An exported page carries no selection marks.
    l->DataSets().DeselectAll(nullptr, 0, 0);
    l->RecalcLayout();
  }
  if (linkX || yGrid) LinkPlotDiagrams(layers, linkX, yGrid);
  page.GetUndoStack().Clear();

  auto draw = [&](GdiDC* dc) {
    dc->SetMapMode(GDI_MM_LOMETRIC);
    layers.Draw(dc, 1);
    // The contexts belong to this device, which goes away after drawing.
    for (CLayer* l : layers.Layers()) l->ReleaseGraphics();
  };
  bool ok;
  const int dpi = int(dpiArg);
  if (ext == ".png") {
    GdiImageDC img(int(std::lround(210 / 25.4 * dpi)), int(std::lround(297 / 25.4 * dpi)), dpi);
    img.SetMapMode(GDI_MM_LOMETRIC);
    img.SetWindowOrg(paper.left, paper.bottom);
    draw(&img);
    // Repaints of the same page (the view's redraw): the time of one.
    if (redraws > 0) {
      const auto t0 = std::chrono::steady_clock::now();
      for (long k = 0; k < redraws; ++k) draw(&img);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      std::printf("redraw %.1f ms\n", ms / double(redraws));
    }
    ok = img.Save(out.c_str());
  } else if (ext == ".pdf") {
    GdiPdfDC pdf(out.c_str(), 210, 297, 600);
    ok = pdf.Ok();
    if (ok) {
      draw(&pdf);
      ok = pdf.Finish();
    }
  } else {
    GdiSvgDC svg(out.c_str(), int(210 / 25.4 * 96), int(297 / 25.4 * 96), 96);
    ok = svg.Ok();
    if (ok) {
      draw(&svg);
      ok = svg.Finish();
    }
  }
  if (!ok) {
    std::fprintf(stderr, "kvpage: %s\n", CannotWrite(out).c_str());
    return 1;
  }
  std::printf("wrote %s (%ld diagrams, %zu datasets each)\n", out.c_str(), diagrams, files.size());
  if (!savePath.empty()) return SavePlotDocument(layers, doc, savePath);
  return 0;
}

// ---- datasets ----------------------------------------------------------------------

void Show(const char* step, diagram::CDataSetList& list) {
  std::printf("%-28s", step);
  for (diagram::CDataSet* ds : list.Items()) {
    std::printf(" %s[%d%s%s]", ds->GetObjectName().c_str(), ds->GetListIndex(),
                (ds->flags & diagram::DS_SELECTED) ? ",sel" : "", ds == list.GetSelected() ? ",cur" : "");
  }
  std::printf("\n");
}

int Datasets() {
  ScratchStorage scratch;
  if (!scratch.Open()) {
    std::fprintf(stderr, "kvpage: cannot make a scratch file for the point data\n");
    return 1;
  }
  CZdxDoc doc;
  doc.SetRootStorage(scratch.root);
  CDocPage page;
  page.SetDocument(&doc);
  CLayerList layers(&page);
  auto* l = new CLayer();
  layers.AddLayer(l);
  l->AxisData(0)->range.flags |= AXIS_AUTO;
  l->AxisData(1)->range.flags |= AXIS_AUTO;
  page.GetUndoStack().Clear();
  diagram::CDataSetList& list = l->DataSets();
  std::vector<diagram::CDataSet*> sets;
  for (int i = 0; i < 4; ++i) {
    const double y[4] = {0, double(i), double(i + 1) * 2, double(i) - 1};
    auto* ds = new diagram::CXYDataSet();
    ds->CreateData("generated", nullptr, y, 3, 9);
    list.AddDataSet(ds, 1);
    sets.push_back(ds);
    ds->Release();
  }
  Show("add Data1..Data4 at tail", list);
  double lo, hi;
  list.GetYRange(&lo, &hi);
  std::printf("y range %g .. %g, axis %g .. %g\n", lo, hi, l->AxisData(1)->range.minimum,
              l->AxisData(1)->range.maximum);
  list.DeselectAll(nullptr, 0, 0);
  list.SelectDataSet(sets[1], nullptr, 0, 0);
  Show("select Data2", list);
  list.OneLayerUp(nullptr);
  Show("one layer up", list);
  list.SelectDataSet(sets[0], nullptr, 0, 0);
  Show("select Data1 too", list);
  std::printf("bring to front: %d\n", list.BringToFront());
  Show("", list);
  std::printf("send to back: %d\n", list.SendToBack());
  Show("", list);
  std::printf("remove Data3: %d\n", list.RemoveDataSet(sets[2]));
  Show("", list);
  diagram::CXYDataSet stranger;
  std::printf("remove a dataset of no list: %d (deleted %d)\n", list.RemoveDataSet(&stranger),
              int(stranger.IsDeleted()));
  list.DeleteSelected();
  Show("delete selected", list);
  CUndoStack& stack = page.GetUndoStack();
  int undone = 0;
  while (stack.CanUndo() && undone < 6) {
    std::printf("undo \"%s\"\n", stack.GetUndoName().c_str());
    stack.Undo();
    ++undone;
    Show("", list);
  }
  return 0;
}


// ---- diagrams ----------------------------------------------------------------------

// A page of framed diagrams over a scratch document, drawn to PNG files.
struct Sheet {
  ScratchStorage scratch;
  CZdxDoc doc;
  CDocPage page;
  CLayerList layers{&page};
  bool Open() {
    if (!scratch.Open()) return false;
    doc.SetRootStorage(scratch.root);
    page.SetDocument(&doc);
    return true;
  }
  ~Sheet() { page.GetUndoStack().Clear(); }
  // Diagram `index` of a grid of `cols` x `rows` on A4, its axes fixed to
  // the given ranges (scaled to the data when lo == hi).
  CLayer* Diagram(int index, int cols, int rows, const char* title, uint16_t xFlags, uint16_t yFlags,
                  double x0 = 0, double x1 = 0, double y0 = 0, double y1 = 0) {
    auto* l = new CLayer(GetBrenvikSettings().DefaultLayer());
    l->BlockPart().m_style.styleFlags |= 2;
    const int cellW = 2100 / cols, cellH = 2970 / rows, c = index % cols, r = index / cols;
    const int below = std::min(220, cellH * 3 / 10), above = std::min(150, cellH / 8);
    l->SetRect(GdiRect{c * cellW + 250, -(r * cellH + cellH - below), c * cellW + cellW - 100, -(r * cellH + above)});
    layers.AddLayer(l);
    l->SetName(layers.MakeUniqueName(nullptr, l).c_str());
    const double lo[2] = {x0, y0}, hi[2] = {x1, y1};
    const uint16_t flags[2] = {xFlags, yFlags};
    for (int a = 0; a < 2; ++a) {
      AXISRANGE& rg = l->AxisData(a)->range;
      rg.flags = uint16_t(flags[a] | (lo[a] == hi[a] ? AXIS_AUTO : 0));
      if (lo[a] != hi[a]) {
        rg.minimum = lo[a];
        rg.maximum = hi[a];
        l->AxisData(a)->AutoScale();
        rg.minimum = lo[a];
        rg.maximum = hi[a];
      }
      l->AxisData(a)->CalcTicks();
    }
    if (title && l->GetAxisList().GetXTitle()) {
      l->GetAxisList().GetXTitle()->SetText(title);
      l->Config(0).parts |= 2;
    }
    return l;
  }
  // One curve (x may be empty: y over 0, 1, 2, ...).
  diagram::CXYDataSet* Curve(CLayer* l, std::vector<double> x, std::vector<double> y, uint32_t color,
                             diagram::CXYDataSet* ds = nullptr) {
    if (!ds) ds = new diagram::CXYDataSet();
    const bool hasX = !x.empty();
    x.insert(x.begin(), 0.0);
    y.insert(y.begin(), 0.0);
    if (!ds->CreateData("generated", hasX ? x.data() : nullptr, y.data(), int32_t(y.size() - 1), 9)) {
      ds->Release();
      return nullptr;
    }
    XYCONFIG2 cfg;
    XY_GetConfig(ds->LibraryHandle(), &cfg);
    cfg.curveLine.color = color;
    cfg.curveLine.width = 6;
    if (!hasX) cfg.xValuesFlag = 0, cfg.xStart = 0, cfg.xStep = 1;
    XY_SetConfig(ds->LibraryHandle(), cfg);
    l->DataSets().AddDataSet(ds, 1);
    ds->Release();
    return ds;
  }
  bool Render(const std::string& path, bool marks) {
    if (!marks)
      for (CLayer* l : layers.Layers()) l->DataSets().DeselectAll(nullptr, 0, 0);
    const int dpi = 100;
    GdiImageDC img(827, 1169, dpi);
    // Without marks: neither the diagrams' handles nor any other feedback.
    img.SetScreenFeedback(marks);
    img.SetMapMode(GDI_MM_LOMETRIC);
    img.SetWindowOrg(0, 0);
    // Titles are measured on the layer's context of this device.
    for (CLayer* l : layers.Layers()) {
      l->SetupGraphics(&img);
      l->RecalcLayout();
    }
    layers.Draw(&img, marks ? 0 : 1);
    for (CLayer* l : layers.Layers()) l->ReleaseGraphics();
    return img.Save(path.c_str());
  }
};

// A dataset that draws its line and then reports an interrupted drawing, as
// an Escape press during long drawing does. A diagram draws twice (fills
// behind the grid, then lines); stopping in the first pass would stop before
// the line exists, so the stop is reported from the line pass.
class StoppingSet : public diagram::CXYDataSet {
 public:
  int Draw(HANDL gc, int plotFlags, stg::Storage* root) override {
    const int r = diagram::CXYDataSet::Draw(gc, plotFlags, root);
    return (plotFlags & 1) ? r : 0;
  }
};

std::vector<double> Range(int n, double a, double b) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = a + (b - a) * i / (n - 1);
  return v;
}

std::vector<double> Map(const std::vector<double>& x, double (*f)(double)) {
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = f(x[i]);
  return y;
}

constexpr uint32_t kBlue = 0xB04010, kRed = 0x1030D0, kGreen = 0x20A030;

int Diagrams(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "kvpage: %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  struct Figure {
    const char* file;
    bool marks;
    void (*build)(Sheet&);
  } figures[] = {
      {"scales.png", false,
       [](Sheet& s) {
         // Grid lines (major, minor, minimum and maximum) of every scale type.
         const uint16_t scales[4][2] = {{0, 0}, {AXIS_LOG, AXIS_LOG}, {0, AXIS_SQUARE}, {AXIS_DATE, 0}};
         const char* titles[4] = {"linear", "logarithmic, minor 2..9", "signed square y", "date and time x"};
         const uint8_t minors[4] = {4, 8, 1, 3};
         for (int d = 0; d < 4; ++d) {
           CLayer* l = s.Diagram(d, 2, 2, titles[d], scales[d][0], scales[d][1]);
           for (int a = 0; a < 2; ++a) {
             l->Config(a).gridFlags = 1 | 2 | 4 | 8;
             l->AxisData(a)->range.minorTicks = minors[d];
           }
           if (d == 0) s.Curve(l, Range(200, 0, 10), Map(Range(200, 0, 10), [](double x) { return 3 * std::sin(x); }), kBlue);
           if (d == 1) s.Curve(l, Range(200, 1, 1000), Map(Range(200, 1, 1000), [](double x) { return 0.5 * x * x; }), kBlue);
           if (d == 2) s.Curve(l, Range(200, -3, 3), Map(Range(200, -3, 3), [](double x) { return x * x * x; }), kBlue);
           if (d == 3) {
             s.Curve(l, Range(100, 45000, 45030), Map(Range(100, 0, 30), [](double x) { return std::cos(x / 3); }), kBlue);
             l->AxisData(0)->range.precision = 2;  // the short date
             l->AxisData(0)->CalcTicks();
           }
         }
       }},
      {"reversed.png", false,
       [](Sheet& s) {
         // Descending axes; the y axis crosses zero.
         const double x[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
         std::vector<double> xs(x, x + 11), ys = Map(xs, [](double v) { return 0.9 * std::sin(v * 0.6); });
         s.Curve(s.Diagram(0, 1, 2, "x descending", AXIS_DESCENDING, 0), xs, ys, kBlue);
         s.Curve(s.Diagram(1, 1, 2, "y descending", 0, AXIS_DESCENDING), xs, ys, kRed);
       }},
      {"clip.png", false,
       [](Sheet& s) {
         // The data overshoot fixed axes: clipped at all sides, then not at all.
         for (int d = 0; d < 2; ++d) {
           CLayer* l = s.Diagram(d, 1, 2, d == 0 ? "clip sides 15" : "clip sides 0", 0, 0, 0, 10, -1, 1);
           l->clipSides = d == 0 ? 15 : 0;
           s.Curve(l, Range(300, -2, 12), Map(Range(300, -2, 12), [](double x) { return 1.6 * std::sin(x); }), kBlue);
         }
       }},
      {"hidden.png", false,
       [](Sheet& s) {
         // Three curves, the middle one hidden: not drawn, not in the range.
         CLayer* l = s.Diagram(0, 1, 2, "green hidden", 0, 0);
         s.Curve(l, {}, {1, 2, 3, 2, 1}, kBlue);
         diagram::CXYDataSet* hidden = s.Curve(l, {}, {9, 8, 9, 8, 9}, kGreen);
         s.Curve(l, {}, {0, 1, 0, 1, 0}, kRed);
         if (hidden) hidden->flags |= diagram::DS_HIDDEN;
         l->AutoScaleAxes();
       }},
      {"selection.png", true,
       [](Sheet& s) {
         // Two selected curves: the current one with filled handles.
         CLayer* l = s.Diagram(0, 1, 2, "red current, blue selected", 0, 0);
         diagram::CXYDataSet* a = s.Curve(l, Range(40, 0, 6), Map(Range(40, 0, 6), [](double x) { return std::sin(x); }), kBlue);
         s.Curve(l, Range(40, 0, 6), Map(Range(40, 0, 6), [](double x) { return std::cos(x); }), kRed);
         if (a) l->DataSets().SelectDataSet(a, nullptr, 0, 0);
         l->DataSets().SelectDataSet(l->DataSets().Items().back(), nullptr, 0, 0);
       }},
      {"ygrid.png", true,
       [](Sheet& s) {
         // Above: a follower (red, y axis on the right) over its master
         // (blue), cut at x = 6 by its "clip-xmax" number, selected: only the
         // middles of its lower and upper edges. Below: the same pair with
         // the master selected, outlining its y axis and x labels and title.
         for (int d = 0; d < 2; ++d) {
           CLayer* m = s.Diagram(d, 1, 2, d == 0 ? "follower cut at x = 6" : "master selected", 0, 0, 0, 10, -2, 2);
           m->Config(1).gridFlags = 1;
           s.Curve(m, Range(100, 0, 10), Map(Range(100, 0, 10), [](double x) { return 1.5 * std::sin(x); }), kBlue);
           CLayer* f = s.Diagram(d, 1, 2, nullptr, 0, 0, 0, 10, 0, 40);
           f->yAxisPos = 2;
           f->xAxisPos = 0;    // the master's x axis serves both
           f->clipSides = 0;   // the datasets clip only where the group's clip says
           s.Curve(f, Range(100, -1, 11), Map(Range(100, -1, 11), [](double x) { return 20 + 18 * std::cos(x); }), kRed);
           s.layers.SetYAxisMaster(f, m);
           if (d == 0) {
             kv_register_page_model();  // the map's script type
             auto* props = new KvMap();
             Datum cut{};
             cut.type = DT_REAL_SCALAR;
             cut.u.num = 6;
             props->Set("clip-xmax", cut);
             f->BlockPart().GetMapList()->Attach("props", KvMapCreateHandle(props), &f->BlockPart());
           }
         }
         // Selected: the upper follower (current) and the lower master.
         s.layers.DeselectAll(nullptr);
         s.layers.Select(s.layers.Layers()[2], nullptr);
         s.layers.Select(s.layers.Layers()[1], nullptr);
       }},
      {"interrupted.png", false,
       [](Sheet& s) {
         // The first curve of the second diagram stops the drawing: every
         // later curve is left out, frames, grids and axes are drawn.
         for (int d = 0; d < 3; ++d) {
           CLayer* l = s.Diagram(d, 1, 3, d == 1 ? "drawing stops after blue" : d == 0 ? "drawn" : "no curves", 0, 0);
           l->Config(1).gridFlags = 1;
           s.Curve(l, {}, {1, 3, 2, 4}, kBlue, d == 1 ? new StoppingSet() : nullptr);
           s.Curve(l, {}, {4, 2, 3, 1}, kRed);
         }
       }},
  };
  for (const Figure& f : figures) {
    Sheet sheet;
    if (!sheet.Open()) {
      std::fprintf(stderr, "kvpage: cannot make a scratch file for the point data\n");
      return 1;
    }
    f.build(sheet);
    const std::string path = dir + "/" + f.file;
    if (!sheet.Render(path, f.marks)) {
      std::fprintf(stderr, "kvpage: %s\n", CannotWrite(path).c_str());
      return 1;
    }
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}

}  // namespace

// -1 when the command is not one of these.
int KvpageDiagramCommand(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string cmd = argv[1];
  if (cmd == "plot") return Plot(argc, argv);
  if (cmd == "datasets") return argc == 2 ? Datasets() : PlotUsage();
  if (cmd == "diagrams") return argc == 3 ? Diagrams(argv[2]) : PlotUsage();
  return -1;
}
