// Writing a QTextDocument as RTF: tables of fonts and colours first, then a
// paragraph per block with each run in a group of its own.
#include <QBuffer>
#include <QColor>
#include <QFontInfo>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <cmath>
#include <vector>

#include "rtf_codec.h"

namespace rtf {

namespace {

// Rounds to nearest instead of cutting off, so a length read from whole twips comes back as the
// same number. At the 15 twips per unit the tests use, 48 units give 720 and -24 give -360.
int Twips(double units) { return int(std::lround(units * kTwipsPerUnit)); }


// A face that a reader elsewhere can find: fontconfig's generic names
// ("Sans Serif", "Serif", "Monospace") stand for whatever is installed here,
// so the face they resolve to is written instead.
QString RealFamily(const QFont& font) {
  const QString family = font.family();
  static const char* const kGeneric[] = {"sans serif", "sans-serif", "sans", "serif", "monospace", "mono"};
  bool generic = family.isEmpty();
  // Whole names are compared, so a real face such as "DejaVu Sans" is kept.
  for (const char* g : kGeneric) generic |= family.compare(QLatin1String(g), Qt::CaseInsensitive) == 0;
  if (!generic) return family;
  const QString resolved = QFontInfo(font).family();
  return resolved.isEmpty() ? QStringLiteral("Times New Roman") : resolved;
}

QString FamilyOf(const QTextCharFormat& f, const QString& fallback) {
  const QStringList families = f.fontFamilies().toStringList();
  // Only the first family of the list is written. The fallback is returned as it is, because the
  // constructor has already resolved it.
  if (!families.isEmpty() && !families.first().isEmpty()) return RealFamily(QFont(families.first()));
  return fallback;
}

// Holds the state of one export. Writing the body fills the font and colour lists, and Run puts
// the tables made from them in front of it.
class Writer {
 public:
  explicit Writer(const QTextDocument& doc) : m_doc(doc) {
    m_defaultFamily = RealFamily(doc.defaultFont());
    // pointSizeF() is -1 for a font sized in pixels, hence the 12.
    m_defaultPoints = doc.defaultFont().pointSizeF() > 0 ? doc.defaultFont().pointSizeF() : 12;
  }
  QByteArray Run();

 private:
  int FontIndex(const QString& family) {
    const int at = int(m_fonts.indexOf(family));
    if (at >= 0) return at;
    m_fonts.append(family);
    return int(m_fonts.size() - 1);
  }
  // Numbers start at 1 because Run opens the colour table with an empty entry 0. The mask drops
  // the alpha byte, which the table cannot hold.
  int ColorIndex(const QColor& c) {
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    for (size_t k = 0; k < m_colors.size(); ++k)
      if (m_colors[k] == rgb) return int(k + 1);
    m_colors.push_back(rgb);
    return int(m_colors.size());
  }
  void Text(const QString& text, QByteArray* out);
  void Fragment(const QTextFragment& frag, QByteArray* out);
  void Image(const QTextImageFormat& f, QByteArray* out);
  void Paragraph(const QTextBlock& block, QByteArray* out);

  const QTextDocument& m_doc;
  QString m_defaultFamily;
  double m_defaultPoints = 12;
  // Positions in both lists are already written into the body as \f, \cf and \highlight numbers,
  // so entries may only be appended, never sorted or removed.
  QStringList m_fonts;
  std::vector<QRgb> m_colors;
};

void Writer::Text(const QString& text, QByteArray* out) {
  for (QChar qc : text) {
    const char16_t c = qc.unicode();
    unsigned char b = 0;
    if (c == '\\' || c == '{' || c == '}') {
      out->append('\\');
      out->append(char(c));
    } else if (c == '\t') {
      // The space ends the control word and is not text. Without it a following letter would join
      // the word.
      out->append("\\tab ");
    } else if (c == 0x2028 || c == '\n' || c == 0x000B) {
      out->append("\\line ");
    } else if (c == 0x00A0) {
      out->append("\\~");
    } else if (c == 0x1A) {
      // The substitute character stands for one that was lost on the way
      // in: it leaves as the '?' it is shown as, as from every other writer.
      out->append('?');
    } else if (c < 0x20) {
      // other control characters are not text
    } else if (c < 0x80) {
      out->append(char(c));
    } else if (ToCp1252(c, &b)) {
      out->append(QString::asprintf("\\'%02x", b).toLatin1());
    } else {
      out->append(QByteArray("\\u") + QByteArray::number(int(int16_t(c))) + "?");
    }
  }
}

// Tries three sources in order: a kept group copied out verbatim, the stored PNG or JPEG bytes,
// and last the document's image resource encoded as PNG. With none of them nothing is written.
void Writer::Image(const QTextImageFormat& f, QByteArray* out) {
  const QByteArray opaque = f.property(kOpaqueGroup).toByteArray();
  if (!opaque.isEmpty()) {
    out->append(opaque);
    return;
  }
  QByteArray bytes = f.property(kPictureBytes).toByteArray();
  QString kind = f.property(kPictureKind).toString();
  QImage image = m_doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
  if (bytes.isEmpty() || (kind != "png" && kind != "jpeg")) {
    if (image.isNull()) return;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    kind = "png";
  } else if (image.isNull()) {
    // The stored bytes are written unchanged; they are decoded here only to learn the pixel size.
    image.loadFromData(bytes);
  }
  // The goal size is the displayed size in twips, with one pixel taken as one unit if the format
  // sets none. \picw and \pich stay in pixels.
  const int w = Twips(f.width() > 0 ? f.width() : image.width());
  const int h = Twips(f.height() > 0 ? f.height() : image.height());
  out->append("{\\pict\\" + kind.toLatin1() + "blip\\picw" + QByteArray::number(image.width()) + "\\pich" +
              QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(w) + "\\pichgoal" +
              QByteArray::number(h) + "\n");
  const QByteArray hex = bytes.toHex();
  // Breaks the hex into lines of 64 bytes; 100 bytes make 200 digits, so lines of 128 and 72.
  for (qsizetype i = 0; i < hex.size(); i += 128) {
    out->append(hex.mid(i, 128));
    out->append('\n');
  }
  out->append("}");
}

// The closing brace of the run's group ends its formats, so only those switched on are written and
// no \b0 or \i0 is needed.
void Writer::Fragment(const QTextFragment& frag, QByteArray* out) {
  const QTextCharFormat f = frag.charFormat();
  if (f.isImageFormat()) {
    // One object character per picture; a fragment may hold several alike.
    for (int k = 0; k < frag.length(); ++k) Image(f.toImageFormat(), out);
    return;
  }
  out->append("{\\f" + QByteArray::number(FontIndex(FamilyOf(f, m_defaultFamily))));
  const double points = f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0 ? f.fontPointSize()
                                                                                          : m_defaultPoints;
  // \fs counts half points, so 10.5 points become 21.
  out->append("\\fs" + QByteArray::number(int(std::lround(points * 2))));
  if (f.fontWeight() >= QFont::DemiBold) out->append("\\b");
  if (f.fontItalic()) out->append("\\i");
  if (f.fontUnderline()) out->append("\\ul");
  if (f.fontStrikeOut()) out->append("\\strike");
  if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) out->append("\\super");
  if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) out->append("\\sub");
  if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
    out->append("\\cf" + QByteArray::number(ColorIndex(f.foreground().color())));
  if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
    out->append("\\highlight" + QByteArray::number(ColorIndex(f.background().color())));
  // Ends the last control word; without it the text "5" after \fs24 would read as \fs245.
  out->append(' ');
  Text(frag.text(), out);
  out->append('}');
}

// \pard clears what the previous paragraph set, so measures that round to zero can be left out.
void Writer::Paragraph(const QTextBlock& block, QByteArray* out) {
  const QTextBlockFormat f = block.blockFormat();
  out->append("\\pard");
  const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
  if (a & Qt::AlignHCenter) out->append("\\qc");
  else if (a & Qt::AlignRight) out->append("\\qr");
  else if (a & Qt::AlignJustify) out->append("\\qj");
  else out->append("\\ql");
  if (int v = Twips(f.leftMargin())) out->append("\\li" + QByteArray::number(v));
  if (int v = Twips(f.rightMargin())) out->append("\\ri" + QByteArray::number(v));
  if (int v = Twips(f.textIndent())) out->append("\\fi" + QByteArray::number(v));
  if (int v = Twips(f.topMargin())) out->append("\\sb" + QByteArray::number(v));
  if (int v = Twips(f.bottomMargin())) out->append("\\sa" + QByteArray::number(v));
  for (const QTextOption::Tab& t : f.tabPositions()) {
    // The kind of a tab has to stand before its \tx. A left tab is the default and has no word.
    if (t.type == QTextOption::RightTab) out->append("\\tqr");
    else if (t.type == QTextOption::CenterTab) out->append("\\tqc");
    else if (t.type == QTextOption::DelimiterTab) out->append("\\tqdec");
    out->append("\\tx" + QByteArray::number(Twips(t.position)));
  }
  out->append(' ');
  for (auto it = block.begin(); !it.atEnd(); ++it)
    if (it.fragment().isValid()) Fragment(it.fragment(), out);
}

// The body is built first because the font and colour tables, which must precede it, are complete
// only once every run has been written.
QByteArray Writer::Run() {
  QByteArray body;
  body.reserve(m_doc.characterCount() * 2 + 256);
  // Registers the default face before any run does, so that it gets number 0, the one \deff0
  // names.
  FontIndex(m_defaultFamily);
  for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
    Paragraph(b, &body);
    // \par separates paragraphs here; one after the last block would read back as an extra empty
    // paragraph.
    if (b.next().isValid()) body.append("\\par\n");
  }
  QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
  for (int k = 0; k < m_fonts.size(); ++k) {
    out.append("{\\f" + QByteArray::number(k) + "\\fnil\\fcharset0 ");
    Text(m_fonts[k], &out);
    out.append(";}");
  }
  out.append("}\n{\\colortbl;");
  for (QRgb c : m_colors)
    out.append("\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
               QByteArray::number(qBlue(c)) + ";");
  out.append("}\n\\viewkind4\n");
  out.append(body);
  out.append("\n}\n");
  return out;
}

}  // namespace

// Each call gets a new Writer, so no table entries carry over from another document. The Writer
// only refers to doc, which outlives it here.
QByteArray WriteRtf(const QTextDocument& doc) { return Writer(doc).Run(); }

}  // namespace rtf
