// Stand-in of the global options object: factory defaults only.
#include "brenvik_settings.h"

#include <cmath>

#include "../blocks/line_block.h"
#include "../blocks/rect_block.h"
#include "model/ellipse.h"
#include "model/text_block.h"
#include "obj/objreg.h"

CBrenvikSettings::CBrenvikSettings() { SetDefaults(); }

CBrenvikSettings::~CBrenvikSettings() {
  if (defaultEllipse) defaultEllipse->Release();
  if (defaultRect) defaultRect->Release();
  if (defaultText) defaultText->Release();
  if (defaultLine) defaultLine->Release();
}

void CBrenvikSettings::SetDefaults() {
  general = GENERALOPTIONS();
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
}

void CBrenvikSettings::UpdateHandleRect(int dpiX, int dpiY) {
  // HORZRES / HORZSIZE is pixels per millimetre.
  int sx = int(general.handleSize * (dpiX / 25.4));
  int sy = int(general.handleSize * (dpiY / 25.4));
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
