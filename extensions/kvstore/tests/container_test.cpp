// Container objects: array operations, compound files with several named
// containers, plain value files and refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvstore/container.h"
#include "kvstore/kv_map.h"
#include "kvstore/kv_values.h"
#include "kvstore/script_values.h"
#include "xlib/x_mem.h"

namespace {

// Argument list for a callback. Each call appends one matrix that this object owns and its
// destructor frees, so pass it by reference; a copy would share the same matrices.
struct Vals {
  std::vector<Datum> d;
  // Slot 0 is a placeholder, because callbacks count their arguments from 1.
  Vals() : d(1) {}
  Vals& Real(std::vector<double> v) {
    Datum x{};
    x.type = DT_REAL_MATRIX;
    vn_AllocRealMatrix(&x.u.m, 1, int(v.size()));
    for (size_t i = 0; i < v.size(); ++i) x.u.m.re[i + 1] = v[i];
    d.push_back(x);
    return *this;
  }
  Vals& Text(std::vector<const char*> v) {
    Datum x{};
    x.type = DT_STRING_MATRIX;
    vn_AllocStringMatrix(&x.u.m, 1, int(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
      size_t n = std::strlen(v[i]);
      x.u.m.str[i + 1] = static_cast<char*>(x_malloc(n + 1));
      // The copy includes the terminator and lives in x_malloc memory, as the matrix is released
      // by vn_FreeMatrix and not by this struct.
      std::memcpy(x.u.m.str[i + 1], v[i], n + 1);
    }
    d.push_back(x);
    return *this;
  }
  ~Vals() {
    for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  }
  // The placeholder is not counted, so this is the nargs a callback sees.
  int n() const { return int(d.size()) - 1; }
  Datum* ptr() { return d.data(); }
};

intptr_t Call(int h, int msg, int id, Vals& a, int32_t* code = nullptr) {
  // A fresh status per call: no error yet, and the count taken from the list.
  ObjStatus st{0, a.n()};
  intptr_t r = 0;
  // Handle 0 addresses the type instead of an object, which is how the tests create containers.
  if (h)
    objreg_call(h, msg, id, a.ptr(), &st, &r);
  else
    objreg_call_type(OBJ_CONTAINER, msg, id, a.ptr(), &st, &r);
  // Written on success as well, so a code from an earlier call does not linger.
  if (code) *code = st.error;
  return r;
}

// Element i as text: reals joined by ",", strings by "|", "null" for none.
std::string Elem(int h, int i) {
  Vals a;
  a.Real({double(i)});
  // A get returns a Datum pointer as an integer, and the caller has to free it.
  auto* r = reinterpret_cast<Datum*>(Call(h, OBJ_MSG_GET, 1, a));
  if (!r) return "null";
  std::string s;
  const MatrixDesc& m = r[1].u.m;
  for (int k = 1; k <= m.count; ++k) {
    if (k > 1) s += r[1].type == DT_STRING_MATRIX ? "|" : ",";
    if (r[1].type == DT_STRING_MATRIX)
      s += m.str[k] ? m.str[k] : "(null)";
    else
      s += std::to_string(int(m.re[k]));
  }
  KvFreeValue(r);
  return s;
}

int Count(int h) {
  Vals a;
  auto* r = reinterpret_cast<Datum*>(Call(h, OBJ_MSG_GET, 2, a));
  // Accepts the number as a scalar or as a 1 x 1 matrix, so the test does not depend on which form
  // the get returns.
  int n = int(r[1].type == DT_REAL_SCALAR ? r[1].u.num : r[1].u.m.re[1]);
  KvFreeValue(r);
  return n;
}

void Destroy(int h) {
  Vals a;
  // The handle is passed as an argument as well as being the target of the call.
  a.Real({double(h)});
  Call(h, OBJ_MSG_DESTROY, 0, a);
}

struct ContainerTest : ::testing::Test {
  // GoogleTest builds a new fixture for every test, so the type is registered before each body
  // runs and no test relies on another.
  ContainerTest() { objreg_register_type(OBJ_CONTAINER, "OBJ_CONTAINER", ObjContainerCallback); }
  std::string Temp(const char* name) { return std::string(::testing::TempDir()) + "/kvc_" + name; }
};

TEST_F(ContainerTest, ArrayOperations) {
  Vals init;
  // Two arguments become two items: a real matrix and a string matrix whose second element is
  // empty.
  init.Real({1, 2}).Text({"a", ""});
  int h = int(Call(0, OBJ_MSG_CREATE, 0, init));
  ASSERT_GT(h, 0);
  EXPECT_EQ(Count(h), 2);
  EXPECT_EQ(Elem(h, 1), "1,2");
  EXPECT_EQ(Elem(h, 2), "a|");
  // Reading one past the end gives no value.
  EXPECT_EQ(Elem(h, 3), "null");
  Vals ins;
  ins.Real({4}).Real({7});
  EXPECT_EQ(Call(h, OBJ_MSG_SET, 3, ins), 1);  // two beyond the end: one empty slot
  EXPECT_EQ(Count(h), 4);
  EXPECT_EQ(Elem(h, 3), "null");
  EXPECT_EQ(Elem(h, 4), "7");
  Vals rep;
  rep.Real({1}).Real({9});
  EXPECT_EQ(Call(h, OBJ_MSG_SET, 2, rep), 1);
  EXPECT_EQ(Elem(h, 1), "9");
  Vals rep0;
  rep0.Real({0}).Real({9});
  // Positions count from 1, so 0 is refused and the item replaced above stays.
  EXPECT_EQ(Call(h, OBJ_MSG_SET, 2, rep0), 0);
  Vals del;
  del.Real({2});
  EXPECT_EQ(Call(h, OBJ_MSG_SET, 4, del), 1);
  // Four slots less the deleted one; the later items move down.
  EXPECT_EQ(Count(h), 3);
  int32_t code = 0;
  Vals none;
  Call(h, OBJ_MSG_SET, 4, none, &code);
  EXPECT_EQ(code, int32_t(QL_E_NARGS));
  Vals text;
  text.Text({"x"});
  Call(h, OBJ_MSG_GET, 1, text, &code);
  EXPECT_EQ(code, int32_t(QL_E_ARGTYPE));
  Destroy(h);
}

TEST_F(ContainerTest, TwoNamesInOneCompoundFile) {
  std::string path = Temp("two.kvc");
  // A file left by an earlier run would bring its own streams into the directory checked below.
  std::remove(path.c_str());
  Vals a;
  a.Real({1, 2, 3});
  int c1 = int(Call(0, OBJ_MSG_CREATE, 0, a));
  Vals b;
  b.Text({"x", ""});
  int c2 = int(Call(0, OBJ_MSG_CREATE, 0, b));
  Vals ins;
  ins.Real({3}).Real({5});  // leaves slot 2 empty: not saved
  // Position 3 lies two beyond the single item, so c1 now holds a matrix, an empty slot and 5.
  Call(c1, OBJ_MSG_SET, 3, ins);
  Vals s1, s2;
  s1.Text({path.c_str()}).Text({"First"});
  s2.Text({path.c_str()}).Text({"Second"});
  EXPECT_EQ(Call(c1, OBJ_MSG_SET, 5, s1), 1);
  EXPECT_EQ(Call(c2, OBJ_MSG_SET, 5, s2), 1);
  EXPECT_EQ(Call(c1, OBJ_MSG_SET, 5, s1), 1);  // rewrites stream 1 only

  stg::StoragePtr st;
  ASSERT_TRUE(stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &st)));
  std::vector<KvDirEntry> dir;
  ASSERT_TRUE(ReadContainerDirectory(*st, &dir));
  // Three saves under two names give two entries: saving "First" again reuses its number 1.
  ASSERT_EQ(dir.size(), 2u);
  EXPECT_EQ(dir[0].number, 1);
  EXPECT_EQ(dir[0].name, "First");
  EXPECT_EQ(dir[1].number, 2);
  std::vector<stg::StatStg> names;
  st->enum_elements(&names);
  std::vector<std::string> got;
  for (auto& n : names) got.push_back(n.name);
  // Sorted because the order in which a storage lists its elements is not what is being tested.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Container 1", "Container 2", "ContentsContainer"}));
  // The storage was opened for exclusive use and must be released before the containers open the
  // same file again.
  st.reset();

  // Loading appends; the empty string element comes back as none.
  Vals one;
  one.Real({42});
  int c3 = int(Call(0, OBJ_MSG_CREATE, 0, one));
  Vals l2;
  l2.Text({path.c_str()}).Text({"Second"});
  EXPECT_EQ(Call(c3, OBJ_MSG_SET, 6, l2), 1);
  // The 42 already in c3 plus the one item of "Second".
  EXPECT_EQ(Count(c3), 2);
  EXPECT_EQ(Elem(c3, 2), "x|(null)");
  Vals l1;
  l1.Text({path.c_str()}).Text({"First"});
  EXPECT_EQ(Call(c3, OBJ_MSG_SET, 6, l1), 1);
  // "First" adds two items, not three, as its empty slot was never written; 5 therefore lands at
  // position 4 and not 5.
  EXPECT_EQ(Count(c3), 4);
  EXPECT_EQ(Elem(c3, 4), "5");
  Vals missing;
  missing.Text({path.c_str()}).Text({"Third"});
  // A name that is not in the directory fails the load.
  EXPECT_EQ(Call(c3, OBJ_MSG_SET, 6, missing), 0);
  // A name the original's reader would overflow on is refused.
  std::string longName(247, 'n');
  Vals lng;
  lng.Text({path.c_str()}).Text({longName.c_str()});
  EXPECT_EQ(Call(c1, OBJ_MSG_SET, 5, lng), 0);
  // A number is a storage only through the storage table.
  Vals bogus;
  bogus.Real({12345});
  EXPECT_EQ(Call(c1, OBJ_MSG_SET, 5, bogus), 0);
  stg::StoragePtr rw;
  ASSERT_TRUE(stg::succeeded(stg::open_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &rw)));
  // Registering the open storage gives it a number that scripts can pass in place of a path.
  HANDL sh = ContainerRegisterStorage(rw);
  Vals byStorage;
  byStorage.Real({double(sh)});
  byStorage.Text({"Third"});
  EXPECT_EQ(Call(c2, OBJ_MSG_SET, 5, byStorage), 1);
  ContainerUnregisterStorage(sh);
  ASSERT_TRUE(ReadContainerDirectory(*rw, &dir));
  // The vector still held two entries from the first read, so three shows that reading replaces
  // its contents.
  EXPECT_EQ(dir.size(), 3u);
  // Released before the file is removed at the end of the test.
  rw.reset();
  for (int h : {c1, c2, c3}) Destroy(h);
  std::remove(path.c_str());
}

// Scripts write file names in Windows-1252; the file system names them in
// UTF-8: a container's and a map's files alike.
TEST_F(ContainerTest, FileNamesAreTheSystemsNames) {
  // The same name twice: the byte E4 as a script holds it, and C3 A4 as the file system does.
  const std::string script = Temp("\xE4.kvc"), named = Temp("\xC3\xA4.kvc");  // "kvc_ä.kvc"
  const std::string map_script = Temp("map_\xB0.kvm"), map_named = Temp("map_\xC2\xB0.kvm");
  // Both spellings are removed first, so a leftover file cannot satisfy a check below.
  for (const std::string* p : {&script, &named, &map_script, &map_named}) std::remove(p->c_str());
  Vals a;
  a.Real({1, 2});
  int c = int(Call(0, OBJ_MSG_CREATE, 0, a));
  Vals save;
  save.Text({script.c_str()});
  EXPECT_EQ(Call(c, OBJ_MSG_SET, 5, save), 1);
  EXPECT_TRUE(stg::is_compound_file(named, nullptr));
  // The raw script bytes must not have become a file name of their own.
  EXPECT_FALSE(stg::is_compound_file(script, nullptr));
  Vals empty;
  int back = int(Call(0, OBJ_MSG_CREATE, 0, empty));
  EXPECT_EQ(Call(back, OBJ_MSG_SET, 6, save), 1);
  // The load has to find the file through the same conversion that the save used.
  EXPECT_EQ(Count(back), Count(c));
  Destroy(back);
  Destroy(c);
  std::remove(named.c_str());

  KvMap map;
  Vals kv;
  kv.Text({"k"}).Real({4});
  // The map callback is called directly, without the registry, so the status and its argument
  // count are set by hand here and before each later call.
  ObjStatus st{0, 2};
  ASSERT_EQ(ObjMapCallback(&map, OBJ_MSG_SET, 1, kv.ptr(), &st), 1);
  Vals file;
  file.Text({map_script.c_str()});
  st = {0, 1};
  EXPECT_EQ(ObjMapCallback(&map, OBJ_MSG_SET, 3, file.ptr(), &st), 1);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(KvReadFile(map_named, &bytes));
  KvMap loaded;
  st = {0, 1};
  EXPECT_EQ(ObjMapCallback(&loaded, OBJ_MSG_SET, 4, file.ptr(), &st), 1);
  EXPECT_EQ(loaded.values.size(), 1u);
  // The counterpart of the read above: the map was written under the converted name only.
  EXPECT_FALSE(KvReadFile(map_script, &bytes));
  std::remove(map_named.c_str());
}

TEST_F(ContainerTest, PlainValueFilesAndRefusedInput) {
  std::string path = Temp("plain.kvv");
  // False selects the untagged headers, the form of plain value files.
  KvWriter w(false);
  w.FileHeader(1);
  // A container has no keys, so this record must be passed over and the value after it must become
  // item 1.
  w.Key("skipped key");
  Datum v{};
  v.type = DT_REAL_SCALAR;
  v.u.num = 3;
  w.Value(v);
  w.End();
  ASSERT_TRUE(KvWriteFile(path, w.Data()));
  Vals none;
  int c = int(Call(0, OBJ_MSG_CREATE, 0, none));
  Vals load;
  load.Text({path.c_str()});
  EXPECT_EQ(Call(c, OBJ_MSG_SET, 6, load), 1);
  EXPECT_EQ(Elem(c, 1), "3");
  // Saving into it refuses: the plain file stays as it was.
  std::vector<uint8_t> before;
  ASSERT_TRUE(KvReadFile(path, &before));
  // The file exists but is no compound file, so the save has to fail without touching it.
  EXPECT_EQ(Call(c, OBJ_MSG_SET, 5, load), 0);
  std::vector<uint8_t> after;
  ASSERT_TRUE(KvReadFile(path, &after));
  EXPECT_EQ(after, before);
  Destroy(c);
  // Counts and dimensions beyond the bytes are refused before allocating.
  struct Bad {
    std::vector<uint8_t> bytes;
  } bad[] = {
      {{0x31, 0x23, 2, 0, 1, 0, 4, 0, 16, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}},
      {{0x31, 0x23, 2, 0, 1, 0, 5, 0, 12, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {{0x31, 0x23, 2, 0, 2, 0}},
  };
  for (const Bad& b : bad) {
    KvContainer k;
    EXPECT_FALSE(ParseContainerValues(b.bytes.data(), b.bytes.size(), false, &k));
    // False alone is not enough: refused input must not leave items behind either.
    EXPECT_TRUE(k.items.empty());
  }
  std::vector<KvDirEntry> dir;
  const uint8_t hugeCount[] = {0xFF, 0x31, 0x23, 2, 2, 0, 0xFF, 0x11, 0x01, 4, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(ParseContainerDirectory(hugeCount, sizeof hugeCount, &dir));
  std::remove(path.c_str());
}

}  // namespace
