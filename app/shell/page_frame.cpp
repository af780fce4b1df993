// The page document's child window: tabs, views and their activation.
#include "page_frame.h"
#include "view_commands.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "fc/fc_codepage.h"
#include "format_bar.h"
#include "main_frame.h"
#include "model/doc_page.h"
#include "page_tabs.h"
#include "page_window.h"
#include "model/shell_services.h"
#include "script_menus.h"
#include "zd_doc/zd_doc.h"
#include "zdx_app.h"

namespace {
// The window system's default show command until a frame was sized.
int g_lastShowState = 1;
}  // namespace

CViewTabCtrl::CViewTabCtrl(QWidget* parent) : QTabBar(parent) {
  setExpanding(false);
  setDrawBase(true);
}

// Page names are document texts (Windows-1252).
void CViewTabCtrl::AddTab(const std::string& text) { addTab(QString::fromStdString(fc::Cp1252ToUtf8(text))); }

void CViewTabCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton && onRightClick) {
    onRightClick(e->position().toPoint(), e->globalPosition().toPoint());
    return;
  }
  QTabBar::mousePressEvent(e);
}

void CViewTabCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int i = 0; i < count(); ++i)
    if (i != currentIndex()) DrawPageTab(p, tabRect(i), tabText(i), false, palette());
  // The selected tab last, over its neighbours' edges.
  if (currentIndex() >= 0) DrawPageTab(p, tabRect(currentIndex()), tabText(currentIndex()), true, palette());
}

QSize CViewTabCtrl::tabSizeHint(int index) const {
  const QFontMetrics m(PageTabFont(true));
  return QSize(PageTabWidth(tabText(index)), m.height() + 8);
}

int CZdFrame::LastShowState() { return g_lastShowState; }
void CZdFrame::SetLastShowState(int state) { g_lastShowState = state; }

CZdFrame::CZdFrame(CZdxDoc* doc, QWidget* parent) : QMdiSubWindow(parent), m_doc(doc) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_tabs = new CViewTabCtrl(client);
  m_stack = new QStackedWidget(client);
  layout->addWidget(m_tabs);
  layout->addWidget(m_stack, 1);
  setWidget(client);
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
    if (!m_syncing) OnTabSelChange(i);
  });
  m_tabs->onRightClick = [this](QPoint local, QPoint global) { OnTabRightClick(local, global); };
  connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
    if (now.testFlag(Qt::WindowMaximized)) g_lastShowState = 3;
    else if (!now.testFlag(Qt::WindowMinimized) && isVisible()) g_lastShowState = 1;
    const bool active = now.testFlag(Qt::WindowActive);
    if (active != m_active) OnMDIActivate(active);
  });
  // Scripts change pages and names without telling the window: it looks
  // for changes a few times a second.
  m_sync = new QTimer(this);
  connect(m_sync, &QTimer::timeout, this, [this] { SyncWithDocument(); });
  m_sync->start(200);
  SyncWithDocument();
}

CZdFrame::~CZdFrame() {
  m_sync->stop();
  QObject::disconnect(m_tabs, nullptr, this, nullptr);
  QObject::disconnect(this, &QMdiSubWindow::windowStateChanged, this, nullptr);
  DeleteViews();
}

void CZdFrame::DeleteViews() {
  for (auto& [page, view] : m_views) delete view;
  m_views.clear();
}

void CZdFrame::OnViewPageGone(CZdxViewWnd* view) {
  // The page's address may come back with a new page: the entry goes now.
  for (auto it = m_views.begin(); it != m_views.end(); ++it)
    if (it->second == view) {
      m_views.erase(it);
      break;
    }
  // The view may be running the very command, key or script that deleted
  // its page: it leaves the window now and goes once control is back in
  // the loop. The frame shows the page the document shows now.
  view->onPageGone = nullptr;
  // The keyboard was in the going view (its Page menu, a key, a script the
  // view ran): it goes to the view shown next, as with any change of page,
  // and not to whatever widget of the main window follows the hidden one.
  // The main window's own focus widget counts: while a question box is up,
  // or just closed, the main window is not active and no widget has focus.
  QWidget* focus = window()->focusWidget();
  const bool keys = focus && (focus == view || view->isAncestorOf(focus));
  if (keys) m_stack->setFocus(Qt::OtherFocusReason);
  m_stack->removeWidget(view);
  view->hide();
  view->deleteLater();
  QTimer::singleShot(0, this, [this, keys] {
    SyncWithDocument();
    if (QWidget* shown = m_stack->currentWidget(); keys && shown) shown->setFocus(Qt::OtherFocusReason);
  });
}

void CZdFrame::DetachDocument() {
  // A script run by one of the views (a key, a context menu) may close the
  // document: the views let go of pages and document now, and go once
  // control is back in the loop.
  for (auto& [page, view] : m_views) {
    view->onPageGone = nullptr;
    view->ForgetPage(true);
    m_stack->removeWidget(view);
    view->hide();
    view->deleteLater();
  }
  m_views.clear();
  m_doc = nullptr;
}

CZdxViewWnd* CZdFrame::ViewOf(CDocPage* page) const {
  auto it = m_views.find(page);
  return it == m_views.end() ? nullptr : it->second;
}

CZdxViewWnd* CZdFrame::GetActiveView() {
  CDocPage* page = m_doc ? m_doc->GetCurrentPage() : nullptr;
  if (!page) return nullptr;
  if (CZdxViewWnd* v = ViewOf(page)) return v;
  auto* view = new CZdxViewWnd(m_doc, page, m_stack);
  view->onPageGone = [this](CZdxViewWnd* v) { OnViewPageGone(v); };
  m_views[page] = view;
  m_stack->addWidget(view);
  view->resize(m_stack->size());
  if (CZdxApp* app = GetApp()) view->SetSimpleScrolling(app->m_simpleScrolling == 1);
  view->OnInitialUpdate();
  return view;
}

void CZdFrame::SyncWithDocument() {
  if (!m_doc) return;
  m_syncing = true;
  const std::vector<std::string>& texts = m_doc->TabTexts();
  for (int i = 0; i < int(texts.size()); ++i) {
    const QString t = QString::fromStdString(fc::Cp1252ToUtf8(texts[size_t(i)]));
    if (i < m_tabs->count()) {
      if (m_tabs->tabText(i) != t) m_tabs->setTabText(i, t);
    } else {
      m_tabs->AddTab(texts[size_t(i)]);
    }
  }
  while (m_tabs->count() > int(texts.size())) m_tabs->removeTab(m_tabs->count() - 1);
  if (m_doc->SelectedTab() >= 0 && m_doc->SelectedTab() != m_tabs->currentIndex())
    m_tabs->setCurrentIndex(m_doc->SelectedTab());
  const QString title = QString::fromStdString(m_doc->GetTitle());
  if (windowTitle() != title) setWindowTitle(title);
  // Scripts show and hide the document's frame.
  if (mdiArea() && m_doc->m_visible == isHidden()) {
    if (m_doc->m_visible) ActivateFrame(-1);
    else hide();
  }
  // Views of pages the document no longer holds go.
  for (auto it = m_views.begin(); it != m_views.end();) {
    if (m_doc->GetPageIndex(it->first) < 0) {
      delete it->second;
      it = m_views.erase(it);
    } else {
      ++it;
    }
  }
  CZdxViewWnd* view = GetActiveView();
  // The first view a stack takes is already its current widget: an active
  // frame that got its first page after activation still activates it.
  if (view && (m_stack->currentWidget() != view || (m_active && GetActivePageView() != view))) {
    auto* old = dynamic_cast<CZdxViewWnd*>(m_stack->currentWidget());
    if (old && old != view) old->OnActivateView(false);
    m_stack->setCurrentWidget(view);
    if (m_active) view->OnActivateView(true);
  }
  m_syncing = false;
}

void CZdFrame::ActivateFrame(int showCommand) {
  if (showCommand == -1) showCommand = g_lastShowState;
  if (showCommand == 3) {
    showMaximized();
  } else {
    show();
  }
  if (mdiArea()) mdiArea()->setActiveSubWindow(this);
}

void CZdFrame::OnTabSelChange(int index) {
  if (!m_doc || index < 0) return;
  m_doc->ShowPage(index);
  SyncWithDocument();
}

void CZdFrame::OnTabRightClick(QPoint local, QPoint global) {
  if (!m_doc) return;
  CDocPage* page = m_doc->GetCurrentPage();
  if (!page || page->IsReadOnly() || m_doc->IsWriteProtected() || !m_doc->m_visible) return;
  const int hit = m_tabs->tabAt(local);
  if (hit >= 0 && hit != m_tabs->currentIndex()) {
    m_doc->ShowPage(hit);
    SyncWithDocument();
    page = m_doc->GetCurrentPage();
    if (!page) return;
  }
  ShowScriptContextMenu("PageOnShowMenu", page->GetHandle(), global.x(), global.y());
}

void CZdFrame::OnMDIActivate(bool active) {
  m_active = active;
  CZdxViewWnd* view = GetActiveView();
  if (view) view->OnActivateView(active);
  if (CMainFrame* main = g_mainFrame)
    if (CFormatBar* bar = main->FormatBar()) {
      bar->SetFormatBarMode(active && view ? 2 : 0);
      if (active && view) bar->SetOwner(PageViewFormatOwner());
    }
}

void CZdFrame::resizeEvent(QResizeEvent* e) {
  QMdiSubWindow::resizeEvent(e);
  if (!isVisible()) return;
  if (isMaximized()) g_lastShowState = 3;
  else if (!isMinimized()) g_lastShowState = 1;
}

void CZdFrame::closeEvent(QCloseEvent* e) {
  // A modified document asks first; Cancel (or a failed save) keeps it.
  if (m_doc && !m_doc->CanCloseFrame()) {
    e->ignore();
    SyncWithDocument();
    return;
  }
  e->accept();
  if (m_doc) m_doc->PreCloseFrame();
  if (onClose) onClose(this);
}
