// The headless page view: a fixed-scale image and a log of the requests.
#include "model/page_view.h"

CHeadlessView::CHeadlessView(int w, int h, int dpi) : m_image(w, h, dpi) {
  m_image.SetMapMode(GDI_MM_LOMETRIC);
}

void CHeadlessView::InvalidateDeviceRect(const GdiRect&) { ++m_invalidations; }

GdiPoint CHeadlessView::ToDevice(GdiPoint logical) {
  m_image.LPtoDP(&logical, 1);
  return logical;
}
