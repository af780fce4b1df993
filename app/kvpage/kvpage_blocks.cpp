// The page-block pages of the kvpage tool: `kvpage blocks OUTDIR` adds
// pages of lines and arrows, rectangles and polygons, and pictures of every
// format; `kvpage picture` keeps pictures in a compound file and draws them
// back from it.
#include "kvpage_errors.h"
#include "kvpage_blocks.h"

#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diagram/layer.h"
#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "xlib/x_crossing.h"
#include "model/frame_draw.h"
#include "blocks/group_block.h"
#include "blocks/line_block.h"
#include "blocks/metafile_player.h"
#include "model/axis_data.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "model/item_list.h"
#include "blocks/picture_block.h"
#include "blocks/picture_files.h"
#include "blocks/rect_block.h"
#include "blocks/table_block.h"
#include "storage/cfb.h"
#include "xlib/x_atomic.h"
#include "xlib/x_error.h"
#include "xlib/x_reason.h"
#include "zd_doc/zd_doc.h"

namespace {

// A picture block keeps its file name as a script's text (so the document
// stores it); a name of this system becomes one here, false when it holds
// a character such a text cannot hold.
bool PictureName(const std::string& utf8, std::string* out) {
  // The converted text is stored in *out before the loss is checked, so after a false return *out
  // is not to be used as a name.
  std::optional<xtext::Lost> lost;
  *out = xtext::to_script(xtext::SystemText::of_utf8(utf8), &lost).bytes();
  return !lost;
}

// The constant false lets a bool function report and leave in one return. The functions that
// return an exit status write "return Fail(...), 1", where the comma drops the false and gives 1.
bool Fail(const std::string& what) {
  std::fprintf(stderr, "kvpage: %s\n", what.c_str());
  return false;
}

// A label in page coordinates (left-aligned at x, baseline y, 0.1 mm).
void Label(HANDL gc, int x, int y, const std::string& text) {
  // The transformation, alignment and text style set here stay set in gc afterwards; drawing that
  // follows through the same handle has to set its own.
  G_SetTransformation(gc, 0);
  G_SetTextAlign(gc, 4 | 0x20);
  G_TEXTSTYLE ts;
  G_GetTextStyle(gc, &ts);
  ts.angle = 0;
  ts.height = -28;
  G_SetTextStyle(gc, &ts);
  // Converts 0.1 mm to centimetres measured from the lower edge of the sheet, whose y runs from
  // -2970 to 0: a label at (150, -150) goes to 1.5 and 28.2.
  G_TextWithAlign(gc, GetSharedMeasureContext(), x / 100.0, (y + 2970) / 100.0, text.c_str(), nullptr);
}

// Draws a page to PNG (100 dpi) and PDF through one drawing function.
bool WritePage(const std::string& dir, const std::string& name, const std::function<void(GdiDC*)>& draw) {
  // The function draw runs once for the PNG and once for the PDF, so it must give the same page
  // each time and may not use up what it draws from.
  const int dpi = 100;
  // The page is A4 in millimetres, and the casts cut off the fraction: 210 / 25.4 * 100 gives 826
  // pixels and 297 / 25.4 * 100 gives 1169.
  GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
  img.SetMapMode(GDI_MM_LOMETRIC);
  draw(&img);
  std::string png = dir + "/" + name + ".png", pdf = dir + "/" + name + ".pdf";
  if (!img.Save(png.c_str())) return Fail(CannotWrite(png));
  // The PNG is already saved at this point, so a failure of the PDF leaves the PNG in place
  // although the function returns false.
  GdiPdfDC doc(pdf.c_str(), 210, 297, 600);
  if (!doc.Ok()) return Fail(CannotWrite(pdf));
  doc.SetMapMode(GDI_MM_LOMETRIC);
  draw(&doc);
  if (!doc.Finish()) return Fail(CannotWrite(pdf));
  std::printf("wrote %s and %s\n", png.c_str(), pdf.c_str());
  return true;
}

// ---- lines -----------------------------------------------------------------------------

CLineBlock* NewLine(CLayer& layer, int x1, int y1, int x2, int y2, uint16_t arrows, G_LINESTYLE pen) {
  // The layer receives the raw pointer, and callers go on setting fields through the returned one
  // while the block is already in the layer, as the head sizes and the anchors in LinesPage do.
  auto* l = new CLineBlock();
  l->SetRect(x1, y1, x2, y2);
  l->m_arrows = arrows;
  l->m_pen = pen;
  l->SetSelected(0);
  layer.AddBlock(l);
  return l;
}

// Flags and limits go in before AutoScale, which works from them. The lower limit must be above
// zero, because a logarithmic axis has no place for zero or negative values.
void SetLogY(CLayer& l, double lo, double hi) {
  CAxisData* y = l.AxisData(1);
  y->range.flags = AXIS_LOG;
  y->range.minimum = y->range.tickMinimum = lo;
  y->range.maximum = y->range.tickMaximum = hi;
  y->AutoScale();
  // The x axis gets its step by hand, 2 over 0 to 10, so its ticks are computed with CalcTicks and
  // no scaling is chosen for it.
  CAxisData* x = l.AxisData(0);
  x->range.minimum = x->range.tickMinimum = 0;
  x->range.maximum = x->range.tickMaximum = 10;
  x->range.step = 2;
  x->CalcTicks();
}

bool LinesPage(const std::string& dir) {
  CDocPage page;
  CLayer sheet;
  sheet.SetPage(&page);
  // The sheet is A4 in units of 0.1 mm. Top is the smaller number here, and since y grows upwards
  // on paper, the member called bottom is the upper edge; labels placed at bottom plus something
  // therefore stand above a block.
  sheet.SetRect({0, -2970, 2100, 0});
  sheet.xAxisPos = sheet.yAxisPos = 0;
  // Arrows in eight directions from one centre, alternating which ends carry
  // heads, in three colours.
  const int cx = 550, cy = -700;
  for (int k = 0; k < 8; ++k) {
    // Steps of 45 degrees on a radius of 4 cm: k = 1 gives 400 * 0.7071, rounded to 283, so that
    // line ends at (833, -417).
    double a = k * M_PI / 4;
    int x = cx + int(std::lround(400 * std::cos(a))), y = cy + int(std::lround(400 * std::sin(a)));
    // The values cycle 2, 3, 1 with k, so 0, 3 and 6 get 2, then 1, 4 and 7 get 3, then 2 and 5
    // get 1. The value 3 is both bits together, a head at each end.
    uint16_t arrows = uint16_t(k % 3 == 0 ? 2 : k % 3 == 1 ? 3 : 1);
    NewLine(sheet, cx, cy, x, y, arrows, {0, 4 + k, k % 2 ? 0x0000C0u : 0x006000u});
  }
  // Dashed lines with solid heads, and the head sizes.
  for (int s = 1; s <= 4; ++s) {
    // The loop counter serves as the pen's style too, so each line has another dash pattern. The
    // heads grow with it: length 60 and width 35 for s = 1, up to 120 and 80 for s = 4.
    CLineBlock* l = NewLine(sheet, 1150, -350 - 150 * s, 1950, -350 - 150 * s, 3, {s, 6, 0x800000u});
    l->m_arrowLength = 40 + 20 * s;
    l->m_arrowWidth = 20 + 15 * s;
  }
  // A zero-length line and a short one (arrows larger than the line).
  NewLine(sheet, 1200, -1300, 1200, -1300, 3, {0, 5, 0});
  NewLine(sheet, 1500, -1300, 1530, -1300, 3, {0, 5, 0});
  // The same anchored line in two diagrams whose log y axes differ: it
  // follows the data, not the paper.
  CLayer d1, d2;
  for (CLayer* d : {&d1, &d2}) d->SetPage(&page);
  d1.SetRect({250, -2600, 950, -1750});
  d2.SetRect({1250, -2600, 1950, -1750});
  SetLogY(d1, 1, 1000);
  SetLogY(d2, 1, 100000);
  std::vector<CLineBlock*> anchored;
  for (CLayer* d : {&d1, &d2}) {
    // The rectangle 0, 0, 1, 1 is a placeholder. The position comes from the world coordinates set
    // next, which take effect through BLOCK_ANCHORED and the WorldToLogical call in draw.
    CLineBlock* l = NewLine(*d, 0, 0, 1, 1, 2, {0, 6, 0x0000FFu});
    l->m_worldX = 2;
    // On a log axis from 1 to 1000 the value 10 lies at 1/3 of the height and 500 at about 0.90;
    // from 1 to 100000 they lie at 1/5 and about 0.54. The second line must therefore come out
    // flatter and lower.
    l->m_worldY = 10;
    l->m_endX = 8;
    l->m_endY = 500;
    l->m_state |= BLOCK_ANCHORED;
    anchored.push_back(l);
  }
  auto draw = [&](GdiDC* dc) {
    // The sheet's graphics stay set up while each diagram sets up and releases its own, because
    // the labels use the sheet's handle; the sheet is released last.
    HANDL gc = sheet.SetupGraphics(dc);
    sheet.Draw(dc);
    Label(gc, 150, -150, "Arrows in eight directions; dashed lines keep solid heads");
    Label(gc, 1150, -1400, "zero length, and 3 mm long");
    Label(gc, 250, -1650, "anchored (2, 10) to (8, 500), y 1 ... 1000 (log)");
    Label(gc, 1250, -1650, "the same anchors, y 1 ... 100000 (log)");
    for (CLayer* d : {&d1, &d2}) {
      HANDL g = d->SetupGraphics(dc);
      GdiRect r = d->GetRect();
      BLOCKSTYLE frame;
      frame.styleFlags = 2;
      DrawFrameRect(dc, g, r.left, r.top, r.right, r.bottom, frame);
      // The anchors are turned into paper positions after the diagram's graphics are set up and
      // before it is drawn. This is repeated for each output, as draw runs once per format.
      for (CBlock* b : d->Blocks()) b->WorldToLogical();
      d->Draw(dc);
      d->ReleaseGraphics();
    }
    sheet.ReleaseGraphics();
  };
  bool ok = WritePage(dir, "blocks-lines", draw);
  for (CLayer* d : {&d1, &d2}) d->SetPage(nullptr);
  return ok;
}

// ---- rectangles and polygons --------------------------------------------------------------

bool RectsPage(const std::string& dir) {
  CDocPage page;
  CLayer sheet;
  sheet.SetPage(&page);
  sheet.SetRect({0, -2970, 2100, 0});
  sheet.xAxisPos = sheet.yAxisPos = 0;
  struct Case {
    const char* label;
    uint32_t flags;
  };
  // The numbers in the labels are flag bits that add up: 0x0E is 8 + 4 + 2, shadow with fill and
  // border. The order matters as well, since the loop below gives the dashed pen to index 11, the
  // last entry; an entry added before it moves that index.
  static const Case cases[] = {
      {"border (2)", 0x02},          {"fill (4)", 0x04},
      {"fill + border", 0x06},       {"gradient (1 + 4) + border", 0x07},
      {"shadow (8) + fill + border", 0x0E}, {"rounded (16) + fill + border", 0x16},
      {"rounded + fill, no border", 0x14}, {"rounded gradient + shadow", 0x1F},
      {"mm grid (32) + border", 0x22}, {"own grid (64), 5 x 3 mm", 0x42},
      {"own grid + fine (128)", 0xC2}, {"dashed border", 0x06},
  };
  std::vector<std::string> labels;
  int i = 0;
  for (const Case& c : cases) {
    auto* r = new CRectBlock();
    // Three columns 65 mm apart and rows 52 mm apart: i = 4 is column 1, row 1, so its rectangle
    // starts at left 800, top -1170 and is 550 by 400.
    int col = i % 3, row = i / 3;
    int left = 150 + col * 650, top = -650 - row * 520;
    r->SetRect(left, top, left + 550, top + 400);
    r->m_style.styleFlags = c.flags;
    r->m_style.fillColor = 0xA0E0F0;
    r->m_style.gradientStart = 0xFFFFFF;
    r->m_style.gradientEnd = 0xC06020;
    r->m_style.pen = {i == 11 ? 1 : 0, i == 11 ? 6 : 4, 0x303030};
    // For a grid of its own (0x40, set in 0x42 and 0xC2) the style has no separate spacing fields:
    // cornerSize and shadowOffset carry the 5 x 3 mm that the label names. A thinner pen keeps the
    // grid lines apart.
    if (c.flags & 0x40) {
      r->m_style.cornerSize = 5;
      r->m_style.shadowOffset = 3;
      r->m_style.pen.width = 2;
    }
    r->SetSelected(0);
    sheet.AddBlock(r);
    labels.push_back(c.label);
    ++i;
  }
  auto draw = [&](GdiDC* dc) {
    HANDL gc = sheet.SetupGraphics(dc);
    sheet.Draw(dc);
    int k = 0;
    // The block list holds the newest block first, while labels are in the order of creation.
    // Walking the list backwards brings both into step, so k = 0 is the first case.
    for (auto it = sheet.Blocks().rbegin(); it != sheet.Blocks().rend(); ++it, ++k) {
      GdiRectL r = (*it)->GetRect();
      Label(gc, r.left, r.bottom + 40, labels[size_t(k)]);
    }
    // Polygons with the same styles: no gradient, the third colour instead.
    struct Poly {
      const char* label;
      uint32_t flags;
    } polys[] = {{"polygon: fill + border", 0x06}, {"gradient style: third colour", 0x07},
                 {"shadow + fill + border", 0x0E}};
    // The polygons are drawn straight onto the page and are no blocks of the sheet, so the label
    // loop above does not meet them. Their labels stand at y = -2320, below the last row of
    // rectangles, which ends at -2210.
    for (int p = 0; p < 3; ++p) {
      int x = 150 + p * 650, y = -2800;
      GdiPoint pts[5] = {{x, y}, {x + 500, y}, {x + 550, y + 250}, {x + 250, y + 400}, {x + 20, y + 250}};
      BLOCKSTYLE s;
      s.styleFlags = polys[p].flags;
      s.fillColor = 0xA0E0F0;
      s.gradientEnd = 0xC06020;
      s.pen = {0, 4, 0x303030};
      DrawFramePolygon(dc, gc, pts, 5, s);
      Label(gc, x, y + 480, polys[p].label);
    }
    Label(gc, 150, -150, "Rectangle style flags (grids of 1 mm lines only on paper and in metafiles)");
    sheet.ReleaseGraphics();
  };
  return WritePage(dir, "blocks-rects", draw);
}

// ---- pictures ---------------------------------------------------------------------------

QImage SampleImage(int w, int h, QColor a, QColor b) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The ellipses are painted from the largest to the smallest, so each covers the middle of the
  // one before and rings remain. For a width of 200 the horizontal radius falls from about 94 to
  // about 12; the outermost has colour b.
  for (int k = 0; k < 8; ++k) {
    p.setBrush(k % 2 ? a : b);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), w * (8 - k) / 17.0, h * (8 - k) / 17.0);
  }
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(1, 1, w - 3, h - 3);
  return img;
}

bool SaveBytes(const std::string& path, const std::string& bytes) {
  // On failure the call hands over an error object, which has to be freed here. Its text is
  // dropped, and the message comes from CannotWrite like those for the other outputs.
  x_error* e = nullptr;
  if (x_file_write_atomic(path.c_str(), bytes.data(), bytes.size(), &e)) return true;
  x_error_free(e);
  return Fail(CannotWrite(path));
}

std::string Encoded(const QImage& img, const char* format) {
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  // The size is passed along because image data contains zero bytes, at which a conversion from a
  // plain C string would stop.
  return std::string(b.constData(), size_t(b.size()));
}

// A GIF of the image (Qt reads GIF but does not write it): the colours
// reduced to a palette of 256, the pixels as 9-bit codes with a clear code
// every 254 pixels, so that the code width never grows.
std::string GifBytes(const QImage& src) {
  QImage img = src.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  QList<QRgb> table = img.colorTable();
  // The header below promises 256 colours and readers skip that many entries, so a shorter table
  // is filled up with black.
  table.resize(256, qRgb(0, 0, 0));
  std::string g = "GIF89a";
  // GIF numbers are stored low byte first: a width of 200 becomes C8 00.
  auto put16 = [&](uint16_t v) { g.append({char(v), char(v >> 8)}); };
  put16(uint16_t(img.width()));
  put16(uint16_t(img.height()));
  g.push_back(char(0xF7));  // global table of 256 colours
  g.push_back(0);
  g.push_back(0);
  for (QRgb c : table) g.append({char(qRed(c)), char(qGreen(c)), char(qBlue(c))});
  g.push_back(',');
  put16(0);
  put16(0);
  put16(uint16_t(img.width()));
  put16(uint16_t(img.height()));
  g.push_back(0);
  // With 8 here, codes 0 to 255 are the pixels' palette indexes, 256 is the clear code and 257 the
  // end code, and codes start out 9 bits wide. The calls of code() below depend on these values.
  g.push_back(8);  // minimum code size
  std::string data;
  uint32_t acc = 0;
  int bits = 0;
  // Packs codes from the lowest bit up and carries the rest over. Code 256 yields the byte 00 and
  // leaves one bit set; code 5 then makes 5 * 2 + 1 = 11, so the byte 0B follows with two bits
  // left over.
  auto code = [&](uint32_t c) {
    acc |= c << bits;
    bits += 9;
    while (bits >= 8) {
      data.push_back(char(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  int run = 0;
  code(256);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // A reader adds one table entry for each code after the first since a clear, starting at
      // 258. After 254 pixels it has reached entry 510; a longer run would fill the table to 512
      // and make the reader expect 10-bit codes.
      if (run == 254) {
        code(256);
        run = 0;
      }
      code(img.constScanLine(y)[x]);
      ++run;
    }
  code(257);
  // Up to 7 bits can be left after the end code; they go out as a last byte filled up with zeros.
  if (bits) data.push_back(char(acc & 0xFF));
  // Image data is cut into blocks of at most 255 bytes, each led by its length: 600 bytes become
  // blocks of 255, 255 and 90. The zero pushed after the loop is the empty block that ends the
  // data.
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    g.push_back(char(n));
    g.append(data, at, n);
  }
  g.push_back(0);
  g.push_back(';');
  return g;
}

std::string Gzip(const std::string& in) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The single deflate call can finish the stream only when all of the output fits, so the buffer
  // has the size of zlib's upper bound. The bound depends on the settings, which is why it is
  // asked for after deflateInit2.
  std::string out(deflateBound(&z, uLong(in.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  // The buffer is cut to the bytes really produced, and total_out is read before deflateEnd gives
  // up the stream.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A small vector drawing: a frame, a filled triangle, a circle and a text.
void VectorDrawing(GdiDC& dc) {
  // The drawing fills a box of 1000 by 600 units. MakeSamples states the same box in the WMF
  // header and in the size of the EMF, so a change here has to be made there too.
  dc.SelectPen(GdiPen{GDI_PS_SOLID, 8, 0x000080});
  dc.SelectBrush(GdiBrush{GDI_BS_SOLID, 0xE0F0FF, 0});
  dc.Rectangle(0, 0, 1000, 600);
  GdiPoint tri[3] = {{100, 500}, {450, 100}, {800, 500}};
  dc.SelectBrush(GdiBrush{GDI_BS_SOLID, 0x30A030, 0});
  dc.Polygon(tri, 3);
  dc.SelectBrush(GdiBrush{GDI_BS_SOLID, 0x2020E0, 0});
  dc.Ellipse(650, 150, 950, 450);
  GdiFont f;
  f.height = -90;
  dc.SelectFont(f);
  dc.SetBkMode(GDI_TRANSPARENT);
  dc.SetTextColor(0x800000);
  dc.TextOut(60, 40, "Vector", -1);
}

// Writes the sample files of every format into dir; names by label.
bool MakeSamples(const std::string& dir, std::vector<std::pair<std::string, std::string>>* files) {
  QImage a = SampleImage(200, 120, QColor(240, 160, 40), QColor(40, 90, 200));
  // Encoded once and used twice, as the PNG file and as the content of the gzip file, so both
  // samples show the same picture.
  const std::string png = Encoded(a, "PNG");
  struct F {
    const char* label;
    std::string name, bytes;
  };
  std::vector<F> list = {{"PNG", "sample.png", png},
                         {"JPEG", "sample.jpg", Encoded(SampleImage(200, 120, QColor(200, 40, 40), QColor(250, 230, 90)), "JPEG")},
                         {"GIF", "sample.gif", GifBytes(SampleImage(120, 120, QColor(20, 160, 20), QColor(240, 240, 240)))},
                         {"BMP", "sample.bmp", Encoded(SampleImage(160, 100, QColor(120, 40, 160), QColor(200, 220, 255)), "BMP")},
                         {"gzip (PNG)", "sample.png.gz", Gzip(png)}};
  GdiRecordDC rec;
  VectorDrawing(rec);
  std::string wmf;
  RecordingToWmf(rec, &wmf);
  // A placeable header: the box 0..1000 x 0..600 at 1000 units per inch.
  std::string head;
  auto put16 = [&](uint16_t v) { head.append({char(v), char(v >> 8)}); };
  // Eleven 16-bit words, low byte first, make the 22 bytes of the header. The long first value is
  // therefore written as two words with the lower half in front, and the last word is left zero as
  // the place of the checksum.
  put16(0xCDD7);
  put16(0x9AC6);
  put16(0);
  put16(0);
  put16(0);
  put16(1000);
  put16(600);
  put16(1000);
  put16(0);
  put16(0);
  put16(0);
  // Runs after the other words are in place, since the checksum covers them; a word changed later
  // would no longer match it.
  ComputePlaceableMetafileChecksum(reinterpret_cast<uint8_t*>(head.data()));
  list.push_back({"WMF", "sample.wmf", head + wmf});
  // A file is added to the result after it has been written. A failure stops here and leaves the
  // samples saved so far on disk.
  for (const F& f : list) {
    if (!SaveBytes(dir + "/" + f.name, f.bytes)) return false;
    files->push_back({f.label, f.name});
  }
  GdiRecordDC emf(1000, 600, 254);  // 10 units per mm
  VectorDrawing(emf);
  if (!emf.WriteEmf((dir + "/sample.emf").c_str())) return Fail(CannotWrite(dir + "/sample.emf"));
  files->push_back({"EMF", "sample.emf"});
  // No file is written under this name. The entry makes PicturesPage show how a block looks whose
  // picture could not be read.
  files->push_back({"not found", "missing.png"});
  return true;
}

bool PicturesPage(const std::string& dir) {
  std::string samples = dir + "/pictures";
  std::error_code ec;
  std::filesystem::create_directories(samples, ec);
  if (ec) return Fail("cannot make " + samples + ": " + ec.message());
  std::vector<std::pair<std::string, std::string>> files;
  if (!MakeSamples(samples, &files)) return false;
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  // The blocks get bare names such as sample.png, so the document's path is put into the samples
  // folder. The file page.zdx itself is not written.
  doc.SetPathName(samples + "/page.zdx");
  CLayer sheet;
  sheet.SetPage(&page);
  sheet.SetRect({0, -2970, 2100, 0});
  sheet.xAxisPos = sheet.yAxisPos = 0;
  int i = 0;
  for (const auto& f : files) {
    auto* b = new CMetaBlock(&doc);
    sheet.AddBlock(b);
    b->m_fileName = f.second;
    int ok = b->ReadImage(f.second, 1);
    int col = i % 3, row = i / 3;
    int left = 150 + col * 650, top = -850 - row * 700;
    // Each picture in a 5.5 x 4 cm box, its proportions kept.
    double w = b->m_naturalW ? b->m_naturalW : 1, h = b->m_naturalH ? b->m_naturalH : 1;
    double s = std::min(550 / (w * 0.1), 400 / (h * 0.1));
    // A picture that was not read gets the full box: 5500 and 4000 times 0.1 are 550 and 400 with
    // a scale of 1.
    if (!ok) w = 5500, h = 4000, s = 1;
    b->SetRect(left, top, left + int(w * 0.1 * s), top + int(h * 0.1 * s));
    b->m_style.styleFlags = 0x02;
    b->m_style.pen = {0, 2, 0x808080};
    // The label travels with the block as its name and is read back in draw, so no second list has
    // to be kept in step with the block order.
    b->SetName(f.first.c_str());
    b->SetSelected(0);
    ++i;
  }
  auto draw = [&](GdiDC* dc) {
    HANDL gc = sheet.SetupGraphics(dc);
    sheet.Draw(dc);
    for (CBlock* b : sheet.Blocks()) {
      GdiRectL r = b->GetRect();
      Label(gc, r.left, r.bottom + 40, b->GetName());
    }
    Label(gc, 150, -150, "Pictures read from files of each format, sized from the picture");
    sheet.ReleaseGraphics();
  };
  bool ok = WritePage(dir, "blocks-pictures", draw);
  return ok;
}

// ---- groups ------------------------------------------------------------------------------

// A group of a line, a rectangle, an ellipse and a picture, resized by each
// of its eight handles in turn (each drag outward by 1 cm), then flipped,
// then nested in a second group with a rectangle and shrunk: one PNG a step.
int GroupPagesImpl(const std::string& dir) {
  std::string samples = dir + "/pictures";
  std::error_code ec;
  std::filesystem::create_directories(samples, ec);
  std::vector<std::pair<std::string, std::string>> files;
  if (!MakeSamples(samples, &files)) return 1;
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  doc.SetPathName(samples + "/page.zdx");
  CLayer sheet;
  sheet.SetPage(&page);
  sheet.SetRect({0, -2970, 2100, 0});
  sheet.xAxisPos = sheet.yAxisPos = 0;
  CBlockList& list = sheet.GetBlockList();
  // GroupSelection collects the blocks marked with BLOCK_SELECTED. The bit is set directly, after
  // SetSelected(0) and after the block has joined the sheet; the picture further down goes through
  // the same steps by hand.
  auto add = [&](CBlock* b) {
    b->SetSelected(0);
    sheet.AddBlock(b);
    b->m_state |= BLOCK_SELECTED;
  };
  auto* r = new CRectBlock();
  r->SetRect(600, -1300, 1200, -900);
  r->m_style.styleFlags = 0x0E;
  r->m_style.fillColor = 0xA0E0F0;
  add(r);
  auto* e = new CElipBlock();
  e->SetRect(700, -1250, 1000, -1000);
  e->m_style.styleFlags = 0x06;
  e->m_style.fillColor = 0x60A0F0;
  add(e);
  auto* l = new CLineBlock();
  l->SetRect(650, -950, 1150, -1250);
  l->m_arrows = 2;
  l->m_pen = {0, 6, 0x0000C0};
  add(l);
  auto* table = new CTableBlock();
  // The cells at index 1 used below need a second row and a second column.
  table->InsertRow(1);
  table->InsertColumn(1);
  table->At(0, 0).text = "table";
  table->At(1, 1).text = "3.14159";
  // Cells refer to formats and brushes by a 16-bit index into the table's own lists. With this
  // format the text 3.14159 is shown as 3.14.
  table->At(1, 1).format = uint16_t(table->FindOrAddFormat({TABLE_FORMAT_NUMBER, "%.2f"}));
  table->At(0, 1).brush = uint16_t(table->FindOrAddBrush(0xC0FFC0));
  for (auto& w : table->m_widths) w = 110;
  for (auto& h : table->m_heights) h = 50;
  // The rectangle is given without a width; RecalcLayout follows once the column widths and row
  // heights are set, so the layout comes from them.
  table->SetRect(620, -1290, 620, -1190);
  table->RecalcLayout();
  add(table);
  auto* pic = new CMetaBlock(&doc);
  sheet.AddBlock(pic);
  if (std::string name; PictureName(samples + "/sample.png", &name)) pic->ReadImage(name, 1);
  pic->SetRect(1000, -1000, 1150, -910);
  pic->m_style.styleFlags = 0;
  pic->SetSelected(0);
  pic->m_state |= BLOCK_SELECTED;
  if (!GroupSelection(list, nullptr)) return Fail("cannot group"), 1;
  // Grouping puts the new group at the front of the sheet's list. The drags below all work on this
  // one group, so each starts from the result of the one before.
  auto* g = dynamic_cast<CLinkBlock*>(sheet.Blocks().front());
  int step = 0;
  // Numbers the files by the order of the calls: the twelve steps of a full run give groups-00.png
  // to groups-11.png, and a step put in between renumbers those after it. The name starts with a
  // slash to join it to dir, which name + 1 skips when printing.
  auto shot = [&](const std::string& what) {
    char name[64];
    std::snprintf(name, sizeof name, "/groups-%02d.png", step++);
    const int dpi = 60;
    GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
    img.SetMapMode(GDI_MM_LOMETRIC);
    HANDL gc = sheet.SetupGraphics(&img);
    sheet.Draw(&img);
    for (CBlock* b : sheet.Blocks()) {
      GdiRectL rc = b->GetRect();
      BLOCKSTYLE frame;
      frame.styleFlags = 2;
      frame.pen = {2, 1, 0x808080};
      DrawFrameRect(&img, gc, rc.left, rc.top, rc.right, rc.bottom, frame);
    }
    Label(gc, 100, -100, what);
    sheet.ReleaseGraphics();
    if (!img.Save((dir + name).c_str())) return Fail(CannotWrite(dir + name));
    std::printf("%s %s\n", name + 1, what.c_str());
    return true;
  };
  if (!shot("grouped: line, rectangle, ellipse, table, picture")) return 1;
  // Each handle dragged outward by 1 cm (handles 1 to 8 as the block base
  // numbers them).
  for (int h = 1; h <= 8; ++h) {
    // Read anew for each handle, because the drag before has changed the rectangle and the next
    // must start exactly on a handle.
    GdiRectL rc = g->GetRect();
    int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    // Handles 1 to 3 run along the top edge from left to right and 5 to 7 along the bottom edge; 4
    // is the middle of the right side and 8 the middle of the left.
    GdiPoint p = h == 1 ? GdiPoint{rc.left, rc.top} : h == 2 ? GdiPoint{cx, rc.top}
               : h == 3 ? GdiPoint{rc.right, rc.top} : h == 4 ? GdiPoint{rc.right, cy}
               : h == 5 ? GdiPoint{rc.left, rc.bottom} : h == 6 ? GdiPoint{cx, rc.bottom}
               : h == 7 ? GdiPoint{rc.right, rc.bottom} : GdiPoint{rc.left, cy};
    // Outward means away from the centre: handle 5, left and bottom, moves by (-100, 100). A
    // handle in the middle of an edge moves along one axis, and the flags below say which: handle
    // 4 has dy = 0 and gets TRACK_HORIZONTAL.
    int dx = (h == 1 || h == 5 || h == 8) ? -100 : (h == 2 || h == 6) ? 0 : 100;
    int dy = (h == 1 || h == 2 || h == 3) ? -100 : (h == 4 || h == 8) ? 0 : 100;
    int flags = TRACK_RESIZE | (dy == 0 ? TRACK_HORIZONTAL : 0) | (dx == 0 ? TRACK_VERTICAL : 0);
    // A resize takes these calls in this order: the rectangle at the start is kept as the
    // reference, the handle is chosen, then the drag begins at the handle and ends at the new
    // point. The flip below repeats the sequence.
    g->SaveReferenceRect();
    g->FlipByHandle(h);
    g->BeginTrack(nullptr, p.x, p.y, flags);
    g->EndTrack(nullptr, nullptr, p.x + dx, p.y + dy, flags);
    if (!shot("handle " + std::to_string(h) + " dragged 1 cm outward")) return 1;
  }
  // Flipped: the left edge dragged past the right one, by half the width.
  {
    GdiRectL rc = g->GetRect();
    const int cy = (rc.top + rc.bottom) / 2, flags = TRACK_RESIZE | TRACK_HORIZONTAL;
    g->SaveReferenceRect();
    g->FlipByHandle(8);
    g->BeginTrack(nullptr, rc.left, cy, flags);
    // For a group from 600 to 1200 the left edge is released at 1500. The old right edge stays, so
    // the mirrored group spans 1200 to 1500, half its former width.
    g->EndTrack(nullptr, nullptr, rc.right + (rc.right - rc.left) / 2, cy, flags);
    if (!shot("flipped: the left edge dragged past the right one")) return 1;
  }
  // Nested: the group and a new rectangle in a second group, shrunk to half.
  auto* r2 = new CRectBlock();
  r2->SetRect(300, -2200, 1800, -1700);
  r2->m_style.styleFlags = 0x07;
  r2->m_style.gradientStart = 0xFFFFFF;
  r2->m_style.gradientEnd = 0x40A040;
  // Marks the first group, the one block now in the sheet, so that it is grouped along with r2,
  // which add marks itself.
  for (CBlock* b : sheet.Blocks()) b->m_state |= BLOCK_SELECTED;
  add(r2);
  if (!GroupSelection(list, nullptr)) return Fail("cannot group"), 1;
  auto* outer = dynamic_cast<CLinkBlock*>(sheet.Blocks().front());
  if (!shot("nested in a second group with a rectangle")) return 1;
  GdiRectL o = outer->GetRect();
  outer->SaveReferenceRect();
  // Members and group are set separately: FitMembers places the contents and SetRect the group's
  // own rectangle. Both must get the same values, computed from the old rectangle in o; the left
  // and top edges stay where they are.
  outer->FitMembers({o.left, o.top, o.left + (o.right - o.left) / 2, o.top + (o.bottom - o.top) / 2});
  outer->SetRect(o.left, o.top, o.left + (o.right - o.left) / 2, o.top + (o.bottom - o.top) / 2);
  if (!shot("the outer group at half size")) return 1;
  // The page is declared before the sheet and so outlives it. The undo steps are dropped while the
  // sheet's blocks still exist.
  page.GetUndoStack().Clear();
  return 0;
}

}  // namespace

int GroupPages(const std::string& dir) { return GroupPagesImpl(dir); }

int BlockPages(const std::string& dir) {
  // Stops at the first page that fails, which has printed its own message; pages written before it
  // stay on disk.
  if (!LinesPage(dir) || !RectsPage(dir) || !PicturesPage(dir)) return 1;
  return 0;
}

// ---- pictures kept in a compound file ----------------------------------------------------------

namespace {

// Exit status 2 marks a wrong command line, apart from the 1 that stands for a failure while
// working.
int PictureUsage() {
  std::fprintf(stderr,
               "usage: kvpage picture FILE.zdx IMAGE... --mode 1|2|3\n"
               "       kvpage picture-draw FILE.zdx OUT.png\n");
  return 2;
}

// The page stream kvpage writes and reads back: record 281 with the picture
// counter, then the page's block list (no diagrams, no page settings).
const char* const kPageStream = "Page 1";

bool DrawList(CLayer& sheet, const std::string& out) {
  const int dpi = 100;
  GdiImageDC img(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi), dpi);
  img.SetMapMode(GDI_MM_LOMETRIC);
  sheet.Draw(&img);
  // Released while img still exists, since the sheet's graphics were set up for it.
  sheet.ReleaseGraphics();
  return img.Save(out.c_str());
}

int SavePictures(const std::string& file, const std::vector<std::string>& images, int mode) {
  if (!TargetProblem(file).empty()) return Fail(CannotWrite(file)), 1;
  // Every picture is read before the file is made: a picture that cannot be
  // read refuses the command and leaves an existing document as it was.
  CZdxDoc doc;
  CDocPage page;
  page.SetDocument(&doc);
  doc.SetPathName(std::filesystem::absolute(file).string());
  CLayer sheet;
  sheet.SetPage(&page);
  sheet.SetRect({0, -2970, 2100, 0});
  sheet.xAxisPos = sheet.yAxisPos = 0;
  // The loop goes on after a bad picture and remembers it in status, so one run reports every bad
  // name before the command is refused.
  int top = -100, status = 0;
  for (const std::string& name : images) {
    if (const std::string why = NotAnInputFile(name); !why.empty()) {
      std::fprintf(stderr, "kvpage: %s\n", why.c_str());
      status = 1;
      continue;
    }
    // Opened once just to learn the system's reason when it cannot be read; the later message from
    // ReadImage then means that the content is no known picture.
    if (std::FILE* in = std::fopen(name.c_str(), "rb")) {
      std::fclose(in);
    } else {
      std::fprintf(stderr, "kvpage: %s: %s\n", name.c_str(), x_reason(errno));
      status = 1;
      continue;
    }
    std::string kept;
    if (!PictureName(std::filesystem::absolute(name).string(), &kept)) {
      std::fprintf(stderr, "kvpage: %s: the name holds a character a script cannot hold\n", name.c_str());
      status = 1;
      continue;
    }
    auto* b = new CMetaBlock(&doc);
    sheet.AddBlock(b);
    b->m_fileName = kept;
    b->m_mode = uint16_t(mode);
    b->m_style.styleFlags = 0;
    if (!b->ReadImage(b->m_fileName, 1)) {
      std::fprintf(stderr, "kvpage: %s is no picture this program reads\n", name.c_str());
      status = 1;
      b->SetRect(100, top - 400, 1000, top);
    }
    // One below the other, 1 cm apart.
    GdiRectL r = b->GetRect();
    // A picture 300 units high in first place takes -400 to -100, and top moves to -500, which
    // leaves the 1 cm gap. Left and right stay as reading the picture set them.
    int h = r.bottom - r.top;
    b->SetRect(r.left, top - h, r.right, top);
    top -= h + 100;
    b->SetSelected(0);
  }
  if (status) return status;
  stg::StoragePtr root;
  // The file is opened as a transaction: what is stored under root takes effect with the commit at
  // the end.
  stg::Result rc = stg::create_file(file, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE |
                                              stg::STGM_TRANSACTED, 512, &root);
  if (!stg::succeeded(rc)) return Fail(file + ": " + stg::result_text(rc)), 1;
  // Must come before the list is stored, as the blocks work with the document at that time.
  doc.SetRootStorage(root);
  fc::COleStreamFile f;
  if (!f.CreateStream(*root, kPageStream, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE))
    return Fail("cannot make the page stream"), 1;
  try {
    fc::CArchive ar(&f, fc::CArchive::store);
    // The list first: the blocks draw their stream numbers while storing.
    fc::CMemFile mem;
    {
      fc::CArchive body(&mem, fc::CArchive::store);
      sheet.GetBlockList().NewSerialize(body);
      body.Close();
    }
    fc::WriteRecordHeader(ar, 281, 4);
    // Read after the list has been stored, so the counter includes the numbers drawn meanwhile.
    // The 4 in the record header is the size of this value, and DrawPictures expects the same
    // header.
    ar << int32_t(doc.ObjectCounter());
    std::vector<uint8_t> bytes = mem.Detach();
    ar.Write(bytes.data(), bytes.size());
    ar.Close();
  } catch (const fc::CException& e) {
    return Fail(std::string("cannot store the page: ") + e.what()), 1;
  }
  // The archive and then the stream are closed before the commit, so that the page's bytes have
  // reached the storage by then.
  f.Close();
  rc = root->commit();
  if (!stg::succeeded(rc)) return Fail(file + ": " + stg::result_text(rc)), 1;
  std::printf("wrote %s with %zu pictures in mode %d\n", file.c_str(), images.size(), mode);
  return 0;
}

int DrawPictures(const std::string& file, const std::string& out) {
  if (const std::string why = NotAnInputFile(file); !why.empty()) return Fail(why), 1;
  stg::StoragePtr root;
  stg::Result rc = stg::open_file(file, stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &root);
  if (!stg::succeeded(rc)) return Fail(file + ": " + stg::result_text(rc)), 1;
  CZdxDoc doc;
  doc.SetRootStorage(root);
  CDocPage page;
  page.SetDocument(&doc);
  doc.SetPathName(std::filesystem::absolute(file).string());
  CLayer sheet;
  sheet.SetPage(&page);
  sheet.SetRect({0, -2970, 2100, 0});
  sheet.xAxisPos = sheet.yAxisPos = 0;
  fc::COleStreamFile f;
  if (!f.OpenStream(*root, kPageStream, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE))
    return Fail(file + ": no page stream"), 1;
  CZdxDoc* before = GetLoaderDocument();
  // Blocks created while loading find their document through this global setting. The former value
  // is put back on both ways out, after an exception and after success, since doc ends with this
  // function.
  SetLoaderDocument(&doc);
  try {
    fc::CArchive ar(&f, fc::CArchive::load);
    fc::ExpectRecordHeader(ar, 281, 4);
    int32_t counter = 0;
    ar >> counter;
    // Restored before the blocks are read, in the order SavePictures wrote them: the counter, then
    // the list.
    doc.SetObjectCounter(counter);
    sheet.GetBlockList().NewSerialize(ar);
  } catch (const fc::CException& e) {
    SetLoaderDocument(before);
    return Fail(file + ": the page cannot be read: " + e.what()), 1;
  }
  SetLoaderDocument(before);
  // Loading fills the list directly and does not pass through AddBlock, so the blocks are given
  // their layer here, before they load pictures or draw.
  for (CBlock* b : sheet.Blocks()) b->SetOwner(&sheet);
  // A kept picture whose stream cannot be read is damage to the file: no
  // page is drawn with it missing.
  std::string damaged;
  int count = 0;
  for (CBlock* b : sheet.Blocks()) {
    auto* m = dynamic_cast<CMetaBlock*>(b);
    if (!m) continue;
    // Loads every picture now, so that all damaged streams are known and named together before an
    // output file is made.
    m->LoadPicture();
    if (m->DamagedStream().empty()) continue;
    // Builds a quoted list, with a comma before each name but the first: "a", "b".
    damaged += (count++ ? ", \"" : "\"") + m->DamagedStream() + "\"";
  }
  if (count) {
    char text[4096];
    // The wording for one or for several streams is chosen by the count. A list too long for the
    // buffer is cut off by snprintf.
    std::snprintf(text, sizeof text, count == 1 ? x_said("damaged stream %s") : x_said("damaged streams %s"), damaged.c_str());
    return Fail(file + ": " + text), 1;
  }
  bool ok = DrawList(sheet, out);
  if (!ok) return Fail(CannotWrite(out)), 1;
  std::printf("wrote %s\n", out.c_str());
  return 0;
}

}  // namespace

int PictureCommand(int argc, char** argv) {
  // The caller must have made sure that argv[1] exists. Any command other than picture-draw is
  // handled as picture.
  std::string cmd = argv[1];
  if (cmd == "picture-draw") {
    if (argc != 4 || !*argv[2] || !*argv[3]) return PictureUsage();
    return DrawPictures(argv[2], argv[3]);
  }
  std::vector<std::string> images;
  int mode = 0;
  std::string file;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // The option may stand anywhere among the names, and a later one replaces an earlier one. As
    // the last argument, with no value behind it, it is taken as a name.
    if (a == "--mode" && i + 1 < argc) {
      std::string m = argv[++i];
      // An unknown value becomes -1 and a missing option leaves 0, so the single test for mode < 1
      // below refuses both.
      mode = m == "1" ? 1 : m == "2" ? 2 : m == "3" ? 3 : -1;
    } else if (file.empty()) {
      file = a;
    } else {
      images.push_back(a);
    }
  }
  if (mode < 1 || file.empty() || images.empty()) return PictureUsage();
  for (const std::string& s : images)
    if (s.empty()) return PictureUsage();
  return SavePictures(file, images, mode);
}
