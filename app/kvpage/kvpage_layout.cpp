// kvpage layout OUTDIR: pages of diagram frames (axes, tick labels, titles)
// and of free text blocks, drawn to PNG and PDF. kvpage layer-roundtrip
// FILE: the same layers written in their stored form, read back and
// compared.
#include "kvpage_errors.h"
#include "kvpage_layout.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/frame_draw.h"
#include "kvpage_blocks.h"
#include "blocks/rect_block.h"
#include "diagram/axis_list.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "duv2a/duv2a.h"
#include "duv2a/duv2a_text.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "model/axis_config.h"
#include "model/axis_data.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/item_list.h"
#include "model/text_block.h"
#include "model/shell_services.h"
#include "xlib/x_atomic.h"
#include "zd_doc/zd_doc.h"

namespace {

// Builds one list of layers, eight sample diagram frames followed by a layer of text blocks, and
// either draws it or tests its stored form. LayoutCommand passes the list to DrawPage once per
// page and output format. DrawPage takes the last layer for the text page and finds a frame's
// caption by the layer's position, so the order in which BuildAll adds layers and captions
// matters. LayerRoundtripCommand adds a layer of tables, writes the list to a file, reads it into
// a second list and compares the two layer by layer.
struct Frame {
  const char* caption;
  GdiRect rect;
  std::function<void(CLayer&)> setup;
};

// Replaces the flags as a whole, so bits set earlier are lost. Limits and flags have to be in
// place before AutoScale, which works from them.
void Range(CAxisData* a, uint16_t flags, double lo, double hi) {
  a->range.flags = flags;
  a->range.minimum = a->range.tickMinimum = lo;
  a->range.maximum = a->range.tickMaximum = hi;
  a->AutoScale();
}

// Page 1: diagram frames.
std::vector<Frame> Frames() {
  // Rectangles are in 0.1 mm with y running up, so top holds the lower edge: the first frame is 70
  // mm wide and 30 mm high, from -650 up to -350.
  return {
      {"default: x and y titles", {250, -650, 950, -350}, [](CLayer& l) { Range(l.AxisData(0), 0, 0, 100); }},
      {"turned labels, x labels shifted 5 mm", {1250, -650, 1950, -350},
       [](CLayer& l) {
         Range(l.AxisData(0), 0, 0, 1000);
         l.Config(0).labelFormat.angle = 90;
         l.Config(0).labelShiftX = 50;
         l.Config(1).labelFormat.angle = 90;
       }},
      {"retyped #A and #E labels after a rescale", {250, -1450, 950, -1150},
       [](CLayer& l) {
         // The labels are typed over between two Range calls, so that the second one, from 0 to
         // 20, shows what a rescale does to them. They go on the second tick and the last but one.
         CAxisData* x = l.AxisData(0);
         Range(x, 0, 0, 10);
         x->ticks[1].label = "#Afirst";
         x->ticks[x->ticks.size() - 2].label = "#Elast";
         Range(x, 0, 0, 20);
       }},
      {"descending axes at the top and right", {1250, -1450, 1950, -1150},
       [](CLayer& l) {
         Range(l.AxisData(0), AXIS_DESCENDING, 0, 50);
         Range(l.AxisData(1), AXIS_DESCENDING, -1, 1);
         l.xAxisPos = l.yAxisPos = 2;
       }},
      {"x title at a fixed 12 mm, y title hidden", {250, -2100, 950, -1800},
       [](CLayer& l) {
         CXTitle* t = l.GetAxisList().GetXTitle();
         t->m_state |= TEXT_FIXED_DISTANCE;
         // In 0.1 mm, the 12 mm of the caption. With TEXT_FIXED_DISTANCE set, the field holds a
         // distance and not a data coordinate as it does for anchored blocks.
         t->m_worldX = 120;
         l.Config(0).labelFormat.height = -45;
         l.Config(1).parts = 1;
       }},
      {"3D layer: x, y and z titles", {1250, -2100, 1850, -1800},
       [](CLayer& l) {
         l.kind = 0;
         CZTitle* z = l.GetAxisList().GetZTitle();
         // The title is placed by hand beside the frame, which ends at 1850: 5 mm of space, then a
         // strip 8 mm wide over the same height.
         z->SetRect(1900, -2100, 1980, -1800);
       }},
      {"log y axis, marked-up titles", {250, -2750, 950, -2450},
       [](CLayer& l) {
         Range(l.AxisData(1), AXIS_LOG, 1, 1000);
         l.GetAxisList().GetYTitle()->SetText("p_{max} [bar]");
         l.GetAxisList().GetXTitle()->SetText("time t [s]\r\nsecond line");
       }},
      {"polar: no label areas, no titles", {1350, -2800, 1850, -2400},
       [](CLayer& l) {
         l.kind = 3;
         // The polar axes bypass Range, and with it AutoScale, so the steps of 45 and 2 set here
         // are the ones CalcTicks uses. The radius axis keeps the limits the new layer came with.
         CAxisData* a = l.AxisData(0);
         a->range.flags = AXIS_ANGLE;
         a->range.minimum = a->range.tickMinimum = 0;
         a->range.maximum = a->range.tickMaximum = 360;
         a->range.step = 45;
         a->CalcTicks();
         CAxisData* r = l.AxisData(1);
         r->range.flags = AXIS_RADIUS;
         r->range.step = 2;
         r->CalcTicks();
       }},
  };
}

// Makes a framed text block and adds it to the layer. The returned pointer is for further changes
// only; callers here do not delete the block.
CTextBlock* Text(CLayer& layer, const char* text, GdiRectL r, uint16_t align, double angle = 0) {
  auto* t = new CTextBlock();
  t->SetText(text);
  t->SetRect(r.left, r.top, r.right, r.bottom);
  t->m_format.alignment = align;
  t->m_format.angle = angle;
  t->m_style.styleFlags = 2;
  t->m_style.pen = {0, 1, 0x909090};
  t->SetSelected(0);
  layer.AddBlock(t);
  return t;
}

// Page 2: free text blocks in a layer whose data window anchors some.
void BuildTextPage(CLayer& layer) {
  layer.SetRect({1250, -2850, 1900, -2350});
  layer.xAxisPos = layer.yAxisPos = 1;
  // Nine alignments.
  static const uint16_t kAlign[9] = {12, 10, 9, 20, 18, 17, 36, 34, 33};
  // The names run parallel to the alignment values, which add a horizontal part (4 left, 2 centre,
  // 1 right) to a vertical one (8 top, 16 middle, 32 bottom): 12 is top left, 18 middle centre and
  // 33 bottom right.
  static const char* kNames[9] = {"top left",    "top centre",    "top right",    "middle left", "middle centre",
                                  "middle right", "bottom left", "bottom centre", "bottom right"};
  for (int i = 0; i < 9; ++i) {
    int col = i % 3, row = i / 3;
    // Columns are 620 apart and 560 wide, rows 180 apart and 160 high, so the frames do not touch.
    // For i = 5, column 2 and row 1, the block runs from 1390 to 1950 and from -880 up to -720.
    GdiRectL r{150 + col * 620, -700 - row * 180, 150 + col * 620 + 560, -700 - row * 180 + 160};
    // The escape \xC4 ends by itself because g is no hex digit. In the degree sign of the markup
    // sample the literal has to be split before the C, which would otherwise be read as part of
    // the escape.
    std::string s = std::string(kNames[i]) + "\r\nx_{2}^{3} \xC4g";
    Text(layer, s.c_str(), r, kAlign[i]);
  }
  // Markup.
  Text(layer, "H_{2}O, E = mc^{2}, \\a\\b\\g, 20 \xB0""C, x_{i,j}^{2}", {150, -1300, 1150, -1180}, 20);
  // Angles.
  Text(layer, "turned 90", {150, -1950, 300, -1350}, 18, 90);
  Text(layer, "turned -90", {350, -1950, 500, -1350}, 18, -90);
  Text(layer, "turned 30, left", {550, -1950, 1150, -1350}, 20, 30);
  // Fit to text around each anchor.
  static const uint16_t kAnchor[3] = {ANCHOR_LEFT, ANCHOR_HCENTER, 0};
  // Each block starts with a short text in a wide rectangle. Anchor and TEXT_FIT are set before
  // the longer text and the FitToText call, so that the resizing already obeys them. The
  // right-hand case has no horizontal anchor bit.
  for (int i = 0; i < 3; ++i) {
    CTextBlock* t = Text(layer, "fitted", {1250, -1200 - i * 170, 1950, -1070 - i * 170}, 18);
    t->m_anchor = uint16_t(kAnchor[i] | ANCHOR_VCENTER);
    t->m_state |= TEXT_FIT;
    t->SetText(i == 0 ? "fitted, left anchor" : i == 1 ? "fitted, centred" : "fitted, right anchor");
    t->FitToText();
  }
  // Anchored to data points of the layer's window (0 to 10).
  for (int k = 0; k < 2; ++k) {
    // The rectangle is only a start: DrawPage moves the block to its data point through
    // WorldToLogical, using m_worldX and m_worldY.
    CTextBlock* t = Text(layer, k ? "(8, 3), anchor 12" : "(2, 7), centre", {0, 0, 500, 100}, 18);
    t->m_state = uint16_t(t->m_state | TEXT_FIT | uint16_t(BLOCK_ANCHORED));
    t->m_anchor = k ? uint16_t(ANCHOR_LEFT | ANCHOR_BOTTOM) : uint16_t(ANCHOR_HCENTER | ANCHOR_VCENTER);
    t->m_worldX = k ? 8 : 2;
    t->m_worldY = k ? 3 : 7;
    t->FitToText();
  }
  // Every other block kind of the page model.
  auto* e = new CElipBlock();
  e->SetRect(150, -2250, 650, -2030);
  e->m_style.styleFlags = 0x06;
  e->m_style.fillColor = 0xF0D0A0;
  e->SetSelected(0);
  layer.AddBlock(e);
  auto* rb = new CRectBlock();
  rb->SetRect(750, -2250, 1150, -2030);
  rb->SetSelected(0);
  layer.AddBlock(rb);
}

// Adds one layer per frame and then the text layer, which gets no caption, so captions[i] belongs
// to layer i for the first eight. A null captions pointer skips the collecting. Each setup runs
// after the common settings and can override them.
void BuildAll(CLayerList& layers, std::vector<std::string>* captions) {
  for (const Frame& f : Frames()) {
    auto* l = new CLayer();
    layers.AddLayer(l);
    l->SetName(layers.MakeUniqueName(nullptr, l).c_str());
    l->SetRect(f.rect);
    f.setup(*l);
    if (captions) captions->push_back(f.caption);
  }
  auto* t = new CLayer();
  layers.AddLayer(t);
  t->SetName("Text blocks");
  BuildTextPage(*t);
}

void Outline(GdiDC* dc, const GdiRectL& r, GdiColor color) {
  // Skips an area that is a single point, such as one still all zero. A rectangle with only one
  // side of zero length is still drawn.
  if (r.left == r.right && r.top == r.bottom) return;
  GdiPen pen = dc->SelectPen(GdiPen{GDI_PS_DOT, 1, color});
  // The null brush keeps the interior unpainted, so the diagram drawn in the area stays visible.
  // The former pen and brush are put back at the end.
  GdiBrush brush = dc->SelectBrush(GdiBrush{GDI_BS_NULL, 0, 0});
  dc->Rectangle(r.left, r.top, r.right, r.bottom);
  dc->SelectBrush(brush);
  dc->SelectPen(pen);
}

// Draws the frames (page 1) or the text layer (page 2).
void DrawPage(CLayerList& layers, const std::vector<std::string>& captions, GdiDC* dc, bool textPage) {
  dc->SetMapMode(GDI_MM_LOMETRIC);
  const auto& all = layers.Layers();
  for (size_t i = 0; i < all.size(); ++i) {
    CLayer* l = all[i];
    // With nine layers this holds only for index 8. Layers of the other page are skipped before
    // SetupGraphics, so each setup is matched by the ReleaseGraphics at the end of the loop.
    const bool isText = i == all.size() - 1;
    if (isText != textPage) continue;
    HANDL gc = l->SetupGraphics(dc);
    GdiRect r = l->GetRect();
    l->RecalcLayout();
    // Anchored blocks are moved to their data points after the layout and before drawing, so the
    // dots drawn further down fall on the points they hang on.
    for (CBlock* b : l->Blocks())
      if (b->m_state & BLOCK_ANCHORED) b->WorldToLogical();
    BLOCKSTYLE frame;
    frame.styleFlags = 2;
    // A polar layer has no rectangular frame to show.
    if (l->kind != 3) DrawFrameRect(dc, gc, r.left, r.top, r.right, r.bottom, frame);
    // The label and title areas the layout computed, dotted.
    CAxisList& a = l->GetAxisList();
    if (!textPage) {
      for (CBlock* b : a.Items())
        if (dynamic_cast<CAxisLabelBlock*>(b)) Outline(dc, b->GetRect(), 0x3070E0);
        else if (dynamic_cast<CTextBlock*>(b)) Outline(dc, b->GetRect(), 0x30A030);
    }
    l->Draw(dc);
    if (textPage) {
      // The data points the anchored texts hang on.
      for (CBlock* b : l->Blocks()) {
        if (!(b->m_state & BLOCK_ANCHORED)) continue;
        G_SetTransformation(gc, 1);
        GdiPoint p{0, 0};
        G_WCtoLC(gc, b->m_worldX, b->m_worldY, &p);
        GdiBrush br = dc->SelectBrush(GdiBrush{GDI_BS_SOLID, 0x0000D0, 0});
        // The point converted from data coordinates is the centre; 12 units each way make a dot
        // 2.4 mm across.
        dc->Ellipse(p.x - 12, p.y - 12, p.x + 12, p.y + 12);
        dc->SelectBrush(br);
      }
    } else {
      GdiRectL box = l->GetArea();
      G_SetTransformation(gc, 0);
      G_SetTextAlign(gc, 20);
      G_TEXTSTYLE ts = DefaultTextFormat();
      ts.height = -30;
      ts.weight = 700;
      G_SetTextStyle(gc, &ts);
      // Converts 0.1 mm measured from the top of the page into centimetres from its foot, with the
      // text 9 mm above the diagram's area. If that area ends at -350, the height is (-350 + 2970
      // + 90) / 100 = 27.1. bottom is the upper edge here.
      G_TextWithAlign(gc, GetSharedMeasureContext(), r.left / 100.0, (box.bottom + 2970 + 90) / 100.0,
                      captions[i].c_str(), nullptr);
    }
    l->ReleaseGraphics();
  }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  x_error* err = nullptr;
  if (!x_file_write_atomic(path.c_str(), bytes.data(), bytes.size(), &err)) {
    // The message belongs to the error object, so it is printed before the object is freed.
    std::fprintf(stderr, "kvpage: cannot write %s: %s\n", path.c_str(), x_error_get_message(err));
    x_error_free(err);
    return false;
  }
  return true;
}

// Appends to out without clearing it. After a read error the bytes read so far remain there, and
// only the result tells that they are incomplete.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error; ferror tells the two apart and
  // has to be asked before fclose.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Runs body on an archive in memory and returns the bytes. The archive is closed before they are
// taken, so that nothing it still holds back is missing.
std::vector<uint8_t> Store(const std::function<void(fc::CArchive&)>& body) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  body(ar);
  ar.Close();
  return f.Data();
}

}  // namespace

// Builds the layers once and draws them four times, each page as PNG and then as PDF. The first
// failure ends the command with 1; files finished before it stay in the folder.
int LayoutCommand(const std::string& dir) {
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  CLayerList layers(&page);
  std::vector<std::string> captions;
  BuildAll(layers, &captions);
  page.GetUndoStack().Clear();
  const int dpi = 100;
  for (int p = 0; p < 2; ++p) {
    const std::string base = dir + (p == 0 ? "/layout" : "/text");
    GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
    DrawPage(layers, captions, &img, p == 1);
    if (!img.Save((base + ".png").c_str())) {
      std::fprintf(stderr, "kvpage: %s\n", CannotWrite(base + ".png").c_str());
      return 1;
    }
    GdiPdfDC pdf((base + ".pdf").c_str(), 210, 297, 600);
    // A PDF is checked twice: here for whether it could be opened, before drawing into it, and at
    // Finish for whether it was completed.
    if (!pdf.Ok()) {
      std::fprintf(stderr, "kvpage: %s\n", CannotWrite(base + ".pdf").c_str());
      return 1;
    }
    DrawPage(layers, captions, &pdf, p == 1);
    if (!pdf.Finish()) {
      std::fprintf(stderr, "kvpage: %s\n", CannotWrite(base + ".pdf").c_str());
      return 1;
    }
  }
  std::printf("wrote %s/layout.png, layout.pdf, text.png and text.pdf\n", dir.c_str());
  return 0;
}

// Returns 0 only if the layers read back match those written. The bytes are taken from the file
// again, not from memory, so writing and reading the file are tested too.
int LayerRoundtripCommand(const std::string& path) {
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  CLayerList layers(&page);
  BuildAll(layers, nullptr);
  {
    auto* tables = new CLayer();
    layers.AddLayer(tables);
    tables->SetName("Tables and groups");
    tables->SetRect({0, -2970, 2100, 0});
    AddTableSamples(*tables);
  }
  // Laid out as drawn, so that the stored rectangles are the real ones.
  {
    // Layout needs a device context; this one serves for measuring, and no picture is written from
    // it.
    GdiRecordDC dc;
    dc.SetMapMode(GDI_MM_LOMETRIC);
    for (CLayer* l : layers.Layers()) {
      l->SetupGraphics(&dc);
      l->RecalcLayout();
      l->ReleaseGraphics();
    }
  }
  page.GetUndoStack().Clear();
  std::vector<uint8_t> written;
  try {
    written = Store([&](fc::CArchive& ar) { layers.NewSerialize(ar); });
  } catch (const fc::CException&) {
    std::fprintf(stderr, "kvpage: the layers could not be stored\n");
    return 1;
  }
  if (!WriteFile(path, written)) return 1;
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) {
    std::fprintf(stderr, "kvpage: cannot read %s\n", path.c_str());
    return 1;
  }
  // The copy gets a page and a list of its own, so that reading cannot disturb the layers it is
  // compared with.
  CDocPage page2;
  page2.SetDocument(&doc);
  CLayerList back(&page2);
  try {
    fc::CMemFile in(bytes.data(), bytes.size());
    fc::CArchive ar(&in, fc::CArchive::load);
    back.NewSerialize(ar);
  } catch (const fc::CException&) {
    std::fprintf(stderr, "kvpage: %s: the stored layers could not be read\n", path.c_str());
    return 1;
  }
  int differences = 0;
  if (back.Layers().size() != layers.Layers().size()) {
    std::printf("%zu layers written, %zu read\n", layers.Layers().size(), back.Layers().size());
    ++differences;
  }
  // Stops at the shorter list; a difference in length has been counted above.
  for (size_t i = 0; i < std::min(back.Layers().size(), layers.Layers().size()); ++i) {
    CLayer* a = layers.Layers()[i];
    CLayer* b = back.Layers()[i];
    // Both layers are stored again one at a time, so that a difference can be reported with the
    // layer's name and an offset within it.
    std::vector<uint8_t> x = Store([&](fc::CArchive& ar) { a->NewSerialize(ar); });
    std::vector<uint8_t> y = Store([&](fc::CArchive& ar) { b->NewSerialize(ar); });
    size_t k = 0;
    while (k < x.size() && k < y.size() && x[k] == y[k]) ++k;
    // k is the length of the common start. If one form has 100 bytes and the other the same 100
    // plus 20 more, k stops at 100, which is not the second size, and the pair counts as
    // different.
    if (k != x.size() || k != y.size()) {
      std::printf("layer %zu \"%s\": differs at byte %zu of its stored form\n", i + 1, a->GetName().c_str(), k);
      ++differences;
    }
    // Counted apart from the bytes, so one layer can add two differences. It also names what was
    // lost when block counts or names do not agree.
    const size_t blocks = a->Blocks().size(), axes = a->GetAxisList().Items().size();
    if (b->Blocks().size() != blocks || b->GetAxisList().Items().size() != axes || b->GetName() != a->GetName()) {
      std::printf("layer %zu \"%s\": name, blocks or axis blocks differ\n", i + 1, a->GetName().c_str());
      ++differences;
    }
    std::printf("layer %zu \"%s\": %zu bytes, %zu blocks, %zu axis blocks\n", i + 1, a->GetName().c_str(),
                x.size(), blocks, axes);
  }
  if (differences) {
    std::printf("%d differences\n", differences);
    return 1;
  }
  std::printf("%s: %zu bytes, %zu layers, no differences\n", path.c_str(), written.size(), layers.Layers().size());
  return 0;
}
