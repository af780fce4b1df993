// The frame drawing of page blocks: shadow, solid or gradient fill, the
// millimetre grid and a grid of its own spacing, and the border in the
// block's pen. It is the background of every block, of the text block and
// of the diagram layer; DrawFramePolygon draws the same style on a polygon
// (the side faces of a stacked diagram's frame).
#pragma once
#include "gdi/gdi.h"
#include "handles/handl.h"
#include "records/records.h"
#include "model/model_export.h"

// Coordinates are the page's logical ones; gc (may be 0) gives pens,
// brushes and dash patterns.
MODEL_API void DrawFrameRect(GdiDC* dc, HANDL gc, int left, int top, int right, int bottom, BLOCKSTYLE style);
// A closed polygon of count points: shadow, plain fill (the third colour
// when the style asks for a gradient) and border.
MODEL_API void DrawFramePolygon(GdiDC* dc, HANDL gc, const GdiPoint* points, int count, BLOCKSTYLE style);
