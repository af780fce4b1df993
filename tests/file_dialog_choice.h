// Chooses a file in a file dialog already on screen, as typing its name
// and pressing Open would.
//
// QFileDialog::selectFile() leaves the name field alone while that field
// has the keyboard focus, which it takes once the dialog's window becomes
// active. A test that answers from a timer races that activation: where the
// window became active first, the field stayed empty and the dialog never
// accepted. So the name is typed into the field as well.
#pragma once
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>

// `name` as selectFile() takes it: a path, a name in the dialog's folder,
// or several quoted names.
inline void ChooseInFileDialog(QFileDialog* dialog, const QString& name) {
  dialog->selectFile(name);  // moves to the file's folder and selects it in the list
  if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name);
}

// Chooses and accepts at once.
inline void AcceptInFileDialog(QFileDialog* dialog, const QString& name) {
  ChooseInFileDialog(dialog, name);
  QMetaObject::invokeMethod(dialog, "accept");
}
