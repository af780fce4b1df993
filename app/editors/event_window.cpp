// The event window (see the header).
#include "event_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QDate>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QTreeWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "event/event_log.h"
#include "dialogs/event_viewer_config.h"
#include "fc/fc_resfmt.h"
#include "fc/fc_resource.h"
#include "lm_sl/ql_extension.h"
#include "model/date_formats.h"
#include "lm_sl/quillet.h"
#include "user_home.h"
#include "util/util_profile.h"
#include "xlib/x_atomic.h"
#include "xlib/x_error.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_regular.h"

namespace {

ScriptContext* (*g_interpreter)() = nullptr;

constexpr const char* kSection = "EventViewer";
constexpr const char* kPlacement = "EVENTDIALOG";
constexpr int kDefaultFlags = 255;
constexpr int kEventIconsBitmap = 162;
// Columns: width in pixels.
constexpr int kColumnWidths[4] = {75, 60, 180, 450};

std::string without_trailing_newline(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string now_text(const char* format, size_t limit) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // In UTF-8 whatever the character set of the time locale (a time with
  // the locale's names of morning and afternoon).
  std::string text = FormatTimeConversion(format, tm);
  if (text.size() > limit) {
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;  // never half a character
    text.resize(limit);
  }
  return text;
}

// The locale of the interface's language: the system's when it speaks that
// language (its own date order), else the language's own. The C runtime's
// time locale follows the environment, which need not be the language the
// user chose for the program.
QLocale interface_locale() {
  const QLocale system = QLocale::system();
  const char* lang = x_get_text_get_lang();
  const QLocale chosen(QString::fromUtf8(lang && *lang ? lang : "en"));
  return chosen.language() == system.language() ? system : chosen;
}

QString q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The three icons, from the language library's bitmap (16 x 16 each, white
// transparent); drawn here when the bitmap is missing.
void load_icons(QIcon icons[3]) {
  size_t size = 0;
  QImage strip;
  if (const unsigned char* d = fc::FindResourceData(kvres::BITMAP, kEventIconsBitmap, nullptr, &size))
    strip.loadFromData(d, uint(size));
  for (int k = 0; k < 3; ++k) {
    if (strip.width() < 48) break;
    QImage img = strip.copy(16 * k, 0, 16, 16).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) img.setPixel(x, y, 0);
    icons[k] = QIcon(QPixmap::fromImage(img));
  }
}

}  // namespace

CEventViewer::CEventViewer(QWidget* parent, QDockWidget* bar) : QWidget(parent), m_bar(bar) {
  setObjectName("163");
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QString::number(kEventList));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Column texts of the interface language (Date, Time, Source, Event).
  QStringList headers;
  const struct {
    unsigned id;
    const char* english;
  } columns[4] = {{13005, "Date"}, {13004, "Time"}, {13006, "Source"}, {13007, "Event"}};
  for (const auto& c : columns) {
    std::string text;
    if (!fc::LoadResText(c.id, &text) || text.empty()) text = c.english;
    headers << q(text);
  }
  m_list->setHeaderLabels(headers);
  m_list->header()->setStretchLastSection(true);
  for (int c = 0; c < 4; ++c) m_list->setColumnWidth(c, kColumnWidths[c]);
  // The date shares its column with the kind's icon; where the desktop's font
  // is wider than the one the widths were chosen for, the column grows so
  // that a whole date shows.
  const int icon = m_list->iconSize().isValid() ? m_list->iconSize().width()
                                                : m_list->style()->pixelMetric(QStyle::PM_SmallIconSize);
  const int date_width = icon + m_list->fontMetrics().horizontalAdvance(QStringLiteral("8888-88-88")) +
                         m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) * 2 + 12;
  if (date_width > kColumnWidths[0]) m_list->setColumnWidth(0, date_width);
  m_list->setContextMenuPolicy(Qt::NoContextMenu);  // the window's own menu
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(m_list);
  load_icons(m_icons);
  ReadSettings();
  // "Clear All Events" of the configuration empties the list: the file and
  // the last event go with it.
  connect(m_list->model(), &QAbstractItemModel::modelReset, this, [this] {
    m_haveLast = false;
    m_lastSource.clear();
    m_lastText.clear();
    SaveEvents();
  });
  if (m_bar) {
    // Floating, the window keeps its own place ("EVENTDIALOG"); docked, the
    // main frame's bar state keeps it.
    connect(m_bar, &QDockWidget::visibilityChanged, this, [this](bool visible) {
      if (!m_bar->isFloating()) return;
      if (!visible) {
        StorePlacement();
        return;
      }
      const QRect now = m_bar->geometry();
      const int left = util_get_profile_int(kPlacement, "left", now.left());
      const int top = util_get_profile_int(kPlacement, "top", now.top());
      const int right = util_get_profile_int(kPlacement, "right", now.left() + now.width());
      const int bottom = util_get_profile_int(kPlacement, "bottom", now.top() + now.height());
      if (right > left && bottom > top && QRect(left, top, right - left, bottom - top) != now)
        m_bar->setGeometry(left, top, right - left, bottom - top);
    });
  }
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDoubleClick(item); });
  LoadEvents();
}

CEventViewer::~CEventViewer() {
  // The list's model empties itself as it goes: that is no "Clear All".
  m_list->model()->disconnect(this);
  SaveEvents();
}

void CEventViewer::StorePlacement() const {
  if (!m_bar) return;
  const QRect g = m_bar->geometry();
  util_write_profile_int(kPlacement, "left", g.left());
  util_write_profile_int(kPlacement, "right", g.left() + g.width());
  util_write_profile_int(kPlacement, "top", g.top());
  util_write_profile_int(kPlacement, "bottom", g.top() + g.height());
  util_write_profile_int(kPlacement, "cx0", m_list->columnWidth(0));
}

void CEventViewer::ReadSettings() {
  m_flags = util_get_profile_int(kSection, "Flags", kDefaultFlags);
  m_maxEvents = CEventViewerConfig::MaxEvents();
}

std::string CEventViewer::EventFilePath() {
  std::string home = GetUserHomeDirectory();
  return home.empty() ? std::string() : home + "korvane.evt";
}

void CEventViewer::InsertRow(const EventRow& row) {
  auto* item = new QTreeWidgetItem({q(row.date), q(row.time), q(row.source), q(row.text)});
  item->setData(0, Qt::UserRole, row.kind);
  if (row.kind >= 0 && row.kind < 3) item->setIcon(0, m_icons[row.kind]);
  m_list->insertTopLevelItem(0, item);
}

std::string EventDateText(const QDate& date) {
  return interface_locale().toString(date, QLocale::ShortFormat).left(63).toStdString();
}

void CEventViewer::AddEvent(const char* date, const char* time, int kind, const std::string& source,
                            const std::string& text, bool show) {
  if ((m_flags & 0x10) && m_haveLast && source == m_lastSource && text == m_lastText) return;
  m_haveLast = true;
  m_lastSource = source;
  m_lastText = text;
  if (m_list->topLevelItemCount() > m_maxEvents) delete m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1);
  EventRow row;
  row.kind = kind;
  row.date = date ? date : EventDateText(QDate::currentDate());
  row.time = time ? time : now_text("%X", 20);
  row.source = source;
  row.text = text;
  InsertRow(row);
  const int bit = kind == EVENT_ROW_INFORMATION ? 0x1 : kind == EVENT_ROW_WARNING ? 0x2 : kind == EVENT_ROW_ERROR ? 0x4 : 0;
  if (show && (m_flags & bit)) {
    m_list->scrollToTop();
    if (m_bar && m_bar->isHidden()) m_bar->show();
  }
  if (m_flags & 0x8) QApplication::beep();
}

std::vector<EventRow> CEventViewer::Rows() const {
  std::vector<EventRow> rows;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = m_list->topLevelItem(i);
    EventRow r;
    r.kind = it->data(0, Qt::UserRole).toInt();
    r.date = it->text(0).toStdString();
    r.time = it->text(1).toStdString();
    r.source = it->text(2).toStdString();
    r.text = it->text(3).toStdString();
    rows.push_back(std::move(r));
  }
  return rows;
}

bool CEventViewer::LoadEvents() {
  m_list->blockSignals(true);
  m_list->model()->blockSignals(true);
  m_list->clear();
  m_list->model()->blockSignals(false);
  m_list->blockSignals(false);
  const std::string path = EventFilePath();
  // The event file is the program's own regular file: anything else put in
  // its place (a FIFO would wait for a writer) holds no events.
  if (path.empty() || !x_not_regular_input(path.c_str()).empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The file's first line is the top row, the newest: added from the last
  // line up, as events arrive, so that a file longer than the limit (a
  // limit lowered since it was written) loses its oldest rows at the bottom
  // and the list holds at most MaxEvents + 1 rows, as it does while events come.
  std::vector<EventRow> rows = ParseEventFile(bytes.str());
  const size_t keep = std::min(rows.size(), size_t(m_maxEvents) + 1);
  for (size_t i = keep; i-- > 0;) InsertRow(rows[i]);
  m_list->scrollToTop();
  return true;
}

bool CEventViewer::SaveEvents() const {
  const std::string path = EventFilePath();
  if (path.empty()) return false;
  const std::string bytes = FormatEventFile(Rows());
  x_error* error = nullptr;
  if (x_file_write_atomic(path.c_str(), bytes.data(), bytes.size(), &error)) return true;
  x_error_free(error);
  return false;
}

void CEventViewer::ClearEvents() {
  m_list->clear();  // the model's reset forgets the last event and empties the file
  m_haveLast = false;
  SaveEvents();
}

void CEventViewer::OnConfigure(const QPoint& at) {
  ReadSettings();
  CEventViewerConfig::Run(window(), at, m_list);
  ReadSettings();
}

void CEventViewer::RunConfiguration() {
  ReadSettings();
  CEventViewerConfig::RunDialog(window(), m_list);
  ReadSettings();
}

void CEventViewer::contextMenuEvent(QContextMenuEvent* event) {
  OnConfigure(event->globalPos());
  event->accept();
}

void CEventViewer::SetInterpreterSource(ScriptContext* (*source)()) { g_interpreter = source; }

void CEventViewer::OnDoubleClick(QTreeWidgetItem* item) {
  if (!item) return;
  m_list->setCurrentItem(item);
  ScriptContext* ctx = g_interpreter ? g_interpreter() : nullptr;
  if (!ctx) return;
  Datum* args = CreateStringMatrix(1, 5);
  if (!args) return;
  const std::string fields[5] = {std::to_string(item->data(0, Qt::UserRole).toInt()), item->text(0).toStdString(),
                                 item->text(1).toStdString(), item->text(2).toStdString(),
                                 without_trailing_newline(item->text(3).toStdString())};
  // Script texts are Windows-1252 inside.
  for (int k = 0; k < 5; ++k) args[1].u.m.str[k + 1] = ql_utf8_to_cp1252(fields[k].c_str());
  CallInfo ci{0, 1, 1, ctx};
  Datum* result = nullptr;
  const int ok = vn_ExecuteFunction_2(ctx, "Event_OnDblClickCallback", args, &result, &ci);
  ql_FreeArgs(args, ok ? result : nullptr, &ci);
}
