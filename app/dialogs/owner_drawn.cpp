// Owner-drawn pieces: the colour popup, the list of contour levels, the
// bitmap of a file, the display's measuring context and file-kind detection.
#include "owner_drawn.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWidgetAction>
#include <QMouseEvent>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <cstring>

#include "fc/fc_resource.h"
#include "lm_data/isoconfig.h"
#include "shell_base.h"
#include "xlib/x_ascii.h"
#include "xlib/x_file.h"
#include "xlib/x_mem.h"
#include "xlib/x_regular.h"

int32_t g_colorMenuTarget = 0;
uint32_t g_customColors[16];

namespace {

// The 16 named colours of HTML 4.01 in the order of the colour commands,
// which is the default palette's entries 0..6, 12, 7, 13..19.
constexpr uint32_t kNamed[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                                 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

uint32_t ref_of(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

uint32_t window_text() {
  return ref_of(QApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

}  // namespace

uint32_t GetColorMenuColor(int id) {
  if (id >= ID_COLOR_FIRST && id < ID_COLOR_AUTOMATIC) return kNamed[id - ID_COLOR_FIRST];
  if (id >= ID_COLOR_USER_FIRST && id < ID_COLOR_USER_FIRST + 16) return g_customColors[id - ID_COLOR_USER_FIRST];
  if (id == ID_COLOR_TRANSPARENT) return COLOR_NONE;
  return window_text();
}

QColor ColorOfRef(uint32_t ref) {
  if (ref > 0xFFFFFF) return QColor(Qt::white);
  return QColor(int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF));
}

// --- the colour popup ---

namespace {

// The popup's face: the items in their columns, painted by the menu's own
// item painter; a click picks the item under the mouse.
class ColorPanel : public QWidget {
 public:
  ColorPanel(CColorMenu* menu, const std::vector<int>& ids, std::function<void(int)> pick)
      : QWidget(menu), m_menu(menu), m_ids(ids), m_pick(std::move(pick)) {
    setMouseTracking(true);
    // Column 1: the 16 named colours and "Automatic"; column 2 the rest.
    int w = 0, h = 0;
    for (int id : ids) {
      QSize s = menu->MeasureItem(id);
      w = std::max(w, s.width());
      h = std::max(h, s.height() + 4);
    }
    m_cell = QSize(w, h);
    int col = 0, row = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == ID_COLOR_USER_FIRST) {  // menu bar break
        ++col;
        row = 0;
      }
      m_rects.push_back(QRect(col * w, row * h, w, h));
      ++row;
    }
    QRect all;
    for (const QRect& r : m_rects) all |= r;
    setFixedSize(all.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    for (size_t i = 0; i < m_ids.size(); ++i)
      m_menu->DrawItem(&p, m_rects[i], m_ids[i], int(i) == m_hot, int(i) == m_hot);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    int hot = HitTest(e->position().toPoint());
    if (hot != m_hot) {
      m_hot = hot;
      update();
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    int i = HitTest(e->position().toPoint());
    if (i >= 0) m_pick(m_ids[size_t(i)]);
  }
  void leaveEvent(QEvent*) override {
    m_hot = -1;
    update();
  }

 private:
  int HitTest(QPoint pt) const {
    for (size_t i = 0; i < m_rects.size(); ++i)
      if (m_rects[i].contains(pt)) return int(i);
    return -1;
  }
  CColorMenu* m_menu;
  std::vector<int> m_ids;
  std::function<void(int)> m_pick;
  std::vector<QRect> m_rects;
  QSize m_cell;
  int m_hot = -1;
};

}  // namespace

CColorMenu::CColorMenu(QWidget* parent) : QMenu(parent) {
  setObjectName("CColorMenu");
  for (int id = ID_COLOR_FIRST; id < ID_COLOR_TRANSPARENT; ++id) m_ids.push_back(id);
  if (g_colorMenuTarget == 3) m_ids.push_back(ID_COLOR_TRANSPARENT);
  auto* action = new QWidgetAction(this);
  action->setDefaultWidget(new ColorPanel(this, m_ids, [this](int id) {
    m_picked = id;
    close();
  }));
  addAction(action);
}

QSize CColorMenu::MeasureItem(int id) const {
  QFontMetrics fm(font());
  QString t = QString::fromStdString(ResString(unsigned(id)));
  return QSize(fm.horizontalAdvance(t) + 50, fm.height());
}

void CColorMenu::DrawItem(QPainter* p, const QRect& r, int id, bool selected, bool focus) const {
  const QPalette& pal = palette();
  p->save();
  p->fillRect(r, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  if (focus) {
    p->setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
    p->drawRect(r.adjusted(0, 0, -1, -1));
  }
  p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
  p->drawText(QRect(r.left() + 50, r.top(), r.width() - 50, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
              QString::fromStdString(ResString(unsigned(id))));
  QRect swatch(QPoint(r.left() + 5, r.top() + 2), QPoint(r.left() + 44, r.bottom() - 2));
  p->setBrush(ColorOfRef(GetColorMenuColor(id)));
  p->setPen(pal.color(QPalette::Text));
  p->drawRect(swatch);
  p->restore();
}

int CColorMenu::Track(const QPoint& at) {
  m_picked = 0;
  exec(at);
  return m_picked;
}

// --- the list of contour levels ---

namespace {

class IsoDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
    return QSize(o.rect.width(), 15);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    const auto* level = static_cast<const ISOLEVEL*>(index.data(Qt::UserRole).value<void*>());
    if (!level) return;
    QRect r = o.rect;
    int f = r.width() / 10;
    bool selected = o.state & QStyle::State_Selected;
    const QPalette& pal = o.palette;
    p->save();
    // Text cell from left + 5 f; line cell up to right - 7 f; fill cell
    // from left + 3 f to right - 5 f.
    QRect text(QPoint(r.left() + 5 * f, r.top()), r.bottomRight());
    text.adjust(1, 1, -1, -1);
    QRect line(r.topLeft(), QPoint(r.right() - 7 * f, r.bottom()));
    line.adjust(4, 2, -4, -2);
    QRect fill(QPoint(r.left() + 3 * f, r.top()), QPoint(r.right() - 5 * f, r.bottom()));
    fill.adjust(10, 3, -10, -3);
    p->fillRect(text, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    p->drawText(text.adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter,
                QString::fromStdString(CIsoListBox::LevelText(*level)));
    p->fillRect(line, pal.color(QPalette::Base));
    if (level->value >= -1e98) {
      static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                            Qt::DashDotDotLine, Qt::NoPen};
      int s = level->line.style;
      p->setPen(QPen(ColorOfRef(level->line.color), 1, s >= 0 && s <= 5 ? styles[s] : Qt::SolidLine));
      int y = line.center().y();
      p->drawLine(line.left() + 2, y, line.right() - 2, y);
    }
    p->setPen(QPen(Qt::black, 1));
    p->setBrush(ColorOfRef(level->fillColor));
    p->drawRect(fill);
    p->restore();
  }
};

}  // namespace

CIsoListBox::CIsoListBox(QWidget* parent) : QListWidget(parent) { setItemDelegate(new IsoDelegate(this)); }

int CIsoListBox::AddLevel(const ISOLEVEL* level) {
  int row = 0;
  while (row < count() && CompareItem(*Level(row), *level) <= 0) ++row;
  auto* item = new QListWidgetItem;
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(const_cast<ISOLEVEL*>(level))));
  item->setSizeHint(QSize(0, 15));
  insertItem(row, item);
  return row;
}

const ISOLEVEL* CIsoListBox::Level(int row) const {
  QListWidgetItem* i = item(row);
  return i ? static_cast<const ISOLEVEL*>(i->data(Qt::UserRole).value<void*>()) : nullptr;
}

int CIsoListBox::CompareItem(const ISOLEVEL& a, const ISOLEVEL& b) {
  return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
}

std::string CIsoListBox::LevelText(const ISOLEVEL& level) {
  if (level.value < -1e98) return " min ";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lg", level.value);
  return buf;
}

// --- the bitmap of a file ---

int CDib::LoadFromFile(const std::string& path) {
  if (path.empty()) return 0;
  // The bytes through the one read of inputs, decoded from memory: a FIFO
  // no program writes to is refused at once and a signal ends the read of
  // one that is written to, where the image reader's own open and read of
  // the name would wait on the writer for ever. A folder or device is
  // refused as well.
  size_t n = 0;
  char* bytes = x_read_input(path.c_str(), &n, nullptr);
  if (!bytes) return 0;
  QImage img;
  const bool decoded = img.loadFromData(reinterpret_cast<const uchar*>(bytes), int(std::min<size_t>(n, INT_MAX)));
  x_free(bytes);
  if (!decoded) return 0;
  // The three greys of a colour table take the user interface's shades,
  // as buttons drawn in grey are meant to.
  if (img.colorCount() > 0) {
    const QPalette& pal = QApplication::palette();
    QVector<QRgb> table = img.colorTable();
    for (QRgb& c : table) {
      QRgb rgb = c & 0xFFFFFF;
      if (rgb == 0x808080) c = pal.color(QPalette::Dark).rgb();
      else if (rgb == 0xC0C0C0) c = pal.color(QPalette::Button).rgb();
      else if (rgb == 0xDFDFDF) c = pal.color(QPalette::Midlight).rgb();
    }
    img.setColorTable(table);
  }
  return AttachBitmap(std::move(img));
}

int CDib::AttachBitmap(QImage image) {
  if (image.isNull()) return 0;
  Release();
  m_bitsPerPixel = image.depth();
  m_image = std::move(image);
  return BuildPalette();
}

int CDib::BuildPalette() {
  m_palette.clear();
  m_halftone = false;
  if (m_image.isNull()) return 0;
  QVector<QRgb> table = m_image.colorTable();
  if (!table.isEmpty() && m_image.depth() <= 8) {
    for (int i = 0; i < table.size() && i < 256; ++i) m_palette.push_back(table[i]);
    return 1;
  }
  // A halftone palette: the 6 x 6 x 6 colour cube.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) m_palette.push_back(qRgb(r * 51, g * 51, b * 51));
  m_halftone = true;
  return 1;
}

void CDib::Release() {
  m_palette.clear();
  m_halftone = false;
  m_bitsPerPixel = 0;
  m_image = QImage();
}

// --- measuring ---

CDisplayIC::CDisplayIC(const QFont& font) : m_metrics(font) {}

QSize CDisplayIC::TextExtent(const QString& text) const {
  return QSize(m_metrics.horizontalAdvance(text), m_metrics.height());
}

// --- file kinds ---

bool FileStartsWith(std::FILE* file, const void* signature, size_t n) {
  if (!file || std::fseek(file, 0, SEEK_SET) != 0) return false;
  std::vector<unsigned char> buf(n);
  if (std::fread(buf.data(), 1, n, file) != n) return false;
  return std::memcmp(buf.data(), signature, n) == 0;
}

int DetectRichTextFormat(const std::string& path, int* error) {
  // Only a regular file has a kind to find: a FIFO would be waited on and
  // its first bytes taken from whoever reads it next.
  std::FILE* f = x_file_fopen_regular(path.c_str(), nullptr);
  if (!f) {
    if (error) *error = errno;
    return -1;
  }
  if (error) *error = 0;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  int kind = 5;
  if (size == 0) {
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (char& c : tail) c = char(x_ascii_lower(static_cast<unsigned char>(c)));
    kind = tail == ".doc" ? 2 : tail == ".rtf" ? 4 : 5;
  } else if (FileStartsWith(f, "{\\rtf", 5)) {
    kind = 4;
  } else if (FileStartsWith(f, "\xDB\xA5\x2D\x00", 4)) {
    kind = 0;
  } else if (FileStartsWith(f, "MZ", 2)) {
    kind = 8;
  }
  std::fclose(f);
  return kind;
}
