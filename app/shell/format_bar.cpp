// The format bar: face and size boxes, the character buttons, and the
// exchange of character-format records with the view that owns the bar.
#include "format_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fc/fc_resource.h"
#include "dialogs/shell_base.h"

// The packed record shown last. RefreshFromOwner asks the owning view for its format, packs the
// answer and touches the boxes only when the bytes differ from these. In the other direction,
// leaving a box or choosing from its list builds a new record and sends it to the owner. The array
// is global, so its content is not tied to one bar.
uint8_t g_lastCharFormat[60];
int g_faceItemHeight = 15;

namespace {

// Writes the low byte first whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
// get32 reads the same order back.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr int kStandardSizes[16] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

}  // namespace

void CharFormat::Pack(uint8_t out[60]) const {
  // Bytes that no field fills must be zero, because RefreshFromOwner compares whole records with
  // memcmp.
  std::memset(out, 0, 60);
  put32(out + 0, size);
  put32(out + 4, mask);
  put32(out + 8, effects);
  put32(out + 12, uint32_t(height));
  put32(out + 16, uint32_t(offset));
  put32(out + 20, color);
  out[24] = charset;
  out[25] = pitchFamily;
  std::memcpy(out + 26, face, 32);
  // Offset 57 is the last of the 32 face bytes (26 + 31), so the packed name is terminated even
  // when the source is not.
  out[57] = 0;
}

void CharFormat::Unpack(const uint8_t in[60]) {
  size = get32(in + 0);
  mask = get32(in + 4);
  effects = get32(in + 8);
  height = int32_t(get32(in + 12));
  offset = int32_t(get32(in + 16));
  color = get32(in + 20);
  charset = in[24];
  pitchFamily = in[25];
  std::memcpy(face, in + 26, 32);
  // The incoming bytes may lack a terminator, and readers treat the face as a C string.
  face[31] = 0;
}

// There are 20 twips to a point, and the text is rounded to the nearest half point: 240 gives
// "12", while 210 gives n = 21, which is odd, and so "10.5". A negative size, used for "no single
// size", gives an empty text.
std::string TwipsToText(int twips) {
  if (twips < 0) return "";
  long n = (long(twips) + 5) / 10;  // half points
  char buf[32];
  if (n % 2 == 0)
    std::snprintf(buf, sizeof buf, "%ld", (long(twips) + 5) / 20);
  else
    std::snprintf(buf, sizeof buf, "%.1f", double(n) / 2);
  return buf;
}

// Gives -1 for a blank text and -2 for one that is not wholly a number; callers tell the two
// apart. Negative numbers become 0, and fractions of a twip are cut off: "10.5" gives 210.
int ParseSizeTwips(const std::string& text) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  if (!*s) return -1;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (end == s) return -2;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return -2;
  if (v < 0) return 0;
  double t = v * 20;
  // Written as a negated comparison so that "nan", which strtod accepts, also lands here and never
  // reaches the cast to int.
  if (!(t < 2147483647.0)) return 2147483647;
  return int(t);
}

// --- boxes ---

CLocalComboBox::CLocalComboBox(CFormatBar* bar, int id) : QComboBox(bar), m_bar(bar) {
  setObjectName(QString::number(id));
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // Without this Qt would complete the text while the user types; SetBoxText does the matching
  // later, when the box is left.
  setCompleter(nullptr);
  installEventFilter(this);
  lineEdit()->installEventFilter(this);
}

std::string CLocalComboBox::GetBoxText() const {
  if (currentIndex() >= 0 && currentText() == itemText(currentIndex())) return itemText(currentIndex()).toStdString();
  return currentText().toStdString();
}

// Both ways of matching ignore case: exact wants the whole item text, otherwise the first item
// that begins with the text is taken, so "ari" can select "Arial". A text without a match is still
// shown, with no item selected.
void CLocalComboBox::SetBoxText(const std::string& text, bool exact) {
  QString t = QString::fromStdString(text);
  int i = t.isEmpty() ? -1 : findText(t, exact ? Qt::MatchFixedString : Qt::MatchStartsWith);
  if (i >= 0) {
    setCurrentIndex(i);
    setEditText(itemText(i));
    return;
  }
  // Deselecting empties the edit field, so the text has to be set afterwards.
  setCurrentIndex(-1);
  setEditText(t);
}

void CLocalComboBox::SetTextLimit(int limit) {
  m_limit = limit;
  lineEdit()->setMaxLength(limit);
}

bool CLocalComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !m_bar) return QComboBox::eventFilter(watched, event);
  auto* k = static_cast<QKeyEvent*>(event);
  switch (k->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // To the next box of the bar.
      if (this == m_bar->FaceBox()) m_bar->SizeBox()->setFocus(Qt::TabFocusReason);
      else m_bar->FaceBox()->setFocus(Qt::TabFocusReason);
      return true;
    case Qt::Key_Escape:
      m_bar->RefreshFromOwner();
      m_bar->SendNotify(FN_RETURN);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      m_bar->SendNotify(FN_RETURN);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      // With Alt or Ctrl held, or with the list already open, the arrows keep Qt's own behaviour.
      // Otherwise they open the list instead of stepping through the items, which would change the
      // choice unseen.
      if (k->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) break;
      if (view()->isVisible()) break;
      showPopup();
      return true;
    default:
      break;
  }
  return QComboBox::eventFilter(watched, event);
}

void CLocalComboBox::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  if (m_bar) m_bar->OnBoxSetFocus();
}

void CLocalComboBox::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  if (!m_bar || view()->isVisible()) return;  // the box's own list took the focus
  if (this == m_bar->FaceBox()) m_bar->OnFaceKillFocus();
  else m_bar->OnSizeKillFocus();
}

void CLocalComboBox::hidePopup() {
  // Has to be read before the base class hides the list; Qt may also call this when no list is
  // open, and then the bar is not told.
  bool shown = view() && view()->isVisible();
  QComboBox::hidePopup();
  if (m_bar && shown) m_bar->OnBoxCloseUp();
}

CFontComboBox::CFontComboBox(CFormatBar* bar) : CLocalComboBox(bar, kFormatFaceBox) {
  size_t size = 0;
  if (const unsigned char* d = fc::FindResourceData(kvres::BITMAP, 514, nullptr, &size)) m_glyphs.loadFromData(d, uint(size));
  setIconSize(QSize(16, 15));
}

// Takes a face only if it is ANSI and an outline face, and of fixed pitch when the bar asks for
// that; the low two bits of pitchFamily hold the pitch. Accepted faces wait in m_collect, and the
// visible list changes only in CommitFaces.
bool CFontComboBox::AddFace(const FaceEntry& face) {
  if (face.charset == MAC_CHARSET || face.charset != ANSI_CHARSET || !(face.type & FACE_TRUETYPE)) return false;
  if (m_fixedOnly && (face.pitchFamily & 3) != FIXED_PITCH) return false;
  m_collect.push_back(face);
  return true;
}

void CFontComboBox::ClearFaceList() {
  clear();
  m_entries.clear();
}

void CFontComboBox::FillFaceList(int) {
  m_collect.clear();
  // Families that write Latin stand for the ANSI charset; scalable ones
  // for the outline faces, which are the only ones offered.
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
    if (QFontDatabase::isPrivateFamily(family)) continue;
    FaceEntry e;
    e.face = family.toStdString();
    e.charset = ANSI_CHARSET;
    e.pitchFamily = QFontDatabase::isFixedPitch(family) ? uint8_t(FIXED_PITCH) : uint8_t(VARIABLE_PITCH);
    e.type = QFontDatabase::isSmoothlyScalable(family) ? uint32_t(FACE_TRUETYPE) : 0u;
    AddFace(e);
  }
  CommitFaces();
}

void CFontComboBox::CommitFaces() {
  // Saved before the list is emptied, so that the refill at the end can put the user's text back.
  std::string keep = GetBoxText();
  ClearFaceList();
  m_entries = std::move(m_collect);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly for the next
  // collection.
  m_collect.clear();
  std::sort(m_entries.begin(), m_entries.end(), [](const FaceEntry& a, const FaceEntry& b) {
    return QString::localeAwareCompare(QString::fromStdString(a.face), QString::fromStdString(b.face)) < 0;
  });
  QIcon truetype, device;
  if (!m_glyphs.isNull()) {
    truetype = QIcon(m_glyphs.copy(16, 0, 16, 15));
    device = QIcon(m_glyphs.copy(0, 0, 16, 15));
  }
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const FaceEntry& e = m_entries[i];
    QIcon icon = e.type & FACE_TRUETYPE ? truetype : e.type & FACE_DEVICE ? device : QIcon();
    // The item's data is its index in m_entries, which Entry() uses to get back to the record. The
    // sort must therefore come before this loop.
    addItem(icon, QString::fromStdString(e.face), int(i));
  }
  SetBoxText(keep, false);
}

// The pointer goes into m_entries and is valid only until the face list is next cleared or
// refilled.
const FaceEntry* CFontComboBox::Entry(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  size_t k = size_t(itemData(index).toInt());
  return k < m_entries.size() ? &m_entries[k] : nullptr;
}

// Case matters here, unlike in SetBoxText.
int CFontComboBox::FindExact(const std::string& text) const {
  for (int i = 0; i < count(); ++i)
    if (itemText(i).toStdString() == text) return i;
  return -1;
}

void CFontComboBox::SelectFaceName(const std::string& name, int charset) {
  for (int i = 0; i < count(); ++i) {
    const FaceEntry* e = Entry(i);
    if (!e || e->face != name) continue;
    // DEFAULT_CHARSET accepts an entry of any charset.
    if (charset != DEFAULT_CHARSET && e->charset != charset) continue;
    if (currentIndex() != i) setCurrentIndex(i);
    setEditText(itemText(i));
    return;
  }
  // A face that is not in the list, such as one not installed here, still has its name shown.
  SetBoxText(name, true);
}

CSizeComboBox::CSizeComboBox(CFormatBar* bar) : CLocalComboBox(bar, kFormatSizeBox) {}

void CSizeComboBox::FillSizeList(const std::string& face) {
  clear();
  if (face.empty()) return;
  QString family = QString::fromStdString(face);
  if (!QFontDatabase::families().contains(family)) return;
  if (QFontDatabase::isSmoothlyScalable(family) || QFontDatabase::isScalable(family)) {
    // Scalable faces carry 0 as item data.
    for (int s : kStandardSizes) addItem(QString::number(s), 0);
    return;
  }
  // A bitmap face: its own sizes.
  for (int pt : QFontDatabase::pointSizes(family)) InsertSizeTwips(pt * 20);
}

// Keeps the list ascending and free of repeated texts: with 160 and 240 present, 200 goes in at
// index 1.
void CSizeComboBox::InsertSizeTwips(int twips) {
  QString t = QString::fromStdString(TwipsToText(twips));
  for (int i = 0; i < count(); ++i)
    if (itemText(i) == t) return;
  int at = 0;
  while (at < count() && itemData(at).toInt() <= twips) ++at;
  insertItem(at, t, twips);
}

void CSizeComboBox::showPopup() {
  // The sizes depend on the current face, so they are refilled just before the list opens.
  if (m_bar) m_bar->OnSizeDropDown();
  QComboBox::showPopup();
}

void CSizeComboBox::ShowSizeTwips(int twips) {
  // The text is left alone when it already means this size, so a typed "12.0" is not rewritten as
  // "12".
  if (twips != ReadSizeTwips()) SetBoxText(TwipsToText(twips), true);
  m_lastTwips = twips;
}

// --- the bar ---

CFormatBar::CFormatBar(QWidget* parent) : QToolBar(parent) {
  QFontMetrics fm(QApplication::font());
  m_baseWidth = fm.averageCharWidth();
  m_baseHeight = fm.height();
  g_faceItemHeight = m_baseHeight;
  m_face = new CFontComboBox(this);
  m_face->setFixedWidth(32 * m_baseWidth - 10);
  // About 400 pixels of list: a font height of 16 gives 25 rows. The inner limit prevents a
  // division by a tiny height, the outer one keeps at least one row.
  m_face->setMaxVisibleItems(std::max(1, 400 / std::max(15, g_faceItemHeight)));
  m_face->SetTextLimit(32);
  m_size = new CSizeComboBox(this);
  m_size->setFixedWidth(10 * m_baseWidth + 20);
  m_size->setMaxVisibleItems(std::max(1, 200 / std::max(15, m_baseHeight)));
  m_size->SetTextLimit(4);
  m_face->FillFaceList(DEFAULT_CHARSET);
  // Choosing from a list applies the value at once, as leaving the box does. Qt emits activated
  // only for the user's choices, so a refresh from the owner is not sent back to it.
  connect(m_size, &QComboBox::activated, this, [this] { OnSizeKillFocus(); });
  connect(m_face, &QComboBox::activated, this, [this] { OnFaceKillFocus(); });
}

CFormatBar::~CFormatBar() {
  // The boxes are children that Qt deletes only after this destructor has run, so they must let go
  // of the bar first; their handlers test m_bar before calling it.
  m_face->Detach();
  m_size->Detach();
}

void CFormatBar::SetFormatBarMode(int mode) {
  m_mode = mode;
  // Must precede the refill, because AddFace reads this setting.
  m_face->SetFixedPitchOnly(mode == 1);
  m_face->FillFaceList(DEFAULT_CHARSET);
  m_size->FillSizeList("Arial");
}

void CFormatBar::OnUpdateCmdUI() {
  if (m_mode == 0) return;
  QWidget* f = QApplication::focusWidget();
  // While the focus is in one of the boxes the user may be typing, and a refresh would overwrite
  // the entry.
  if (f && (m_face->isAncestorOf(f) || f == m_face || m_size->isAncestorOf(f) || f == m_size)) return;
  RefreshFromOwner();
}

void CFormatBar::RefreshFromOwner() {
  if (m_mode == 0) {
    m_face->SetBoxText("", false);
    return;
  }
  CharFormat cf;
  if (m_owner) m_owner->OnFormatBarNotify(m_barId, FN_GETFORMAT, &cf);
  uint8_t bytes[60];
  cf.Pack(bytes);
  // An unchanged format leaves the boxes as they are.
  if (std::memcmp(bytes, g_lastCharFormat, 60) == 0) return;
  std::memcpy(g_lastCharFormat, bytes, 60);
  if ((cf.mask & CFM_FACE) && (cf.mask & CFM_CHARSET))
    m_face->SelectFaceName(cf.face, cf.charset);
  else
    m_face->SetBoxText("", false);
  // Without CFM_SIZE in the mask there is no single size to show, and -1 blanks the box.
  m_size->ShowSizeTwips(cf.mask & CFM_SIZE ? cf.height : -1);
}

void CFormatBar::SendNotify(int code) {
  if (m_mode == 0 || !m_owner) return;
  m_owner->OnFormatBarNotify(m_barId, code, nullptr);
}

void CFormatBar::SendCharFormat(CharFormat& record) {
  if (m_mode == 0 || !m_owner) return;
  m_owner->OnFormatBarNotify(m_barId, FN_SETFORMAT, &record);
}

void CFormatBar::OnFaceKillFocus() {
  // The owner hears of the lost focus before any format arrives, and also when the text turns out
  // to be empty and nothing follows.
  SendNotify(FN_KILLFOCUS);
  // Completes a partly typed name to the first item that starts with it; the text is read again
  // afterwards.
  m_face->SetBoxText(m_face->GetBoxText(), false);
  std::string text = m_face->GetBoxText();
  if (text.empty()) return;
  CharFormat cf;
  cf.mask = CFM_FACE | CFM_CHARSET;
  int i = m_face->FindExact(text);
  if (const FaceEntry* e = i >= 0 ? m_face->Entry(i) : nullptr) {
    std::snprintf(cf.face, sizeof cf.face, "%s", e->face.c_str());
    cf.charset = e->charset;
    cf.pitchFamily = e->pitchFamily;
  } else {
    std::snprintf(cf.face, sizeof cf.face, "%s", text.c_str());  // at most 31 characters
    cf.charset = DEFAULT_CHARSET;
    cf.pitchFamily = 0;
  }
  SendCharFormat(cf);
}

void CFormatBar::OnSizeKillFocus() {
  SendNotify(FN_KILLFOCUS);
  int twips = m_size->ReadSizeTwips();
  // Accepts 1 to 1638 points (32760 / 20). The negative codes for blank and unreadable text fall
  // below 20 too, so in all these cases no format is sent.
  if (twips < 20 || twips > 32760) return;
  CharFormat cf;
  cf.mask = CFM_SIZE;
  cf.height = twips;
  SendCharFormat(cf);
}

void CFormatBar::OnSizeDropDown() {
  std::string text = m_face->GetBoxText();
  int i = m_face->FindExact(text);
  std::string face = i >= 0 && m_face->Entry(i) ? m_face->Entry(i)->face : std::string();
  // Read before the refill, since emptying the list can clear the edit field.
  int twips = m_size->ReadSizeTwips();
  // An unreadable or out-of-range entry gives way to the last size shown; a blank one (-1) stays
  // blank.
  if (twips == -2 || (twips >= 0 && twips < 20) || twips > 32760) twips = m_size->LastShown();
  m_size->FillSizeList(face);
  m_size->ShowSizeTwips(twips);
}
