// The mouse and key tools of a page's diagrams: selecting, moving and
// resizing diagrams (with a press-and-hold delay, a drag threshold and grid
// snapping), drawing a new diagram, the multi-select band, the order
// commands, Tab and the arrow keys, double clicks, hover cursors, the four
// isoline tools, point editing (tool 22, point_edit.cpp) and the drag of a
// data cursor (data_cursor.cpp). The page view hands every mouse, key and
// timer event of the page to these operations; points arrive in device
// units and are converted with the view's device context.
//
// The state belongs to the page's layer list (its selection and the mouse
// state of its item-list base); the list owns one CLayerTools object that
// runs its mouse, key and timer operations (LayerToolsOf).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"
#include "gdi/gdi.h"
#include "handles/handl.h"
#include "lm_data/lmdata.h"
#include "model/block.h"
#include "point_edit_state.h"
#include "records/records.h"
#include "model/page_view.h"
#include "diagram/diagram_export.h"

class CBlock;
class CLayer;
class CLayerList;
class CRectBlock;
class CLineBlock;
class CDocPage;
namespace diagram {
class CDataSet;
}

// Modes of the tools.
enum : int { TM_IDLE = 0, TM_NEW_DIAGRAM = 1, TM_TRACK = 2, TM_BAND = 3, TM_PENDING = 4, TM_ISOLINE = 5,
             TM_CURSOR = 6, TM_POINT_EDIT = 7 };
// Track flags.
enum : int { TF_RESIZE = 0x100, TF_WIDTH = 0x200, TF_HEIGHT = 0x400, TF_MOVE = 0x800 };
// Cursor ids of the tools (0: the arrow).
enum : int { CUR_AXIS = 29001, CUR_LABEL = 29002, CUR_TITLE = 29003, CUR_CROSS = 29004, CUR_MOVE = 29005,
             CUR_WE = 29006, CUR_NS = 29007, CUR_NESW = 29008, CUR_NWSE = 29009, CUR_NEW = 29010,
             CUR_ISO = 29012, CUR_ZOOM = 29013 };
// The timer of the press-and-hold delay.
enum : int { PRESS_TIMER = 6 };

// The dialogs the tools open, as editor interfaces: without an installed
// editor (no display) every one answers Cancel.
struct DIAGRAM_API CIsoInsert {
  double x = 0, y = 0, z = 0;
  int editPosition = 0;  // 1 "Edit X-, Y-Position", 0 "Edit Z-Value"
  int style = 0, width = 1;
  uint32_t color = 0;
  int DoModal();  // 1 OK, 2 Cancel
  static void SetEditor(std::function<int(CIsoInsert&)> editor);
};
struct DIAGRAM_API CPeriodDlg {
  int option = 0;          // 0 "Cycle Length is equal to the x-axis Range", 1 "Cycle Length:"
  double length = 0.0;
  int DoModal();
  static void SetEditor(std::function<int(CPeriodDlg&)> editor);
};
// The diagram layout sheet ("Layout") on a layer: its pages (0 Axes, 1
// Grid, 2 Tick Marks, 3 Waterfall, 4 Polar) edit working copies that
// RunLayoutSheet takes from the layer, and on OK it writes them back:
// with a page as one undo group "Edit Axes Layout" (string 10055), without
// one with no undo records. The Axes, Grid and Tick Marks pages' apply
// flags copy their group of settings to the other selected layers of the
// list as well.
struct LayoutSheetData {
  CLayerList* layers = nullptr;  // null: nothing is copied to other layers
  CLayer* layer = nullptr;
  CDocPage* page = nullptr;      // null: no undo records
  int startPage = 0;
  AXISCONFIG axes[3];            // x, y, z
  TEXTFORMAT titles[3];          // the x, y and z titles' text formats
  double waterfallWidth = 0, waterfallHeight = 0;  // cm
  uint16_t waterfallFlags = 0;   // bit 0 close box, 1 front grid, 2 reverse order
  uint16_t waterfallLabelMode = 0;
  int32_t waterfallLabelStep = 1;
  int16_t spokes[3] = {0, 0, 0};  // shorter-spoke interval, major and minor start
  double innerRadius = 0;        // cm
  uint16_t polarFlags = 0;       // bit 0, 1 labels opaque, bit 2 angle labels not horizontal
  int apply[3] = {0, 0, 0};      // Axes, Grid, Tick Marks
};
// Fills the working copies from the layer (and its titles).
DIAGRAM_API void LoadLayoutSheet(LayoutSheetData* d);
// The write-back of a confirmed sheet.
void ApplyLayoutSheet(const LayoutSheetData& d);
// Runs the installed sheet over the copies; 1 after OK (written back), 0
// on Cancel or without an installed sheet (no display): nothing changed.
DIAGRAM_API int RunLayoutSheet(CLayerList* list, CLayer* layer, CDocPage* page, int startPage);
// The sheet answers 1 for OK (the copies edited), anything else for Cancel.
DIAGRAM_API void SetLayoutSheetEditor(std::function<int(LayoutSheetData&)> editor);
// The page view's z-axis commands on a diagram: the axis parameters dialog
// of its z axis (OK: the z axis data's undo state, the range, its ticks
// and the rescaled axes; no undo group of its own) and the axis label
// dialog of its z labels (OK: the label style and the labels, without
// undo). 1 after OK, with the diagram's area to redraw in *invalid.
DIAGRAM_API int EditZAxisParameters(CLayer* layer, GdiRectL* invalid);
DIAGRAM_API int EditZAxisLabel(CLayer* layer, GdiRectL* invalid);
// The "Diagram Settings" dialog of the list (CLayerList::EditLayers, one
// undo step); its answer (1 changed). Tests may put an editor in its place.
int EditLayersDialog(CLayerList* list, CZdxView* view, GdiDC* dc);
DIAGRAM_API void SetEditLayersEditor(std::function<int(CLayerList*)> editor);

// Script hooks with one real row vector; the answer is the truncated first
// element of a real result, 0 for anything else (a missing function, a
// failing call). Tests install a replacement of the interpreter call.
DIAGRAM_API int CallVectorHook(const char* name, const std::vector<double>& values, bool* ran = nullptr);
// A replacement answering NaN counts as a missing function.
DIAGRAM_API void SetVectorHookForTesting(std::function<double(const std::string&, const std::vector<double>&)> hook);
// The XYZ dataset's setting words that the isoline tools change (0 the
// label setting word, 1 the second iso-value setting word); the XYZ
// dataset object installs the setter.
void SetXyzSettingWordSetter(std::function<void(diagram::CDataSet*, int which, int value)> setter);
// Puts the list's diagrams into the given order (back-most first) without
// undo.
DIAGRAM_API void ReorderLayers(CLayerList* list, const std::vector<CLayer*>& order);

// Settings of the tools, read with their checks.
struct INSERTISOSETTINGS {
  int style = 0, width = 1;
  uint32_t color = 0;
};
DIAGRAM_API INSERTISOSETTINGS ReadInsertIsoSettings();
void WriteInsertIsoSettings(const INSERTISOSETTINGS& s);
// A pen style outside 0..6 reads as 0 (solid).
int CheckedPenStyle(int style);

class DIAGRAM_API CLayerTools {
 public:
  explicit CLayerTools(CLayerList* list);
  ~CLayerTools();
  CLayerTools(const CLayerTools&) = delete;
  CLayerTools& operator=(const CLayerTools&) = delete;

  // ---- the view's operations (points in device units)
  int OnKeyDown(CZdxView* view, GdiDC* dc, int key, int repeat, int flags);
  int OnKeyUp(CZdxView* view, GdiDC* dc, int key, int repeat, int flags);
  int OnLButtonDown(CZdxView* view, GdiDC* dc, int keys, int x, int y);
  int OnLButtonUp(CZdxView* view, GdiDC* dc, int keys, int x, int y);
  int OnMouseMove(CZdxView* view, GdiDC* dc, int keys, int x, int y);
  int OnLButtonDblClk(CZdxView* view, GdiDC* dc, int keys, int x, int y, int* modified);
  int SetTool(CZdxView* view, GdiDC* dc, int tool);
  int OnTimer(CZdxView* view, GdiDC* dc, int timerId, int keys, int fromTimer);
  int CanShowToolTip(CZdxView* view, std::string& text);
  // Every other end of a gesture (the capture lost, Escape, the view or the
  // document closing): open undo groups close, bands and frames are erased,
  // timers stop and the tools go back to idle. 1 when a gesture was running.
  int CancelGesture(CZdxView* view, GdiDC* dc);
  // The tools' part of the view's command 32822.
  int BeginAddLayer(CZdxView* view, GdiDC* dc);

  // ---- inner steps
  int SetHoverCursor(CZdxView* view, GdiDC* dc, int x, int y, CLayer* layer);
  int EndTool(CZdxView* view, GdiDC* dc);
  int EndTrackLayers(CZdxView* view, GdiDC* dc, int keys, int x, int y);
  void PrepareTrack();
  int EndRubberBand(CZdxView* view, GdiDC* dc, int x, int y);
  int BeginLayerTrack(CLayer* layer, CZdxView* view, GdiDC* dc, int keys, int x, int y);
  int BeginRectBand(GdiDC* dc, int x, int y, int mode);
  int BeginLineBand(GdiDC* dc, int x, int y, int mode);
  int EndIsolineTool(CZdxView* view, GdiDC* dc, int keys, int x, int y);

  // ---- point editing (point_edit.cpp)
  int TogglePointEdit(CZdxView* view, GdiDC* dc, CLayer* layer);
  int BeginPointDrag(CZdxView* view, GdiDC* dc, int x, int y, int mode);
  int DragPoint(CZdxView* view, GdiDC* dc, int x, int y, int trackFlags, int keys);
  int EndPointDrag(GdiDC* dc, int x, int y);
  int EndPointEdit();
  int PickPoint(HANDL gc, diagram::CDataSet* ds, double xMin, double yMin, double xMax, double yMax);
  int CallEditPointCallback(int code);
  int CallDeleteCallback();
  void DrawPointBand(GdiDC* dc);
  void MovePointBand(GdiDC* dc, int x, int y);
  void SetPointBandOrigin(GdiDC* dc, int x, int y);
  // Ends point editing when its dataset or its diagram left the page (the
  // view calls it after every change of the page); 1 when it ended.
  int CheckPointEditTarget(CZdxView* view, GdiDC* dc);
  // CheckPointEditTarget, and diagrams no longer on the page leave the
  // selection; every press, idle move, key and tool choice runs it first.
  void Prune(CZdxView* view, GdiDC* dc);

  // ---- the selection of diagrams (the current one first)
  CLayer* Current() const { return selection.empty() ? nullptr : selection.front(); }
  bool IsSelected(const CLayer* l) const;
  void SelectLayer(CLayer* l, CZdxView* view);
  void DeselectLayer(CLayer* l, CZdxView* view);
  void DeselectAll(CZdxView* view, GdiDC* dc);

  // ---- state: the layer list's own members (its selection of diagrams,
  // current first, and the mouse state it has as an item list)
  CLayerList* list;
  std::vector<CLayer*>& selection;
  uint16_t& tool;
  uint16_t& mode;
  int& tracking;
  uint16_t& trackMode;
  int& hitHandle;
  GdiPoint& dragOrigin;  // device units
  int& keyMoveActive;
  GdiRectL& invalidRect;
  std::string& toolTipText;
  POINTEDIT& pointEdit;
  std::string& newLayerName;
  // The layer every new diagram copies (the options' default layer); null:
  // a layer with the factory settings.
  CLayer* defaultLayer = nullptr;
  // Where a diagram drawn with the new-diagram tool goes (a click: the
  // default diagram's size at the point).
  GdiRectL NewDiagramRect(GdiDC* dc, const GdiRectL& drawn) const;
  // The rubber bands.
  GdiPoint bandStart{0, 0}, bandEnd{0, 0};
  bool bandVisible = false;
  int bandKind = 0;  // 1 rectangle, 3 line
  // Handle-12 drags of the y axis: the y-axis blocks being tracked.
  std::vector<CBlock*> axisTrack;
  // Count of repaints asked for (tests).
  int repaints = 0;
  GdiRectL lastRepaint{0, 0, 0, 0};

  // Helpers shared with the other tool files.
  GdiPoint ToLogical(GdiDC* dc, int x, int y) const;
  void Repaint(CZdxView* view, GdiDC* dc, const GdiRectL& r);
  void MarkModified();
  void Cursor(CZdxView* view, int id);
  void CloseUndoGroup();
  bool groupOpen = false;
  // The rubber band in XOR (drawn twice it is gone); the view draws a
  // visible band again after a repaint.
  void DrawBand(GdiDC* dc);
  // The frames of diagrams being moved or resized, drawn again on a
  // picture rendered while they move (the list leaves those diagrams out).
  void RedrawTrackFrames(GdiDC* dc);

 private:
  int SelectionWalk(CZdxView* view, GdiDC* dc, int keys, GdiPoint lp, int x, int y);
  void SelectWithShift(CLayer* l, CZdxView* view, GdiDC* dc, int keys, bool stepF);
  int IsolineChange(CZdxView* view, GdiDC* dc, CLayer* layer, DATASETHANDLE xyz, diagram::CDataSet* ds,
                    HANDL gc, GdiPoint lp);
  GdiPoint SnapTrackPoint(GdiPoint p, int keys);
  void TrackSelected(GdiDC* dc, GdiPoint p, int flags, int keys);
  void RecordMoveUndo(int kind);
  CBlock* NewTrackPart(CLayer* layer);
  // Track state per selected layer: the layer's block part while it moves.
  // Track state per selected layer: a copy of the layer's block part that
  // carries the frame while the layer keeps its rectangle (a repaint in
  // between draws the layer where it was).
  std::map<CLayer*, std::unique_ptr<CBlock>> m_parts;
  std::map<CLayer*, GdiPoint> m_lastTrack;
  std::map<CLayer*, bool> m_frameShown;
  // The waterfall depth drag: the handle shown inverted at the depth it
  // was drawn at, and the depth the drag started from (for a cancel).
  void DrawDepthHandle(GdiDC* dc, CLayer* layer);
  std::map<CLayer*, std::pair<double, double>> m_depthStart;
};

// The tools object of a layer list (made on first use, owned by the list
// and dropped with it, or earlier with DropLayerTools).
DIAGRAM_API CLayerTools& LayerToolsOf(CLayerList* list);
DIAGRAM_API void DropLayerTools(CLayerList* list);
// The tools object of a list when it has one, null otherwise (ending a
// state needs no tools object made for it).
DIAGRAM_API CLayerTools* FindLayerTools(CLayerList* list);

// ---- diagram geometry used by the tools (the layer's own operations
// replace these where it has them)
// Handle number under the point: 1..8 the block handles, 11 the waterfall
// depth handle, 12 the y axis of a 2D or waterfall diagram; 0 none.
int LayerHitTestHandles(CLayer* layer, GdiDC* dc, GdiPoint lp);
int LayerHitTest(CLayer* layer, GdiDC* dc, GdiPoint lp);
int LayerHitTestWaterfallHandle(CLayer* layer, GdiDC* dc, GdiPoint lp);
GdiRectL LayerInvalidRect(CLayer* layer);
// Flag bits of a layer's attribute word: 1, 2, 4 position and size
// protected, 0x10 drawing objects protected, 0x20 axes protected, 0x200
// blocks only, 0x400 hidden.
uint16_t LayerFlags(CLayer* layer);
// The y-grid snap of a follower: y put on the master's grid lines; false
// (y unchanged) when the master's interval count is not positive or its
// height is 0.
DIAGRAM_API bool SnapToMasterGrid(CLayer* master, int* y);
// One grid interval of the master in page units (0 when there is none).
DIAGRAM_API int MasterGridStep(CLayer* master);
