// Installs the property dialogs (see the header).
#include "property_dialogs.h"

#include "diagram_dialogs.h"
#include "dataset_dialogs.h"
#include "iso_sheet_dialogs.h"
#include "name_dialogs.h"
#include "property_sheet.h"
#include "style_dialogs.h"
#include "tool_dialogs.h"

void InstallPropertyDialogs() {
  InstallStyleDialogs();
  InstallNameDialogs();
  InstallPropertySheets();
  InstallDiagramDialogs();
  InstallToolDialogs();
  InstallDatasetDialogs();
  InstallIsoSheet();
}

void RemovePropertyDialogs() {
  RemovePropertySheets();
  RemoveDiagramDialogs();
  RemoveToolDialogs();
  RemoveDatasetDialogs();
  RemoveIsoSheet();
}
