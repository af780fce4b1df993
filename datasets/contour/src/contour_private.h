// What the contour sources share among themselves.
#pragma once
#include <stdint.h>

#include <utility>
#include <vector>

#include "gdi/gdi.h"
#include "lm_data/contour.h"

// Last errors of the contour set, reported as the drawing libraries do.
constexpr uint32_t kErrNoMemory = 0x20000101u;
constexpr uint32_t kErrBadGrid = 0x20000102u;
inline void ContourSetLastError(uint32_t code) { gdi_set_last_error(code); }

// Nodes above this are holes for the tracer.
constexpr double kExcludedLimit = 1e36;

// The drawn segments of a hull as (point index, link code): 1 begins a run,
// 2 continues it, 4 ends it, 5 is a run of one segment.
std::vector<std::pair<int32_t, int>> HullLinkCodes(const std::vector<int32_t>& codes, int32_t n);

// The page-coordinate angle of the segment p-q folded into -90..90; 0
// without a context.
double LabelAngle(HANDL ctx, const G_DPOINT& p, const G_DPOINT& q);
