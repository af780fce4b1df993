// The value table of a data cursor in a modeless tool window.
#include "measure_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "diagram/data_cursor.h"

namespace {

QPointer<QWidget> g_parent;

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
    resize(420, 220);
  }

  void Refresh() {
    if (!m_table.title.empty()) setWindowTitle(QString::fromStdString("Data-Cursor - " + m_table.title));
    const auto& cols = m_table.columns;
    const auto& rows = m_table.rows;
    if (m_list->columnCount() != int(cols.size())) m_list->setColumnCount(int(cols.size()));
    QStringList heads;
    for (const std::string& c : cols) heads << QString::fromStdString(c);
    m_list->setHorizontalHeaderLabels(heads);
    if (m_list->rowCount() != int(rows.size())) m_list->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
      for (int c = 0; c < int(cols.size()); ++c) {
        const QString text =
            c < int(rows[size_t(r)].size()) ? QString::fromStdString(rows[size_t(r)][size_t(c)]) : QString();
        QTableWidgetItem* item = m_list->item(r, c);
        if (!item) m_list->setItem(r, c, new QTableWidgetItem(text));
        else if (item->text() != text) item->setText(text);
      }
    if (!isVisible()) show();
  }

 protected:
  // Closed by the user: hidden until the cursor shows it again; the
  // cursor itself stays on.
  void closeEvent(QCloseEvent* e) override {
    m_table.shown = false;
    hide();
    e->ignore();
  }

 private:
  CMeasureDlg& m_table;
  QTableWidget* m_list = nullptr;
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
