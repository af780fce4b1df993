// The diagram layout sheet ("Layout"): the Axes, Grid, Tick Marks,
// Waterfall and Polar pages over the working copies of a layer's axis
// configurations, title formats, waterfall and polar settings
// (LayoutSheetData, diagram/layer_tools.h, which also writes them back).
// InstallLayoutSheet makes this sheet the one RunLayoutSheet shows.
#pragma once
#include <functional>

#include "diagram/layer_tools.h"
#include "property_sheet.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

// The control ids of the layout sheet's pages. "Axes": per axis x, y, z a
// line style, a distance, a label and a title with their fonts; the last
// button of each row sets all three.
enum LayoutAxesPageControl : int {
  kLayoutAxesXStyle = 8401,
  kLayoutAxesYStyle = 8402,
  kLayoutAxesZStyle = 8403,
  kLayoutAxesAllStyle = 8404,
  kLayoutAxesXDistance = 8405,
  kLayoutAxesYDistance = 8406,
  kLayoutAxesZDistance = 8407,
  kLayoutAxesXLabel = 8453,
  kLayoutAxesXLabelFont = 8454,
  kLayoutAxesYLabel = 8455,
  kLayoutAxesYLabelFont = 8456,
  kLayoutAxesZLabel = 8457,
  kLayoutAxesZLabelFont = 8458,
  kLayoutAxesAllLabelFont = 8459,
  kLayoutAxesXTitle = 8460,
  kLayoutAxesXTitleFont = 8461,
  kLayoutAxesYTitle = 8462,
  kLayoutAxesYTitleFont = 8463,
  kLayoutAxesZTitle = 8464,
  kLayoutAxesZTitleFont = 8465,
  kLayoutAxesAllTitleFont = 8466,
  kLayoutAxesApplyToAll = 30025,
};

// "Grid": per row a check box and a line style for x, y and z, and a line
// style for all three.
enum LayoutGridPageControl : int {
  kLayoutGridMajorX = 8408,
  kLayoutGridMajorY = 8409,
  kLayoutGridMajorZ = 8410,
  kLayoutGridMajorStyleX = 8411,
  kLayoutGridMajorStyleY = 8412,
  kLayoutGridMajorStyleZ = 8413,
  kLayoutGridMajorStyleAll = 8414,
  kLayoutGridMinorX = 8415,
  kLayoutGridMinorY = 8416,
  kLayoutGridMinorZ = 8417,
  kLayoutGridMinorStyleX = 8418,
  kLayoutGridMinorStyleY = 8419,
  kLayoutGridMinorStyleZ = 8420,
  kLayoutGridMinorStyleAll = 8421,
  kLayoutGridMinimumX = 8422,
  kLayoutGridMinimumY = 8423,
  kLayoutGridMinimumZ = 8424,
  kLayoutGridMaximumX = 8425,
  kLayoutGridMaximumY = 8426,
  kLayoutGridMaximumZ = 8427,
  kLayoutGridMinimumStyleX = 8428,
  kLayoutGridMinimumStyleY = 8429,
  kLayoutGridMinimumStyleZ = 8430,
  kLayoutGridMinimumStyleAll = 8431,
  kLayoutGridApplyToAll = 30028,
};

// "Tick Marks": the four check boxes of the x axis; those of y and z
// follow by 4 and 8.
enum LayoutTickPageControl : int {
  kLayoutTickMajorOutX = 8432,
  kLayoutTickMinorOutX = 8433,
  kLayoutTickMajorInX = 8434,
  kLayoutTickMinorInX = 8435,
  kLayoutTickMajorLength = 8444,
  kLayoutTickMajorLengthSpin = 8445,
  kLayoutTickMajorWidth = 8446,
  kLayoutTickMajorWidthSpin = 8447,
  kLayoutTickMinorLength = 8448,
  kLayoutTickMinorLengthSpin = 8449,
  kLayoutTickMinorWidth = 8450,
  kLayoutTickMinorWidthSpin = 8451,
  kLayoutTickApplyToAll = 30027,
};

// "Waterfall"; the four label modes follow each other from
// kWaterfallNoLabels.
enum WaterfallPageControl : int {
  kWaterfallWidth = 8808,
  kWaterfallHeight = 8809,
  kWaterfallNoLabels = 29025,
  kWaterfallEnumerate = 29026,
  kWaterfallNames = 29027,
  kWaterfallLegends = 29028,
  kWaterfallInterval = 2151,
  kWaterfallFrontGrid = 30033,
  kWaterfallClosedBox = 30034,
  kWaterfallReverse = 30035,
};

// "Polar".
enum PolarPageControl : int {
  kPolarRadius = 8812,
  kPolarRadiusSpin = 8817,
  kPolarSpokes = 8809,
  kPolarSpokesSpin = 8814,
  kPolarMajorSpokes = 8808,
  kPolarMajorSpokesSpin = 8813,
  kPolarMinorSpokes = 8810,
  kPolarMinorSpokesSpin = 8815,
  kPolarRadiusLabelOpaque = 30033,
  kPolarAngleLabelOpaque = 30034,
  kPolarAngleLabelHorizontal = 30035,
};

// The pages edit the sheet's record in place; Cancel drops the record.
class CAxisDlg : public CSheetPage {
 public:
  explicit CAxisDlg(LayoutSheetData* d);
  bool SaveData() override;
  QCheckBox* Box(int id) const;
  void OnStyle(int id);  // 8401 ... 8404
  void OnFont(int id);   // 8454, 8456, 8458, 8459, 8461, 8463, 8465, 8466

 private:
  LayoutSheetData* m_d;
};

class CGridDlg : public CSheetPage {
 public:
  explicit CGridDlg(LayoutSheetData* d);
  bool SaveData() override;
  QCheckBox* Box(int id) const;
  void OnStyle(int id);  // 8411 ... 8414, 8418 ... 8421, 8428 ... 8431

 private:
  LayoutSheetData* m_d;
};

class CTickDlg : public CSheetPage {
 public:
  explicit CTickDlg(LayoutSheetData* d);
  bool SaveData() override;
  QCheckBox* Box(int id) const;

 private:
  LayoutSheetData* m_d;
  double m_major = 0, m_minor = 0;
  int32_t m_majorWidth = 0, m_minorWidth = 0;
};

class CWaFaDlg : public CSheetPage {
 public:
  explicit CWaFaDlg(LayoutSheetData* d);
  bool SaveData() override;
  QCheckBox* Box(int id) const;
  QRadioButton* Mode(int mode) const { return m_modes[mode]; }
  QComboBox* Interval() const { return m_interval; }

 private:
  LayoutSheetData* m_d;
  QRadioButton* m_modes[4];
  QComboBox* m_interval;
};

class CPolarDlg : public CSheetPage {
 public:
  explicit CPolarDlg(LayoutSheetData* d);
  bool SaveData() override;
  QCheckBox* Box(int id) const;

 private:
  LayoutSheetData* m_d;
  double m_radius = 0;
  int32_t m_spokes[3] = {0, 0, 0};
};

// The sheet over the record, started on its start page; 1 OK, 2 Cancel.
// `driver`, when given, runs with the sheet instead of the modal loop and
// answers for it (1 presses OK, which a refused page can turn down).
int RunAxisSheet(LayoutSheetData& d, QWidget* parent,
                 const std::function<int(CPropertySheetDlg&)>& driver = nullptr);
void InstallLayoutSheet();
