// kvpage: the page model from the command line. `kvpage blocks OUTDIR`
// draws a page of ellipse blocks to PNG and PDF, then runs a fixed series of
// edits, undos and redos and prints the Edit menu texts after each step.
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "kvpage_errors.h"
#include "model/frame_draw.h"
#include "kvpage_blocks.h"
#include "blocks/rect_block.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/clipboard.h"
#include "model/item_list.h"
#include "model/page_view.h"
#include "duv2a/duv2a.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/brenvik_settings.h"
#include "model/date_formats.h"
#include "model/shell_services.h"
#include "util/util_scale.h"
#include "xlib/x_numbers.h"
#include "xlib/x_atomic.h"
#include "xlib/x_file.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "xlib/x_util.h"
#include "zd_doc/zd_doc.h"
#include "kvpage_layout.h"
#include "kv_version.h"

namespace {

// Builds small pages in memory, drives them with the calls that mouse, keys and menus would make,
// and writes pictures or prints state so that runs can be compared. main sets up logging and
// texts, makes the output folder, then offers the arguments to five handlers defined elsewhere;
// what they decline is matched against the commands here. Scene is the shared stage for the list
// and clipboard commands, while Blocks and Axes set up their own page and draw it with one routine
// on several devices. A failed command gives 1 and wrong usage gives 2.
const char kUsage[] =
    "usage: kvpage blocks OUTDIR\n"
    "       kvpage lists OUTDIR\n"
    "       kvpage copy\n"
    "       kvpage paste OUT.png\n"
    "       kvpage scale MIN MAX [N | log]\n"
    "       kvpage axes OUTDIR\n"
    "       kvpage layout OUTDIR\n"
    "       kvpage layer-roundtrip FILE\n"
    "       kvpage tables OUTDIR | table-edit OUTDIR\n"
    "       kvpage new|info|render ... (documents)\n"
    "       kvpage picture FILE.zdx IMAGE... --mode 1|2|3\n"
    "       kvpage picture-draw FILE.zdx OUT.png\n"
    "       kvpage groups OUTDIR\n"
    "       kvpage plot|datasets ... (diagrams with datasets)\n"
    "       kvpage diagrams OUTDIR\n"
    "       kvpage forms OUTDIR (waterfall, polar and box diagrams)\n"
    "       kvpage tools OUTDIR (diagram mouse and key tools, a PNG per step)\n"
    "       kvpage layers OUTDIR\n"
    "       kvpage --help | --version\n"
    "Missing output folders are made.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Commands whose second argument is an output folder: a missing one is
// made (with its parents), as every tool does.
bool PrepareOutputFolder(int argc, char** argv) {
  static const char* const kFolderCommands[] = {"blocks", "lists",  "axes",     "layout", "tables", "table-edit",
                                                "groups", "forms",  "diagrams", "tools",  "layers"};
  // Only the exact form "kvpage COMMAND OUTDIR" is prepared here. With more or fewer arguments
  // nothing is created on disk, and the command matching in main decides what to do with them.
  if (argc != 3) return true;
  bool takes_folder = false;
  for (const char* c : kFolderCommands) takes_folder = takes_folder || std::strcmp(argv[1], c) == 0;
  if (!takes_folder) return true;
  // Refused because the commands build their paths as dir + "/name": an empty folder would turn
  // "/blocks.png" into a file in the root folder.
  if (!*argv[2]) {
    std::fprintf(stderr, "kvpage: %s: the output folder is an empty path\n", argv[1]);
    return false;
  }
  std::error_code ec;
  // A folder that already exists is no error, so repeated runs into the same place work. The
  // overload with an error code reports failure through ec instead of throwing.
  std::filesystem::create_directories(argv[2], ec);
  if (ec) {
    std::fprintf(stderr, "kvpage: cannot create %s: %s\n", argv[2], ec.message().c_str());
    return false;
  }
  return true;
}

struct Sample {
  // The labels explain the flag bits used below: 0x02 is the frame, 0x04 the filling, 0x08 the
  // shadow, and 0x01 on top of a filling makes it a gradient. So 0x0E is a framed, filled ellipse
  // with a shadow.
  const char* label;
  uint32_t flags;
  int steps;  // gradient stripes for this one
};

// One ellipse per sample, in a grid of three columns.
void BuildPage(CLayer& layer) {
  static const Sample kSamples[] = {
      {"transparent, frame", 0x02, 50},     {"filled", 0x06, 50},
      {"gradient, 2 bands", 0x07, 2},       {"gradient, 7 bands", 0x07, 7},
      {"gradient, 64 bands", 0x07, 64},     {"shadow, transparent", 0x0A, 50},
      {"shadow, filled", 0x0E, 50},         {"no frame, filled", 0x04, 50},
      {"thick frame, gradient", 0x07, 12}};
  int i = 0;
  for (const Sample& s : kSamples) {
    auto* e = new CElipBlock();
    int col = i % 3, row = i / 3;
    // Units are tenths of a millimetre with y growing upwards from -2970 at the foot of the page,
    // so "top" is the lower edge. For i = 4, col and row are 1, which gives left 770, top -1700,
    // right 1290 and bottom -1100; odd samples are 150 less high.
    int left = 150 + col * 620, top = -900 - row * 800;
    e->SetRect(left, top, left + 520, top + 600 - (i % 2) * 150);
    e->m_style.styleFlags = s.flags;
    e->m_style.fillColor = 0x40C0F0;
    e->m_style.gradientStart = 0xFFFFFF;
    e->m_style.gradientEnd = i == 4 ? 0x802000 : 0x2060C0;
    e->m_style.pen = {0, i == 8 ? 12 : 4, 0x303030};
    e->SetSelected(0);
    e->SetName(s.label);
    layer.AddBlock(e);
    ++i;
  }
}

// Works on any device context and leaves the layer's graphics set up on it. The caller must call
// ReleaseGraphics before the device goes away or another one is used, as Blocks does after the
// image and the PDF.
void DrawPage(CLayer& layer, GdiDC* dc) {
  dc->SetMapMode(GDI_MM_LOMETRIC);
  HANDL gc = layer.SetupGraphics(dc);
  // Stripe counts in the order of kSamples. The loop below walks the list backwards, from the
  // first ellipse built to the last, so entry i belongs to sample i; reordering the samples means
  // reordering this table too.
  static const int kSteps[] = {50, 50, 2, 7, 64, 50, 50, 50, 12};
  int i = 0;
  for (auto it = layer.Blocks().rbegin(); it != layer.Blocks().rend(); ++it) {
    CBlock* b = *it;
    // The stripe count is a program-wide setting, not part of the block, so it must be set before
    // each Draw and put back to 50 after the loop. The remainder keeps the index inside the table
    // for longer lists.
    GetBrenvikSettings().general.gradientSteps = kSteps[i++ % 9];
    b->Draw(dc, gc);
    // The label under each ellipse, on the shared measuring context.
    GdiRectL r = b->GetRect();
    // The label is placed in centimetres from the lower left corner of the page, hence the switch
    // of transformation and the switch back before the next block. The first ellipse has left 150
    // and top -900, so its label goes to 1.5 and (-900 + 2970 - 60) / 100 = 20.1, which is 6 mm
    // below the ellipse.
    G_SetTransformation(gc, 0);
    G_TextWithAlign(gc, GetSharedMeasureContext(), r.left / 100.0, (r.top + 2970 - 60) / 100.0,
                    b->GetName().c_str(), nullptr);
    G_SetTransformation(gc, 1);
  }
  GetBrenvikSettings().general.gradientSteps = 50;
}

int Blocks(const std::string& dir) {
  CDocPage page;
  CLayer layer;
  layer.SetPage(&page);
  layer.SetRect({0, -2970, 2100, 0});
  BuildPage(layer);

  const int dpi = 100;
  // A4 at 100 dots per inch: 210 / 25.4 * 100 is cut to 826 pixels and 297 / 25.4 * 100 to 1169.
  GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
  DrawPage(layer, &img);
  layer.ReleaseGraphics();
  std::string png = dir + "/blocks.png", pdf = dir + "/blocks.pdf";
  if (!img.Save(png.c_str())) {
    std::fprintf(stderr, "kvpage: %s\n", CannotWrite(png).c_str());
    return 1;
  }
  {
    // The inner scope ends the PDF device before the layer is set up on the screen context further
    // down. Ok tells whether the file could be opened, Finish whether all of it was written, so
    // both are checked.
    GdiPdfDC doc(pdf.c_str(), 210, 297, 600);
    if (!doc.Ok()) {
      std::fprintf(stderr, "kvpage: %s\n", CannotWrite(pdf).c_str());
      return 1;
    }
    DrawPage(layer, &doc);
    layer.ReleaseGraphics();
    if (!doc.Finish()) {
      std::fprintf(stderr, "kvpage: %s\n", CannotWrite(pdf).c_str());
      return 1;
    }
  }
  // Edits need the data window (anchoring); measure on a screen context.
  layer.SetupGraphics(nullptr);
  std::printf("wrote %s and %s\n", png.c_str(), pdf.c_str());
  if (BlockPages(dir) != 0) return 1;

  // Fixed edits, undos and redos with the menu texts after each step.
  CUndoStack& undo = page.GetUndoStack();
  // The first two ellipses built (the list holds the front-most first).
  CBlock* a = layer.Blocks()[layer.Blocks().size() - 1];
  CBlock* b = layer.Blocks()[layer.Blocks().size() - 2];
  auto show = [&](const char* step) {
    GdiRectL r = a->GetRect();
    std::printf("%-28s | %-28s | %-28s | A at %d,%d flags %u, B flags %u\n", step,
                UndoMenuText(undo).c_str(), RedoMenuText(undo).c_str(), r.left, r.top,
                unsigned(a->m_style.styleFlags), unsigned(b->m_style.styleFlags));
  };
  show("start");
  // The state is saved before the change, since it is what Undo goes back to. A starts at 150,-900
  // with flags 2; the move takes it to 250,-950 and the filling makes the flags 6.
  a->SaveUndoState(UNDO_BLOCK_MOVE, 0);
  a->OffsetRect(100, -50);
  show("move A");
  a->SaveUndoState(UNDO_BLOCK_EDIT, 0);
  a->m_style.styleFlags |= 0x04;
  show("fill A");
  undo.AppendStart(LoadResString(10027).c_str());  // the group step as the desktop names it
  // Between AppendStart and AppendEnd the saved states of both blocks form one step, so a single
  // Undo takes back A's shadow (flags 14 to 6) and B's missing frame (flags 4 to 6) together.
  a->SaveUndoState(UNDO_BLOCK_EDIT, 0);
  a->m_style.styleFlags |= 0x08;
  b->SaveUndoState(UNDO_BLOCK_EDIT, 0);
  b->m_style.styleFlags &= ~0x02u;
  undo.AppendEnd();
  show("group: shadow A, B frameless");
  // The stack now holds three steps: move, fill and group. Two undos leave A moved but unfilled,
  // the redo fills it again, and the next two undos reach the start; the one after that must
  // change nothing, just like the fourth redo at the end.
  undo.Undo();
  show("undo");
  undo.Undo();
  show("undo");
  undo.Redo();
  show("redo");
  undo.Undo();
  undo.Undo();
  show("undo twice");
  undo.Undo();
  show("undo (nothing left)");
  undo.Redo();
  undo.Redo();
  undo.Redo();
  show("redo three times");
  undo.Redo();
  show("redo (nothing left)");
  return 0;
}

// ---- item lists ----------------------------------------------------------------------

// A page with one layer covering it, its layer list and a headless view.
struct Scene {
  // The order of the members matters: layers is built from the address of page, so page must come
  // first. Destruction runs the other way round, which ends the layer list while page and doc
  // still exist.
  CZdxDoc doc;
  CDocPage page;
  CLayerList layers{&page};
  CLayer* layer = new CLayer();
  CHeadlessView view{827, 1169, 100};
  Scene() {
    page.SetDocument(&doc);
    doc.SetCurrentPage(&page);
    // Named maps travel inside clipboard archives.
    doc.SetInlineMaps(true);
    layers.AddLayer(layer);
    layer->SetRect({0, -2970, 2100, 0});
    layer->xAxisPos = layer->yAxisPos = 0;  // a drawing page: no axes
    // Whatever the set-up above recorded is dropped, so that the first undo text a command prints
    // belongs to its own first edit.
    page.GetUndoStack().Clear();
  }
  CBlockList& List() { return layer->GetBlockList(); }
  GdiDC* DC() { return view.GetDC(); }
  // The scripted gestures are written in page units, while the list's mouse handlers take device
  // pixels. This converts one point, so the Down, MoveTo and Up helpers all accept page
  // coordinates.
  GdiPoint D(int x, int y) { return view.ToDevice({x, y}); }
  void Down(int x, int y, int keys = MK_LBUTTON) { List().OnButtonDown(&view, DC(), keys, D(x, y)); }
  void MoveTo(int x, int y, int keys = MK_LBUTTON) { List().OnMouseMove(&view, DC(), keys, D(x, y)); }
  void Up(int x, int y) { List().OnButtonUp(&view, DC(), 0, D(x, y)); }
  // A whole mouse gesture with one stop half way, so that the tool sees a move in progress and not
  // just the end point. From 200,-400 to 700,-900 it passes 450,-650. The button goes up without
  // any key flags, as it is no longer held.
  void Drag(int x0, int y0, int x1, int y1, int keys = MK_LBUTTON) {
    Down(x0, y0, keys);
    MoveTo((x0 + x1) / 2, (y0 + y1) / 2, keys);
    MoveTo(x1, y1, keys);
    Up(x1, y1);
  }
  // Drawing ties the layer's graphics to the image, which lives only in this method. They are
  // released and set up again on the screen context, so that the edits after a picture still have
  // something to measure with.
  bool Draw(const std::string& path) {
    GdiImageDC img(827, 1169, 100);
    img.SetMapMode(GDI_MM_LOMETRIC);
    layers.Draw(&img);
    layer->ReleaseGraphics();
    layer->SetupGraphics(nullptr);
    return img.Save(path.c_str());
  }
};

int Lists(const std::string& dir) {
  Scene s;
  int step = 0;
  auto shot = [&](const char* what) {
    char name[64];
    // The counter gives each picture its own number and moves on at once, which is why the printed
    // line below uses step - 1. Inserting a shot renumbers all the files after it.
    std::snprintf(name, sizeof name, "/lists-%02d.png", step++);
    if (!s.Draw(dir + name)) {
      std::fprintf(stderr, "kvpage: %s\n", CannotWrite(dir + name).c_str());
      // A return would only leave the lambda, so a picture that cannot be written ends the whole
      // program from here. The local scene is not destroyed on this path.
      std::exit(1);
    }
    std::string sel;
    for (CBlock* b : s.List().GetSelection()) sel += (sel.empty() ? "" : ",") + b->GetName();
    std::printf("%02d %-34s items %zu selected [%s] | %s\n", step - 1, what, s.List().Items().size(),
                sel.c_str(), UndoMenuText(s.page.GetUndoStack()).c_str());
  };
  // Names the current block, so it has to be called straight after the drag that created one. The
  // names show up in the printed selection, and the resize steps find the rectangle by its name.
  auto name = [&](const char* n) { s.List().GetCurrent()->SetName(n); };
  s.layer->SetupGraphics(nullptr);
  shot("empty page");
  s.List().SetTool(&s.view, s.DC(), 8);
  s.Drag(200, -400, 700, -900);
  name("E1");
  shot("tool 8: transparent ellipse");
  s.List().SetTool(&s.view, s.DC(), 7);
  s.Drag(900, -500, 1500, -1000);
  name("R");
  shot("tool 7: filled rectangle");
  s.List().SetTool(&s.view, s.DC(), 9);
  s.Drag(400, -1200, 1000, -1700);
  name("E2");
  shot("tool 9: filled ellipse");
  // No tool is chosen after the second ellipse, so this click selects instead of drawing.
  // 1200,-750 is the centre of the rectangle drawn from 900,-500 to 1500,-1000, and 700,-1450
  // below is the centre of the filled ellipse.
  s.Down(1200, -750);
  s.Up(1200, -750);
  shot("select the rectangle");
  s.Down(700, -1450, MK_LBUTTON | MK_SHIFT);
  s.Up(700, -1450);
  shot("Shift-select the filled ellipse");
  s.List().DeselectAll(s.DC());
  // The area takes in E1 (200 to 700, -900 to -400) and R (900 to 1500, -1000 to -500) but not E2,
  // which begins below -1200. The drag that follows therefore moves two blocks.
  s.List().SelectInRect(s.DC(), {100, -1000, 1600, -300});
  shot("area select");
  s.Drag(1200, -750, 1300, -850);
  shot("drag both");
  CBlock* r = nullptr;
  for (CBlock* b : s.List().Items())
    if (b->GetName() == "R") r = b;
  s.List().DeselectAll(s.DC());
  s.List().Select(r, s.DC());
  const int handles[8][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}};
  for (const auto& h : handles) {
    // The rectangle is read afresh for each handle because the previous drag has changed it;
    // positions worked out once before the loop would miss the handles.
    GdiRectL rc = r->GetRect();
    int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    GdiPoint p = h[0] == 1 ? GdiPoint{rc.left, rc.top} : h[0] == 2 ? GdiPoint{cx, rc.top}
               : h[0] == 3 ? GdiPoint{rc.right, rc.top} : h[0] == 4 ? GdiPoint{rc.right, cy}
               : h[0] == 5 ? GdiPoint{rc.left, rc.bottom} : h[0] == 6 ? GdiPoint{cx, rc.bottom}
               : h[0] == 7 ? GdiPoint{rc.right, rc.bottom} : GdiPoint{rc.left, cy};
    // Handles 1, 5 and 8 lie on the left edge and 1 to 3 on the top edge. Where top holds the
    // smaller y, as in BuildPage, the signs pull each handle outwards by 5 mm, so the rectangle
    // grows with every step.
    int dx = (h[0] == 1 || h[0] == 5 || h[0] == 8) ? -50 : 50;
    int dy = (h[0] == 1 || h[0] == 2 || h[0] == 3) ? -50 : 50;
    s.Drag(p.x, p.y, p.x + dx, p.y + dy);
    char what[40];
    std::snprintf(what, sizeof what, "resize by handle %d", h[0]);
    shot(what);
  }
  // Two key-downs followed by one key-up, the way a held key arrives. The text "arrow left twice"
  // is printed after the key-up, when the whole movement is over.
  s.List().OnKeyDown(&s.view, s.DC(), 37, 0);
  s.List().OnKeyDown(&s.view, s.DC(), 37, 0x4000);
  s.List().OnKeyUp(&s.view, s.DC(), 0);
  shot("arrow left twice");
  s.List().OnKeyDown(&s.view, s.DC(), 38, MK_SHIFT);
  s.List().OnKeyUp(&s.view, s.DC(), 0);
  shot("Shift+up: taller");
  s.List().SetTool(&s.view, s.DC(), 12);
  shot("bring to front");
  s.List().SetTool(&s.view, s.DC(), 13);
  shot("send to back");
  s.List().DeleteSelection(&s.view, s.DC());
  shot("delete");
  s.page.GetUndoStack().Undo();
  shot("undo");
  return 0;
}

// ---- the clipboard between processes --------------------------------------------------

int Copy() {
  Scene s;
  const GdiRectL rects[3] = {{200, -600, 600, -300}, {700, -700, 1100, -300}, {1200, -800, 1600, -300}};
  for (int i = 0; i < 3; ++i) {
    CBlock* b = i == 1 ? static_cast<CBlock*>(new CRectBlock()) : static_cast<CBlock*>(new CElipBlock());
    b->SetRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    b->m_style.styleFlags = 0x06;
    b->m_style.fillColor = i == 0 ? 0x3030E0 : i == 1 ? 0x30C030 : 0xE03030;
    char name[16];
    std::snprintf(name, sizeof name, "B%d", i + 1);
    b->SetName(name);
    b->SetSelected(0);
    // Each block goes in front of the earlier ones, so the list reads B3, B2, B1 from front to
    // back. The receiving side prints its list in the same direction, which makes the order easy
    // to compare.
    s.List().InsertFront(b);
  }
  for (CBlock* b : s.List().Items()) s.List().Select(b, nullptr);
  if (!CopyToClipboard(s.List())) {
    std::fprintf(stderr, "kvpage: no clipboard\n");
    return 1;
  }
  std::printf("copied 3 blocks\n");
  // Output to a pipe is buffered, and the process now waits for up to a minute. Without the flush
  // a script waiting for this line would not see it until the clipboard had been given up.
  std::fflush(stdout);
  // Hold the clipboard until another program takes it over or a minute passes.
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, qApp, &QCoreApplication::quit);
  QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
  // On X11 and Wayland the program that copied hands out the data itself, on request. It must stay
  // alive and run its event loop, or there would be nothing left for `kvpage paste` to fetch.
  QGuiApplication::exec();
  return 0;
}

int Paste(const std::string& out) {
  Scene s;
  auto* old = new CRectBlock();
  // This frame encloses the three rectangles Copy uses, so the picture and the printed order show
  // where pasted blocks land relative to a block that was there before.
  old->SetRect(100, -1500, 1900, -200);
  old->m_style.styleFlags = 0x02;
  old->SetName("existing");
  old->SetSelected(0);
  s.List().InsertFront(old);
  try {
    PasteFromClipboard(s.List(), &s.doc, &s.view, s.DC());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvpage: the clipboard data cannot be read: %s\n", e.what());
    return 1;
  }
  std::string order, sel;
  for (CBlock* b : s.List().Items()) order += (order.empty() ? "" : ",") + b->GetName();
  for (CBlock* b : s.List().GetSelection()) sel += (sel.empty() ? "" : ",") + b->GetName();
  std::printf("after paste: items %s selected %s | %s\n", order.c_str(), sel.c_str(),
              UndoMenuText(s.page.GetUndoStack()).c_str());
  if (!s.Draw(out)) {
    std::fprintf(stderr, "kvpage: %s\n", CannotWrite(out).c_str());
    return 1;
  }
  // One Undo should take back the whole paste. The list is printed again so that the line can be
  // compared with the one from before.
  s.page.GetUndoStack().Undo();
  order.clear();
  for (CBlock* b : s.List().Items()) order += (order.empty() ? "" : ",") + b->GetName();
  std::printf("after undo: items %s\n", order.c_str());
  return 0;
}

// ---- axes ------------------------------------------------------------------------------

// One diagram of the axes page: a frame, its scaling and its axis options.
struct Diagram {
  const char* title;
  GdiRectL rect;
  // Runs once, after the layer has received its rectangle. It may change any option of the two
  // axes: index 0 is the x or angle axis, index 1 the y or radius axis.
  std::function<void(CLayer&)> setup;
};

// With autoscale the limits are only a starting point and the step is chosen for them. Without it
// the limits stay, and a caller that then sets its own step must call CalcTicks again, because the
// ticks made here used the old one. Options that the scaling should respect, such as a date
// format, are set before the call.
void SetRange(CAxisData* a, uint16_t flags, double lo, double hi, bool autoscale = true) {
  a->range.flags = flags;
  a->range.minimum = a->range.tickMinimum = lo;
  a->range.maximum = a->range.tickMaximum = hi;
  if (autoscale)
    a->AutoScale();
  else
    a->CalcTicks();
}

int Axes(const std::string& dir) {
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  CLayerList layers(&page);
  const double d0 = OleDateMake(2024, 3, 5, 10, 20, 0);
  std::vector<Diagram> diagrams = {
      {"linear, default ticks", {250, -700, 950, -250}, [](CLayer& l) { SetRange(l.AxisData(0), 0, 0, 97); }},
      {"logarithmic, minor 8", {1250, -700, 1950, -250},
       [](CLayer& l) {
         l.AxisData(1)->range.minorTicks = 8;
         SetRange(l.AxisData(1), AXIS_LOG, 2, 30000);
         l.Config(1).tickFlags = 15;
       }},
      {"signed square, inward, top/right", {250, -1350, 950, -1000},
       [](CLayer& l) {
         SetRange(l.AxisData(0), AXIS_SQUARE, -3, 3, false);
         l.AxisData(0)->range.step = 1;
         l.AxisData(0)->CalcTicks();
         l.xAxisPos = l.yAxisPos = 2;
         l.Config(0).tickFlags = 1;
         l.Config(1).tickFlags = 5;
       }},
      {"descending, distance 100, angle 90", {1250, -1350, 1950, -1000},
       [](CLayer& l) {
         SetRange(l.AxisData(0), AXIS_DESCENDING, 0, 50);
         l.Config(0).distance = 100;
         l.Config(0).labelFormat.angle = 90;
         l.Config(1).labelFormat.angle = -90;
       }},
      {"date: minutes and hours", {250, -2040, 950, -1690},
       [d0](CLayer& l) {
         l.AxisData(0)->range.precision = int16_t(GetDateFormats().AddFormat("%#H h"));
         // Dates count in days, so 0.3 is 7 hours 12 minutes and the axis runs from 10:20 to
         // 17:32. The next diagram uses 400 days, a little over a year, and 3000 days, over eight
         // years, to reach the coarser tick units.
         SetRange(l.AxisData(0), AXIS_DATE, d0, d0 + 0.3);
       }},
      {"date: days to years", {1250, -2040, 1950, -1690},
       [d0](CLayer& l) {
         l.AxisData(0)->range.precision = int16_t(GetDateFormats().AddFormat("%b %Y"));
         SetRange(l.AxisData(0), AXIS_DATE, d0, d0 + 400);
         l.AxisData(1)->range.precision = int16_t(GetDateFormats().AddFormat("%Y"));
         SetRange(l.AxisData(1), AXIS_DATE, d0, d0 + 3000);
       }},
      {"polar, labels 0", {250, -2830, 950, -2310},
       [](CLayer& l) {
         l.kind = 3;
         SetRange(l.AxisData(0), AXIS_ANGLE, 0, 360, false);
         l.AxisData(0)->range.step = 45;
         l.AxisData(0)->range.minorTicks = 2;
         l.AxisData(0)->CalcTicks();
         SetRange(l.AxisData(1), AXIS_RADIUS, 0, 10, false);
         l.AxisData(1)->range.step = 2;
         l.AxisData(1)->CalcTicks();
       }},
      {"polar, tangential, radius at 90", {1250, -2830, 1950, -2310},
       [](CLayer& l) {
         l.kind = 3;
         l.polarFlags() |= CLayer::POLAR_ANGLE_TURNED;
         // A full turn that starts at 90 instead of 0: 450 - 90 = 360, and a step of 30 gives
         // twelve sectors. The radius axis below runs from -5 to 3, so its centre does not stand
         // for zero.
         SetRange(l.AxisData(0), AXIS_ANGLE, 90, 450, false);
         l.AxisData(0)->range.step = 30;
         l.AxisData(0)->CalcTicks();
         SetRange(l.AxisData(1), AXIS_RADIUS, -5, 3, false);
         l.AxisData(1)->range.step = 1;
         l.AxisData(1)->CalcTicks();
       }},
  };
  for (Diagram& d : diagrams) {
    auto* l = new CLayer();
    // The layers must stay in the order of the diagrams: the drawing and the caption check below
    // take the title of layer i from diagrams[i].
    layers.AddLayer(l);
    l->SetRect({d.rect.left, d.rect.top, d.rect.right, d.rect.bottom});
    d.setup(*l);
    // This page shows the axes alone; the titles have a page of their own.
    l->Config(0).parts &= uint16_t(~2u);
    l->Config(1).parts &= uint16_t(~2u);
  }
  page.GetUndoStack().Clear();
  // Each caption stands just above what its diagram draws (labels
  // included), clear of the diagram above.
  constexpr int kCaptionRaise = 40, kCaptionDescent = 10, kCaptionAscent = 35;
  std::vector<GdiRectL> boxes(layers.Layers().size());
  // One routine for PNG, PDF and SVG, so the three files show the same page. It also fills boxes
  // with the extent of each diagram, which the overlap check reads; the check can therefore only
  // come after a first drawing.
  auto draw = [&](GdiDC* dc) {
    dc->SetMapMode(GDI_MM_LOMETRIC);
    for (size_t i = 0; i < layers.Layers().size(); ++i) {
      CLayer* l = layers.Layers()[i];
      HANDL gc = l->SetupGraphics(dc);
      GdiRect r = l->GetRect();
      BLOCKSTYLE frame;
      frame.styleFlags = 2;
      if (l->kind != 3) DrawFrameRect(dc, gc, r.left, r.top, r.right, r.bottom, frame);
      GdiRectL box = l->RecalcLayout();
      boxes[i] = box;
      l->Draw(dc);
      G_SetTransformation(gc, 0);
      G_SetTextAlign(gc, 20);
      G_TEXTSTYLE ts;
      G_GetTextStyle(gc, &ts);
      // The style is read from the context and may still carry the angle of a turned axis label,
      // so the caption sets its own angle and height.
      ts.angle = 0;
      ts.height = -30;
      G_SetTextStyle(gc, &ts);
      G_TextWithAlign(gc, GetSharedMeasureContext(), r.left / 100.0, (box.bottom + 2970 + kCaptionRaise) / 100.0,
                      diagrams[i].title, nullptr);
      l->ReleaseGraphics();
    }
  };
  const int dpi = 100;
  GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
  draw(&img);
  // The page checks itself: no caption over another diagram's drawing.
  for (size_t i = 0; i < boxes.size(); ++i) {
    // The height a caption takes up, from 30 to 75 above its diagram's box: 40 - 10 and 40 + 35.
    // For a box ending at -1000 that is -970 to -925. Its width is taken to be that of the box, so
    // diagrams standing beside it are skipped.
    const long lo = boxes[i].bottom + kCaptionRaise - kCaptionDescent, hi = boxes[i].bottom + kCaptionRaise + kCaptionAscent;
    for (size_t j = 0; j < boxes.size(); ++j) {
      const GdiRectL& b = boxes[j];
      if (j == i || b.right <= boxes[i].left || b.left >= boxes[i].right) continue;
      if (hi > b.top && lo < b.bottom) {
        std::fprintf(stderr, "kvpage: the caption \"%s\" lies over the diagram \"%s\"\n", diagrams[i].title,
                     diagrams[j].title);
        // Returns before any file is saved, so a page with a covered caption leaves no new output
        // behind.
        return 1;
      }
    }
  }
  std::string png = dir + "/axes.png", pdf = dir + "/axes.pdf", svg = dir + "/axes.svg";
  if (!img.Save(png.c_str())) {
    std::fprintf(stderr, "kvpage: %s\n", CannotWrite(png).c_str());
    return 1;
  }
  {
    GdiPdfDC doc2(pdf.c_str(), 210, 297, 600);
    if (!doc2.Ok()) return 1;
    draw(&doc2);
    if (!doc2.Finish()) return 1;
  }
  {
    GdiSvgDC s(svg.c_str(), int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
    if (!s.Ok()) return 1;
    draw(&s);
    if (!s.Finish()) return 1;
  }
  std::printf("wrote %s, %s and %s\n", png.c_str(), pdf.c_str(), svg.c_str());
  return 0;
}

// The automatic scaling of an axis from two limits.
int Scale(int argc, char** argv) {
  char* end = nullptr;
  double lo = std::strtod(argv[2], &end);
  // Text left over after the number, as in "5x", is a usage error. "inf" and "nan" do pass strtod;
  // they are turned down further on, when the scaling returns 0 intervals.
  if (*end) return Usage();
  double hi = std::strtod(argv[3], &end);
  if (*end) return Usage();
  double step = 1;
  int digits = 0, n = 0;
  if (argc == 5 && std::strcmp(argv[4], "log") == 0) {
    n = util_auto_scale(&lo, &hi, &step, &digits, UTIL_SCALE_LOG);
  } else if (argc == 5) {
    long count = std::strtol(argv[4], &end, 10);
    if (*end || count < 1) return Usage();
    n = util_auto_scale_n(&lo, &hi, &step, &digits, int(count));
  } else {
    n = util_auto_scale(&lo, &hi, &step, &digits, UTIL_SCALE_LINEAR);
  }
  if (!n) {
    std::fprintf(stderr, "kvpage: the limits must be finite numbers\n");
    return 1;
  }
  // lo and hi were passed by address, so these are the limits the scaling settled on, not the ones
  // typed in.
  std::printf("minimum %.15g\nmaximum %.15g\nstep %.15g\ndigits %d\nintervals %d\n", lo, hi, step, digits, n);
  return 0;
}

}  // namespace

// Each of these five returns an exit code when the command was its own and a negative number when
// it was not. main relies on that to ask the next one, so a handler must not return a negative
// code for a failure.
int KvpageDocCommand(int argc, char** argv);      // kvpage_doc.cpp
int KvpageDiagramCommand(int argc, char** argv);  // kvpage_diagram.cpp
int KvpageFormsCommand(int argc, char** argv);    // kvpage_forms.cpp
int KvpageToolsCommand(int argc, char** argv);    // kvpage_tools.cpp
int KvpageLayersCommand(int argc, char** argv);   // kvpage_layers.cpp

// Log entries (also the libraries' reports) go to standard error as
// without a handler, except a picture's report of its damaged kept stream:
// every command that reads kept pictures names the damaged streams itself,
// once, and fails.
static void KvpageLog(int kind, const char* source, const char* text) {
  if (source && std::strcmp(source, "Picture") == 0 && kind == X_REPORT_ERROR) return;
  const char* prefix = kind == X_REPORT_ERROR ? "error: " : kind == X_REPORT_WARNING ? "warning: " : "";
  std::fprintf(stderr, "%s%s%s%s\n", prefix, source ? source : "", source ? ": " : "", text ? text : "");
}

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  // Ended by SIGTERM, SIGINT or SIGHUP, the file being written goes with it.
  x_atomic_end_on_signals();
  x_log_set_handler(KvpageLog);
  if (argc < 2) return Usage();
  // No language library of its own: the page model's texts come from the
  // one of the environment's language.
  UseDefaultResourceLanguage();
  // Its sentences about files follow the same language (as quillet's do).
  x_get_text_set_lang(x_get_text_lang_of_environment());
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return std::fputs(kUsage, stdout), 0;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("kvpage (Korvane) %s\n", KV_VERSION), 0;
  // An option where the command belongs is named, not taken for one.
  if (argv[1][0] == '-' && argv[1][1]) return std::fprintf(stderr, "kvpage: unknown option %s\n", argv[1]), Usage();
  // Comes before the handlers because several of the folder commands, such as forms, tools and
  // layers, belong to them and would otherwise meet a missing folder.
  if (!PrepareOutputFolder(argc, argv)) return 1;
  if (int rc = KvpageDocCommand(argc, argv); rc >= 0) return rc;
  if (int rc = KvpageDiagramCommand(argc, argv); rc >= 0) return rc;
  if (int rc = KvpageFormsCommand(argc, argv); rc >= 0) return rc;
  if (int rc = KvpageToolsCommand(argc, argv); rc >= 0) return rc;
  if (int rc = KvpageLayersCommand(argc, argv); rc >= 0) return rc;
  std::string cmd = argv[1];
  // The clipboard commands need the real platform (a display); the others
  // draw offscreen.
  std::unique_ptr<QGuiApplication> app;
  if (cmd == "copy" || cmd == "paste") {
    x_ensure_runtime_dir();
    app = std::make_unique<QGuiApplication>(argc, argv);
    // Creating the Qt application takes over the environment's locale, under which a decimal comma
    // could appear in numbers read or printed. The numeric part is set back afterwards; doing it
    // earlier would have no lasting effect.
    x_numeric_locale_c();
  }
  kv_register_page_model();
  if (cmd == "blocks" && argc == 3) return Blocks(argv[2]);
  if (cmd == "lists" && argc == 3) return Lists(argv[2]);
  if (cmd == "copy" && argc == 2) return Copy();
  if (cmd == "paste" && argc == 3) return Paste(argv[2]);
  if (cmd == "scale" && (argc == 4 || argc == 5)) return Scale(argc, argv);
  if (cmd == "axes" && argc == 3) return Axes(argv[2]);
  if (cmd == "layout" && argc == 3 && *argv[2]) return LayoutCommand(argv[2]);
  // FILE is not an output folder, so PrepareOutputFolder has not looked at it. An empty name is
  // caught here and ends in the usage text.
  if (cmd == "layer-roundtrip" && argc == 3 && *argv[2]) return LayerRoundtripCommand(argv[2]);
  if (cmd == "picture" || cmd == "picture-draw") return PictureCommand(argc, argv);
  if (cmd == "groups" && argc == 3) return GroupPages(argv[2]);
  if (cmd == "tables" && argc == 3) return TablePages(argv[2]);
  if (cmd == "table-edit" && argc == 3) return TableEditPages(argv[2]);
  return Usage();
}
