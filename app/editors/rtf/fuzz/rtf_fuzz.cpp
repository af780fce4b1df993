// Fuzz target of the rich-text reader: any bytes read without a crash or a
// hang, and what was read writes and reads back.
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "rtf_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "rtf_fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QTextDocument doc;
  std::string error;
  if (!rtf::ReadRtf(bytes, &doc, &error)) return 0;
  const QByteArray written = rtf::WriteRtf(doc);
  QTextDocument again;
  if (!rtf::ReadRtf(written, &again, &error)) __builtin_trap();
  // Our own output reads back to the same text.
  if (again.toPlainText() != doc.toPlainText()) {
    std::fprintf(stderr, "read:  %s\nagain: %s\nwritten: %s\n", doc.toPlainText().toUtf8().toHex(' ').constData(),
                 again.toPlainText().toUtf8().toHex(' ').constData(), written.constData());
    __builtin_trap();
  }
  return 0;
}
