// Page objects on the clipboard: the private format "Brenvik2" (a kind
// word, then a framework archive in the tagged-field encoding). Blocks
// (kind 4) are written and read here; pages, diagrams and datasets (kinds
// 1 to 3) come with the layer storage. The transport is the system
// clipboard under the MIME type kBrenvikMime, carrying the bytes unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/gdi.h"
#include "model/block.h"

class CBlockList;
class CZdxDoc;
class CZdxView;

extern const char* const kBrenvikMime;

enum { CLIP_PAGE = 1, CLIP_DIAGRAM = 2, CLIP_DATASETS = 3, CLIP_BLOCKS = 4 };

// The bytes of kind 4 for the list's selection (the current item stored
// back-most); empty when writing failed (diagnostic to the trace hook).
std::vector<uint8_t> CopySelectionData(CBlockList& list);
// Pastes bytes of the format into the list: kind 4 blocks go in front,
// selected, as one undo step ("Create Object"). Other kinds read nothing
// further. Archive exceptions pass to the caller after local clean-up
// (nothing half-pasted stays). The pasted blocks' area in *area.
void PasteData(CBlockList& list, CZdxDoc* doc, CZdxView* view, GdiDC* dc, const uint8_t* data,
               size_t size, GdiRectL* area = nullptr);

// Through the system clipboard (needs a Qt GUI application): 1, or 0 when
// there is no clipboard.
int CopyToClipboard(CBlockList& list);
// 1. Without "Brenvik2" data the clipboard's content would become an OLE
// object, which this platform has not: message 516 is shown.
int PasteFromClipboard(CBlockList& list, CZdxDoc* doc, CZdxView* view, GdiDC* dc);
