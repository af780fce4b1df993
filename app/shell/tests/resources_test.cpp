// The language libraries: both hold the same resources under the same ids,
// their menus and accelerators read, and every id the program loads is there.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "fc/fc_resource.h"
#include "shell/res_menu.h"

namespace {

// The result ends in a slash, so callers append a bare file name. Without KV_BIN_DIR the libraries
// are looked up in the current directory.
std::string bin_dir() {
  const char* d = std::getenv("KV_BIN_DIR");
  return d ? std::string(d) + "/" : "./";
}

using Key = std::tuple<uint32_t, uint32_t, std::string>;

// Collecting into an ordered set makes two blocks compare equal whatever order their entries are
// stored in. Entries with the same type, id and name collapse into one key. The name is copied out
// of the view, so a key does not depend on the block's memory.
std::set<Key> keys_of(const kvres::Block& b) {
  std::set<Key> out;
  for (size_t i = 0; i < b.count(); ++i) {
    uint32_t type, id;
    std::string_view name;
    b.entry(i, &type, &id, &name);
    out.insert({type, id, std::string(name)});
  }
  return out;
}

// A resource that is not found and one of zero length both come back as an empty string, so a
// single empty() check covers both. The copy goes by size, so zero bytes inside binary resources
// are kept.
std::string data(const kvres::Block& b, uint32_t type, uint32_t id, const char* name = nullptr) {
  size_t size = 0;
  const unsigned char* d = b.find(type, id, name, &size);
  return d ? std::string(reinterpret_cast<const char*>(d), size) : std::string();
}

TEST(LanguageLibraries, HoldTheSameResources) {
  std::string why;
  auto en = fc::ResourceLibrary::Load(bin_dir() + "liblm_res_e.so", &why);
  ASSERT_TRUE(en) << why;
  auto de = fc::ResourceLibrary::Load(bin_dir() + "liblm_res_g.so", &why);
  ASSERT_TRUE(de) << why;
  // The loop below walks the English keys alone, so this comparison is what catches a resource
  // that exists only in the German library.
  EXPECT_EQ(keys_of(en->block()), keys_of(de->block()));

  // Menus and accelerators read in both and name the same commands.
  for (const Key& k : keys_of(en->block())) {
    auto [type, id, name] = k;
    if (type == kvres::MENU) {
      ResMenuItem me, md;
      std::string err;
      ASSERT_TRUE(ParseResMenu(data(en->block(), type, id), &me, &err)) << err;
      ASSERT_TRUE(ParseResMenu(data(de->block(), type, id), &md, &err)) << err;
      std::vector<int> ie, idd;
      CollectMenuIds(me, &ie);
      CollectMenuIds(md, &idd);
      // Comparing the vectors also checks order and repeats: the same commands in a different
      // sequence fail.
      EXPECT_EQ(ie, idd) << "menu " << id;
      // Every command of a menu has its prompt in both languages.
      for (int c : ie) {
        EXPECT_FALSE(data(en->block(), kvres::STRING, uint32_t(c)).empty()) << c;
        EXPECT_FALSE(data(de->block(), kvres::STRING, uint32_t(c)).empty()) << c;
      }
    }
    if (type == kvres::ACCELERATOR) {
      std::vector<ResAccel> ae, ad;
      std::string err;
      // An entry without a name has an empty string in its key, which is turned back into a null
      // pointer for the lookup.
      ASSERT_TRUE(ParseResAccels(data(en->block(), type, id, name.empty() ? nullptr : name.c_str()), &ae, &err))
          << err;
      ASSERT_TRUE(ParseResAccels(data(de->block(), type, id, name.empty() ? nullptr : name.c_str()), &ad, &err))
          << err;
      // This has to stop the test on a mismatch, because the loop indexes both lists by the
      // English size. Only the command ids must agree; differing key texts are not reported.
      ASSERT_EQ(ae.size(), ad.size());
      for (size_t i = 0; i < ae.size(); ++i) EXPECT_EQ(ae[i].id, ad[i].id);
    }
  }
}

TEST(LanguageLibraries, HoldEveryIdTheProgramLoads) {
  std::string why;
  for (const char* lib : {"liblm_res_e.so", "liblm_res_g.so"}) {
    auto l = fc::ResourceLibrary::Load(bin_dir() + lib, &why);
    ASSERT_TRUE(l) << why;
    for (uint32_t s : {111u, 11155u, 43005u, 43006u, 43007u, 57345u, 32811u, 32941u, 61236u})
      EXPECT_FALSE(data(l->block(), kvres::STRING, s).empty()) << lib << " string " << s;
    // These two strings are compared exactly, so a change in the number of underscores fails here.
    EXPECT_EQ(data(l->block(), kvres::STRING, 32811), std::string(34, '_'));
    EXPECT_EQ(data(l->block(), kvres::STRING, 32941), std::string(5, '_'));
    EXPECT_FALSE(data(l->block(), kvres::MENU, 10).empty()) << lib;
    EXPECT_FALSE(data(l->block(), kvres::ACCELERATOR, 0, "IDR_MAINFRAME").empty()) << lib;
    EXPECT_FALSE(data(l->block(), kvres::BITMAP, 148).empty()) << lib;
    EXPECT_FALSE(data(l->block(), kvres::BITMAP, 200).empty()) << lib;
    EXPECT_FALSE(data(l->block(), kvres::ICON, 2).empty()) << lib;
    for (uint32_t c : {29004u, 29005u, 29008u, 29007u, 29009u, 29006u, 29001u, 29002u, 29003u, 29010u, 29012u,
                       29013u}) {
      std::string cur = data(l->block(), kvres::CURSOR, c);
      // Image decoding starts four bytes into the cursor data. The size check comes first because
      // the unsigned subtraction would wrap around on a shorter resource.
      ASSERT_GT(cur.size(), 4u) << c;
      QImage img;
      ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(cur.data()) + 4, int(cur.size() - 4))) << c;
      EXPECT_EQ(img.size(), QSize(32, 32)) << c;
    }
    // Unlike the cursors, the bitmap is decoded from its first byte.
    QImage splash;
    std::string s = data(l->block(), kvres::BITMAP, 148);
    ASSERT_TRUE(splash.loadFromData(reinterpret_cast<const uchar*>(s.data()), int(s.size())));
    EXPECT_EQ(splash.size(), QSize(400, 240));
  }
  // The German library carries the German texts of the text domain.
  auto de = fc::ResourceLibrary::Load(bin_dir() + "liblm_res_g.so", &why);
  EXPECT_NE(data(de->block(), kvres::TEXT_DOMAIN, 0, "korvane").find("msgid \"can't set language\""),
            std::string::npos);
}

TEST(LanguageLibraries, RefuseWhatIsNoLanguageLibrary) {
  std::string why;
  EXPECT_FALSE(fc::ResourceLibrary::Load(bin_dir() + "no_such_library.so", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(fc::ResourceLibrary::Load(bin_dir() + "liblm_event.so", &why));  // no lm_res_blob
  EXPECT_NE(why.find("lm_res_blob"), std::string::npos);
  // A damaged block is refused by the reader, not read past its end.
  const unsigned char bad[] = {'K', 'V', 'R', 'S', 1, 0, 0, 0, 9, 0, 0, 0};
  kvres::Block b;
  EXPECT_FALSE(b.open(bad, sizeof bad));
  const unsigned char other_version[] = {'K', 'V', 'R', 'S', 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(b.open(other_version, sizeof other_version));
}

// The current library is state shared by the whole process, so the test clears it at the start and
// again at the end to stay independent of the other tests. With no library set, and for an id that
// is absent, the result is an empty string and not null.
TEST(LanguageLibraries, LoadResStringUsesTheCurrentModuleAndItsBuffer) {
  std::string why;
  fc::AfxResetResourceLibraries();
  EXPECT_STREQ(LoadResString(43005), "");
  fc::AfxSetResourceLibrary(fc::ResourceLibrary::Load(bin_dir() + "liblm_res_g.so", &why));
  EXPECT_STREQ(LoadResString(43005), "Warnung");
  EXPECT_STREQ(LoadResString(1), "");
  const char* buf = LoadResString(11155);
  EXPECT_LE(std::string(buf).size(), 255u);
  fc::AfxSetResourceLibrary(fc::ResourceLibrary::Load(bin_dir() + "liblm_res_e.so", &why));
  // 43005 + 65536 is 108541, whose low 16 bits are 43005 again, so the same string is found. The
  // English text also shows that the second library has replaced the German one.
  EXPECT_STREQ(LoadResString(43005 + 0x10000), "Warning");  // 16-bit ids
  fc::AfxResetResourceLibraries();
}

TEST(ResourceScripts, BadSyntaxIsReportedWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"BEGIN\n  MENUITEM \"a\" 12\nEND\n", "line 2"},
      {"BEGIN\n  POPUP \"a\"\n  MENUITEM \"b\", 1\nEND\n", "expected BEGIN"},
      {"BEGIN\n  MENUITEM \"a\", 1\n", "missing END"},
      {"BEGIN\nEND\nEND\n", "after"},
      {"BEGIN\n  FOO\nEND\n", "expected MENUITEM"},
  };
  for (const Case& c : cases) {
    ResMenuItem m;
    std::string err;
    EXPECT_FALSE(ParseResMenu(c.text, &m, &err)) << c.text;
    EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
  }
  std::vector<ResAccel> a;
  std::string err;
  EXPECT_FALSE(ParseResAccels("BEGIN\n  \"Ctrl+N\"\nEND\n", &a, &err));
  EXPECT_TRUE(ParseResAccels("BEGIN\n  \"Ctrl+N\", 57600\nEND\n", &a, &err));
  // The vector is reused after the failed parse, so a size of one also shows that the rejected
  // line left no entry behind.
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].keys, "Ctrl+N");
}

}  // namespace
