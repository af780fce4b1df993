// Stand-in of the layer list's point-edit switch: it only remembers the
// layer whose points are being edited.
#include "layer_list.h"

int CLayerList::TogglePointEdit(CZdxView*, GdiDC*, CLayer* layer) {
  pointEditLayer = active ? layer : nullptr;
  return 1;
}
