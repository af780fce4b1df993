// kvpage's document commands: `new` writes a document of fresh pages,
// `info` prints what a document holds, `render` draws one of its pages.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvpage_errors.h"
#include "blocks/picture_block.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_codepage.h"
#include "gdi/gdi.h"
#include "model/doc_page.h"
#include "zd_doc/summary_info.h"
#include "storage/cfb.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_regular.h"
#include "xlib/x_text.h"
#include "xlib/x_reason.h"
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
  // The summary keeps its texts as Windows-1252 in the file: a character it
  // lacks is stored as "?", which the user learns before the file exists.
  bool lossy = false;
  const std::string stored = fc::Utf8ToCp1252(title, &lossy);
  if (lossy)
    std::fprintf(stderr, "kvpage: the title holds characters a document cannot hold; it is stored as \"%s\"\n",
                 fc::Cp1252ToUtf8(stored).c_str());
  doc.Summary().SetString(PID_TITLE, title);  // UTF-8, as the summary keeps its texts
  for (long i = 0; i < pages; ++i) {
    int at = doc.AddPage(doc.NewPageEntry(), true);
    doc.ShowPage(at);
  }
  doc.ShowPage(0);
  if (!doc.DoSave(path, true)) {
    std::fprintf(stderr, "kvpage: %s\n", doc.LastError().c_str());
    return 1;
  }
  std::printf("wrote %s (%ld page%s)\n", path.c_str(), pages, pages == 1 ? "" : "s");
  return 0;
}

// The streams of a compound file (storage paths joined by "/") whose bytes
// cannot be read whole: sectors outside a file cut short, broken chains.
// Only the active page is read when a document opens, so this is what
// finds the damage in the others.
void CollectDamaged(const stg::StoragePtr& storage, const std::string& prefix, std::vector<std::string>* damaged) {
  std::vector<stg::StatStg> elements;
  if (!stg::succeeded(storage->enum_elements(&elements))) {
    damaged->push_back(prefix.empty() ? "(root)" : prefix);
    return;
  }
  for (const stg::StatStg& e : elements) {
    const std::string name = prefix.empty() ? e.name : prefix + "/" + e.name;
    if (e.type == stg::STGTY_STORAGE) {
      stg::StoragePtr sub;
      if (!stg::succeeded(storage->open_storage(e.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &sub)))
        damaged->push_back(name);
      else
        CollectDamaged(sub, name, damaged);
      continue;
    }
    stg::StreamPtr stream;
    if (!stg::succeeded(storage->open_stream(e.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream))) {
      damaged->push_back(name);
      continue;
    }
    std::vector<char> buf(size_t(1) << 16);
    uint64_t total = 0;
    for (;;) {
      uint32_t got = 0;
      if (!stg::succeeded(stream->read(buf.data(), uint32_t(buf.size()), &got))) break;
      total += got;
      if (got < buf.size()) break;
    }
    if (total != e.size) damaged->push_back(name);
  }
}

// The document says why a name does not open (missing, a folder or FIFO,
// refused at once rather than waited on; no document; damaged) in the
// words every other way in uses.
bool Open(CZdxDoc& doc, const std::string& path) {
  if (doc.OnOpenDocument(path)) return true;
  std::string why = doc.LastError();
  if (why.empty()) why = path + ": not a Korvane document";
  std::fprintf(stderr, "kvpage: %s\n", why.c_str());
  return false;
}

// While `info` checks a document, the page model's own reports of the
// damage it meets (a page that does not read, a damaged named map, the
// summary information) are left out: `info` names every damaged part
// itself, in one line. Everything else passes on.
x_log_handler g_outerLog = nullptr;
void InfoLog(int kind, const char* source, const char* text) {
  const std::string from = source ? source : "";
  if ((kind == X_REPORT_ERROR && (from == "IO-Error" || from == "Map")) ||
      (kind == X_REPORT_WARNING && from == "Open"))
    return;
  if (g_outerLog) g_outerLog(kind, source, text);
}

int Info(const std::string& path) {
  g_outerLog = x_log_set_handler(InfoLog);
  struct PutBack {
    ~PutBack() { x_log_set_handler(g_outerLog); }
  } putBack;
  CZdxDoc doc;
  if (!Open(doc, path)) return 1;
  stg::StoragePtr root;
  std::vector<std::string> damaged;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root))) damaged.push_back("(root)");
  else CollectDamaged(root, "", &damaged);
  // The summary is named as such below, not by its stream.
  damaged.erase(std::remove(damaged.begin(), damaged.end(), std::string(kSummaryStreamName)), damaged.end());
  // Every page is read: a page whose records do not read is damage though
  // the file holds its stream whole, and reading it reads the named maps
  // and kept pictures of its objects.
  // The listing tells which pages the open loaded, as before the check.
  std::vector<bool> loadedAtOpen;
  for (int i = 0; i < doc.GetPageCount(); ++i) loadedAtOpen.push_back(doc.Entry(i).page != nullptr);
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    if (doc.LoadPage(i)) continue;
    const std::string stream = "Page " + std::to_string(unsigned(doc.Entry(i).stream));
    if (std::find(damaged.begin(), damaged.end(), stream) == damaged.end()) damaged.push_back(stream);
  }
  // Read here: a dataset whose stream ends before its points do.
  for (const std::string& s : doc.DamagedStreamsRead())
    if (std::find(damaged.begin(), damaged.end(), s) == damaged.end()) damaged.push_back(s);
  // A kept picture whose bytes do not make a picture is damage too, though
  // its stream reads whole.
  CollectDamagedPictures(doc, &damaged);
  // A stream a dataset names that the file lacks: its points are gone, or
  // the name is damaged (the stream it meant may be in the file still).
  const std::vector<std::string>& missing = doc.MissingStreamsRead();
  // Pages naming the same points (one page's stream a copy of another's),
  // as the open said it; and the streams no page names, now that every
  // page is read.
  std::vector<std::string> more = doc.SharedStreamsSaid();
  const std::vector<std::string> unnamed = doc.StreamsNamedByNothing();
  const bool damage = !damaged.empty() || !missing.empty() || doc.SummaryDamaged() || !more.empty();
  if (!unnamed.empty()) more.push_back(UnnamedStreamsText(unnamed));
  if (damage) return ReportDamaged(path, damaged, doc.SummaryDamaged(), missing, more);
  const uint32_t f = doc.ProtectionFlags();
  std::printf("version %u\n", unsigned(doc.Version()));
  std::printf("protection %u (password %s, opens write-protected %s)\n", unsigned(f), (f & 1) ? "yes" : "no",
              (f & 2) ? "yes" : "no");
  std::printf("pages %d, active %d\n", doc.GetPageCount(), doc.SelectedTab() + 1);
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    const PAGEENTRY& e = doc.Entry(i);
    std::printf("  %d: stream \"Page %u\" name \"%s\"%s\n", i + 1, unsigned(e.stream),
                fc::Cp1252ToUtf8(e.name).c_str(), loadedAtOpen[size_t(i)] ? " (loaded)" : "");
  }
  std::printf("object counter %d\nnext item %u\n", doc.ObjectCounter(), doc.NextItemNumber());
  if (!unnamed.empty()) std::printf("%s\n", UnnamedStreamsText(unnamed).c_str());
  CSummaryInfo& s = doc.Summary();
  static const struct {
    uint32_t id;
    const char* key;
  } kKeys[] = {{PID_TITLE, "Title"},       {PID_SUBJECT, "Subject"},      {PID_AUTHOR, "Author"},
               {PID_KEYWORDS, "Keywords"}, {PID_COMMENTS, "Comments"},    {PID_TEMPLATE, "Template"},
               {PID_LASTAUTHOR, "Last Saved By"}, {PID_REVNUMBER, "RevNum"}, {PID_APPNAME, "AppName"}};
  for (const auto& k : kKeys) std::printf("%s: %s\n", k.key, s.GetString(k.id).c_str());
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
    std::fprintf(stderr, "kvpage: %s has %d page%s\n", path.c_str(), doc.GetPageCount(),
                 doc.GetPageCount() == 1 ? "" : "s");
    return 1;
  }
  if (!doc.ShowPage(int(n - 1))) {
    std::fprintf(stderr, "kvpage: %s\n", doc.LastError().c_str());
    return 1;
  }
  // No page is drawn with a kept picture missing.
  std::vector<std::string> damaged;
  CollectDamagedPictures(doc, &damaged);
  if (!damaged.empty()) return ReportDamaged(path, damaged);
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
  // Pictures not read before are read while drawing.
  CollectDamagedPictures(doc, &damaged);
  if (!damaged.empty()) return ReportDamaged(path, damaged);
  if (!img.Save(out.c_str())) {
    std::fprintf(stderr, "kvpage: %s\n", CannotWrite(out).c_str());
    return 1;
  }
  std::printf("wrote %s\n", out.c_str());
  return 0;
}

}  // namespace

// The block notes a kept picture it could not read when it loads it.
void CollectDamagedPictures(CZdxDoc& doc, std::vector<std::string>* damaged) {
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    CDocPage* page = doc.Entry(i).page;
    CLayerList* layers = page ? page->GetLayerList() : nullptr;
    if (!layers) continue;
    for (CLayer* l : layers->Layers())
      for (CBlock* b : l->Blocks())
        if (auto* m = dynamic_cast<CMetaBlock*>(b); m && !m->DamagedStream().empty()) {
          bool known = false;
          for (const std::string& n : *damaged) known = known || n == m->DamagedStream();
          if (!known) damaged->push_back(m->DamagedStream());
        }
  }
}

int ReportDamaged(const std::string& path, const std::vector<std::string>& damaged, bool summary,
                  const std::vector<std::string>& missing, const std::vector<std::string>& more) {
  auto list = [](const std::vector<std::string>& streams) {
    std::string names;
    for (const std::string& n : streams) names += (names.empty() ? "\"" : ", \"") + n + "\"";
    return names;
  };
  // Said in the interface's language, as the rest of kvpage's refusals.
  auto said = [](const char* format, const std::string& names) {
    char text[4096];
    std::snprintf(text, sizeof text, format, names.c_str());
    return std::string(text);
  };
  std::string parts;
  auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : "; ") + part; };
  if (!damaged.empty())
    add(said(damaged.size() == 1 ? x_said("damaged stream %s") : x_said("damaged streams %s"), list(damaged)));
  if (!missing.empty())
    add(said(missing.size() == 1 ? x_said("missing stream %s") : x_said("missing streams %s"), list(missing)));
  if (summary) add(x_said("damaged summary information"));
  for (const std::string& part : more) add(part);
  std::fprintf(stderr, "kvpage: %s: %s\n", path.c_str(), parts.c_str());
  return 1;
}

std::string UnnamedStreamsText(const std::vector<std::string>& streams) {
  std::string names;
  for (const std::string& n : streams) names += (names.empty() ? "\"" : ", \"") + n + "\"";
  char text[8192];
  std::snprintf(text, sizeof text,
                streams.size() == 1 ? x_said("%d stream no page names: %s") : x_said("%d streams no page names: %s"),
                int(streams.size()), names.c_str());
  return text;
}

int RefuseDamagedPictures(CZdxDoc& doc, const std::string& path) {
  std::vector<std::string> damaged;
  CollectDamagedPictures(doc, &damaged);
  return damaged.empty() ? 0 : ReportDamaged(path, damaged);
}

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
