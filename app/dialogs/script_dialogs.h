// The program dialogs that scripts open through the Application object:
// the file list (dialog 164), the add-in manager (227), the colour steps
// (138), the 3D view (107), the 3D layout (133), the date and time
// format (1027) and the dataset style order (520). Each takes its starting values, runs modally through the
// caller's exec, and leaves the user's choice in its fields after OK.
#pragma once
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QLineEdit;
class QSpinBox;
class QDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QToolButton;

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

// n colours (1 to 100) stepped evenly from the Minimum to the Maximum colour
// (COLORREF values, red in the low byte).
class CColorDlg : public QDialog {
 public:
  CColorDlg(uint32_t minimum, uint32_t maximum, int n, QWidget* parent);
  uint32_t Minimum() const { return m_min; }
  uint32_t Maximum() const { return m_max; }
  void SetColours(uint32_t minimum, uint32_t maximum);
  // The n colours from Minimum to Maximum.
  std::vector<uint32_t> Colours() const;

 private:
  void Paint(QToolButton* b, uint32_t c);
  uint32_t m_min, m_max;
  int m_n;
  QToolButton* m_minButton;
  QToolButton* m_maxButton;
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

// The application's date and time formats: pick one, or add one and pick
// it.
class CDateTimeDlg : public QDialog {
 public:
  CDateTimeDlg(int selected, QWidget* parent);
  int Selected() const;
  QListWidget* List() const { return m_list; }

 private:
  void Refill(int select);
  QListWidget* m_list;
  QLineEdit* m_edit;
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
// unchanged, as does an assignment outside the three names.
class CDatasetStyleDlg : public QDialog {
 public:
  CDatasetStyleDlg(const std::string& title, const DatasetStyles& values, const std::vector<std::string>& names,
                   QWidget* parent);
  DatasetStyles Values() const;
  QComboBox* ColourBox(int k) const { return m_colours[k]; }   // 0..16
  QComboBox* MarkerBox(int k) const { return m_markers[k]; }   // 0..16
  QComboBox* LineBox(int k) const { return m_lines[k]; }       // 0..5
  QComboBox* EdgeColourBox() const { return m_edgeColour; }
  QComboBox* AssignBox(int k) const { return m_assign[k]; }    // colour, marker, line
  QSpinBox* LineWidthBox() const { return m_lineWidth; }
  QSpinBox* EdgeWidthBox() const { return m_edgeWidth; }
  QDoubleSpinBox* SizeBox() const { return m_size; }
  QCheckBox* NoFillBox() const { return m_noFill; }
  QCheckBox* EdgeIsFillBox() const { return m_edgeIsFill; }

 private:
  DatasetStyles m_in;
  QComboBox* m_colours[17];
  QComboBox* m_markers[17];
  QComboBox* m_lines[6];
  QComboBox* m_edgeColour;
  QComboBox* m_assign[3];
  QSpinBox* m_lineWidth;
  QSpinBox* m_edgeWidth;
  QDoubleSpinBox* m_size;
  QCheckBox* m_noFill;
  QCheckBox* m_edgeIsFill;
};
