// The print dialogs' print to file: a file the job could never write is
// refused before anything opens it.
#pragma once
#include <functional>
#include <string>

class QDialog;
class QWidget;

// Shows the refusal `text` as a warning over `owner` (the print dialog).
using PrintFileRefusal = std::function<void(QWidget* owner, const std::string& text)>;

// Printing to a file that cannot be replaced (a FIFO, a device, a socket,
// a read-only file) is refused in `dialog`, a QPrintDialog, when OK is
// pressed: `say` shows the words of the print job's own refusal and the
// dialog stays open, the file name to mend. The dialog's own check of the
// file comes after, and only for a file that passed: it opens the file to
// try it, and opening a FIFO waits until a program reads it. Call it once
// the dialog is made, before it runs; every print dialog of the program
// does. False (and nothing changed) when the dialog is not built as Qt's
// own print dialog on this platform is (no file field or no check).
bool RefuseUnwritablePrintFile(QDialog* dialog, PrintFileRefusal say);
