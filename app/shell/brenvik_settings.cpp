// Stand-in of the global options object: factory defaults only.
#include "brenvik_settings.h"

#include <cmath>

#include "../blocks/line_block.h"
#include "../blocks/rect_block.h"
#include "model/ellipse.h"
#include "model/text_block.h"
#include "obj/objreg.h"
#include "shell_services.h"
#include "util/util_profile.h"
#include "../diagram/layer.h"

CBrenvikSettings::CBrenvikSettings() { SetDefaults(); }

CBrenvikSettings::~CBrenvikSettings() {
  m_defaultLayer.reset();
  if (defaultEllipse) defaultEllipse->Release();
  if (defaultRect) defaultRect->Release();
  if (defaultText) defaultText->Release();
  if (defaultLine) defaultLine->Release();
}

// Can run again on a live object: each old block is released before its replacement is made. The
// layer is only dropped, and DefaultLayer() builds it again when next asked. The XY data format
// already read stays.
void CBrenvikSettings::SetDefaults() {
  general = GENERALOPTIONS();
  // Must follow the reset of general, whose handleSize it reads.
  UpdateHandleRect(96, 96);
  if (defaultEllipse) defaultEllipse->Release();
  // Default objects never carry a script handle.
  defaultEllipse = new CElipBlock();
  defaultEllipse->DropHandle();
  if (defaultRect) defaultRect->Release();
  defaultRect = new CRectBlock();
  defaultRect->DropHandle();
  if (defaultText) defaultText->Release();
  defaultText = new CTextBlock();
  defaultText->DropHandle();
  if (defaultLine) defaultLine->Release();
  defaultLine = new CLineBlock();
  defaultLine->DropHandle();
  m_defaultLayer.reset();
  defaultXY1D = XYCONFIG2();
  defaultXY1D.xValuesFlag = 0;
  defaultXY2D = XYCONFIG2();
  defaultXY2D.xValuesFlag = 1;
}

// The reference holds only until the next SetDefaults(), which destroys the layer.
CLayer& CBrenvikSettings::DefaultLayer() {
  if (!m_defaultLayer) {
    m_defaultLayer = std::make_unique<CLayer>();
    m_defaultLayer->DropHandle();
    m_defaultLayer->SetRect(GdiRect{500, -1500, 1200, -500});
  }
  return *m_defaultLayer;
}

int CBrenvikSettings::XYDataFormat() {
  // Zero means not read yet, so the profile is read on the first call. A value other than 9 or 10
  // is replaced by 9 and written back.
  if (m_xyDataFormat == 0) {
    m_xyDataFormat = util_get_profile_int("Settings", "XYDataFormat", 9);
    if (m_xyDataFormat != 9 && m_xyDataFormat != 10) {
      ShowMessage("XY-Dataset format incorrect. Set to default FLOAT32");
      m_xyDataFormat = 9;
      util_write_profile_int("Settings", "XYDataFormat", 9);
    }
  }
  return m_xyDataFormat;
}

// Converts the half-width to whole pixels, cutting off the fraction: a handleSize of 2 at 96 dpi
// gives 7.56, so the rectangle runs from -7 to 7.
void CBrenvikSettings::UpdateHandleRect(int dpiX, int dpiY) {
  // HORZRES / HORZSIZE is pixels per millimetre.
  int sx = int(general.handleSize * (dpiX / 25.4));
  int sy = int(general.handleSize * (dpiY / 25.4));
  // At least one pixel each way, or a small size would leave an empty rectangle.
  if (sx < 1) sx = 1;
  if (sy < 1) sy = 1;
  general.handleRect[0] = -sx;
  general.handleRect[1] = -sy;
  general.handleRect[2] = sx;
  general.handleRect[3] = sy;
}

CBrenvikSettings& GetBrenvikSettings() {
  static CBrenvikSettings settings;
  return settings;
}
