// Windows metafiles (WMF, placeable WMF) and enhanced metafiles (EMF) held
// as bytes: their kind, their size, and a player that draws their records
// through the device interface into a rectangle, so that every back end
// (images, PDF, SVG, the recording context) shows them. Records the player
// does not know are skipped; every record is checked against the bytes
// before it is used.
#pragma once
#include <cstdint>
#include <string>

#include "gdi/gdi.h"
#include "blocks/blocks_export.h"

enum class MetafileKind { None, Wmf, Placeable, Emf };
BLOCKS_API MetafileKind MetafileKindOf(const std::string& bytes);

// The picture's size in 0.01 mm (EMF: the frame; placeable WMF: the box at
// its units per inch; plain WMF: its window extent at 96 dpi once played).
// False when the bytes give none.
BLOCKS_API bool MetafileSize(const std::string& bytes, int32_t* width, int32_t* height);

// Plays the picture into the logical rectangle from (x0, y0) to (x1, y1)
// of the target (the picture's top-left corner at (x0, y0)). The target's
// state is saved and restored around it. False when the bytes are no
// metafile; a damaged record ends the playing.
BLOCKS_API bool PlayMetafile(const std::string& bytes, GdiDC* dc, int x0, int y0, int x1, int y1);

// The calls of a recording context as a Windows metafile (the header and
// the records, 16-bit coordinates). Calls a metafile cannot hold (device
// clip rectangles) are left out.
BLOCKS_API bool RecordingToWmf(const GdiRecordDC& recording, std::string* out);
