// The undo and redo drop-down.
#include "undo_dlg.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>

#include "model/undo.h"
#include "shell_base.h"

namespace {

// Shows what can be undone or redone as a list in which the first n lines are selected, and turns
// a mouse drag into n. Mouse events from the list's viewport and from the dialog end in Press,
// Move and Release. The first two set the selection through SelectToPoint or empty it through
// ShowCancel, and Release counts it into m_result. Run returns that count, and RunUndoDropDown
// then calls the stack's Undo or Redo that many times. A negative m_result means nothing was
// chosen.
std::string Res(int id, const char* fallback) {
  std::string s = ResString(unsigned(id));
  return s.empty() ? fallback : s;
}

}  // namespace

// ---- the list --------------------------------------------------------------------------

CUndoListBox::CUndoListBox(CUndoDlg* owner) : QListWidget(owner) {
  setObjectName(QString::number(kUndoList));
  setSelectionMode(QAbstractItemView::MultiSelection);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
}

// SelectToPoint divides by this height, so it is at least 1 even when Qt reports 0 or a negative
// size hint.
int CUndoListBox::RowHeight() const {
  const int h = count() ? sizeHintForRow(0) : fontMetrics().height();
  return h > 0 ? h : 1;
}

// ---- the drop-down -----------------------------------------------------------------------

std::vector<std::string> CUndoDlg::Lines(const CUndoStack& stack, int mode) {
  std::vector<std::string> lines;
  auto text = [](const UNDOENTRY* e) { return std::string(e->text ? e->text : ""); };
  bool inGroup = false;
  if (mode) {
    // From the newest: an end opens a group, its start names it.
    for (const UNDOENTRY* e : stack.UndoEntries()) {
      // Walking back from the newest entry, a group's end comes before its steps. The entries end,
      // step, step, start "Paste", "Move" therefore give two lines, "Paste" and "Move".
      if (e->kind == UNDO_GROUP_END) {
        inGroup = true;
      } else if (e->kind == UNDO_GROUP_START) {
        lines.push_back(text(e));
        inGroup = false;
      } else if (!inGroup) {
        lines.push_back(text(e));
      }
    }
    return lines;
  }
  for (const UNDOENTRY* e : stack.RedoEntries()) {
    // The redo list runs forward, so here the start of a group comes first: it is named at once
    // and its steps are skipped up to the end.
    if (e->kind == UNDO_GROUP_START) {
      lines.push_back(text(e));
      inGroup = true;
    } else if (e->kind == UNDO_GROUP_END) {
      inGroup = false;
    } else if (!inGroup) {
      lines.push_back(text(e));
    }
  }
  return lines;
}

std::string CUndoDlg::CountText(int n, int mode) {
  if (n == 1) return mode ? Res(IDS_UNDO_ONE, "Undoes 1 action") : Res(IDS_REDO_ONE, "Redoes 1 action");
  const std::string format = mode ? Res(IDS_UNDO_MANY, "Undoes %d actions") : Res(IDS_REDO_MANY, "Redoes %d actions");
  // The count goes into the first %d only; nothing else of the text is a
  // format.
  std::string out = format;
  // With n = 3 "Undoes %d actions" becomes "Undoes 3 actions"; a text without %d is shown
  // unchanged.
  const size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
  return out;
}

CUndoDlg::CUndoDlg(CUndoStack* stack, int mode, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), m_mode(mode ? 1 : 0) {
  setObjectName(QStringLiteral("160"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  m_list = new CUndoListBox(this);
  m_status = new QLabel(QString::fromStdString(Res(IDS_UNDO_CANCEL, "Cancel")), this);
  m_status->setObjectName(QString::number(kUndoStatus));
  m_status->setAlignment(Qt::AlignCenter);
  m_status->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(m_list);
  layout->addWidget(m_status);
  resize(220, 200);
  // Open groups are closed before Lines reads the stack. A group without its end entry would show
  // its steps as lone lines with the group's name below them. The loop also stops when AppendEnd
  // fails, so it cannot run forever.
  if (stack && m_mode)
    while (stack->Nesting() > 0 && stack->AppendEnd()) {
    }
  if (stack)
    for (const std::string& l : Lines(*stack, m_mode)) m_list->addItem(QString::fromStdString(l));
  // The filter sees the mouse before the list does, which keeps the list's own click-to-toggle
  // selection from breaking the rule of the first n lines.
  m_list->viewport()->installEventFilter(this);
  m_list->verticalScrollBar()->installEventFilter(this);
  if (m_list->count()) SelectFirst(1);
}

// Selects rows 0 to n-1 and deselects the rest, with the list's signals held back meanwhile.
// NoUpdate makes row n-1 current without touching the selection just made.
void CUndoDlg::SelectFirst(int n) {
  m_list->blockSignals(true);
  for (int k = 0; k < m_list->count(); ++k) m_list->item(k)->setSelected(k < n);
  m_list->blockSignals(false);
  if (n > 0) m_list->setCurrentRow(n - 1, QItemSelectionModel::NoUpdate);
  m_status->setText(QString::fromStdString(CountText(n, m_mode)));
}

// With no row selected, a Release that follows counts 0, so letting go on "Cancel" performs
// nothing.
void CUndoDlg::ShowCancel() {
  m_list->clearSelection();
  m_status->setText(QString::fromStdString(Res(IDS_UNDO_CANCEL, "Cancel")));
}

void CUndoDlg::SelectToPoint(int y) {
  const int h = m_list->RowHeight();
  // The list scrolls by whole items, so the bar's value is the index of the top row. With rows 16
  // pixels high, top 2 and y 35, the row is 2 + 35 / 16 = 4 and n becomes 5.
  const int top = m_list->verticalScrollBar()->value();
  // A point above the list, as Press allows, counts as the top visible line.
  if (y < 0) y = 0;
  if (top + y / h >= m_list->count()) return;  // below the last line
  int n = top + y / h + 1;
  if (n > m_list->count()) n = m_list->count();
  SelectFirst(n);
}

void CUndoDlg::Press(const QPoint& global) {
  const QPoint inDialog = mapFromGlobal(global);
  const QPoint inList = m_list->viewport()->mapFromGlobal(global);
  QScrollBar* bar = m_list->verticalScrollBar();
  // The bar lies within the dialog's rectangle, so it is tested before the inside test, which
  // would otherwise take the press for a choice of lines.
  const bool onBar = bar->isVisible() && bar->rect().contains(bar->mapFromGlobal(global));
  if (onBar) {
    ShowCancel();
    m_result = -1;
    return;
  }
  // Inside: from 20 pixels above the drop-down to its bottom.
  const bool inside = inDialog.x() >= 0 && inDialog.x() < width() && inDialog.y() >= -20 && inDialog.y() < height();
  if (inside) {
    SelectToPoint(inList.y());
    return;
  }
  // A press outside closes the pop-up with -1, which RunUndoDropDown's loop treats like 0.
  ShowCancel();
  m_result = -1;
  reject();
}

// The position is mapped from global coordinates because a drag that began in the list keeps
// sending its moves there after the pointer has left it. Over the status line y lies past the last
// visible row, and off to the side or outside the dialog the choice is cancelled.
void CUndoDlg::Move(const QPoint& global) {
  const QPoint inDialog = mapFromGlobal(global);
  const QPoint inList = m_list->viewport()->mapFromGlobal(global);
  const int right = m_list->viewport()->width();
  if (inList.x() >= 0 && inList.x() < right && inDialog.y() >= 0 && inDialog.y() < height()) {
    SelectToPoint(inList.y());
    return;
  }
  ShowCancel();
}

// The position is not used: what the last press or move left selected is what counts.
void CUndoDlg::Release(const QPoint&) {
  int n = 0;
  for (int k = 0; k < m_list->count(); ++k) n += m_list->item(k)->isSelected();
  m_result = n;
  accept();
}

bool CUndoDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list->viewport()) {
    const QEvent::Type type = event->type();
    // Only these four types are mouse events here; the check must precede the cast to QMouseEvent.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
      return QDialog::eventFilter(watched, event);
    auto* e = static_cast<QMouseEvent*>(event);
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (e->button() == Qt::LeftButton) Press(e->globalPosition().toPoint());
        return true;
      case QEvent::MouseMove:
        // Without a button the lines follow the pointer too, so a plain click takes the lines
        // already highlighted under it.
        if (e->buttons() & Qt::LeftButton) Move(e->globalPosition().toPoint());
        else SelectToPoint(e->position().toPoint().y());
        return true;
      case QEvent::MouseButtonRelease:
        if (e->button() == Qt::LeftButton) Release(e->globalPosition().toPoint());
        return true;
      default:
        break;
    }
  } else if (event->type() == QEvent::MouseButtonPress) {
    // The scroll bar: no choice while it scrolls.
    ShowCancel();
    m_result = -1;
  }
  // A press on the scroll bar is passed on after the choice is dropped, so the bar still scrolls.
  return QDialog::eventFilter(watched, event);
}

void CUndoDlg::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) Press(e->globalPosition().toPoint());
  else reject();
}

void CUndoDlg::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) Move(e->globalPosition().toPoint());
}

void CUndoDlg::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // A release over the status line or outside the list counts what is
  // selected (nothing after "Cancel").
  if (isVisible()) Release(e->globalPosition().toPoint());
}

int CUndoDlg::Run(QWidget* anchor, const QPoint& at) {
  move(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : at);
  // Set before exec, so that closing by Escape, which makes no choice, returns -1.
  m_result = -1;
  if (exec() != QDialog::Accepted) return m_result < 0 ? m_result : 0;
  return m_result;
}

int RunUndoDropDown(CUndoStack* stack, int mode, QWidget* anchor) {
  if (!stack || !qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  CUndoDlg dlg(stack, mode, anchor ? anchor->window() : nullptr);
  // The constructor has closed the open groups by now, even when there turns out to be nothing to
  // list.
  if (dlg.List()->count() == 0) return 0;
  // Without a button to hang from, the list opens at the mouse.
  const int n = dlg.Run(anchor, QCursor::pos());
  int done = 0;
  // Runs no step for n of 0 or -1. The sum is of what the calls return, so it can be smaller than
  // n.
  for (int k = 0; k < n; ++k) done += mode ? stack->Undo() : stack->Redo();
  return done;
}
