// Drives modal dialogs as a user would: each dialog that opens takes the
// next queued action, which types into fields, picks list entries and
// clicks buttons by control id and ends with OK or Cancel. Message boxes
// are answered with OK and their texts recorded.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/shell_base.h"

class DialogDriver {
 public:
  using Action = std::function<void(QDialog&)>;
  DialogDriver() {
    SetMessageBoxScript([this](const std::string& text, unsigned) {
      boxes.push_back(text);
      return IDOK;
    });
    m_poll.setInterval(5);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    m_poll.start();
  }
  ~DialogDriver() { SetMessageBoxScript(nullptr); }
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // The action for the next dialog that opens.
  void Then(Action action) { m_actions.push_back(std::move(action)); }
  int Pending() const { return int(m_actions.size()); }

  static QLineEdit* Edit(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
  static void Type(QDialog& d, int id, const QString& text) {
    if (QLineEdit* e = Edit(d, id)) e->setText(text);
  }
  static QString Text(QDialog& d, int id) {
    QLineEdit* e = Edit(d, id);
    return e ? e->text() : QStringLiteral("<none>");
  }
  static void Click(QDialog& d, int id) {
    if (auto* b = d.findChild<QAbstractButton*>(QString::number(id))) b->click();
  }
  static void Pick(QDialog& d, int id, int position) {
    if (auto* c = d.findChild<QComboBox*>(QString::number(id))) c->setCurrentIndex(position);
  }
  static void Ok(QDialog& d) { d.accept(); }
  static void Cancel(QDialog& d) { d.reject(); }

  std::vector<std::string> boxes;

 private:
  void Poll() {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || m_actions.empty()) return;
    for (const QPointer<QDialog>& seen : m_seen)
      if (seen == d) return;
    m_seen.push_back(d);
    Action a = std::move(m_actions.front());
    m_actions.pop_front();
    // Run outside this timer's slot, so that a dialog the action opens is
    // found by the next poll.
    QPointer<QDialog> target(d);
    QTimer::singleShot(0, d, [a = std::move(a), target] {
      if (target) a(*target);
    });
  }
  QTimer m_poll;
  std::deque<Action> m_actions;
  std::vector<QPointer<QDialog>> m_seen;
};
