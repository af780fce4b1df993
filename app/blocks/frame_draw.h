// Stand-in of the frame drawing of page blocks: shadow, solid or gradient
// fill, the grid options and the frame with the block's pen. The page
// blocks subsystem replaces it with its own.
#pragma once
#include "gdi/gdi.h"
#include "handles/handl.h"
#include "records/records.h"

void DrawFrameRect(GdiDC* dc, HANDL gc, int left, int top, int right, int bottom, BLOCKSTYLE style);
