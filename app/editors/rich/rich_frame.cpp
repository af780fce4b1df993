// The editor's child frame (see the header).
#include "rich_frame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QTimer>
#include <QVBoxLayout>

#include "rich_doc.h"
#include "dialogs/frame_host.h"
#include "rich_view.h"
#include "ruler_bar.h"

// Builds the child window that stacks a ruler over the text view and keeps the two in step: caret
// moves, resizes and shows of the view lead to the ruler's Update. A change of window state
// reaches the view only when the active bit really flips. Closing goes through the document: once
// SaveModified agrees, the document list closes the document, and a frame whose m_doc was cleared
// by Detach simply closes itself.
CRichFrame::CRichFrame(CRichDoc* doc) : m_doc(doc) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* inner = new QWidget(this);
  auto* layout = new QVBoxLayout(inner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_ruler = new CRulerBar(inner);
  m_view = new CRichView(doc, inner);
  layout->addWidget(m_ruler);
  layout->addWidget(m_view);
  setWidget(inner);
  m_view->installEventFilter(this);
  // The ruler follows the caret and the scrolling.
  connect(m_view, &QTextEdit::cursorPositionChanged, m_ruler, [this] { m_ruler->Update(m_view); });
  connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates was, Qt::WindowStates now) {
    const bool active = now.testFlag(Qt::WindowActive);
    if (active != was.testFlag(Qt::WindowActive)) m_view->OnActivateView(active);
  });
  GetFrameHost().SetWindowMenuKind(this, MENU_KIND_RICH);
}

CRichFrame::~CRichFrame() { QObject::disconnect(this, &QMdiSubWindow::windowStateChanged, this, nullptr); }

bool CRichFrame::ActivateFrame(int show) {
  if (show == -1) show = 3;
  switch (show) {
    case 0: hide(); return true;
    case 2:
    case 6:
    case 7: showMinimized(); return true;
    case 3: showMaximized(); break;
    default: showNormal(); break;
  }
  if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
  m_view->setFocus();
  m_ruler->Update(m_view);
  return true;
}

bool CRichFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    m_ruler->Update(m_view);
  return QMdiSubWindow::eventFilter(watched, event);
}

void CRichFrame::closeEvent(QCloseEvent* e) {
  if (!m_doc) {
    QMdiSubWindow::closeEvent(e);
    return;
  }
  if (!m_doc->SaveModified()) {
    e->ignore();
    return;
  }
  // The event is refused even after a successful save check. The close runs from the event loop
  // once this handler has returned, and Holds is asked first because the document may have gone in
  // the meantime.
  e->ignore();
  CRichDoc* doc = m_doc;
  QTimer::singleShot(0, [doc] {
    if (CRichDocList::Get().Holds(doc)) CRichDocList::Get().CloseDocument(doc);
  });
}
