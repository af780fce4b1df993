// kvpage's layer-list commands: `layers OUTDIR` walks four diagrams through
// shared x axes, a y-grid group, moves, z-order, Zoom Out, Delete and the
// undo and redo of each, printing the list and drawing every step; and the
// page document that `plot --save` writes.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kvpage_errors.h"
#include "model/frame_draw.h"
#include "diagram/dataset.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "gdi/gdi.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "diagram/layer_page_store.h"
#include "lm_data/xy.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "xlib/x_numbers.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

// A document of one page on a temporary file: its datasets keep their points
// in "Data N" streams from the start.
bool NewDocument(CZdxDoc& doc) {
  doc.OnNewDocument();
  doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
  return doc.MoveToTemporaryFile("") && doc.GetCurrentPage();
}

diagram::CXYDataSet* Curve(const std::vector<double>& xs, const std::vector<double>& ys, uint32_t color) {
  std::vector<double> x(1, 0.0), y(1, 0.0);
  x.insert(x.end(), xs.begin(), xs.end());
  y.insert(y.end(), ys.begin(), ys.end());
  auto* ds = new diagram::CXYDataSet();
  if (!ds->CreateData("kvpage", x.data(), y.data(), int32_t(xs.size()), 10)) {
    ds->Release();
    return nullptr;
  }
  XYCONFIG2 cfg;
  XY_GetConfig(ds->LibraryHandle(), &cfg);
  cfg.curveLine.color = color;
  cfg.curveLine.width = 6;
  XY_SetConfig(ds->LibraryHandle(), cfg);
  return ds;
}

void Show(const char* step, CLayerList& list) {
  std::printf("%-34s", step);
  for (CLayer* l : list.Layers()) {
    if (l->IsBlocksOnly()) continue;
    const GdiRect r = l->GetRect();
    const AXISRANGE& x = l->AxisData(0)->range;
    const AXISRANGE& y = l->AxisData(1)->range;
    std::printf(" %s%s[%d,%d,%d,%d x%g..%g y%g..%g%s%s%s]", l->GetName().c_str(), list.IsSelected(l) ? "*" : "",
                int(r.left), int(r.top), int(r.right), int(r.bottom), x.minimum, x.maximum, y.minimum, y.maximum,
                l->xLinkLayer ? (" x=" + l->xLinkLayer->GetName()).c_str() : "",
                l->yGridMaster ? (" g=" + l->yGridMaster->GetName()).c_str() : "",
                l->DataSets().Items().empty() ? "" : (" " + std::to_string(l->DataSets().Items().size()) + "ds").c_str());
  }
  std::printf("\n");
}

bool DrawPage(CDocPage* page, const std::string& path) {
  const GdiRectL p = page->PaperRect();
  const int dpi = 60;
  GdiImageDC img(int((p.right - p.left) / 254.0 * dpi), int((p.bottom - p.top) / 254.0 * dpi), dpi);
  img.SetMapMode(GDI_MM_LOMETRIC);
  img.SetWindowOrg(p.left, p.bottom);
  page->Draw(&img, false);
  // The diagram frames, so that overlaid diagrams can be told apart.
  for (CLayer* l : page->GetLayerList()->Layers()) {
    if (l->IsBlocksOnly()) continue;
    HANDL gc = l->SetupGraphics(&img);
    BLOCKSTYLE frame;
    frame.styleFlags = 2;
    frame.pen.color = page->GetLayerList()->IsSelected(l) ? 0x0000C0 : 0x808080;
    const GdiRect r = l->GetRect();
    DrawFrameRect(&img, gc, r.left, r.top, r.right, r.bottom, frame);
    l->ReleaseGraphics();
  }
  return img.Save(path.c_str());
}

int Layers(const std::string& dir) {
  x_message_box_set_handler(QuietBox);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  CZdxDoc doc;
  if (!NewDocument(doc)) {
    std::fprintf(stderr, "kvpage: cannot make a scratch document\n");
    return 1;
  }
  CDocPage* page = doc.GetCurrentPage();
  CLayerList& list = *page->GetLayerList();
  const GdiRectL m = page->PaperRect();
  (void)m;
  // Four diagrams, each with a curve of its own.
  const char* names[4] = {"Pressure", "Flow", "Torque", "Speed"};
  const GdiRect rects[4] = {{300, -1300, 1000, -500}, {1200, -1300, 1900, -500},
                            {300, -2600, 1000, -1700}, {1200, -2600, 1900, -1700}};
  static const uint32_t kColors[] = {0xB04010, 0x1060D0, 0x20A030, 0x8030A0};
  std::vector<CLayer*> l;
  for (int i = 0; i < 4; ++i) {
    auto* layer = new CLayer();
    list.AddLayer(layer);
    layer->SetName(names[i]);
    layer->SetRect(rects[i]);
    for (int a = 0; a < 2; ++a) layer->AxisData(a)->range.flags |= AXIS_AUTO;
    std::vector<double> x, y;
    for (int k = 0; k <= 40; ++k) {
      x.push_back(k * (i + 1) * 0.5);
      y.push_back((i + 1) * 10 * std::sin(k * 0.15 * (i + 1)) + 5 * i);
    }
    diagram::CXYDataSet* ds = Curve(x, y, kColors[i]);
    if (!ds) return 1;
    layer->DataSets().AddDataSet(ds, 1);
    ds->Release();
    layer->DataSets().DeselectAll(nullptr, 0, 0);
    layer->RecalcLayout();
    l.push_back(layer);
  }
  page->GetUndoStack().Clear();
  int step = 0;
  bool ok = true;
  auto shot = [&](const char* what) {
    Show(what, list);
    char name[64];
    std::snprintf(name, sizeof name, "/layers-%02d.png", ++step);
    ok &= DrawPage(page, dir + name);
  };
  CUndoStack& undo = page->GetUndoStack();
  auto undoRedo = [&](const char* what) {
    std::printf("undo \"%s\"\n", undo.GetUndoName().c_str());
    undo.Undo();
    Show("  after undo", list);
    undo.Redo();
    Show("  after redo", list);
    (void)what;
  };
  shot("four diagrams");

  // Flow and Speed share Pressure's x axis.
  list.SaveUndoState(7, 0);
  l[1]->LinkXAxis(l[0]);
  l[3]->LinkXAxis(l[0]);
  for (CLayer* k : l) k->AutoScaleAxes();
  shot("x axes of Flow, Speed linked");
  undoRedo("links");

  // Torque follows Pressure's y grid and is aligned to it: it lies over
  // Pressure, a little lower, its y axis on the right and no grid of its own.
  list.SetYAxisMaster(l[2], l[0]);
  l[2]->SetRect({300, -1200, 1000, -560});
  l[2]->prevRect = {0, 0, 0, 0};
  l[2]->yAxisPos = 2;
  l[2]->xAxisPos = 0;
  l[2]->Config(0).gridFlags = l[2]->Config(1).gridFlags = 0;
  l[0]->AlignYAxisToMaster(1);
  shot("Torque follows Pressure's y grid");
  undoRedo("group");

  // The master moved and made higher: its follower goes along.
  list.DeselectAll(nullptr);
  list.Select(l[0], nullptr);
  list.hitHandle = 0;
  l[0]->BeginTrack(nullptr, 300, -500, 0x800, 0);
  l[0]->EndTrack(300, -350, 0x800, 0);  // moved up by 150
  l[0]->RecalcLayout();
  shot("Pressure moved up");
  l[0]->BeginTrack(nullptr, 1000, -1300, 0x100, 0);
  l[0]->EndTrack(1000, -1500, 0x100, 0);  // lower edge down by 200
  l[0]->RecalcLayout();
  shot("Pressure resized");

  // Z-order: Pressure to the back and to the front.
  std::printf("send to back: %d\n", list.SendToBack(nullptr, nullptr));
  shot("Pressure sent to back");
  std::printf("bring to front: %d\n", list.BringToFront(nullptr, nullptr));
  shot("Pressure brought to front");
  undoRedo("front");
  std::printf("move Speed to position 2: %d\n", list.MoveLayerTo(l[3], 2));
  shot("Speed at position 2");
  undoRedo("move");

  // Zoom Out over the shared x axis.
  list.DeselectAll(nullptr);
  list.Select(l[1], nullptr);
  for (CLayer* k : l)
    for (int a = 0; a < 2; ++a) {
      k->AxisData(a)->range.minimum = 0, k->AxisData(a)->range.maximum = 1;
      k->AxisData(a)->AutoScale();
    }
  for (CLayer* k : l) k->RecalcLayout();
  shot("axes narrowed");
  list.GetContentsRect();
  shot("Zoom Out of Flow");

  // Delete: Pressure goes; Flow and Speed get x axes of their own, Torque
  // leaves the group.
  list.DeselectAll(nullptr);
  list.Select(l[0], nullptr);
  std::printf("delete: %d\n", list.DeleteSelection(nullptr, nullptr));
  shot("Pressure deleted");
  undoRedo("delete");
  std::printf("undo \"%s\"\n", undo.GetUndoName().c_str());
  undo.Undo();
  shot("Delete undone");
  page->GetUndoStack().Clear();
  if (!ok) {
    std::fprintf(stderr, "kvpage: cannot write the pictures in %s\n", dir.c_str());
    return 1;
  }
  std::printf("wrote %d pictures in %s\n", step, dir.c_str());
  return 0;
}

}  // namespace

// Writes the plotted diagrams as the one page of a new document: the layers
// travel through their stored form (their points inline) into the page.
int SavePlotDocument(CLayerList& layers, CZdxDoc& scratch, const std::string& path) {
  x_message_box_set_handler(QuietBox);
  std::vector<uint8_t> bytes;
  try {
    fc::CMemFile f;
    fc::CArchive ar(&f, fc::CArchive::store);
    ar.m_pDocument = &scratch;
    scratch.SetInlineMaps(true);
    std::vector<CLayer*> diagrams;
    for (CLayer* l : layers.Layers()) diagrams.push_back(l);
    CLayerList::WriteLayers(ar, diagrams);
    ar.Close();
    scratch.SetInlineMaps(false);
    bytes = f.Data();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvpage: the diagrams cannot be stored: %s\n", e.what());
    return 1;
  }
  CZdxDoc doc;
  if (!NewDocument(doc)) {
    std::fprintf(stderr, "kvpage: cannot make a scratch document\n");
    return 1;
  }
  CDocPage* page = doc.GetCurrentPage();
  CLayerList& list = *page->GetLayerList();
  try {
    fc::CMemFile f(bytes.data(), bytes.size());
    fc::CArchive ar(&f, fc::CArchive::load);
    ar.m_pDocument = &doc;
    for (CLayer* l : list.ReadLayers(ar)) list.AppendLayer(l);
    list.ResolveLinks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvpage: the diagrams cannot be read back: %s\n", e.what());
    return 1;
  }
  for (CLayer* l : list.Layers()) l->RecalcLayout();
  page->SetModifiedFlag(1);
  if (!doc.DoSave(path, true)) {
    std::fprintf(stderr, "kvpage: %s\n", doc.LastError().c_str());
    return 1;
  }
  std::printf("saved %s\n", path.c_str());
  return 0;
}

// Diagrams after the first share its x axis, or follow its y grid (with
// their y axis on the right).
void LinkPlotDiagrams(CLayerList& layers, bool linkX, bool yGrid) {
  const std::vector<CLayer*> all = layers.Layers();
  if (all.size() < 2) return;
  CLayer* first = all.front();
  if (yGrid) {
    // Room on the right for the followers' y axes.
    GdiRect r = first->GetRect();
    r.right -= int(180 * (all.size() - 1));
    if (r.right - r.left > 200) first->SetRect(r);
  }
  for (size_t i = 1; i < all.size(); ++i) {
    if (linkX) all[i]->LinkXAxis(first);
    // A follower lies over its master, its y axis on the right (further
    // out for each), drawing no grid of its own.
    if (yGrid && layers.SetYAxisMaster(all[i], first)) {
      all[i]->SetRect(first->GetRect());
      all[i]->prevRect = {0, 0, 0, 0};
      all[i]->yAxisPos = 2;
      all[i]->Config(1).distance = int16_t(180 * (i - 1));
      all[i]->Config(0).gridFlags = all[i]->Config(1).gridFlags = 0;
      all[i]->xAxisPos = linkX ? 0 : all[i]->xAxisPos;
    }
  }
  for (CLayer* l : all) l->AutoScaleAxes();
  if (yGrid) first->AlignYAxisToMaster(1);
  for (CLayer* l : all) l->RecalcLayout();
}

// -1 when the command is not one of these.
int KvpageClipDiagramCommand(int argc, char** argv);

int KvpageLayersCommand(int argc, char** argv) {
  if (int rc = KvpageClipDiagramCommand(argc, argv); rc >= 0) return rc;
  if (argc < 2 || std::string(argv[1]) != "layers") return -1;
  if (argc != 3 || !*argv[2]) {
    std::fprintf(stderr, "usage: kvpage layers OUTDIR\n");
    return 2;
  }
  return Layers(argv[2]);
}

// ---- a diagram through the system clipboard ------------------------------------------

namespace {

// Holds the last diagram of the document's first page on the clipboard
// until another program takes the clipboard over or a minute passes.
int CopyDiagram(const std::string& path) {
  CZdxDoc doc;
  if (!doc.OnOpenDocument(path) || !doc.ShowPage(0)) {
    std::fprintf(stderr, "kvpage: %s\n", doc.LastError().empty() ? path.c_str() : doc.LastError().c_str());
    return 1;
  }
  if (RefuseDamagedPictures(doc, path)) return 1;
  CLayer* layer = nullptr;
  for (CLayer* l : doc.GetCurrentPage()->GetLayerList()->Layers())
    if (!l->IsBlocksOnly()) layer = l;
  if (!layer) {
    std::fprintf(stderr, "kvpage: %s has no diagram on its first page\n", path.c_str());
    return 1;
  }
  const QByteArray bytes = CopyLayerClipboardData(*layer);
  if (bytes.isEmpty()) {
    std::fprintf(stderr, "kvpage: the diagram cannot be copied\n");
    return 1;
  }
  auto* mime = new QMimeData();
  mime->setData(QString::fromLatin1(kBrenvikMime), bytes);
  QGuiApplication::clipboard()->setMimeData(mime);
  std::printf("copied %s with %zu datasets\n", layer->GetName().c_str(), layer->DataSets().Items().size());
  std::fflush(stdout);
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, qApp, &QCoreApplication::quit);
  QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
  QGuiApplication::exec();
  return 0;
}

// Pastes the clipboard's page objects into the first page of the document
// and saves it; prints the page's diagrams with their datasets' streams.
int PasteDiagram(const std::string& path) {
  CZdxDoc doc;
  if (!doc.OnOpenDocument(path) || !doc.ShowPage(0)) {
    std::fprintf(stderr, "kvpage: %s\n", doc.LastError().empty() ? path.c_str() : doc.LastError().c_str());
    return 1;
  }
  if (RefuseDamagedPictures(doc, path)) return 1;
  CDocPage* page = doc.GetCurrentPage();
  CLayerList& list = *page->GetLayerList();
  try {
    // Nothing current: the list pastes through its bottom layer.
    list.DeselectAll(nullptr);
    list.Paste(&doc, nullptr, nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvpage: the clipboard data cannot be read: %s\n", e.what());
    return 1;
  }
  for (CLayer* l : list.Layers()) {
    if (l->IsBlocksOnly()) continue;
    std::printf("%s:", l->GetName().c_str());
    for (diagram::CDataSet* ds : l->DataSets().Items()) {
      uint32_t x = 0, y = 0;
      XY_GetItemIDs(ds->LibraryHandle(), &x, &y, 0);
      int32_t n = 0;
      XY_GetNPoints(ds->LibraryHandle(), &n, 0);
      std::printf(" %s(%d points, streams %u %u)", ds->GetObjectName().c_str(), int(n), unsigned(x), unsigned(y));
    }
    std::printf("\n");
  }
  if (!doc.DoSave("", true)) {
    std::fprintf(stderr, "kvpage: %s\n", doc.LastError().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// -1 when the command is not one of these.
int KvpageClipDiagramCommand(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string cmd = argv[1];
  if (cmd != "copy-diagram" && cmd != "paste-diagram") return -1;
  if (argc != 3 || !*argv[2]) {
    std::fprintf(stderr, "usage: kvpage copy-diagram FILE.zdx\n       kvpage paste-diagram FILE.zdx\n");
    return 2;
  }
  x_message_box_set_handler(QuietBox);
  QGuiApplication app(argc, argv);
  x_numeric_locale_c();
  return cmd == "copy-diagram" ? CopyDiagram(argv[2]) : PasteDiagram(argv[2]);
}
