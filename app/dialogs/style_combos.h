// The style pickers of the property dialogs: drop-down lists that show a
// line style, a hatch, a colour or a marker shape by its picture. The lists
// keep no texts, only one item value per entry, and draw every entry
// themselves: colours and line styles with a plain painter, hatches and
// markers through the 2D graphics library, so that a sample looks exactly
// as the pattern or marker will look on a page.
#pragma once
#include <QComboBox>

#include <cstdint>

#include "duv2a/duv2a_fill.h"

class QPainter;

// The common part of the four pickers: item values instead of texts, the
// closed face and the drop-down entries both painted by DrawItem.
class COwnerDrawnComboBox : public QComboBox {
 public:
  explicit COwnerDrawnComboBox(QWidget* parent = nullptr);
  // The item value of a list position; -1 outside the list.
  int ItemValue(int position) const;
  // Paints one entry into `r` of the painter. `selected` entries use the
  // highlight colours; `focus` draws the focus rectangle.
  virtual void DrawItem(QPainter* p, const QRect& r, bool selected, bool focus, int value) const = 0;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void AddValue(int value);
  void paintEvent(QPaintEvent* e) override;
  // Width of an entry's picture (and text), without the arrow.
  virtual int EntryWidth() const { return 64; }
};

// Pen styles 0..6: solid, dash, dot, dash-dot, dash-dot-dot, none,
// inside-frame. "None" shows only the background.
class CLineStyleComboBox : public COwnerDrawnComboBox {
 public:
  explicit CLineStyleComboBox(QWidget* parent = nullptr);
  // Empties the list, adds the seven styles and selects `style` (none when
  // it is not one of them).
  void Fill(int style);
  void DrawItem(QPainter* p, const QRect& r, bool selected, bool focus, int value) const override;
};

// Six hatches in list order: rising diagonal, falling diagonal,
// cross-hatch, horizontal, vertical, grid.
class CHatchComboBox : public COwnerDrawnComboBox {
 public:
  explicit CHatchComboBox(QWidget* parent = nullptr);
  void Fill(int position);
  // The hatch record of a position 0..5 (the table the constructor fills).
  const G_HATCHSTYLE& Hatch(int position) const { return m_hatch[position]; }
  // The hatch type of a position (2, 8, 10, 1, 4, 5) and back; -1 for
  // anything else.
  static int TypeOfPosition(int position);
  static int PositionOfType(int type);
  void DrawItem(QPainter* p, const QRect& r, bool selected, bool focus, int value) const override;

 private:
  G_HATCHSTYLE m_hatch[6];
};

// The 33 colours: the 16 named ones (33782..33797), "Automatic" (33798,
// the window-text colour of the moment) and the 16 user colours
// (33799..33814). The item value of an entry is its string id.
class CColorComboBox : public COwnerDrawnComboBox {
 public:
  explicit CColorComboBox(QWidget* parent = nullptr);
  // Empties the list, adds the 33 entries and selects FindColor(colour).
  void Fill(uint32_t colour);
  // The first position whose colour equals `colour`, else -1: black is
  // found as "Black", not "Automatic"; a user colour that equals a named
  // one is found as the named one.
  int FindColor(uint32_t colour) const;
  // The colour of the selected entry, or `kept` when nothing is selected.
  uint32_t SelectedColor(uint32_t kept) const;
  void DrawItem(QPainter* p, const QRect& r, bool selected, bool focus, int value) const override;

 protected:
  int EntryWidth() const override;
};

// The COLORREF of a colour entry's item value (33782..33814); the
// window-text colour for other values.
uint32_t ColorFromItemId(int itemValue);

// Marker shapes 0..20, each drawn as its 0.3 cm symbol without filling.
class CMarkerStyleComboBox : public COwnerDrawnComboBox {
 public:
  explicit CMarkerStyleComboBox(QWidget* parent = nullptr);
  void Fill(int shape);
  const G_MARKERSTYLE& Marker(int shape) const { return m_marker[shape]; }
  void DrawItem(QPainter* p, const QRect& r, bool selected, bool focus, int value) const override;

 private:
  G_MARKERSTYLE m_marker[22];
};

// The list position that a picker's selection stands for, or `kept` when
// the list has no selection.
int SelectedPosition(const QComboBox* box, int kept);
