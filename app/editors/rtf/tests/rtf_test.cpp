// The rich-text reader and writer: snippets and the formats they give, our
// output read back equal, fixtures in the forms word processors and pandoc
// write, opaque objects kept byte for byte, hostile input bounded.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cstdlib>

#include "rtf_codec.h"
#include "text_encoding.h"

namespace {

QGuiApplication* App() {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "rtf_tests";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  return app;
}

QString AlignName(Qt::Alignment a) {
  if (a & Qt::AlignHCenter) return "c";
  if (a & Qt::AlignRight) return "r";
  if (a & Qt::AlignJustify) return "j";
  return "l";
}

// One line per paragraph: "[align li ri fi tabs] " then each run as
// "<face size flags colour|text>".
QString Describe(const QTextDocument& doc) {
  QString out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextBlockFormat bf = b.blockFormat();
    out += QString("[%1 %2 %3 %4").arg(AlignName(bf.alignment())).arg(qRound(bf.leftMargin() * 15))
               .arg(qRound(bf.rightMargin() * 15)).arg(qRound(bf.textIndent() * 15));
    for (const QTextOption::Tab& t : bf.tabPositions())
      out += QString(" t%1%2").arg(t.type == QTextOption::RightTab ? "r" : "").arg(qRound(t.position * 15));
    out += "]";
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QTextCharFormat cf = f.charFormat();
      if (cf.isImageFormat()) {
        out += QString("<img %1x%2>").arg(qRound(cf.toImageFormat().width())).arg(qRound(cf.toImageFormat().height()));
        continue;
      }
      QString flags;
      if (cf.fontWeight() >= QFont::Bold) flags += "b";
      if (cf.fontItalic()) flags += "i";
      if (cf.fontUnderline()) flags += "u";
      if (cf.fontStrikeOut()) flags += "s";
      QString colour;
      if (cf.hasProperty(QTextFormat::ForegroundBrush)) colour += " fg" + cf.foreground().color().name();
      if (cf.hasProperty(QTextFormat::BackgroundBrush)) colour += " bg" + cf.background().color().name();
      const QStringList fam = cf.fontFamilies().toStringList();
      out += QString("<%1 %2%3%4%5|%6>")
                 .arg(fam.value(0))
                 .arg(cf.fontPointSize())
                 .arg(flags.isEmpty() ? "" : " ")
                 .arg(flags)
                 .arg(colour)
                 .arg(f.text());
    }
    out += "\n";
  }
  return out;
}

QString Read(const QByteArray& rtf) {
  App();
  QTextDocument doc;
  std::string error;
  EXPECT_TRUE(rtf::ReadRtf(rtf, &doc, &error)) << error;
  return Describe(doc);
}

QByteArray FileBytes(const QString& name) {
  QFile f(QString(RTF_FIXTURES) + "/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return f.readAll();
}

TEST(RtfReader, SnippetsGiveTheirFormats) {
  const struct {
    const char* rtf;
    std::string expected;
  } cases[] = {
      {R"({\rtf1 plain})", "[l 0 0 0]< 12|plain>\n"},
      {R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}\f1\fs20 x})", "[l 0 0 0]<Courier New 10|x>\n"},
      {R"({\rtf1\b bold\b0  no\i it\i0\ul u\ulnone\strike s})",
       "[l 0 0 0]< 12 b|bold>< 12| no>< 12 i|it>< 12 u|u>< 12 s|s>\n"},
      {R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf1 red\cf2\highlight1 blue})",
       "[l 0 0 0]< 12 fg#ff0000|red>< 12 fg#0000ff bg#ff0000|blue>\n"},
      {R"({\rtf1\qc c\par\pard\qr r\par\pard\qj j\par\pard\ql l})",
       "[c 0 0 0]< 12|c>\n[r 0 0 0]< 12|r>\n[j 0 0 0]< 12|j>\n[l 0 0 0]< 12|l>\n"},
      {R"({\rtf1\li720\ri360\fi-360\tx1440\tqr\tx2880 a\tab b})", "[l 720 360 -360 t1440 tr2880]< 12|a\tb>\n"},
      // Groups restore character formats; \plain resets them.
      {R"({\rtf1 a{\b b{\i c}d}e\b f\plain g})", "[l 0 0 0]< 12|a>< 12 b|b>< 12 bi|c>< 12 b|d>< 12|e>< 12 b|f>< 12|g>\n"},
      // \u with its fallback characters skipped, \uc changing how many.
      {R"({\rtf1 caf\u233?\uc2\u8364\'80\'80!\uc0\u916 x})", QString::fromUtf8("[l 0 0 0]< 12|café€!Δx>\n").toStdString()},
      // Code page 1252 bytes and escaped symbols.
      {R"({\rtf1\ansi\ansicpg1252 \'80\'e9 \{\}\\ \~\emdash\bullet})",
       QString::fromUtf8("[l 0 0 0]< 12|€é {}\\ \u00a0—•>\n").toStdString()},
      // Ignorable and invisible destinations vanish; a field keeps its result.
      {R"({\rtf1{\*\unknown hidden}{\info{\title T}}{\stylesheet{\s0 Normal;}}{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}} end})",
       "[l 0 0 0]< 12|link end>\n"},
      {R"({\rtf1 one\line two\tab three})", QString::fromUtf8("[l 0 0 0]< 12|one\u2028two\tthree>\n").toStdString()},
      // Paragraph properties end with their group.
      {R"({\rtf1{\qc a\par}b})", "[c 0 0 0]< 12|a>\n[l 0 0 0]< 12|b>\n"},
      // Stray braces and a missing end are tolerated.
      {R"({\rtf1 a}}b{)", "[l 0 0 0]< 12|a>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.rtf).toStdString(), c.expected) << c.rtf;
}

TEST(RtfReader, RefusesWhatIsNotRtf) {
  App();
  QTextDocument doc;
  std::string error;
  EXPECT_FALSE(rtf::ReadRtf("MZ\x90\x00", &doc, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(rtf::ReadRtf("", &doc, &error));
  EXPECT_TRUE(rtf::ReadRtf(" \r\n{\\rtf1 x}", &doc, &error));
}

TEST(RtfReader, HostileInputIsBounded) {
  App();
  // Deep nesting, a huge \bin length, numbers beyond 32 bits, negative sizes.
  QByteArray deep = "{\\rtf1 a";
  deep += QByteArray(200000, '{');
  deep += "hidden";
  deep += QByteArray(200000, '}');
  deep += "b\\bin99999999999";
  QTextDocument doc;
  std::string error;
  ASSERT_TRUE(rtf::ReadRtf(deep, &doc, &error));
  EXPECT_TRUE(doc.toPlainText().startsWith("a")) << doc.toPlainText().left(20).toStdString();
  EXPECT_EQ(Read("{\\rtf1\\fs-40 x\\fs99999999999 y\\f-3 z\\cf99 w}").toStdString(),
            "[l 0 0 0]< 12|x>< 1638|yzw>\n");
}

TEST(RtfFixtures, LibreOfficeFormats) {
  const QString d = Read(FileBytes("libreoffice_formats.rtf"));
  const QStringList lines = d.split('\n');
  ASSERT_GE(lines.size(), 8) << d.toStdString();
  EXPECT_EQ(lines[0], "[l 0 0 0]<Liberation Serif 12|Plain first line>");
  EXPECT_EQ(lines[1], "[l 0 0 0]<Liberation Serif 12 b|Bold><Liberation Serif 12| and ><Liberation Serif 12 i|italic>"
                      "<Liberation Serif 12| and ><Liberation Serif 12 u|underlined><Liberation Serif 12| and >"
                      "<Liberation Serif 12 s|struck>");
  EXPECT_EQ(lines[2], "[c 0 0 0]<Liberation Serif 12 fg#ff0000|Red centred>");
  EXPECT_EQ(lines[3], "[r 0 0 0]<Arial 18|Arial 18 right>");
  EXPECT_EQ(lines[4], "[j 1134 567 -567]<Liberation Serif 12|Indented justified paragraph with a hanging first line>");
  EXPECT_EQ(lines[5], "[l 0 0 0 t1701 tr5103]<Liberation Serif 12|a\tb\tc>");
  EXPECT_EQ(lines[6].toStdString(), "[l 0 0 0]<Liberation Serif 12 bg#ffff00|Marked><Liberation Serif 12| café € Δ>");
  EXPECT_EQ(lines[7].toStdString(), "[l 0 0 0]<Liberation Mono 10|Mono><Liberation Serif 12| line one\u2028line two>");
}

TEST(RtfFixtures, PandocForm) {
  const QString d = Read(FileBytes("pandoc_simple.rtf"));
  EXPECT_EQ(d.toStdString(), QString::fromUtf8("[l 0 0 0]<Helvetica 12|Hello ><Helvetica 12 b|bold><Helvetica 12| and >"
                                               "<Helvetica 12 i|italic><Helvetica 12| and ><Courier 12|code><Helvetica 12|.>\n"
                                               "[l 360 0 -360 t360]<Helvetica 12|•\titem —dash>\n[l 0 0 0]\n")
                                 .toStdString());
}

// Our output reads back to the same description, and writing that again
// gives the same bytes.
TEST(RtfWriter, RoundTripsFixtures) {
  for (const char* name : {"libreoffice_formats.rtf", "libreoffice_picture.rtf", "pandoc_simple.rtf"}) {
    App();
    QTextDocument doc;
    std::string error;
    ASSERT_TRUE(rtf::ReadRtf(FileBytes(name), &doc, &error));
    const QByteArray once = rtf::WriteRtf(doc);
    QTextDocument again;
    ASSERT_TRUE(rtf::ReadRtf(once, &again, &error));
    EXPECT_EQ(Describe(again).toStdString(), Describe(doc).toStdString()) << name;
    EXPECT_EQ(rtf::WriteRtf(again), once) << name;
  }
}

TEST(RtfWriter, EscapesAndCodePages) {
  App();
  QTextDocument doc;
  doc.setPlainText(QString::fromUtf8("a{b}\\c\té€Δ\U0001F600"));
  const QByteArray out = rtf::WriteRtf(doc);
  EXPECT_TRUE(out.startsWith("{\\rtf1\\ansi\\ansicpg1252")) << out.toStdString();
  EXPECT_TRUE(out.contains("a\\{b\\}\\\\c\\tab \\'e9\\'80\\u916?\\u-10179?\\u-8704?")) << out.toStdString();
  QTextDocument back;
  std::string error;
  ASSERT_TRUE(rtf::ReadRtf(out, &back, &error));
  EXPECT_EQ(back.toPlainText(), doc.toPlainText());
}

TEST(RtfPictures, PicturesAndOpaqueObjects) {
  App();
  const QByteArray source = FileBytes("libreoffice_picture.rtf");
  QTextDocument doc;
  std::string error;
  ASSERT_TRUE(rtf::ReadRtf(source, &doc, &error));
  // The PNG is drawn at its goal size (30 x 15 twips = 2 x 1 units), the
  // fallback metafile copy is not read, the object and the EMF stay opaque.
  EXPECT_EQ(Describe(doc).toStdString(),
            "[l 0 0 0]<Liberation Serif 12|Before ><img 2x1><Liberation Serif 12| after>\n"
            "[l 0 0 0]<img 96x48><Liberation Serif 12| tail>\n"
            "[l 0 0 0]<img 20x20>\n[l 0 0 0]\n");
  const QByteArray out = rtf::WriteRtf(doc);
  const qsizetype objAt = source.indexOf("{\\object");
  const qsizetype objEnd = source.indexOf(" tail") ;
  const QByteArray object = source.mid(objAt, objEnd - objAt);
  EXPECT_TRUE(out.contains(object)) << out.toStdString();
  const QByteArray emf = source.mid(source.indexOf("{\\pict\\emfblip"), source.indexOf("\n\\par }") - source.indexOf("{\\pict\\emfblip"));
  EXPECT_TRUE(out.contains(emf)) << emf.toStdString();
  // The PNG goes back as its own bytes.
  QTextDocument back;
  ASSERT_TRUE(rtf::ReadRtf(out, &back, &error));
  bool found = false;
  for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat() || f.hasProperty(rtf::kOpaqueGroup)) continue;
      const QImage img = back.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>();
      ASSERT_EQ(img.size(), QSize(2, 1));
      EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
      found = true;
    }
  EXPECT_TRUE(found);
}

// Objects the reader keeps go back so that they read the same: one at the
// depth limit after a skipped group, objects and pictures cut off by the end
// of the input, a backslash left at the very end.
TEST(RtfWriter, KeptObjectsReadBackTheSame) {
  App();
  const QByteArray atLimit = "{\\rtf{}" + QByteArray(256, '{') + "}\\object";
  const QByteArray cases[] = {atLimit, "{\\rtf1 a{\\object{\\*\\objdata 0102", "{\\rtf1 a{\\object\\",
                              "{\\rtf1 a{\\pict\\wmetafile8 0102", "{\\rtf1 a{\\object{\\result{\\pict\\emfblip 01",
                              "{\\rtf1 a{\\*\\{\\pict\\wmetafile8 01}b}", "{\\rtf1 a{\\*x\\pict\\wmetafile8 01}b}"};
  for (const QByteArray& rtf : cases) {
    QTextDocument doc, again;
    std::string error;
    ASSERT_TRUE(rtf::ReadRtf(rtf, &doc, &error));
    // Text after the kept group must not end up inside it.
    QTextCursor end(&doc);
    end.movePosition(QTextCursor::End);
    end.insertText(" end");
    const QByteArray written = rtf::WriteRtf(doc);
    ASSERT_TRUE(rtf::ReadRtf(written, &again, &error));
    EXPECT_EQ(again.toPlainText(), doc.toPlainText()) << rtf.right(40).toStdString() << "\n" << written.toStdString();
  }
  // An object word after a group that was skipped is no destination, as
  // after any group below the limit.
  QTextDocument doc;
  std::string error;
  ASSERT_TRUE(rtf::ReadRtf(atLimit, &doc, &error));
  EXPECT_EQ(doc.toPlainText(), "");
  ASSERT_TRUE(rtf::ReadRtf("{\\rtf1 a{\\object\\", &doc, &error));
  EXPECT_EQ(doc.toPlainText(), QString("a") + QChar(0xFFFC));
}

// Outside readers where installed: pandoc reads our output to the same text.
TEST(RtfWriter, PandocReadsOurOutput) {
  const QString pandoc = QStandardPaths::findExecutable("pandoc");
  if (pandoc.isEmpty()) GTEST_SKIP() << "pandoc is not installed";
  App();
  QTextDocument doc;
  std::string error;
  ASSERT_TRUE(rtf::ReadRtf(FileBytes("libreoffice_formats.rtf"), &doc, &error));
  QProcess p;
  p.start(pandoc, {"-f", "rtf", "-t", "plain", "--wrap=none"});
  p.write(rtf::WriteRtf(doc));
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Indented justified paragraph")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("café € Δ"))) << text.toStdString();
}

TEST(PlainText, EncodingRules) {
  const struct {
    QByteArray bytes;
    rtf::TextEncoding encoding;
    const char* utf8;
  } cases[] = {
      {"plain ascii", rtf::TextEncoding::Utf8, "plain ascii"},
      {"caf\xc3\xa9", rtf::TextEncoding::Utf8, "café"},
      {"caf\xe9 \x80", rtf::TextEncoding::Cp1252, "café €"},
      {"\xef\xbb\xbfx \xc2\xb0""C", rtf::TextEncoding::Utf8WithMark, "x °C"},  // the mark is written again
      {"\xc0\xaf", rtf::TextEncoding::Cp1252, "À¯"},        // overlong: not UTF-8
      {"\xed\xa0\x80", rtf::TextEncoding::Cp1252, "í\xc2\xa0€"},  // a surrogate: not UTF-8
      {"\x81\x8d", rtf::TextEncoding::Cp1252, "\xc2\x81\xc2\x8d"},
  };
  for (const auto& c : cases) {
    rtf::TextEncoding e = rtf::TextEncoding::Utf8;
    const QString text = rtf::DecodePlainText(c.bytes, &e);
    EXPECT_EQ(e, c.encoding) << c.bytes.toStdString();
    EXPECT_EQ(text.toStdString(), std::string(c.utf8)) << c.bytes.toStdString();
    EXPECT_EQ(rtf::EncodePlainText(text, &e), c.bytes) << c.bytes.toStdString();
  }
  // A mark before bytes that are not UTF-8 decides nothing, and is no text:
  // the file is Windows-1252 (as the interpreter runs it), saved so.
  rtf::TextEncoding marked = rtf::TextEncoding::Utf8;
  EXPECT_EQ(rtf::DecodePlainText("\xef\xbb\xbf\xb0", &marked).toStdString(), "°");
  EXPECT_EQ(marked, rtf::TextEncoding::Cp1252);
  EXPECT_EQ(rtf::EncodePlainText(QString::fromUtf8("°"), &marked), QByteArray("\xb0"));
  // A 1252 text that gains a character 1252 lacks is saved as UTF-8; an
  // ASCII file that gains one stays UTF-8.
  rtf::TextEncoding ascii = rtf::TextEncoding::Cp1252;
  rtf::DecodePlainText("ascii", &ascii);
  EXPECT_EQ(rtf::EncodePlainText(QString::fromUtf8("ascii ä"), &ascii), QByteArray("ascii \xc3\xa4"));
  rtf::TextEncoding e = rtf::TextEncoding::Cp1252;
  EXPECT_EQ(rtf::EncodePlainText(QString::fromUtf8("é"), &e), QByteArray("\xe9"));
  EXPECT_EQ(e, rtf::TextEncoding::Cp1252);
  EXPECT_EQ(rtf::EncodePlainText(QString::fromUtf8("éΔ"), &e), QByteArray("\xc3\xa9\xce\x94"));
  EXPECT_EQ(e, rtf::TextEncoding::Utf8);
}

}  // namespace
