// The print dialogs' guard of the file to print to (see the header).
#include "print_guard.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "xlib/x_atomic.h"
#include "xlib/x_error.h"

bool RefuseUnwritablePrintFile(QDialog* dialog, PrintFileRefusal say) {
  if (!dialog || !say) return false;
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  auto* file = dialog->findChild<QLineEdit*>("filename");
  // The dialog's check is its slot on the buttons' OK; it runs after ours.
  const char* kCheck = "_q_checkFields()";
  if (!buttons || !file || dialog->metaObject()->indexOfMethod(kCheck) < 0) return false;
  QObject::disconnect(buttons, &QDialogButtonBox::accepted, dialog, nullptr);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, file, say = std::move(say)] {
    // The name as the printing takes it: a relative one lies in the home
    // folder. The dialog's own check would open it relative to the working
    // folder instead, so the whole name goes back into the field: the
    // guard, that check and the printing all mean one file.
    QString name = file->text();
    if (file->isEnabled() && !name.isEmpty()) {
      if (QDir::isRelativePath(name)) {
        name = QDir::cleanPath(QDir::homePath() + QDir::separator() + name);
        file->setText(name);
      }
      x_error* refused = nullptr;
      if (!x_atomic_may_replace(QFile::encodeName(name).constData(), &refused)) {
        const std::string said = x_error_get_message(refused);
        x_error_free(refused);
        say(dialog, said);
        file->setFocus();
        return;
      }
    }
    QMetaObject::invokeMethod(dialog, "_q_checkFields");
  });
  return true;
}
