// The program dialogs that scripts open through the Application object:
// the file list (dialog 164), the add-in manager (227), the colour steps
// (138), the 3D view (107), the 3D layout (133), the date and time
// format (1027) and the dataset style order (520). Each takes its starting values, runs modally through the
// caller's exec, and leaves the user's choice in its fields after OK.
#pragma once
#include <QDialog>

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog_bases.h"
#include "style_combos.h"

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

// File names in a list; files dropped from the desktop are added, entries
// can be deleted one by one or all at once.
class CDropFileDlg : public QDialog {
 public:
  CDropFileDlg(const std::vector<std::string>& names, QWidget* parent);
  std::vector<std::string> Names() const;
  QListWidget* List() const { return m_list; }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  QListWidget* m_list;
};

// A check list of add-ins (first of five text columns); the selected row's
// five texts are shown below. The check states are read back with States().
class CAddInDlg : public QDialog {
 public:
  CAddInDlg(const std::vector<std::vector<std::string>>& columns, const std::vector<double>& checked,
            QWidget* parent);
  std::vector<double> States() const;
  QListWidget* List() const { return m_list; }
  QLineEdit* Field(int k) const { return m_fields[k]; }

 private:
  void ShowRow(int row);
  QListWidget* m_list;
  QLineEdit* m_fields[5];
  std::vector<std::vector<std::string>> m_columns;
};

// Colour interpolation: the red, green and blue of the Minimum (first) and
// Maximum (last) colour on scroll bars, their swatches and a ramp of n
// bands (1 to 100) from the first colour at the top to the last.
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

// The 3D view record: projection (0 orthographic, 1 perspective), distance,
// elevation 0 to 90, rotation 0 to 360.
class C3dAnsichtDlg : public QDialog {
 public:
  C3dAnsichtDlg(int projection, double distance, double elevation, double rotation, QWidget* parent);
  int Projection() const;
  double Distance() const;
  double Elevation() const;
  double Rotation() const;
  QComboBox* ProjectionBox() const { return m_projection; }
  QDoubleSpinBox* DistanceBox() const { return m_distance; }

 private:
  QComboBox* m_projection;
  QDoubleSpinBox* m_distance;
  QSpinBox* m_elevation;
  QSpinBox* m_rotation;
};

// The 3D layout: the closed coordinate box, horizontal axis labels, and the
// three axis lengths in 1/1000 cm.
class C3DLayerDlg : public QDialog {
 public:
  C3DLayerDlg(bool closedBox, bool horizontalLabels, int x, int y, int z, QWidget* parent);
  bool ClosedBox() const;
  bool HorizontalLabels() const;
  int Length(int axis) const;  // 0 x, 1 y, 2 z; 1/1000 cm
  QSpinBox* LengthBox(int axis) const { return m_lengths[axis]; }

 private:
  QCheckBox* m_closed;
  QComboBox* m_labels;
  QSpinBox* m_lengths[3];
};

// A pair of arrow buttons beside a field: up steps with code 0, down
// with code 1, as the dialogs' step helpers take them.
class CSpinButton : public QWidget {
 public:
  CSpinButton(int id, QWidget* parent);
  void SetStep(std::function<void(int code)> step) { m_step = std::move(step); }
  void Press(int code) {
    if (m_step) m_step(code);
  }

 private:
  std::function<void(int)> m_step;
};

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

// The style order that scripts give a series of datasets: 16 colours,
// markers and line styles (5 lines) plus the static style used when a
// property does not vary, a few marker and line attributes, and which of
// three names each property is assigned to.
struct DatasetStyles {
  uint32_t colours[17] = {};   // COLORREF; [16] the static style's
  int markers[17] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // shapes 0..20
  int lines[6] = {1, 1, 1, 1, 1, 1};  // pen styles 0..6; [5] the static style's
  int lineWidth = 4;           // 0.1 mm, 1..100
  int edgeWidth = 1;           // marker edge, 0.1 mm, 1..100
  double markerSize = 0.2;     // cm, 0..5
  uint32_t edgeColour = 0;
  bool noFill = false, edgeIsFill = false;
  int assign[3] = {};          // 0-based positions in the names: colour, marker, line
};

// The dataset style-order dialog. A colour, marker or line style that none
// of its list's entries shows opens without a selection and comes back
// unchanged, as does an assignment outside the three names. Widths and the
// size are shown as given; OK refuses values outside their ranges with the
// range message and keeps the dialog open on the field.
class CDatasetStyleDlg : public CModalDialog1 {
 public:
  CDatasetStyleDlg(const std::string& title, const DatasetStyles& values, const std::vector<std::string>& names,
                   QWidget* parent);
  DatasetStyles Values() const;
  CColorComboBox* ColourBox(int k) const { return m_colours[k]; }          // 0..16
  CMarkerStyleComboBox* MarkerBox(int k) const { return m_markers[k]; }    // 0..16
  CLineStyleComboBox* LineBox(int k) const { return m_lines[k]; }          // 0..5
  CColorComboBox* EdgeColourBox() const { return m_edgeColour; }
  QComboBox* AssignBox(int k) const { return m_assign[k]; }    // colour, marker, line
  QLineEdit* LineWidthField() const { return m_lineWidth; }    // 30006
  QLineEdit* EdgeWidthField() const { return m_edgeWidth; }    // 30003
  QLineEdit* SizeField() const { return m_size; }              // 30022
  CSpinButton* Spin(int id) const;                             // 30007, 30004, 30023
  QCheckBox* NoFillBox() const { return m_noFill; }
  QCheckBox* EdgeIsFillBox() const { return m_edgeIsFill; }
  void accept() override;

 private:
  DatasetStyles m_in;
  std::string m_sizeShown;  // the size as the field first showed it
  CColorComboBox* m_colours[17];
  CMarkerStyleComboBox* m_markers[17];
  CLineStyleComboBox* m_lines[6];
  CColorComboBox* m_edgeColour;
  QComboBox* m_assign[3];
  QLineEdit* m_lineWidth;
  QLineEdit* m_edgeWidth;
  QLineEdit* m_size;
  CSpinButton* m_spins[3];
  QCheckBox* m_noFill;
  QCheckBox* m_edgeIsFill;
};

// The framework's messages of numeric fields.
enum : int { IDS_PARSE_INT = 61712, IDS_PARSE_REAL = 61713, IDS_PARSE_INT_RANGE = 61714, IDS_PARSE_REAL_RANGE = 61715 };

// The framework's checks of a numeric field at OK: a whole number (or a
// number) within [lower, upper]. 0 when it passes (the value through *out),
// else the message id: 61712 not an integer, 61713 not a number, 61714 an
// integer out of range, 61715 a number out of range.
int CheckIntegerField(const std::string& text, int lower, int upper, int* out);
int CheckNumberField(const std::string& text, double lower, double upper, double* out);
// The message of such an id with its bounds filled in ("%1", "%2").
std::string RangeMessage(int id, const std::string& lower, const std::string& upper);
