// Dialog templates of the language library: Qt Designer forms stored as
// resources of type DIALOG under the dialog's template id. The controls are
// named by their control ids ("201", "2"), so dialogs find them by id.
#pragma once

class QWidget;

// Builds the template's widgets as a child form of `owner` and lays it out
// over the owner's whole area; the form, or null (nothing built) when the
// current language library has no such template or it does not read.
QWidget* LoadDialogTemplate(int id, QWidget* owner);
