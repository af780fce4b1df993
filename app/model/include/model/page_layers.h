// CPageLayers: what a page keeps of its diagrams, the page layer (the
// paper, whose back-most block is the margin frame) and the layer list, and
// what only real layers can do for the page: make them fresh, store and read
// them, lay them out, draw and export them. The diagram library installs the
// maker when it loads (SetPageLayersMaker); without one a page has no layers
// (loading a stored page raises the archive's bad-schema exception).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fc/fc_archive.h"
#include "gdi/gdi.h"
#include "model/block.h"
#include "storage/cfb.h"
#include "model/model_export.h"

class CDocPage;
class CLayer;
class CLayerList;
class CRectBlock;
struct PAGESETUP;

// A dataset of a page whose points the file does not hold as its record
// says: a stream missing, or ending before the points do.
struct PageDataDamage {
  std::string dataset;  // its name
  std::string stream;   // "Data N"
  bool missing = false;
  int32_t points = 0;   // what the record says
  int32_t held = 0;     // what the file holds, and the dataset now shows
};

class MODEL_API CPageLayers {
 public:
  virtual ~CPageLayers() = default;

  // Null while there are none.
  virtual CLayer* PageLayer() const = 0;
  virtual CLayerList* LayerList() const = 0;
  virtual CRectBlock* MarginFrame() const = 0;
  // Takes the layers off the script objects and frees them.
  virtual void Clear() = 0;
  // A fresh paper for the setup, with its margin frame in the paper's
  // style, and a layer list with one layer "Background".
  virtual void InitNew(const PAGESETUP& setup, const BLOCKSTYLE& paperStyle) = 0;
  // Writes the page layer and the layer list, or reads fresh ones (the
  // archive's exceptions pass to the caller).
  virtual void Serialize(fc::CArchive& ar) = 0;
  // Reads both from the old single-page form.
  virtual void SerializeOld(fc::CArchive& ar) = 0;
  // Selects the last layer of the list (after a load).
  virtual void SelectLastLayer() = 0;
  // Places the paper, and the margin frame and the first layer on the
  // margin.
  virtual void Layout(const GdiRectL& paper, const GdiRect& margin) = 0;
  virtual void SetMarginFrameVisible(bool visible) = 0;
  virtual void BindDataToStorage(stg::Storage* root) = 0;
  // Adds the "Data N" streams the page's diagrams name, with the bytes of
  // each that their points take in `storage` (0: unknown, the whole
  // stream), as XY_StreamLengths does.
  virtual void NameDataStreams(stg::Storage* storage, std::map<std::string, uint64_t>* lengths) const = 0;
  // The datasets whose streams in `storage` are missing or short
  // (XY_CheckStreams): a short one keeps the points the file holds.
  virtual void CheckDataStreams(stg::Storage* storage, std::vector<PageDataDamage>* found) = 0;
  // The union of the layers' rectangles (empty without layers).
  virtual GdiRectL BoundingRect() const = 0;
  virtual void DrawPageLayer(GdiDC* dc, bool printing) = 0;
  virtual void DrawLayerList(GdiDC* dc) = 0;
  // The script handle of the current layer (0: none).
  virtual int CurrentLayerHandle() const = 0;
  // CDocPage::RefuseExportWithoutDocument, ExportBitmap and ExportMetafile.
  virtual bool RefuseExportWithoutDocument() const = 0;
  virtual int ExportBitmap(const std::string& path, int format, int parameter) = 0;
  virtual int ExportMetafile(const std::string& path, double scale, bool enhanced, bool setViewport) = 0;
};

// The layers of a new page (the page is not fully constructed yet: the
// maker only keeps it).
using PageLayersMaker = std::unique_ptr<CPageLayers> (*)(CDocPage* page);
MODEL_API void SetPageLayersMaker(PageLayersMaker make);
std::unique_ptr<CPageLayers> MakePageLayers(CDocPage* page);
