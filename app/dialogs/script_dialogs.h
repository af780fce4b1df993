// The program dialogs that scripts open through the Application object:
// the file list (dialog 164), the add-in manager (227), the colour steps
// (138), the 3D view (107), the 3D layout (133), and the date and time
// format (1027). Each takes its starting values, runs modally through the
// caller's exec, and leaves the user's choice in its fields after OK.
#pragma once
#include <QDialog>

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog_bases.h"
#include "field_checks.h"

class QListWidget;
class QLineEdit;
class QSpinBox;
class QDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QToolButton;
class QLabel;
class QPushButton;
class QScrollBar;
class QGroupBox;
class QRadioButton;
class QUrl;

// The control ids of "Files". They are the controls' object names, which
// scripts and tests look up.
enum DropFileDlgControl : int { kFilesList = 1016, kFilesDelete = 1017, kFilesDeleteAll = 1018 };

// File names in a list; files dropped from the desktop are added, entries
// can be deleted one by one or all at once.
class CDropFileDlg : public CModalDialog1 {
 public:
  CDropFileDlg(const std::vector<std::string>& names, QWidget* parent);
  std::vector<std::string> Names() const;
  QListWidget* List() const { return m_list; }
  // "Delete": the selected line goes; the line that takes its place (the
  // previous one after the last) is selected.
  void OnDelete();
  void OnDeleteAll();
  // Adds the full paths of local files (what a drop gives).
  void AddFiles(const QList<QUrl>& urls);

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  QListWidget* m_list;
};

// The control ids of "Add-In Manager"; the four description lines run from
// kAddInLine1.
enum AddInDlgControl : int {
  kAddInList = 2050,
  kAddInGroup = 30095,
  kAddInLine1 = 30096,
  kAddInLine2 = 30097,
  kAddInLine3 = 30098,
  kAddInLine4 = 30099,
};

// A check list of add-ins (the first of five text columns); the selected
// row's name heads the group below it and its four description lines fill
// the group. The check states are read back with States().
class CAddInDlg : public CModalDialog1 {
 public:
  CAddInDlg(const std::vector<std::vector<std::string>>& columns, const std::vector<double>& checked,
            QWidget* parent);
  std::vector<double> States() const;
  QListWidget* List() const { return m_list; }
  // Column k + 1 of the selected row as shown: 0 the group's caption
  // (kAddInGroup), 1..4 the lines kAddInLine1..kAddInLine4.
  QString Text(int k) const;

 private:
  void ShowRow(int row);
  QListWidget* m_list;
  QGroupBox* m_group;
  QLabel* m_lines[4];
  std::vector<std::vector<std::string>> m_columns;
};

// The control ids of "Color Interpolation": each colour component has a
// number and a scroll bar, red, green, blue of the Minimum colour, then of
// the Maximum colour, each group followed by its swatch.
enum ColorInterpolationDlgControl : int {
  kColourMinRedNumber = 7501,
  kColourMinRedBar = 7502,
  kColourMinGreenNumber = 7503,
  kColourMinGreenBar = 7504,
  kColourMinBlueNumber = 7505,
  kColourMinBlueBar = 7506,
  kColourMinSwatch = 7507,
  kColourMaxRedNumber = 7508,
  kColourMaxRedBar = 7509,
  kColourMaxGreenNumber = 7510,
  kColourMaxGreenBar = 7511,
  kColourMaxBlueNumber = 7512,
  kColourMaxBlueBar = 7513,
  kColourMaxSwatch = 7514,
  kColourRamp = 7515,
};

// Colour interpolation: the red, green and blue of the Minimum (first) and
// Maximum (last) colour on scroll bars, their swatches and a ramp of n
// bands (1 to 100; another n is held to that range) from the first colour
// at the top to the last.
class CColorDlg : public CModalDialog1 {
 public:
  CColorDlg(uint32_t minimum, uint32_t maximum, int n, QWidget* parent);
  uint32_t Minimum() const { return m_min; }
  uint32_t Maximum() const { return m_max; }
  void SetColours(uint32_t minimum, uint32_t maximum);
  // The n colours of the ramp (COLORREF), as it is painted.
  std::vector<uint32_t> Colours() const;
  // The scroll bar of a component: 0..2 red, green, blue of the first
  // colour, 3..5 of the last.
  QScrollBar* Bar(int k) const { return m_bars[k]; }
  QLabel* Number(int k) const { return m_numbers[k]; }

 private:
  void Changed();
  uint32_t m_min, m_max;
  int m_n;
  QScrollBar* m_bars[6];
  QLabel* m_numbers[6];
  QWidget* m_swatches[2];
  QWidget* m_ramp;
};

// The control ids of "View Parameters". They are the controls' object
// names, which scripts and tests look up; the fields run distance,
// elevation, rotation from kViewDistance.
enum ViewParametersDlgControl : int {
  kViewPreview = 2400,
  kViewElevationBar = 2401,
  kViewRotationBar = 2402,
  kViewOrthographic = 2403,
  kViewPerspective = 2404,
  kViewDistance = 2407,
  kViewElevation = 2408,
  kViewRotation = 2409,
  kViewAssign = 226,
};

// The 3D view record: projection (0 orthographic, 1 perspective), distance,
// elevation 0 to 90, rotation 0 to 360, edited all along with a wire-box
// preview. Typed values are used within their ranges (the field keeps what
// was typed, read by the number rule whatever the locale); the scroll bars
// step within them and beep at a refused step. "&Assign" hands the values
// to the apply target, and is disabled without one (defaults, scripts).
class C3dAnsichtDlg : public CModalDialog1 {
 public:
  C3dAnsichtDlg(int projection, double distance, double elevation, double rotation, QWidget* parent);
  ~C3dAnsichtDlg() override;
  // The target "&Assign" calls, reading the values through the getters;
  // an empty one disables the button again.
  void SetApplyTarget(std::function<void()> apply);
  int Projection() const { return m_projection; }
  double Distance() const { return m_distance; }
  double Elevation() const { return m_elevation; }
  double Rotation() const { return m_rotation; }
  QRadioButton* ProjectionButton(int k) const { return m_projectionButtons[k]; }
  QLineEdit* DistanceField() const { return m_fields[0]; }
  QLineEdit* ElevationField() const { return m_fields[1]; }
  QLineEdit* RotationField() const { return m_fields[2]; }
  QScrollBar* ElevationBar() const { return m_elevationBar; }
  QScrollBar* RotationBar() const { return m_rotationBar; }
  QPushButton* AssignButton() const { return m_assign; }
  // The page positions (cm, y up) of the eleven preview points as last
  // drawn: the cube's corners, then the X, Z and Y label points.
  const std::vector<double>& PreviewPoints() const { return m_points; }

 private:
  void FieldChanged(int k);
  void DrawPreview(QPainter* p, const QRect& r);
  std::function<void()> m_apply;
  int m_projection;
  double m_distance, m_elevation, m_rotation;
  QRadioButton* m_projectionButtons[2];
  QLineEdit* m_fields[3];
  QScrollBar* m_elevationBar;
  QScrollBar* m_rotationBar;
  QPushButton* m_assign;
  QWidget* m_preview;
  struct G3DVIEW* m_view = nullptr;
  int m_viewWidth = 0, m_viewHeight = 0;  // the preview's size in mm the view was made for
  std::vector<double> m_points;
};

// The control ids of "3D Diagram Configuration"; the lengths run x, y, z
// from kLayout3DXLength.
enum Layout3DDlgControl : int {
  kLayout3DXLength = 2601,
  kLayout3DYLength = 2602,
  kLayout3DZLength = 2603,
  kLayout3DClosedBox = 2604,
  kLayout3DHorizontalLabels = 2605,
  kLayout3DSpatialLabels = 2606,
};

// The 3D layout: the closed coordinate box, horizontal axis labels, and the
// three axis lengths in hundredths of a cm (as the diagram keeps them),
// shown in cm with two decimals. OK refuses a length that is not a number
// (the number rule's message) or, rounded to hundredths, lies outside
// 0.01 to 141.14 cm (message 11069), on the first such field.
class C3DLayerDlg : public CModalDialog1 {
 public:
  C3DLayerDlg(bool closedBox, bool horizontalLabels, int x, int y, int z, QWidget* parent);
  bool ClosedBox() const { return m_closedBox; }
  bool HorizontalLabels() const { return m_horizontal; }
  int Length(int axis) const { return m_values[axis]; }  // 0 x, 1 y, 2 z; 1/100 cm
  QLineEdit* LengthField(int axis) const { return m_lengths[axis]; }
  QCheckBox* CloseBox() const { return m_closed; }
  void accept() override;

 private:
  bool m_closedBox, m_horizontal;
  int m_values[3];
  QCheckBox* m_closed;
  QRadioButton* m_labels[2];  // "Horizontal", "3 Dimensional"
  QLineEdit* m_lengths[3];
};

// The axis-length message of the 3D layout, and the longest axis it takes
// (hundredths of a cm).
enum : int { IDS_AXIS_LENGTH = 11069 };
constexpr int kMaxAxisLength = 14114;

// The control ids of "Edit Date/Time format".
enum DefineDateTimeDlgControl : int { kDefineFormat = 8808, kDefinePreview = 30089 };

// One date/time format with a preview of the moment the dialog opened.
class CDefineDateTimeDlg : public CModalDialog1 {
 public:
  CDefineDateTimeDlg(const std::string& format, QWidget* parent);
  std::string Format() const { return m_format; }
  QLineEdit* Field() const { return m_field; }
  QLabel* Preview() const { return m_preview; }
  void accept() override;

 private:
  void UpdatePreview();
  std::string m_format;
  double m_now;
  QLineEdit* m_field;
  QLabel* m_preview;
};

// The control ids of "Date/Time Format".
enum DateTimeDlgControl : int {
  kDateTimeList = 2150,
  kDateTimeNew = 226,
  kDateTimeDelete = 30100,
  kDateTimeEdit = 30101,
};

// The application's date and time formats, each shown as the moment the
// dialog opened formatted with it. New formats are defined from the
// selected one; the first four can be neither edited nor deleted. OK hands
// the edited list to the application.
class CDateTimeDlg : public CModalDialog1 {
 public:
  CDateTimeDlg(int selected, QWidget* parent);
  int Selected() const;
  QListWidget* List() const { return m_list; }
  const std::vector<std::string>& Formats() const { return m_formats; }
  QPushButton* NewButton() const { return m_new; }
  QPushButton* EditButton() const { return m_edit; }
  QPushButton* DeleteButton() const { return m_delete; }
  void OnNew();
  void OnEdit();
  void OnDelete();
  void accept() override;
  // For tests: runs instead of the definition dialog's exec.
  static void SetDefineHook(std::function<int(CDefineDateTimeDlg&)> hook);

 private:
  int RunDefine(CDefineDateTimeDlg& dlg);
  QString Sample(const std::string& format) const;
  void UpdateButtons();
  QListWidget* m_list;
  QPushButton* m_new;
  QPushButton* m_edit;
  QPushButton* m_delete;
  std::vector<std::string> m_formats;
  double m_now;
};
