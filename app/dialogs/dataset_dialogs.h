// The property dialogs of 1D and 2D datasets: "Bar Style", "Hatch Style",
// the error-bar sheet and the "1D and 2D Dataset" dialog that opens them.
// Each works on a copy of the dataset's configuration record; the dataset
// dialog's opener applies the copy after OK (diagram/xy_data_dlg.h).
#pragma once
#include <QWidget>

#include <cstdint>
#include <string>

#include "diagram/xy_data_dlg.h"
#include "duv2a/duv2a_fill.h"
#include "lm_data/xy.h"
#include "dialog_bases.h"

class CColorComboBox;
class CHatchComboBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The control ids of "Hatch Style" (also the hatch group of "Bar Style").
// They are the controls' object names, which scripts and tests look up.
enum HatchDlgControl : int {
  kHatchWidth = 3315,
  kHatchWidthSpin = 3316,
  kHatchColour = 3317,
  kHatchType = 3314,
  kHatchDistance = 3318,
  kHatchDistanceSpin = 3321,
  kHatchOffset = 3322,
  kHatchOffsetSpin = 3323,
};

// The control ids of "Bar Style" beside its hatch group.
enum BarDlgControl : int {
  kBarHatched = 3301,
  kBarFilled = 3302,
  kBarVertical = 3303,
  kBarHorizontal = 3304,
  kBarWidth = 3305,
  kBarWidthSpin = 3306,
  kBarWidthUnit = 3307,
  kBarOffset = 3308,
  kBarOffsetSpin = 3309,
  kBarEdgeWidth = 3310,
  kBarEdgeWidthSpin = 3311,
  kBarEdgeColour = 3312,
  kBarFillColour = 3313,
  kBarFromBase = 3319,
};

// The control ids of an "Errorbars" page (the X and the Y page alike); the
// four type buttons follow each other from kErrorBarNone.
enum ErrorBarPageControl : int {
  kErrorBarNone = 29025,
  kErrorBarMinus = 29026,
  kErrorBarPlus = 29027,
  kErrorBarPlusMinus = 29028,
  kErrorBarFixed = 29029,
  kErrorBarPercentage = 29030,
  kErrorBarFixedValue = 8810,
  kErrorBarPercentageValue = 8811,
  kErrorBarLineStyle = 30001,
  kErrorBarColour = 30002,
  kErrorBarLineWidth = 30003,
  kErrorBarLineWidthSpin = 30004,
  kErrorBarCapWidth = 8808,
  kErrorBarCapWidthSpin = 30008,
  kErrorBarCapLineWidth = 8809,
  kErrorBarCapLineWidthSpin = 30007,
};

// The control ids of "1D and 2D Dataset". Each style button has its check
// box beside it (kDataLine with kDataLineStyle and so on).
enum XYDataDlgControl : int {
  kDataName = 3101,
  kDataRename = 226,
  kDataInfo = 3124,
  kDataLegend = 8808,
  kDataFilter = 3102,
  kDataFilterOn = 30033,
  kDataEditFilter = 30100,
  kDataLine = 3103,
  kDataLineStyle = 3104,
  kDataSymbols = 3105,
  kDataSymbolStyle = 3106,
  kDataDropLines = 3107,
  kDataDropLineStyle = 3108,
  kDataFill = 3109,
  kDataFillStyle = 3110,
  kDataBars = 3121,
  kDataBarStyle = 3120,
  kDataHatch = 3123,
  kDataHatchStyle = 3122,
  kDataErrorBars = 3125,
  kDataErrorBarStyle = 3126,
  kDataYBase = 3117,
  kDataFillToBase = 3113,
  kDataFillClosed = 3114,
  kDataSymbolInterval = 8809,
  kDataSymbolSource = 2151,
  kDataXFactor = 8810,
  kDataXOffset = 8811,
  kDataYFactor = 8812,
  kDataYOffset = 8819,
  kDataXStart = 3115,
  kDataXStep = 3116,
};

// Hatch list positions and record types: bit 2 without bit 8 is position
// 0, bit 8 without bit 2 is 1, both are 2; else bit 1 without bit 4 is 3,
// bit 4 without bit 1 is 4, both are 5; none of the four bits is 0.
int HatchPositionOfType(int type);
int HatchTypeOfPosition(int position);
// The hatch record's type: its flags byte (low) and spare byte (high).
int HatchType(const G_HATCHSTYLE& h);
void SetHatchType(G_HATCHSTYLE* h, int type);

// "Hatch Style": line colour, type, width (0.1 mm, 1 to 100), distance
// (cm, 0.05 to 10) and offset origin (cm, 0 to 10). Stores back into the
// record at OK.
class CHatchDlg : public CModalDialog1 {
 public:
  CHatchDlg(G_HATCHSTYLE* hatch, QWidget* parent = nullptr);
  void accept() override;

 private:
  G_HATCHSTYLE* m_hatch;
  double m_distance, m_offset;
  CColorComboBox* m_colour;
  CHatchComboBox* m_type;
};

// "Bar Style": the bar fields of the configuration record (orientation,
// hatch and fill, width in cm or percent, offset, edge line, hatch).
class CBarDlg : public CModalDialog1 {
 public:
  CBarDlg(XYCONFIG2* config, QWidget* parent = nullptr);
  void accept() override;
  // The width of each unit as the dialog holds it (cm, percent).
  double WidthCm() const { return m_widthCm; }
  double WidthPercent() const { return m_widthPercent; }

 private:
  void OnUnitChanged(int unit);
  double& UnitWidth(int unit) { return unit == 1 ? m_widthPercent : m_widthCm; }
  XYCONFIG2* m_config;
  double m_widthCm, m_widthPercent, m_offset, m_distance, m_origin;
  int m_unit;
  QComboBox* m_units;
  CColorComboBox* m_edgeColour;
  CColorComboBox* m_hatchColour;
  CColorComboBox* m_fillColour;
  CHatchComboBox* m_hatchType;
};

// "Errorbars": the Y page, then the X page ("settings" keys
// "errorbardialog" and "x-errorbardialog" remember the value of the mode
// not in use), without Apply. 1 after OK (both
// records written), 2 after Cancel.
int RunErrorBarSheet(XYCONFIG2* config, QWidget* parent);

// The "settings" value of an error-bar page: "percentage|fixed", read
// tolerantly (an unreadable text gives 3 and 5) and written "%10.2lf|%10g"
// in the C locale.
void ReadErrorBarSetting(const std::string& text, double* percentage, double* fixed);
std::string ErrorBarSetting(double percentage, double fixed);

// The "1D and 2D Dataset" dialog over the editor interface's record.
class CXYDataDlgUi : public CModalDialog1 {
 public:
  CXYDataDlgUi(CXYDataDlg& dlg, QWidget* parent = nullptr);
  void accept() override;
  // The style buttons (tests press them as a user would).
  void OnStyleButton(int id);
  void OnEditFilter();
  void OnName();
  // The heights with and without the 1D group.
  bool OneDShown() const;

 private:
  // Calls "On2DDatasetFilter" with the reason (1 open, 2 Edit Filter, 3 OK);
  // false when the script refused ("#ERROR#").
  bool CallFilterHook(int reason);
  void ApplyFilterState();
  void ApplyDisableMask();
  bool Check(int id) const;
  void SetCheck(int id, bool on);
  CXYDataDlg& m_dlg;
  XYCONFIG2* m_cfg;
  bool m_noData;
  QWidget* m_oneD;
  QComboBox* m_source;
  int m_sourceStored;  // 1 symbols at the original data
};

// Makes the dialogs above the desktop's answer to CXYDataDlg (without a
// widget application it keeps answering Cancel).
void InstallDatasetDialogs();
// Puts the headless answer (Cancel) back.
void RemoveDatasetDialogs();
