// Page objects on the clipboard: the private format "Brenvik2" (a kind
// word, then a framework archive in the tagged-field encoding): blocks
// (kind 4), whole pages (kind 1: the layer list, the page's map list and its
// linked-page name), one diagram (kind 2: a layer) and datasets (kind 3: a
// dataset list). The transport is the system clipboard under the MIME type
// kBrenvikMime, carrying the bytes unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/gdi.h"
#include "model/app_services.h"
#include "model/block.h"
#include "diagram/diagram_export.h"

class QByteArray;
class CBlockList;
class CLayer;
class CLayerList;
class CZdxDoc;
class CZdxView;

enum { CLIP_PAGE = 1, CLIP_DIAGRAM = 2, CLIP_DATASETS = 3, CLIP_BLOCKS = 4 };

// The bytes of kind 4 for the list's selection (the current item stored
// back-most); empty when writing failed (diagnostic to the trace hook).
DIAGRAM_API std::vector<uint8_t> CopySelectionData(CBlockList& list);
// The bytes of kind 1 for a page's layers, of kind 2 for one layer and of
// kind 3 for a layer's datasets; empty when writing failed.
DIAGRAM_API std::vector<uint8_t> CopyPageData(CLayerList& layers);
DIAGRAM_API std::vector<uint8_t> CopyLayerData(CLayer& layer);
DIAGRAM_API std::vector<uint8_t> CopyDataSetsData(CLayer& layer);
// The same bytes as CopySelectionData, CopyPageData and CopyLayerData,
// written straight into the byte array that goes onto the clipboard (the
// points of large datasets are not copied once more on their way).
DIAGRAM_API QByteArray CopySelectionClipboardData(CBlockList& list);
DIAGRAM_API QByteArray CopyPageClipboardData(CLayerList& layers);
DIAGRAM_API QByteArray CopyLayerClipboardData(CLayer& layer);
// Pastes bytes of the format into the list: kind 4 blocks go in front,
// selected, as one undo step ("Create Object"); kinds 1 and 2 add their
// layers to the page's layer list (names made unique, each selected; a
// background layer hands its blocks to the page's first background layer)
// as one undo group; kind 3 adds the datasets to the list's layer, or, when
// that is the page's background, to a new diagram of the default settings
// added on top (one undo group either way). A kind
// word other than 1 to 4 reads nothing further. Archive exceptions pass to the caller after local clean-up
// (nothing half-pasted stays). The pasted blocks' area in *area.
DIAGRAM_API void PasteData(CBlockList& list, CZdxDoc* doc, CZdxView* view, GdiDC* dc, const uint8_t* data,
               size_t size, GdiRectL* area = nullptr);

// Through the system clipboard (needs a Qt GUI application): 1, or 0 when
// there is no clipboard.
DIAGRAM_API int CopyToClipboard(CBlockList& list);
// 1 when the clipboard held this program's data or an image (pasted); 0,
// with nothing touched, when it holds nothing a page takes.
DIAGRAM_API int PasteFromClipboard(CBlockList& list, CZdxDoc* doc, CZdxView* view, GdiDC* dc);
