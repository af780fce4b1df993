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
