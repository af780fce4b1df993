// Shared axes of a layer and its selection and kind bits.
#include "layer.h"
#include "layer_list.h"
#include "layer_page_store.h"
#include "model/axis_data.h"

namespace {

// The layer takes the master's axis data, or without one a private copy
// of the data it shows now.
int Link(CLayer* self, int axis, CLayer* master, CLayer** linkLayer, std::string* linkName) {
  linkName->clear();
  if (master && master != self && master->AxisData(axis)) {
    self->SetAxisData(axis, master->AxisData(axis));
    *linkLayer = master;
    return 1;
  }
  if (*linkLayer || !self->AxisData(axis)) {
    auto* own = self->AxisData(axis) ? new CAxisData(*self->AxisData(axis)) : new CAxisData();
    own->owner = self;
    own->axisIndex = int16_t(axis + 1);
    self->SetAxisData(axis, own);
    own->Release();  // SetAxisData took its own reference
  }
  *linkLayer = nullptr;
  return 1;
}

}  // namespace

int CLayer::LinkXAxis(CLayer* master) { return Link(this, 0, master, &xLinkLayer, &xLinkName); }
int CLayer::LinkYAxis(CLayer* master) { return Link(this, 1, master, &yLinkLayer, &yLinkName); }

int CLayer::Rename(const std::string& name) {
  if (name.find("::") != std::string::npos) return 0;
  SetName(name.c_str());
  return 1;
}

int CLayer::IsBlocksOnly() const { return (GetLayerAttributes(*this) & 0x200) ? 1 : 0; }

CLayer* CLayer::GetYAxisMaster() const {
  if (yGridMaster) return yGridMaster;
  if (!m_page || !m_layerList) return nullptr;
  for (CLayer* l : m_layerList->Layers())
    if (l->yGridMaster == this) return const_cast<CLayer*>(this);
  return nullptr;
}
