// Small pieces that the property dialogs share: the button row, numeric
// fields named by their control ids, a field beside its spin, and the
// framework's range check of a field at OK.
#pragma once
#include <QString>

#include <string>

class CModalDialog1;
class CSpinButton;
class QDialogButtonBox;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace dlgparts {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
// Texts that documents keep (block texts, names, tick labels) are
// Windows-1252; fields show and edit them as Unicode. A character that the
// code page lacks becomes "?".
QString FromModel(const std::string& text);
std::string ToModel(const QString& text);
// The translated text of the "korvane" domain as a QString.
QString T(const char* english);
// True when widgets can be shown (a QApplication runs).
bool HaveWidgets();
// OK, Cancel and (when `help`) Help, wired to accept, reject and the
// dialog's help key.
QDialogButtonBox* Buttons(CModalDialog1* dialog, bool help = true);
// A line edit whose object name is the control id.
QLineEdit* Field(int id, QWidget* parent, int width = 80);
// The field with its spin on its right, as one row.
QHBoxLayout* SpinRow(QLineEdit* field, CSpinButton* spin);
// The framework's exchange of a whole number (or a number) from lower to
// upper: true when it passes; else the range message in a box, the focus
// and selection on the field, and false.
bool CheckInteger(QWidget* dialog, QLineEdit* field, int lower, int upper, int* out);
bool CheckNumber(QWidget* dialog, QLineEdit* field, double lower, double upper, double* out);
// "%.15g": a double as a field shows it.
std::string Shown(double v);

}  // namespace dlgparts
