// Named maps: OBJ_MAP objects, map files (also read by obj_load), maps
// attached to blocks with their undo, and their storage with the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "damaged_streams.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "lm_sl/quillet.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/ellipse.h"
#include "kvstore/kv_map.h"
#include "kvstore/kv_values.h"
#include "model/maplist.h"
#include "kvstore/script_values.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

// 1-based arguments: numbers and strings.
struct A {
  std::vector<Datum> d{1};
  A& N(double v) {
    Datum x{};
    x.type = DT_REAL_MATRIX;
    vn_AllocRealMatrix(&x.u.m, 1, 1);
    x.u.m.re[1] = v;
    d.push_back(x);
    return *this;
  }
  A& S(const std::string& v) {
    Datum x{};
    x.type = DT_STRING_MATRIX;
    vn_AllocStringMatrix(&x.u.m, 1, 1);
    x.u.m.str[1] = static_cast<char*>(x_malloc(v.size() + 1));
    std::memcpy(x.u.m.str[1], v.c_str(), v.size() + 1);
    d.push_back(x);
    return *this;
  }
  ~A() {
    for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  }
};

intptr_t Call(int h, int msg, int id, A& a, int32_t* code = nullptr) {
  ObjStatus st{0, int(a.d.size()) - 1};
  intptr_t r = 0;
  if (h)
    objreg_call(h, msg, id, a.d.data(), &st, &r);
  else
    objreg_call_type(OBJ_MAP, msg, id, a.d.data(), &st, &r);
  if (code) *code = st.error;
  return r;
}

// A get result as text: numbers with %g, strings joined by "|".
std::string Text(intptr_t r) {
  auto* d = reinterpret_cast<Datum*>(r);
  if (!d) return "null";
  std::string s;
  if (d[1].type == DT_REAL_SCALAR) s = std::to_string(int(d[1].u.num));
  if (d[1].type == DT_REAL_MATRIX)
    for (int k = 1; k <= d[1].u.m.count; ++k) s += (k > 1 ? "," : "") + std::to_string(int(d[1].u.m.re[k]));
  if (d[1].type == DT_STRING_MATRIX)
    for (int k = 1; k <= d[1].u.m.count; ++k)
      s += (k > 1 ? "|" : "") + std::string(d[1].u.m.str[k] ? d[1].u.m.str[k] : "");
  KvFreeValue(d);
  return s;
}

struct MapsTest : ::testing::Test {
  std::string dir;
  MapsTest() {
    kv_register_page_model();
    char tmpl[] = "/tmp/kv_maps_test.XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~MapsTest() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  int NewMap() {
    A none;
    return int(Call(0, OBJ_MSG_CREATE, 0, none));
  }
};

TEST_F(MapsTest, MapObjectsAndFiles) {
  int m = NewMap();
  ASSERT_GT(m, 0);
  char name[80];
  objreg_get_name(m, name, sizeof name);
  EXPECT_STREQ(name, "Map");
  std::string longKey(300, 'k');
  A s1, s2, s3;
  s1.S("alpha").N(5);
  s2.S(longKey).S("text");
  s3.S("gone").N(1);
  EXPECT_EQ(Call(m, OBJ_MSG_SET, 1, s1), 1);
  EXPECT_EQ(Call(m, OBJ_MSG_SET, 1, s2), 1);
  EXPECT_EQ(Call(m, OBJ_MSG_SET, 1, s3), 1);
  A g;
  g.S("alpha");
  EXPECT_EQ(Text(Call(m, OBJ_MSG_GET, 1, g)), "5");
  EXPECT_EQ(Text(Call(m, OBJ_MSG_GET, 4, g)), "1");
  A none;
  EXPECT_EQ(Text(Call(m, OBJ_MSG_GET, 2, none)), "3");
  A rm, rm2;
  rm.S("gone");
  rm2.S("never");
  EXPECT_EQ(Call(m, OBJ_MSG_SET, 2, rm), 1);
  EXPECT_EQ(Call(m, OBJ_MSG_SET, 2, rm2), 0);
  A missing;
  missing.S("never");
  EXPECT_EQ(Text(Call(m, OBJ_MSG_GET, 1, missing)), "0");
  A rehash;
  rehash.N(1000);
  EXPECT_EQ(Call(m, OBJ_MSG_SET, 5, rehash), 1);  // keeps every entry
  EXPECT_EQ(Text(Call(m, OBJ_MSG_GET, 2, none)), "2");
  int32_t code = 0;
  A bad;
  bad.N(1).N(2);
  Call(m, OBJ_MSG_SET, 1, bad, &code);
  EXPECT_EQ(code, int32_t(QL_E_ARGTYPE));

  // A file with a 300-character key, loaded into a new map and by obj_load.
  std::string file = dir + "/a.map";
  A save;
  save.S(file);
  EXPECT_EQ(Call(m, OBJ_MSG_SET, 3, save), 1);
  int m2 = NewMap();
  EXPECT_EQ(Call(m2, OBJ_MSG_SET, 4, save), 1);
  A gk;
  gk.S(longKey);
  EXPECT_EQ(Text(Call(m2, OBJ_MSG_GET, 1, gk)), "text");
  A empty;
  empty.S(dir + "/none.map");
  EXPECT_EQ(Call(m2, OBJ_MSG_SET, 4, empty), 0);

  ScriptContext* ctx = ql_create();
  static std::string out;
  out.clear();
  ql_set_output_callback(ctx, [](ScriptContext*, const char* t, int n) { out.append(t, size_t(n)); });
  std::string text = "t = obj_create(); r = obj_load(t, \"" + file + "\"); print r; print t.alpha";
  ql_set_abortable(ctx, 1);
  ql_load_text(ctx, text.c_str());
  ql_run(ctx);
  ql_flush_buffer(ctx);
  EXPECT_EQ(ql_error_count(ctx), 0);
  ql_destroy(ctx);
  EXPECT_EQ(out, "    1.0000 \n    5.0000 \n");

  for (int h : {m, m2}) {
    A d;
    d.N(h);
    EXPECT_EQ(Call(h, OBJ_MSG_DESTROY, 0, d), 1);
  }
}

struct AttachedFixture : MapsTest {
  CZdxDoc doc;
  CDocPage page;
  CLayer layer;
  CElipBlock* block = nullptr;
  AttachedFixture() {
    stg::StoragePtr root;
    stg::create_file(dir + "/doc.kvd", stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, 512,
                     &root);
    doc.SetRootStorage(root);
    doc.SetCurrentPage(&page);
    page.SetDocument(&doc);
    layer.SetPage(&page);
    block = new CElipBlock();
    layer.AddBlock(block);
  }
  ~AttachedFixture() override { page.GetUndoStack().Clear(); }
  intptr_t BlockCall(int msg, int id, A& a, int32_t* code = nullptr) {
    ObjStatus st{0, int(a.d.size()) - 1};
    intptr_t r = 0;
    objreg_call(block->GetHandle(), msg, id, a.d.data(), &st, &r);
    if (code) *code = st.error;
    return r;
  }
};

TEST_F(AttachedFixture, AttachGetRemoveAndUndo) {
  A none;
  EXPECT_EQ(Text(BlockCall(OBJ_MSG_GET, 301, none)), "");
  A g0;
  g0.S("props");
  EXPECT_EQ(Text(BlockCall(OBJ_MSG_GET, 300, g0)), "0");
  int m = NewMap();
  A s1;
  s1.S("x").N(1);
  Call(m, OBJ_MSG_SET, 1, s1);
  A att;
  att.N(m).S("props");
  EXPECT_EQ(BlockCall(OBJ_MSG_SET, 300, att), m);
  EXPECT_EQ(BlockCall(OBJ_MSG_SET, 300, att), 0);  // already attached
  EXPECT_EQ(Text(BlockCall(OBJ_MSG_GET, 301, none)), "props");
  EXPECT_EQ(Text(BlockCall(OBJ_MSG_GET, 300, g0)), std::to_string(m));
  A d;
  d.N(m);
  EXPECT_EQ(Call(m, OBJ_MSG_DESTROY, 0, d), 0);  // belongs to the block
  double v = 0;
  EXPECT_TRUE(block->GetMapList()->GetPropsNumber("x", &v));
  EXPECT_EQ(v, 1);

  // A set on the attached map is one undo step; undo brings the old values.
  A s2;
  s2.S("x").N(2);
  EXPECT_EQ(Call(m, OBJ_MSG_SET, 1, s2), 1);
  EXPECT_EQ(page.GetUndoStack().GetUndoName(), "Edit Map");
  A gx;
  gx.S("x");
  EXPECT_EQ(Text(Call(m, OBJ_MSG_GET, 1, gx)), "2");
  page.GetUndoStack().Undo();
  EXPECT_EQ(Text(Call(m, OBJ_MSG_GET, 1, gx)), "1");
  page.GetUndoStack().Redo();
  EXPECT_EQ(Text(Call(m, OBJ_MSG_GET, 1, gx)), "2");

  // Removing, and undoing the removal.
  A rm;
  rm.S("props");
  EXPECT_EQ(BlockCall(OBJ_MSG_SET, 301, rm), 1);
  EXPECT_EQ(Text(BlockCall(OBJ_MSG_GET, 301, none)), "");
  EXPECT_EQ(objreg_is_detached(m), 1);
  page.GetUndoStack().Undo();
  EXPECT_EQ(Text(BlockCall(OBJ_MSG_GET, 301, none)), "props");
  EXPECT_EQ(objreg_is_detached(m), 0);
  int32_t code = 0;
  A wrong;
  wrong.S("a").S("b");
  BlockCall(OBJ_MSG_SET, 300, wrong, &code);
  EXPECT_EQ(code, int32_t(QL_E_ARGTYPE));
}

TEST_F(AttachedFixture, MapsTravelWithTheBlock) {
  int m = NewMap();
  A s1;
  s1.S("k").S("value");
  Call(m, OBJ_MSG_SET, 1, s1);
  A att;
  att.N(m).S("notes");
  ASSERT_EQ(BlockCall(OBJ_MSG_SET, 300, att), m);
  for (bool inlined : {false, true}) {
    doc.SetInlineMaps(inlined);
    fc::CMemFile f;
    {
      fc::CArchive ar(&f, fc::CArchive::store);
      ar.m_pDocument = &doc;
      block->NewSerialize(ar);
      ar.Close();
    }
    std::vector<uint8_t> bytes = f.Data();
    auto* copy = new CElipBlock();
    fc::CMemFile in(bytes.data(), bytes.size());
    fc::CArchive ar(&in, fc::CArchive::load);
    ar.m_pDocument = &doc;
    copy->NewSerialize(ar);
    ASSERT_EQ(copy->GetMapList()->Names(), std::vector<std::string>{"notes"});
    int h = copy->GetMapList()->Get("notes", copy);
    ASSERT_GT(h, 0);
    EXPECT_NE(h, m);
    A gk;
    gk.S("k");
    EXPECT_EQ(Text(Call(h, OBJ_MSG_GET, 1, gk)), "value") << inlined;
    copy->Release();
  }
}

// A block whose inline maps are cut anywhere refuses to load and keeps
// nothing it read (the leak check at exit sees every record and map).
TEST_F(AttachedFixture, CutMapStreamsAreRefusedWithoutLeaks) {
  int m = NewMap();
  A s1;
  s1.S("k").S("a value long enough to span several reads of the archive");
  Call(m, OBJ_MSG_SET, 1, s1);
  A att;
  att.N(m).S("notes");
  ASSERT_EQ(BlockCall(OBJ_MSG_SET, 300, att), m);
  doc.SetInlineMaps(true);
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    ar.m_pDocument = &doc;
    block->NewSerialize(ar);
    ar.Close();
  }
  const std::vector<uint8_t> bytes = f.Data();
  int refused = 0;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    auto* copy = new CElipBlock();
    fc::CMemFile in(bytes.data(), cut);
    fc::CArchive ar(&in, fc::CArchive::load);
    ar.m_pDocument = &doc;
    try {
      copy->NewSerialize(ar);
    } catch (const fc::CException&) {
      ++refused;
    }
    copy->Release();
  }
  EXPECT_EQ(refused, int(bytes.size()));
}

// A map stream that does not read whole (a string record claiming more
// bytes than the stream holds) gives no map and names its stream; the
// block's other map is unaffected. Inlined, such bytes refuse the block.
std::vector<std::string> g_logged;
void KeepLog(int, const char*, const char* text) { g_logged.push_back(text); }

TEST_F(AttachedFixture, DamagedMapStreamGivesNoMapAndNamesTheStream) {
  int good = NewMap(), bad = NewMap();
  A s1;
  s1.S("k").S("kept");
  Call(good, OBJ_MSG_SET, 1, s1);
  A s2;
  s2.S("k").S("a value whose stream is cut short");
  Call(bad, OBJ_MSG_SET, 1, s2);
  A att1, att2;
  att1.N(good).S("good");
  att2.N(bad).S("notes");
  ASSERT_EQ(BlockCall(OBJ_MSG_SET, 300, att1), good);
  ASSERT_EQ(BlockCall(OBJ_MSG_SET, 300, att2), bad);
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    ar.m_pDocument = &doc;
    block->NewSerialize(ar);
    ar.Close();
  }
  // The stream of "notes" loses its last bytes: its value's string record
  // now runs past the end.
  std::vector<stg::StatStg> elements;
  ASSERT_EQ(doc.GetRootStorage()->enum_elements(&elements), stg::S_OK);
  std::string damaged;
  for (const stg::StatStg& e : elements) {
    if (e.name.rfind("Map ", 0) != 0) continue;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(KvReadStream(*doc.GetRootStorage(), e.name, &bytes));
    const std::string text(bytes.begin(), bytes.end());
    if (text.find("cut short") == std::string::npos) continue;
    damaged = e.name;
    bytes.resize(bytes.size() - 8);
    ASSERT_TRUE(KvWriteStream(*doc.GetRootStorage(), e.name, bytes));
  }
  ASSERT_FALSE(damaged.empty());
  g_logged.clear();
  const x_log_handler old = x_log_set_handler(KeepLog);
  auto* copy = new CElipBlock();
  {
    std::vector<uint8_t> bytes = f.Data();
    fc::CMemFile in(bytes.data(), bytes.size());
    fc::CArchive ar(&in, fc::CArchive::load);
    ar.m_pDocument = &doc;
    copy->NewSerialize(ar);
  }
  EXPECT_EQ(copy->GetMapList()->Get("notes", copy), 0);
  const int kept = copy->GetMapList()->Get("good", copy);
  x_log_set_handler(old);
  ASSERT_GT(kept, 0);
  A gk;
  gk.S("k");
  EXPECT_EQ(Text(Call(kept, OBJ_MSG_GET, 1, gk)), "kept");
  ASSERT_FALSE(g_logged.empty());
  EXPECT_NE(g_logged.back().find("\"" + damaged + "\""), std::string::npos) << g_logged.back();
  copy->Release();

  // The same bytes inside an archive (clipboard, single-page save).
  doc.SetInlineMaps(true);
  fc::CMemFile g;
  {
    fc::CArchive ar(&g, fc::CArchive::store);
    ar.m_pDocument = &doc;
    block->NewSerialize(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes = g.Data();
  // The inlined copy of "notes" is the one holding its text: cut its end
  // the same way, keeping the archive's own count.
  const std::string marker = "cut short";
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  // The value's 4-byte length before the text claims 8 bytes more.
  const size_t len = size_t(at - bytes.begin()) - std::string("a value whose stream is ").size() - 4;
  bytes[len] = uint8_t(bytes[len] + 8);
  auto* pasted = new CElipBlock();
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  ar.m_pDocument = &doc;
  EXPECT_THROW(pasted->NewSerialize(ar), fc::CArchiveException);
  pasted->Release();
}

// A saved document whose map streams were overwritten: each damaged map is
// said once, naming its stream and its file, at the open that meets it;
// asking for the map again (a script's get 300, a layer's properties read
// at every drawing) gives no map and says nothing more.
TEST_F(MapsTest, DamagedMapsOfASavedDocumentAreSaidOnceWithTheirFile) {
  const std::string path = dir + "/maps.zdx";
  {
    CZdxDoc doc;
    doc.OnNewDocument();
    doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
    CLayer* layer = doc.GetCurrentPage()->GetLayerList()->Layers().front();
    int notes = NewMap(), props = NewMap();
    A s1, s2;
    s1.S("k").S("kept");
    s2.S("clip-xmax").N(5);
    Call(notes, OBJ_MSG_SET, 1, s1);
    Call(props, OBJ_MSG_SET, 1, s2);
    ASSERT_EQ(doc.GetMapList().Attach("notes", notes, nullptr), notes);
    ASSERT_EQ(layer->BlockPart().GetMapList()->Attach("props", props, &layer->BlockPart()), props);
    ASSERT_TRUE(doc.DoSave(path, true)) << doc.LastError();
  }
  const std::vector<std::string> damaged = ZeroStreams(path, "Map ");
  ASSERT_EQ(damaged.size(), 2u);
  g_logged.clear();
  const x_log_handler old = x_log_set_handler(KeepLog);
  CZdxDoc doc;
  const bool opened = doc.OnOpenDocument(path);
  double value = 0;
  bool found = false;
  int again = -1;
  if (opened) {
    again = doc.GetMapList().Get("notes", nullptr);
    CLayer* layer = doc.GetCurrentPage()->GetLayerList()->Layers().front();
    found = layer->BlockPart().GetMapList()->GetPropsNumber("clip-xmax", &value);
  }
  x_log_set_handler(old);
  ASSERT_TRUE(opened) << doc.LastError();
  EXPECT_EQ(again, 0);
  EXPECT_FALSE(found);
  for (const std::string& stream : damaged) {
    int said = 0;
    for (const std::string& text : g_logged) said += text.find("\"" + stream + "\"") != std::string::npos;
    EXPECT_EQ(said, 1) << stream << ": " << testing::PrintToString(g_logged);
  }
  EXPECT_EQ(g_logged.size(), damaged.size()) << testing::PrintToString(g_logged);
  for (const std::string& text : g_logged) EXPECT_NE(text.find(" of " + path + " is damaged"), std::string::npos) << text;
}

// The stream a map is written to does not depend on the order its keys
// were set in, nor on a reading of that stream: a document opened and saved
// again writes its maps' bytes unchanged.
TEST(KvMapStreams, BytesAreTheSameForAnyOrderOfKeysAndAfterReading) {
  const std::vector<std::string> keys = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                         "hotel", "india", "juliett", "kilo", "lima", "", "Z", "a b"};
  auto made = [&](const std::vector<size_t>& order) {
    auto m = std::make_unique<KvMap>();
    for (size_t k : order) {
      A v;
      if (k % 2)
        v.S(keys[k] + " value");
      else
        v.N(double(k));
      EXPECT_TRUE(m->Set(keys[k], v.d[1]));
    }
    return m;
  };
  std::vector<size_t> forward(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) forward[k] = k;
  std::vector<size_t> backward(forward.rbegin(), forward.rend());
  std::vector<size_t> shuffled = forward;
  std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());
  std::swap(shuffled[1], shuffled[9]);
  const std::vector<uint8_t> bytes = KvMapStreamBytes(*made(forward));
  for (const auto& order : {backward, shuffled}) EXPECT_EQ(KvMapStreamBytes(*made(order)), bytes);
  // Read back and written, twice over.
  std::vector<uint8_t> written = bytes;
  for (int round = 0; round < 2; ++round) {
    KvMap read;
    ASSERT_TRUE(KvMapReadStream(&read, written.data(), written.size()));
    ASSERT_EQ(read.values.size(), keys.size());
    written = KvMapStreamBytes(read);
    EXPECT_EQ(written, bytes) << "round " << round;
  }
}

TEST(KvMapStreams, MalformedInputIsRefused) {
  struct Case {
    std::vector<uint8_t> bytes;
  } cases[] = {
      {{}},
      {{0xFF, 0x31, 0x23, 2, 1, 0}},                       // version 1 in a stream
      {{0xFF, 0x31, 0x23, 2, 2, 0, 114, 5, 0xFF, 0xFF}},   // key longer than its record
      {{0xFF, 0x31, 0x23, 2, 2, 0, 4, 8, 0xFF, 0xFF, 0xFF, 0x7F, 2, 0, 0, 0}},  // no room for the matrix
      // The second string's length runs two bytes past its record.
      {{0xFF, 0x31, 0x23, 2, 2, 0, 5, 18, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 'd', 0x10, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    KvMap m;
    EXPECT_FALSE(KvMapReadStream(&m, c.bytes.data(), c.bytes.size()));
  }
}

}  // namespace
