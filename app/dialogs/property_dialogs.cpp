// Installs the property dialogs (see the header).
#include "property_dialogs.h"

#include "dataset_dialogs.h"
#include "iso_sheet_dialogs.h"
#include "name_dialogs.h"
#include "property_sheet.h"
#include "style_dialogs.h"

void InstallPropertyDialogs() {
  InstallStyleDialogs();
  InstallNameDialogs();
  InstallPropertySheets();
  InstallDatasetDialogs();
  InstallIsoSheet();
}

void RemovePropertyDialogs() {
  RemovePropertySheets();
  RemoveDatasetDialogs();
  RemoveIsoSheet();
}
