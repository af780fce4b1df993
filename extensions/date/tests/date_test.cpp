// lm_date in a host with the interpreter alone: containers and maps made,
// stored and read back by scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "kvstore/container.h"
#include "kvstore/kv_values.h"
#include "obj/objreg.h"
#include "storage/cfb.h"

namespace {

// Printed text since the last clear. It sits at file level because capture is a plain function and
// uses none of the context it is handed.
std::string g_out;
// Appends rather than assigns, so a script that prints in several calls still gives one string; n
// sets the length, not a terminator.
void capture(ScriptContext*, const char* text, int n) { g_out.append(text, size_t(n)); }

// Gives each test its own directory and script context, with lm_date loaded through the script
// function loadlib as a host would do it.
class DateHost : public ::testing::Test {
 protected:
  ScriptContext* ctx = nullptr;
  std::string dir;
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/lmdate_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ctx = ql_create();
    ASSERT_NE(ctx, nullptr);
    ql_set_output_callback(ctx, capture);
    ql_set_abortable(ctx, 1);
    // The output callback must be in place by now, because the success of loading is judged from
    // the printed 1.
    ASSERT_EQ(run(std::string("print loadlib(\"") + LMDATE_PATH + "\");"), "    1.0000 \n");
  }
  void TearDown() override {
    ql_destroy(ctx);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Runs one script in the fixture's context and returns just what that script printed. Script
  // variables outlive a call: a later run may use a container made in an earlier one. Results of
  // loading and running are not looked at, so a script that stops early shows up as missing
  // output.
  std::string run(const std::string& text) {
    g_out.clear();
    ql_load_text(ctx, text.c_str());
    ql_run(ctx);
    return g_out;
  }
  std::string file(const char* name) { return dir + "/" + name; }
};

// Reads the names stored in a container file directly, without a script. A file that cannot be
// opened gives an empty list, which the size checks then catch.
std::vector<KvDirEntry> index_of(const std::string& path) {
  std::vector<KvDirEntry> dir;
  stg::StoragePtr st;
  if (stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &st)))
    ReadContainerDirectory(*st, &dir);
  return dir;
}

TEST_F(DateHost, ContainerItemsSizesAndEmptySlots) {
  // Inserting at position 6 of a three-item container leaves slots 4 and 5 empty, so the size
  // becomes 6 and reading slot 5 is not ok. Once item 6 is removed the size is 5, so removing 6
  // again gives 0. Appending no values at all still gives 1.
  EXPECT_EQ(run("c = ObjCreate(\"OBJ_CONTAINER\", 1, \"a\", [1, 2; 3, 4]); print ObjGet(c, 2);"
                "x = ObjGet(c, 0); print ObjGetOk(); x = ObjGet(c, 4); print ObjGetOk(); print ObjGet(c, 1, 2);"
                "print ObjSet(c, 3, 6, \"six\"); print ObjGet(c, 2); x = ObjGet(c, 1, 5); print ObjGetOk();"
                "print ObjGet(c, 1, 6); print ObjSet(c, 4, 6); print ObjSet(c, 4, 6); print ObjSet(c, 2, 1, 7);"
                "print ObjGet(c, 1, 1); print ObjSet(c, 1); print ObjDestroy(c);"),
            "    3.0000 \n    0.0000 \n    0.0000 \na\n    1.0000 \n    6.0000 \n    0.0000 \nsix\n"
            "    1.0000 \n    0.0000 \n    1.0000 \n    7.0000 \n    1.0000 \n    1.0000 \n");
  // Argument errors carry their codes.
  EXPECT_EQ(run("c = ObjCreate(\"OBJ_CONTAINER\");"
                "try { ObjGet(c, 1, \"x\") } except (1) { print GetExceptionCode() == 0xE0000008 };"
                "try { ObjGet(c, 1, [1, 2]) } except (1) { print GetExceptionCode() == 0xE0000009 };"
                "try { ObjSet(c, 4) } except (1) { print GetExceptionCode() == 0xE0000006 };"
                "ObjDestroy(c);"),
            "    1.0000 \n    1.0000 \n    1.0000 \n");
}

TEST_F(DateHost, ContainersUnderTwoNamesInOneFile) {
  std::string f = file("two.kvc");
  // The third save uses a name already in the file, so it must reuse number 1 and replace that
  // stream instead of adding an entry.
  EXPECT_EQ(run("a = ObjCreate(\"OBJ_CONTAINER\", 1, \"x\"); b = ObjCreate(\"OBJ_CONTAINER\", [5, 6]);"
                "print ObjSet(a, 5, \"" + f + "\", \"Container 1\"); print ObjSet(b, 5, \"" + f +
                "\", \"Container 2\"); print ObjSet(a, 5, \"" + f + "\", \"Container 1\");"),
            "    1.0000 \n    1.0000 \n    1.0000 \n");
  // Three saves under two names leave two entries; the second name got the highest number so far
  // plus one, which is 2.
  std::vector<KvDirEntry> dir = index_of(f);
  ASSERT_EQ(dir.size(), 2u);
  EXPECT_EQ(dir[0].number, 1);
  EXPECT_EQ(dir[0].name, "Container 1");
  EXPECT_EQ(dir[1].number, 2);
  // Loading appends; a name the index lacks gives 0.
  EXPECT_EQ(run("print ObjSet(a, 6, \"" + f + "\", \"Container 2\"); print ObjGet(a, 2); print ObjGet(a, 1, 3);"
                "print ObjSet(a, 6, \"" + f + "\", \"none\"); print ObjSet(a, 6, \"" + f + "\");"),
            "    1.0000 \n    3.0000 \n    5.0000     6.0000 \n    0.0000 \n    0.0000 \n");
  // Slots left empty by an insert drop out of the stored form.
  EXPECT_EQ(run("e = ObjCreate(\"OBJ_CONTAINER\"); ObjSet(e, 3, 5, \"v\"); print ObjGet(e, 2);"
                "print ObjSet(e, 5, \"" + f + "\", \"E\"); r = ObjCreate(\"OBJ_CONTAINER\");"
                "print ObjSet(r, 6, \"" + f + "\", \"E\"); print ObjGet(r, 2); print ObjGet(r, 1, 1);"),
            "    5.0000 \n    1.0000 \n    1.0000 \n    1.0000 \nv\n");
  // "E" is the third name in this file, and the loads and failed lookups above add no entry.
  EXPECT_EQ(index_of(f).size(), 3u);
}

TEST_F(DateHost, MapsTheirFilesAndMapFilesInContainers) {
  std::string f = file("values.map");
  // Keys are case sensitive: "K" is neither found nor removed while "k" exists. Storing "k" twice
  // keeps the size at 1. The file ends up with "k" and "n", which is why the map loaded below,
  // already holding "other" and "k", counts 3.
  EXPECT_EQ(run("m = ObjCreate(\"OBJ_MAP\"); print ObjGet(m, 3) == \"\"; print ObjGet(m, 2); print ObjGet(m, 1, \"k\");"
                "print ObjSet(m, 1, \"k\", 1); print ObjSet(m, 1, \"k\", \"two\"); print ObjGet(m, 2);"
                "print ObjGet(m, 4, \"k\"); print ObjGet(m, 4, \"K\"); print ObjGet(m, 1, \"k\");"
                "print ObjSet(m, 2, \"K\"); print ObjSet(m, 1, \"n\", [1, 2, 3]); print ObjSet(m, 3, \"" + f + "\");"),
            "    1.0000 \n    0.0000 \n    0.0000 \n    1.0000 \n    1.0000 \n    1.0000 \n    1.0000 \n"
            "    0.0000 \ntwo\n    0.0000 \n    1.0000 \n    1.0000 \n");
  // Loading keeps other keys and replaces those in the file.
  EXPECT_EQ(run("o = ObjCreate(\"OBJ_MAP\"); ObjSet(o, 1, \"other\", 9); ObjSet(o, 1, \"k\", 0);"
                "print ObjSet(o, 4, \"" + f + "\"); print ObjGet(o, 2); print ObjGet(o, 1, \"k\");"
                "print ObjSet(o, 4, \"" + file("missing") + "\");"),
            "    1.0000 \n    3.0000 \ntwo\n    0.0000 \n");
  // A container reads the map file's values and skips its keys.
  EXPECT_EQ(run("c = ObjCreate(\"OBJ_CONTAINER\"); print ObjSet(c, 6, \"" + f + "\"); print ObjGet(c, 2);"),
            "    1.0000 \n    2.0000 \n");
}

TEST_F(DateHost, VariantsAreKeptButNeverSavedWithoutThem) {
  std::string f = file("variant.kvc");
  std::string g = file("variant.map");
  // A matrix mixing a number and a string is a variant matrix. Both objects keep it and give it
  // back, but each save must return 0.
  EXPECT_EQ(run("c = ObjCreate(\"OBJ_CONTAINER\", 1, [2, \"b\"]); print ObjGet(c, 2); print ObjGet(c, 1, 2);"
                "print ObjSet(c, 1, [3, \"c\"]); print ObjSet(c, 5, \"" + f + "\");"
                "m = ObjCreate(\"OBJ_MAP\"); print ObjSet(m, 1, \"v\", [4, \"d\"]); print ObjGet(m, 1, \"v\");"
                "print ObjSet(m, 3, \"" + g + "\");"),
            "    2.0000 \n    2.0000 b\n    1.0000 \n    0.0000 \n    1.0000 \n    4.0000 d\n    0.0000 \n");
  // The refusal has to come before the shared save code runs, since that code creates a missing
  // file before it looks at the values.
  EXPECT_NE(access(f.c_str(), F_OK), 0);
  EXPECT_NE(access(g.c_str(), F_OK), 0);
}

TEST_F(DateHost, AFileOfAnotherKindIsNotReplaced) {
  std::string f = file("notes.txt");
  FILE* out = std::fopen(f.c_str(), "wb");
  std::fputs("keep me\n", out);
  std::fclose(out);
  // The file exists and is not a compound file, so the save gives 0 without opening it for
  // writing.
  EXPECT_EQ(run("c = ObjCreate(\"OBJ_CONTAINER\", 1); print ObjSet(c, 5, \"" + f + "\");"), "    0.0000 \n");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(KvReadFile(f, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep me\n");
}

// Stands for a host's own container type. Just its address matters here, to tell it apart from the
// callback in lm_date.
intptr_t host_container(void*, int, int, Datum*, ObjStatus*) { return 0; }

// A host with containers of its own keeps them; loading still succeeds.
TEST(DateLoad, TheHostsOwnTypesStay) {
  // Registered before the library is loaded, which is why this test does not use the fixture. The
  // name must match the one lm_date offers, as a foreign callback is accepted only under the same
  // name.
  ASSERT_EQ(objreg_register_type(OBJ_CONTAINER, "OBJ_CONTAINER", host_container), 1);
  ScriptContext* ctx = ql_create();
  ql_set_output_callback(ctx, capture);
  ql_set_abortable(ctx, 1);
  g_out.clear();
  ql_load_text(ctx, (std::string("print loadlib(\"") + LMDATE_PATH + "\");").c_str());
  ql_run(ctx);
  ql_destroy(ctx);
  EXPECT_EQ(g_out, "    1.0000 \n");
  EXPECT_EQ(objreg_get_type_callback(OBJ_CONTAINER), &host_container);
  // Each type is offered separately, so the host's container does not keep the map type from being
  // registered.
  EXPECT_NE(objreg_get_type_callback(OBJ_MAP), nullptr);
}

}  // namespace
