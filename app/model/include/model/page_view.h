// The page view as the item lists use it: coordinate
// conversion, invalidation, cursors, timer 5, status texts and moving the
// screen cursor. The Qt page view implements it; CHeadlessView records the
// calls at a fixed scale for tests and the page tool.
#pragma once
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "model/model_export.h"

struct GdiRectL;

enum ViewCursor { CURSOR_DEFAULT = 0, CURSOR_MOVE, CURSOR_SIZE_NWSE, CURSOR_SIZE_NESW, CURSOR_SIZE_WE,
                  CURSOR_SIZE_NS, CURSOR_CROSS };

// Key flags of mouse messages.
enum : int { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8 };

// "x=..., y=..." in centimetres from a point in page units (0.1 mm), and
// "   (dx=..., dy=...)" with the rectangle's absolute width and height.
MODEL_API std::string FormatCursorPosition(GdiPoint logical, const GdiRect* rect);

class MODEL_API CZdxView {
 public:
  virtual ~CZdxView() = default;
  // The device context the view draws and converts with (its mapping set).
  virtual GdiDC* GetDC() = 0;
  virtual void InvalidateDeviceRect(const GdiRect& r) = 0;
  virtual void SetCursor(ViewCursor c) = 0;
  virtual void SetToolCursor() = 0;
  virtual void StartTimer5(int milliseconds) = 0;
  virtual void StopTimer5() = 0;
  virtual void SetStatusText(const std::string& position, const std::string& size) = 0;
  // The mouse position in page units, with a rectangle's size when one is
  // given, as the position text (FormatCursorPosition).
  void ShowCursorPosition(GdiPoint logical, const GdiRect* rect = nullptr);
  // Moves the screen cursor to a point in device units.
  virtual void WarpCursor(GdiPoint device) = 0;

  // ---- the diagram tools' needs (defaults: nothing happens)
  // Window timers by id (5 is the blocks' drag delay, 6 the diagrams').
  virtual void StartTimer(int id, int milliseconds) {
    if (id == 5) StartTimer5(milliseconds);
  }
  virtual void StopTimer(int id) {
    if (id == 5) StopTimer5();
  }
  virtual void SetCapture(bool) {}
  // Cursor by resource id (29001 to 29013; 0 the arrow).
  virtual void SetCursorId(int) {}
  // The tracking tooltip: shown with the text at a device point, or hidden.
  virtual void TrackToolTip(bool, const std::string&, GdiPoint) {}
  // The diagram combo box: the shown name ("" clears the selection), and a
  // new name in its list.
  virtual void SetComboText(const std::string&) {}
  virtual void AddComboString(const std::string&) {}
  // The data cursor's configuration command.
  virtual void OnCursorConfig() {}
  // The object mouse hook of scripts (code 1: double click); its answer.
  virtual int CallObjectMouseCallback(int, int, int, int, int) { return 0; }
  // Marks the view's picture for rendering again (page modified, scrolls,
  // zooms); the headless view has no picture.
  virtual void SetRedrawBuffer(int) {}

  // ---- what the page's script object asks of its view (the defaults are
  // the answers of a page that no window shows)
  // Redraws the whole page (null) or the page rectangle; 0 while the view
  // is hidden.
  virtual int RedrawPage(const GdiRectL*) { return 0; }
  // The cursor of the current tool again.
  virtual void RestoreCursor() {}
  // The view's Paste command; 1 when it ran.
  virtual int PasteIntoPage() { return 0; }
  // The zoom factor percent / 100, at most 10; 1 when the view took it.
  virtual int SetZoomPercent(double) { return 0; }

  // The page the view shows is being destroyed (whatever destroys it: the
  // page commands, a script, the document closing): called first thing,
  // while the page and its layers still live, so the view lets go of what
  // it holds of them. The view must not touch the page afterwards.
  virtual void PageGoing() {}
};

// A view without a window: draws into an image at a fixed scale (0.1 mm
// logical units, y up) and logs what the item lists asked of it.
class MODEL_API CHeadlessView : public CZdxView {
 public:
  CHeadlessView(int widthPx, int heightPx, int dpi);
  GdiDC* GetDC() override { return &m_image; }
  GdiImageDC& Image() { return m_image; }
  void InvalidateDeviceRect(const GdiRect& r) override;
  void SetCursor(ViewCursor c) override { m_cursor = c; Log("cursor " + std::to_string(int(c))); }
  void SetToolCursor() override { m_cursor = CURSOR_DEFAULT; }
  void StartTimer5(int ms) override { m_timer = true; Log("timer5 " + std::to_string(ms)); }
  void StopTimer5() override { m_timer = false; }
  void SetStatusText(const std::string& a, const std::string& b) override { m_status = a + " " + b; }
  void WarpCursor(GdiPoint p) override { m_warp = p; Log("warp"); }
  void StartTimer(int id, int ms) override {
    if (id == 5) return StartTimer5(ms);
    m_timers |= 1 << id;
    Log("timer" + std::to_string(id) + " " + std::to_string(ms));
  }
  void StopTimer(int id) override {
    if (id == 5) return StopTimer5();
    m_timers &= ~(1 << id);
  }
  void SetCapture(bool on) override { m_capture = on; }
  void SetCursorId(int id) override { m_cursorId = id; }
  void TrackToolTip(bool show, const std::string& text, GdiPoint at) override {
    m_tipShown = show;
    if (show) m_tipText = text, m_tipAt = at;
  }
  void SetComboText(const std::string& name) override { m_combo = name; }
  void AddComboString(const std::string& name) override { m_comboList.push_back(name); }
  void OnCursorConfig() override { ++m_cursorConfig; }
  int CallObjectMouseCallback(int, int, int, int, int) override { return m_mouseHookAnswer; }
  // A logical point as the device point the mouse would report.
  GdiPoint ToDevice(GdiPoint logical);

  ViewCursor m_cursor = CURSOR_DEFAULT;
  bool m_timer = false;
  std::string m_status;
  GdiPoint m_warp{0, 0};
  std::vector<std::string> m_log;
  int m_invalidations = 0;
  int m_timers = 0;  // bit per running timer other than 5
  bool m_capture = false;
  int m_cursorId = 0;
  bool m_tipShown = false;
  std::string m_tipText;
  GdiPoint m_tipAt{0, 0};
  std::string m_combo;
  std::vector<std::string> m_comboList;
  int m_cursorConfig = 0;
  int m_mouseHookAnswer = 0;

 private:
  void Log(const std::string& s) { m_log.push_back(s); }
  GdiImageDC m_image;
};
