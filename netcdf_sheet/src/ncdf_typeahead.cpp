// Type-ahead completion: the matching rules and their binding to a combo
// box or line edit.
#include "ncdf/ncdf_typeahead.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>

namespace ncdf {

bool TypeAheadMatcher::IsMatch(const QString& text, const QString& candidate) {
  return candidate.startsWith(text, Qt::CaseInsensitive);
}

bool TypeAheadMatcher::IsDeletion(const QString& text) const { return previous_.left(text.size()) == text; }

QStringList TypeAheadMatcher::CollectMatches(const QString& text, bool first_only) const {
  QStringList out;
  if (text.isEmpty()) return out;
  for (const QString& c : candidates) {
    if (!IsMatch(text, c)) continue;
    out << c;
    if (first_only) break;
  }
  return out;
}

TypeAheadMatcher::Completion TypeAheadMatcher::Complete(const QString& text, bool first_only) {
  Completion c;
  c.deletion = IsDeletion(text);
  if (!text.isEmpty()) {
    c.matches = CollectMatches(text, first_only);
    if (!c.matches.isEmpty()) {
      c.apply = true;
      c.text = c.deletion ? text : c.matches.first();
      c.select_from = int(text.size());
    }
  }
  previous_ = text;
  return c;
}

void SetComboItems(QComboBox* combo, const QStringList& items) {
  QSignalBlocker block(combo);
  QString text = combo->lineEdit() ? combo->lineEdit()->text() : QString();
  if (auto* m = qobject_cast<QStringListModel*>(combo->model())) {
    m->setStringList(items);
  } else {
    combo->clear();
    combo->addItems(items);
  }
  combo->setCurrentIndex(-1);
  if (combo->lineEdit()) combo->lineEdit()->setText(text);
}

namespace {
void default_beep() { QApplication::beep(); }
BeepFunction g_beep = default_beep;

// Raises the busy counter for the duration of a reaction.
struct Busy {
  explicit Busy(int* n) : n(n) { ++*n; }
  ~Busy() { --*n; }
  int* n;
};
}  // namespace

BeepFunction SetTypeAheadBeep(BeepFunction beep) {
  BeepFunction old = g_beep;
  g_beep = beep ? beep : default_beep;
  return old;
}

CTypeAheadHook::CTypeAheadHook(QObject* parent) : QObject(parent) {}

CTypeAheadHook::~CTypeAheadHook() { Install(nullptr); }

bool CTypeAheadHook::Install(QWidget* control) {
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  if (control_) control_->removeEventFilter(this);
  if (combo_ && combo_->lineEdit()) combo_->lineEdit()->removeEventFilter(this);
  if (view_) view_->removeEventFilter(this);
  view_ = nullptr;
  control_ = control;
  combo_ = qobject_cast<QComboBox*>(control);
  edit_ = qobject_cast<QLineEdit*>(control);
  kind_ = kNone;
  if (combo_ && combo_->isEditable()) {
    kind_ = kCombo;
    combo_->setCompleter(nullptr);  // the hook is the only completion
    connections_ << connect(combo_->lineEdit(), &QLineEdit::textEdited, this, &CTypeAheadHook::OnTextEdited);
    connections_ << connect(combo_, qOverload<int>(&QComboBox::activated), this, &CTypeAheadHook::OnActivated);
    combo_->lineEdit()->installEventFilter(this);
    view_ = combo_->view();
    if (view_) view_->installEventFilter(this);
  } else if (edit_) {
    kind_ = kEdit;
    connections_ << connect(edit_, &QLineEdit::textEdited, this, &CTypeAheadHook::OnTextEdited);
  } else {
    combo_ = nullptr;
  }
  if (control) control->installEventFilter(this);
  return true;
}

// Keys that choose in an open drop-down list or close it.
bool CTypeAheadHook::ListKey(const QKeyEvent* k) {
  switch (k->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F4:
      return true;
    default:
      return (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
  }
}

bool CTypeAheadHook::CountsDiffer() const { return combo_ && combo_->count() != matcher_.candidates.size(); }

void CTypeAheadHook::Refill(const QString& select_text, int select_index) {
  SetComboItems(combo_, matcher_.candidates);
  QSignalBlocker block(combo_);
  combo_->setCurrentIndex(select_text.isNull() ? select_index : combo_->findText(select_text, Qt::MatchExactly));
}

void CTypeAheadHook::OnTextEdited(const QString& text) {
  if (busy_ || kind_ == kNone) return;
  Busy busy(&busy_);
  ++reactions_;
  if (combo_ && text.isEmpty()) combo_->hidePopup();
  TypeAheadMatcher::Completion c = matcher_.Complete(text, kind_ == kEdit);
  if (!c.apply) return;
  QLineEdit* line = combo_ ? combo_->lineEdit() : edit_.data();
  if (combo_) {
    SetComboItems(combo_, c.matches);
    // The drop-down list shows the matches: closed and opened again so that
    // it takes the size of the new list. Keys typed meanwhile still edit
    // the box (the list hands them on, see eventFilter).
    // (Closing the list would report its current item as chosen.)
    QSignalBlocker quiet(combo_);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    combo_->hidePopup();
    combo_->showPopup();
    QApplication::restoreOverrideCursor();
  } else if (c.deletion) {
    return;  // an edit box keeps what the user left after a deletion
  }
  QSignalBlocker block(line);
  line->setText(c.text);
  line->setSelection(c.select_from, int(c.text.size()) - c.select_from);
}

void CTypeAheadHook::OnActivated(int) {
  if (busy_ || !CountsDiffer()) return;
  Busy busy(&busy_);
  ++reactions_;
  Refill(combo_->currentText(), -1);
}

// A key is handed on at once (the hooks and the control handle it as usual);
// when it changed the text, the completion follows. Completing inside the
// control's own key handling would be undone by it.
bool CTypeAheadHook::TypedKey(QObject* watched, QEvent* event) {
  QLineEdit* line = combo_ ? combo_->lineEdit() : edit_.data();
  if (!line) return false;
  QString before = line->text();
  {
    Busy busy(&busy_);
    QCoreApplication::sendEvent(watched, event);
  }
  if (line && line->text() != before) OnTextEdited(line->text());
  return true;
}

bool CTypeAheadHook::eventFilter(QObject* watched, QEvent* event) {
  if (busy_ || kind_ == kNone) return QObject::eventFilter(watched, event);
  if (kind_ == kEdit) {
    if (event->type() == QEvent::KeyPress && watched == edit_) return TypedKey(watched, event);
    return QObject::eventFilter(watched, event);
  }
  if (!combo_) return QObject::eventFilter(watched, event);
  if (watched == view_) {
    // The open drop-down list has the keyboard: it keeps the keys that
    // choose in it, the others edit the box's text as if it had the focus.
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    if (ListKey(k)) return QObject::eventFilter(watched, event);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      combo_->hidePopup();
      QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text());
      QCoreApplication::sendEvent(combo_, &copy);
      return true;
    }
    if (QLineEdit* line = combo_->lineEdit()) TypedKey(line, event);
    return true;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // The drop-down list is about to open: show every candidate again.
      if (watched == combo_ && CountsDiffer()) {
        Busy busy(&busy_);
        ++reactions_;
        QString text = combo_->currentText();
        Refill(text, -1);
        if (combo_->currentIndex() < 0) combo_->setEditText(text);
      }
      break;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(event);
      bool opens = k->key() == Qt::Key_F4 ||
                   ((k->modifiers() & Qt::AltModifier) && (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up));
      if (opens && CountsDiffer()) {
        Busy busy(&busy_);
        ++reactions_;
        QString text = combo_->currentText();
        Refill(text, -1);
        if (combo_->currentIndex() < 0) combo_->setEditText(text);
        break;
      }
      // Tab and Backtab leave the box: the check of leaving (FocusOut
      // below) must see the focus change, so they are not handled as typing.
      if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) break;
      return TypedKey(watched, event);
    }
    case QEvent::FocusOut: {
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) break;
      if (watched != combo_ && combo_->hasFocus()) break;
      Busy busy(&busy_);
      ++reactions_;
      QString text = combo_->currentText();
      if (matcher_.candidates.isEmpty() || !matcher_.CollectMatches(text, true).isEmpty()) {
        if (CountsDiffer()) Refill(text, -1);
        break;
      }
      g_beep();
      {
        QSignalBlocker block(combo_);
        combo_->setCurrentIndex(-1);
        combo_->setEditText(QString());
      }
      // The focus goes back once the focus change under way has ended.
      QPointer<QComboBox> box = combo_;
      QTimer::singleShot(0, box, [box] {
        if (box) box->setFocus(Qt::OtherFocusReason);
      });
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ncdf
