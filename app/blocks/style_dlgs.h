// The style dialogs that page blocks and style objects open: the
// line-style dialog (template 137), the marker-style dialog (template 140)
// and the line-object dialog (template 136), each as an editor interface:
// the caller fills it, runs it modally and reads it back on OK. The desktop
// installs its dialogs as the editors (app/dialogs/style_dialogs.h); without
// one (no display) each answers Cancel; tests install scripted editors.
#pragma once
#include <cstdint>
#include <functional>

#include "duv2a/duv2a.h"
#include "blocks/blocks_export.h"

class BLOCKS_API CLineStyleDlg {
 public:
  explicit CLineStyleDlg(void* parent = nullptr) : m_parent(parent) {}
  void SetStyle(int32_t style, int32_t width, uint32_t color) { m_pen = {style, width, color}; }
  void GetStyle(G_LINESTYLE* pen) const { *pen = m_pen; }
  // 1 OK, 2 Cancel.
  int DoModal();
  static void SetEditor(std::function<int(CLineStyleDlg&)> editor);
  // What the dialog shows and edits (width 1 ... 100 on OK).
  G_LINESTYLE m_pen{0, 1, 0};
  void* m_parent;
};

class BLOCKS_API CMarkerStyleDlg {
 public:
  explicit CMarkerStyleDlg(void* parent = nullptr) : m_parent(parent) {}
  void SetStyle(const G_MARKERSTYLE& marker) { m_marker = marker; }
  int DoModal();
  static void SetEditor(std::function<int(CMarkerStyleDlg&)> editor);
  // The dialog's own marker record, which the caller copies after OK.
  G_MARKERSTYLE m_marker{4, 0, 0.3, 0, 0xFF, 1, 0};
  void* m_parent;
};

// The line-object dialog over the caller's copies of a line's data.
struct LineDlgData {
  G_LINESTYLE pen{0, 1, 0};
  uint16_t arrows = 0;               // bit 0 start, bit 1 end
  int32_t arrowLength = 50, arrowWidth = 25;  // page units
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;      // page units
  uint16_t protection = 0;           // bits 0x2 and 0x4 fix position and size
  double startX = 0, startY = 0, endX = 0, endY = 0;  // diagram coordinates
  int anchoring = 0;                 // 0 centimetre, 1 diagram coordinates
  double arrowWidthMm = 2.5, arrowLengthMm = 5.0;
};

class BLOCKS_API CLineDlg {
 public:
  // The parent is taken for the callers' sake: the dialog has its own owner.
  explicit CLineDlg(LineDlgData* data, void* /*parent*/ = nullptr) : m_data(data) {}
  // 1 OK (the data updated), 2 Cancel (nothing changed).
  int DoModal();
  // The editor edits a copy of the fields as the dialog shows them (end
  // points in cm, arrow sizes in mm); OK converts and checks them.
  struct Fields {
    double x1, y1, x2, y2;                 // cm
    double arrowWidth, arrowLength;        // mm
    bool startArrow, endArrow, fixed;
    int anchoring;
    double startX, startY, endX, endY;
    G_LINESTYLE pen;
  };
  // The editor answers 1 for OK, 2 for Cancel; a refused value makes it
  // called again with the error id (11148) in `error` until it cancels.
  static void SetEditor(std::function<int(Fields&, int error)> editor);
  // The checks of OK in their order: arrow width and length 0 to 200 page
  // units (fields 7703, 7704), then x1, y1, x2, y2 -10000 to 10000 (7705 to
  // 7708), each after rounding half away from zero. 0 when all pass, else
  // 11148 with the first refused field's id in *field.
  static int Check(const Fields& fields, int* field);

 private:
  LineDlgData* m_data;
};
