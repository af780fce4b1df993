// The ruler bar (see the header).
#include "ruler_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "fc/fc_resource.h"
#include "rich_view.h"
#include "ruler_marks.h"

namespace {
// Multiplies in 64 bits so that the product cannot overflow, then truncates toward zero; a zero
// divisor gives 0. Twips become pixels as 720 * 96 / 1440 = 48, and 48 * 1440 / 96 leads back to
// 720.
int MulDiv(int a, int b, int c) { return c ? int((long long)a * b / c) : 0; }
// Painting shifts down by this much, so ButtonDown and MouseMove must allow for the same amount or
// hits miss the drawn markers.
constexpr int kOriginY = 4;
// One table shared by all rulers. Only the pointer is kept, so the table must outlive its use; a
// new one takes effect at the next Update.
const CRulerUnit* g_units = nullptr;
// The dotted line over the view while a marker is dragged.
class CDragLine : public QWidget {
 public:
  explicit CDragLine(QWidget* parent) : QWidget(parent) {
    // The line lies over the text, so mouse events have to pass through it to the viewport.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    for (int y = 0; y < height(); y += 2) p.drawPoint(0, y);
  }
};

// A bitmap of the language library, or null.
QImage ResourceImage(int id) {
  // Missing or undecodable data leaves the image null, which MarkerPixmap takes as the sign to use
  // its own marks.
  size_t size = 0;
  QImage img;
  if (const unsigned char* d = fc::FindResourceData(kvres::BITMAP, uint32_t(id), nullptr, &size))
    img.loadFromData(d, uint(size));
  return img;
}

}  // namespace

// Each marker is an image at id and its mask at id + 1. The palette's cache key is part of the map
// key, so changed colours build new pixmaps instead of reusing old ones.
QPixmap CRulerBar::MarkerPixmap(int id, const QPalette& palette) {
  static std::map<std::pair<int, qint64>, QPixmap> cache;
  const auto key = std::make_pair(id, palette.cacheKey());
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  QImage image = ResourceImage(id), mask = ResourceImage(id + 1);
  // Image and mask are replaced together, since the loop below reads both at the same coordinates
  // and needs equal sizes. A missing mask has an empty size and lands here too.
  if (image.isNull() || mask.size() != image.size()) {
    image = rulermarks::MarkImage(id);
    mask = rulermarks::MarkImage(id + 1);
  }
  // The control colours become the palette's; the mask's white lets the
  // ruler show through.
  const std::pair<QColor, QColor> map[] = {{rulermarks::kOutline, palette.color(QPalette::ButtonText)},
                                           {rulermarks::kHighlight, palette.color(QPalette::Light)},
                                           {rulermarks::kShadow, palette.color(QPalette::Dark)},
                                           {rulermarks::kFace, palette.color(QPalette::Button)}};
  QImage out(image.size(), QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (mask.pixelColor(x, y).lightness() >= 128) {
        out.setPixel(x, y, 0);
        continue;
      }
      QColor c = image.pixelColor(x, y);
      for (const auto& [from, to] : map)
        if (c.rgb() == from.rgb()) {
          c = to;
          // Stops at the first match, so a colour just replaced is not replaced again when it
          // happens to equal a later entry.
          break;
        }
      out.setPixelColor(x, y, c);
    }
  // Old palettes' entries would otherwise pile up; emptying the map is harmless because pixmaps
  // are returned by value and rebuilt on demand.
  if (cache.size() > 64) cache.clear();
  return cache[key] = QPixmap::fromImage(out);
}

// The result is relative to the text's left edge, not to the widget. Anchor 6 centres the marker
// on its position, 0 puts its left edge there, any other value its right edge: position 1440 at 96
// dpi with width 9 gives x = 96 - 4 = 92 when centred.
QRect CRulerItem::Rect() const {
  const int dpi = m_ruler ? m_ruler->m_dpi : 96;
  int x = MulDiv(m_pos, dpi, 1440);
  if (m_anchor == 6) x -= m_width / 2;
  else if (m_anchor != 0) x -= m_width;
  return QRect(x, m_top, m_width, m_height);
}

// std::clamp needs its lower bound not above the upper one, hence the inner max; with reversed
// limits the marker goes to m_min.
void CRulerItem::TrackPosition(int twips, bool) { SetPosition(std::clamp(twips, m_min, std::max(m_min, m_max))); }

void CRulerItem::Draw(QPainter* p) const {
  const QPalette palette = m_ruler ? m_ruler->palette() : QPalette();
  p->drawPixmap(Rect().topLeft(), CRulerBar::MarkerPixmap(rulermarks::kBox + 2 * m_kind, palette));
}

void CTabRulerItem::Draw(QPainter* p) const {
  // Position 0 marks an unused tab slot.
  if (m_pos != 0) CRulerItem::Draw(p);
}

// The hit also decides what the coming drag moves: the box takes m_first along, the pointer moves
// alone. SetPosition and TrackPosition read that choice later, and a miss leaves it as it was.
bool CComboRulerItem::HitTest(QPoint p) const {
  if (CRulerItem::HitTest(p)) {
    const_cast<CComboRulerItem*>(this)->m_moveBoth = true;
    return true;
  }
  if (m_pointer.HitTest(p)) {
    const_cast<CComboRulerItem*>(this)->m_moveBoth = false;
    return true;
  }
  return false;
}

void CComboRulerItem::Draw(QPainter* p) const {
  m_pointer.Draw(p);
  CRulerItem::Draw(p);
}

void CComboRulerItem::SetPosition(int twips) {
  // Must run before m_pos changes, as the shift is the difference from the old position: going
  // from 720 to 1000 moves m_first from 1080 to 1360.
  if (m_moveBoth && m_first) m_first->SetPosition(m_first->Position() + twips - m_pos);
  CRulerItem::SetPosition(twips);
  m_pointer.SetPosition(twips);
}

// When both move, the range shrinks to the room the tighter of the two has, so their distance
// survives at the edges. With limits 0 to 9000, this item at 1440 and m_first at 720, lo is 1440 -
// 720 = 720: the drag stops when m_first reaches 0.
void CComboRulerItem::TrackPosition(int twips, bool) {
  int lo = m_min, hi = m_max;
  if (m_moveBoth && m_first) {
    lo = m_pos - std::min(m_pos - m_min, m_first->Position() - m_first->m_min);
    hi = m_pos + std::min(m_max - m_pos, m_first->m_max - m_first->Position());
  }
  SetPosition(std::clamp(twips, lo, std::max(lo, hi)));
}

void CComboRulerItem::SetTop(int y) {
  m_pointer.SetTop(y);
  // The box sits 8 pixels below the top of the pointer.
  CRulerItem::SetTop(y + 8);
}

void CComboRulerItem::SetAnchor(int anchor) {
  m_pointer.SetAnchor(anchor);
  CRulerItem::SetAnchor(anchor);
}

void CComboRulerItem::SetOwnerRuler(CRulerBar* ruler) {
  // The pointer needs the ruler as well, for the resolution in Rect and the palette in Draw.
  m_pointer.SetOwnerRuler(ruler);
  CRulerItem::SetOwnerRuler(ruler);
}

void CComboRulerItem::SetLimits(int lowest, int highest) {
  m_pointer.SetLimits(lowest, highest);
  CRulerItem::SetLimits(lowest, highest);
}

CRulerBar::CRulerBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(kRulerBarId));
  setFixedHeight(30);
  setAutoFillBackground(true);
  m_leftIndent.SetTop(9);
  m_firstLine.SetTop(-1);
  m_rightIndent.SetTop(9);
  m_leftIndent.SetOwnerRuler(this);
  m_firstLine.SetOwnerRuler(this);
  m_rightIndent.SetOwnerRuler(this);
  for (CTabRulerItem& t : m_tabs) {
    t.SetOwnerRuler(this);
    t.SetTop(8);
    // A starting range only; ButtonDown sets the real limits before a marker is tracked.
    t.SetLimits(0, 100);
  }
}

void CRulerBar::SetUnitTable(const CRulerUnit* table) { g_units = table; }

int CRulerBar::Pixel(int twips) const { return MulDiv(twips, m_dpi, 1440); }

void CRulerBar::Update(CRichView* view) {
  // An update during a drag would put the dragged marker back to the paragraph's stored value.
  if (m_drag || !view) return;
  m_view = view;
  m_unitKnown = true;
  // The current unit is the table's first; a changed one repaints. Its
  // abbreviation comes from its string id, in the interface language.
  if (g_units && (g_units[0].twipsPerUnit != m_unit.twipsPerUnit || g_units[0].abbrevId != m_unit.abbrevId)) {
    m_unit = g_units[0];
    if (m_unit.abbrev.empty() && m_unit.abbrevId) m_unit.abbrev = LoadResString(unsigned(m_unit.abbrevId));
  }
  m_paperWidth = view->m_page.paperWidth;
  m_left = view->m_page.left;
  m_right = view->m_page.right;
  const QTextBlockFormat f = view->textCursor().blockFormat();
  // Block formats count in 1/96 inch, which is 15 twips: a margin of 48 is 720. Rounding undoes
  // the fractions left by the division in ButtonUp.
  const int left = int(std::lround(f.leftMargin() * 15)), indent = int(std::lround(f.textIndent() * 15));
  m_leftIndent.SetPosition(left);
  // Set after the left indent, because moving a combined marker may shift its m_first by the same
  // amount; this absolute value then settles it.
  m_firstLine.SetPosition(left + indent);
  // Markers are measured from the left text edge, the right margin from the other side: 9000
  // printable twips and a margin of 48 give 9000 - 720 = 8280.
  m_rightIndent.SetPosition(PrintableWidth() - int(std::lround(f.rightMargin() * 15)));
  const QList<QTextOption::Tab> tabs = f.tabPositions();
  for (int i = 0; i < 32; ++i) m_tabs[i].SetPosition(i < tabs.size() ? int(std::lround(tabs[i].position * 15)) : 0);
  // Ruler and viewport have separate coordinates, so the text's left edge is carried over through
  // global ones. The scroll offset is kept apart and subtracted at each use.
  const QPoint text = view->viewport()->mapToGlobal(QPoint(int(view->document()->documentMargin()), 0));
  const int offset = mapFromGlobal(text).x();
  m_textOffset = offset;
  m_scroll = view->horizontalScrollBar()->value();
  update();
}

void CRulerBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  // Without a positive small division the tick loop below would never advance.
  if (!m_unitKnown || m_unit.twipsPerUnit <= 0 || m_unit.smallDiv <= 0) return;
  const int small = m_unit.smallDiv, medium = std::max(1, m_unit.mediumDiv), label = std::max(1, m_unit.largeDiv);
  p.translate(m_textOffset - m_scroll, kOriginY);
  const int paperRight = Pixel(m_paperWidth - m_left), marginRight = Pixel(PrintableWidth());
  // The face: window colour up to the right margin, button face beyond it.
  p.fillRect(QRect(-Pixel(m_left), 0, Pixel(m_left), 16), palette().color(QPalette::Button));
  p.fillRect(QRect(0, 0, marginRight, 16), palette().color(QPalette::Base));
  p.fillRect(QRect(marginRight, 0, paperRight - marginRight, 16), palette().color(QPalette::Button));
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(QRect(-Pixel(m_left), 0, paperRight + Pixel(m_left), 16));
  QFont font = p.font();
  font.setPixelSize(8);
  p.setFont(font);
  p.setPen(palette().color(QPalette::Text));
  // Steps in twips and converts each mark by itself, so pixel rounding does not add up. With 1440
  // twips per unit and divisions of 180, 720 and 1440, 180 gets a short tick, 720 a long one and
  // 1440 the number 1.
  for (int pos = small; pos <= m_paperWidth - m_left; pos += small) {
    if (pos == PrintableWidth()) continue;
    const int x = Pixel(pos);
    if (pos % label == 0) {
      const QString number = QString::number(pos / m_unit.twipsPerUnit);
      p.drawText(QRect(x - 10, 0, 20, 16), Qt::AlignCenter, number);
    } else {
      const int len = pos % medium == 0 ? 5 : 2;
      p.drawLine(x, 8 - len / 2, x, 8 - len / 2 + len - 1);
    }
  }
  int largest = 0;
  for (const CTabRulerItem& t : m_tabs) {
    t.Draw(&p);
    largest = std::max(largest, t.Position());
  }
  p.setPen(palette().color(QPalette::Dark));
  // Default stops begin at the first multiple beyond the last set tab: with a step of 720 and a
  // tab at 1000, (1000 / 720 + 1) * 720 = 1440.
  for (int pos = (largest / kDefaultTabTwips + 1) * kDefaultTabTwips; pos <= PrintableWidth(); pos += kDefaultTabTwips)
    p.drawLine(Pixel(pos), 16, Pixel(pos), 18);
  m_leftIndent.Draw(&p);
  m_firstLine.Draw(&p);
  m_rightIndent.Draw(&p);
}

QString CRulerBar::PositionText(int x) const {
  if (!m_unitKnown || m_unit.twipsPerUnit <= 0) return {};
  // The inverse of the shift in paintEvent: with the text at 20, no scroll and 96 dpi, x = 68 is
  // 48 pixels or 720 twips, shown as 0.50 for a unit of 1440. Places off the paper give an empty
  // text.
  const int twips = MulDiv(m_scroll + x - m_textOffset, 1440, m_dpi);
  if (twips < -m_left || twips > m_paperWidth - m_left) return {};
  return QString::number(double(twips) / m_unit.twipsPerUnit, 'f', 2) + (m_unit.spaceAbbrev ? " " : "") +
         QString::fromStdString(m_unit.abbrev);
}

bool CRulerBar::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QWidget::event(e);
  const auto* help = static_cast<QHelpEvent*>(e);
  const QString text = PositionText(help->pos().x());
  if (text.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(help->globalPos(), text, this);
  return true;
}

// Indent markers win over tabs where they overlap. A press that hits nothing takes the first
// unused tab slot, so clicking a free spot creates a tab stop.
void CRulerBar::ButtonDown(QPoint pt) {
  const QPoint item(pt.x() - m_textOffset + m_scroll, pt.y() - kOriginY);
  m_drag = nullptr;
  if (m_leftIndent.HitTest(item)) m_drag = &m_leftIndent;
  else if (m_firstLine.HitTest(item)) m_drag = &m_firstLine;
  else if (m_rightIndent.HitTest(item)) m_drag = &m_rightIndent;
  else
    for (CTabRulerItem& t : m_tabs)
      if (t.HitTest(item)) {
        m_drag = &t;
        break;
      }
  if (!m_drag)
    for (CTabRulerItem& t : m_tabs)
      if (t.Position() == 0) {
        m_drag = &t;
        break;
      }
  if (!m_drag) return;  // all 32 tab stops in use
  const int pageRight = m_paperWidth - m_left;
  if (m_drag == &m_leftIndent || m_drag == &m_firstLine) {
    // Both get their limits whichever is dragged, since a joint move also checks the limits of the
    // other marker.
    m_leftIndent.SetLimits(0, m_rightIndent.Position());
    m_firstLine.SetLimits(0, m_rightIndent.Position());
  } else if (m_drag == &m_rightIndent) {
    m_rightIndent.SetLimits(std::max(m_firstLine.Position(), m_leftIndent.Position()), pageRight);
  } else {
    m_drag->SetLimits(0, pageRight);
  }
  // Places the marker under the pointer at once, so a new tab appears before the mouse moves.
  MouseMove(pt);
}

void CRulerBar::MouseMove(QPoint pt) {
  if (!m_drag) return;
  const QRect ruler(m_textOffset - m_scroll, kOriginY, Pixel(m_paperWidth - m_left) + 1, 18);
  const bool on = ruler.contains(pt);
  const int p = MulDiv(m_scroll + pt.x() - m_textOffset, 1440, m_dpi);
  // Positions snap to the unit's least move (the table's first unit before
  // the first update; every twip without a table).
  const CRulerUnit& unit = m_unit.twipsPerUnit > 0 || !g_units ? m_unit : g_units[0];
  const int snap = std::max(1, unit.minMove);
  const int q = p + snap / 2;
  // Rounds to the nearest multiple of snap. The remainder is made non-negative first, as C++ gives
  // it the sign of q: with snap 90, p = -100 gives q = -55, remainder 35 and position -90.
  int pos = q - ((q % snap) + snap) % snap;
  m_drag->TrackPosition(pos, on);
  MoveDragLine();
  update();
}

void CRulerBar::MoveDragLine() {
  if (!m_drag || !m_view || m_drag->Position() == 0) {
    if (m_dragLine) m_dragLine->hide();
    return;
  }
  QWidget* port = m_view->viewport();
  // The line is a child of the viewport it covers, so a different view needs a new one; otherwise
  // the hidden line is reused.
  if (!m_dragLine || m_dragLine->parentWidget() != port) {
    delete m_dragLine.data();
    m_dragLine = new CDragLine(port);
  }
  // The marker's x on the ruler, in the viewport's coordinates.
  const int rulerX = Pixel(m_drag->Position()) + m_textOffset - m_scroll;
  const int x = port->mapFromGlobal(mapToGlobal(QPoint(rulerX, 0))).x();
  m_dragLine->setGeometry(x, 0, 1, port->height());
  m_dragLine->show();
  m_dragLine->raise();
}

// isHidden tells whether the line itself was hidden, so the answer holds even while the window is
// not on screen.
int CRulerBar::DragLineX() const { return m_dragLine && !m_dragLine->isHidden() ? m_dragLine->x() : -1; }

CRulerBar::Para CRulerBar::MakePara() {
  Para para;
  const int start = m_firstLine.Position();
  para.left = m_leftIndent.Position();
  // Relative to the left indent and negative for a hanging one: a start at 360 with the indent at
  // 720 gives -360.
  para.firstLine = start - para.left;
  para.right = PrintableWidth() - m_rightIndent.Position();
  // Sorted by position, exchanging positions between markers.
  std::vector<int> pos;
  for (const CTabRulerItem& t : m_tabs) pos.push_back(t.Position());
  std::sort(pos.begin(), pos.end());
  // A marker may now hold another one's position, so m_drag no longer identifies the dragged tab
  // after this.
  for (int i = 0; i < 32; ++i) m_tabs[i].SetPosition(pos[size_t(i)]);
  int prev = -1;
  for (int v : pos) {
    // Sorting has put unused zeros first and equal stops side by side, so comparing with the
    // previous value is enough: 1440, 0, 720, 720 becomes 720, 1440.
    if (v != 0 && v != prev) para.tabs.push_back(v);
    prev = v;
  }
  return para;
}

void CRulerBar::ButtonUp(QPoint pt) {
  if (!m_drag) return;
  MouseMove(pt);
  const Para para = MakePara();
  // Cleared before the two calls that depend on it: MoveDragLine then hides the line, and Update
  // no longer returns early.
  m_drag = nullptr;
  MoveDragLine();
  if (!m_view) return;
  QTextBlockFormat f;
  f.setLeftMargin(para.left / 15.0);
  f.setTextIndent(para.firstLine / 15.0);
  f.setRightMargin(para.right / 15.0);
  QList<QTextOption::Tab> tabs;
  for (int t : para.tabs) tabs.append(QTextOption::Tab(t / 15.0, QTextOption::LeftTab));
  f.setTabPositions(tabs);
  // Merging changes just the properties set above, in every paragraph of the selection, and keeps
  // the rest, such as alignment.
  m_view->textCursor().mergeBlockFormat(f);
  // Reads the markers back from the document, so the ruler shows what the paragraph really holds.
  Update(m_view);
}

void CRulerBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ButtonDown(e->position().toPoint());
}
// Moves without a pressed marker end at once in MouseMove, as m_drag is null.
void CRulerBar::mouseMoveEvent(QMouseEvent* e) { MouseMove(e->position().toPoint()); }
void CRulerBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ButtonUp(e->position().toPoint());
}
