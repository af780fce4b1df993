// CMetaBlock: the page block that shows a picture read from a file (a
// Windows metafile or enhanced metafile, or a BMP, GIF, PNG or JPEG raster
// picture), linked to its file, kept in the document's "Img %0d" stream, or
// both. Embedded OLE objects have no counterpart here: a block never holds
// one, and documents that carry one cannot be read (see the README).
// Script type OBJ_OLEITEM.
#pragma once
#include <memory>
#include <string>

#include "gdi/gdi.h"
#include "model/block.h"
#include "obj/objreg.h"
#include "blocks/blocks_export.h"

class CZdxDoc;
class QImage;

// Picture kinds and storage modes.
enum : uint16_t { PICTURE_NONE = 0, PICTURE_VECTOR = 1, PICTURE_RASTER = 2 };
enum : uint16_t { PICTURE_KEPT = 1, PICTURE_LINKED = 2, PICTURE_LINKED_KEPT = 3 };
// Undo kinds of the picture block beyond those of CBlock.
enum { UNDO_PICTURE_FILE = 10, UNDO_PICTURE_MODE = 11 };

class BLOCKS_API CMetaBlock : public CBlock {
  FC_DECLARE_SERIAL(CMetaBlock)

 public:
  // The block without a document (storage, scripts): style flag 0x04 set,
  // the first reference taken, a new OBJ_OLEITEM handle.
  CMetaBlock();
  // The block of a document (or none), at the point (30, -30).
  explicit CMetaBlock(CZdxDoc* doc);
  ~CMetaBlock() override;

  int AddRef() override { return CountedAddRef(); }
  // At the last reference a block marked deleted also takes its picture
  // stream out of the document.
  int Release() override;
  // Old form: the block, the name, the extent and an OLE item (refused).
  void Serialize(fc::CArchive& ar) override;
  void NewSerialize(fc::CArchive& ar) override;
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  int OnShowMenu(int x, int y, int reserved) override;
  int GetHandleOfType(const char* typeName) const override;
  // The double click: "ImageDblClickCallback" with [handle, 1, flags, x, y].
  int EditProperties(GdiRectL* invalid, int x, int y, void* parent) override;
  void Draw(GdiDC* dc, HANDL gc) override;
  GdiRectL EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) override;
  void ReleaseCache() override { UnloadPicture(); }
  void LoadCache() override { LoadPicture(); }

  // The border (style flag 0x02): a solid line of the frame pen's width and
  // colour around the rectangle.
  void DrawFrame(GdiDC* dc, HANDL gc);
  // Drops the decoded raster picture (kept bytes and vector picture stay).
  void UnloadPicture();
  // Decodes the picture by the storage mode when it is not decoded yet.
  void LoadPicture();

  // ---- files and streams
  // Finds, reads and decodes a picture file; with sizing the block takes the
  // picture's natural size, kind and rectangle. 1 when a picture was decoded.
  int ReadImage(const std::string& name, int sizing, CZdxDoc* doc = nullptr);
  // Decodes picture bytes of a known kind (1 vector, 2 raster) as read from
  // a stream of that format. 1 when the block received a picture.
  int DecodeBytes(const std::string& bytes, int32_t format);
  int SaveImageStream(stg::Storage* root, int32_t number);
  int LoadImageStream(stg::Storage* root, int32_t number);
  // The kept picture's stream when it could not be read (cut short, broken):
  // its name, reported once and drawn in place of the picture; else "".
  const std::string& DamagedStream() const { return m_damagedStream; }
  // The stored picture bytes of the stream written unchanged to a file.
  int ExtractImageStream(stg::Storage* root, int32_t number, const std::string& fileName);
  // A block file: one block's records in an archive. Saving needs an OLE
  // item, so it answers 0 here.
  int LoadFromFile(CZdxDoc* doc, const std::string& fileName);
  int SaveToFile(const std::string& fileName);
  // The block drawn into a placeable Windows metafile (22-byte header, then
  // the records). 1 on success.
  int ExportMetafile(const std::string& fileName);

  // The document of the block: the owner's, else the one it was made for.
  CZdxDoc* Document() const;
  bool HasPicture() const;
  // The picture's own size in cm (raster: pixels at 3780 per metre; vector:
  // the metafile's size); 0, 0 without a picture.
  void PictureSizeCm(double* w, double* h) const;
  // Takes a raster image (a pasted one) as a picture kept in the document:
  // kind 2, storage mode 1, PNG, sized from its pixels. 1, or 0 for an
  // empty image.
  int TakeImage(const QImage& image);
  // Turns a raster picture by a quarter (clockwise for nonzero) and swaps
  // the block's width and height about its (left, bottom) corner.
  int Rotate(int clockwise);
  // Adds the value to every colour channel of a raster picture.
  int Brighten(int value);

  // Fields, as stored.
  int32_t m_extentX = 0, m_extentY = 0;   // 0.01 mm
  int32_t m_naturalW = 0, m_naturalH = 0; // 0.01 mm
  std::string m_fileName;
  uint16_t m_kind = PICTURE_NONE;
  int32_t m_streamFormat = 0;
  uint16_t m_mode = PICTURE_LINKED;
  int32_t m_streamNumber = -1;
  // Made from a file name that no read has tried yet (a script's new
  // block): drawn as not loaded rather than as a file that is missing.
  bool m_unread = false;

  // The raster image, decoded from the kept bytes when first needed (an
  // image without content when they cannot be decoded); null without one.
  QImage* Raster();

  // The pictures: the metafile's bytes; a raster picture (m_hasRaster) as
  // its encoded bytes, kept for the stream until the image is changed, its
  // size in pixels and, once decoded, the image.
  std::string m_metafile;
  bool m_hasRaster = false;
  int32_t m_pixelW = 0, m_pixelH = 0;
  std::unique_ptr<QImage> m_raster;
  std::string m_encoded;
  GdiBitmapPtr m_bitmap;  // the raster image as the device draws it

 private:
  void SetRaster(std::unique_ptr<QImage> img, std::string encoded);
  // A raster picture given by its encoded bytes (decoded when drawn).
  void SetRasterBytes(std::string bytes, int32_t w, int32_t h);
  void DropPictures();
  const GdiBitmapPtr& Bitmap();
  CZdxDoc* m_doc = nullptr;
  std::string m_damagedStream;
};

intptr_t ObjOleItemCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
