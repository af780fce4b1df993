// The dialog fields whose text goes into a document's text (a block's text,
// a name, a title, a label, a dataset's legend or info). A document keeps
// its texts as scripts hold them, in Windows-1252, one byte a character; a
// character that code page lacks would silently become '?' there. Every
// such field is listed here by its dialog's template and its control id,
// and the dialog bases check the listed fields at OK: a text holding such a
// character is refused, said, and its field gets the focus, so the user
// changes it rather than finding "R in ?" on the page later.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

struct DocumentTextField {
  int templateId;  // the dialog's or property page's template
  int controlId;   // the field (a QLineEdit or QPlainTextEdit named by its id)
  const char* what;
};

// Every field of every dialog that writes a document text.
const std::vector<DocumentTextField>& DocumentTextFields();

// The first character of `text` (UTF-8) that a document's text cannot hold,
// as UTF-8, or "" when it can hold all of them.
std::string UnheldCharacter(const std::string& text);

// The sentence that says it: "'Ω' cannot be held in a document's text (the
// characters of Western European languages can be held)."
std::string UnheldCharacterMessage(const std::string& character);

// True when every listed field of `dialog` (made from template
// `templateId`) holds a text a document can keep. Else the first character
// that cannot be held is said in a box over the dialog, its field gets the
// focus with the character selected, and the answer is false (with `say`
// false nothing is said or moved).
bool DocumentTextsHeld(QWidget* dialog, int templateId, bool say = true);
