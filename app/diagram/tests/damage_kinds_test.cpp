// Damage as a kind: every mutation the generator makes of a saved document
// (a stream cut in the directory, a page stream cut, a header byte
// flipped, bits flipped inside a page, a stream's bytes copied over
// another's, a points stream cut, a dataset's id with a bit flipped) is
// opened, one page is changed, saved and opened again. Nothing the file
// held is gone unless every page was read and none names it any more, and
// every damage found is said once, in the interface's language.
#include <gtest/gtest.h>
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
#include "model/block_script.h"
#include "model/doc_page.h"
#include "stream_bytes.h"
#include "storage/cfb.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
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
  auto copy = [&](const std::string& from, const std::string& to, bool mustSay) {
    const Bytes bytes = streams.at(from);
    out.push_back({"\"" + from + "\" copied over \"" + to + "\"",
                   [to, bytes](const std::string& p) { return RewriteStream(p, to, bytes); }, mustSay});
  };
  for (size_t i = 0; i + 1 < data.size(); ++i) copy(data[i], data[i + 1], false);
  for (size_t i = 0; i + 1 < pages.size(); ++i) copy(pages[i + 1], pages[i], false);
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
// their own, page 1 shown.
void SaveFixture(const std::string& path) {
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
      const std::string name = "p" + std::to_string(i + 1) + "c" + std::to_string(k + 1);
      ASSERT_NE(ds->CreateData(name.c_str(), x.data(), y.data(), 5, 9), 0);
      layer->DataSets().AddDataSet(ds, 1);
      ds->Release();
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

}  // namespace
