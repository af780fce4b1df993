// The axis dialogs of the desktop: the axis parameters dialog (template
// 243) over the axis scaling record, and the axis label dialog (template
// 109) over an axis's tick labels. Each edits the record of its editor
// interface (model/axis_data_dlg.h, model/label_dlg.h), whose openers copy
// the result back with undo; InstallAxisDialogs makes them the editors.
#pragma once
#include <set>
#include <string>

#include "model/axis_data_dlg.h"
#include "model/label_dlg.h"
#include "dialog_bases.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// Strings of the axis dialogs.
enum : int {
  IDS_START_BELOW_END = 11038, IDS_DELTA_ERROR = 11039, IDS_DELTA_INVALID = 11049, IDS_AXIS_FORMATS = 12071,
  IDS_FIRST_LABEL_RANGE = 12072, IDS_LAST_LABEL_RANGE = 12073, IDS_LOG_MINIMUM = 12074,
  IDS_X_AXIS_PARAMETERS = 12077, IDS_AXIS_TYPES = 12084, IDS_DATE_UNITS = 12085, IDS_AXIS_TYPES_POLAR = 12086,
  IDS_DATE_INPUT = 13003, IDS_INVALID_VALUE = 11148
};

// The control ids of the axis parameters dialog. They are the controls'
// object names, which scripts and tests look up.
enum AxisParametersDlgControl : int {
  kAxisType = 8310,
  kAxisMinimum = 8301,
  kAxisMaximum = 8302,
  kAxisDelta = 8303,
  kAxisDateUnit = 2151,
  kAxisLabelCount = 8315,
  kAxisMinorTicks = 8304,
  kAxisDescending = 30033,
  kAxisFormat = 8313,
  kAxisDecimals = 8314,
  kAxisFirstLabel = 8306,
  kAxisFirstLabelValue = 8307,
  kAxisLastLabel = 8308,
  kAxisLastLabelValue = 8309,
  kAxisAutoscaleNow = 199,
  kAxisDateFormat = 226,
  kAxisAutoscale = 30034,
  kAxisFixedCount = 30035,
  kAxisIntervals = 2153,
  kAxisCurrentCount = 8316,
};

class CAxisDataDlgUi : public CModalDialog1 {
 public:
  // Over a copy of the record; m_dlg.range is the result after OK.
  CAxisDataDlgUi(const CAxisDataDlg& dlg, QWidget* parent = nullptr);
  CAxisDataDlg m_dlg;

  // The controls by id (AxisParametersDlgControl), for tests.
  QLineEdit* Edit(int id) const;
  QComboBox* Combo(int id) const;
  QCheckBox* Check(int id) const;
  QPushButton* Button(int id) const;

  // The steps the controls run.
  void OnTypeChanged();
  void OnAutoscale();
  void OnValueTyped();
  void accept() override;

  void reject() override;
  // A field the user edited and left: its text is checked now, with the
  // message OK would show.
  void OnFieldLeft(int id);

  // Shows a continuous day value as a date, and reads one back (the
  // user's LC_TIME locale; false for text that is no date).
  static std::string DateText(double value);
  static bool ParseDate(const std::string& text, double* value);
  // Whether a value is a day count a date axis can show: a day from 30 Dec
  // 1899 within the years 100 to 9999.
  static bool IsDayCount(double value);
  // The line under the fields that says what a date axis counts (shown for
  // Date-Time only), with a word when the limits are no day counts.
  QLabel* DateNote() const { return m_dateNote; }
  // "LO to HI are no day counts ..." with the rule of date axes.
  static std::string NoDayCountsText(double lo, double hi);

 private:
  void ShowRecord();
  // Reads the controls as the type `type` shows them into the working
  // record. `strict` (OK) says what is wrong in a message box and stops;
  // otherwise (a type switch) nothing is said, and false tells that a text
  // could not be read (an unreadable number counting as 0).
  bool ReadControls(int type, bool strict);
  void ShowDateNote();
  void FillFormats(int type);
  void FillMinorTicks(int type);
  void Enable(int type);
  int SelectedType() const;
  uint16_t TypeBits(int position) const;
  bool AlignedFollower() const;
  AXISRANGE m_copies[4]{};
  int m_type = 0;
  bool m_updating = false;
  bool m_polar = false;
  bool m_closing = false;
  // The fields typed in since they were last checked.
  std::set<int> m_edited;
  QLabel* m_dateNote = nullptr;
};

// The control ids of "Axis Label"; the three directions follow each other
// from kLabelAngle0.
enum AxisLabelDlgControl : int {
  kLabelList = 8201,
  kLabelText = 8203,
  kLabelAngle0 = 8206,
  kLabelAngle90 = 8207,
  kLabelAngleMinus90 = 8208,
  kLabelShiftX = 8209,
  kLabelShiftY = 8210,
};

class CLabelDlgUi : public CModalDialog1 {
 public:
  CLabelDlgUi(const CLabelDlg& dlg, QWidget* parent = nullptr);
  CLabelDlg m_dlg;
  QListWidget* List() const { return m_list; }
  QLineEdit* TextField() const { return m_text; }
  QLineEdit* ShiftField(int which) const { return which ? m_shiftY : m_shiftX; }
  QRadioButton* Direction(int which) const { return m_direction[which]; }
  void accept() override;

 private:
  void OnSelect();
  void OnEdit();
  QListWidget* m_list;
  QLineEdit* m_text;
  QLineEdit *m_shiftX, *m_shiftY;
  QRadioButton* m_direction[3];
  bool m_update = true;
};

// The desktop's editors of both interfaces (a test may install its own).
void InstallAxisDialogs();
