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

// The control ids of "Insert New Isoline". They are the controls' object
// names, which scripts and tests look up; the fields run x, y, z from
// kIsoInsertX.
enum IsoInsertDlgControl : int {
  kIsoInsertEditPosition = 8801,
  kIsoInsertEditZ = 8802,
  kIsoInsertX = 8803,
  kIsoInsertY = 8804,
  kIsoInsertZ = 8805,
  kIsoInsertLineStyle = 8806,
  kIsoInsertSample = 8807,
};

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

// The control ids of "Data Cursor Configuration"; the two line style
// buttons follow each other from kCursorLineStyle1.
enum CursorConfigDlgControl : int {
  kCursorSnap = 30033,
  kCursorTwoCursors = 30034,
  kCursorHorizontalLine = 30035,
  kCursorSelectedDiagramOnly = 30036,
  kCursorSelectedDatasetOnly = 30037,
  kCursorPrint = 30038,
  kCursorAllData = 30102,
  kCursorLineStyle1 = 29020,
  kCursorLineStyle2 = 29021,
  kCursorDecimals = 8808,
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
