// "Global Settings" (Tools=>Options, form 115): the snap grids, the handle
// size and the gradient stripes of the global options, the interface
// language, the document sector size, the storage type of large 1D and 2D
// datasets, and one button per default object that opens that object's
// own dialog on the default the options hold. OK saves the options file.
#pragma once
#include <functional>

#include "dialog_bases.h"

class CBrenvikSettings;
class QComboBox;
struct INTERPOLCONFIG;

// Messages of the options dialog.
enum : int { IDD_GLOBAL_SETTINGS = 115, IDS_SNAP_GRID = 11087, IDS_HANDLE_SIZE = 11099, IDS_STRIPES = 11110,
             IDS_LANGUAGE_TO_ENGLISH = 43009, IDS_LANGUAGE_TO_GERMAN = 43010 };

// The control ids of the dialog. They are the controls' object names,
// which scripts and tests look up. The default object buttons each open
// the editor of one default object of the options.
enum GlobalSettingsDlgControl : int {
  kSettingsDrawingGrid = 8751,
  kSettingsDiagramGrid = 8752,
  kSettingsHandleSize = 8753,
  kSettingsColourStripes = 8756,
  kSettingsDataType = 8757,
  kSettingsLanguage = 30047,
  kSettingsSectorSize = 2151,
  kSettingsDefaultText = 30044,
  kSettingsDefaultRectangle = 30045,
  kSettingsDefaultLine = 30046,
  kSettingsDefaultAxisLayout = 30048,
  kSettingsDefault3DView = 30049,
  kSettingsDefault1DDataset = 30050,
  kSettingsDefault2DDataset = 30051,
  kSettingsDefault3DDataset = 30052,
  kSettingsDefaultDiagram = 30053,
  kSettingsDefaultEllipse = 30054,
  kSettingsDefault3DConfiguration = 30055,
  kSettingsDefaultInterpolation = 30056,
  kSettingsSetToDefault = 57671,
};

class CGlobalSettingsDlg : public CModalDialog1 {
 public:
  // Over the options object (edited in place by the default-object
  // buttons at once, by OK for the fields) and the storage format of
  // large datasets (9 float, 10 double), which OK sets.
  CGlobalSettingsDlg(CBrenvikSettings* options, int* xyDataFormat, QWidget* parent = nullptr);
  int DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }
  // Checks the four numbers first (the first failing field keeps the
  // dialog open and nothing is stored), then stores the sector size, the
  // language, the numbers and the storage format and saves the options
  // file.
  void accept() override;
  // "Set to Default": the options' factory values, 512-byte sectors,
  // "float".
  void OnSetDefaults();
  // The default object buttons (kSettingsDefaultText and the others as
  // their ids).
  void OnDefaultButton(int id);

  // The interpolation dialog is another folder's; it installs the editor
  // of the default interpolation record here (no editor: the button is
  // disabled). 1 for OK.
  using InterpolationEditor = std::function<int(INTERPOLCONFIG& config, double xMin, double xMax, double yMin,
                                                double yMax, QWidget* parent)>;
  static void SetInterpolationEditor(InterpolationEditor editor);

 private:
  void ShowNumbers();
  CBrenvikSettings* m_options;
  int* m_xyDataFormat;
  QComboBox* m_language;
  QComboBox* m_dataType;
  QComboBox* m_sector;
  int m_englishAtOpening;
  int m_sectorAtOpening;
};
