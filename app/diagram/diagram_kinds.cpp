// The page-item kinds of the diagram folder (axes, tick labels and titles)
// and its script types (layers, datasets, tools), registered with the page
// model's block factory when the library is loaded.
#include <iterator>

#include "dataset_xyz.h"
#include "diagram/axes.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "diagram_script.h"
#include "model/block_factory.h"
#include "model/item_list.h"

namespace {

int RegisterDiagramTypes() {
  int ok = RegisterDiagramScriptTypes();
  ok &= RegisterXYZDataSetType();
  return ok;
}

const ItemKind kDiagramKinds[] = {
    {TAG_XAXIS, MakeItem<CXAxis>, IsItem<CXAxis>},       {TAG_YAXIS, MakeItem<CYAxis>, IsItem<CYAxis>},
    {TAG_XLABEL, MakeItem<CXLabel>, IsItem<CXLabel>},    {TAG_YLABEL, MakeItem<CYLabel>, IsItem<CYLabel>},
    {TAG_XTITLE, MakeItem<CXTitle>, IsItem<CXTitle>},    {TAG_YTITLE, MakeItem<CYTitle>, IsItem<CYTitle>},
    {TAG_ZTITLE, MakeItem<CZTitle>, IsItem<CZTitle>},
};
const KindRegistrar kRegistrar(2, kDiagramKinds, int(std::size(kDiagramKinds)), RegisterDiagramTypes);

}  // namespace
