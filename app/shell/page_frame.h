// CZdFrame: the MDI child window of a page document, a row of page tabs
// over the page views (one per page shown so far). Selecting a tab shows
// that page; a right click on a tab makes its page current and runs the
// script menu "PageOnShowMenu".
#pragma once
#include <QMdiSubWindow>
#include <QTabBar>

#include <functional>
#include <map>
#include <string>

class CDocPage;
class CZdxDoc;
class CZdxViewWnd;
class QStackedWidget;

class CViewTabCtrl : public QTabBar {
 public:
  explicit CViewTabCtrl(QWidget* parent = nullptr);
  // Appends a tab with the text.
  void AddTab(const std::string& text);
  // The right button on a tab (global position); the frame handles it.
  std::function<void(QPoint global, QPoint local)> onRightClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  // The tabs are drawn by the page-tab rule (page_tabs.h), sized for it.
  void paintEvent(QPaintEvent* e) override;
  QSize tabSizeHint(int index) const override;
};

class CZdFrame : public QMdiSubWindow {
 public:
  explicit CZdFrame(CZdxDoc* doc, QWidget* parent = nullptr);
  ~CZdFrame() override;

  CZdxDoc* GetDocument() const { return m_doc; }
  CViewTabCtrl* Tabs() const { return m_tabs; }
  // The view of the document's current page (created when first shown).
  CZdxViewWnd* GetActiveView();
  CZdxViewWnd* ViewOf(CDocPage* page) const;
  // Shows the frame: -1 takes the last show state of page frames (3 after
  // a frame was maximised, 1 after one was restored).
  void ActivateFrame(int showCommand);
  // Brings tabs, title and the shown view in line with the document (after
  // scripts added, renamed or switched pages).
  void SyncWithDocument();
  // Tab selection: the document selects that page.
  void OnTabSelChange(int index);
  // Right click at a point of the tab bar (local) and of the screen.
  void OnTabRightClick(QPoint local, QPoint global);
  // Deletes the views (their pages are about to go) and forgets the document.
  void DetachDocument();
  // Called when the frame becomes active or inactive.
  void OnMDIActivate(bool active);

  static int LastShowState();
  static void SetLastShowState(int state);
  // What closing the window does with the document (the template's).
  std::function<void(CZdFrame*)> onClose;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  CZdxDoc* m_doc;
  CViewTabCtrl* m_tabs;
  QStackedWidget* m_stack;
  std::map<CDocPage*, CZdxViewWnd*> m_views;
  void DeleteViews();
  // A view's page is being destroyed (the view has let go of it).
  void OnViewPageGone(CZdxViewWnd* view);
  class QTimer* m_sync = nullptr;
  bool m_syncing = false;
  bool m_active = false;
};
