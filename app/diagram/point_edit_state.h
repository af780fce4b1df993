// The state of point editing (tool 22), kept by the page's layer list: the
// dataset under edit with its saved symbol settings, and the points and
// values of the drag.
#pragma once
#include <cstdint>

#include "duv2a/duv2a.h"
#include "gdi/gdi.h"

class CLayer;
namespace diagram {
class CDataSet;
}

struct POINTEDIT {
  G_MARKERSTYLE savedSymbol{0, 0, 0.0, 0, 0, 0, 0};
  int active = 0;
  int32_t savedSymbolInterval = 1;
  int savedSymbolsOn = 1;
  int savedOrgMarkers = 1;
  GdiPoint lastPoint{0, 0};
  GdiPoint prevPoint{0, 0}, curPoint{0, 0}, nextPoint{0, 0};
  double xValue = 0.0, yValue = 0.0;
  int32_t prevIndex = 0, curIndex = 0, nextIndex = 0;
  // The dataset under edit: a counted reference, so that it stays valid
  // while the undo stack is the last holder; null when none.
  diagram::CDataSet* dataSet = nullptr;
  CLayer* layer = nullptr;  // its diagram
  bool bandShown = false;
};
