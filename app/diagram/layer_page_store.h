// What a page stream needs of its layers, in one place: the stored forms of
// a layer and of the page's layer list (the layer's and the list's own),
// a new layer's default contents and its block attributes (0x200: a
// background layer).
#pragma once
#include <cstdint>

#include "fc/fc_archive.h"
#include "diagram/diagram_export.h"

namespace stg {
class Storage;
}

class CLayer;
class CLayerList;

// A layer in its tagged-field stored form.
void NewSerializeLayer(fc::CArchive& ar, CLayer& layer);
// A layer list as an item list of layers. Loading adds the layers without
// undo entries and clears the page's undo stack.
void NewSerializeLayerList(fc::CArchive& ar, CLayerList& list);
// The page layer and the layer list of a version 202/203 document, in the
// old archive form (read only). Layers read are appended to the list without
// undo; a damaged stream raises the archive exception and leaves the list
// without any of them.
void SerializeOldLayers(fc::CArchive& ar, CLayer& pageLayer, CLayerList& list);
// The default contents of a new layer: nothing to add, the layer's
// constructor makes them.
void CreateDefaultContents(CLayer& layer);
DIAGRAM_API uint16_t GetLayerAttributes(const CLayer& layer);
DIAGRAM_API void SetLayerAttributes(CLayer& layer, uint16_t attributes);
// Forgets what this file keeps of a layer (called when the layer goes).
void ForgetLayer(const CLayer& layer);
// Binds the datasets of the list's layers that keep their points in
// "Data N" streams to the storage (the document's root after a save, which
// holds the same streams): the storage they were bound to may be gone.
DIAGRAM_API void BindLayerDataToStorage(CLayerList& list, stg::Storage* root);
