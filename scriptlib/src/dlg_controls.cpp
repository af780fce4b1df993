// The property list and the filtering drop-down list of script dialogs.
#include "dlg_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QStringListModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "dlg_layout.h"
#include "lm_lib/lm_windows.h"
#include "lm_sl/ql_extension.h"
#include "xlib/x_ascii.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace lmlib::dlg {

namespace {
// Goes up by one at every dialog_beep and is not reset here, so a caller of beep_count compares
// the values before and after a step.
int g_beeps = 0;

// An empty prefix matches every item; validate relies on this to accept an empty edit part.
bool starts_with(const QString& item, const QString& prefix) { return item.startsWith(prefix, Qt::CaseInsensitive); }
}  // namespace

// Null is allowed, so the result of invoke can be passed without a check. Texts that are still
// needed must be copied out of the results first, as fill_list and browse do.
void free_results(Datum* results) {
  if (!results) return;
  CallInfo ci{0, 0, 1, nullptr};
  ql_FreeArgs(nullptr, results, &ci);
}

// The row's strings count from 1, hence str[k + 1]. Each text is duplicated, so the datum does not
// point into the caller's vector. If the matrix cannot be allocated, the datum comes back with its
// type set and no texts filled in.
Datum text_row(const std::vector<std::string>& texts) {
  Datum d{};
  d.type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&d.u.m, 1, int32_t(texts.size()))) return d;
  for (size_t k = 0; k < texts.size(); ++k) d.u.m.str[k + 1] = x_str_dup(texts[k].c_str());
  return d;
}

void dialog_beep() {
  ++g_beeps;
  QApplication::beep();
}
int beep_count() { return g_beeps; }

// ---- filtering drop-down list

FilterCombo::FilterCombo(QWidget* parent, std::function<void()> on_select)
    : QComboBox(parent), on_select_(std::move(on_select)) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // The completer that an editable QComboBox brings along would complete the text by itself and
  // get in the way of edited().
  setCompleter(nullptr);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) { picked(i); });
  matches_ = new QCompleter(new QStringListModel(this), this);
  // The completer is tied to the edit part by setWidget, not installed in it, so its popup opens
  // when edited() calls complete(). It does not filter, because its model is given the matches
  // alone.
  matches_->setWidget(lineEdit());
  matches_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  matches_->setCaseSensitivity(Qt::CaseInsensitive);
  connect(matches_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& t) {
    // The popup's rows belong to the completer's model, so the choice is looked up again by its
    // text to get an index of the combo box.
    int k = findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (k >= 0) picked(k);
  });
}

QWidget* FilterCombo::match_popup() const { return matches_->popup(); }

void FilterCombo::set_items(const std::vector<std::string>& items, int selected) {
  // While busy_ is not zero, edited and picked return at once, validate answers true and showPopup
  // does not refill, so a refill cannot set off another one. It is a count, so that nested
  // sections release it at the outermost one.
  ++busy_;
  store_ = items;
  clear();
  for (const std::string& s : store_) addItem(text_to_screen(s.c_str()));
  // Adding the first item to an empty QComboBox can make it current, so the index is set after the
  // filling.
  setCurrentIndex(selected);
  if (selected < 0) setEditText(QString());
  typed_.clear();
  --busy_;
}

int FilterCombo::selected() const {
  // The text is compared with store_, since the combo box may hold a filtered part of the items
  // and its own index would then count differently. The match is exact: a mere beginning of an
  // item, which validate accepts, gives -1. Of equal items the first one counts.
  std::string t = text_from_screen(currentText());
  for (size_t i = 0; i < store_.size(); ++i)
    if (store_[i] == t) return int(i);
  return -1;
}

// Shows the items that begin with prefix and keeps `text` in the edit part.
void FilterCombo::show_only(const QString& prefix, const QString& text) {
  clear();
  for (const std::string& s : store_) {
    QString q = text_to_screen(s.c_str());
    if (starts_with(q, prefix)) addItem(q);
  }
  setCurrentIndex(-1);
  setEditText(text);
}

void FilterCombo::edited(const QString& text) {
  if (busy_ || text.isEmpty()) return;
  bool any = std::any_of(store_.begin(), store_.end(),
                         [&](const std::string& s) { return starts_with(text_to_screen(s.c_str()), text); });
  // Text that begins no item stays as typed, with the list as it was; validate turns it down when
  // the user leaves the control.
  if (!any) return;
  ++busy_;
  // Deleting characters keeps what the user typed; otherwise the first match
  // completes the text, its untyped part selected.
  bool deleting = typed_.startsWith(text, Qt::CaseInsensitive) && typed_.size() > text.size();
  show_only(text, text);
  QStringList shown;
  for (int k = 0; k < count(); ++k) shown << itemText(k);
  // The cast holds because the constructor gives the completer a QStringListModel.
  static_cast<QStringListModel*>(matches_->model())->setStringList(shown);
  if (!deleting && count() > 0) {
    QString first = itemText(0);
    setCurrentIndex(0);
    setEditText(first);
    // With the items "Alpha" and "Beta", typing "al" shows "Alpha" in the item's own case, and the
    // selection starts at 2 and is 3 long ("pha"), so that the next key typed replaces it.
    lineEdit()->setSelection(int(text.size()), int(first.size() - text.size()));
  }
  if (isVisible()) matches_->complete(QRect(0, 0, width(), height()));
  typed_ = text;
  --busy_;
}

void FilterCombo::picked(int index) {
  if (busy_ || index < 0) return;
  ++busy_;
  // The text is taken before show_only clears the list, as the index is good for the old list
  // alone. With "Ab" and "Abc" shown, picking index 1 leaves "Abc" as the one item, now at index
  // 0; hence the new search below.
  QString t = itemText(index);
  show_only(t, t);
  int k = findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  setCurrentIndex(k);
  --busy_;
  // Called after busy_ is released, so that the callback finds the control in working order and
  // may refill or validate it.
  if (on_select_) on_select_();
}

void FilterCombo::showPopup() {
  // Fewer items than store_ holds means that the list is filtered. It is filled again before it
  // opens, so that the arrow offers every item, and the text in the edit part is kept.
  if (!busy_ && count() < int(store_.size())) {
    ++busy_;
    QString t = currentText();
    clear();
    for (const std::string& s : store_) addItem(text_to_screen(s.c_str()));
    setCurrentIndex(findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    setEditText(t);
    --busy_;
  }
  QComboBox::showPopup();
}

bool FilterCombo::validate() {
  if (busy_) return true;
  matches_->popup()->hide();
  QString t = currentText();
  // Text that begins an item passes and is left as it is, not completed; with no items at all,
  // whatever was typed passes.
  bool ok = store_.empty() || std::any_of(store_.begin(), store_.end(), [&](const std::string& s) {
              return starts_with(text_to_screen(s.c_str()), t);
            });
  ++busy_;
  if (ok) {
    clear();
    for (const std::string& s : store_) addItem(text_to_screen(s.c_str()));
    // For an unfinished text findText gives -1, which empties the edit part; setEditText then puts
    // the text back.
    setCurrentIndex(findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    setEditText(t);
  } else {
    dialog_beep();
    setCurrentIndex(-1);
    setEditText(QString());
  }
  --busy_;
  return ok;
}

void FilterCombo::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  // Focus that goes to a popup or to another window comes back later, so the user has not left the
  // control yet.
  if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
  if (!isVisible() || !window()->isVisible()) return;
  // The focus is still moving while this event is handled, so it is taken back from the event loop
  // afterwards. With this as its context, the timer does nothing if the control has been destroyed
  // by then.
  if (!validate()) QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

// ---- property list

class PropDelegate : public QStyledItemDelegate {
 public:
  explicit PropDelegate(PropertyList* list) : QStyledItemDelegate(list), list_(list) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {10, 20}; }
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const PropModel& m = list_->model();
    // load() replaces the model before the list's items, so an item's row may lie beyond the
    // model's rows.
    if (index.row() < 0 || size_t(index.row()) >= m.rows.size()) return;
    // As used in this class and the list: row[0] is the name, row[1] the value, row[2] the code
    // that chooses the editor, row[3] the callback, and row[4] a further text that is handed to
    // the callback and may be replaced by it.
    const auto& row = m.rows[size_t(index.row())];
    const QRect r = opt.rect;
    const int split = list_->split_or_half();
    const QColor grey(192, 192, 192);
    // The two edge lines take the columns split - 1 and split. For a row from 0 to 199 with the
    // split at 100, the name covers 0 to 98, the lines stand at 99 and 100, and the value covers
    // 101 to 199.
    QRect name(r.left(), r.top(), split - 1 - r.left(), r.height());
    QRect value(split + 1, r.top(), r.right() - split, r.height());
    p->fillRect(name, grey);
    // A row without an editor code is grey all over, even when it is the current one.
    if (row[2].empty()) p->fillRect(value, grey);
    if (list_->currentRow() == index.row() && !row[2].empty()) p->fillRect(value, opt.palette.base());
    // Sunken edges between the columns and under the row.
    p->setPen(opt.palette.color(QPalette::Dark));
    p->drawLine(split - 1, r.top(), split - 1, r.bottom());
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->setPen(opt.palette.color(QPalette::Light));
    p->drawLine(split, r.top(), split, r.bottom());
    const bool enabled = list_->isEnabled();
    p->setPen(enabled ? opt.palette.color(QPalette::Text)
                      : opt.palette.color(QPalette::Disabled, QPalette::Text));
    p->drawText(name.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                text_to_screen(row[0].c_str()));
    p->drawText(value.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                text_to_screen(row[1].c_str()));
  }

 private:
  PropertyList* list_;
};

PropertyList::PropertyList(DialogHost* host, int rec, QWidget* parent) : QListWidget(parent), host_(host), rec_(rec) {
  setItemDelegate(new PropDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  // Without tracking, moves with no button held would not arrive, and the cursor could not change
  // near the split.
  viewport()->setMouseTracking(true);
  viewport()->installEventFilter(this);
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    // While load() rebuilds the list, the changes of the current row must not open an editor on a
    // half-built list.
    if (!loading_) show_editor(row);
  });
}

// Until load() or a drag sets split_, the split follows half the width of the viewport.
int PropertyList::split_or_half() const { return split_ > 0 ? split_ : viewport()->width() / 2; }

void PropertyList::load(const std::string& text) {
  if (leaves_unchanged(text)) return;
  const int top = verticalScrollBar()->value();
  // The editor is closed while the old rows still stand. After loading, current_ is -1 and no
  // editor is open, even where a row is selected.
  hide_editor();
  loading_ = true;
  apply_props(text, model_);
  clear();
  // The items carry no text: the delegate paints from the model, and the list needs no more than
  // the right number of rows.
  for (size_t i = 0; i < model_.rows.size(); ++i) addItem(QString());
  current_ = -1;
  // The split moves next to the widest name when the names leave room.
  QFontMetrics fm(font());
  int widest = 0;
  for (const auto& r : model_.rows)
    widest = std::max(widest, fm.horizontalAdvance(text_to_screen(r[0].c_str())) + fm.averageCharWidth());
  const int w = viewport()->width();
  // In a viewport 300 wide the limit is 240: a widest name of 120 puts the split at 125, while one
  // of 260 leaves it where it was.
  if (0.8 * w > widest) split_ = widest + 5;
  if (model_.selected >= 0) setCurrentRow(model_.selected);
  loading_ = false;
  verticalScrollBar()->setValue(top);
  viewport()->update();
}

Text PropertyList::read(Mode mode) const {
  // The selection in model_ is not kept up as the user moves through the rows, so a copy gets the
  // current row before it is written out.
  PropModel m = model_;
  m.selected = currentRow();
  return read_props(mode, m);
}

QWidget* PropertyList::editor() const {
  switch (editor_kind_) {
    case 0: return drop_;
    case 1: return edit_;
    case 2: return browse_;
    case 3: return filter_;
    default: return nullptr;
  }
}

QRect PropertyList::value_rect(int row) const {
  // In coordinates of the viewport, and the same area that the delegate paints as the value.
  QRect r = visualItemRect(item(row));
  int s = split_or_half();
  return QRect(s + 1, r.top(), r.right() - s, r.height());
}

void PropertyList::hide_editor() {
  if (QWidget* e = editor()) {
    if (e == drop_) drop_->hidePopup();
    e->hide();
  }
  // current_ is left alone here, so it may name a row whose editor is closed.
  editor_kind_ = -1;
}

std::vector<std::string> PropertyList::row_arg(int row) const {
  const auto& r = model_.rows[size_t(row)];
  return {r[0], r[1], r[4]};
}

// Asks the row's callback for the items of its drop-down or filtering list.
void PropertyList::fill_list(int row, bool filtering) {
  const auto& r = model_.rows[size_t(row)];
  ListModel lm;
  std::string value = r[1];
  if (!r[3].empty()) {
    std::vector<Datum> args{text_row(row_arg(row))};
    Datum* res = host_->invoke(r[3], args, r[3]);
    // Results count from 1, as do the strings in them: the first string is the list of items, the
    // second, where given, the row's new row[4]. A null string stands for no items or for no
    // change.
    if (res && res[1].type == DT_STRING_MATRIX && res[1].u.m.count >= 1) {
      const char* list = res[1].u.m.str[1];
      apply_list(kDropList, list ? list : "", lm);
      if (res[1].u.m.count >= 2 && res[1].u.m.str[2]) model_.rows[size_t(row)][4] = res[1].u.m.str[2];
    }
    free_results(res);
  }
  // A selection that comes with the list goes before the row's value. Without a callback the list
  // is empty.
  int sel = lm.selected.empty() ? lm.find(value) : lm.selected[0];
  if (filtering) {
    filter_->set_items(lm.items, sel);
    return;
  }
  drop_->blockSignals(true);
  drop_->clear();
  for (const std::string& s : lm.items) drop_->addItem(text_to_screen(s.c_str()));
  drop_->setCurrentIndex(sel);
  drop_->blockSignals(false);
}

void PropertyList::browse(int row) {
  auto& r = model_.rows[size_t(row)];
  if (!r[3].empty()) {
    std::vector<Datum> args{text_row(row_arg(row))};
    Datum* res = host_->invoke(r[3], args, r[3]);
    if (res && res[1].type == DT_STRING_MATRIX) {
      // A string that is missing or null leaves the old value in place.
      if (res[1].u.m.count >= 1 && res[1].u.m.str[1]) model_.rows[size_t(row)][1] = res[1].u.m.str[1];
      if (res[1].u.m.count >= 2 && res[1].u.m.str[2]) model_.rows[size_t(row)][4] = res[1].u.m.str[2];
    }
    free_results(res);
  }
  // The new value is painted from the model, so closing the button and repainting is enough to
  // show it.
  hide_editor();
  viewport()->update();
}

void PropertyList::show_editor(int row) {
  hide_editor();
  current_ = row;
  if (row < 0 || size_t(row) >= model_.rows.size()) return;
  const std::string code = model_.rows[size_t(row)][2];
  // The first letter decides, in either case: C, A and B have editors of their own, everything
  // else gets the line edit, and that can be written in for E alone.
  const char c = code.empty() ? 0 : char(x_ascii_upper(static_cast<unsigned char>(code[0])));
  QRect vr = value_rect(row);
  // The editors are children of the list, not of its viewport, so the rectangle is moved by the
  // viewport's position.
  vr.translate(viewport()->pos());
  QWidget* e = nullptr;
  if (c == 'C') {
    if (!drop_) {
      drop_ = new QComboBox(this);
      drop_->installEventFilter(this);
      // The editors are made on first use and then shared by the rows, so their handlers look up
      // current_ when they run instead of holding on to a row.
      connect(drop_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (current_ < 0 || i < 0) return;
        model_.rows[size_t(current_)][1] = text_from_screen(drop_->itemText(i));
        host_->control_changed(rec_);
      });
    }
    fill_list(row, false);
    editor_kind_ = 0;
    e = drop_;
  } else if (c == 'A') {
    if (!filter_) {
      filter_ = new FilterCombo(this, [this] {
        if (current_ < 0) return;
        model_.rows[size_t(current_)][1] = text_from_screen(filter_->currentText());
        host_->control_changed(rec_);
      });
      filter_->installEventFilter(this);
      filter_->lineEdit()->installEventFilter(this);
    }
    fill_list(row, true);
    editor_kind_ = 3;
    e = filter_;
  } else if (c == 'B') {
    if (!browse_) {
      browse_ = new QPushButton("...", this);
      browse_->setAutoDefault(false);
      browse_->installEventFilter(this);
      connect(browse_, &QPushButton::clicked, this, [this] {
        if (current_ >= 0) browse(current_);
      });
    }
    editor_kind_ = 2;
    // Leaves a button 25 pixels wide at the right end, so the value stays visible beside it.
    vr.setLeft(vr.right() - 24);
    e = browse_;
  } else {
    if (!edit_) {
      edit_ = new QLineEdit(this);
      edit_->setFrame(false);
      edit_->installEventFilter(this);
      connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (current_ < 0) return;
        model_.rows[size_t(current_)][1] = text_from_screen(t);
        host_->control_changed(rec_);
      });
    }
    // Set before the text, because QLineEdit cuts its text to the length allowed, and the limit of
    // the row edited before may be shorter. setText does not emit textEdited, so filling the
    // editor does not count as a change.
    edit_->setMaxLength(prop_max_length(code));
    edit_->setReadOnly(c != 'E');
    edit_->setText(text_to_screen(model_.rows[size_t(row)][1].c_str()));
    edit_->selectAll();
    editor_kind_ = 1;
    e = edit_;
  }
  e->setGeometry(vr);
  e->show();
  e->raise();
  e->setFocus(Qt::OtherFocusReason);
  viewport()->update();
}

bool PropertyList::event(QEvent* e) {
  // Tab on the list itself goes to the first row's editor.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab &&
      !(static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier) && count() > 0) {
    // When row 0 is current already, setCurrentRow emits no signal and would open nothing, so the
    // editor is opened directly.
    if (currentRow() == 0)
      show_editor(0);
    else
      setCurrentRow(0);
    return true;
  }
  return QListWidget::event(e);
}

void PropertyList::scrollContentsBy(int dx, int dy) {
  // The editor would not move along with the rows, so it is closed. The filtering list checks its
  // text first, and the scrolling goes on whatever the outcome.
  if (editor_kind_ == 3) filter_->validate();
  hide_editor();
  QListWidget::scrollContentsBy(dx, dy);
}

bool PropertyList::eventFilter(QObject* o, QEvent* e) {
  if (o == viewport()) {
    if (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonPress &&
        e->type() != QEvent::MouseButtonRelease)
      return QListWidget::eventFilter(o, e);
    auto* m = static_cast<QMouseEvent*>(e);
    const int x = int(m->position().x());
    const bool near = std::abs(x - split_or_half()) <= 5;
    if (e->type() == QEvent::MouseMove) {
      // During a drag the list must not see the moves, or it would take them for a selection. The
      // split itself moves when the button is released.
      if (dragging_) return true;
      if (near)
        viewport()->setCursor(Qt::SplitHCursor);
      else
        viewport()->unsetCursor();
      return false;
    }
    if (e->type() == QEvent::MouseButtonPress && near && m->button() == Qt::LeftButton) {
      hide_editor();
      dragging_ = true;
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && dragging_) {
      dragging_ = false;
      const int w = viewport()->width();
      // Both columns keep at least about a tenth of the width: 30 to 270 in a viewport 300 wide.
      split_ = std::clamp(x, w / 10, w * 9 / 10);
      viewport()->update();
      return true;
    }
    return false;
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (tab || enter) {
      // Text that is turned down keeps the user in the row; the key is swallowed.
      if (editor_kind_ == 3 && !filter_->validate()) return true;
      const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
      const int next = currentRow() + (back ? -1 : 1);
      if (next >= 0 && next < count()) {
        // The change of row opens the next editor through currentRowChanged. With 5 rows, Tab in
        // row 4 gives 5 and Backtab in row 0 gives -1; both fall outside, and the host moves the
        // focus on or back.
        setCurrentRow(next);
      } else {
        hide_editor();
        host_->focus_next(this, !back);
      }
      return true;
    }
  }
  return QListWidget::eventFilter(o, e);
}

}  // namespace lmlib::dlg
