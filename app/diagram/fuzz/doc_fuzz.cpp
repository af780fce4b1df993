// Fuzz target: opening a document from arbitrary bytes, then loading and
// saving every page. Nothing may crash, hang or leak; refusals are fine.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/doc_page.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {
int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }
void QuietLog(int, const char*, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    x_message_box_set_handler(QuietBox);
    x_log_set_handler(QuietLog);
    char tmpl[] = "/tmp/kvdocfuzzXXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  const std::string path = dir + "/in.zdx", out = dir + "/out.zdx";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    CZdxDoc doc;
    if (doc.OnOpenDocument(path)) {
      for (int i = 0; i < doc.GetPageCount(); ++i) doc.LoadPage(i);
      doc.DoSave(out, false);
    }
  }
  unlink(path.c_str());
  unlink(out.c_str());
  return 0;
}
