// Storage of diagram layers and the page's layer list as a page stream
// holds them, and what a page needs of a layer beyond the layer stand-in:
// its default contents and its block attributes (0x200: background layer).
// These are the layer's and the layer list's own storage operations called
// through one place; the diagram subsystem's full stored form replaces the
// bodies of these functions.
#pragma once
#include <cstdint>

#include "fc/fc_archive.h"

class CLayer;
class CLayerList;

// A layer: its rectangle, attributes, blocks, end mark.
void NewSerializeLayer(fc::CArchive& ar, CLayer& layer);
// A layer list: the layer count, then each layer, end mark. Loading adds
// the layers without undo entries (the list must be empty).
void NewSerializeLayerList(fc::CArchive& ar, CLayerList& list);
// The default contents of a new layer (the stand-in's constructor made them).
void CreateDefaultContents(CLayer& layer);
uint16_t GetLayerAttributes(const CLayer& layer);
void SetLayerAttributes(CLayer& layer, uint16_t attributes);
// Forgets what this file keeps of a layer (called when the layer goes).
void ForgetLayer(const CLayer& layer);
