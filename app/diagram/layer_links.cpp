// Shared axes of a layer and its selection and kind bits.
#include "layer.h"
#include "stored_texts.h"
#include "layer_list.h"
#include "layer_page_store.h"
#include "model/axis_data.h"

namespace {

// The layer takes the master's axis data, or without one a private copy
// of the data it shows now. Only layers of one page share.
int Link(CLayer* self, int axis, CLayer* master, CLayer* linkLayer, std::string* linkName) {
  if (master) {
    if (master == self || !self->GetPage() || master->GetPage() != self->GetPage()) return 0;
    if (linkLayer == master) {
      linkName->clear();
      return 1;
    }
  }
  linkName->clear();
  if (master && master->AxisData(axis)) {
    self->RestoreAxisLink(axis, master->AxisData(axis), master);
    return 1;
  }
  if (linkLayer || !self->AxisData(axis)) {
    auto* own = self->AxisData(axis) ? new CAxisData(*self->AxisData(axis)) : new CAxisData();
    own->owner = self;
    own->axisIndex = int16_t(axis + 1);
    self->RestoreAxisLink(axis, own, nullptr);
    own->Release();  // the layer took its own reference
  }
  return 1;
}

}  // namespace

int CLayer::LinkXAxis(CLayer* master) { return Link(this, 0, master, xLinkLayer, &xLinkName); }
int CLayer::LinkYAxis(CLayer* master) { return Link(this, 1, master, yLinkLayer, &yLinkName); }

void CLayer::RestoreAxisLink(int axis, CAxisData* data, CLayer* link) {
  CLayer*& current = axis == 0 ? xLinkLayer : yLinkLayer;
  if (current && m_data[axis]) --m_data[axis]->shareCount;
  if (link) ++data->shareCount;
  SetAxisData(axis, data);
  current = link;
}

int CLayer::Rename(const std::string& name) {
  if (HoldsSeparator(name, kLayerMasterSeparator)) return 0;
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
