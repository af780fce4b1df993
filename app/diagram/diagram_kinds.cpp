// The page-item kinds of the diagram folder (axes, tick labels and titles)
// and its script types (layers, datasets, tools), registered with the page
// model's block factory when the library is loaded; the options' default
// layer and the script classes of documents and pages.
#include <iterator>
#include <memory>

#include "dataset_xyz.h"
#include "diagram/axes.h"
#include "diagram/axis_labels.h"
#include "diagram/axis_titles.h"
#include "diagram/doc_script.h"
#include "diagram/layer.h"
#include "diagram_script.h"
#include "model/block_factory.h"
#include "model/axis_data.h"
#include "model/item_list.h"
#include "model/options_file.h"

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

// The default diagram of a fresh installation: both axes scale to their
// data, so a script's first plot shows its points.
CLayer* FactoryLayer() {
  auto* layer = new CLayer();
  layer->DropHandle();
  layer->SetRect(GdiRect{500, -1500, 1200, -500});
  layer->AxisData(0)->range.flags |= AXIS_AUTO;
  layer->AxisData(1)->range.flags |= AXIS_AUTO;
  return layer;
}

OptionsObjectKind<CLayer> OptionsLayerKind() {
  OptionsObjectKind<CLayer> kind;
  kind.make = [](const CLayer* from) -> CLayer* {
    if (!from) return FactoryLayer();
    auto* layer = new CLayer(*from);
    layer->DropHandle();
    return layer;
  };
  kind.read = [](fc::CArchive& ar) -> CLayer* {
    auto layer = std::make_unique<CLayer>();
    layer->DropHandle();
    layer->NewSerialize(ar);
    layer->DropHandle();
    return layer.release();
  };
  kind.write = [](CLayer* layer, fc::CArchive& ar) { layer->NewSerialize(ar); };
  kind.free = [](CLayer* layer) { delete layer; };
  return kind;
}

struct DiagramHooks {
  DiagramHooks() {
    SetOptionsLayerKind(OptionsLayerKind());
    SetDocumentScriptCallbacks(ObjDocumentCallback, ObjPageCallback);
  }
};
const DiagramHooks kDiagramHooks;

}  // namespace
