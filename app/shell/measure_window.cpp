// The value table of a data cursor in a modeless tool window.
#include "measure_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include "diagram/data_cursor.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_codepage.h"
#include "model/shell_services.h"
#include "dialogs/shell_base.h"
#include "util/util_profile.h"

QRect MeasureWindowPlacement(QRect stored, const QRect& main) {
  if (main.isNull()) return stored;
  stored.setWidth(std::max(stored.width(), 150));
  stored.setHeight(std::max(stored.height(), 50));
  const QPoint corners[4] = {stored.topLeft(), stored.topRight(), stored.bottomLeft(), stored.bottomRight()};
  for (const QPoint& c : corners)
    if (main.contains(c)) return stored;
  stored.moveTopLeft(main.center());
  return stored;
}

namespace {

QPointer<QWidget> g_parent;

// The table's texts are the model's and the scripts' (Windows-1252).
QString Shown(const std::string& text) { return QString::fromStdString(fc::Cp1252ToUtf8(text)); }

class CMeasureWidget : public QWidget {
 public:
  CMeasureWidget(CMeasureDlg& table, QWidget* parent) : QWidget(parent, Qt::Tool), m_table(table) {
    setObjectName("Data-Cursor");
    setWindowTitle(QStringLiteral("Data-Cursor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_list = new QTableWidget(this);
    m_list->setObjectName("CursorList");
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_list);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    resize(kDefaultSize);
  }
  // Stopped with the cursor (or gone with the frame) while shown: the next
  // window opens where and as large as this one was left.
  ~CMeasureWidget() override {
    if (isVisible()) SaveRect();
  }


  // Hidden for another cursor's window, which opens where this one was.
  void GiveWay() {
    if (!isVisible()) return;
    SaveRect();
    hide();
  }

  void Refresh() {
    const QString caption = QString::fromStdString(Tr("Data-Cursor"));
    setWindowTitle(m_table.title.empty() ? caption : caption + QStringLiteral(" : ") + Shown(m_table.title));
    const auto& cols = m_table.columns;
    const auto& rows = m_table.rows;
    QStringList heads;
    for (const std::string& c : cols) heads << Shown(c);
    if (heads != m_heads) SetColumns(heads);
    if (m_list->rowCount() != int(rows.size())) m_list->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
      for (int c = 0; c < int(cols.size()); ++c) {
        const QString text = c < int(rows[size_t(r)].size()) ? Shown(rows[size_t(r)][size_t(c)]) : QString();
        QTableWidgetItem* item = m_list->item(r, c);
        if (!item) {
          item = new QTableWidgetItem(text);
          if (c) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
          m_list->setItem(r, c, item);
        }
        else if (item->text() != text) item->setText(text);
      }
    FitValueColumns();
    if (!isVisible()) {
      // A window that gave way keeps its place for later; the one shown
      // now opens where the last one was left.
      Place();
      show();
      raise();
    }
  }

 protected:
  // Closed by the user: hidden until the cursor shows it again; the
  // cursor itself stays on.
  void closeEvent(QCloseEvent* e) override {
    SaveRect();
    m_table.shown = false;
    hide();
    e->ignore();
  }
  // The script builds the window's popup menu.
  void contextMenuEvent(QContextMenuEvent* e) override {
    const int handle = m_table.layer ? m_table.layer->GetHandle() : 0;
    ShowScriptMenu("CursorDialogOnShowMenu", handle, e->globalPos().x(), e->globalPos().y());
  }
  // Activated: the window's diagram becomes the one current on its page.
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isActiveWindow() || !m_table.layer) return;
    if (CLayerList* list = m_table.layer->GetLayerList()) {
      for (CLayer* l : std::vector<CLayer*>(list->GetSelection())) list->Deselect(l, nullptr);
      list->Select(m_table.layer, nullptr);
    }
  }

 private:
  static constexpr QSize kDefaultSize{420, 220};

  // The rectangle kept is the window's own, without the frame: the window
  // manager draws the frame, and a size can only be given to the inside,
  // so a kept frame size would grow the window by its frame at each open.
  void SaveRect() {
    const QRect r = geometry();
    util_write_profile_int("MEASUREDIALOG", "left", r.left());
    util_write_profile_int("MEASUREDIALOG", "right", r.right() + 1);
    util_write_profile_int("MEASUREDIALOG", "top", r.top());
    util_write_profile_int("MEASUREDIALOG", "bottom", r.bottom() + 1);
    if (m_list->columnCount() > 0) util_write_profile_int("MEASUREDIALOG", "cx0", m_list->columnWidth(0));
  }
  // Where the window opens before any was left anywhere: the upper right
  // corner of the main window's work area, below its menu and tool bars,
  // so that they stay within reach of the mouse.
  // The rectangle is the window's inside: its title bar, not yet known
  // before the window manager frames it, is allowed for by the style's.
  QRect FirstRect(QWidget* main) const {
    auto* frame = qobject_cast<QMainWindow*>(main);
    QWidget* area = frame && frame->centralWidget() ? frame->centralWidget() : main;
    if (!area) return QRect(QPoint(0, 0), kDefaultSize);
    const QRect room(area->mapToGlobal(QPoint(0, 0)), area->size());
    const int title = std::max(24, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 8);
    const QSize size(std::min(kDefaultSize.width(), std::max(150, room.width() - 16)),
                     std::min(kDefaultSize.height(), std::max(50, room.height() - title - 8)));
    return QRect(QPoint(std::max(room.left(), room.right() + 1 - size.width() - 8), room.top() + title), size);
  }
  void Place() {
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect first = FirstRect(main);
    const QRect stored(QPoint(util_get_profile_int("MEASUREDIALOG", "left", first.left()),
                              util_get_profile_int("MEASUREDIALOG", "top", first.top())),
                       QPoint(util_get_profile_int("MEASUREDIALOG", "right", first.right() + 1) - 1,
                              util_get_profile_int("MEASUREDIALOG", "bottom", first.bottom() + 1) - 1));
    setGeometry(MeasureWindowPlacement(stored, main ? main->frameGeometry() : QRect()));
  }
  // The first column left-aligned, as wide as it was left (else five times
  // its caption); the cursor columns right-aligned, one and a half times
  // theirs; the columns a script adds behind them as wide as "12345.9999"
  // or twice their caption, whichever is wider.
  void SetColumns(const QStringList& heads) {
    m_heads = heads;
    m_list->setColumnCount(int(heads.size()));
    m_list->setHorizontalHeaderLabels(heads);
    const QFontMetrics fm(m_list->horizontalHeader()->font());
    const int standard = heads.size() >= 4 && heads[2] == QLatin1String("Cursor 2") ? 4 : 2;
    for (int c = 0; c < int(heads.size()); ++c) {
      const int text = fm.horizontalAdvance(heads[c]);
      if (QTableWidgetItem* h = m_list->horizontalHeaderItem(c))
        h->setTextAlignment(c ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
      int width = text * 3 / 2;
      if (c == 0) width = util_get_profile_int("MEASUREDIALOG", "cx0", 5 * text);
      if (c >= standard) width = std::max(fm.horizontalAdvance(QStringLiteral("12345.9999")), 2 * text);
      m_list->setColumnWidth(c, width);
    }
  }

  // A value column grows to its widest value: large values (times in
  // seconds since 1970, say) keep the digits that tell them apart instead
  // of ending in "...".
  void FitValueColumns() {
    const QFontMetrics fm(m_list->font());
    const int margin = 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 8;
    for (int c = 1; c < m_list->columnCount(); ++c) {
      int widest = 0;
      for (int r = 0; r < m_list->rowCount(); ++r)
        if (const QTableWidgetItem* item = m_list->item(r, c)) widest = std::max(widest, fm.horizontalAdvance(item->text()));
      if (widest + margin > m_list->columnWidth(c)) m_list->setColumnWidth(c, widest + margin);
    }
  }

  CMeasureDlg& m_table;
  QTableWidget* m_list = nullptr;
  QStringList m_heads;
};

// The table's hold on its widget: the widget may go first with its parent
// (the frame closing), the table may go first when the cursor stops.
class CMeasureWindow : public CMeasureDlg::Window {
 public:
  explicit CMeasureWindow(CMeasureDlg& table) : m_widget(new CMeasureWidget(table, g_parent.data())) {}
  ~CMeasureWindow() override { delete m_widget.data(); }
  void Refresh() override {
    if (m_widget) m_widget->Refresh();
  }
  void GiveWay() override {
    if (m_widget) m_widget->GiveWay();
  }

 private:
  QPointer<CMeasureWidget> m_widget;
};

std::unique_ptr<CMeasureDlg::Window> MakeWindow(CMeasureDlg& table) {
  return std::make_unique<CMeasureWindow>(table);
}

}  // namespace

void InstallMeasureWindows(QWidget* parent) {
  g_parent = parent;
  CMeasureDlg::SetWindowMaker(&MakeWindow);
}
