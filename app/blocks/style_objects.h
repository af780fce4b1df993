// The style script objects: OBJ_PEN (a line style), OBJ_MARKER (a marker
// symbol), OBJ_FONT (a text style) and OBJ_HATCH (a hatch pattern), each one
// graphics-library record behind a script handle. Scripts create them from
// values, as copies or through the style dialogs, read and set their fields
// by method id, and hand their handles to page objects, which copy the
// record. Page objects that return a style register a copy themselves
// (NewPenHandle and the like), never through these callbacks.
#pragma once
#include <cstdint>

#include "duv2a/duv2a.h"
#include "duv2a/duv2a_fill.h"
#include "obj/objreg.h"
#include "blocks/blocks_export.h"

intptr_t ObjPenCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
intptr_t ObjMarkerCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
intptr_t ObjFontCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
intptr_t ObjHatchCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);

// The factory records of the four types.
G_LINESTYLE DefaultPen();
G_MARKERSTYLE DefaultMarker();
G_TEXTSTYLE DefaultFont();
G_HATCHSTYLE DefaultHatch();

// A new handle of the type over a new copy of the record (x_malloc'ed, owned
// by the object); 0 when memory or the registry fails.
BLOCKS_API int NewPenHandle(const G_LINESTYLE& pen);
BLOCKS_API int NewMarkerHandle(const G_MARKERSTYLE& marker);
BLOCKS_API int NewFontHandle(const G_TEXTSTYLE& font);
BLOCKS_API int NewHatchHandle(const G_HATCHSTYLE& hatch);

// Font sizes: points to a height in 0.1 mm (round(points x 100 / 28.453),
// half away from zero) and back (round(height x 28.453 x 0.01)).
int32_t FontHeightFromPoints(double points);
double FontPointsFromHeight(int32_t height);

// Registers the four types under their numbers (the application's order).
int RegisterStyleObjectTypes();
