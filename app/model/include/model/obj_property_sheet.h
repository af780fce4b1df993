// The page-object property sheet as an editor interface: the caller fills
// the pages, runs the sheet modally and reads the pages back. The desktop
// program installs the Qt sheet (app/dialogs/object_sheet.cpp); without an
// installed editor (no display) the sheet answers Cancel; tests install a
// scripted editor.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "handles/handl.h"
#include "records/records.h"

#include "model/dialog_ids.h"
#include "model/model_export.h"

struct ObjPropertyPages {
  std::string caption;
  // colour gradient page
  uint32_t gradientStart = 0, gradientEnd = 0;
  int gradientSteps = 0;
  // pattern page
  BLOCKSTYLE style;
  // position page: the rectangle (0.1 mm), the owner's graphics context
  // (0 without owner), the anchor point and flags, anchoring on or off
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  HANDL gc = 0;
  double worldX = 0, worldY = 0;
  uint16_t anchor = 0;
  bool anchored = false;
  // protection page (only with an owner): attributes bits 1, 2, 6 and the name
  bool hasProtection = false;
  uint16_t attributes = 0;
  std::string name;
  // text page (text blocks and axis titles): the text with carriage return
  // and line feed between lines, and its format
  bool hasText = false;
  std::string text;
  TEXTFORMAT textFormat{};
  // position page of plain text blocks: fit the rectangle to the text
  bool fitToText = false;
  // axis-title position page (instead of the position page): the distance
  // from the layer edge (0.1 mm) and whether it is kept fixed
  bool titleVariant = false;
  int32_t titleDistance = 0;
  bool fixedDistance = false;
  // the page the sheet opens on, and the one it closed on
  int activePage = 0;
};

using PropertyEditor = std::function<int(ObjPropertyPages&)>;

class MODEL_API CObjPropertySheet {
 public:
  explicit CObjPropertySheet(const std::string& caption) { m_pages.caption = caption; }
  ObjPropertyPages& Pages() { return m_pages; }
  // IDOK or IDCANCEL.
  int DoModal();
  // Installs the editor every sheet runs (null restores the headless Cancel).
  static void SetEditor(PropertyEditor editor);

 private:
  ObjPropertyPages m_pages;
};
