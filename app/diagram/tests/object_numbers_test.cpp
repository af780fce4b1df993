// Numbers no integer holds (beyond 32 bits, NaN, the infinities), given to
// every create, get and set of every registered object type in every
// argument position: each is refused or taken as a number, never converted
// to an integer unchecked (the sanitizer build stops on such a conversion,
// which is undefined). The types come from the object registry and the ids
// from the method tables where a type has them, so a new type or id is
// walked without being listed here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "diagram/diagram_script.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "model/block_script.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"

namespace {

const double kBad[] = {4294967296.0, -4294967297.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300};

// A 1-based argument array: numbers, with the text "X" (an axis name, a
// path) where `text` says.
struct Args {
  std::vector<Datum> d;
  Args(const std::vector<double>& values, int text = 0) : d(values.size() + 1) {
    for (size_t k = 1; k < d.size(); ++k) {
      if (int(k) == text) {
        d[k].type = DT_STRING_MATRIX;
        vn_AllocStringMatrix(&d[k].u.m, 1, 1);
        d[k].u.m.str[1] = ql_StrDup("X");
        continue;
      }
      d[k].type = DT_REAL_MATRIX;
      vn_AllocRealMatrix(&d[k].u.m, 1, 1);
      d[k].u.m.re[1] = values[k - 1];
    }
  }
  ~Args() {
    for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  }
  int n() const { return int(d.size()) - 1; }
};

void FreeResult(intptr_t r) {
  if (auto* res = reinterpret_cast<Datum*>(r)) {
    vn_FreeMatrix(&res[1]);
    x_free(res);
  }
}

int Create(int type, Args& a) {
  ObjStatus st{0, a.n()};
  intptr_t h = 0;
  objreg_call_type(type, OBJ_MSG_CREATE, 0, a.d.data(), &st, &h);
  return int(h);
}

void Destroy(int h) {
  if (!h || !objreg_lookup(h)) return;
  ObjStatus st{0, 0};
  Datum none[1]{};
  objreg_call(h, OBJ_MSG_DESTROY, 0, none, &st, nullptr);
}

// The ids a type's callback may answer: those of its tables, and for types
// whose callbacks switch on the id, every id of the ranges the object guides
// give (the common block ids, the type's own, the maps').
std::set<int> Ids(const std::string& type) {
  std::set<int> ids;
  using Table = const diagram::ScriptMethod* (*)(int*);
  std::vector<Table> tables;
  if (type == "OBJ_LAYER") tables = {diagram::LayerGetTable, diagram::LayerSetTable};
  if (type == "OBJ_XYDATASET") tables = {diagram::XYGetTable, diagram::XYSetTable};
  for (Table t : tables) {
    int n = 0;
    const diagram::ScriptMethod* rows = t(&n);
    for (int i = 0; i < n; ++i) ids.insert(rows[i].id);
  }
  for (int id = 0; id <= 130; ++id) ids.insert(id);
  for (int id = 200; id <= 230; ++id) ids.insert(id);
  for (int id : {300, 301, 1001, 1002}) ids.insert(id);
  return ids;
}

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }
void QuietLog(int, const char*, const char*) {}

TEST(ObjectNumbers, NumbersNoIntegerHoldsAreNeverConvertedUnchecked) {
  ASSERT_TRUE(kv_register_page_model());
  x_message_box_set_handler(QuietBox);
  x_log_set_handler(QuietLog);
  // Calls that take the text "X" as a path write there: a scratch folder.
  char scratch[] = "/tmp/kvobjnumXXXXXX";
  ASSERT_TRUE(mkdtemp(scratch));
  ASSERT_EQ(chdir(scratch), 0);
  const int types = objreg_type_count();
  ASSERT_GT(types, 10);
  int walked = 0;
  for (int t = 0; t < types; ++t) {
    const int type = objreg_type_at(t);
    char name[OBJREG_TYPE_NAME_SIZE];
    objreg_get_type_name_of(type, name, sizeof name);
    // Creation: the bad number first, or behind a text (a name or a path).
    for (double bad : kBad) {
      for (int text : {0, 1}) {
        for (int n = 1; n <= 3; ++n) {
          std::vector<double> v(size_t(n), 1.0);
          for (int k = 1; k <= n; ++k) {
            if (k == text) continue;
            v[size_t(k - 1)] = bad;
            Args a(v, text);
            Destroy(Create(type, a));
            v[size_t(k - 1)] = 1.0;
          }
        }
      }
    }
    Args none({});
    const int h = Create(type, none);
    if (!h) continue;  // a type that needs arguments to be made
    ++walked;
    for (int id : Ids(name))
      for (int message : {OBJ_MSG_GET, OBJ_MSG_SET})
        for (int n = 1; n <= 3; ++n)
          for (int k = 1; k <= n; ++k)
            for (int text : {0, 1})
              for (double bad : kBad) {
                if (k == text) continue;
                std::vector<double> v(size_t(n), 1.0);
                v[size_t(k - 1)] = bad;
                Args a(v, text);
                ObjStatus st{0, a.n()};
                intptr_t r = 0;
                ASSERT_TRUE(objreg_lookup(h)) << name << " " << id;
                objreg_call(h, message, id, a.d.data(), &st, &r);
                if (message == OBJ_MSG_GET) FreeResult(r);
              }
    Destroy(h);
  }
  EXPECT_GT(walked, 10);
  kv_close_page_model();
  std::filesystem::remove_all(scratch);
}

}  // namespace
