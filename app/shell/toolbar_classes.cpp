// The table bar's painting, the user toolbar's script-managed buttons and
// images, and the recent-file list.
#include "toolbar_classes.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

#include "shell_misc.h"
#include "util/util_profile.h"
#include "zdx_app.h"

namespace {

// Packs a colour with red in the lowest byte, the order HlsTransform and ColorOfRef use: red 255,
// green 128, blue 0 becomes 0x0080FF. A QRgb has red and blue the other way round.
uint32_t ref(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }
QColor hls(const QColor& c, int L, int S) { return ColorOfRef(HlsTransform(ref(c), L, S)); }

// One pixel lines, as the bar is drawn with a one-pixel pen.
void hline(QPainter* p, int x0, int x1, int y) { p->drawLine(x0, y, x1 - 1, y); }

// Fills the shape of a picture with one colour. SourceIn keeps the picture's alpha and replaces
// its colour, so transparent parts stay transparent. The pixmap must be cleared first, as a new
// one has undefined content.
QPixmap silhouette(const QPixmap& pm, const QColor& c) {
  QPixmap out(pm.size());
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawPixmap(0, 0, pm);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), c);
  return out;
}

// A 16 x 15 cell with one colour made transparent.
QPixmap masked(const QImage& cell, QRgb transparent) {
  // The conversion ensures one 32-bit QRgb per pixel, which the row cast below relies on. The
  // comparison leaves out the alpha byte, and a match is set to 0, fully transparent.
  QImage img = cell.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) row[x] = 0;
  }
  return QPixmap::fromImage(img);
}

QIcon icon_of(const QImage& cell) {
  QIcon icon;
  icon.addPixmap(masked(cell, qRgb(255, 0, 255)), QIcon::Normal);
  icon.addPixmap(masked(cell, qRgb(255, 0, 255)), QIcon::Active);
  icon.addPixmap(masked(cell, qRgb(0, 0, 0)), QIcon::Disabled);
  return icon;
}

}  // namespace

// --- the table bar ---

CTableBarStyle::CTableBarStyle() : QProxyStyle(QApplication::style()->name()) {}

int CTableBarStyle::pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const {
  if (m == PM_MenuButtonIndicator) return 14;
  return QProxyStyle::pixelMetric(m, opt, w);
}

void CTableBarStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  QColor face = opt->palette.color(QPalette::Button);
  if (pe == PE_PanelToolBar) {
    // Buttons fill their own background with the same shade, so an idle button can't be told from
    // the bar.
    p->fillRect(opt->rect, hls(face, 20, 0));
    return;
  }
  if (pe == PE_IndicatorToolBarSeparator) {
    const QRect& r = opt->rect;
    p->save();
    p->setPen(hls(face, -15, 0));
    if (opt->state & State_Horizontal) {
      // Centres the line in the separator's width: left 0 and right 7 give x = 3.
      int x = (r.left() + r.right() + 1) / 2 - 1;
      p->drawLine(x, r.top() + 2, x, r.bottom() - 2);
    } else {
      p->drawLine(r.left() + 2, r.bottom() - 4, r.right() - 2, r.bottom() - 4);
    }
    p->restore();
    return;
  }
  QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void CTableBarStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                        const QWidget* w) const {
  const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
  const auto* button = qobject_cast<const QToolButton*>(w);
  if (cc != CC_ToolButton || !tb || !button) {
    QProxyStyle::drawComplexControl(cc, opt, p, w);
    return;
  }
  // The command id travels in the action's data. Without a default action it is 0, which matches
  // neither of the two colour buttons below.
  int id = button->defaultAction() ? button->defaultAction()->data().toInt() : 0;
  const QPalette& pal = opt->palette;
  QColor face = pal.color(QPalette::Button), highlight = pal.color(QPalette::Highlight);
  // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height, so
  // the frame would fall outside the button without this.
  QRect r = opt->rect.adjusted(0, 0, -1, -1);
  bool enabled = opt->state & State_Enabled;
  bool hot = (opt->state & State_MouseOver) && enabled;
  bool on = opt->state & State_On;
  bool dropdown = tb->features & QStyleOptionToolButton::MenuButtonPopup;
  bool indeterminate = opt->state & State_NoChange;
  bool pressed = false;
  p->save();
  p->fillRect(opt->rect, hls(face, 20, 0));
  if (indeterminate) {
    p->setPen(pal.color(QPalette::Dark));
    p->setBrush(Qt::NoBrush);
    p->drawRect(r);
    // An indeterminate button gets a plain frame without a fill, but counts as hot from here on,
    // so its icon is drawn raised with a shadow.
    hot = true;
  } else if (hot || on) {
    // A sunken button may have been pressed on its arrow or on its main part. Keeping them apart
    // lets the frame shrink to the main part in one case and only the arrow be tinted in the
    // other.
    bool arrowPressed = dropdown && (tb->activeSubControls & SC_ToolButtonMenu) && (opt->state & State_Sunken);
    pressed = (opt->state & State_Sunken) && !arrowPressed;
    QRect main = r;
    if (dropdown && pressed) main.setRight(r.right() - 13);
    int L = 0, S = 0;
    if (pressed || (hot && on)) L = 50, S = -50;
    else if (hot) L = 70, S = -57;
    else L = 80, S = -66;
    p->setPen(highlight);
    p->setBrush(hls(highlight, L, S));
    p->drawRect(dropdown && pressed ? main : r);
    if (dropdown) {
      if (arrowPressed) {
        p->fillRect(QRect(QPoint(r.right() - 14, r.top() + 1), QPoint(r.right() - 1, r.bottom() - 1)),
                    hls(highlight, 70, -66));
      } else {
        p->drawLine(r.right() - 14, r.top(), r.right() - 14, r.bottom());
      }
    }
  }
  if (dropdown) {
    p->setPen(hot && !indeterminate ? QColor(Qt::black)
                                    : enabled ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Disabled, QPalette::Text));
    // The arrow is three rows of 5, 3 and 1 pixels, centred on right - 7.
    int right = r.right() + 1, mid = (r.top() + r.bottom() + 1) / 2;
    hline(p, right - 9, right - 4, mid - 1);
    hline(p, right - 8, right - 5, mid);
    p->drawPoint(right - 7, mid + 1);
    // Takes the arrow part off the rectangle, so the icon and the colour bar below stay within the
    // main part.
    r.setRight(r.right() - 14);
  }
  QPixmap pm = tb->icon.pixmap(QSize(16, 15), QIcon::Normal);
  if (!pm.isNull()) {
    int bottom = r.bottom() + 1;
    // Only the two colour commands have a bar: four rows under the icon, showing the current
    // colour.
    auto colour_bar = [&](const QColor& c) {
      if (id != 33841 && id != 33843) return;
      p->setPen(c);
      for (int y = bottom - 7; y <= bottom - 4; ++y) hline(p, r.left() + 2, r.right() - 1, y);
    };
    // A hot button gets its shadow one pixel down and right and its icon one pixel up and left,
    // offsets 4 and 2 around the normal 3, and so looks raised. A disabled button gets only the
    // silhouette, at 3.
    if (!enabled || (hot && !pressed)) {
      QColor s = !hot ? hls(face, -27, 0) : indeterminate ? hls(face, -20, 0) : hls(highlight, 50, -66);
      int d = hot ? 1 : 0;
      p->drawPixmap(r.left() + 3 + d, r.top() + 3 + d, silhouette(pm, s));
      colour_bar(s);
    }
    if (enabled) {
      int d = hot && !pressed ? -1 : 0;
      p->drawPixmap(r.left() + 3 + d, r.top() + 3 + d, pm);
      if (id == 33841 || id == 33843) colour_bar(ColorOfRef(uint32_t(g_menuColors[id == 33841 ? 1 : 2])));
    }
  }
  p->restore();
}

// setStyle doesn't take ownership, so the bar keeps the style alive itself.
CTableBar::CTableBar(QWidget* parent) : QToolBar(parent), m_style(std::make_unique<CTableBarStyle>()) {
  setStyle(m_style.get());
}

// --- the user toolbar ---

CUserBar3::CUserBar3(QWidget* parent) : QToolBar(parent) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIconSize(QSize(16, 15));
}

CUserBar3::~CUserBar3() { ClearButtonBitmaps(); }

bool CUserBar3::event(QEvent* e) {
  if (e->type() == QEvent::ActionAdded) {
    auto* a = static_cast<QActionEvent*>(e)->action();
    // The base class creates the button while handling this event, so widgetForAction finds it
    // only afterwards.
    bool r = QToolBar::event(e);
    if (QWidget* b = widgetForAction(a)) {
      b->setMinimumWidth(30);
      b->setMaximumWidth(130);
      b->installEventFilter(this);
    }
    return r;
  }
  return QToolBar::event(e);
}

// The bar has no tips of its own: only the buttons that were given one show it.
bool CUserBar3::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* b = qobject_cast<QToolButton*>(o);
    // Returning true swallows the event, so Qt doesn't show the tip it would otherwise derive from
    // the button's text.
    if (!b || !b->defaultAction() || b->defaultAction()->property("tip").toString().isEmpty()) return true;
  }
  return QToolBar::eventFilter(o, e);
}

int CUserBar3::LoadImageStrip(const std::string& path) {
  CDib dib;
  // Loading comes before clearing, so a file that can't be read leaves the present images in
  // place.
  if (!dib.LoadFromFile(path)) return 0;
  ClearButtonBitmaps();
  m_images.clear();
  const QImage& img = dib.Image();
  // Only whole cells are taken: a strip 40 pixels wide gives two images, and the last 8 pixels are
  // dropped.
  for (int x = 0; x + 16 <= img.width(); x += 16) m_images.push_back(icon_of(img.copy(x, 0, 16, 15)));
  // Buttons store an image number, not the image, so each one has to fetch its icon again from the
  // new strip.
  for (QAction* a : actions()) ApplyImage(a);
  update();
  return 1;
}

int CUserBar3::AddButtonBitmap(const std::string& path) {
  auto dib = std::make_unique<CDib>();
  if (!dib->LoadFromFile(path) || dib->Width() < 1 || dib->Height() < 1) return 0;
  m_images.push_back(icon_of(dib->Image().copy(0, 0, 16, 15)));
  m_dibs.push_back(std::move(dib));
  // Returns the new number of images, so the added image's index is one less than the result.
  return int(m_images.size());
}

// The icons in m_images hold pixmaps of their own and stay usable after the bitmaps are gone.
void CUserBar3::ClearButtonBitmaps() { m_dibs.clear(); }

int CUserBar3::SetButtonImage(int button, int image) {
  if (QAction* a = Button(button)) {
    a->setProperty("image", image);
    ApplyImage(a);
  }
  return 1;
}

void CUserBar3::ApplyImage(QAction* a) {
  int i = a->property("image").toInt();
  // A number outside the list gives an empty icon. The number stays in the property, so a strip
  // loaded later can still supply the image.
  a->setIcon(i >= 0 && i < int(m_images.size()) ? m_images[size_t(i)] : QIcon());
}

int CUserBar3::ButtonCount() const { return int(actions().size()); }

QAction* CUserBar3::Button(int index) const {
  QList<QAction*> all = actions();
  return index >= 0 && index < all.size() ? all[index] : nullptr;
}

QAction* CUserBar3::AddButton(int command, int image) {
  QAction* a = addAction(QString());
  a->setData(command);
  a->setProperty("image", image);
  ApplyImage(a);
  return a;
}

bool CUserBar3::DeleteButton(int index) {
  QAction* a = Button(index);
  if (!a) return false;
  // removeAction only takes the action off the bar, so it is deleted separately. The buttons after
  // it move down by one index.
  removeAction(a);
  delete a;
  return true;
}

void CUserBar3::SetButtonText(int index, const QString& text) {
  if (QAction* a = Button(index)) {
    a->setText(text);
    a->setIconText(text);
  }
}

void CUserBar3::SetButtonTip(int index, const QString& tip) {
  if (QAction* a = Button(index)) {
    // The tip is also kept as a property because QAction::toolTip falls back to the text when none
    // is set, and eventFilter has to tell the two apart.
    a->setProperty("tip", tip);
    a->setToolTip(tip);
  }
}

// --- the recent-file list ---

namespace {
std::vector<std::string> g_recent;
int g_recentSize = 12;
}  // namespace

void LoadRecentFileList(int size) {
  g_recentSize = std::clamp(size, 0, 16);
  g_recent.clear();
  for (int i = 1; i <= g_recentSize; ++i) {
    char key[16], buf[4096];
    std::snprintf(key, sizeof key, "File%d", i);
    int n = util_get_profile_string("Recent File List", key, "", buf, sizeof buf);
    // Empty entries are skipped and the gaps close up: with only File1 and File3 stored, the list
    // has two paths.
    if (n > 0) g_recent.emplace_back(buf, size_t(n));
  }
}

void SaveRecentFileList() {
  for (int i = 1; i <= g_recentSize; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "File%d", i);
    // Slots past the end of the list are written as empty, otherwise removed paths would come back
    // at the next load.
    util_write_profile_string("Recent File List", key, size_t(i) <= g_recent.size() ? g_recent[size_t(i) - 1].c_str() : "");
  }
}

void AddToRecentFileList(const std::string& path) {
  if (path.empty() || g_recentSize == 0) return;
  // Removing an equal path first turns a repeat into a move to the front: adding c to a, b, c
  // gives c, a, b. When the list is full, the oldest path drops off the end.
  g_recent.erase(std::remove(g_recent.begin(), g_recent.end(), path), g_recent.end());
  g_recent.insert(g_recent.begin(), path);
  if (int(g_recent.size()) > g_recentSize) g_recent.resize(size_t(g_recentSize));
}

void RemoveFromRecentFileList(const std::string& path) {
  g_recent.erase(std::remove(g_recent.begin(), g_recent.end(), path), g_recent.end());
}

// Hands out the live list, so adding, removing or loading invalidates iterators and references
// into it.
const std::vector<std::string>& RecentFileList() { return g_recent; }

std::string RecentFileMenuName(const std::string& path) {
  if (path.size() <= 80) return path;
  // Keep the file's name and as much of the folder's start as fits.
  size_t slash = path.rfind('/');
  // The name keeps its leading slash, so the shortened path still reads as a path after the dots.
  std::string name = slash == std::string::npos ? path : path.substr(slash);
  if (name.size() >= 76) return "..." + name.substr(name.size() - 77);
  // Fills exactly 80 characters: a 20-character name leaves 80 - 3 - 20 = 57 for the start of the
  // folder.
  return path.substr(0, 80 - 3 - name.size()) + "..." + name;
}
