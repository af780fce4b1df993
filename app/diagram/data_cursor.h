// The data cursor of a diagram: one or two vertical lines (with optional
// horizontal lines) that the user drags across a 2D diagram to read the
// values of its datasets, a tracking tooltip, a status-bar summary, the
// "Data-Cursor" value window (as a table model) and the script hook
// "DataCursorCallback". The look comes from the settings section
// "MEASURECURSOR".
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "handles/handl.h"
#include "lm_data/lmdata.h"
#include "diagram/diagram_export.h"

class CLayer;
class CZdxView;
class CM2Cursor;
namespace diagram {
class CDataSet;
}

// Settings of the cursor, read with their checks.
struct MEASURECURSORSETTINGS {
  int32_t attrib = 3;
  int32_t nDecimals = 2;
  int style[2] = {0, 0};
  int width[2] = {5, 5};
  uint32_t color[2] = {0x008000, 0x000080};  // cursor 1 dark green, cursor 2 dark red
};
DIAGRAM_API MEASURECURSORSETTINGS ReadMeasureCursorSettings();
DIAGRAM_API void WriteMeasureCursorSettings(const MEASURECURSORSETTINGS& s);

// The value window (dialog 229 "Data-Cursor"): a list of rows of text
// cells that the modeless window shows.
class DIAGRAM_API CMeasureDlg {
 public:
  std::string title;
  CLayer* layer = nullptr;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  bool shown = false;
  // New columns: cells beyond them go, so that no value of a column that
  // went stays in the list under another caption.
  void SetColumns(const std::vector<std::string>& names) {
    columns = names;
    for (auto& r : rows)
      if (r.size() > names.size()) r.resize(names.size());
  }
  void SetCell(int row, int column, const std::string& text);
  int RowCount() const { return int(rows.size()); }
  void DeleteRowsFrom(int row) {
    if (row < int(rows.size())) rows.resize(size_t(row));
  }
  // Failure of creation (tests): the next New or Create fails.
  static int s_failNew, s_failCreate;

  // The modeless window that shows the table. The desktop installs a maker
  // (headless there is none and the table lives on alone); the window is
  // told of every change and closes with the table.
  class Window {
   public:
    virtual ~Window() = default;
    virtual void Refresh() = 0;
    // Hidden for another table's window, which takes its place.
    virtual void GiveWay() = 0;
  };
  using WindowMaker = std::unique_ptr<Window> (*)(CMeasureDlg& table);
  static void SetWindowMaker(WindowMaker maker);
  CMeasureDlg();
  ~CMeasureDlg();
  CMeasureDlg(const CMeasureDlg&) = delete;
  CMeasureDlg& operator=(const CMeasureDlg&) = delete;
  // Shown: the window is made (once) and shown. One value window shows at a
  // time, that of the cursor last started or moved: another table's shown
  // window gives way (it hides, keeping its place for this one) and comes
  // back when its own cursor changes.
  void Show();
  // The cells changed: a shown window reads them again; a window that gave
  // way to another cursor's shows again.
  void Changed() {
    if (displaced) Show();
    else if (window && shown) window->Refresh();
  }
  std::unique_ptr<Window> window;
  bool displaced = false;  // hidden for another cursor's window, not by the user
};

// One cursor line.
class CMCursor {
 public:
  explicit CMCursor(CM2Cursor* owner) : m_owner(owner) {}
  // 1 when the logical point is on the line (inside the rectangle
  // vertically, within half a handle box of its x).
  int HitTest(GdiDC* dc, int x, int y, const GdiRect& layerRect) const;
  void Place(GdiDC* dc, HANDL gc, int xScaleType, int yScaleType);
  void DrawLine(GdiDC* dc);
  void MoveLine(GdiDC* dc, int x, int y);
  int MoveTo(CZdxView* view, GdiDC* dc, int x, int y, int nDecimals);

  GdiPoint linePos{0, 0};
  double xValue = -1e100, yValue = -1e100;
  int32_t pointIndex = 0;
  GdiPen pen{GDI_PS_SOLID, 4, 0xFF0000};
  bool drawn = false;  // the line is on the screen now

 private:
  CM2Cursor* m_owner;
};

class DIAGRAM_API CM2Cursor {
 public:
  explicit CM2Cursor(CLayer* layer);
  ~CM2Cursor();
  int IsActive() const { return active; }
  int Start(GdiDC* dc);
  void Stop(GdiDC* dc);
  void Draw(GdiDC* dc);
  void PlaceLines(GdiDC* dc, HANDL gc, int xScaleType);
  int HitTest(GdiDC* dc, int x, int y);
  void BeginDrag(CZdxView* view);
  void EndDrag(CZdxView* view, GdiDC* dc, int x, int y);
  int MoveTo(CZdxView* view, GdiDC* dc, int x, int y);
  void OpenDialog(CZdxView* view);
  void UpdateDialog();
  void UpdateValues();
  // A new attribute word. Going from two lines to one keeps cursor 1 where
  // it was: the line that stays takes its place, so the value window's
  // "Cursor 1" column still reads the position the user set it to.
  void SetAttrib(int32_t word);
  int CallDataCursorCallback(int code);
  // Access to the value window for the layer's script object.
  CMeasureDlg* GetDialogList() { return dialog.get(); }
  int SetDialogRow(const double* values, int count);
  int SetDialogCell(const char* text, int row, int column);
  // Erases the lines drawn on the screen (before a repaint) without
  // switching off.
  void EraseLines(GdiDC* dc);

  // The datasets the window and the hook report, by attrib bits 5 and 6.
  std::vector<diagram::CDataSet*> ReportedDataSets() const;
  // The layer's selected XY dataset with increasing x, or null.
  diagram::CDataSet* SelectedIncreasing() const;

  int32_t attrib = 3;
  int active = 0;
  int grabbed = 1;
  CMCursor lines[2];
  double windowMin = 0.0, windowMax = 0.0;
  std::unique_ptr<CMeasureDlg> dialog;
  CLayer* layer;
  int32_t nDecimals = 2;
  std::string statusText;
  CZdxView* view = nullptr;  // the view the cursor reports to (tooltip, status)
  // When the lines are drawn plainly (print and export with attrib 8).
  void DrawPlain(GdiDC* dc);
};

// The cursor of a layer (made on first use; goes with the layer through
// ForgetDataCursor).
DIAGRAM_API CM2Cursor& DataCursorOf(CLayer* layer);
DIAGRAM_API CM2Cursor* FindDataCursor(const CLayer* layer);
DIAGRAM_API void ForgetDataCursor(const CLayer* layer);
// The view's F5 command on the current layer: switches the cursor on or
// off. "x-Data is not increasing: x1 <= x2 <= ... <= xn" goes to *message
// when the start is refused. 1 on, 0 off or nothing.
DIAGRAM_API int ToggleDataCursor(CLayer* layer, CZdxView* view, GdiDC* dc, std::string* message);
// Draws the cursors of the layers after a page drawing: on screen when on;
// on print and export devices only with attrib bit 3, plainly.
void DrawDataCursors(const std::vector<CLayer*>& layers, GdiDC* dc);

// ---- the layer script object's data-cursor ids (OBJ_LAYER get and set)
// set 61: nonzero starts an inactive cursor when the selected dataset is an
// XY dataset (answer 0 in every case); 0 stops an active one (answer 1;
// inactive: 0). With a view the cursor runs in that window; without one its
// lines are placed on a scratch context.
DIAGRAM_API int LayerCursorSet61(CLayer* layer, CZdxView* view, double value);
// The view, when given, is the window that shows the layer's page: it
// draws what changed at once.
// set 62: the attribute word = truncated value.
DIAGRAM_API int LayerCursorSet62(CLayer* layer, double value, CZdxView* view = nullptr);
// set 63: the pens of cursor 1 and 2 anew (style, width, colour).
int LayerCursorSet63(CLayer* layer, const GdiPen& first, const GdiPen& second, CZdxView* view = nullptr);
// set 64: 1 or 2 x positions (another count: 0); each moved line gets y 0
// and point index -1, to be found again at the next placing.
DIAGRAM_API int LayerCursorSet64(CLayer* layer, const std::vector<double>& xs, CZdxView* view = nullptr);
// set 65: one value column per text, captioned with it, inserted at column
// position 2 (4 with two cursors); 0 when the value window is not open.
int LayerCursorSet65(CLayer* layer, const std::vector<std::string>& texts);
// set 66: text k becomes the cell of row r, column k + 2 (k + 4 with two
// cursors); 0 when the value window is not open.
int LayerCursorSet66(CLayer* layer, int row, const std::vector<std::string>& texts);
// get 73: 1 active; get 74: the attribute word; get 75: the two pens.
DIAGRAM_API int LayerCursorGet73(CLayer* layer);
int LayerCursorGet74(CLayer* layer);
void LayerCursorGet75(CLayer* layer, GdiPen* first, GdiPen* second);
// get 76: the 3 by 3 state as rows (x1, y1, i1), (x2, y2, i2), (dataset
// script handle, number of cursors, free movement); false (nothing) when
// the cursor is off or the selected XY dataset has no increasing x.
DIAGRAM_API bool LayerCursorGet76(CLayer* layer, double out[3][3]);
// get 95: the value window's cells, row by row (empty when off).
std::vector<std::vector<std::string>> LayerCursorGet95(CLayer* layer);
