// Dialogs of the diagram tools: "Insert New Isoline" (form 130), which the
// isoline tool opens at a click into a contour diagram, and "Data Cursor
// Configuration" (form 230) of the data cursor's look and reports.
#pragma once
#include <cstdint>

#include "duv2a/duv2a.h"
#include "dialog_bases.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// "Insert New Isoline": the position (x and y) or the z value of the new
// line and its line style. OK reads x, y and z (a bad number keeps the
// dialog open with the number message on its field).
class CIsoInsertDialog : public CModalDialog1 {
 public:
  // editPosition: 1 "Edit X-, Y-Position", 0 "Edit Z-Value".
  CIsoInsertDialog(double x, double y, double z, int editPosition, const G_LINESTYLE& line,
                   QWidget* parent = nullptr);
  void accept() override;
  double x, y, z;
  int editPosition;
  G_LINESTYLE line;

 private:
  void Switch();
  QRadioButton* m_choice[2];  // 8801 position, 8802 z value
  QLabel* m_sample;
};

// "Data Cursor Configuration": the check boxes stand for bits of the
// cursor's attribute word, the two line buttons edit copies of the cursor
// pens, and the decimal places must lie in 0..10 (the framework's range
// message). Cancel discards every change, the line styles included.
class CCursorConfigDlg : public CModalDialog1 {
 public:
  CCursorConfigDlg(int32_t attrib, const G_LINESTYLE& cursor1, const G_LINESTYLE& cursor2, int32_t decimals,
                   QWidget* parent = nullptr);
  void accept() override;
  // The attribute word of the boxes: two cursors 0x01, horizontal line
  // 0x02, no snapping 0x04, print 0x08, all data 0x10, selected diagram
  // only 0x20, selected dataset only 0x40; other bits of the word given
  // are kept.
  static int32_t AttribFromBoxes(int32_t attrib, const bool boxes[7]);
  static void BoxesFromAttrib(int32_t attrib, bool boxes[7]);
  int32_t attrib;
  G_LINESTYLE lines[2];
  int32_t decimals;

 private:
  QCheckBox* m_boxes[7];  // in the order of the fields: 30033..30038, 30102
  QLineEdit* m_decimals;
};

// Installs the isoline dialog behind the isoline tool's CIsoInsert.
void InstallToolDialogs();
void RemoveToolDialogs();
