// Stand-in of a layer's axis list: an item list holding the axis blocks
// (the tick-label and title blocks join it later), with finders and the
// slot of the z title.
#pragma once
#include "model/item_list.h"

class CXAxis;
class CYAxis;

class CAxisList : public CBlockList {
 public:
  CXAxis* FindXAxis() const;
  CYAxis* FindYAxis() const;
  CBlock* zTitle = nullptr;  // none yet
};
