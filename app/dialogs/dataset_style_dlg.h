// The dataset style-order dialog (520) that scripts open through the
// Application object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dialog_bases.h"
#include "field_checks.h"
#include "style_combos.h"

class QComboBox;
class QCheckBox;
class QLineEdit;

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

// The control ids of the style-order dialog. The 17 colour boxes run from
// kStyleColour1 (the sixteen steps, then the static style's), the 17 marker
// boxes from kStyleMarker1, the six line boxes from kStyleLine1 (five
// steps, then the static style's).
enum DatasetStyleDlgControl : int {
  kStyleEdgeColour = 30002,
  kStyleEdgeWidth = 30003,
  kStyleEdgeWidthSpin = 30004,
  kStyleLineWidth = 30006,
  kStyleLineWidthSpin = 30007,
  kStyleMarkerSize = 30022,
  kStyleMarkerSizeSpin = 30023,
  kStyleNoFill = 30033,
  kStyleEdgeIsFill = 30034,
  kStyleMarker1 = 30092,
  kStyleMarkerStatic = 30108,
  kStyleAssignMarker = 30109,
  kStyleColour1 = 30110,
  kStyleColourStatic = 30126,
  kStyleAssignColour = 30127,
  kStyleLine1 = 30129,
  kStyleLineStatic = 30134,
  kStyleAssignLine = 30135,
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
  QLineEdit* LineWidthField() const { return m_lineWidth; }
  QLineEdit* EdgeWidthField() const { return m_edgeWidth; }
  QLineEdit* SizeField() const { return m_size; }
  CSpinButton* Spin(int id) const;  // kStyleLineWidthSpin, kStyleEdgeWidthSpin, kStyleMarkerSizeSpin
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
