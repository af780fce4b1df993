// lm_pdsi: state, registration, shared helpers and the connection functions.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "event/event_log.h"
#include "pdsi_lib.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_utf8.h"

namespace lmpdsi {

PdsiState::~PdsiState() {
  // Unload: a live connection is closed; nothing may escape a destructor.
  try {
    // The record was created on the manager, so it goes before Disconnect. If ResetQuantity
    // throws, the pointer is still set and the delete after the try block frees the record
    // instead.
    if (connected == 1) {
      manager.ResetQuantity();
      delete record;
      record = nullptr;
      manager.Disconnect();
    }
  } catch (...) {
    // Nothing may escape a destructor: the state goes either way.
  }
  // Reached on both ways out of the try block. After a normal close the pointer is already null
  // and the delete does nothing.
  delete record;
  record = nullptr;
}

// The one state that the exported functions share: the manager, the connected flag, the current
// record and the browsing objects. It is built on the first call, and its destructor closes the
// connection.
PdsiState& state() {
  static PdsiState s;
  return s;
}

// Null is read as an empty text. The converted C buffer is wiped before it is freed because
// passwords pass through here too; r.size() is exactly the length up to its closing zero.
std::string to_db(const char* script_text) {
  char* u = x_locale_to_utf8(script_text ? script_text : "");
  if (!u) throw std::bad_alloc();
  std::string r = u;
  explicit_bzero(u, r.size());
  x_free(u);
  return r;
}

// The intermediate UTF-8 copy is wiped once the client's string has been built from it, for the
// same reason as in to_db.
PDSI_String db_string(const char* script_text) {
  std::string u = to_db(script_text);
  PDSI_String r(u.c_str());
  explicit_bzero(u.data(), u.size());
  return r;
}

std::string from_db(const std::string& db_text) {
  // To its first zero byte, as the database's C strings end.
  return xtext::outside_to_script(db_text.c_str()).bytes();
}

// Two limits apply in turn. A text of 4095 bytes or more as the database holds it gives an empty
// string, not a cut one; a shorter text is converted first and then cut to 255 bytes. So 5000
// bytes give "", while 300 plain ASCII characters give the first 255.
std::string copy_text(const PDSI_String& s) {
  const std::string& t = s.str();
  size_t n = std::strlen(t.c_str());  // a text ends at its first zero byte
  if (n >= 4095) return {};
  std::string r = from_db(t.substr(0, n));
  if (r.size() > 255) r.resize(255);
  return r;
}

// A call fails by returning null with a code in ci->error; this does both, so that a caller can
// leave with a single return.
Datum* no_value(CallInfo* ci, uint32_t code) {
  ci->error = int32_t(code);
  return nullptr;
}

Datum* number(CallInfo* ci, double x) {
  Datum* r = CreateNumber(x);
  return r ? r : no_value(ci, QL_E_NOMEM);
}

Datum* text(CallInfo* ci, const std::string& s) {
  Datum* r = CreateString(s.c_str());
  return r ? r : no_value(ci, QL_E_NOMEM);
}

Datum* empty_result(CallInfo* ci) { return text(ci, ""); }

// Results count from 1, so the block has two slots and slot 0 stays unused. Every cell starts as
// its own "" that set() can free and replace. If memory runs out, everything is given back and d_
// stays null, so test ok() before the first set().
StringResult::StringResult(int32_t rows, int32_t cols) {
  Datum* d = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!d) return;
  d[1].type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&d[1].u.m, rows, cols)) {
    x_free(d);
    return;
  }
  d_ = d;
  for (int32_t k = 1; k <= d[1].u.m.count; ++k) {
    d[1].u.m.str[k] = ql_StrDup("");
    if (!d[1].u.m.str[k]) {
      vn_FreeStringMatrix(&d_[1].u.m);
      x_free(d_);
      d_ = nullptr;
      return;
    }
  }
}

StringResult::~StringResult() {
  if (!d_) return;
  vn_FreeStringMatrix(&d_[1].u.m);
  x_free(d_);
}

// Row and col count from 0, while the cells count from 1 and run down the columns: in a matrix of
// 10 rows, row 2 of column 1 is cell 2 + 1 + 1 * 10 = 13. The range is not checked here. The new
// copy is made before the old one is freed, so a failed copy leaves the cell as it was.
bool StringResult::set(int32_t row, int32_t col, const std::string& s) {
  MatrixDesc& m = d_[1].u.m;
  int32_t k = row + 1 + col * m.rows;
  char* t = ql_StrDup(s.c_str());
  if (!t) return false;
  x_free(m.str[k]);
  m.str[k] = t;
  return true;
}

// Hands the block to the caller. With d_ null the destructor frees nothing, so an early return
// without release() discards a half-filled result.
Datum* StringResult::release() {
  Datum* d = d_;
  d_ = nullptr;
  return d;
}

// The want_ checks share one pattern: on a mismatch they store the error code and give false, and
// the caller returns null at once.
bool want_args(CallInfo* ci, int n) {
  if (ci->nargs == n) return true;
  ci->error = int32_t(QL_E_NARGS);
  return false;
}

bool want_strings(Datum* a, int k, CallInfo* ci) {
  if (a[k].type == DT_STRING_MATRIX) return true;
  ci->error = int32_t(QL_E_ARGTYPE);
  return false;
}

bool want_reals(Datum* a, int k, CallInfo* ci) {
  if (a[k].type == DT_REAL_MATRIX) return true;
  ci->error = int32_t(QL_E_ARGTYPE);
  return false;
}

// Compares the number of elements only, so a row and a column of the same length both pass. Call
// it after the type check, since it reads the matrix part of the argument.
bool want_elements(Datum* a, int k, CallInfo* ci, int32_t n) {
  if (a[k].u.m.count == n) return true;
  ci->error = int32_t(QL_E_ARGFORMAT);
  return false;
}

int32_t int_of(const Datum& d, int32_t k) {
  double x = d.u.m.re[k];
  if (std::isnan(x)) return 0;
  x = std::trunc(x);
  if (x <= -2147483648.0) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  return int32_t(x);
}

// Reads elements 1 to 3 unchecked; the caller must have made sure that the argument holds three
// reals.
PDSI_Id id_of(const Datum& d) {
  PDSI_Id id;
  id.Set(int_of(d, 1), int_of(d, 2), int_of(d, 3), 0);
  return id;
}

// Gives a form such as "12:5:0". Three ints of at most 11 characters, two colons and the closing
// zero need 36 bytes, so the buffer suffices.
std::string id_text(const PDSI_Id& id) {
  long a, b, c;
  id.Get(a, b, c);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d:%d:%d", int(a), int(b), int(c));
  return buf;
}

std::string message_of(const PDSI_Exception& e) {
  char buf[255];
  e.GetMsg(buf, sizeof buf);
  return buf;
}

void report(const char* function, const PDSI_Exception& e) {
  std::string source = std::string("PDSI (") + function + ")";
  event_log_add(EVENT_ERROR, source.c_str(), message_of(e).c_str());
}

// Takes the exported name and drops one trailing underscore, so that _pdsi_Connect_ is logged
// under the name scripts use. Building the strings can itself throw, hence the catch within a
// noexcept function.
void report_escaped(const char* function, const char* message) noexcept {
  try {
    std::string name = function;
    if (!name.empty() && name.back() == '_') name.pop_back();
    const std::string source = "PDSI (" + name + ")";
    event_log_add(EVENT_ERROR, source.c_str(), std::string(message).substr(0, 255).c_str());
  } catch (...) {
    // Out of memory while reporting: the failed call is all that is left.
  }
}

void show_box(const std::string& message) { x_message_box_warning_0(nullptr, "%s", message.c_str()); }

namespace {

bool has_text(const char* s) { return s && *s; }

// ---- connection functions

Datum* connect(Datum* a, CallInfo* ci) {
  if (!want_args(ci, 1) || !want_strings(a, 1, ci)) return nullptr;
  const MatrixDesc& m = a[1].u.m;
  // From here on a bad argument is an ordinary result of 0, not a failed call. The five texts are
  // folder, database number, user, password and project.
  if (m.count != 5) return number(ci, 0);
  for (int k = 1; k <= 5; ++k)
    if (!has_text(m.str[k])) return number(ci, 0);
  // The host is the database's folder: a name that lost a character is no
  // folder's, so nothing is connected (and no other folder is opened).
  // The folder is the one the door names, as every route names it.
  const std::optional<xtext::SystemName> folder = xtext::name_for("_pdsi_Connect", xtext::ScriptText::of_bytes(m.str[1]));
  if (!folder) return number(ci, 0);
  PdsiState& s = state();
  PDSI_String host(folder->c_str()), app("Korvane"), user = db_string(m.str[3]), password = db_string(m.str[4]),
              project = db_string(m.str[5]);
  try {
    s.manager.Connect(host, std::atol(m.str[2]), app, user, password, project);
    s.manager.SetReadCacheSize(10000);
    PDSI_DBManager::SetTracelevel(0);
    s.connected = 1;
    s.testSeries.Create(s.manager);
    s.test.Create(s.manager);
  } catch (const PDSI_Exception& e) {
    std::string msg = message_of(e);
    show_box(msg);
    event_log_add(EVENT_ERROR, "PDSI", msg.c_str());
    return number(ci, 0);
  }
  return number(ci, 1);
}

Datum* disconnect(Datum*, CallInfo* ci) {
  PdsiState& s = state();
  // Without a connection there is nothing to close and the answer is 0. The flag is cleared only
  // after Disconnect has returned, so a client failure leaves the state connected and the call can
  // be repeated.
  if (s.connected != 1) return number(ci, 0);
  try {
    delete s.record;
    s.record = nullptr;
    s.manager.Disconnect();
    s.connected = 0;
  } catch (const PDSI_Exception& e) {
    show_box(message_of(e));
    return number(ci, 0);
  }
  return number(ci, 1);
}

Datum* is_connected(Datum*, CallInfo* ci) {
  if (!want_args(ci, 0)) return nullptr;
  return number(ci, state().connected);
}

Datum* version(Datum*, CallInfo* ci) { return text(ci, "5.2"); }

Datum* login_dialog(Datum* a, CallInfo* ci) {
  if (!want_args(ci, 4)) return nullptr;
  // Argument by argument: the first fault decides.
  for (int k = 1; k <= 4; ++k)
    if (!want_strings(a, k, ci) || !want_elements(a, k, ci, 1)) return nullptr;
  const char* host = a[1].u.m.str[1];
  const char* num = a[2].u.m.str[1];
  const char* user = a[3].u.m.str[1];
  const char* project = a[4].u.m.str[1];
  // The number is left out of this test: an empty one becomes 0. An empty host, user or project
  // gives "" without opening the dialog.
  if (!has_text(host) || !has_text(user) || !has_text(project)) return empty_result(ci);
  LoginValues v;
  v.host = host;
  v.number = has_text(num) ? int32_t(std::atol(num)) : 0;
  v.user = user;
  v.project = project;
  bool ok = run_login_dialog(v);
  if (!ok) {
    explicit_bzero(v.password.data(), v.password.size());
    return empty_result(ci);
  }
  // One row in the order _pdsi_Connect reads its texts, so a script can pass the result straight
  // on.
  StringResult r(1, 5);
  bool filled = r.ok() && r.set(0, 0, v.host) && r.set(0, 1, std::to_string(v.number)) && r.set(0, 2, v.user) &&
                r.set(0, 3, v.password) && r.set(0, 4, v.project);
  // The result has its own copy by now. Wiping before the test covers the failure return as well.
  explicit_bzero(v.password.data(), v.password.size());
  if (!filled) return no_value(ci, QL_E_NOMEM);
  return r.release();
}

}  // namespace
}  // namespace lmpdsi

using namespace lmpdsi;

// Defines the exported function and runs the implementation inside guarded, which also gets the
// exported name as text.
#define PDSI_FUNCTION(name, impl) \
  PDSI_EXPORT Datum* name(Datum* a, CallInfo* ci) { return guarded(#name, ci, [&] { return impl(a, ci); }); }

PDSI_FUNCTION(_pdsi_Connect_, connect)
PDSI_FUNCTION(_pdsi_Disconnect_, disconnect)
PDSI_FUNCTION(_pdsi_IsConnected_, is_connected)
PDSI_FUNCTION(_pdsi_Version_, version)
PDSI_FUNCTION(_pdsi_LoginDialog_, login_dialog)

namespace {
struct Row {
  const char* name;
  int max_args;
  int results;
};
// The registration order scripts and tools rely on.
const Row kRows[] = {{"_pdsi_Connect", 1, 1},
                     {"_pdsi_Disconnect", 0, 1},
                     {"_pdsi_GetTestSeries", 0, 1},
                     {"_pdsi_GetTests", 1, 1},
                     {"_pdsi_GetMeasurements", 1, 1},
                     {"_pdsi_GetChannels", 1, 1},
                     {"_pdsi_LoginDialog", 4, 1},
                     {"_pdsi_IsConnected", 0, 1},
                     {"_pdsi_Version", 0, 1},
                     {"_pdsi_DR_QuerySetMode", 1, 1},
                     {"_pdsi_DR_Load", 1, 1},
                     {"_pdsi_DR_Delete", 0, 1},
                     {"_pdsi_DR_GetCount", 0, 1},
                     {"_pdsi_DR_DataFirst", 0, 1},
                     {"_pdsi_DR_DataNext", 0, 1},
                     {"_pdsi_DR_DataIsEOF", 0, 1},
                     {"_pdsi_DR_DataGet", 1, 1},
                     {"_pdsi_DR_DataGetRecord", 0, 3},
                     {"_pdsi_DR_SaveRecord", 3, 1},
                     {"_pdsi_DR_TableGetPMatCount", 0, 1},
                     {"_pdsi_DR_TableSetPMat", 1, 1},
                     {"_pdsi_DR_AttrGet", 0, 1},
                     {"_pdsi_MEA_Reset", 0, 1},
                     {"_pdsi_MEA_DataGet", 1, 1},
                     {"_pdsi_MEA_DataGetName", 0, 1}};
}  // namespace

// Each function is registered by the text of its exported name, the script name plus an
// underscore: _pdsi_Version is looked up as _pdsi_Version_. The compiler does not check this
// match, so a rename must be made in the table and in the PDSI_FUNCTION line together.
PDSI_EXPORT int ql_autoload(ScriptContext* ctx) {
  state();  // built at the first load, destroyed when the library goes
  for (const Row& r : kRows) {
    std::string exported = std::string(r.name) + "_";
    ql_register_function(ctx, "lm_pdsi.dll", exported.c_str(), r.name, r.max_args, r.results);
  }
  return 1;
}
