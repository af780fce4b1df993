// The style pickers: line styles, hatches, colours and marker shapes drawn
// entry by entry.
#include "style_combos.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <cstdlib>

#include "gdi/gdi.h"
#include "owner_drawn.h"
#include "shell_base.h"

namespace {

uint32_t ref_of(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }
QColor color_of(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// Height of one entry: the dialog font's line with a small margin, as the
// system gives a fixed owner-drawn list.
int entry_height(const QWidget* w) { return std::max(w->fontMetrics().height() + 4, 18); }

// The entries of the drop-down list are painted by their combo box.
class EntryDelegate : public QStyledItemDelegate {
 public:
  explicit EntryDelegate(COwnerDrawnComboBox* box) : QStyledItemDelegate(box), m_box(box) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    m_box->DrawItem(p, option.rect, option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus,
                    index.data(Qt::UserRole).toInt());
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(m_box->sizeHint().width(), entry_height(m_box));
  }

 private:
  COwnerDrawnComboBox* m_box;
};

// Foreground and background of an entry: the highlight colours when it is
// selected, else the list's text and base colours.
void entry_colours(const QWidget* w, bool selected, QColor* fg, QColor* bg) {
  const QPalette& pal = w->palette();
  *bg = pal.color(selected ? QPalette::Highlight : QPalette::Base);
  *fg = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
}

void focus_rect(QPainter* p, const QRect& r, const QColor& fg) {
  p->save();
  p->setPen(QPen(fg, 1, Qt::DotLine));
  p->setBrush(Qt::NoBrush);
  p->drawRect(r.adjusted(0, 0, -1, -1));
  p->restore();
}

// A graphics context in 0.1 mm over a picture of the rectangle's size,
// world 0..1 in both directions over the whole picture, world mapping on;
// `draw` paints into it, then what it drew is laid over the rectangle, so
// that whatever the entry painted before (background, outline) shows where
// the sample leaves it. Each entry makes and destroys its own context.
template <class Draw>
void draw_through_graphics(QPainter* p, const QRect& r, const QColor& bg, Draw draw) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const int dpi = p->device() ? p->device()->logicalDpiX() : 96;
  const uint32_t paper = ref_of(bg);
  GdiImageDC dc(r.width(), r.height(), dpi > 0 ? dpi : 96, paper);
  dc.SetMapMode(GDI_MM_LOMETRIC);
  GdiPoint size{r.width(), r.height()};
  dc.DPtoLP(&size, 1);
  const int w = std::abs(size.x), h = std::abs(size.y);
  if (w <= 0 || h <= 0) return;
  HANDL g = G_Create(&dc, 0, w, h);
  if (!g) return;
  G_SetWindow(g, 0, 1, 0, 1);
  G_SetViewport(g, 0, w / 100.0, 0, h / 100.0);
  G_SetTransformation(g, 1);
  draw(g);
  G_Destroy(g);
  // The untouched pixels (the background colour) are left out; edge pixels
  // that the sample blended with the background keep their blend.
  QImage sample = QImage(dc.Bits(), r.width(), r.height(), dc.BytesPerLine(), QImage::Format_RGB32)
                      .convertToFormat(QImage::Format_ARGB32);
  const QRgb blank = bg.rgb() | 0xFF000000u;
  for (int y = 0; y < sample.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(sample.scanLine(y));
    for (int x = 0; x < sample.width(); ++x)
      if ((row[x] | 0xFF000000u) == blank) row[x] = 0;
  }
  p->drawImage(r.topLeft(), sample);
}
}  // namespace

// ---- common part ----------------------------------------------------------------

COwnerDrawnComboBox::COwnerDrawnComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new EntryDelegate(this));
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

int COwnerDrawnComboBox::ItemValue(int position) const {
  return position >= 0 && position < count() ? itemData(position, Qt::UserRole).toInt() : -1;
}

void COwnerDrawnComboBox::AddValue(int value) { addItem(QString(), value); }

QSize COwnerDrawnComboBox::sizeHint() const {
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(EntryWidth(), entry_height(this)), this);
}

QSize COwnerDrawnComboBox::minimumSizeHint() const { return sizeHint(); }

void COwnerDrawnComboBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  if (currentIndex() >= 0) DrawItem(&p, field, hasFocus(), hasFocus(), ItemValue(currentIndex()));
}

int SelectedPosition(const QComboBox* box, int kept) {
  return box && box->currentIndex() >= 0 ? box->currentIndex() : kept;
}

// ---- line styles ------------------------------------------------------------------

CLineStyleComboBox::CLineStyleComboBox(QWidget* parent) : COwnerDrawnComboBox(parent) {}

void CLineStyleComboBox::Fill(int style) {
  clear();
  for (int k = 0; k <= 6; ++k) AddValue(k);
  setCurrentIndex(style >= 0 && style <= 6 ? style : -1);
}

void CLineStyleComboBox::DrawItem(QPainter* p, const QRect& r, bool selected, bool focus, int value) const {
  static const Qt::PenStyle kPens[7] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                        Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
  QColor fg, bg;
  entry_colours(this, selected, &fg, &bg);
  p->save();
  const QRect inner = r.adjusted(1, 1, -1, -1);
  p->fillRect(inner, bg);
  if (focus) focus_rect(p, inner, fg);
  if (value >= 0 && value <= 6 && kPens[value] != Qt::NoPen) {
    QPen pen(fg, 0, kPens[value]);  // cosmetic, one pixel
    p->setPen(pen);
    const int y = r.top() + r.height() / 2;
    p->drawLine(r.left() + 4, y, r.right() - 4, y);
  }
  p->restore();
}

// ---- hatches ----------------------------------------------------------------------

namespace {
constexpr int kHatchTypes[6] = {2, 8, 10, 1, 4, 5};
}

CHatchComboBox::CHatchComboBox(QWidget* parent) : COwnerDrawnComboBox(parent) {
  for (int k = 0; k < 6; ++k) m_hatch[k] = G_HATCHSTYLE{uint8_t(kHatchTypes[k]), 0, 15, 0, 1, 0, 0};
}

int CHatchComboBox::TypeOfPosition(int position) { return position >= 0 && position < 6 ? kHatchTypes[position] : -1; }

int CHatchComboBox::PositionOfType(int type) {
  for (int k = 0; k < 6; ++k)
    if (kHatchTypes[k] == type) return k;
  return -1;
}

void CHatchComboBox::Fill(int position) {
  clear();
  for (int k = 0; k < 6; ++k) AddValue(k);
  setCurrentIndex(position >= 0 && position < 6 ? position : -1);
}

void CHatchComboBox::DrawItem(QPainter* p, const QRect& r, bool selected, bool, int value) const {
  QColor fg, bg;
  entry_colours(this, selected, &fg, &bg);
  const QRect inner = r.adjusted(1, 1, -1, -1);
  p->save();
  p->fillRect(inner, bg);
  p->setPen(QPen(palette().color(QPalette::Text), 0));
  p->setBrush(Qt::NoBrush);
  p->drawRect(inner.adjusted(0, 0, -1, -1));
  if (value >= 0 && value < 6) {
    // The sample in the foreground colour, whatever colour the record has.
    G_HATCHSTYLE hatch = m_hatch[value];
    hatch.color = ref_of(fg);
    draw_through_graphics(p, inner, bg, [&](HANDL g) {
      G_SetLine(g, 0, 1, hatch.color);
      G_FillHatchRect(g, &hatch, 0, 1, 0, 1);
    });
  }
  p->restore();
}

// ---- colours ----------------------------------------------------------------------

uint32_t ColorFromItemId(int itemValue) {
  if (itemValue < ID_COLOR_FIRST || itemValue >= ID_COLOR_TRANSPARENT) return GetColorMenuColor(ID_COLOR_AUTOMATIC);
  return GetColorMenuColor(itemValue);
}

CColorComboBox::CColorComboBox(QWidget* parent) : COwnerDrawnComboBox(parent) {}

int CColorComboBox::EntryWidth() const {
  // The swatch, then the longest name from 50 pixels on.
  int text = 0;
  for (int id = ID_COLOR_FIRST; id < ID_COLOR_TRANSPARENT; ++id)
    text = std::max(text, fontMetrics().horizontalAdvance(QString::fromStdString(ResString(unsigned(id)))));
  return 50 + std::max(text, 60) + 6;
}

void CColorComboBox::Fill(uint32_t colour) {
  clear();
  for (int id = ID_COLOR_FIRST; id < ID_COLOR_TRANSPARENT; ++id) AddValue(id);
  setCurrentIndex(FindColor(colour));
}

int CColorComboBox::FindColor(uint32_t colour) const {
  // From the first entry on, the colour of each entry as it is now.
  for (int k = 0; k < count(); ++k)
    if (ColorFromItemId(ItemValue(k)) == colour) return k;
  return -1;
}

uint32_t CColorComboBox::SelectedColor(uint32_t kept) const {
  const int k = currentIndex();
  return k < 0 ? kept : ColorFromItemId(k + ID_COLOR_FIRST);
}

void CColorComboBox::DrawItem(QPainter* p, const QRect& r, bool selected, bool focus, int value) const {
  if (value < ID_COLOR_FIRST || value >= ID_COLOR_TRANSPARENT) return;
  QColor fg, bg;
  entry_colours(this, selected, &fg, &bg);
  p->save();
  p->fillRect(r, bg);
  if (focus) focus_rect(p, r, fg);
  // The name from 50 pixels in, its top 2 pixels below the entry's.
  p->setPen(fg);
  const QRect text(r.left() + 50, r.top() + 2, std::max(0, r.width() - 50), std::max(0, r.height() - 2));
  p->drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(ResString(unsigned(value))));
  // The swatch covers x from left + 5 up to (not including) left + 45 and
  // y from top + 2 up to bottom - 2, its outline included.
  p->setPen(QPen(palette().color(QPalette::Text), 0));
  p->setBrush(color_of(ColorFromItemId(value)));
  if (r.height() > 5) p->drawRect(QRect(r.left() + 5, r.top() + 2, 39, r.height() - 5));
  p->restore();
}

// ---- markers ----------------------------------------------------------------------

CMarkerStyleComboBox::CMarkerStyleComboBox(QWidget* parent) : COwnerDrawnComboBox(parent) {
  // Shape i at 0.3 cm, black edge, no filling (bit 24), edge width 1.
  for (int k = 0; k < 22; ++k) m_marker[k] = G_MARKERSTYLE{k, 0, 0.3, 0, 0x01000000u, 1, 0};
}

void CMarkerStyleComboBox::Fill(int shape) {
  clear();
  for (int k = 0; k <= 20; ++k) AddValue(k);
  setCurrentIndex(shape >= 0 && shape <= 20 ? shape : -1);
}

void CMarkerStyleComboBox::DrawItem(QPainter* p, const QRect& r, bool selected, bool, int value) const {
  QColor fg, bg;
  entry_colours(this, selected, &fg, &bg);
  const QRect inner = r.adjusted(1, 1, -1, -1);
  p->save();
  p->fillRect(inner, bg);
  if (value >= 0 && value <= 20) {
    G_MARKERSTYLE marker = m_marker[value];
    marker.lineColor = ref_of(fg);
    draw_through_graphics(p, inner, bg, [&](HANDL g) {
      G_SetLine(g, 0, 1, marker.lineColor);
      G_SetMarkerIndirect(g, &marker);
      G_Marker(g, 0.5, 0.5);
    });
  }
  p->restore();
}
