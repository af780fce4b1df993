// The text editor on a large rich text: opening it to the first paint of
// its view, and saving it.
//   rich_text_bench --make FILE [MB]   writes a rich text in the form a word
//                                      processor writes (fonts, colours, tabs)
//   rich_text_bench FILE                opens it to the first paint and saves it
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rich_doc.h"
#include "rich_frame.h"
#include "rich_view.h"
#include "rtf/rtf_codec.h"

namespace {

// Builds the whole text in memory, adding paragraphs until the target is reached, so the file ends
// up larger than asked by at most about one paragraph.
int Make(const char* path, double megabytes) {
  QByteArray out =
      "{\\rtf1\\ansi\\deff0\\adeflang1025\n{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New "
      "Roman};}{\\f1\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*\\falt Arial};}{\\f2\\fmodern\\fprq1\\fcharset0 "
      "Liberation Mono;}}\n{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green0\\blue255;"
      "\\red255\\green255\\blue0;}\n{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64}\\deftab709\n";
  const qsizetype target = qsizetype(megabytes * 1024 * 1024);
  for (int n = 0; out.size() < target; ++n) {
    out += "\\pard\\plain \\s0\\ql\\widctlpar\\hyphpar0\\ltrpar\\cf0\\f0\\fs24\\lang1033\\kerning1";
    // Paragraphs 1, 6, 11 get tab stops and 3, 10, 17 are centred; paragraph 31 is the first to
    // have both.
    if (n % 5 == 1) out += "\\tx1701\\tqr\\tx5103";
    if (n % 7 == 3) out += "\\qc";
    out += "{\\rtlch \\ltrch\\loch Paragraph " + QByteArray::number(n) + " with }";
    out += "{\\b\\rtlch\\ab \\ltrch\\loch bold}{\\rtlch \\ltrch\\loch , }";
    // Cycles through colour entries 2, 3 and 4: red, blue, yellow. Entry 0 is the empty one before
    // the table's first semicolon, and entry 1 is black.
    out += "{\\cf" + QByteArray::number(2 + n % 3) + "\\rtlch \\ltrch\\loch coloured}";
    out += "{\\rtlch \\ltrch\\loch\\f1\\fs20  words\\tab and a tab, caf\\u233\\'e9 \\u8364\\'80 and more plain "
           "text to fill the line out to a usual length.}\n\\par ";
  }
  // Closes the group opened by {\rtf1.
  out += "}\n";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before QApplication exists, so making a file needs no display.
  if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) return Make(argv[2], argc > 3 ? std::atof(argv[3]) : 5.0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: rich_text_bench [--make] FILE [MB]\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string path = argv[1];
  QElapsedTimer t;
  {
    // The reader alone, into a document without a view.
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = f.readAll();
    // Started after readAll, so the reader's figure leaves out the disk. The enclosing block frees
    // this document and the bytes before the editor is timed.
    t.start();
    QTextDocument alone;
    std::string error;
    rtf::ReadRtf(bytes, &alone, &error);
    std::printf("reader alone        %9.1f ms\n", t.nsecsElapsed() / 1e6);
    t.restart();
    const QByteArray out = rtf::WriteRtf(alone);
    std::printf("writer alone        %9.1f ms (%lld bytes)\n", t.nsecsElapsed() / 1e6, (long long)out.size());
  }
  // Unlike the reader's figure, this one covers OpenDocumentFile as a whole, the frame's resize
  // and the first paint.
  t.start();
  CRichDoc* doc = CRichDocList::Get().OpenDocumentFile(path.c_str(), true);
  if (!doc) return 1;
  doc->GetFrame()->resize(1000, 800);
  // Handles the events pending after the resize, so that the grab paints the view at its new size.
  QApplication::processEvents();
  doc->GetView()->viewport()->grab();  // the first paint
  const double open = t.nsecsElapsed() / 1e6;
  // Saving goes to a second file beside the input, which keeps the input unchanged for the next
  // run; the copy is removed below.
  const std::string saved = path + ".saved.rtf";
  t.restart();
  const bool ok = doc->OnSaveDocument(saved);
  const double save = t.nsecsElapsed() / 1e6;
  std::printf("open to first paint %9.1f ms\nsave                %9.1f ms (%s)\ncharacters          %9d\n", open, save,
              ok ? "ok" : "failed", doc->Document()->characterCount());
  QFile::remove(QString::fromStdString(saved));
  // Comes after the last use of doc, whose character count is printed above, and while the
  // QApplication still exists.
  CRichDocList::Get().CloseAll();
  return ok ? 0 : 1;
}
