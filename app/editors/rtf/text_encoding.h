// The encodings of plain-text files in the editor: a file is read as UTF-8
// when it is valid UTF-8 holding at least one non-ASCII byte, else as
// Windows-1252; it is saved the way it was read, and turns UTF-8 once the
// text holds a character that 1252 lacks.
#pragma once
#include <QByteArray>
#include <QString>

namespace rtf {

enum class TextEncoding { Cp1252, Utf8 };

// The text of the bytes and the encoding it was read in. A UTF-8 byte-order
// mark is dropped (and makes the encoding UTF-8).
QString DecodePlainText(const QByteArray& bytes, TextEncoding* encoding);
// The bytes of the text in the encoding, which becomes UTF-8 when the text
// holds a character that 1252 lacks.
QByteArray EncodePlainText(const QString& text, TextEncoding* encoding);
// True when every byte sequence is well-formed UTF-8 (no overlong forms,
// surrogates or values beyond U+10FFFF).
bool IsValidUtf8(const QByteArray& bytes);

}  // namespace rtf
