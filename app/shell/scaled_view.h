// CScaleView: the scrolling view under the page view. It maps page units
// (0.1 mm, y up, the page's top-left corner at (0, 0)) to the window either
// fitted (91 % of the client area, centred, no scroll bars) or at a zoom
// factor inside a scrollable area of 1.2 times the page, and owns the
// scroll bars, the scroll actions and the mouse wheel.
#pragma once
#include <QAbstractScrollArea>

#include "gdi/gdi.h"

// Scroll actions of a bar (the window system's codes).
enum { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
       SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8 };
enum { SB_HORZ = 0, SB_VERT = 1 };
// The map mode of fit-to-window.
constexpr int kFitMapMode = -1;

class CScaleView : public QAbstractScrollArea {
 public:
  explicit CScaleView(QWidget* parent = nullptr);
  ~CScaleView() override;

  // Fit-to-window: map mode -1, total logical size (w, h), zoom the fit
  // factor 0.91 x min(client / page) of both axes, bars hidden.
  void SetPageSize(int w, int h);
  // Zoom mode: map mode m (2 for 0.1 mm), total (w, h), zoom z; page and
  // line sizes in logical units, 0 for the defaults (a tenth of the total,
  // a tenth of the page).
  void SetScrollSizes(int mapMode, int w, int h, double zoom, GdiSize page = {0, 0}, GdiSize line = {0, 0});
  // Sets the mapping of a device context: `printing` keeps the map mode the
  // printer set and the origin (0, 0); `scale` multiplies device units (the
  // back buffer's device pixel ratio).
  virtual void OnPrepareDC(GdiDC* dc, bool printing, double scale = 1.0);
  // The scroll position in pixels, minus half the free space on a centred
  // axis.
  GdiPoint GetDeviceScrollPosition() const;
  void ScrollToDevicePosition(GdiPoint p);
  // Scrolls a logical point to the upper-left corner as far as the range
  // allows.
  void ScrollToPosition(GdiPoint logical);
  void UpdateBars();
  // One scroll action of a bar (SB_ codes); pos for SB_THUMBTRACK.
  void OnScroll(int bar, int code, int pos);
  // The wheel: false when not handled (Shift or Control held). `lines` is
  // the desktop's lines per notch (-1: a page per notch).
  bool DoMouseWheel(Qt::KeyboardModifiers mods, int delta, int lines);
  // Moves by (dx, dy) pixels, clamped; false when nothing changed.
  bool OnScrollBy(int dx, int dy, bool scrollNow);

  // Pixels per millimetre of the screen (its physical size, or its logical
  // resolution when it reports none); tests set their own.
  void SetScreenResolution(double pxPerMmX, double pxPerMmY);
  double PixelsPerMmX() const { return m_pxPerMmX; }
  double PixelsPerMmY() const { return m_pxPerMmY; }
  // Whether the bars follow the thumb (Settings/"simple-scrolling" 0) or
  // only move at its release (1).
  void SetSimpleScrolling(bool on);

  int MapMode() const { return m_mapMode; }
  double Zoom() const { return m_zoom; }
  GdiSize TotalLogicalSize() const { return m_totalLog; }
  GdiSize TotalDeviceSize() const { return m_totalDev; }
  GdiSize PageScrollSize() const { return m_pageDev; }
  GdiSize LineScrollSize() const { return m_lineDev; }
  GdiPoint WindowOrigin() const { return m_windowOrg; }
  void SetWindowOrigin(GdiPoint p) { m_windowOrg = p; }
  void SetCentre(bool on) { m_centre = on; }
  // The client area in pixels (the viewport).
  GdiSize ClientSize() const;

 protected:
  // Called after the mapping or the position changed, before the repaint:
  // the page view marks its picture for rendering.
  virtual void MappingChanged() {}
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Logical 0.1 mm lengths to pixels (absolute values).
  GdiSize LogicalToPixels(GdiSize s) const;
  void OnBarAction(int bar, int action);

  int m_mapMode = 0;
  double m_zoom = 0.0;
  GdiSize m_totalLog{0, 0};
  GdiSize m_totalDev{0, 0};
  GdiSize m_pageDev{0, 0};
  GdiSize m_lineDev{0, 0};
  GdiPoint m_windowOrg{0, 0};
  bool m_centre = false;
  bool m_insideUpdate = false;
  bool m_settingBars = false;
  double m_pxPerMmX = 96 / 25.4, m_pxPerMmY = 96 / 25.4;
};
