// The encodings of plain-text files in the editor: a file that holds
// Windows-1252 bytes (non-ASCII bytes that are not well-formed UTF-8) is
// read and saved as Windows-1252; any other (UTF-8, plain ASCII) as UTF-8,
// a byte-order mark skipped on reading and written again on saving. A
// Windows-1252 text turns UTF-8 once it holds a character that 1252 lacks.
#pragma once
#include <QByteArray>
#include <QString>

namespace rtf {

enum class TextEncoding { Cp1252, Utf8, Utf8WithMark };

// The text of the bytes and the encoding it was read in, by the system's
// rule (xtext::read_outside): a UTF-8 byte-order mark is dropped and
// decides nothing; the rest is UTF-8 when it is well-formed UTF-8 (plain
// ASCII included), else Windows-1252 (and saved so, without the mark).
QString DecodePlainText(const QByteArray& bytes, TextEncoding* encoding);
// The bytes of the text in the encoding, which becomes UTF-8 when the text
// holds a character that 1252 lacks.
QByteArray EncodePlainText(const QString& text, TextEncoding* encoding);
// True when every byte sequence is well-formed UTF-8 (no overlong forms,
// surrogates or values beyond U+10FFFF).
bool IsValidUtf8(const QByteArray& bytes);

}  // namespace rtf
