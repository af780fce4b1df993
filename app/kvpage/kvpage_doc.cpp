// kvpage's document commands: `new` writes a document of fresh pages,
// `info` prints what a document holds, `render` draws one of its pages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_codepage.h"
#include "gdi/gdi.h"
#include "model/doc_page.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

// Boxes stay silent: the command prints the reason itself; questions
// answer No.
int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

int DocUsage() {
  std::fprintf(stderr,
               "usage: kvpage new FILE.zdx [--pages N] [--title TEXT]\n"
               "       kvpage info FILE.zdx\n"
               "       kvpage render FILE.zdx PAGE OUT.png\n");
  return 2;
}

int New(int argc, char** argv) {
  std::string path = argv[2], title;
  long pages = 1;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      char* end = nullptr;
      pages = std::strtol(argv[++i], &end, 10);
      if (*end || pages < 1 || pages > kMaxPages) {
        std::fprintf(stderr, "kvpage: --pages takes a number from 1 to %d\n", kMaxPages);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else {
      return DocUsage();
    }
  }
  if (path.empty()) return DocUsage();
  CZdxDoc doc;
  doc.OnNewDocument();
  doc.Summary().SetString(PID_TITLE, fc::Utf8ToCp1252(title));
  for (long i = 0; i < pages; ++i) {
    int at = doc.AddPage(doc.NewPageEntry(), true);
    doc.ShowPage(at);
  }
  doc.ShowPage(0);
  if (!doc.DoSave(path, true)) {
    std::fprintf(stderr, "kvpage: %s\n", doc.LastError().c_str());
    return 1;
  }
  std::printf("wrote %s (%ld pages)\n", path.c_str(), pages);
  return 0;
}

bool Open(CZdxDoc& doc, const std::string& path) {
  if (doc.OnOpenDocument(path)) return true;
  std::string why = doc.LastError();
  if (why.empty()) why = path + ": not a Korvane document";
  std::fprintf(stderr, "kvpage: %s\n", why.c_str());
  return false;
}

int Info(const std::string& path) {
  CZdxDoc doc;
  if (!Open(doc, path)) return 1;
  const uint32_t f = doc.ProtectionFlags();
  std::printf("version %u\n", unsigned(doc.Version()));
  std::printf("protection %u (password %s, opens write-protected %s)\n", unsigned(f), (f & 1) ? "yes" : "no",
              (f & 2) ? "yes" : "no");
  std::printf("pages %d, active %d\n", doc.GetPageCount(), doc.SelectedTab() + 1);
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    const PAGEENTRY& e = doc.Entry(i);
    std::printf("  %d: stream \"Page %u\" name \"%s\"%s\n", i + 1, unsigned(e.stream),
                fc::Cp1252ToUtf8(e.name).c_str(), e.page ? " (loaded)" : "");
  }
  std::printf("object counter %d\nnext item %u\n", doc.ObjectCounter(), doc.NextItemNumber());
  CSummaryInfo& s = doc.Summary();
  static const struct {
    uint32_t id;
    const char* key;
  } kKeys[] = {{PID_TITLE, "Title"},       {PID_SUBJECT, "Subject"},      {PID_AUTHOR, "Author"},
               {PID_KEYWORDS, "Keywords"}, {PID_COMMENTS, "Comments"},    {PID_TEMPLATE, "Template"},
               {PID_LASTAUTHOR, "Last Saved By"}, {PID_REVNUMBER, "RevNum"}, {PID_APPNAME, "AppName"}};
  for (const auto& k : kKeys) std::printf("%s: %s\n", k.key, fc::Cp1252ToUtf8(s.GetString(k.id)).c_str());
  std::printf("EditTime: %s\n", s.GetEditTimeText().c_str());
  std::printf("CreateDate: %s\nLastSaveDate: %s\nLastPrintDate: %s\n", CSummaryInfo::DateText(s.Created()).c_str(),
              CSummaryInfo::DateText(s.LastSaved()).c_str(), CSummaryInfo::DateText(s.LastPrinted()).c_str());
  std::printf("# Pages: %s\n", s.GetNumPagesText().c_str());
  return 0;
}

int Render(const std::string& path, const char* number, const std::string& out) {
  char* end = nullptr;
  long n = std::strtol(number, &end, 10);
  if (*end || n < 1) return DocUsage();
  CZdxDoc doc;
  if (!Open(doc, path)) return 1;
  if (n > doc.GetPageCount()) {
    std::fprintf(stderr, "kvpage: %s has %d pages\n", path.c_str(), doc.GetPageCount());
    return 1;
  }
  if (!doc.ShowPage(int(n - 1))) {
    std::fprintf(stderr, "kvpage: %s\n", doc.LastError().c_str());
    return 1;
  }
  CDocPage* page = doc.GetCurrentPage();
  const GdiRectL p = page->PaperRect();
  const int margin = 40;  // 4 mm around the paper for its shadow
  const int dpi = 100;
  const int w = int((p.right - p.left + 2 * margin) / 254.0 * dpi);
  const int h = int((p.bottom - p.top + 2 * margin) / 254.0 * dpi);
  GdiImageDC img(w, h, dpi);
  img.SetMapMode(GDI_MM_LOMETRIC);
  img.SetWindowOrg(p.left - margin, p.bottom + margin);
  page->Draw(&img, false);
  if (!img.Save(out.c_str())) {
    std::fprintf(stderr, "kvpage: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("wrote %s\n", out.c_str());
  return 0;
}

}  // namespace

// -1 when the command is not one of these.
int KvpageDocCommand(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string cmd = argv[1];
  if (cmd != "new" && cmd != "info" && cmd != "render") return -1;
  x_message_box_set_handler(QuietBox);
  if (cmd == "new" && argc >= 3) return New(argc, argv);
  if (cmd == "info" && argc == 3 && *argv[2]) return Info(argv[2]);
  if (cmd == "render" && argc == 5 && *argv[2] && *argv[4]) return Render(argv[2], argv[3], argv[4]);
  return DocUsage();
}
