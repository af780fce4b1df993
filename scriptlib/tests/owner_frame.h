// The main frame of a host as the library sees it: it answers the owner
// queries (0 the dialog owner, 1 the main window, else the sheet).
#pragma once
#include <QEvent>
#include <QWidget>

#include "lm_lib/lm_windows.h"

class OwnerFrame : public QWidget {
 public:
  QWidget* owner = nullptr;
  QWidget* main = nullptr;
  QWidget* sheet = nullptr;
  bool event(QEvent* e) override {
    if (e->type() != lmlib::OwnerQueryEvent::kType) return QWidget::event(e);
    auto* q = static_cast<lmlib::OwnerQueryEvent*>(e);
    q->answer = q->selector == 0 ? owner : q->selector == 1 ? main : sheet;
    return true;
  }
};
