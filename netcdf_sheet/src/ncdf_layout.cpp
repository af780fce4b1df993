// The arithmetic of the dialog control layout and its application to the
// children of a dialog.
#include "ncdf/ncdf_layout.h"

namespace ncdf {

namespace {

// One direction: near and far edge recorded, the dialog's size then (s0) and now (s).
void axis(int near, int far, int rule, int s0, int s, int* new_near, int* new_far) {
  double f = s0 ? double(s) / double(s0) : 1.0;
  if (rule & kKeepNear)
    *new_near = near;
  else if ((rule & kKeepSize) && (rule & kAnchorFar))
    *new_near = s + near - s0;
  else
    *new_near = int(near * f);
  if (rule & kAnchorFar)
    *new_far = s + far - s0;
  else if (rule & kKeepSize)
    *new_far = *new_near + (far - near);
  else
    *new_far = int(far * f);
}

}  // namespace

LayoutRect LayoutChild(const LayoutRect& r, int hrule, int vrule, int w0, int h0, int w, int h) {
  LayoutRect out;
  axis(r.left, r.right, hrule, w0, w, &out.left, &out.right);
  axis(r.top, r.bottom, vrule, h0, h, &out.top, &out.bottom);
  return out;
}

int ControlId(const QWidget* control) {
  if (!control) return 0;
  bool ok = false;
  int id = control->objectName().toInt(&ok);
  return ok ? id : 0;
}

bool CControlLayout::Attach(QWidget* dialog) {
  entries_.clear();
  dialog_ = dialog;
  if (!dialog) return false;
  // Sizes are taken without the window frame: a dialog attached before it
  // is shown has no frame yet, and one added later would push every far
  // edge out of the window by the frame's size.
  reference_ = dialog->size();
  for (QObject* o : dialog->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    QRect g = w->geometry();
    entries_.push_back({{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, w, 0, 0});
  }
  return true;
}

bool CControlLayout::SetRules(int id, int horizontal, int vertical) {
  for (Entry& e : entries_)
    if (e.child && ControlId(e.child) == id) {
      e.horizontal = horizontal;
      e.vertical = vertical;
      return true;
    }
  return false;
}

void CControlLayout::SetAllRules(int horizontal, int vertical) {
  for (Entry& e : entries_) {
    e.horizontal = horizontal;
    e.vertical = vertical;
  }
}

void CControlLayout::Layout() {
  if (!dialog_) return;
  QSize now = dialog_->size();
  // Children are placed while updates are off, so the dialog repaints once.
  bool updates = dialog_->updatesEnabled();
  dialog_->setUpdatesEnabled(false);
  for (const Entry& e : entries_) {
    if (!e.child) continue;
    LayoutRect r = LayoutChild(e.rect, e.horizontal, e.vertical, reference_.width(), reference_.height(),
                               now.width(), now.height());
    e.child->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  dialog_->setUpdatesEnabled(updates);
}

}  // namespace ncdf
