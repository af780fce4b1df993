// The style dialogs that many buttons of the property dialogs open: the
// line style (form 137), the solid colour (149), the symbol (140), and the
// line object's own dialog (136). A caller loads a dialog with its Set
// operation, runs it modally and, after OK, takes the result with Get.
// InstallStyleDialogs puts them behind the editor interfaces that page
// blocks and style objects call (blocks/style_dlgs.h).
#pragma once
#include <cstdint>

#include "blocks/style_dlgs.h"
#include "duv2a/duv2a.h"
#include "dialog_bases.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CColorComboBox;
class CLineStyleComboBox;
class CMarkerStyleComboBox;
class CSpinButton;

// The control ids of the dialogs below. They are the controls' object
// names, which scripts and tests look up.
enum LineStyleDlgControl : int {
  kLineStyleType = 30001,
  kLineStyleColour = 30002,
  kLineStyleWidth = 30003,
  kLineStyleWidthSpin = 30004,
};

enum SolidColorDlgControl : int { kSolidColour = 30010 };

enum MarkerStyleDlgControl : int {
  kSymbolShape = 30020,
  kSymbolFillColour = 30021,
  kSymbolEdgeColour = 30002,
  kSymbolSize = 30022,
  kSymbolSizeSpin = 30023,
  kSymbolEdgeWidth = 30003,
  kSymbolEdgeWidthSpin = 30004,
  kSymbolNoFill = 30033,
};

// The end points in centimetres and in diagram coordinates each run
// x-start, y-start, x-end, y-end.
enum LineObjectDlgControl : int {
  kLineShowStart = 7701,
  kLineShowEnd = 7702,
  kLineArrowWidth = 7703,
  kLineArrowLength = 7704,
  kLineStartX = 7705,
  kLineStartY = 7706,
  kLineEndX = 7707,
  kLineEndY = 7708,
  kLineStyleButton = 7709,
  kLineArrowWidthSpin = 7710,
  kLineArrowLengthSpin = 7711,
  kLineProtect = 7712,
  kLineDiagramStartX = 7713,
  kLineDiagramStartY = 7714,
  kLineDiagramEndX = 7715,
  kLineDiagramEndY = 7716,
  kLineCentimetres = 30091,
  kLineDiagramCoordinates = 30092,
};

// "Line Style": the pen style, colour and width (0.1 mm, 1 to 100).
class CLineStyleDialog : public CModalDialog1 {
 public:
  explicit CLineStyleDialog(QWidget* parent = nullptr);
  void SetStyle(int32_t style, int32_t width, uint32_t colour);
  // The style and colour of the lists' selections (kept when a list has
  // none) and the width of the field as accepted.
  void GetStyle(G_LINESTYLE* pen) const;
  // Refuses a width that is not a whole number from 1 to 100 with the
  // framework's range message; the field gets the focus.
  void accept() override;

 private:
  G_LINESTYLE m_pen{0, 1, 0};
  CLineStyleComboBox* m_type;
  CColorComboBox* m_colour;
  QLineEdit* m_width;
  CSpinButton* m_spin;
};

// "Color": one colour list.
class CSolidColorDlg : public CModalDialog1 {
 public:
  explicit CSolidColorDlg(QWidget* parent = nullptr);
  void SetColor(uint32_t colour);
  // The selected entry's colour; the loaded colour when none is selected.
  uint32_t GetColor() const;

 private:
  uint32_t m_colourIn = 0;
  CColorComboBox* m_colour;
};

// "Symbol": shape, fill and edge colour, size (cm, 0 to 5), edge width
// (0.1 mm, 1 to 100) and "No Filling (Transparent)" (bit 24 of the fill
// colour). The record's spare and reserved words pass through unchanged.
class CMarkerStyleDialog : public CModalDialog1 {
 public:
  explicit CMarkerStyleDialog(QWidget* parent = nullptr);
  void SetStyle(const G_MARKERSTYLE& marker);
  G_MARKERSTYLE GetStyle() const;
  void accept() override;

 private:
  G_MARKERSTYLE m_in{};
  std::string m_sizeShown;  // the size as the field first showed it
  CMarkerStyleComboBox* m_type;
  CColorComboBox* m_fill;
  CColorComboBox* m_edge;
  QLineEdit* m_size;
  QLineEdit* m_edgeWidth;
  CSpinButton* m_sizeSpin;
  CSpinButton* m_widthSpin;
  QCheckBox* m_noFill;
};

// "Line Object": arrows, coordinate mode, the pen (through "Line
// Style..."), the end points in centimetres or diagram coordinates and the
// position protection, over the fields CLineDlg hands its editor.
class CLineObjectDialog : public CModalDialog1 {
 public:
  explicit CLineObjectDialog(const CLineDlg::Fields& fields, QWidget* parent = nullptr);
  const CLineDlg::Fields& Fields() const { return m_fields; }
  // Reads every field (a text that is not a number shows the number rule's
  // message and counts as 0), then checks arrow sizes and end points in
  // order; the first refused one shows "Not a valid Value" on its field.
  void accept() override;
  void OnLineStyle();

 private:
  void UpdateEnabling();
  CLineDlg::Fields m_fields;
  QCheckBox* m_start;
  QCheckBox* m_end;
  QCheckBox* m_protect;
  QRadioButton* m_centimetres;
  QRadioButton* m_diagram;
};

// Installs the dialogs above as the editors of CLineStyleDlg,
// CMarkerStyleDlg and CLineDlg. Without a widget application they answer
// Cancel, as before.
void InstallStyleDialogs();
