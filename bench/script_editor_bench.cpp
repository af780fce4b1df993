// Script editor timings on a large script: opening it to the first paint
// (read, convert, lexer on the visible part, paint), beside QScintilla's
// setText of the same text without a lexer and its paint in the same run;
// folding all, before the text has been styled (the whole text is lexed
// first) and after; styling in idle time after opening; saving it.
//   script_editor_bench [--mb N] [--file PATH]
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "editors/sci_editor.h"

namespace {

// A Quillet script of about `bytes` bytes: functions with loops, comments,
// strings and numbers.
std::string make_script(size_t bytes) {
  std::string s;
  s.reserve(bytes + 200);
  for (int f = 0; s.size() < bytes; ++f) {
    s += "// function " + std::to_string(f) + ": sums the squares\n";
    s += "def F" + std::to_string(f) + "(n) {\n  total = 0.5e-3\n  for (i in 1:n) {\n";
    s += "    if (i > 10) { break }\n    total = total + i * i  // square\n  }\n";
    s += "  print \"total\", total\n  return total\n}\n\n";
  }
  return s;
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  size_t mb = 10;
  std::string file = "/tmp/kv_script_bench.vn";
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--mb")) mb = size_t(std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--file")) file = argv[i + 1];
  }
  const std::string text = make_script(mb << 20);
  std::ofstream(file, std::ios::binary) << text;
  QElapsedTimer t;
  // The peer: QScintilla without a lexer, setText and paint.
  {
    QsciScintilla plain;
    plain.resize(900, 700);
    plain.show();
    QApplication::processEvents();
    t.start();
    plain.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    QImage shot = plain.grab().toImage();
    std::printf("plain setText + paint   %8.1f ms\n", ms(t));
  }
  CSciEditor e;
  e.SetupMargins();
  e.SetupLexer();
  e.resize(900, 700);
  e.show();
  QApplication::processEvents();
  std::string error;
  t.start();
  if (!e.LoadText(file, &error)) {
    std::fprintf(stderr, "load failed: %s\n", error.c_str());
    return 1;
  }
  const double loaded = ms(t);
  QImage shot = e.grab().toImage();
  std::printf("open to first paint     %8.1f ms (%d pieces; read %.1f ms)\n", ms(t), e.LastLoadPieces(), loaded);
  t.start();
  e.SetAllFolds(false);
  QImage folded = e.grab().toImage();
  std::printf("fold all (not styled)   %8.1f ms\n", ms(t));
  e.SetAllFolds(true);
  QApplication::processEvents();
  // Once the text has been styled (as idle time does after opening), fold
  // all only hides lines.
  t.start();
  e.SetAllFolds(false);
  folded = e.grab().toImage();
  std::printf("fold all (styled)       %8.1f ms\n", ms(t));
  // Styling in idle time: how long a freshly opened text takes to be styled
  // whole while the event loop runs.
  {
    CSciEditor idle;
    idle.SetupMargins();
    idle.SetupLexer();
    idle.resize(900, 700);
    idle.show();
    QApplication::processEvents();
    if (!idle.LoadText(file, &error)) return 1;
    QImage first = idle.grab().toImage();
    const long length = idle.Send(QsciScintillaBase::SCI_GETLENGTH);
    t.start();
    while (idle.Send(QsciScintillaBase::SCI_GETENDSTYLED) < length && t.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("styled in idle time     %8.1f ms\n", ms(t));
  }
  t.start();
  int bad = 0;
  if (!e.SaveText(file + ".out", &error, &bad)) {
    std::fprintf(stderr, "save failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("save                    %8.1f ms\n", ms(t));
  std::remove((file + ".out").c_str());
  std::remove(file.c_str());
  return 0;
}
