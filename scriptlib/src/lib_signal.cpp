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
#include "xlib/x_text.h"
#include "xlib/x_mem.h"
#include "xlib/x_reason.h"

using namespace lmlib;
using lmlib::signal_number;
using lmlib::SignalReader;

namespace {

// Streams the numbers of a text file to a script function. The entry point checks its arguments,
// opens the file and gives a SignalReader and a SignalRequest to read_signal, which reports each
// status code and block through a lambda to Call. Call builds a fresh set of three arguments each
// time, and the script's answer decides whether reading goes on.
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
    // A status call has n = 0 and null values; the script still gets a 1 x 1 matrix holding 0.
    int cols = n > 0 ? n : 1;
    bool ok = vn_AllocRealMatrix(&args[1].u.m, 1, 1) && vn_AllocRealMatrix(&args[2].u.m, 1, cols) &&
              vn_AllocStringMatrix(&args[3].u.m, 1, 1);
    if (ok) {
      args[1].u.m.re[1] = code;
      for (int k = 0; k < cols; ++k) args[2].u.m.re[k + 1] = n > 0 ? values[k] : 0;
      if (text) ok = (args[3].u.m.str[1] = ql_StrDup(text)) != nullptr;
    }
    Datum* results = nullptr;
    // Stays false when an allocation or the script call fails, so a failure stops the reading like
    // an answer of 0.
    bool go_on = false;
    if (ok && vn_ExecuteFunction_2(ctx_, name_.c_str(), args, &results, &ci) && results) {
      const Datum& r = results[1];
      if (r.type == DT_REAL_SCALAR) go_on = r.u.num != 0;
      else if (r.type == DT_REAL_MATRIX && r.u.m.count >= 1) go_on = r.u.m.re[1] != 0;
      else go_on = true;  // a result that is no number does not stop the reading
    }
    // Must follow the reading of go_on, since r refers into results.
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
  // Inverted flag: 0 means a decimal comma, so "3,5" then reads as 3.5.
  bool comma_decimal = number_of(a[6]) == 0;
  // Opened as FileToField opens its file: never a wait for a FIFO's writer.
  const char* why = nullptr;
  const std::string path = file ? system_file_name("ReadSignalAscii", file) : std::string();
  // An empty path leaves why null, so the branch below returns 0 without logging.
  FILE* f = path.empty() ? nullptr : open_text_file(path, &why);
  if (!f) {
    if (why) x_log_error("ReadSignalAscii: %s: %s", script_text_to_utf8(file).c_str(), x_said(why));
    return or_no_memory(new_number(0), ci);
  }
  // The reader takes over f, hence no fclose here.
  SignalReader reader(f, text_of(a[7]));
  Callback cb(ci->ctx, a[8].u.fname);
  SignalRequest r;
  r.pattern = pattern ? pattern : "";
  r.skip = skip;
  r.per_record = per_record;
  r.max_values = max_values;
  r.comma_decimal = comma_decimal;
  r.file = file;
  read_signal(reader, r, [&cb](double code, const double* values, int n, const char* text) {
    return cb.Call(code, values, n, text);
  });
  // Returns 1 even when the header was not found or the script stopped early; the script learns of
  // a missing header only through code -3.
  return or_no_memory(new_number(1), ci);
}
