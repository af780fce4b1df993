// The ruler above a rich-text view: inches across the printer page with the
// markers of the selection's paragraphs (first-line, left and right indent,
// up to 32 tab stops). Dragging a marker changes the paragraphs; a press on
// an empty place adds a tab stop; a tab dragged off the ruler goes.
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

#include "ruler_unit.h"

// The ruler's window id, its object name: the view finds the ruler by it.
constexpr int kRulerBarId = 32779;

class CRichView;
class CRulerBar;

// One marker: its position in twips from the left margin, its limits while
// dragged, where its picture sits (top in pixels, anchor 6 centred, 0 left
// edge on the position, other values right edge).
class CRulerItem {
 public:
  CRulerItem(int width, int height, int kind) : m_width(width), m_height(height), m_kind(kind) {}
  virtual ~CRulerItem() = default;
  virtual bool HitTest(QPoint p) const { return Rect().contains(p); }
  // Draws the marker's picture transparently (its mask keeps the ruler).
  virtual void Draw(class QPainter* painter) const;
  virtual void SetPosition(int twips) { m_pos = twips; }
  virtual void TrackPosition(int twips, bool onRuler);
  virtual void SetTop(int y) { m_top = y; }
  virtual void SetAnchor(int anchor) { m_anchor = anchor; }
  virtual void SetOwnerRuler(CRulerBar* ruler) { m_ruler = ruler; }
  virtual void SetLimits(int lowest, int highest) { m_min = lowest, m_max = highest; }
  QRect Rect() const;
  int Position() const { return m_pos; }
  int m_min = 0, m_max = 0;

 protected:
  // The picture: bitmap 171 + 2 x kind (0 box, 1 pointer down, 2 tab, 3 pointer up).
  int m_width, m_height, m_kind;
  int m_top = 0, m_anchor = 6, m_pos = 0;
  CRulerBar* m_ruler = nullptr;
};

// A tab stop: position 0 means unused (neither drawn nor hit).
class CTabRulerItem : public CRulerItem {
 public:
  CTabRulerItem() : CRulerItem(6, 6, 2) { m_anchor = 0; }
  bool HitTest(QPoint p) const override { return m_pos != 0 && CRulerItem::HitTest(p); }
  void Draw(QPainter* painter) const override;
  void TrackPosition(int twips, bool onRuler) override { CRulerItem::TrackPosition(onRuler ? twips : 0, onRuler); }
};

// The left indent: a box below a pointer; dragging the box moves the
// first-line marker along.
class CComboRulerItem : public CRulerItem {
 public:
  explicit CComboRulerItem(CRulerItem* firstLine) : CRulerItem(9, 6, 0), m_pointer(9, 8, 3), m_first(firstLine) {}
  bool HitTest(QPoint p) const override;
  void Draw(QPainter* painter) const override;
  void SetPosition(int twips) override;
  void TrackPosition(int twips, bool onRuler) override;
  void SetTop(int y) override;
  void SetAnchor(int anchor) override;
  void SetOwnerRuler(CRulerBar* ruler) override;
  void SetLimits(int lowest, int highest) override;
  bool m_moveBoth = false;

 private:
  CRulerItem m_pointer;
  CRulerItem* m_first;
};

class CRulerBar : public QWidget {
 public:
  explicit CRulerBar(QWidget* parent = nullptr);
  // The application's table of measuring units; rulers use its first unit
  // (inches). Until a table is given a ruler paints only its face.
  static void SetUnitTable(const CRulerUnit* table);
  const CRulerUnit& Unit() const { return m_unit; }
  // The tooltip over the ruler: the place under the mouse (x in ruler
  // pixels) in the unit, with its abbreviation ("1.25\"", "3.17 cm");
  // empty off the paper or before the first update.
  QString PositionText(int x) const;
  // The distance of the default tab stops beyond the last set stop, which
  // the ruler marks and the view's Tab key uses: half an inch.
  static constexpr int kDefaultTabTwips = 720;
  // Reads the page, margins, paragraph format and scroll of the view.
  void Update(CRichView* view);
  // Dragging, in ruler pixels (the mouse handlers call these).
  void ButtonDown(QPoint p);
  void MouseMove(QPoint p);
  void ButtonUp(QPoint p);
  bool Dragging() const { return m_drag != nullptr; }
  // The dotted line across the view while a marker is dragged: its x in the
  // view's viewport, -1 when none shows (no drag, or the position is 0).
  int DragLineX() const;
  // The picture of a marker bitmap (171, 173, 175, 177) in the palette's
  // colours with its mask applied: the language library's, else our own.
  static QPixmap MarkerPixmap(int id, const QPalette& palette);

  // Paper and margins (twips), text offset and scroll (pixels), pixels per inch.
  int m_paperWidth = 12240, m_left = 1417, m_right = 1417;
  int m_textOffset = 0, m_scroll = 0, m_dpi = 96;
  int PrintableWidth() const { return m_paperWidth - m_left - m_right; }
  int Pixel(int twips) const;
  CRulerItem m_firstLine{9, 8, 1};
  CComboRulerItem m_leftIndent{&m_firstLine};
  CRulerItem m_rightIndent{9, 8, 3};
  CTabRulerItem m_tabs[32];

  // The paragraph format the markers give: left margin, first-line indent
  // (relative), right margin and tab stops, in twips.
  struct Para {
    int left = 0, firstLine = 0, right = 0;
    std::vector<int> tabs;
  };
  Para MakePara();
  CRichView* m_view = nullptr;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void MoveDragLine();
  CRulerItem* m_drag = nullptr;
  bool m_unitKnown = false;
  // The copy of the current unit (0 twips per unit until the first update
  // with a table).
  CRulerUnit m_unit;
  // The drag line: a one-pixel child of the view's viewport.
  QPointer<QWidget> m_dragLine;
};
