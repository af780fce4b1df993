// _XBaseReadRecords: the script face of the record import.
#include <QPointer>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "ncdf/ncdf_xbase.h"
#include "ncdf_args.h"
#include "ncdf_staged.h"
#include "ncdf_file_object.h"
#include "ncdf_windows.h"

using namespace ncdf;

namespace {

// The wait cursor through the interpreter's own built-in, as a script would.
void show_wait_cursor(ScriptContext* ctx, bool on) {
  Datum* args = ql_build_params(nullptr, "i", on ? 1 : 0);
  if (!args) return;
  CallInfo inner{0, 1, 1, nullptr};
  Datum* results = nullptr;
  if (vn_ExecuteFunction_2(ctx, "ShowWaitCursor", args, &results, &inner))
    ql_FreeArgs(nullptr, results, &inner);
  ql_FreeArgs(args, nullptr, &inner);
}

}  // namespace

// _XBaseReadRecords(id, file object, field count, record count, lengths, types, progress window)
NCDF_EXPORT Datum* _XBaseReadRecords_(Datum* a, CallInfo* ci) {
  if (!count_is(ci, {7})) return nullptr;
  for (int k = 1; k <= 7; ++k) {
    bool ok = k == 6 ? is_string(a[k]) : is_real(a[k]);
    if (!ok) return fail(ci, QL_E_ARGTYPE);
    if (k != 5 && k != 6 && a[k].u.m.count < 1) return fail(ci, QL_E_ARGFORMAT);
  }
  auto first = [&](int k) { return a[k].u.m.re[1]; };
  int id = to_int(first(1));
  int64_t field_count = to_int64(first(3));
  int64_t records = to_int64(first(4));
  const MatrixDesc& lengths_m = a[5].u.m;
  const MatrixDesc& types_m = a[6].u.m;
  if (id < 0) return number_result(ci, 0);

  XBaseHooks hooks;
  ScriptContext* ctx = ci->ctx;
  hooks.busy = [ctx](bool on) { show_wait_cursor(ctx, on); };
  std::vector<int> lengths(size_t(lengths_m.count));
  for (int k = 0; k < lengths_m.count; ++k) lengths[size_t(k)] = to_int(lengths_m.re[k + 1]);
  std::vector<const char*> types(size_t(types_m.count));
  for (int k = 0; k < types_m.count; ++k) types[size_t(k)] = types_m.str[k + 1];
  std::FILE* stream = FileObjectStream(to_int(first(2)));
  // A window that has gone since the script named it is ignored.
  int window_number = to_int(first(7));
  QPointer<QObject> window = window_number != 0 ? WindowOfNumber(window_number) : nullptr;
  if (window) hooks.record_done = [window] { SendProgressStep(window); };
  long fields = field_count < 0 || field_count > INT32_MAX ? -1 : long(field_count);
  before_write();
  const int ok = XBaseReadRecords(id, stream, long(records), fields, lengths, types, hooks);
  // A write the system refused (a full disk) says why; a short read is the
  // caller's to report.
  if (!ok) write_result("_XBaseReadRecords", id, -1);
  return number_result(ci, ok);
}
