// Our own reader and writer of rich text (RTF) over a QTextDocument: the
// subset that word processors write for fonts, sizes, colours, alignment,
// indents, tabs and pictures. QtGui only, no widgets.
#pragma once
#include <QByteArray>
#include <QString>
#include <QTextFormat>

#include <string>

class QTextDocument;

namespace rtf {

// Properties the reader leaves on formats so that the writer can give
// back what it cannot show itself.
enum : int {
  // On an image format: the bytes of a whole group ("{\object ...}", or a
  // picture of a kind we cannot draw) written back unchanged.
  kOpaqueGroup = QTextFormat::UserProperty + 40,
  // On an image format: the picture's own bytes (PNG or JPEG) and its kind
  // ("png", "jpeg"), so that a saved picture is the one that was read.
  kPictureBytes = QTextFormat::UserProperty + 41,
  kPictureKind = QTextFormat::UserProperty + 42,
};

// Limits that keep hostile input bounded.
struct ReadLimits {
  int maxDepth = 256;         // deeper groups are read as skipped text
  size_t maxPictureBytes = 64u << 20;
};

// Reads RTF into the document (its old contents go). The text must start
// with "{\rtf" (leading white space allowed); false with *error otherwise.
// Anything after that reads without failing: unknown control words are
// ignored, destinations starting "\*" and the known invisible ones are
// skipped, unbalanced braces are tolerated, numbers are clamped to 32 bits
// and "\bin" never reads past the end.
bool ReadRtf(const QByteArray& bytes, QTextDocument* doc, std::string* error, const ReadLimits& limits = {});

// True when the bytes start like RTF ("{\rtf", leading white space allowed).
bool LooksLikeRtf(const QByteArray& bytes);

// Writes the document as RTF: code page 1252 text with "\u" for characters
// beyond it, one font and colour table, a paragraph per block.
QByteArray WriteRtf(const QTextDocument& doc);

// Twips per document unit: the document is laid out at 96 units per inch.
constexpr double kTwipsPerUnit = 15.0;

// Windows-1252 text: the byte for a character (false when 1252 lacks it)
// and the character for a byte (the five unassigned bytes map to the C1
// control of the same number, as the system converter does).
bool ToCp1252(char16_t c, unsigned char* byte);
char16_t FromCp1252(unsigned char byte);

}  // namespace rtf
