// Chooses a file in a file dialog already on screen, as typing its name
// and pressing Open would.
//
// QFileDialog::selectFile() leaves the name field alone while that field
// has the keyboard focus, which it takes once the dialog's window becomes
// active. A test that answers from a timer races that activation: where the
// window became active first, the field stayed empty and the dialog never
// accepted. So the name is typed into the field as well.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>

// `name` as selectFile() takes it: a path, a name in the dialog's folder,
// or several quoted names.
inline void ChooseInFileDialog(QFileDialog* dialog, const QString& name) {
  dialog->selectFile(name);  // moves to the file's folder and selects it in the list
  if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name);
}

// Chooses and accepts at once.
//
// The dialog's own box about the name ("File not found", "already exists")
// runs inside the accept, on top of the dialog, and no test answers it: the
// timer that answers dialogs waits on the dialog for ever. A timer armed
// before the accept fires inside that box's loop: it fails the test with
// the box's text and cancels both.
inline void AcceptInFileDialog(QFileDialog* dialog, const QString& name) {
  ChooseInFileDialog(dialog, name);
  QPointer<QFileDialog> shown(dialog);
  QTimer::singleShot(0, dialog, [shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown || !box || box->parentWidget() != shown) return;
    ADD_FAILURE() << "the file dialog said: " << box->text().toStdString();
    box->done(QMessageBox::Cancel);
    shown->reject();
  });
  QMetaObject::invokeMethod(dialog, "accept");
}
