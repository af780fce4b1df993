// The composite controls of script dialogs: the property list with its row
// editors, and the drop-down list that filters its items as the user types.
#pragma once
#include <QComboBox>
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "dlg_values.h"
#include "lm_sl/ql_value.h"
#include "lm_lib/lmlib_export.h"

class QCompleter;
class QLineEdit;
class QPushButton;

namespace lmlib::dlg {

// What a control asks of the dialog it sits in.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Calls a script function with the offered arguments (the dialog's object
  // is added when it has one, one argument fewer when the function takes a
  // different number). The result array, or null after the failure was
  // logged under `source`; free it with free_results.
  virtual Datum* invoke(const std::string& name, std::vector<Datum>& offered, const std::string& source) = 0;
  // The user changed the control of record `rec`: its callback, then the
  // update callback.
  virtual void control_changed(int rec) = 0;
  // Moves the focus from `w` to the next (or previous) control.
  virtual void focus_next(QWidget* w, bool forward) = 0;
};
void free_results(Datum* results);
// A 1 x n string matrix (null texts stay null).
Datum text_row(const std::vector<std::string>& texts);
// The beep of a rejected entry (counted, for tests).
void dialog_beep();
LMLIB_API int beep_count();

// A drop-down list with an edit part whose visible items are those that
// start with the typed text (case-insensitive); the full list is kept apart.
class LMLIB_API FilterCombo : public QComboBox {
 public:
  FilterCombo(QWidget* parent, std::function<void()> on_select);
  // The full list and the selected row of it (-1 none).
  void set_items(const std::vector<std::string>& items, int selected);
  const std::vector<std::string>& items() const { return store_; }
  // The row of the full list equal to the text, -1 none.
  int selected() const;
  // Leaving the control: a text that begins no item beeps and stays.
  bool validate();
  // The list of matches under the field, shown while typing (null before).
  QWidget* match_popup() const;

 protected:
  void showPopup() override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void edited(const QString& text);
  void picked(int index);
  void show_only(const QString& prefix, const QString& text);
  std::vector<std::string> store_;
  // The list of matches shown under the field while the user types (the
  // field keeps the keyboard).
  QCompleter* matches_ = nullptr;
  QString typed_;
  int busy_ = 0;
  std::function<void()> on_select_;
};

// The property list: rows of name and value with an editor over the value
// of the current row (edit field, drop-down list, filtering list or browse
// button), a split between the columns that the mouse drags, and Tab and
// Enter moving between rows.
class LMLIB_API PropertyList : public QListWidget {
 public:
  PropertyList(DialogHost* host, int rec, QWidget* parent);
  void load(const std::string& text);
  Text read(Mode mode) const;
  const PropModel& model() const { return model_; }
  int split() const { return split_; }
  // The editor shown now (null none) and its kind: 0 drop-down list, 1 edit,
  // 2 browse button, 3 filtering list.
  QWidget* editor() const;
  int editor_kind() const { return editor_kind_; }
  void hide_editor();
  // The row's value part, in viewport pixels.
  QRect value_rect(int row) const;
  int split_or_half() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  bool event(QEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class PropDelegate;
  void show_editor(int row);
  void fill_list(int row, bool filtering);
  void browse(int row);
  std::vector<std::string> row_arg(int row) const;
  DialogHost* host_;
  int rec_;
  PropModel model_;
  int split_ = 0;
  bool dragging_ = false;
  int current_ = -1;
  int editor_kind_ = -1;
  QComboBox* drop_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QPushButton* browse_ = nullptr;
  FilterCombo* filter_ = nullptr;
  bool loading_ = false;
};

}  // namespace lmlib::dlg
