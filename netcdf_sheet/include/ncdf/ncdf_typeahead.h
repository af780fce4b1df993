// Type-ahead completion for the variable boxes of the netCDF dialog: what
// the user types is completed from a list of candidates, and a combo box
// whose text starts no candidate cannot be left.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ncdf/ncdf_names.h"  // NCDF_API

class QAbstractItemView;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace ncdf {

// The matching rules, without widgets.
class NCDF_API TypeAheadMatcher {
 public:
  QStringList candidates;

  // The candidate starts with the text, ignoring case.
  static bool IsMatch(const QString& text, const QString& candidate);
  // The text is what was typed before cut to its length (exact case): the
  // user removed characters, and nothing is to be completed.
  bool IsDeletion(const QString& text) const;
  // The candidates the text matches, in order (only the first when asked);
  // none for the empty text.
  QStringList CollectMatches(const QString& text, bool first_only) const;

  struct Completion {
    bool apply = false;     // false: leave the control alone
    bool deletion = false;  // the user removed characters
    QStringList matches;    // the new list items (combo box)
    QString text;           // the new edit text
    int select_from = 0;    // select from here to the end
  };
  // What typing `text` leads to; the typed text becomes the previous text.
  Completion Complete(const QString& text, bool first_only);

  const QString& previous() const { return previous_; }

 private:
  QString previous_;
};

// Replaces the items of a combo box: at once when its model is a string
// list model (the dialog's boxes, which hold thousands of names), else
// item by item. Signals of the box are blocked meanwhile.
NCDF_API void SetComboItems(QComboBox* combo, const QStringList& items);

// The host's beep (QApplication::beep unless replaced; tests count it).
using BeepFunction = void (*)();
NCDF_API BeepFunction SetTypeAheadBeep(BeepFunction beep);

// Completes the typing in one editable combo box or line edit (kind 2 or
// 1; other widgets give kind 0 and the hook does nothing). It watches the
// control through an event filter and its edit signals; hooks installed
// later on the same control see the events first.
class NCDF_API CTypeAheadHook : public QObject {
 public:
  enum Kind { kNone = 0, kEdit = 1, kCombo = 2 };
  explicit CTypeAheadHook(QObject* parent = nullptr);
  ~CTypeAheadHook() override;

  // Watches the control (null: stops watching). Returns true.
  bool Install(QWidget* control);
  int kind() const { return kind_; }
  QStringList& candidates() { return matcher_.candidates; }
  const TypeAheadMatcher& matcher() const { return matcher_; }
  // How many times this hook reacted (for tests of the hook order).
  int reactions() const { return reactions_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnTextEdited(const QString& text);
  bool TypedKey(QObject* watched, QEvent* event);
  void OnActivated(int index);
  void Refill(const QString& select_text, int select_index);
  bool CountsDiffer() const;
  static bool ListKey(const QKeyEvent* k);

  TypeAheadMatcher matcher_;
  QPointer<QWidget> control_;
  QPointer<QComboBox> combo_;
  QPointer<QLineEdit> edit_;
  QPointer<QAbstractItemView> view_;
  int kind_ = kNone;
  int busy_ = 0;
  int reactions_ = 0;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace ncdf
