// The undo and redo drop-down (form 160): a borderless pop-up under the
// toolbar's undo or redo button that lists the page's undo groups and lone
// steps, newest first, and lets the user choose how many to undo or redo
// by dragging over them. The selection is always the first n lines.
#pragma once
#include <QDialog>
#include <QListWidget>

#include <string>
#include <vector>

class CUndoStack;
class QLabel;

enum : int { IDS_UNDO_ONE = 9990, IDS_REDO_ONE = 9991, IDS_UNDO_MANY = 9992, IDS_REDO_MANY = 9993, IDS_UNDO_CANCEL = 9994 };

class CUndoDlg;

// The control ids of the undo and redo drop-down.
enum UndoDlgControl : int { kUndoList = 2150, kUndoStatus = 7600 };

class CUndoListBox : public QListWidget {
 public:
  explicit CUndoListBox(CUndoDlg* owner);
  // The height of one line in pixels.
  int RowHeight() const;
};

class CUndoDlg : public QDialog {
 public:
  // mode 1 undo, 0 redo. In undo mode the stack's open groups are closed
  // first.
  CUndoDlg(CUndoStack* stack, int mode, QWidget* parent = nullptr);
  // The lines of a stack in the drop-down's order (undo: the undo list
  // from the newest; redo: the redo list from the next), a group as its
  // name, a lone step as its text.
  static std::vector<std::string> Lines(const CUndoStack& stack, int mode);
  // The status line for n selected lines (n >= 1) in a mode.
  static std::string CountText(int n, int mode);

  // Places the pop-up with its top-left at the anchor's bottom-left corner
  // (or at `at` without an anchor) and runs it; the number of lines chosen
  // after OK, 0 or -1 after Cancel.
  int Run(QWidget* anchor, const QPoint& at = QPoint());
  int Result() const { return m_result; }
  CUndoListBox* List() const { return m_list; }
  QLabel* Status() const { return m_status; }

  // The mouse, in global coordinates, as the list sees it: press, move
  // with the left button down, release.
  void Press(const QPoint& global);
  void Move(const QPoint& global);
  void Release(const QPoint& global);
  // Selects lines 0..n-1 for a point at list y (viewport coordinates);
  // nothing when y lies below the last line.
  void SelectToPoint(int y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void SelectFirst(int n);
  void ShowCancel();
  int m_mode;
  int m_result = -1;
  CUndoListBox* m_list;
  QLabel* m_status;
};

// Runs the drop-down for a page's stack under the anchor (undo or redo
// button) and performs the chosen number of steps; the number performed.
int RunUndoDropDown(CUndoStack* stack, int mode, QWidget* anchor);
