// CZdxViewWnd: the window of one page of a page document. It renders the
// page through the device layer into a back buffer (only while it is the
// active view, and only when a change set redraw pending), copies the
// buffer pixel for pixel to the screen, converts between page units and
// client pixels for the item lists (the CZdxView interface), and carries
// the page-view zoom commands.
#pragma once
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "model/block.h"
#include "model/page_view.h"
#include "scaled_view.h"

class CDocPage;
class CLayer;
class CZdxDoc;

class CZdxViewWnd : public CScaleView, public CZdxView {
 public:
  CZdxViewWnd(CZdxDoc* doc, CDocPage* page, QWidget* parent = nullptr);
  ~CZdxViewWnd() override;

  CZdxDoc* GetDocument() const { return m_doc; }
  CDocPage* GetPage() const { return m_page; }

  // Fit to the window with the page's printable size, centring on, tool 0,
  // then the handle extent.
  void OnInitialUpdate();
  // Activation makes this the active page view and gives it a back buffer;
  // deactivation frees the buffer and sets redraw pending.
  void OnActivateView(bool activate);
  // hint 0: repaint all from the buffer; 1: the object's rectangle.
  void OnUpdate(int hint, CBlock* object);
  bool IsRedrawBufferSet() const { return m_redrawPending; }
  // A new buffer of the client size (times the device pixel ratio).
  void CreateBackBuffer();
  void DeleteBackBuffer();
  bool HasBackBuffer() const { return m_buffer != nullptr; }
  // Draws the page on a device context prepared by OnPrepareDC: the paper
  // and margin frame (not when printing), a linked page's layers, then this
  // page's layers.
  void OnDraw(GdiDC* dc, bool printing);
  void InvalidateObject(CBlock* object);
  void InvalidateLogicalRect(int left, int top, int right, int bottom);
  void ClientToLogical(GdiPoint* pts, int n);
  // A logical rectangle in client pixels, normalised.
  GdiRect LogicalToClient(const GdiRectL& r);
  void UpdateHandleExtent();
  // Command 32780.
  void OnReplot();

  // ---- zoom (commands 32781, 32782 and the page object's zoom)
  bool ZoomToRect(double zoom, const GdiRectL* rect);
  void ZoomToContents();
  void OnZoomIn();
  void OnZoomOut();
  // "Layout..." (32823): the layout sheet on the current diagram, from its
  // Axes page; the view is redrawn after OK.
  void OnLayout();
  // Commands 32942 to 32952: 32951 arms the axis zoom (the next drag sets
  // the current diagram's x range and the selected diagrams' y ranges),
  // 32952 scales the selected diagrams' axes to their data, the others go
  // to the layer list's axis commands. False without a page and layer list.
  bool OnAxisRange(int id);
  // Whether the axis commands apply: a current diagram that is not the
  // blocks-only kind.
  bool AxisRangeEnabled() const;
  bool AxisZoomArmed() const { return m_axisZoom; }
  int ZoomOutState() const { return m_zoomOutState; }
  bool ZoomArmed() const { return m_zoomArmed; }
  // A tool command ends an armed zoom and axis zoom.
  void ClearZoomArming() {
    m_zoomArmed = false;
    m_axisZoom = false;
  }
  // The rubber band of an armed zoom, in client pixels.
  void SetRubberBand(const GdiRect& r) { m_rubberBand = r; }

  // ---- CZdxView, for the item lists
  GdiDC* GetDC() override;
  void InvalidateDeviceRect(const GdiRect& r) override;
  void SetCursor(ViewCursor c) override;
  void SetToolCursor() override;
  void StartTimer5(int milliseconds) override;
  void StopTimer5() override;
  void SetStatusText(const std::string& position, const std::string& size) override;
  void WarpCursor(GdiPoint device) override;
  // ---- the diagram tools' needs (page_input.cpp)
  void StartTimer(int id, int milliseconds) override;
  void StopTimer(int id) override;
  void SetCapture(bool on) override;
  void SetCursorId(int id) override;
  void TrackToolTip(bool show, const std::string& text, GdiPoint at) override;
  void SetComboText(const std::string& name) override;
  void AddComboString(const std::string& name) override;
  // The Application object's object mouse callback (set 8) with [handle,
  // event, key flags, x, y]; its answer, 0 without one.
  int CallObjectMouseCallback(int handle, int event, int keys, int x, int y) override;
  // A double click on the running data cursor: the cursor configuration
  // command (32920).
  void OnCursorConfig() override;
  void SetRedrawBuffer(int flag) override { m_redrawPending = flag != 0; }
  // The page object's requests (view_commands.cpp).
  int RedrawPage(const GdiRectL* rect) override;
  void RestoreCursor() override { SetToolCursor(); }
  int PasteIntoPage() override;
  int SetZoomPercent(double percent) override;
  // The page goes: the layers' contexts are released while it lives, the
  // view forgets it (and the linked page it drew), stops its timers and
  // gives up the mouse, is no longer the active view, and tells its frame
  // (onPageGone), which takes it down once control is back in the loop.
  void PageGoing() override;
  std::function<void(CZdxViewWnd*)> onPageGone;
  // The same letting go without telling the frame, for a frame that lets
  // its document go (with the document too, when it goes).
  void ForgetPage(bool documentGoes);
  // The device context the tools draw their bands and frames on: the back
  // buffer brought up to date (on screen at the next copy), or the client
  // measuring context when there is no buffer of the window's pixel size.
  GdiDC* ToolDC();
  // The selection's description in the first status pane.
  void UpdateStatusText();
  // The cursor the tools last set (0 the arrow), for tests.
  int ToolCursorId() const { return m_cursorId; }
  bool HasCapture() const { return m_capture; }

  // Renders of the page into the buffer so far (tests count them).
  int RenderCount() const { return m_renders; }
  // The buffer's pixel (0xFFFFFFFF without one), for tests.
  GdiColor BufferPixel(int x, int y) const;

  int m_currentTool = 0;

 protected:
  void paintEvent(QPaintEvent* e) override;
  // Every new size (resize, maximise, tiling) gives the active view a new
  // buffer of that size, rendered whole at the next paint.
  void resizeEvent(QResizeEvent* e) override;
  void MappingChanged() override { m_redrawPending = true; }
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  // Tab goes to the tools (the next diagram), not to the next widget.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  CZdxDoc* m_doc;
  CDocPage* m_page;
  int m_zoomOutState = 1;
  bool m_zoomArmed = false;
  bool m_rubberActive = false;
  GdiRect m_rubberBand{0, 0, 0, 0};
  bool m_axisZoom = false;
  int m_previewReturnPage = 0;
  void ZoomAxesToRect(const GdiRectL& r);
  bool m_redrawPending = false;
  std::unique_ptr<GdiImageDC> m_buffer;
  double m_bufferScale = 1.0;
  std::unique_ptr<GdiMeasureDC> m_clientDC;
  // Where the tools draw when the buffer has more pixels than the window:
  // they work in client pixels on this recording, which is played onto the
  // buffer at the buffer's own scale before the next render or copy.
  std::unique_ptr<GdiRecordDC> m_toolRecord;
  void ReplayToolDrawing();
  QTimer m_timer5;
  int m_renders = 0;
  // Renders the page into the buffer when a change set redraw pending, and
  // puts the tools' visible bands back on top.
  void RenderBuffer();
  // The diagrams whose marks the last render drew (the current one first).
  std::vector<CLayer*> m_marksShown;
  bool SelectionMarksStale() const;
  // The linked page the last drawing put under this page (its layers hold
  // contexts on this view's devices); released only while the document
  // still holds it, and never looked up by name then, which could load a
  // page while pages go.
  CDocPage* m_linkedDrawn = nullptr;
  bool BufferFitsViewport() const;
  void ReleaseLayerContexts();
  // The layers' contexts are made for the paper's size: after a paper
  // change (print setup, margins, orientation) they are made again, or the
  // diagrams would draw for the old paper while their marks follow the new.
  void FollowPaperSize();
  int m_contextPaperWidth = 0, m_contextPaperHeight = 0;
  // The page's layer list, which runs the mouse tools (null without one).
  class CLayerList* Tools() const;
  void ShowContextMenu(int x, int y);
  // A tool timer ran out: the tools' timer step with the keys held now.
  void OnToolTimer(int id);
  bool OnReadOnlyDoubleClick();
  std::map<int, QTimer*> m_toolTimers;
  int m_cursorId = 0;
  bool m_capture = false;
};

// The active page view and page document (process-wide; null when none).
CZdxViewWnd* GetActivePageView();
CZdxDoc* GetActivePageDocument();
// The document of the page window last activated in the frame, kept while
// another window (the command window, an editor) has the focus; null once
// that window is gone. The Application object's "active page document".
CZdxDoc* GetLastActivePageDocument();
