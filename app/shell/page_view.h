// Stand-in of the page view as the item lists use it: coordinate
// conversion, invalidation, cursors, timer 5, status texts and moving the
// screen cursor. The Qt page view implements it; CHeadlessView records the
// calls at a fixed scale for tests and the page tool.
#pragma once
#include <string>
#include <vector>

#include "gdi/gdi.h"

enum ViewCursor { CURSOR_DEFAULT = 0, CURSOR_MOVE, CURSOR_SIZE_NWSE, CURSOR_SIZE_NESW, CURSOR_SIZE_WE,
                  CURSOR_SIZE_NS, CURSOR_CROSS };

// Key flags of mouse messages.
enum : int { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8 };

class CZdxView {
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
  // Moves the screen cursor to a point in device units.
  virtual void WarpCursor(GdiPoint device) = 0;
  // Marks the view's picture for rendering again (page modified, scrolls,
  // zooms); the headless view has no picture.
  virtual void SetRedrawBuffer(int) {}
};

// A view without a window: draws into an image at a fixed scale (0.1 mm
// logical units, y up) and logs what the item lists asked of it.
class CHeadlessView : public CZdxView {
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
  // A logical point as the device point the mouse would report.
  GdiPoint ToDevice(GdiPoint logical);

  ViewCursor m_cursor = CURSOR_DEFAULT;
  bool m_timer = false;
  std::string m_status;
  GdiPoint m_warp{0, 0};
  std::vector<std::string> m_log;
  int m_invalidations = 0;

 private:
  void Log(const std::string& s) { m_log.push_back(s); }
  GdiImageDC m_image;
};
