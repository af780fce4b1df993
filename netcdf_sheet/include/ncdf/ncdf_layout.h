// Keeps the child controls of a resizable dialog in place when the dialog
// changes size: every child's rectangle is recorded when the layout is
// attached, each child gets a rule per direction, and a size change moves
// all children at once.
#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

#include "ncdf/ncdf_names.h"  // NCDF_API

namespace ncdf {

// Rule flags, the same for both directions (near edge: left or top).
enum LayoutRule {
  kKeepSize = 1,   // the far edge follows the near edge at the recorded size
  kKeepNear = 2,   // the near edge stays where it was recorded
  kAnchorFar = 4,  // the far edge keeps its distance to the dialog's far edge
};

struct LayoutRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const LayoutRect&) const = default;
};

// One child's new rectangle: recorded in a dialog of w0 x h0, the dialog now
// w x h. Without flags both edges scale with the dialog (truncated toward 0).
NCDF_API LayoutRect LayoutChild(const LayoutRect& recorded, int hrule, int vrule, int w0, int h0, int w, int h);

// A control's id: its object name read as a number (0 when it is none).
NCDF_API int ControlId(const QWidget* control);

class NCDF_API CControlLayout {
 public:
  // Empties the list and records the dialog's size (without the window
  // frame) and every direct child widget (rules 0, 0). False for a null
  // dialog.
  bool Attach(QWidget* dialog);
  // The rules of the child with that id; false when there is none.
  bool SetRules(int id, int horizontal, int vertical);
  void SetAllRules(int horizontal, int vertical);
  // Moves and sizes every child; nothing before Attach or once the dialog is gone.
  void Layout();

 private:
  struct Entry {
    LayoutRect rect;
    QPointer<QWidget> child;
    int horizontal = 0, vertical = 0;
  };
  QPointer<QWidget> dialog_;
  QSize reference_;
  std::vector<Entry> entries_;
};

}  // namespace ncdf
