// The picture block: decoding and drawing pictures, the picture stream of
// the document, storage, undo and the OBJ_OLEITEM object.
#include "picture_block.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "model/block_factory.h"
#include "model/owner_layer.h"
#include "model/shell_services.h"
#include "duv2a/duv2a.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "lm_sl/ql_extension.h"
#include "metafile_player.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/set_marks.h"
#include "kvstore/script_values.h"
#include "picture_files.h"
#include "xlib/x_ascii.h"
#include "xlib/x_atomic.h"
#include "xlib/x_error.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "zd_doc/zd_doc.h"

FC_IMPLEMENT_SERIAL(CMetaBlock, nullptr, 0)

namespace {

// A stored picture's stream number: the document's object counter, which
// maps share and the document stores, so numbers never repeat across saves.
int32_t NextPictureNumber(CZdxDoc* doc) { return doc ? doc->NextObjectNumber() : 0; }

[[noreturn]] void BadSchema() { throw fc::CArchiveException(fc::CArchiveException::badSchema); }
// An object of another program (an OLE item) follows in the item's own
// archive form, which has no reader here and no length to skip it by.
[[noreturn]] void EmbeddedObject() {
  throw fc::CArchiveException(fc::CArchiveException::badSchema, kEmbeddedObjectReason);
}

// Pixels to 0.01 mm at 3780 pixels per metre.
constexpr double kPixelTo001mm = 26.455026455026456;

// Encodes in memory through a QBuffer. *out is assigned only after a successful save, so a null
// image or a refused format leaves the caller's bytes as they were.
bool Encode(const QImage& img, const char* format, std::string* out) {
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  if (img.isNull() || !img.save(&buf, format)) return false;
  out->assign(b.constData(), size_t(b.size()));
  return true;
}

// The size of an encoded picture from its header alone; false when the
// reader cannot take the bytes.
bool PeekSize(const std::string& bytes, const char* format, int32_t* w, int32_t* h) {
  // fromRawData copies nothing: the QByteArray points into `bytes`, which therefore has to outlive
  // the buffer and the reader, as it does within this function.
  QByteArray b = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
  QBuffer buf(&b);
  buf.open(QIODevice::ReadOnly);
  QImageReader r(&buf, format);
  QSize s = r.size();
  // The outputs are written only past this test. DecodeBytes relies on that: it presets 0 x 0 and
  // ignores the result.
  if (!r.canRead() || !s.isValid() || s.isEmpty()) return false;
  *w = s.width();
  *h = s.height();
  return true;
}

// The returned pointer is never null; bytes that do not decode give a null QImage inside it, so
// callers test isNull(). A null format lets Qt detect the type from the content.
std::unique_ptr<QImage> Decode(const std::string& bytes, const char* format) {
  auto img = std::make_unique<QImage>();
  img->loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), format);
  return img;
}

stg::Storage* RootOf(CZdxDoc* doc) { return doc ? doc->GetRootStorage() : nullptr; }

// The content of a picture stream built in memory: record 303 (tag and
// size in the tagged-field header), magic, format, count, bytes, record 26.
std::string StreamContent(int32_t format, const std::string& bytes) {
  std::string s;
  // Bytes go out low first by shifting, so the content does not depend on the machine's byte
  // order.
  auto put16 = [&](uint16_t v) { s.append({char(v), char(v >> 8)}); };
  auto put32 = [&](uint32_t v) {
    put16(uint16_t(v));
    put16(uint16_t(v >> 16));
  };
  // The 12 added bytes are the three 32-bit words before the picture: magic, format and count.
  const uint32_t size = uint32_t(bytes.size()) + 12;
  s.push_back(char(0xFF));
  put16(303);
  // A size takes one byte, 16 bits or 32 bits, and 0xFF and 0xFFFF serve as escapes to the next
  // wider form. 100 picture bytes make a size of 112 and the single byte 0x70; 300 make 312 and
  // the bytes FF 38 01. 243 make exactly 255, which already needs the 16-bit form because 0xFF
  // alone means "wider".
  if (size < 255) {
    s.push_back(char(size));
  } else if (size < 0xFFFF) {
    s.push_back(char(0xFF));
    put16(uint16_t(size));
  } else {
    s.push_back(char(0xFF));
    put16(0xFFFF);
    put32(size);
  }
  put32(0x1234);
  put32(uint32_t(format));
  put32(uint32_t(bytes.size()));
  s += bytes;
  // The closing record has tag 26 and size 0 in the one-byte form, two bytes in all.
  s.push_back(char(26));
  s.push_back(char(0));
  return s;
}

}  // namespace

// ---- construction ----------------------------------------------------------------

CMetaBlock::CMetaBlock() {
  m_style.styleFlags |= 0x04;
  // A reference is counted for whoever creates the block. It is given up through Release, which
  // deletes the object itself, so a block has to live on the heap.
  AddRef();
  m_handle = objreg_create_handle(OBJ_OLEITEM, this, nullptr);
}

CMetaBlock::CMetaBlock(CZdxDoc* doc) : CMetaBlock() {
  m_doc = doc;
  // A rectangle without area: left equals right and top equals bottom. Set 30 takes such a block
  // as not yet placed and lets the picture's natural size decide.
  SetRect(30, -30, 30, -30);
}

CMetaBlock::~CMetaBlock() = default;

int CMetaBlock::Release() {
  int n = --m_refCount;
  if (n > 0) return n;
  // Only the last reference removes the stored stream, and only for a block marked deleted with a
  // picture in memory. Until then a deleted block's stream can still be read. Document() has to be
  // asked before the delete below.
  if (IsDeleted() && HasPicture() && m_streamNumber >= 0)
    if (stg::Storage* root = RootOf(Document())) root->destroy_element(PictureStreamName(m_streamNumber));
  delete this;
  return 0;
}

// Looks first at the base's document, then at the one given at construction or by LoadFromFile,
// and last at the loader document, which is what a block has while LoadFromFile is still reading
// it. May return null, so callers check.
CZdxDoc* CMetaBlock::Document() const {
  if (CZdxDoc* d = GetDocument()) return d;
  if (m_doc) return m_doc;
  return GetLoaderDocument();
}

bool CMetaBlock::HasPicture() const { return !m_metafile.empty() || m_hasRaster; }

// Forgets the picture in all its in-memory forms. Kind, mode, stream number and file name stay, so
// LoadPicture can try again later.
void CMetaBlock::DropPictures() {
  m_hasRaster = false;
  m_raster.reset();
  m_bitmap.reset();
  m_encoded.clear();
  m_metafile.clear();
}

// Takes over a decoded image, with its encoded bytes if there are any. An empty `encoded` marks
// pixels that no bytes match yet, and SaveImageStream encodes them when it needs them. The size is
// taken before `img` is moved away, and the cached device bitmap is dropped so that the next
// drawing rebuilds it.
void CMetaBlock::SetRaster(std::unique_ptr<QImage> img, std::string encoded) {
  m_hasRaster = true;
  m_pixelW = img ? img->width() : 0;
  m_pixelH = img ? img->height() : 0;
  m_raster = std::move(img);
  m_encoded = std::move(encoded);
  m_bitmap.reset();
  m_metafile.clear();
}

// Takes over encoded bytes without decoding them. m_hasRaster set with a null m_raster means "not
// decoded yet"; Raster() does that on first use, and the pixel size is known meanwhile from w and
// h.
void CMetaBlock::SetRasterBytes(std::string bytes, int32_t w, int32_t h) {
  m_hasRaster = true;
  m_pixelW = w;
  m_pixelH = h;
  m_raster.reset();
  m_bitmap.reset();
  m_encoded = std::move(bytes);
  m_metafile.clear();
}

// Decodes on first use and caches the result. Null means there is no raster at all, while
// undecodable bytes give a null QImage, so callers test both. m_streamFormat has to match
// m_encoded by now, since it picks the JPEG reader.
QImage* CMetaBlock::Raster() {
  if (!m_hasRaster) return nullptr;
  if (!m_raster) m_raster = Decode(m_encoded, m_streamFormat == PICTURE_STREAM_JPEG ? "JPEG" : nullptr);
  return m_raster.get();
}

void CMetaBlock::UnloadPicture() {
  // The decoded forms can be rebuilt from m_encoded. If that is empty, m_hasRaster has to fall as
  // well: otherwise Raster() would decode an empty string and LoadPicture would take the picture
  // as present.
  m_raster.reset();
  m_bitmap.reset();
  // Without kept bytes the picture comes back from its file or stream.
  if (m_encoded.empty()) m_hasRaster = false;
}

// Returns a reference to the cached member, which is null when there is no raster or it does not
// decode. The replacing and unloading methods reset that member, so a caller that needs the bitmap
// for longer copies the shared pointer.
const GdiBitmapPtr& CMetaBlock::Bitmap() {
  if (m_bitmap) return m_bitmap;
  QImage* raster = Raster();
  if (!raster || raster->isNull()) return m_bitmap;
  // ARGB32 gives four bytes per pixel, which the row copy below counts on. Rows are copied one at
  // a time because the target is packed tightly while QImage decides its own line length.
  QImage img = raster->convertToFormat(QImage::Format_ARGB32);
  auto b = std::make_shared<GdiBitmap>();
  b->width = img.width();
  b->height = img.height();
  // Both factors are widened first, so that the product of a large picture's sides is not computed
  // in int.
  b->pixels.resize(size_t(b->width) * size_t(b->height));
  for (int y = 0; y < b->height; ++y)
    std::memcpy(&b->pixels[size_t(y) * size_t(b->width)], img.constScanLine(y), size_t(b->width) * 4);
  m_bitmap = std::move(b);
  return m_bitmap;
}

void CMetaBlock::PictureSizeCm(double* w, double* h) const {
  *w = *h = 0;
  // Pixels count at 37.8 to the centimetre, so 378 pixels give 10 cm. A metafile's size comes in
  // 0.01 mm, so 10000 gives 10 cm as well. With neither at hand both results stay 0.
  if (m_hasRaster) {
    *w = m_pixelW * 0.026455026455026457;
    *h = m_pixelH * 0.026455026455026457;
    return;
  }
  int32_t mw, mh;
  if (!m_metafile.empty() && MetafileSize(m_metafile, &mw, &mh)) {
    *w = mw * 0.001;
    *h = mh * 0.001;
  }
}

// ---- files -----------------------------------------------------------------------

int CMetaBlock::ReadImage(const std::string& name, int sizing, CZdxDoc* doc) {
  // From here on a failure is a real one, so the placeholder in Draw changes from "not loaded yet"
  // to "not found".
  m_unread = false;
  if (!doc) doc = Document();
  // The block keeps its file name as the script gave it; the file system
  // names it in UTF-8, and a name that lost a character names no file.
  const auto system = xtext::to_system_name(xtext::ScriptText::of_bytes(name));
  std::string path;
  if (!system || !FindPictureFile(&path, system->utf8(), doc ? doc->GetPathName() : std::string())) {
    // A file that cannot be found drops the picture shown so far. The later failures, such as an
    // unreadable or unknown file, return 0 and leave it in place.
    DropPictures();
    return 0;
  }
  std::string bytes;
  if (!ReadPictureFile(path, &bytes) || bytes.size() < 2) return 0;
  PictureFormat fmt = SniffPicture(bytes.data(), bytes.size());
  if (fmt == PictureFormat::Gzip) {
    // Inflated in memory: no temporary file beside the picture.
    std::string plain;
    // The inflated bytes are sniffed once more. There is a single level of unpacking: a gzip
    // inside the gzip ends in the default case and returns 0.
    if (!GunzipPicture(bytes, &plain) || plain.size() < 2) return 0;
    bytes = std::move(plain);
    fmt = SniffPicture(bytes.data(), bytes.size());
  }
  // Applies the natural size, in 0.01 mm, when the caller asked for it. Without `sizing` the
  // rectangle, the natural size and m_kind all stay, so a reload does not move the block.
  auto size = [&](int32_t w, int32_t h, uint16_t kind) {
    if (!sizing) return;
    m_naturalW = w;
    m_naturalH = h;
    // Rectangles are in 0.1 mm with y growing upwards, so `bottom` is the larger number and the
    // upper edge on the page. A raster of 800 x 600 pixels measures 21164 x 15873 here and gets
    // left 100, top -1687, right 2216, bottom -100.
    SetRect(100, int(-100 - h * 0.1), int(w * 0.1 + 100), -100);
    m_kind = kind;
  };
  switch (fmt) {
    case PictureFormat::Metafile: {
      if (MetafileKindOf(bytes) == MetafileKind::None) return 0;
      int32_t w = 0, h = 0;
      // The size is read before the bytes are moved into the member. A metafile that states none
      // leaves 0 x 0, and sizing then gives a rectangle without area.
      MetafileSize(bytes, &w, &h);
      m_metafile = std::move(bytes);
      m_streamFormat = PICTURE_STREAM_METAFILE;
      if (sizing) {
        m_hasRaster = false;
        m_raster.reset();
        m_bitmap.reset();
        m_encoded.clear();
      }
      size(w, h, PICTURE_VECTOR);
      return 1;
    }
    case PictureFormat::Gif:
    case PictureFormat::Bmp: {
      // Pictures that are neither JPEG nor PNG are kept as PNG, encoded once.
      auto img = Decode(bytes, nullptr);
      std::string kept;
      if (img->isNull() || !Encode(*img, "PNG", &kept)) return 0;
      m_streamFormat = PICTURE_STREAM_PNG;
      // Has to come before SetRaster, which takes the image away from `img`.
      size(int32_t(img->width() * kPixelTo001mm), int32_t(img->height() * kPixelTo001mm), PICTURE_RASTER);
      SetRaster(std::move(img), std::move(kept));
      return 1;
    }
    case PictureFormat::Png:
    case PictureFormat::Jpeg: {
      // Kept as they are; decoded when first drawn.
      const bool jpeg = fmt == PictureFormat::Jpeg;
      int32_t w = 0, h = 0;
      // Only the reader's first look and the header decide here. Pixel data damaged further on
      // shows when Raster() decodes it.
      if (!PeekSize(bytes, jpeg ? "JPEG" : "PNG", &w, &h)) return 0;
      m_streamFormat = jpeg ? PICTURE_STREAM_JPEG : PICTURE_STREAM_PNG;
      size(int32_t(w * kPixelTo001mm), int32_t(h * kPixelTo001mm), PICTURE_RASTER);
      SetRasterBytes(std::move(bytes), w, h);
      return 1;
    }
    default: return 0;
  }
}

// Takes stored bytes into memory by m_kind, which has to be set before the call. The caller also
// has to store the format in m_streamFormat, because the later decoding in Raster() goes by that
// member and not by this parameter.
int CMetaBlock::DecodeBytes(const std::string& bytes, int32_t format) {
  if (m_kind == PICTURE_RASTER) {
    // Undecodable bytes still give an image (without content) and are kept.
    int32_t w = 0, h = 0;
    PeekSize(bytes, format == PICTURE_STREAM_JPEG ? "JPEG" : "PNG", &w, &h);
    // Bytes that the reader refuses are kept with a size of 0 x 0, so the next save writes them
    // back unchanged instead of losing them.
    SetRasterBytes(bytes, w, h);
    return 1;
  }
  if (m_kind == PICTURE_VECTOR) {
    if (MetafileKindOf(bytes) == MetafileKind::None) return 0;
    m_metafile = bytes;
    return 1;
  }
  return 0;
}

int CMetaBlock::SaveImageStream(stg::Storage* root, int32_t number) {
  if (!root) return 0;
  // The picture has to be in memory before its stream is replaced. For a linked and kept picture
  // LoadPicture itself calls this method; the nesting ends there, because a successful ReadImage
  // has left a picture and the inner LoadPicture returns at once.
  if (m_kind == PICTURE_RASTER) LoadPicture();
  static const std::string kNone;
  const std::string* bytes = &kNone;
  if (m_kind == PICTURE_RASTER) {
    if (!m_hasRaster) return 0;
    // No bytes are at hand after Rotate or Brighten. The result goes into m_encoded, so the pixels
    // are encoded once and later saves reuse it. A failure returns before the old stream is
    // touched.
    if (m_encoded.empty() &&
        !(Raster() && Encode(*Raster(), m_streamFormat == PICTURE_STREAM_JPEG ? "JPEG" : "PNG", &m_encoded)))
      return 0;
    bytes = &m_encoded;
  } else if (m_kind == PICTURE_VECTOR) {
    // A vector picture is not loaded on demand here; if it is not in memory, the stored stream
    // stays as it is.
    if (m_metafile.empty()) return 0;
    bytes = &m_metafile;
  }
  // Encoded before the stream is replaced; written piece by piece.
  return WritePictureStream(*root, number, m_streamFormat, *bytes) ? 1 : 0;
}

int CMetaBlock::LoadImageStream(stg::Storage* root, int32_t number) {
  if (!root) return 0;
  int32_t format = m_streamFormat;
  std::string bytes;
  bool ok = ReadPictureStream(*root, number, &format, &bytes);
  m_streamFormat = format;
  if (!ok) {
    // The document holds the picture in this stream: failing to read it is
    // damage to the document, not a picture file that went missing.
    if (number >= 0 && m_damagedStream.empty()) {
      m_damagedStream = PictureStreamName(number);
      CZdxDoc* doc = Document();
      const std::string file = doc ? doc->GetPathName() : std::string();
      if (file.empty())
        x_log_entry(X_REPORT_ERROR, "Picture", x_said("the kept picture in stream \"%s\" is damaged"),
                    m_damagedStream.c_str());
      else
        x_log_entry(X_REPORT_ERROR, "Picture", x_said("the kept picture in stream \"%s\" of %s is damaged"),
                    m_damagedStream.c_str(), file.c_str());
    }
    return 0;
  }
  // A successful read ends the damaged state, so a later failure is logged anew.
  m_damagedStream.clear();
  return DecodeBytes(bytes, format);
}

// Copies the picture from the stored stream and not from memory, so a turn or a change of
// brightness not yet saved is not in the file.
int CMetaBlock::ExtractImageStream(stg::Storage* root, int32_t number, const std::string& fileName) {
  if (!root || (m_kind != PICTURE_RASTER && m_kind != PICTURE_VECTOR)) return 0;
  int32_t format = m_streamFormat;
  std::string bytes;
  bool ok = ReadPictureStream(*root, number, &format, &bytes);
  m_streamFormat = format;
  if (!ok) return 0;
  x_error* err = nullptr;
  if (!x_file_write_atomic(fileName.c_str(), bytes.data(), bytes.size(), &err)) {
    x_error_free(err);
    return 0;
  }
  return 1;
}

void CMetaBlock::LoadPicture() {
  if (m_kind != PICTURE_VECTOR && m_kind != PICTURE_RASTER) return;
  // A picture in memory is never replaced here, which makes the method cheap to call before each
  // use. A block whose kind is not set yet returns a line earlier, so drawing a newly created one
  // does not open its file.
  if (m_hasRaster || !m_metafile.empty()) return;
  CZdxDoc* doc = Document();
  switch (m_mode) {
    case PICTURE_KEPT:
      LoadImageStream(RootOf(doc), m_streamNumber);
      break;
    case PICTURE_LINKED:
      ReadImage(m_fileName, 0);
      break;
    case PICTURE_LINKED_KEPT:
      // The file comes first and refreshes the stored copy, so a changed file reaches the
      // document. If it cannot be read, the copy in the stream is used.
      if (ReadImage(m_fileName, 0)) {
        if (stg::Storage* root = RootOf(doc)) {
          if (m_streamNumber < 0) m_streamNumber = NextPictureNumber(doc);
          SaveImageStream(root, m_streamNumber);
        }
      } else {
        LoadImageStream(RootOf(doc), m_streamNumber);
      }
      break;
    default: break;
  }
}

// ---- drawing -----------------------------------------------------------------------

void CMetaBlock::DrawFrame(GdiDC* dc, HANDL gc) {
  // Style flag 0x02 switches the frame on. With a `gc` the line is set through G_SetLine, without
  // one through a pen on the device context.
  if (!dc || !(m_style.styleFlags & 0x02)) return;
  if (gc)
    G_SetLine(gc, 0, m_style.pen.width, m_style.pen.color);
  else
    dc->SelectPen(GdiPen{GDI_PS_SOLID, m_style.pen.width, m_style.pen.color});
  GdiRectL r = GetRect();
  dc->MoveTo(r.left, r.bottom);
  dc->LineTo(r.left, r.top);
  dc->LineTo(r.right, r.top);
  dc->LineTo(r.right, r.bottom);
  dc->LineTo(r.left, r.bottom);
}

void CMetaBlock::Draw(GdiDC* dc, HANDL gc) {
  if (!dc) return;
  LoadPicture();
  GdiRectL r = GetRect();
  if (!m_metafile.empty()) {
    // The picture's top-left corner is (left, bottom), since y grows upwards and `bottom` is the
    // upper edge.
    PlayMetafile(m_metafile, dc, r.left, r.bottom, r.right, r.top);
    DrawFrame(dc, gc);
    return;
  }
  if (m_hasRaster) {
    // The height passed, top - bottom, is negative: with top -600 and bottom -100 it is -500,
    // which runs from the upper edge down. A raster that does not decode has no bitmap, and only
    // the frame is drawn.
    if (const GdiBitmapPtr& b = Bitmap())
      dc->StretchBitmap(r.left, r.bottom, r.right - r.left, r.top - r.bottom, b);
    DrawFrame(dc, gc);
    return;
  }
  // No picture: a box with both diagonals and a line of text. This box is drawn whether or not the
  // frame flag is set.
  if (gc)
    G_SetLine(gc, 0, 1, 0);
  else
    dc->SelectPen(GdiPen{GDI_PS_SOLID, 1, 0});
  dc->MoveTo(r.left, r.bottom);
  dc->LineTo(r.left, r.top);
  dc->LineTo(r.right, r.top);
  dc->LineTo(r.right, r.bottom);
  dc->LineTo(r.left, r.bottom);
  dc->LineTo(r.right, r.top);
  dc->MoveTo(r.left, r.top);
  dc->LineTo(r.right, r.bottom);
  GdiFont font;
  font.height = -30;  // 3 mm
  GdiFont oldFont = dc->SelectFont(font);
  uint32_t oldAlign = dc->SetTextAlign(GDI_TA_LEFT | GDI_TA_BASELINE);
  GdiColor oldColor = dc->SetTextColor(0);
  int oldBk = dc->SetBkMode(GDI_TRANSPARENT);
  // Damage is named first, because a damaged stream needs a different remedy from a file that is
  // missing or was simply never read.
  std::string text = !m_damagedStream.empty() ? "Picture damaged: stream \"" + m_damagedStream + "\""
                     : m_unread                ? "Picture not loaded yet: " + m_fileName
                                               : "Picture not found: " + m_fileName;
  dc->TextOut(r.left + 10, r.top + 10, text.c_str(), -1);
  dc->SetBkMode(oldBk);
  dc->SetTextColor(oldColor);
  dc->SetTextAlign(oldAlign);
  dc->SelectFont(oldFont);
}

GdiRectL CMetaBlock::EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) {
  GdiRectL inv = CBlock::EndTrack(out, dc, x, y, flags);
  // Read after the base has finished the tracking, so this is the new rectangle. The factor 10
  // turns 0.1 mm into 0.01 mm: a width of 1000 is stored as 10000.
  GdiRectL r = GetRect();
  // No OLE object to tell: the extent is only stored.
  m_extentX = (r.right - r.left) * 10;
  m_extentY = (r.bottom - r.top) * 10;
  return inv;
}

// Makes `image` the block's kept picture. Encoding comes first, so a failure returns with the
// block unchanged. No stream number is drawn here; NewSerialize does that when it stores a kept
// block without one.
int CMetaBlock::TakeImage(const QImage& image) {
  std::string png;
  if (image.isNull() || !Encode(image, "PNG", &png)) return 0;
  m_kind = PICTURE_RASTER;
  m_mode = PICTURE_KEPT;
  m_streamFormat = PICTURE_STREAM_PNG;
  m_naturalW = int32_t(image.width() * kPixelTo001mm);
  m_naturalH = int32_t(image.height() * kPixelTo001mm);
  SetRect(100, int(-100 - m_naturalH * 0.1), int(m_naturalW * 0.1 + 100), -100);
  SetRaster(std::make_unique<QImage>(image), std::move(png));
  return 1;
}

// ---- turning and brightness ---------------------------------------------------------

int CMetaBlock::Rotate(int clockwise) {
  QImage* raster = Raster();
  if (!raster || raster->isNull()) return 0;
  QImage turned = raster->transformed(QTransform().rotate(clockwise ? 90.0 : -90.0));
  if (turned.isNull()) return 0;
  // The old bytes no longer match the pixels, so none are passed on and the next save encodes
  // again in the current stream format. SetRaster frees the image that `raster` points to, so the
  // pointer must not be used afterwards.
  SetRaster(std::make_unique<QImage>(std::move(turned)), std::string());
  GdiRectL r = GetRect();  // the corner at (left, bottom) stays
  // Width and height change places around the fixed corner. Left 100, top -600, right 1100, bottom
  // -100 (1000 wide, 500 high) becomes left 100, top -1100, right 600, bottom -100.
  SetRect(r.left, r.bottom - (r.right - r.left), r.left + (r.bottom - r.top), r.bottom);
  return 1;
}

int CMetaBlock::Brighten(int value) {
  QImage* raster = Raster();
  if (!raster || raster->isNull()) return 0;
  // ARGB32 lets each line be read as an array of QRgb and keeps the colours free of a
  // premultiplied alpha.
  QImage img = raster->convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      QRgb c = line[x];
      // Channels stop at the ends of the range: +40 turns 230 into 255, and a following -40 gives
      // 215, not 230. Alpha is left alone.
      auto ch = [&](int v) { return std::clamp(v + value, 0, 255); };
      line[x] = qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), qAlpha(c));
    }
  }
  SetRaster(std::make_unique<QImage>(std::move(img)), std::string());
  return 1;
}

// ---- storage -----------------------------------------------------------------------

void CMetaBlock::Serialize(fc::CArchive& ar) {
  SerializeWithName(ar);
  // An OLE item follows as a framework object: no counterpart here.
  EmbeddedObject();
}

void CMetaBlock::NewSerialize(fc::CArchive& ar) {
  std::string name = GetName();
  fc::NewSerializeString(ar, &name);
  CZdxDoc* doc = Document();
  if (ar.IsStoring()) {
    // Kind 0 in the record would make the reader below throw, since it marks an embedded object
    // there.
    if (m_kind == PICTURE_NONE) m_kind = PICTURE_RASTER;
    const bool kept = m_mode == PICTURE_KEPT || m_mode == PICTURE_LINKED_KEPT;
    // An inlined picture travels in the archive itself as well as in its stream, so that a reader
    // without this storage still gets it.
    const bool inlined = kept && doc && (doc->InlineMaps() || doc->IsEmbedded());
    // The number goes into the record below, so it is drawn first.
    if (kept && m_streamNumber < 0 && doc) m_streamNumber = NextPictureNumber(doc);
    // The 28 bytes are two 16-bit fields (kind and mode) and six 32-bit ones. The reader takes
    // them in this order, so both sides have to change together.
    fc::WriteRecordHeader(ar, 295, 28);
    // A picture linked to its file alone names no stream: the one it was
    // kept in leaves the file with this save, as a destroyed picture's does,
    // and stays in the document for an undo that keeps it again.
    ar << m_kind << m_extentX << m_extentY << m_mode << int32_t(inlined ? 1 : 0) << (kept ? m_streamNumber : -1)
       << int32_t(0) << int32_t(0);
    fc::NewSerializeString(ar, &m_fileName);
    if (kept) {
      if (stg::Storage* root = RootOf(doc)) SaveImageStream(root, m_streamNumber);
      if (inlined) {
        std::string content;
        stg::Storage* root = RootOf(doc);
        // The stream just written is copied whole. Where there is no storage or it cannot be read,
        // the same layout is built from memory, so the reader need not tell the two cases apart.
        if (!root || !ReadWholeStream(*root, PictureStreamName(m_streamNumber), &content)) {
          LoadPicture();
          std::string bytes = m_kind == PICTURE_VECTOR ? m_metafile : m_encoded;
          if (m_kind == PICTURE_RASTER && bytes.empty() && Raster())
            Encode(*Raster(), m_streamFormat == PICTURE_STREAM_JPEG ? "JPEG" : "PNG", &bytes);
          content = StreamContent(m_streamFormat, bytes);
        }
        ar << int32_t(content.size());
        ar.Write(content.data(), content.size());
      }
    }
    // The base's record comes last when storing and when loading; moving it on one side alone
    // would break the format.
    CBlock::NewSerialize(ar);
    return;
  }
  SetName(name.c_str());
  uint16_t tag = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);
  // Tag 141 and kind 0 carry an OLE item's own serialisation, which has no
  // reader here.
  if (tag == 141) EmbeddedObject();
  // A shorter record could not hold the fields read below. A longer one is accepted, and the bytes
  // past 28 are skipped: a size of 32 skips 4.
  if (size < 28) BadSchema();
  int32_t inlined = 0, zero[2];
  ar >> m_kind >> m_extentX >> m_extentY;
  if (m_kind == PICTURE_NONE) EmbeddedObject();
  if (m_kind != PICTURE_VECTOR && m_kind != PICTURE_RASTER) BadSchema();
  ar >> m_mode >> inlined >> m_streamNumber >> zero[0] >> zero[1];
  for (uint32_t k = 28; k < size; ++k) {
    uint8_t skip;
    ar >> skip;
  }
  fc::NewSerializeString(ar, &m_fileName);
  const bool kept = m_mode == PICTURE_KEPT || m_mode == PICTURE_LINKED_KEPT;
  if (kept && inlined) {
    int32_t L = 0;
    ar >> L;
    // The spare 64 bytes leave room for the framing around the picture. StreamContent adds at most
    // 24: a header of 10, three words of 4 and the closing 2.
    if (L < 0 || size_t(L) > kPictureLimit + 64) BadSchema();
    // Read in pieces: a damaged length meets the end of the data before
    // it meets an allocation.
    std::string content;
    char piece[1024];
    for (int32_t left = L; left > 0;) {
      int32_t n = std::min<int32_t>(left, int32_t(sizeof piece));
      ar.ReadExact(piece, size_t(n));
      content.append(piece, size_t(n));
      left -= n;
    }
    stg::Storage* root = RootOf(doc);
    if (root && doc) {
      // The number read from the record belongs to the document that wrote it and may already name
      // another picture here, so this document gives a fresh one before anything is written.
      m_streamNumber = NextPictureNumber(doc);
      if (WriteWholeStream(*root, PictureStreamName(m_streamNumber), content))
        LoadImageStream(root, m_streamNumber);
    } else {
      // No storage to keep it in (a clipboard document): decode it here.
      int32_t fmt = m_streamFormat;
      std::string bytes;
      bool ok = ParsePictureStream(content, &fmt, &bytes);
      m_streamFormat = fmt;
      if (ok) DecodeBytes(bytes, fmt);
    }
  } else if (kept) {
    // The result is ignored on purpose: a damaged picture is remembered for the placeholder, and
    // the rest of the document still loads.
    LoadImageStream(RootOf(doc), m_streamNumber);
  } else if (m_mode == PICTURE_LINKED) {
    ReadImage(m_fileName, 0, doc);
  }
  CBlock::NewSerialize(ar);
}

int CMetaBlock::LoadFromFile(CZdxDoc* doc, const std::string& fileName) {
  fc::CFile file;
  if (!file.Open(fileName, fc::CFile::modeRead)) return 0;
  try {
    fc::CArchive ar(&file, fc::CArchive::load, 4096);
    // While reading, the block may have no page and no m_doc, and Document() then falls back on
    // the loader document. The previous one is put back on both ways out, so that loads can nest
    // and an exception leaves nothing behind.
    CZdxDoc* before = GetLoaderDocument();
    SetLoaderDocument(doc);
    try {
      NewSerialize(ar);
    } catch (...) {
      SetLoaderDocument(before);
      throw;
    }
    SetLoaderDocument(before);
  } catch (const fc::CException&) {
    // Archive and file errors end here as 0. The block may be partly filled by then, so the caller
    // should not go on using it.
    return 0;
  }
  if (doc && !m_doc) m_doc = doc;
  return 1;
}

int CMetaBlock::SaveToFile(const std::string&) { return 0; }

// ---- undo --------------------------------------------------------------------------

int CMetaBlock::SaveUndoState(int kind, int noStackEntry) {
  CDocPage* page = GetPage();
  if (!page) return 0;
  int id = kind == UNDO_BLOCK_MOVE ? 10008 : kind == UNDO_BLOCK_NAME ? 10056
         : (kind == UNDO_BLOCK_EDIT || kind == UNDO_PICTURE_FILE || kind == UNDO_PICTURE_MODE) ? 10007 : 0;
  if (!id) return 0;
  // The entry is appended here at most once; the base is then called with 1 so that it does not
  // add a second. Call this before the change, since it records the present state.
  if (!noStackEntry) page->GetUndoStack().AppendObject(LoadResString(id).c_str(), this);
  if (kind != UNDO_PICTURE_FILE && kind != UNDO_PICTURE_MODE) return CBlock::SaveUndoState(kind, 1);
  std::string b;
  if (kind == UNDO_PICTURE_MODE) {
    b.append({char(m_mode), char(m_mode >> 8)});
  } else {
    // The rectangle and style as the base packs them, then the file name.
    std::string block = PackBlockEdit(*this);
    uint32_t n = uint32_t(block.size());
    // Layout: a 32-bit length, low byte first, then the base's block data, then the file name with
    // its closing zero. With 40 bytes of block data and the name "a.bmp" that is 4 + 40 + 6 = 50
    // bytes.
    b.append({char(n), char(n >> 8), char(n >> 16), char(n >> 24)});
    b += block;
    b.append(m_fileName.c_str(), m_fileName.size() + 1);
  }
  void* data = x_malloc(b.size());
  if (!data) return 0;
  std::memcpy(data, b.data(), b.size());
  // Once accepted, the buffer belongs to the undo record; it is freed here only when the record is
  // refused.
  if (!AddUndoRecord(kind, data, int(b.size()))) {
    x_free(data);
    return 0;
  }
  return 1;
}

void CMetaBlock::RestoreUndoState(UNDORECORD* record) {
  if (!record || !record->data) return;
  const auto* p = static_cast<const uint8_t*>(record->data);
  const size_t n = size_t(record->size);
  if (record->kind == UNDO_PICTURE_MODE) {
    if (n < 2) return;
    m_mode = uint16_t(p[0] | p[1] << 8);
    // Loads only if no picture is in memory; otherwise the present one simply carries on under the
    // restored mode.
    LoadPicture();
    return;
  }
  if (record->kind != UNDO_PICTURE_FILE) {
    CBlock::RestoreUndoState(record);
    return;
  }
  if (n < 4) return;
  uint32_t len = uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
  // Compared with n - 4 rather than adding to len, which could wrap. The test above has made sure
  // that n is at least 4.
  if (len > n - 4) return;
  const char* name = reinterpret_cast<const char*>(p + 4 + len);
  size_t rest = n - 4 - len;
  // The name is used as a C string below, so its closing zero has to lie inside the record.
  if (!rest || !std::memchr(name, 0, rest)) return;
  // The saved rectangle and style: the base's edit record, applied after
  // the file is read with sizing.
  GdiRectL keepRect;
  BLOCKSTYLE keepStyle;
  {
    UNDORECORD base;
    base.kind = UNDO_BLOCK_EDIT;
    // Borrowed from the middle of `record`, which keeps owning it; the pointer is cleared again
    // before `base` goes out of scope.
    base.data = const_cast<uint8_t*>(p + 4);
    base.size = int32_t(len);
    // Only the rectangle and the style are wanted from the base's record. Whatever else its
    // restoring may change is saved here and put back afterwards.
    uint16_t state = m_state, attributes = m_attributes, anchor = m_anchor;
    double wx = m_worldX, wy = m_worldY;
    std::string nm = GetName();
    CBlock::RestoreUndoState(&base);
    base.data = nullptr;
    keepRect = GetRect();
    keepStyle = m_style;
    m_state = state;
    m_attributes = attributes;
    m_anchor = anchor;
    m_worldX = wx;
    m_worldY = wy;
    SetName(nm.c_str());
  }
  m_fileName = name;
  // Sizing is needed to set kind and natural size for the file read, but it also moves the block.
  // The saved rectangle therefore has to be applied after this call.
  ReadImage(m_fileName, 1);
  SetRect(keepRect.left, keepRect.top, keepRect.right, keepRect.bottom);
  m_style = keepStyle;
}

// ---- menus and the double click ------------------------------------------------------

int CMetaBlock::OnShowMenu(int x, int y, int) { return ShowScriptMenu("OLEOnShowMenu", GetHandle(), x, y); }

int CMetaBlock::GetHandleOfType(const char* typeName) const {
  return typeName && x_ascii_casecmp(typeName, "OBJ_OLEITEM") == 0 ? m_handle : 0;
}

int CMetaBlock::EditProperties(GdiRectL*, int x, int y, void* flags) {
  Datum* args = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&args, 1, 0, 1, &ci)) return 0;
  args[1].type = DT_REAL_MATRIX;
  if (!vn_AllocRealMatrix(&args[1].u.m, 1, 5)) {
    ql_FreeArgs(args, nullptr, &ci);
    return 0;
  }
  // Script matrices count from 1, so element 0 is not used. The callback gets the handle, the
  // constant 1, the low 16 bits of the flags, and x and y.
  double* e = args[1].u.m.re;
  e[1] = GetHandle();
  e[2] = 1;
  e[3] = double(uint16_t(reinterpret_cast<uintptr_t>(flags)));
  e[4] = x;
  e[5] = y;
  Datum* results = nullptr;
  int ran = vn_ExecuteFunction("ImageDblClickCallback", args, &results, &ci);
  // `results` is handed over for freeing only when the function ran; otherwise there are none to
  // free.
  ql_FreeArgs(args, ran ? results : nullptr, &ci);
  return 0;
}

// ---- metafile export ---------------------------------------------------------------

int CMetaBlock::ExportMetafile(const std::string& fileName) {
  GdiRectL r = GetRect();
  // A rectangle without width or height would give the recording a window extent of zero.
  if (r.left == r.right || r.top == r.bottom) return 0;
  GdiRecordDC rec;
  rec.SetMapMode(GDI_MM_ANISOTROPIC);
  rec.SetWindowOrg(r.left, r.bottom);
  // The window starts at the upper left corner and has a negative height, which matches the upward
  // y of the block's coordinates.
  rec.SetWindowExt(r.right - r.left, r.top - r.bottom);
  // With no `gc`, pens are selected on the recording context and so become part of the recording.
  // If the picture cannot be loaded, the placeholder is what gets recorded.
  Draw(&rec, 0);
  std::string body;
  if (!RecordingToWmf(rec, &body)) return 0;
  std::string file = PlaceableHeader(r.left, r.top, r.right, r.bottom) + body;
  x_error* err = nullptr;
  if (!x_file_write_atomic(fileName.c_str(), file.data(), file.size(), &err)) {
    x_error_free(err);
    return 0;
  }
  return 1;
}

// ---- the script object ---------------------------------------------------------------

namespace {

intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

// Accepts exactly one string. A null string pointer is valid and gives empty text; a caller that
// has to tell the two apart looks at the argument itself.
bool OneText(Datum* args, int k, ObjStatus* st, std::string* out) {
  if (!SvIsString(args[k])) return Fail(st, QL_E_ARGTYPE), false;
  if (args[k].u.m.count != 1) return Fail(st, QL_E_ARGFORMAT), false;
  *out = args[k].u.m.str[1] ? args[k].u.m.str[1] : "";
  return true;
}

// Returns a pointer to a result as an integer, or 0 with the reason in st->error. Results start at
// index 1, which is why a single value needs room for two Datum entries.
intptr_t PictureGet(CMetaBlock* b, int id, Datum* args, ObjStatus* st) {
  int32_t err = 0;
  Datum* r = nullptr;
  switch (id) {
    case 20: {
      // No automation objects here: an empty reference.
      r = static_cast<Datum*>(x_malloc(2 * sizeof(Datum)));
      if (!r) return Fail(st, QL_E_NOMEM);
      std::memset(r, 0, 2 * sizeof(Datum));
      r[1].type = DT_OBJECT_MATRIX;
      if (!vn_AllocObjectMatrix(&r[1].u.m, 1, 1)) {
        x_free(r);
        return Fail(st, QL_E_NOMEM);
      }
      return reinterpret_cast<intptr_t>(r);
    }
    case 22:
    case 24:
    case 25:
      if (st->nargs != 0) return Fail(st, QL_E_NARGS);
      if (id == 22) {
        r = CreateString(b->m_fileName.c_str());
        if (!r) err = int32_t(QL_E_NOMEM);
      } else {
        r = SvNumber(id == 24 ? b->m_kind : b->m_mode, &err);
      }
      break;
    case 23: {
      double w, h;
      // The size is known only once the picture has been loaded. If that fails, the script gets 0
      // by 0 and no error.
      b->LoadPicture();
      b->PictureSizeCm(&w, &h);
      if ((r = SvMatrix(1, 2, &err))) {
        r[1].u.m.re[1] = w;
        r[1].u.m.re[2] = h;
      }
      break;
    }
    default: return BlockCommonGet(b, id, args, st);
  }
  st->error = err;
  return reinterpret_cast<intptr_t>(r);
}

intptr_t PictureSet(CMetaBlock* b, int id, Datum* args, ObjStatus* st) {
  std::string text;
  // The check reports through st->error itself, so callers just return 0.
  auto oneValue = [&](int k) { return SvCheckReal(args[k], 1, &st->error); };
  switch (id) {
    case 3: {
      // The common setter runs first, so that the extent below comes from the rectangle it has
      // set.
      intptr_t ok = BlockCommonSet(b, id, args, st);
      GdiRectL r = b->GetRect();
      // No OLE object to tell: the extent is only stored.
      b->m_extentX = (r.right - r.left) * 10;
      b->m_extentY = (r.bottom - r.top) * 10;
      return ok;
    }
    case 20:
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!OneText(args, 1, st, &text)) return 0;
      return b->SaveToFile(text);
    case 21:
      if (st->nargs != 2) return Fail(st, QL_E_NARGS);
      if (!OneText(args, 1, st, &text) || !oneValue(2)) return 0;
      return 0;  // presentations belong to OLE items, which have no counterpart
    case 22:
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!OneText(args, 1, st, &text)) return 0;
      if (!args[1].u.m.str[1]) return 0;
      // Kept as the script's text, read through the door of file names.
      if (!xtext::name_for("ObjSet", xtext::ScriptText::of_bytes(text))) return 0;
      // Recorded before the name changes, because the record holds the old one. The new file is
      // not read here; set 30 does that.
      b->SaveUndoState(UNDO_PICTURE_FILE, 0);
      b->m_fileName = text;
      return 1;
    case 23: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!oneValue(1)) return 0;
      CZdxDoc* doc = b->Document();
      if (!doc) return 0;
      const int mode = int16_t(SvInt(args[1]));
      if (mode < 1 || mode > 3) return 0;
      if (mode != PICTURE_LINKED) {
        // Kept in the document, the picture is what the document stores:
        // one never read (a new block, or linked until now) is read from
        // its file first, and where there is nothing to keep the call is
        // refused rather than a save that would store no picture.
        if (!b->m_hasRaster && b->m_metafile.empty()) {
          if (b->m_mode == PICTURE_LINKED) {
            const GdiRectL kept = b->GetRect();
            if (b->ReadImage(b->m_fileName, 0)) b->SetRect(kept.left, kept.top, kept.right, kept.bottom);
          } else {
            b->LoadPicture();
          }
          if (!b->m_hasRaster && b->m_metafile.empty()) return 0;
        }
      }
      // The old mode has to be recorded before it is overwritten. Refused calls have returned by
      // now, so they leave no undo entry.
      b->SaveUndoState(UNDO_PICTURE_MODE, 0);
      b->m_mode = uint16_t(mode);
      if (b->m_streamNumber < 0) b->m_streamNumber = NextPictureNumber(doc);
      return 1;
    }
    // A picture linked to its file only is read from the file again when
    // its document opens: a turn or a change of brightness would be lost
    // unnoticed, so it is refused; kept in the document (set 23 with 1 or
    // 3) the changed picture is what the document stores.
    case 24:
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!oneValue(1)) return 0;
      if (b->m_mode == PICTURE_LINKED) return 0;
      // Rotate works on the raster in memory and returns 0 without one, so the picture is loaded
      // first. A metafile is not turned.
      b->LoadPicture();
      return b->Rotate(SvInt(args[1]) != 0);
    case 25:
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!oneValue(1)) return 0;
      return 0;  // verbs belong to OLE items
    case 28:
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!oneValue(1)) return 0;
      if (b->m_mode == PICTURE_LINKED) return 0;
      b->LoadPicture();
      return b->Brighten(int16_t(SvInt(args[1])));
    case 30: {
      if (st->nargs > 1) return Fail(st, QL_E_NARGS);
      int sizing = 1;
      if (st->nargs == 1) {
        if (!oneValue(1)) return 0;
        sizing = SvInt(args[1]);
      }
      // A block already given a place on the page keeps it: the natural
      // size goes to a block that has no area yet.
      const GdiRectL kept = b->GetRect();
      // `bottom` is the upper edge and so the larger number; a placed block has positive width and
      // height in this sense.
      const bool placed = kept.right > kept.left && kept.bottom > kept.top;
      int ok = b->ReadImage(b->m_fileName, sizing);
      if (ok && placed) b->SetRect(kept.left, kept.top, kept.right, kept.bottom);
      if (b->m_mode == PICTURE_KEPT || b->m_mode == PICTURE_LINKED_KEPT) {
        CZdxDoc* doc = b->Document();
        if (!doc) return 0;
        if (b->m_streamNumber < 0) b->m_streamNumber = NextPictureNumber(doc);
        // Written only after a successful read, so a file that is missing leaves the stored
        // picture intact.
        if (ok) b->SaveImageStream(doc->GetRootStorage(), b->m_streamNumber);
      }
      return ok;
    }
    case 31: {
      if (st->nargs != 1) return Fail(st, QL_E_NARGS);
      if (!OneText(args, 1, st, &text)) return 0;
      const auto out = xtext::name_for("ObjSet", xtext::ScriptText::of_bytes(text));
      if (!out) return 0;
      CZdxDoc* doc = b->Document();
      b->LoadPicture();
      // Only raster pictures are written out through this call, although ExtractImageStream itself
      // also takes vector ones.
      if (!b->m_hasRaster || !doc) return 0;
      return b->ExtractImageStream(doc->GetRootStorage(), b->m_streamNumber, out->utf8());
    }
    default: return BlockCommonSet(b, id, args, st);
  }
}

}  // namespace

intptr_t ObjOleItemCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* b = static_cast<CMetaBlock*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      if (st->nargs == 1) {
        std::string name;
        if (!OneText(args, 1, st, &name)) return 0;
        if (!xtext::name_for("ObjCreate", xtext::ScriptText::of_bytes(name))) return 0;
        // The file is not opened here. m_unread makes the placeholder say "not loaded yet" until
        // ReadImage has been tried.
        auto* n = new CMetaBlock();
        n->m_fileName = name;
        n->m_unread = true;
        return n->GetHandle();
      }
      if (st->nargs == 2) {
        // New OLE objects by ProgID have no counterpart here.
        if (!SvIsString(args[1]) || !SvIsReal(args[2])) return Fail(st, QL_E_ARGTYPE);
        return 0;
      }
      return 0;
    }
    case OBJ_MSG_DESTROY: return BlockScriptDestroy(b);
    case OBJ_MSG_GET: return PictureGet(b, method, args, st);
    case OBJ_MSG_SET:
      // The setter runs inside MarkedSet. A block that has no owner yet is passed with a null
      // page, so GetPage is not asked for it.
      return OutlineAfterSet(b, MarkedSet(b->GetOwner() ? b->GetPage() : nullptr, st,
                                           [&] { return PictureSet(b, method, args, st); }),
                             st);
    case OBJ_MSG_NAME_CHANGED: return BlockScriptNameChanged(b);
    default: return 0;
  }
}
