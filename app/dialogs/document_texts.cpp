// The document-text fields of the dialogs and their check at OK (see the
// header).
#include "document_texts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>

#include "shell_base.h"
#include "xlib/x_utf8.h"

// Finds text typed into a dialog that a document could not keep. DocumentTextsHeld picks the table
// rows of the dialog's template, reads the fields it finds for them and passes each text to
// UnheldCharacter; the first character that comes back ends the search and is named in a message
// and selected. The table ties the check to the dialogs by number alone, so a field missing from
// it goes unchecked.
const std::vector<DocumentTextField>& DocumentTextFields() {
  // Control ids as the dialogs name their fields (object_sheet.h,
  // dataset_dialogs.h, name_dialogs.h, axis_dialogs.h and the shell's
  // page_dialogs.h).
  static const std::vector<DocumentTextField> fields = {
      {1016, 7600, "text object: text"},
      {1017, 30070, "object properties: name"},
      {240, 3101, "dataset: name"},
      {240, 3124, "dataset: info text"},
      {240, 8808, "dataset: legend text"},
      {144, 2340, "rename dataset: name"},
      {135, 7900, "rename diagram: name"},
      {109, 8203, "axis labels: label text"},
      {1020, 30088, "rename page: name"},
  };
  return fields;
}

std::string UnheldCharacter(const std::string& text) {
  // Going by code points rather than UTF-16 units keeps a character made of a surrogate pair
  // whole. For "5 Ω" the digit and the blank pass, U+03A9 has no place in the code page, and its
  // two UTF-8 bytes are returned.
  for (char32_t u : QString::fromUtf8(text.data(), qsizetype(text.size())).toUcs4()) {
    if (x_unicode_to_cp1252(uint32_t(u)) >= 0) continue;
    char buf[4];
    return std::string(buf, x_utf8_encode(uint32_t(u), buf));
  }
  return {};
}

std::string UnheldCharacterMessage(const std::string& character) {
  std::string text = Tr("'%1' cannot be held in a document's text (the characters of Western European languages "
                        "can be held).");
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, character);
  return text;
}

namespace {

// The field's text and a way to put the cursor on a character of it.
bool FieldText(QWidget* field, QString* text) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    *text = line->text();
    return true;
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
    *text = plain->toPlainText();
    return true;
  }
  return false;
}

void SelectCharacter(QWidget* field, const QString& text, const QString& character) {
  // Position and length count UTF-16 units, as both Qt widgets do, so a surrogate pair is selected
  // as two.
  const int at = int(text.indexOf(character));
  if (at < 0) return;
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    line->setSelection(at, int(character.size()));
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
    QTextCursor c = plain->textCursor();
    c.setPosition(at);
    c.setPosition(at + int(character.size()), QTextCursor::KeepAnchor);
    plain->setTextCursor(c);
  }
}

}  // namespace

bool DocumentTextsHeld(QWidget* dialog, int templateId, bool say) {
  if (!dialog) return true;
  for (const DocumentTextField& f : DocumentTextFields()) {
    if (f.templateId != templateId) continue;
    auto* field = dialog->findChild<QWidget*>(QString::number(f.controlId));
    QString text;
    // A listed field that the dialog lacks, or that is neither kind of edit, is passed over rather
    // than refused.
    if (!field || !FieldText(field, &text)) continue;
    const std::string lost = UnheldCharacter(text.toStdString());
    if (lost.empty()) continue;
    if (!say) return false;
    AppMessageBox(dialog, UnheldCharacterMessage(lost), MB_OK | MB_ICONWARNING);
    field->setFocus();
    SelectCharacter(field, text, QString::fromStdString(lost));
    return false;
  }
  return true;
}
