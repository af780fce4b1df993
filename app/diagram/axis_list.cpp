// Stand-in of the axis list.
#include "axis_list.h"

#include "model/axes.h"

CXAxis* CAxisList::FindXAxis() const {
  for (CBlock* b : Items())
    if (auto* x = dynamic_cast<CXAxis*>(b)) return x;
  return nullptr;
}

CYAxis* CAxisList::FindYAxis() const {
  for (CBlock* b : Items())
    if (auto* y = dynamic_cast<CYAxis*>(b)) return y;
  return nullptr;
}
