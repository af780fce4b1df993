// Plain-text encodings of the editor (see the header).
#include "text_encoding.h"

#include <string_view>

#include "rtf_codec.h"
#include "xlib/x_crossing.h"

namespace rtf {

namespace {
bool IsAscii(const QByteArray& bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

bool IsValidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    char32_t value = 0, least = 0;
    if ((c & 0xE0) == 0xC0) len = 2, value = c & 0x1F, least = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, value = c & 0x0F, least = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, value = c & 0x07, least = 0x10000;
    else return false;
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      value = value << 6 | (p[i + k] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

QString DecodePlainText(const QByteArray& bytes, TextEncoding* encoding) {
  // The system's one rule for texts of unrecorded code page, as the
  // interpreter reads script files: a byte-order mark is skipped and decides
  // nothing.
  const xtext::Outside o = xtext::read_outside(std::string_view(bytes.constData(), size_t(bytes.size())));
  const QByteArray rest = bytes.mid(qsizetype(o.mark));
  // ASCII reads alike either way; kept as UTF-8, the system's, it stays so
  // when a character beyond ASCII is typed.
  if (o.utf8 || IsAscii(rest)) {
    *encoding = o.mark ? TextEncoding::Utf8WithMark : TextEncoding::Utf8;
    return QString::fromUtf8(rest);
  }
  *encoding = TextEncoding::Cp1252;
  QString out;
  out.reserve(rest.size());
  for (char c : rest) out.append(QChar(FromCp1252(static_cast<unsigned char>(c))));
  return out;
}

QByteArray EncodePlainText(const QString& text, TextEncoding* encoding) {
  if (*encoding == TextEncoding::Cp1252) {
    QByteArray out;
    out.reserve(text.size());
    unsigned char b = 0;
    for (QChar c : text) {
      if (!ToCp1252(c.unicode(), &b)) {
        *encoding = TextEncoding::Utf8;
        return text.toUtf8();
      }
      out.append(static_cast<char>(b));
    }
    return out;
  }
  if (*encoding == TextEncoding::Utf8WithMark) return "\xEF\xBB\xBF" + text.toUtf8();
  return text.toUtf8();
}

}  // namespace rtf
