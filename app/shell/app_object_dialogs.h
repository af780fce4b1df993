// The Application object's dialog ids: file list, add-ins, colour steps,
// date and time formats, folder, colour, 3D view, 3D layout, dataset styles.
#pragma once
#include <functional>

#include "obj/objreg.h"

struct Datum;
class QDialog;

bool DialogGetProperty(int id, Datum* args, ObjStatus* status, Datum** result);

// For tests: runs instead of a dialog's exec; gives the dialog's result code
// after setting what the user would pick. Null: the dialog runs.
void SetScriptDialogHook(std::function<int(QDialog*)> hook);
