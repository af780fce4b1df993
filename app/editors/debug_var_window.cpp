// The debugger's variable window (see the header).
#include "debug_var_window.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/shell_base.h"
#include "util/util_profile.h"

namespace {
// The constructor reads the placement from this section and StorePlacement writes it there, so the
// key names in both must match.
constexpr const char* kSection = "DebugVarWindow";
constexpr int kNameWidth = 180;
constexpr int kValueWidth = 360;
}  // namespace

CDebugVarWindow::CDebugVarWindow(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName("182");
  setWindowTitle(QString::fromStdString(Tr("Variables")));
  setModal(false);
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QString::number(kDebugVarList));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setAlternatingRowColors(true);
  m_list->setHeaderLabels({QString::fromStdString(Tr("Name")), QString::fromStdString(Tr("Value"))});
  m_list->header()->setStretchLastSection(true);
  m_list->setColumnWidth(0, kNameWidth);
  m_list->setColumnWidth(1, kValueWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);  // the list fills the window less a pixel each side
  layout->addWidget(m_list);
  resize(kNameWidth + kValueWidth + 24, 220);
  // The place the window had when it was last closed; the first time the
  // window system places it (over its parent).
  const int left = util_get_profile_int(kSection, "left", 0);
  const int top = util_get_profile_int(kSection, "top", 0);
  const int right = util_get_profile_int(kSection, "right", 0);
  const int bottom = util_get_profile_int(kSection, "bottom", 0);
  // Missing keys read as 0, so the test fails and the size set above stays: 180 + 360 + 24 = 564
  // wide and 220 high.
  if (right > left && bottom > top) setGeometry(left, top, right - left, bottom - top);
  hide();
}

// Deletes the rows but keeps the headings and column widths.
void CDebugVarWindow::DeleteAllItems() { m_list->clear(); }

// Rows are appended, so they show in the order of the calls; the list owns them.
void CDebugVarWindow::AddVariable(const std::string& name, const std::string& value) {
  m_list->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(name), QString::fromStdString(value)}));
}

// Splits at the first equals sign only, so a value may contain more of them: "a=b=c" gives the
// name "a" and the value "b=c". Text without one becomes a name with an empty value.
void CDebugVarWindow::AddVariableText(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) AddVariable(text, "");
  else AddVariable(text.substr(0, eq), text.substr(eq + 1));
}

void CDebugVarWindow::StorePlacement() {
  const QRect g = geometry();
  util_write_profile_int(kSection, "left", g.left());
  // Right and bottom are stored as left plus width and top plus height, since QRect::right() is
  // one less. Left 100 and width 564 store 664, and the constructor gets 564 back.
  util_write_profile_int(kSection, "right", g.left() + g.width());
  util_write_profile_int(kSection, "top", g.top());
  util_write_profile_int(kSection, "bottom", g.top() + g.height());
  util_write_profile_int(kSection, "cx0", m_list->columnWidth(0));
}

// Escape and the window's close button both end up here, so the placement is stored either way.
// The window is only hidden and keeps its rows.
void CDebugVarWindow::reject() {
  StorePlacement();
  hide();
}
