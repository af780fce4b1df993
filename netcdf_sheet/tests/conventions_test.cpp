// The registration of lm_ncdf and the argument conventions of every one of
// its functions: counts, then each argument's type and size, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"

namespace {

constexpr int32_t kCount = int32_t(QL_E_NARGS), kType = int32_t(QL_E_ARGTYPE), kSize = int32_t(QL_E_ARGFORMAT);

// Argument kinds: n number, t text, v real matrix of any shape, s string
// matrix of any shape, d real or string matrix, - not checked.
struct Fn {
  const char* name;
  int max_args;
  const char* kinds;  // of the form tested (its count is accepted)
  std::vector<int> counts;
};

const Fn kFunctions[] = {
    {"nc_setfill", 2, "nn", {2}}, {"nc_create", 2, "tn", {2}}, {"nc_open", 2, "tn", {2}},
    {"nc_redef", 2, "n", {1}}, {"nc_endef", 1, "n", {1}}, {"nc_close", 1, "n", {1}}, {"nc_abort", 1, "n", {1}},
    {"nc_inquire_ndims", 1, "n", {1}}, {"nc_inquire_nvars", 1, "n", {1}}, {"nc_inquire_ngatts", 1, "n", {1}},
    {"nc_inquire_recdim", 1, "n", {1}}, {"nc_dimdef", 3, "ntn", {3}}, {"nc_dimid", 2, "nt", {2}},
    {"nc_diminq_name", 2, "nn", {2}}, {"nc_diminq_size", 2, "nn", {2}}, {"nc_varrename", 3, "nnt", {3}},
    {"nc_attrename", 4, "nntt", {4}}, {"nc_dimrename", 3, "nnt", {3}}, {"nc_varcopy", 3, "nnn", {3}},
    {"nc_vardef", 4, "ntnv", {4}}, {"nc_varid", 2, "nt", {2}}, {"nc_varinq_name", 2, "nn", {2}},
    {"nc_varinq_datatype", 2, "nn", {2}}, {"nc_varinq_dimids", 2, "nn", {2}}, {"nc_varinq_natts", 2, "nn", {2}},
    {"nc_varput", 6, "nnvvd", {5, 6}}, {"nc_varget", 5, "nnvvv", {2, 4, 5}}, {"nc_attput", 6, "nntnd", {5, 6}},
    {"nc_attinq_datatype", 3, "nnt", {3}}, {"nc_attinq_len", 3, "nnt", {3}}, {"nc_attget", 3, "nnt", {3}},
    {"nc_attname", 3, "nnn", {3}}, {"nc_attdelete", 3, "nnt", {3}}, {"nc_seterror_options", 1, "n", {0, 1}},
    {"nc_filename", 1, "n", {1}}, {"nc_set_option", 3, "ntn", {3}}, {"nc_get_option", 2, "nt", {2}},
    {"NC_varput_ex", 6, "nnvvdn", {6}}, {"_XBaseReadRecords", 7, "vvvvvsv", {7}}, {"_NC_dialog", 2, "tv", {1, 2}},
    {"NC_SetNewFile", 1, "t", {1}}, {"NC_DlgGetFileName", 0, "", {0}}, {"NC_DlgClose", 0, "", {0}},
    {"NC_DlgGetOptions", 0, "", {0}}, {"_NC_Edit", 1, "t", {1}}, {"GridGetSelectedCols", 0, "", {0}},
    {"GridGetSelectedRows", 0, "", {0}}, {"GridGetVarids", 0, "", {0}}, {"GridFreezeCols", 0, "", {0}},
    {"GridUnFreezeCols", 0, "", {0}}, {"GridGetFrozenCols", 0, "", {0}}, {"GridSetConfigInfo", 1, "s", {1}},
    {"GridGetConfigInfo", 0, "", {0}}, {"GridGetNCID", 0, "", {0}}, {"GridUpdate", 1, "n", {1}},
    {"GridCloseNCID", 0, "", {0}}, {"GridSetTopRow", 1, "n", {1}}, {"GridSetLeftCol", 1, "n", {1}},
    {"GridGetTopRow", 0, "", {0}}, {"GridGetLeftCol", 0, "", {0}}, {"GridGetSelection", 0, "", {0}},
    {"GridSetSelection", 1, "-", {0, 1}}, {"GridGetRecordCount", 0, "", {0}}, {"GridGetColCount", 0, "", {0}},
    {"nc_makevalidname", 2, "nt", {2}}, {"GridGetReadOnly", 0, "", {0}}, {"GridSelectVarid", 1, "n", {1}},
    {"GridSetValues", 3, "nns", {3}}, {"GridCanUndo", 0, "", {0}}, {"GridUndo", 0, "", {0}},
    {"GridGetUndoString", 0, "", {0}}, {"GridCanRedo", 0, "", {0}}, {"GridRedo", 0, "", {0}},
    {"GridGetRedoString", 0, "", {0}}, {"GridEmptyUndoRedoList", 0, "", {0}}, {"GridSetSettings", 1, "v", {1}},
    {"GridGetSettings", 1, "", {0}}, {"nc_varget_measured", 2, "nn", {2}},
};

enum class Value { kGood, kWrongType, kWrongSize };

void set_real(Datum* d, int n) {
  d->type = DT_REAL_MATRIX;
  vn_AllocRealMatrix(&d->u.m, 1, n);
  for (int k = 1; k <= n; ++k) d->u.m.re[k] = 0;
}

void set_texts(Datum* d, int n) {
  d->type = DT_STRING_MATRIX;
  vn_AllocStringMatrix(&d->u.m, 1, n);
  for (int k = 1; k <= n; ++k) d->u.m.str[k] = ql_StrDup("x");
}

void set_value(Datum* d, char kind, Value v) {
  switch (kind) {
    case 'n': case 'v': case '-':
      if (v == Value::kWrongType) return set_texts(d, 1);
      return set_real(d, v == Value::kWrongSize ? 2 : 1);
    case 't': case 's':
      if (v == Value::kWrongType) return set_real(d, 1);
      return set_texts(d, v == Value::kWrongSize ? 2 : 1);
    default:  // 'd': a complex matrix is neither real nor text
      if (v == Value::kWrongType) {
        d->type = DT_COMPLEX_MATRIX;
        vn_AllocComplexMatrix(&d->u.m, 1, 1);
        d->u.m.cx[1] = {1, 2};
        return;
      }
      return set_real(d, 1);
  }
}

struct Library : ::testing::Test {
  ScriptContext* ctx = nullptr;
  static void quiet(ScriptContext*, const char*, int) {}
  void SetUp() override {
    ctx = ql_create();
    ql_set_output_callback(ctx, quiet);
    ASSERT_EQ(ql_eval(ctx, "loadlib(\"lm_ncdf\");", nullptr), 0u);
  }
  void TearDown() override { ql_destroy(ctx); }

  // Calls with n arguments, argument `bad` (1-based; 0: none) made wrong;
  // the error code, or 0 when the call succeeded.
  int32_t call(const Fn& f, int n, int bad, Value how) {
    Datum* args = nullptr;
    CallInfo ci{};
    ql_CreateArgs(&args, n, 0, 1, &ci);
    for (int k = 1; k <= n; ++k) {
      char kind = k <= int(std::string(f.kinds).size()) ? f.kinds[k - 1] : 'n';
      set_value(&args[k], kind, k == bad ? how : Value::kGood);
    }
    Datum* results = nullptr;
    int ok = vn_ExecuteFunction_2(ctx, f.name, args, &results, &ci);
    int32_t code = ok ? 0 : ci.error;
    ql_FreeArgs(args, ok ? results : nullptr, &ci);
    return code;
  }
};

}  // namespace

TEST_F(Library, RegistersEveryFunction) {
  EXPECT_EQ(sizeof kFunctions / sizeof *kFunctions, 78u);
  for (const Fn& f : kFunctions) {
    int in = -1, out = -1;
    ASSERT_TRUE(ql_get_max_args(ctx, f.name, &in, &out)) << f.name;
    EXPECT_EQ(in, f.max_args) << f.name;
    EXPECT_EQ(out, 1) << f.name;
    EXPECT_EQ(ql_get_type(ctx, f.name, int(std::string(f.name).size())), 289) << f.name;
  }
}

TEST_F(Library, ArgumentConventions) {
  for (const Fn& f : kFunctions) {
    const int n = int(std::string(f.kinds).size());
    // A count the function does not take (within what the interpreter passes).
    for (int count = 0; count <= f.max_args; ++count) {
      bool accepted = false;
      for (int c : f.counts) accepted = accepted || c == count;
      if (!accepted) {
        EXPECT_EQ(call(f, count, 0, Value::kGood), kCount) << f.name << " with " << count;
      }
    }
    // Each argument wrong in turn: the earlier ones are right, so its code wins.
    for (int k = 1; k <= n; ++k) {
      char kind = f.kinds[k - 1];
      if (kind == '-') continue;
      EXPECT_EQ(call(f, n, k, Value::kWrongType), kType) << f.name << " argument " << k;
      if (kind == 'n' || kind == 't') {
        // The transfer flags and the record import's scalars count their first element.
        bool first_counts = std::string(f.name) == "nc_varget" && k == 5;
        if (!first_counts) {
          EXPECT_EQ(call(f, n, k, Value::kWrongSize), kSize) << f.name << " argument " << k;
        }
      }
    }
  }
}

// nc_varput checks its flag before everything else.
TEST_F(Library, FlagFirst) {
  Fn f{"nc_varput", 6, "tnvvdn", {6}};
  EXPECT_EQ(call(f, 6, 6, Value::kWrongSize), kSize);  // argument 1 is wrong too, but later
}
