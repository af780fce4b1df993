// ReadSignalAscii: the numbers of a large text file streamed to a script
// callback in blocks of 1,024, after a header pattern and skipped values.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib_args.h"
#include "lib_functions.h"
#include "lib_signal.h"
#include "lib_text.h"
#include "lm_sl/ql_extension.h"
#include "xlib/x_mem.h"

using namespace lmlib;
using lmlib::signal_number;
using lmlib::SignalReader;

namespace {

constexpr int kBlockValues = 1024;

class Callback {
 public:
  Callback(ScriptContext* ctx, const char* name) : ctx_(ctx), name_(name ? name : "") {}
  // Calls the script function with (code, values, text); true to go on.
  bool Call(double code, const double* values, int n, const char* text) {
    Datum* args = nullptr;
    CallInfo ci{};
    if (!ql_CreateArgs(&args, 3, 0, 1, &ci)) return false;
    args[1].type = DT_REAL_MATRIX;
    args[2].type = DT_REAL_MATRIX;
    args[3].type = DT_STRING_MATRIX;
    int cols = n > 0 ? n : 1;
    bool ok = vn_AllocRealMatrix(&args[1].u.m, 1, 1) && vn_AllocRealMatrix(&args[2].u.m, 1, cols) &&
              vn_AllocStringMatrix(&args[3].u.m, 1, 1);
    if (ok) {
      args[1].u.m.re[1] = code;
      for (int k = 0; k < cols; ++k) args[2].u.m.re[k + 1] = n > 0 ? values[k] : 0;
      if (text) ok = (args[3].u.m.str[1] = ql_StrDup(text)) != nullptr;
    }
    Datum* results = nullptr;
    bool go_on = false;
    if (ok && vn_ExecuteFunction_2(ctx_, name_.c_str(), args, &results, &ci) && results) {
      const Datum& r = results[1];
      if (r.type == DT_REAL_SCALAR) go_on = r.u.num != 0;
      else if (r.type == DT_REAL_MATRIX && r.u.m.count >= 1) go_on = r.u.m.re[1] != 0;
      else go_on = true;  // a result that is no number does not stop the reading
    }
    ql_FreeArgs(args, results, &ci);
    return go_on;
  }

 private:
  ScriptContext* ctx_;
  std::string name_;
};

}  // namespace

Datum* ReadSignalAscii_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 8) return fail(ci, QL_E_NARGS);
  for (int k = 1; k <= 7; ++k) {
    bool text = k == 1 || k == 2 || k == 7;
    if (uint32_t e = text ? check_text(a[k]) : check_number(a[k])) return fail(ci, e);
  }
  if (a[8].type != DT_FUNCTION_REF) return fail(ci, QL_E_ARGTYPE);
  const char* file = text_of(a[1]);
  const char* pattern = text_of(a[2]);
  int64_t skip = to_int(number_of(a[3]));
  int64_t per_record = to_int(number_of(a[4]));
  int64_t max_values = to_int(number_of(a[5]));
  bool comma_decimal = number_of(a[6]) == 0;
  FILE* f = file ? std::fopen(script_text_to_utf8(file).c_str(), "rb") : nullptr;
  if (!f) return or_no_memory(new_number(0), ci);
  SignalReader reader(f, text_of(a[7]));
  Callback cb(ci->ctx, a[8].u.fname);
  std::vector<double> block;
  block.reserve(kBlockValues);
  std::string tok;
  double v;
  bool go = true;
  // 2. The header.
  if (pattern && *pattern) {
    bool found = false;
    while (reader.Next(&tok))
      if (tok.find(pattern) != std::string::npos) {
        found = true;
        break;
      }
    if (!found) go = cb.Call(-3, nullptr, 0, pattern);
  }
  // 3. Values to skip.
  if (go && skip > 0) {
    int64_t skipped = 0;
    while (skipped < skip && reader.Next(&tok))
      if (signal_number(tok, comma_decimal, &v)) ++skipped;
    if (skipped < skip) go = cb.Call(-4, nullptr, 0, nullptr);
  }
  // 4 and 5. The values: the first number of each record of per_record.
  if (go) go = cb.Call(-1, nullptr, 0, file);
  if (go) {
    int64_t in_record = 0, kept = 0;
    if (per_record < 1) per_record = 1;
    bool stopped = false;
    while (!stopped && reader.Next(&tok)) {
      if (!signal_number(tok, comma_decimal, &v)) continue;
      bool keep = in_record == 0;
      in_record = (in_record + 1) % per_record;
      if (!keep) continue;
      if (int(block.size()) == kBlockValues) {
        if (!cb.Call(kBlockValues, block.data(), kBlockValues, nullptr)) stopped = true;
        block.clear();
        if (stopped) break;
      }
      block.push_back(v);
      ++kept;
      if (max_values > 0 && kept >= max_values) {
        cb.Call(double(block.size()), block.data(), int(block.size()), nullptr);
        block.clear();
        stopped = true;
      }
    }
    if (!stopped && !block.empty()) cb.Call(double(block.size()), block.data(), int(block.size()), nullptr);
  }
  // 6. The end, always.
  cb.Call(-2, nullptr, 0, nullptr);
  return or_no_memory(new_number(1), ci);
}
