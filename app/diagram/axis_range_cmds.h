// The view's axis range commands on the current diagram: widen or narrow
// the x or y range by a fifth on each side, scroll the x axis by one tick
// step or one cycle, and set the cycle length. They work on the layer's
// shared axis data, so that every diagram sharing the axis follows; each
// change taken is one undo step "Edit Axis Scaling".
#pragma once
#include "gdi/gdi.h"
#include "handles/handl.h"
#include "diagram/diagram_export.h"

class CLayer;
class CLayerList;
class CZdxView;

enum : int { CMD_X_INCREASE = 32942, CMD_X_REDUCE = 32943, CMD_Y_INCREASE = 32944, CMD_Y_REDUCE = 32945,
             CMD_X_STEP_LEFT = 32946, CMD_X_STEP_RIGHT = 32947, CMD_X_CYCLE_LEFT = 32948,
             CMD_X_CYCLE_RIGHT = 32949, CMD_CYCLE_LENGTH = 32950 };

// The list's handler of the commands 32942 to 32950 on its current layer
// (`current`; the list's own when null): 32950 runs the cycle length
// dialog, the others go to LayerAxisCommand. 0 without a current layer,
// else 1.
DIAGRAM_API int EditCycleLength(CLayerList* list, CZdxView* view, GdiDC* dc, int command, CLayer* current = nullptr);
// One command on the layer. 1 when the axis changed; 0 when it was refused
// (by a bound, or a result that is not a usable range: a non-finite
// limit, a minimum not below the maximum, a logarithmic minimum at or below
// 0, a cycle that is not positive and finite), which leaves no undo step.
DIAGRAM_API int LayerAxisCommand(CLayer* layer, CLayerList* list, CZdxView* view, GdiDC* dc, HANDL gc, int command);
// The data range of the axis (0 x, 1 y) over every layer of the list that
// shares it; the axis's own range when no dataset gives one.
void AxisDataRange(CLayer* layer, CLayerList* list, int axis, double* lo, double* hi);
// The cycle setting of a layer: mode 0 (one cycle is the x range) or 1 (an
// explicit length), kept in the two doubles of the layer's block part.
DIAGRAM_API double LayerCycleMode(CLayer* layer);
DIAGRAM_API double LayerCycleLength(CLayer* layer);
DIAGRAM_API void SetLayerCycle(CLayer* layer, double mode, double length);
