// Damage as a kind: every mutation the generator makes of a saved document
// (a stream cut in the directory, a page stream cut, a header byte
// flipped, bits flipped inside a page, a stream's bytes copied over
// another's, a points stream cut, a dataset's id with a bit flipped) is
// opened, one page is changed, saved and opened again. Nothing the file
// held is gone unless every page was read and none names it any more, and
// every damage found is said once, in the interface's language.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/diagram_script.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_codepage.h"
#include "lm_data/xy.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "stream_bytes.h"
#include "storage/cfb.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_reason.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "zd_doc/stored_stream_names.h"
#include "zd_doc/zd_doc.h"

namespace {

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

std::vector<std::string>* g_said = nullptr;
void CatchLog(int, const char*, const char* text) {
  if (g_said) g_said->push_back(text ? text : "");
}

using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}

// Every stream of the file with its bytes (empty when it does not open).
std::map<std::string, Bytes> AllStreams(const std::string& path) {
  std::map<std::string, Bytes> out;
  stg::StoragePtr root;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root))) return out;
  std::vector<stg::StatStg> elements;
  root->enum_elements(&elements);
  for (const stg::StatStg& e : elements)
    if (e.type == stg::STGTY_STREAM) out[e.name] = StreamBytes(path, e.name);
  return out;
}

// Writes one stream anew through the storage.
bool RewriteStream(const std::string& path, const std::string& name, const Bytes& bytes) {
  stg::StoragePtr root;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READWRITE | stg::STGM_TRANSACTED, &root))) return false;
  stg::StreamPtr s;
  if (!stg::succeeded(
          root->create_stream(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s)))
    return false;
  uint32_t wrote = 0;
  if (!bytes.empty() && !stg::succeeded(s->write(bytes.data(), uint32_t(bytes.size()), &wrote))) return false;
  s.reset();
  return stg::succeeded(root->commit());
}

bool RenameStream(const std::string& path, const std::string& from, const std::string& to) {
  stg::StoragePtr root;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READWRITE | stg::STGM_TRANSACTED, &root))) return false;
  return stg::succeeded(root->rename_element(from, to)) && stg::succeeded(root->commit());
}

bool DestroyStream(const std::string& path, const std::string& name) {
  stg::StoragePtr root;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READWRITE | stg::STGM_TRANSACTED, &root))) return false;
  return stg::succeeded(root->destroy_element(name)) && stg::succeeded(root->commit());
}

// The directory entry of the stream `name` made to claim `size` bytes: the
// chain stays as it was. False when the file holds no such entry.
bool ClaimInDirectory(const std::string& path, const std::string& name, uint32_t size) {
  Bytes b = FileBytes(path);
  Bytes utf16;
  for (char c : name) utf16.insert(utf16.end(), {uint8_t(c), 0});
  // Entries are 128 bytes, in sectors of whole multiples of 512 bytes.
  for (size_t at = 512; at + 128 <= b.size(); at += 128) {
    const size_t len = size_t(b[at + 64]) | size_t(b[at + 65]) << 8;
    if (b[at + 66] != 2 || len != utf16.size() + 2 || !std::equal(utf16.begin(), utf16.end(), b.begin() + long(at)))
      continue;
    for (int i = 0; i < 4; ++i) b[at + 120 + size_t(i)] = uint8_t(size >> (8 * i));
    WriteFile(path, b);
    return true;
  }
  return false;
}

struct Mutation {
  std::string what;
  std::function<bool(const std::string& path)> apply;
  // Damage the reading must find and say (more may be said) once every
  // page is read; `unread`: also when only the shown page is (the save
  // finds a page's damage without being asked to show it).
  bool mustSay = false;
  bool unread = false;
};

// The mutations of the fixture's file, from its streams.
std::vector<Mutation> Generate(const std::map<std::string, Bytes>& streams) {
  std::vector<Mutation> out;
  std::vector<std::string> pages, data;
  for (const auto& [name, bytes] : streams) {
    if (name.rfind("Page ", 0) == 0) pages.push_back(name);
    if (name.rfind("Data ", 0) == 0) data.push_back(name);
  }
  std::mt19937 random(139);
  for (const auto& [name, bytes] : streams) {
    const uint32_t size = uint32_t(bytes.size());
    if (size == 0) continue;
    // The directory's size of any stream, cut; the chain holds the rest.
    for (const uint32_t keep : {size / 2, size - 1}) {
      const bool points = name.rfind("Data ", 0) == 0 && keep >= 24;
      out.push_back({"\"" + name + "\" cut in the directory to " + std::to_string(keep) + " bytes",
                     [name, keep](const std::string& p) { return ClaimInDirectory(p, name, keep); },
                     points || name.rfind("Page ", 0) == 0, name.rfind("Page ", 0) == 0});
    }
  }
  // A page the table names whose stream is gone (its directory entry
  // renamed) or holds no byte: said at open, whichever page it is.
  for (const std::string& page : pages) {
    out.push_back({"\"" + page + "\" missing (its entry renamed)",
                   [page](const std::string& p) { return RenameStream(p, page, "Renamed " + page); }, true, true});
    out.push_back({"\"" + page + "\" of 0 bytes", [page](const std::string& p) { return RewriteStream(p, page, {}); },
                   true, true});
  }
  for (const std::string& page : pages) {
    const Bytes& bytes = streams.at(page);
    for (const size_t keep : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 2}) {
      Bytes cut(bytes.begin(), bytes.begin() + long(keep));
      out.push_back({"\"" + page + "\" cut to " + std::to_string(keep) + " bytes",
                     [page, cut](const std::string& p) { return RewriteStream(p, page, cut); }, true, true});
    }
    for (int i = 0; i < 6; ++i) {
      Bytes flipped = bytes;
      const size_t at = random() % flipped.size();
      const int bit = int(random() % 8);
      flipped[at] ^= uint8_t(1u << bit);
      out.push_back({"\"" + page + "\" with bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " flipped",
                     [page, flipped](const std::string& p) { return RewriteStream(p, page, flipped); }, false});
    }
    // A dataset's y item id with its lowest bit flipped: the record names
    // a stream the file lacks, and the stream it named is named no more.
    for (size_t at = 0; at + 3 + 1 + 8 + 8 <= bytes.size(); ++at) {
      if (bytes[at] != 0xFF || bytes[at + 1] != (311 & 0xFF) || bytes[at + 2] != (311 >> 8)) continue;
      const size_t body = at + 3 + (bytes[at + 3] == 0xFF ? 3 : 1);
      const size_t y = body + 8 + 4;
      if (y + 4 > bytes.size()) continue;
      Bytes flipped = bytes;
      flipped[y] ^= 1;
      uint32_t id = 0;
      for (int i = 0; i < 4; ++i) id |= uint32_t(flipped[y + size_t(i)]) << (8 * i);
      const bool lacking = !streams.count("Data " + std::to_string(id));
      out.push_back({"\"" + page + "\" naming \"Data " + std::to_string(id) + "\" for a dataset's y",
                     [page, flipped](const std::string& p) { return RewriteStream(p, page, flipped); }, lacking});
    }
  }
  // The compound file's header.
  for (size_t at = 0; at < 76; at += 5)
    out.push_back({"header byte " + std::to_string(at) + " flipped", [at](const std::string& p) {
                     Bytes b = FileBytes(p);
                     b[at] ^= 0x10;
                     WriteFile(p, b);
                     return true;
                   }});
  // One stream's bytes over another's.
  auto copy = [&](const std::string& from, const std::string& to, bool mustSay, bool unread = false) {
    const Bytes bytes = streams.at(from);
    out.push_back({"\"" + from + "\" copied over \"" + to + "\"",
                   [to, bytes](const std::string& p) { return RewriteStream(p, to, bytes); }, mustSay, unread});
  };
  for (size_t i = 0; i + 1 < data.size(); ++i) copy(data[i], data[i + 1], false);
  // Two pages then name the same points: said at open.
  for (size_t i = 0; i + 1 < pages.size(); ++i) copy(pages[i + 1], pages[i], true, true);
  if (!data.empty() && pages.size() > 1) copy(data[0], pages[1], true);
  // A points stream cut short: a header, one point and part of the next.
  for (const std::string& name : data) {
    Bytes cut = streams.at(name);
    cut.resize(std::min<size_t>(cut.size(), 24 + 8 + 3));
    out.push_back({"\"" + name + "\" cut after its first point",
                   [name, cut](const std::string& p) { return RewriteStream(p, name, cut); }, true});
  }
  return out;
}

class DamageKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    x_message_box_set_handler(QuietBox);
    char tmpl[] = "/tmp/kvdamageXXXXXX";
    dir_ = mkdtemp(tmpl);
    outer_ = x_log_set_handler(CatchLog);
  }
  void TearDown() override {
    x_log_set_handler(outer_);
    g_said = nullptr;
    x_get_text_set_lang("en");
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
  x_log_handler outer_ = nullptr;
};

// Three pages of two curves each, every curve's x and y in streams of
// their own, page 1 shown. With `names` (UTF-8), the pages are named
// "<names> 1".. and the curves "<names> p1c1"..: the document keeps them
// as its Windows-1252 bytes, as a script's names come.
void SaveFixture(const std::string& path, const std::string& names = "") {
  CZdxDoc doc;
  doc.OnNewDocument();
  for (int i = 0; i < 3; ++i) {
    doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
    ASSERT_EQ(EnsureDocumentStorage(&doc), 1);
    auto* layer = new CLayer();
    layer->SetRect({300, -1500, 1700, -500});
    doc.GetCurrentPage()->GetLayerList()->AddLayer(layer);
    for (int k = 0; k < 2; ++k) {
      auto* ds = new diagram::CXYDataSet();
      std::vector<double> x = {0, 1, 2, 3, 4, 5}, y = {0, double(i), double(k), 4, 9, 16};
      std::string name = "p" + std::to_string(i + 1) + "c" + std::to_string(k + 1);
      if (!names.empty()) name = fc::Utf8ToCp1252(names + " " + name);
      ASSERT_NE(ds->CreateData(name.c_str(), x.data(), y.data(), 5, 9), 0);
      layer->DataSets().AddDataSet(ds, 1);
      if (!names.empty()) ds->SetObjectName(name.c_str());
      ds->Release();
    }
    if (!names.empty()) {
      ASSERT_TRUE(doc.RenamePage(doc.GetCurrentPage(), fc::Utf8ToCp1252(names + " " + std::to_string(i + 1))));
    }
    doc.GetCurrentPage()->SetModifiedFlag(1);
  }
  doc.ShowPage(0);
  ASSERT_TRUE(doc.DoSave(path, true)) << doc.LastError();
}

TEST_F(DamageKinds, ASaveKeepsWhatItCannotAccountForAndSaysEachDamageOnce) {
  kv_register_page_model();
  const std::string fixture = Path("fixture.zdx");
  SaveFixture(fixture);
  const std::map<std::string, Bytes> pristine = AllStreams(fixture);
  ASSERT_GE(pristine.size(), 6u);
  const std::vector<Mutation> mutations = Generate(pristine);
  ASSERT_GT(mutations.size(), 40u);
  int opened = 0, said = 0;
  for (const bool everyPage : {false, true})
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.what);
    SCOPED_TRACE(everyPage ? "every page read" : "the shown page read");
    std::map<std::string, std::vector<std::string>> byLanguage;
    for (const char* lang : {"en", "de"}) {
      SCOPED_TRACE(lang);
      x_get_text_set_lang(lang);
      const std::string path = Path(std::string("mutated-") + lang + ".zdx");
      std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
      ASSERT_TRUE(m.apply(path));
      const Bytes fileBefore = FileBytes(path);
      const std::map<std::string, Bytes> before = AllStreams(path);
      std::vector<std::string>& texts = byLanguage[lang];
      g_said = &texts;
      bool saved = false;
      {
        CZdxDoc doc;
        if (!doc.OnOpenDocument(path)) {
          // Refused: the reason is said, and the file stays as it was.
          EXPECT_FALSE(doc.LastError().empty());
          texts.push_back(doc.LastError());
        } else {
          ++opened;
          if (everyPage)
            for (int i = 0; i < doc.GetPageCount(); ++i) doc.LoadPage(i);
          CDocPage* page = doc.GetCurrentPage();
          ASSERT_NE(page, nullptr);
          CLayer* layer = page->GetLayerList()->Layers().front();
          layer->SetRect({400, -1500, 1700, -600});
          page->SetModifiedFlag(1);
          doc.SetModifiedFlag(1);
          saved = doc.OnSaveDocument("");
          if (!saved) texts.push_back(doc.LastError());
          // Save As writes every stream the file holds when damage was
          // said: the new file misses nothing of the old.
          if (saved && !texts.empty()) {
            const std::string other = Path(std::string("saved-as-") + lang + ".zdx");
            ASSERT_TRUE(doc.DoSave(other, true)) << doc.LastError();
            const std::map<std::string, Bytes> copied = AllStreams(other);
            for (const auto& [name, bytes] : before)
              if (IsObjectStreamName(name)) {
                auto it = copied.find(name);
                EXPECT_TRUE(it != copied.end() && it->second == bytes) << name << " not in the file saved as";
              }
          }
        }
      }
      g_said = nullptr;
      // Each damage said once.
      std::set<std::string> distinct(texts.begin(), texts.end());
      EXPECT_EQ(distinct.size(), texts.size()) << ::testing::PrintToString(texts);
      if (m.mustSay && (everyPage || m.unread)) {
        EXPECT_FALSE(texts.empty());
      }
      if (!saved) {
        EXPECT_EQ(FileBytes(path), fileBefore);
        continue;
      }
      // Nothing gone: a stream leaves (or changes) only when nothing was
      // said, so that every page was read and none names it; the pages'
      // and the document's own streams are written anew.
      const std::map<std::string, Bytes> after = AllStreams(path);
      for (const auto& [name, bytes] : before) {
        if (!IsObjectStreamName(name)) {
          if (name.rfind("Page ", 0) == 0) {
            EXPECT_TRUE(after.count(name)) << name;
          }
          continue;
        }
        auto it = after.find(name);
        if (it != after.end() && it->second == bytes) continue;
        EXPECT_TRUE(texts.empty()) << name << " changed or left though damage was said: "
                                   << ::testing::PrintToString(texts);
        EXPECT_TRUE(pristine.count(name)) << name;
      }
      // The saved file opens again.
      CZdxDoc again;
      EXPECT_TRUE(again.OnOpenDocument(path)) << again.LastError();
      if (!texts.empty()) ++said;
    }
    // The German interface says it in German: no sentence is the English one.
    for (const std::string& text : byLanguage["de"])
      EXPECT_EQ(std::count(byLanguage["en"].begin(), byLanguage["en"].end(), text), 0) << text;
  }
  // The generator reaches both: files that open, and damage said.
  EXPECT_GT(opened, 0);
  EXPECT_GT(said, 0);
}

// The first XY dataset of a page's layers.
DATASETHANDLE FirstDataset(CDocPage* page) {
  for (CLayer* l : page->GetLayerList()->Layers())
    for (diagram::CDataSet* ds : l->DataSets().Items())
      if (ds && ds->LibraryHandle()) return ds->LibraryHandle();
  return 0;
}

// kvpage info of a file: its exit status and what it printed; with `lang`
// "de", under a German locale.
int KvpageInfo(const std::string& path, std::string* out, const std::string& lang = "") {
  const std::string env = lang == "de" ? "env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 " : "";
  const std::string cmd = env + "'" + KV_KVPAGE + "' info '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The object streams of `before` that `path` does not hold byte for byte.
std::vector<std::string> ObjectStreamsLost(const std::map<std::string, Bytes>& before, const std::string& path) {
  const std::map<std::string, Bytes> after = AllStreams(path);
  std::vector<std::string> lost;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if ((IsObjectStreamName(name) || name.rfind("Renamed ", 0) == 0) && (it == after.end() || it->second != bytes))
      lost.push_back(name);
  }
  return lost;
}

// A page stream missing (its entry renamed) or of 0 bytes, the shown page
// or another: said once at open naming page and stream, in either
// language; `kvpage info` names it and exits 1; the next save, Save As, and
// a move to a new name (set 19) with a save (set 16) keep every stream.
TEST_F(DamageKinds, APageStreamMissingOrEmptyIsSaidAndEverySaveKeepsEveryStream) {
  kv_register_page_model();
  const std::string fixture = Path("fixture.zdx");
  SaveFixture(fixture);
  for (const bool missing : {true, false})
  for (const std::string page : {"Page 0", "Page 1"})
  for (const char* lang : {"en", "de"}) {
    SCOPED_TRACE(page + (missing ? " missing" : " of 0 bytes") + " in " + lang);
    x_get_text_set_lang(lang);
    const std::string path = Path("damaged.zdx");
    std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(missing ? RenameStream(path, page, "Renamed " + page) : RewriteStream(path, page, {}));
    const std::map<std::string, Bytes> before = AllStreams(path);
    std::string info;
    EXPECT_EQ(KvpageInfo(path, &info, lang), 1) << info;
    const char* part = missing ? "missing stream %s" : "damaged stream %s";
    const std::string said = x_said_in(part, lang);
    EXPECT_NE(info.find(said.substr(0, said.find('%')) + "\"" + page + "\""), std::string::npos) << info;
    if (std::string(lang) == "de") {
      EXPECT_EQ(info.find("stream \""), std::string::npos) << info;
    }
    std::vector<std::string> texts;
    g_said = &texts;
    {
      CZdxDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
      for (int i = 0; i < doc.GetPageCount(); ++i) doc.LoadPage(i);
      ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
      const char* sentence =
          missing ? "page \"%s\": its stream \"%s\" is missing" : "page \"%s\": its stream \"%s\" holds nothing";
      const char* pageName = page == "Page 0" ? "Page 1" : "Page 2";
      char english[200], expected[200];
      std::snprintf(english, sizeof english, sentence, pageName, page.c_str());
      std::snprintf(expected, sizeof expected, x_said_in(sentence, lang), pageName, page.c_str());
      EXPECT_EQ(texts[0], expected);
      if (std::string(lang) == "de") {
        EXPECT_NE(texts[0], english);
      }
      EXPECT_TRUE(doc.DamageFound());
      // A change on the shown page, saved into the file.
      doc.GetCurrentPage()->GetLayerList()->Layers().front()->SetRect({400, -1500, 1700, -600});
      doc.GetCurrentPage()->SetModifiedFlag(1);
      ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
      EXPECT_EQ(ObjectStreamsLost(before, path), std::vector<std::string>());
      // Save As: the new file holds every stream; a later save there too.
      const std::string other = Path("saved-as.zdx");
      ASSERT_TRUE(doc.DoSave(other, true)) << doc.LastError();
      EXPECT_EQ(ObjectStreamsLost(before, other), std::vector<std::string>());
      doc.SetModifiedFlag(1);
      ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
      EXPECT_EQ(ObjectStreamsLost(before, other), std::vector<std::string>());
      // Moved to a new name (set 19), then saved (set 16).
      const std::string moved = Path("moved.zdx");
      ASSERT_TRUE(doc.MoveToTemporaryFile(moved)) << doc.LastError();
      ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
      EXPECT_EQ(ObjectStreamsLost(before, moved), std::vector<std::string>());
    }
    g_said = nullptr;
    // Said once: the saves said nothing more.
    EXPECT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    // The changed page (the shown one) is saved whole and is no damage any
    // more; a damaged page nothing changed stays as the file had it, said
    // again by the next open.
    const bool changed = page == "Page 0";
    std::string infoAgain;
    EXPECT_EQ(KvpageInfo(Path("moved.zdx"), &infoAgain), changed ? 0 : 1) << infoAgain;
    // A later session changes the shown page and saves: the data streams
    // of the page nothing changed stay, as the first session kept them.
    texts.clear();
    g_said = &texts;
    {
      CZdxDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(Path("moved.zdx"))) << doc.LastError();
      EXPECT_EQ(doc.DamageFound(), !changed);
      EXPECT_EQ(texts.size(), changed ? 0u : 1u) << ::testing::PrintToString(texts);
      doc.GetCurrentPage()->GetLayerList()->Layers().front()->SetRect({500, -1500, 1700, -600});
      doc.GetCurrentPage()->SetModifiedFlag(1);
      // A page added now has no stream yet either: the save writes it.
      doc.AddPage(doc.NewPageEntry(), true);
      ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
    }
    g_said = nullptr;
    std::string pages;
    for (const auto& [name, bytes] : AllStreams(Path("moved.zdx")))
      if (name.rfind("Page ", 0) == 0) pages += name + (bytes.empty() ? " (empty) " : " ");
    const char* kept = missing ? "Page 0 Page 2 Page 3 " : "Page 0 Page 1 (empty) Page 2 Page 3 ";
    EXPECT_EQ(pages, changed ? "Page 0 Page 1 Page 2 Page 3 " : kept) << pages;
    if (!changed) {
      EXPECT_EQ(ObjectStreamsLost(before, Path("moved.zdx")), std::vector<std::string>());
      EXPECT_EQ(KvpageInfo(Path("moved.zdx"), &infoAgain), 1) << infoAgain;
    }
  }
}

// A dataset whose stream the file lacks holds no points for every reader
// (count, points, and the status bar's count, which is the same call),
// while its record stays: Save As writes the new file (the stream it lacks
// is not asked of the old one), and that file says the same damage.
TEST_F(DamageKinds, ADatasetWithoutItsStreamHoldsNoPointsAndItsRecordStays) {
  kv_register_page_model();
  const std::string fixture = Path("fixture.zdx");
  SaveFixture(fixture);
  std::string y;
  {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(fixture));
    const DATASETHANDLE h = FirstDataset(doc.LoadPage(1));
    ASSERT_TRUE(h);
    char16_t a[16], b[16];
    XY_GetStreamNames(h, a, b, 0);
    for (const char16_t* c = b; *c; ++c) y += char(*c);
  }
  ASSERT_EQ(y.rfind("Data ", 0), 0u) << y;
  const std::string path = Path("lacking.zdx");
  std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(DestroyStream(path, y));
  const std::string other = Path("lacking-saved-as.zdx");
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "the file saved as" : "the damaged file");
    std::vector<std::string> texts;
    g_said = &texts;
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(again ? other : path)) << doc.LastError();
    g_said = nullptr;
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find("holds none of its 5 points: the file has no stream \"" + y + "\""), std::string::npos)
        << texts[0];
    const DATASETHANDLE h = FirstDataset(doc.LoadPage(1));
    ASSERT_TRUE(h);
    for (const int32_t set : {-1, 0}) {
      int32_t n = -1;
      XY_GetNPoints(h, &n, set);
      EXPECT_EQ(n, 0) << "set " << set;
    }
    double x[4] = {}, yv[4] = {};
    EXPECT_FALSE(XY_GetData(h, x, yv, 1, 1, 0));
    if (!again) {
      const std::map<std::string, Bytes> before = AllStreams(path);
      ASSERT_TRUE(doc.DoSave(other, true)) << doc.LastError();
      EXPECT_EQ(ObjectStreamsLost(before, other), std::vector<std::string>());
    }
  }
}

// Every sentence the runtime says that names a page or a dataset, taken
// from its table of sentences, is made by damage to a document whose names
// hold letters beyond ASCII and one Windows-1252 lacks: its text is UTF-8,
// the names in it as their characters (the lacking one as '?'), in English
// and German. A sentence of that kind without a case here fails the test.
TEST_F(DamageKinds, EveryDamageSentenceNamingAPageOrDatasetSaysItsNamesAsTheirCharacters) {
  kv_register_page_model();
  const std::string names = "Prüfung Maß \u03a9";
  const std::string shown = "Prüfung Maß ?";  // Ω is no Windows-1252 letter
  const std::string fixture = Path("named.zdx");
  SaveFixture(fixture, names);
  std::vector<std::string> dataStreams;
  for (const auto& [name, bytes] : AllStreams(fixture))
    if (name.rfind("Data ", 0) == 0) dataStreams.push_back(name);
  ASSERT_FALSE(dataStreams.empty());
  // The damage that makes each sentence, by its English text.
  const std::map<std::string, std::function<bool(const std::string&)>> cases = {
      {"page \"%s\": %s",
       [](const std::string& p) {
         const Bytes page = StreamBytes(p, "Page 1");
         return RewriteStream(p, "Page 1", Bytes(page.begin(), page.begin() + long(page.size() / 2)));
       }},
      {"page \"%s\": the dataset \"%s\" holds none of its %d points: the file has no stream \"%s\"",
       [&](const std::string& p) { return DestroyStream(p, dataStreams.back()); }},
      {"page \"%s\": the dataset \"%s\" holds %d of its %d points: its stream \"%s\" ends early",
       [&](const std::string& p) {
         Bytes cut = StreamBytes(p, dataStreams.back());
         cut.resize(24 + 8 + 3);
         return RewriteStream(p, dataStreams.back(), cut);
       }},
      {"page \"%s\": its stream \"%s\" is missing",
       [](const std::string& p) { return RenameStream(p, "Page 1", "Renamed Page 1"); }},
      {"page \"%s\": its stream \"%s\" holds nothing", [](const std::string& p) { return RewriteStream(p, "Page 1", {}); }},
  };
  int sentences = 0;
  for (int i = 0; const char* english = x_said_sentence(i); ++i) {
    const std::string sentence = english;
    if (sentence.find("page \"%s\"") == std::string::npos && sentence.find("dataset \"%s\"") == std::string::npos &&
        sentence.find("map \"%s\"") == std::string::npos)
      continue;
    ++sentences;
    SCOPED_TRACE(sentence);
    auto it = cases.find(sentence);
    ASSERT_NE(it, cases.end()) << "a sentence naming a page or dataset without a case in this test";
    for (const char* lang : {"en", "de"}) {
      SCOPED_TRACE(lang);
      x_get_text_set_lang(lang);
      const std::string path = Path("named-damaged.zdx");
      std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
      ASSERT_TRUE(it->second(path));
      std::vector<std::string> texts;
      g_said = &texts;
      {
        CZdxDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
        for (int k = 0; k < doc.GetPageCount(); ++k) doc.LoadPage(k);
      }
      g_said = nullptr;
      // The sentence is said, its fixed words as the language has them.
      const std::string said = x_said_in(english, lang);
      const std::string start = said.substr(0, said.find("%s"));
      bool found = false;
      for (const std::string& text : texts) {
        EXPECT_TRUE(x_utf8_valid(text.data(), text.size())) << text;
        EXPECT_EQ(text.find('\x1A'), std::string::npos) << text;
        if (text.rfind(start, 0) != 0) continue;
        found = true;
        // The page's name, and the dataset's where the sentence names one.
        size_t named = 0;
        for (size_t at = text.find("\"" + shown + " "); at != std::string::npos;
             at = text.find("\"" + shown + " ", at + 1))
          ++named;
        EXPECT_EQ(named, sentence.find("dataset \"%s\"") != std::string::npos ? 2u : 1u) << text;
      }
      EXPECT_TRUE(found) << ::testing::PrintToString(texts);
    }
  }
  EXPECT_EQ(sentences, int(cases.size()));
}

// The "Data N" streams of a file with their bytes, and a count of them and
// of the values they hold (24 bytes of header, whose last word is the
// element type: 9 for 4-byte floats, 10 for doubles).
std::map<std::string, Bytes> DataStreams(const std::string& path) {
  std::map<std::string, Bytes> out;
  for (auto& [name, bytes] : AllStreams(path))
    if (name.rfind("Data ", 0) == 0) out[name] = bytes;
  return out;
}
size_t ValueBytes(const Bytes& stream) { return stream.size() >= 24 && stream[20] == 9 ? 4 : 8; }
std::string CountOf(const std::map<std::string, Bytes>& data) {
  size_t values = 0;
  for (const auto& [name, bytes] : data) values += bytes.size() > 24 ? (bytes.size() - 24) / ValueBytes(bytes) : 0;
  return std::to_string(data.size()) + " streams, " + std::to_string(values) + " values";
}

// The stream names (x, y) of the first dataset of a page read from `path`.
std::pair<std::string, std::string> FirstDatasetStreams(const std::string& path, int page) {
  CZdxDoc doc;
  if (!doc.OnOpenDocument(path)) return {};
  const DATASETHANDLE h = FirstDataset(doc.LoadPage(page));
  char16_t a[16] = {}, b[16] = {};
  if (!h || !XY_GetStreamNames(h, a, b, 0)) return {};
  std::string x, y;
  for (const char16_t* c = a; *c; ++c) x += char(*c);
  for (const char16_t* c = b; *c; ++c) y += char(*c);
  return {x, y};
}

// Damage of a kind, then a change by the user, saved; the file opened again
// and saved twice, each time by a document of its own as a new program
// would: every "Data N" stream the damaged file held is in each file saved
// as it was, but those of a dataset the user removed; the damage is said at
// every open until the user changed what it damaged; `kvpage info` says it,
// and counts the streams no page names.
TEST_F(DamageKinds, ASaveDropsOnlyWhatTheUsersChangesLetGoThroughLaterSessions) {
  kv_register_page_model();
  const std::string fixture = Path("fixture.zdx");
  SaveFixture(fixture);
  const std::map<std::string, Bytes> pristine = AllStreams(fixture);
  ASSERT_TRUE(pristine.count("Page 1") && pristine.count("Page 2"));
  // The damaged page is the second (stream "Page 1").
  const auto [x1, y1] = FirstDatasetStreams(fixture, 1);
  ASSERT_FALSE(x1.empty());
  ASSERT_FALSE(y1.empty());
  std::set<std::string> page1Data;
  {
    CZdxDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(fixture));
    std::map<std::string, uint64_t> names;
    doc.LoadPage(1)->NameDataStreams(doc.GetRootStorage(), &names);
    for (const auto& [name, length] : names) page1Data.insert(name);
  }
  ASSERT_EQ(page1Data.size(), 4u);
  enum Change { kOtherPage, kDamagedPage, kDamagedPageDeleted, kDatasetRemoved };
  struct Kind {
    std::string what;
    std::function<bool(const std::string&)> damage;
    bool said;
    // Still said after a change of the damaged page (not of what is
    // damaged): two pages naming the same points, a dataset cut short. A
    // page deleted takes any damage with it.
    bool staysWhenPageChanged;
    // The streams no page names at the end, by the change: those the lost
    // or overwritten page named, or the deleted page's.
    std::map<Change, size_t> unnamed;
    // Every page reads: the streams of the damaged page the user deleted
    // leave the file with that save.
    bool deletedPageLetsGo = false;
  };
  const Bytes x1Bytes = pristine.at(x1);
  const std::vector<Kind> kinds = {
      {"none", [](const std::string&) { return true; }, false, false, {}},
      {"\"Page 2\" copied over \"Page 1\"",
       [&](const std::string& p) { return RewriteStream(p, "Page 1", pristine.at("Page 2")); }, true, true,
       {{kOtherPage, 4}, {kDamagedPage, 4}, {kDamagedPageDeleted, 4}}},
      {"\"Page 1\" missing", [](const std::string& p) { return RenameStream(p, "Page 1", "Renamed Page 1"); }, true,
       false, {{kOtherPage, 4}, {kDamagedPage, 4}, {kDamagedPageDeleted, 4}}},
      {"\"Page 1\" of 0 bytes", [](const std::string& p) { return RewriteStream(p, "Page 1", {}); }, true, false,
       {{kOtherPage, 4}, {kDamagedPage, 4}, {kDamagedPageDeleted, 4}}},
      {"\"" + x1 + "\" cut at half its points",
       [&](const std::string& p) {
         const size_t size = ValueBytes(x1Bytes), points = (x1Bytes.size() - 24) / size;
         return RewriteStream(p, x1,
                              Bytes(x1Bytes.begin(), x1Bytes.begin() + long(24 + points / 2 * size)));
       },
       true, true, {}, true},
  };
  for (const Kind& kind : kinds)
  for (const Change change : {kOtherPage, kDamagedPage, kDamagedPageDeleted, kDatasetRemoved}) {
    // A dataset is removed from an intact file only: the control that a
    // change of the user still lets its streams go.
    if ((change == kDatasetRemoved) != (kind.what == "none")) continue;
    SCOPED_TRACE(kind.what);
    SCOPED_TRACE("change " + std::to_string(int(change)));
    const std::string path = Path("sessions.zdx");
    std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(kind.damage(path));
    std::map<std::string, Bytes> expected = DataStreams(path);
    const bool stays = kind.said && change != kDamagedPageDeleted &&
                       (change != kDamagedPage || kind.staysWhenPageChanged);
    for (int session = 1; session <= 3; ++session) {
      SCOPED_TRACE("session " + std::to_string(session));
      std::vector<std::string> texts;
      g_said = &texts;
      {
        CZdxDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
        for (int i = 0; i < doc.GetPageCount(); ++i) doc.LoadPage(i);
        EXPECT_EQ(!texts.empty(), kind.said && (session == 1 || stays)) << ::testing::PrintToString(texts);
        int page = 0;
        if (session == 1 && change != kOtherPage) page = 1;
        if (session == 1 && change == kDamagedPageDeleted) {
          ASSERT_TRUE(doc.DeletePage(doc.LoadPage(1)));
          if (kind.deletedPageLetsGo)
            for (const std::string& name : page1Data) expected.erase(name);
        } else if (session == 1 && change == kDatasetRemoved) {
          CLayer* layer = doc.LoadPage(1)->GetLayerList()->Layers().back();
          ASSERT_FALSE(layer->DataSets().Items().empty());
          ASSERT_EQ(layer->DataSets().RemoveDataSet(layer->DataSets().Items().front()), 1);
          doc.LoadPage(1)->SetModifiedFlag(1);
          expected.erase(x1);
          expected.erase(y1);
        } else {
          CDocPage* p = doc.LoadPage(page);
          ASSERT_NE(p, nullptr);
          p->GetLayerList()->Layers().front()->SetRect({400 + 10 * session, -1500, 1700, -600});
          p->SetModifiedFlag(1);
        }
        doc.SetModifiedFlag(1);
        ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
      }
      g_said = nullptr;
      // Every stream and every point, against the file as written.
      const std::map<std::string, Bytes> written = DataStreams(path);
      EXPECT_EQ(CountOf(written), CountOf(expected));
      for (const auto& [name, bytes] : expected) {
        auto it = written.find(name);
        EXPECT_TRUE(it != written.end() && it->second == bytes) << name << " lost or changed";
      }
      for (const auto& [name, bytes] : written) EXPECT_TRUE(expected.count(name)) << name << " made";
    }
    // kvpage info, in either language: exit 1 while the damage stays, and
    // the streams no page names counted.
    for (const char* lang : {"en", "de"}) {
      SCOPED_TRACE(lang);
      std::string info;
      EXPECT_EQ(KvpageInfo(path, &info, lang), stays ? 1 : 0) << info;
      const size_t unnamed = kind.unnamed.count(change) ? kind.unnamed.at(change) : 0;
      char count[200];
      std::snprintf(count, sizeof count,
                    unnamed == 1 ? x_said_in("%d stream no page names: %s", lang)
                                 : x_said_in("%d streams no page names: %s", lang),
                    int(unnamed), "");
      EXPECT_EQ(info.find(count) != std::string::npos, unnamed > 0) << info;
      if (stays && kind.what.find("copied") != std::string::npos) {
        char shared[400];
        std::snprintf(shared, sizeof shared, x_said_in("pages \"%s\" and \"%s\" name the same data streams: %s", lang),
                      "Page 2", "Page 3", "");
        EXPECT_NE(info.find(shared), std::string::npos) << info;
      }
    }
  }
}

}  // namespace

namespace {

// A file holding a stream whose number lies at the top of the numbers
// objects take (as another program or a damaged copy leaves it): new
// datasets added in two later sessions each get streams of their own, the
// high stream stays as read, and every dataset reads its points back.
TEST_F(DamageKinds, StreamNumbersNearTheTopLeaveRoomForNewDatasets) {
  kv_register_page_model();
  const std::string fixture = Path("fixture.zdx");
  SaveFixture(fixture);
  const std::map<std::string, Bytes> pristine = DataStreams(fixture);
  ASSERT_FALSE(pristine.empty());
  // A stream's number, or (0) a counter the document's header claims.
  const struct {
    long long stream;
    int32_t counter;
  } cases[] = {{2146435000, 0}, {2147483000, 0}, {2147483645, 0}, {2147483646, 0}, {2147483647, 0},
               {0, 2147483645}, {0, 2147483647}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    SCOPED_TRACE(c.counter);
    const std::string path = Path("high.zdx");
    std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
    if (c.stream) {
      ASSERT_TRUE(RewriteStream(path, "Data " + std::to_string(c.stream), pristine.begin()->second));
    } else {
      CZdxDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
      doc.SetObjectCounter(c.counter);
      doc.SetModifiedFlag(1);
      ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
    }
    std::map<std::string, Bytes> expected = DataStreams(path);
    for (int session = 1; session <= 2; ++session) {
      SCOPED_TRACE("session " + std::to_string(session));
      {
        CZdxDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
        CDocPage* page = doc.LoadPage(0);
        ASSERT_NE(page, nullptr);
        auto* ds = new diagram::CXYDataSet();
        std::vector<double> x = {0, 1, 2, 3, 4}, y = {0, 5, 6, 7, double(session)};  // from index 1
        const std::string name = "added" + std::to_string(session);
        ASSERT_NE(ds->CreateData(name.c_str(), x.data(), y.data(), 4, 9), 0);
        page->GetLayerList()->Layers().front()->DataSets().AddDataSet(ds, 1);
        ds->Release();
        page->SetModifiedFlag(1);
        doc.SetModifiedFlag(1);
        ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
      }
      const std::map<std::string, Bytes> written = DataStreams(path);
      for (const auto& [name, bytes] : expected) {
        auto it = written.find(name);
        EXPECT_TRUE(it != written.end() && it->second == bytes) << name << " lost or changed";
      }
      EXPECT_EQ(written.size(), expected.size() + 2) << CountOf(written);
      expected = written;
      // Every dataset of the page reads its points back.
      CZdxDoc doc;
      ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
      CDocPage* page = doc.LoadPage(0);
      ASSERT_NE(page, nullptr);
      EXPECT_GT(doc.ObjectCounter(), 10000);
      int sets = 0, added = 0;
      for (CLayer* layer : page->GetLayerList()->Layers())
        for (auto* ds : layer->DataSets().Items()) {
          int32_t n = 0;
          ++sets;
          ASSERT_NE(ds->LibraryHandle(), 0);
          XY_GetNPoints(ds->LibraryHandle(), &n, 0);
          EXPECT_TRUE(n == 5 || n == 4) << n;
          added += n == 4;
        }
      EXPECT_EQ(sets, 2 + session);
      EXPECT_EQ(added, session);
    }
  }
}


// A damaged file (a page stream lost, a points stream cut, two pages naming
// the same points) where the user deletes a dataset of an intact page or
// replaces its points: its streams leave the file with that save and stay
// gone in later sessions; nothing else is lost, nor does the file grow.
TEST_F(DamageKinds, ADamagedFileLetsGoTheStreamsOfWhatTheUserDeleted) {
  kv_register_page_model();
  const std::string fixture = Path("fixture.zdx");
  SaveFixture(fixture);
  const std::map<std::string, Bytes> pristine = AllStreams(fixture);
  const auto [x0, y0] = FirstDatasetStreams(fixture, 0);
  const auto [x1, y1] = FirstDatasetStreams(fixture, 1);
  ASSERT_FALSE(x0.empty());
  ASSERT_FALSE(x1.empty());
  const Bytes x1Bytes = pristine.at(x1);
  const struct {
    const char* what;
    std::function<bool(const std::string&)> damage;
  } kinds[] = {
      {"page stream missing", [](const std::string& p) { return RenameStream(p, "Page 2", "Renamed Page 2"); }},
      {"points cut",
       [&](const std::string& p) {
         return RewriteStream(p, x1, Bytes(x1Bytes.begin(), x1Bytes.begin() + long(x1Bytes.size() - 8)));
       }},
      {"page copied", [&](const std::string& p) { return RewriteStream(p, "Page 1", pristine.at("Page 2")); }},
  };
  for (const auto& kind : kinds)
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(kind.what);
      SCOPED_TRACE(replace ? "points replaced" : "dataset deleted");
      const std::string path = Path("deleted.zdx");
      std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
      ASSERT_TRUE(kind.damage(path));
      std::map<std::string, Bytes> expected = DataStreams(path);
      expected.erase(x0);
      expected.erase(y0);
      for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE(session);
        {
          CZdxDoc doc;
          ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastError();
          CDocPage* page = doc.LoadPage(0);
          ASSERT_NE(page, nullptr);
          if (session == 1) {
            CLayer* layer = page->GetLayerList()->Layers().back();
            ASSERT_EQ(layer->DataSets().Items().size(), 2u);
            diagram::CDataSet* first = nullptr;
            for (diagram::CDataSet* ds : layer->DataSets().Items())
              if (ds->LibraryHandle() == FirstDataset(page)) first = ds;
            ASSERT_NE(first, nullptr);
            if (replace) {
              std::vector<double> x = {0, 7, 8, 9}, y = {0, 1, 2, 3};  // from index 1
              ASSERT_NE(static_cast<diagram::CXYDataSet*>(first)->CreateData("new", x.data(), y.data(), 3, 9), 0);
            } else {
              ASSERT_EQ(layer->DataSets().RemoveDataSet(first), 1);
            }
          } else {
            page->GetLayerList()->Layers().front()->SetRect({400 + 10 * session, -1500, 1700, -600});
          }
          page->SetModifiedFlag(1);
          doc.SetModifiedFlag(1);
          ASSERT_TRUE(doc.OnSaveDocument("")) << doc.LastError();
        }
        const std::map<std::string, Bytes> written = DataStreams(path);
        for (const auto& [name, bytes] : expected) {
          auto it = written.find(name);
          EXPECT_TRUE(it != written.end() && it->second == bytes) << name << " lost or changed";
        }
        EXPECT_FALSE(written.count(x0)) << x0 << " kept";
        EXPECT_FALSE(written.count(y0)) << y0 << " kept";
        // The new points' two streams, and nothing else.
        EXPECT_EQ(written.size(), expected.size() + (replace ? 2 : 0)) << CountOf(written);
      }
    }
}

}  // namespace
