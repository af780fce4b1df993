// Installs the property dialogs (see the header).
#include "property_dialogs.h"

#include "dataset_dialogs.h"
#include "diagram_dialogs.h"
#include "interpolation_dialog.h"
#include "iso_sheet_dialogs.h"
#include "name_dialogs.h"
#include "options_dialog.h"
#include "property_sheet.h"
#include "style_dialogs.h"
#include "tool_dialogs.h"

// Puts the dialogs in place group by group, then gives the global settings dialog a callback that
// opens the interpolation editor. Removal clears that callback before it takes the sheets away.
void InstallPropertyDialogs() {
  InstallStyleDialogs();
  InstallNameDialogs();
  InstallPropertySheets();
  InstallDiagramDialogs();
  InstallToolDialogs();
  InstallDatasetDialogs();
  InstallIsoSheet();
  // Global Settings edits the default interpolation record with the
  // interpolation dialog.
  CGlobalSettingsDlg::SetInterpolationEditor(
      [](INTERPOLCONFIG& config, double xMin, double xMax, double yMin, double yMax, QWidget* parent) {
        // The callback gets both x bounds before the y bounds, while DoInterpolationDialog takes
        // xMin, yMin and then xMax, yMax.
        return DoInterpolationDialog(parent, &config, xMin, yMin, xMax, yMax) ? 1 : 0;
      });
}

void RemovePropertyDialogs() {
  CGlobalSettingsDlg::SetInterpolationEditor(nullptr);
  RemovePropertySheets();
  RemoveDiagramDialogs();
  RemoveToolDialogs();
  RemoveDatasetDialogs();
  RemoveIsoSheet();
}
