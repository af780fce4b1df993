// The window-manager dialog of the main frame.
#include "window_list.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "dialogs/shell_base.h"
#include "page_frame.h"
#include "rich/rich_doc.h"
#include "editors/sci_doc.h"
#include "zd_doc/zd_doc.h"

namespace {

// The document shown in a window, with the way File, Save writes it: into
// its own file, or through the Save As box when it has none. Windows
// without a document (the command window, tool windows) have no saver.
std::function<bool()> SaverOf(QMdiSubWindow* w) {
  if (auto* page = dynamic_cast<CZdFrame*>(w)) {
    if (!page->GetDocument()) return {};
    return [page] {
      CZdxDoc* doc = page->GetDocument();
      const bool ok = doc && doc->DoSave(doc->GetPathName(), true);
      page->SyncWithDocument();
      return ok;
    };
  }
  if (auto* script = dynamic_cast<CSciFrame*>(w)) {
    if (!script->Document()) return {};
    return [script] { return script->Document() && script->Document()->DoSave(script->Document()->GetPathName()); };
  }
  for (CRichDoc* text : CRichDocList::Get().Documents())
    if (text->GetFrame() == w) return [text] { return CRichDocList::Get().Holds(text) && text->DoSave(false); };
  return {};
}

}  // namespace

CWindowsManagerDlg::CWindowsManagerDlg(QMdiArea* area, QWidget* parent) : QDialog(parent), m_area(area) {
  setWindowTitle(QString::fromStdString(Tr("Windows")));
  auto* layout = new QHBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(m_list, 1);
  auto* buttons = new QVBoxLayout;
  const struct {
    int id;
    const char* text;
  } defs[] = {{kWindowsActivate, "&Activate"},         {kWindowsSave, "&Save"},
              {kWindowsClose, "&Close Window(s)"},     {kWindowsCascade, "Casca&de"},
              {kWindowsTileHorizontally, "Tile &Horizontally"}, {kWindowsTileVertically, "Tile &Vertically"},
              {kWindowsMinimize, "&Minimize"},         {kWindowsOk, "OK"}};
  for (const auto& d : defs) {
    auto* b = new QPushButton(QString::fromStdString(Tr(d.text)), this);
    b->setObjectName(QString::number(d.id));
    if (d.id == kWindowsSave) m_save = b;
    connect(b, &QPushButton::clicked, this, [this, id = d.id] { Press(id); });
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
    if (Selected().size() == 1) Press(1);
  });
  connect(m_list, &QListWidget::itemSelectionChanged, this, &CWindowsManagerDlg::UpdateButtons);
  Fill();
}

void CWindowsManagerDlg::UpdateButtons() {
  bool any = false;
  for (QMdiSubWindow* w : Selected()) any = any || bool(SaverOf(w));
  m_save->setEnabled(any);
}

void CWindowsManagerDlg::SaveSelected() {
  // Each selected document on its own: a cancelled name or a failed save
  // (the document says why) leaves that one modified and the rest go on.
  std::vector<QPointer<QMdiSubWindow>> sel;
  for (QMdiSubWindow* w : Selected()) sel.emplace_back(w);
  for (const QPointer<QMdiSubWindow>& w : sel)
    if (w)
      if (std::function<bool()> save = SaverOf(w)) save();
  // The list again, with the same windows selected and the marks of the
  // saved ones gone.
  Fill();
  for (int i = 0; i < m_list->count(); ++i)
    m_list->item(i)->setSelected(std::find(sel.begin(), sel.end(), m_windows[size_t(i)]) != sel.end());
  UpdateButtons();
}

void CWindowsManagerDlg::Fill() {
  m_list->clear();
  m_windows.clear();
  for (QMdiSubWindow* w : m_area->subWindowList()) {
    if (!w->isVisible()) continue;
    QString title = w->windowTitle();
    title.replace("[*]", w->isWindowModified() ? " *" : "");
    m_list->addItem(title);
    m_windows.push_back(w);
    if (w == m_area->activeSubWindow()) m_list->item(m_list->count() - 1)->setSelected(true);
  }
}

std::vector<QMdiSubWindow*> CWindowsManagerDlg::Selected() const {
  std::vector<QMdiSubWindow*> out;
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->isSelected() && size_t(i) < m_windows.size()) out.push_back(m_windows[size_t(i)]);
  return out;
}

void CWindowsManagerDlg::Arrange(int how) {
  std::vector<QMdiSubWindow*> sel = Selected();
  // The others are minimized, the selected ones restored, then arranged.
  for (QMdiSubWindow* w : m_windows)
    if (std::find(sel.begin(), sel.end(), w) == sel.end()) w->showMinimized();
  for (QMdiSubWindow* w : sel) w->showNormal();
  if (sel.empty()) return;
  QRect r = m_area->viewport()->rect();
  int n = int(sel.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = sel[size_t(i)];
    if (how == kWindowsCascade) {
      w->setGeometry(24 * i, 24 * i, r.width() * 3 / 4, r.height() * 3 / 4);
      w->raise();
    } else if (how == kWindowsTileHorizontally) {  // one above the other
      int h = r.height() / n;
      w->setGeometry(0, i * h, r.width(), h);
    } else {  // side by side
      int wd = r.width() / n;
      w->setGeometry(i * wd, 0, wd, r.height());
    }
  }
}

void CWindowsManagerDlg::Press(int button) {
  switch (button) {
    case kWindowsActivate: {
      std::vector<QMdiSubWindow*> sel = Selected();
      if (!sel.empty()) m_area->setActiveSubWindow(sel.front());
      accept();
      return;
    }
    case kWindowsSave:
      SaveSelected();
      return;
    case kWindowsClose:
      for (QMdiSubWindow* w : Selected()) w->close();
      Fill();
      return;
    case kWindowsCascade:
    case kWindowsTileHorizontally:
    case kWindowsTileVertically:
      Arrange(button);
      return;
    case kWindowsMinimize:
      for (QMdiSubWindow* w : Selected()) w->showMinimized();
      return;
    case kWindowsOk: accept(); return;
    default:
      return;
  }
}
