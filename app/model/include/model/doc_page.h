// A page of a document: the paper with its margin frame (the page layer),
// its diagrams (the layer list), its page setup, undo stack and named maps,
// and its stream "Page %lu" in the document's compound file. A page made
// with the plain constructor is empty until InitNewPage or a load fills it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fc/fc_archive.h"
#include "gdi/gdi.h"
#include "model/block.h"
#include "model/maplist.h"
#include "model/undo.h"
#include "storage/cfb.h"
#include "model/model_export.h"

class CZdxDoc;
class CLayer;
class CLayerList;
class CPageLayers;
struct PageDataDamage;
class CRectBlock;
class CZdxView;
class CAxisData;
struct INTERPOLCONFIG;

// The page setup: the 52 bytes of record 302, thirteen little-endian 32-bit
// fields, lengths in 0.1 mm.
struct PAGESETUP {
  int32_t flags = 1;            // bit 0: the margin frame is drawn
  int32_t usePrinterSetup = 1;  // 1: printable area from the printer
  int32_t paperSize = 9;        // paper-size code (9 is A4)
  int32_t orientation = 1;      // 1 portrait, 2 landscape
  int32_t reserved = 1;         // kept as read; not used by the page
  int32_t paperWidth = 2100;
  int32_t paperHeight = 2970;
  int32_t printableWidth = 1974;
  int32_t printableHeight = 2842;
  int32_t margin[4] = {100, -2742, 1874, -100};  // left, top, right, bottom
  bool operator==(const PAGESETUP&) const = default;
};
enum : uint16_t { REC_PAGESETUP = 302, REC_PAGESETUP_OLD = 137, REC_PAGESETUP_292 = 292 };
// The 52 payload bytes in either direction (no header).
MODEL_API void SerializePageSetupBytes(fc::CArchive& ar, PAGESETUP* setup);

class MODEL_API CDocPage {
 public:
  CDocPage();
  // The stack is cleared first, while the objects its entries hold still
  // live: that releases removed blocks that only undo kept alive.
  ~CDocPage();
  CDocPage(const CDocPage&) = delete;
  CDocPage& operator=(const CDocPage&) = delete;

  CUndoStack& GetUndoStack() { return m_undo; }
  // Marks the document modified (always) and the page with the value.
  void SetModifiedFlag(int modified = 1);
  bool IsModified() const { return m_modified; }
  CZdxDoc* GetDocument() const { return m_document; }
  // Sets the owner of the page and of its map list.
  void SetDocument(CZdxDoc* doc);
  // Paper size in 0.1 mm (A4 portrait by default).
  int Width() const { return m_setup.paperWidth; }
  int Height() const { return m_setup.paperHeight; }
  void SetSize(int width, int height) {
    m_setup.paperWidth = width;
    m_setup.paperHeight = height;
    ComputeOffsets();
  }

  // A fresh page: the application's default setup, the paper with its
  // margin frame, a layer list with one layer "Background"; empty undo.
  void InitNewPage();
  // Reads or writes the page stream's record sequence. Loading raises the
  // archive's bad-schema exception on a wrong tag or size.
  void NewSerialize(fc::CArchive& ar);
  // The old single-page form of documents 202 and 203 (read only).
  void SerializeOld(fc::CArchive& ar);
  // Reads the page from "Page <number>" (created when missing; an empty
  // stream gives a fresh page). Raises fc exceptions on failure.
  void LoadStream(stg::Storage& storage, int number);
  // Writes the page into "Page.New", then puts it in place of "Page
  // <number>". Raises fc exceptions (the storage results checked).
  void SaveStream(stg::Storage& storage, int number);
  // Places the paper, the margin frame and the first layer from the setup.
  void Layout();
  void SetMarginFrameVisible(bool visible);
  bool IsReadOnly() const;
  // Draws the paper, the margin frame and the layers (the device's page
  // unit is 0.1 mm; printing leaves out the paper's shadow and frame).
  void Draw(GdiDC* dc, bool printing);
  // The two halves of Draw: the paper (not when printing) with the page
  // layer's blocks, and the page's own layers.
  void DrawPageLayer(GdiDC* dc, bool printing);
  void DrawLayerList(GdiDC* dc);
  // Binds the layers' datasets that keep their points in "Data N" streams
  // to the storage (the document's root after a save, which holds the same
  // streams).
  void BindDataToStorage(stg::Storage* root);
  // The data streams the page's diagrams name (CPageLayers::NameDataStreams).
  void NameDataStreams(stg::Storage* storage, std::map<std::string, uint64_t>* lengths) const;
  // The page's datasets whose points the storage does not hold as their
  // records say (CPageLayers::CheckDataStreams).
  void CheckDataStreams(stg::Storage* storage, std::vector<PageDataDamage>* found);
  // The union of the layers' rectangles (empty without layers).
  GdiRectL GetLayersBoundingRect() const;
  // Script hooks (run only while the interpreter waits at its prompt).
  void OnLoadCallback();
  void UpdateFields(int kind, int textBlockHandle);
  // Exports the layers' bounding rectangle as a picture: format 0 BMP
  // (parameter: bit count, as the bitmap writer takes it), 1 JPEG
  // (parameter: quality), other PNG. 0 for an empty page or a file
  // that cannot be written.
  int ExportBitmap(const std::string& path, int format, int parameter);
  // True (and a message saying why) when the page belongs to no document
  // and has XY datasets, whose points only a document's streams hold.
  bool RefuseExportWithoutDocument() const;
  // Exports the layers (with the linked page's) as a metafile: enhanced
  // (EMF) or placeable Windows metafile (WMF), at the scale (0.1 to 3;
  // the caller limits it). The WMF viewport is set only when asked. 1, or 0
  // for an empty page or a file that cannot be written.
  int ExportMetafile(const std::string& path, double scale, bool enhanced, bool setViewport);
  // The page's script handle (OBJ_PAGE).
  int GetHandle() const { return m_handle; }
  // Every block releases or loads its picture data (none yet).
  void ReleaseBlockData() {}
  void LoadBlockData() {}

  // The page's layers (model/page_layers.h): null without them.
  CLayer* GetPageLayer() const;
  CLayerList* GetLayerList() const;
  CMapList& GetMapList() { return m_maps; }
  PAGESETUP& Setup() { return m_setup; }
  const PAGESETUP& Setup() const { return m_setup; }
  int HorizontalOffset() const { return m_hOffset; }
  int VerticalOffset() const { return m_vOffset; }
  // The paper in page coordinates (from the offsets).
  GdiRectL PaperRect() const;
  const BLOCKSTYLE& PaperStyle() const { return m_paperStyle; }
  CRectBlock* GetMarginFrame() const;

  int m_childCursor = 0;  // enumeration of the layers as script children
  bool m_loaded = false;
  // The page opened without its stream (missing, or of 0 bytes) and has not
  // been changed since: a save leaves the file's stream as it is.
  bool m_streamLost = false;
  bool m_inDocument = false;
  int m_editLock = 0;
  std::string m_linkedPageName;
  CZdxView* m_view = nullptr;

 private:
  friend class CZdxDoc;
  void ComputeOffsets();
  void ClearContent();

  CUndoStack m_undo;
  int m_handle = 0;
  bool m_modified = true;
  CZdxDoc* m_document = nullptr;
  PAGESETUP m_setup;
  int m_hOffset = 0, m_vOffset = 0;
  BLOCKSTYLE m_paperStyle;
  std::unique_ptr<CPageLayers> m_content;
  CMapList m_maps;
};

// The axis grid of an interpolation configuration from a diagram's two
// axes: per axis, round((maximum - minimum) / step) (halves away from zero)
// x (minor ticks + 1) + 1 grid lines, kept within 5..100, and the axis's
// range. Other fields stay.
MODEL_API void InitInterpolConfigFromAxes(INTERPOLCONFIG* config, const CAxisData& x, const CAxisData& y);
