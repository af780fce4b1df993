// lm_pdsi (private): the library's state, result builders and the guard
// that keeps every exception of the client inside the library.
#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "lm_sl/ql_extension.h"
#include "pdsi/pdsidll31.h"

#define PDSI_EXPORT extern "C" __attribute__((visibility("default")))

namespace lmpdsi {

struct PdsiState {
  PDSI_DBManager manager;
  PDSI_TestSeries testSeries;
  PDSI_Test test;
  PDSI_Measurement measurement;
  PDSI_DataRecord* record = nullptr;
  int32_t connected = 0;
  ~PdsiState();
};
PdsiState& state();

// The crossing between scripts and the database: scripts hold Windows-1252,
// the database, its client and its messages UTF-8 (names, passwords, folder
// paths). to_db converts a script's text for the client; from_db a text of
// the database for a script (UTF-8 when it is well-formed UTF-8 with a
// non-ASCII byte, else taken as Windows-1252 already; '?' for a character
// Windows-1252 lacks).
std::string to_db(const char* script_text);
PDSI_String db_string(const char* script_text);  // to_db, leaving no copy of a password behind
std::string from_db(const std::string& db_text);

// A text of the client as scripts get it: 4095 bytes or more give "", any
// other text is converted (from_db) and cut to its first 255 bytes.
std::string copy_text(const PDSI_String& s);

// Result arrays: a 1-based array of one value, or null with ci->error set
// to 0xE0000002 when memory runs out.
Datum* number(CallInfo* ci, double x);
Datum* text(CallInfo* ci, const std::string& s);
Datum* empty_result(CallInfo* ci);
Datum* no_value(CallInfo* ci, uint32_t code);

// A rows x cols string matrix result whose elements start as "".
class StringResult {
 public:
  StringResult(int32_t rows, int32_t cols);
  ~StringResult();
  bool ok() const { return d_ != nullptr; }
  bool set(int32_t row, int32_t col, const std::string& s);  // 0-based; false when out of memory
  Datum* release();

 private:
  Datum* d_ = nullptr;
};

// Argument checks (the first fault decides): count, string matrix, real
// matrix, element count. Each sets ci->error and returns false.
bool want_args(CallInfo* ci, int n);
bool want_strings(Datum* a, int k, CallInfo* ci);
bool want_reals(Datum* a, int k, CallInfo* ci);
bool want_elements(Datum* a, int k, CallInfo* ci, int32_t n);
// The element k (1-based) of a real matrix truncated toward zero to 32 bits.
int32_t int_of(const Datum& d, int32_t k);
// The id of a three-element real matrix.
PDSI_Id id_of(const Datum& d);
std::string id_text(const PDSI_Id& id);

// The message of a client exception as the library reports it (255 bytes).
std::string message_of(const PDSI_Exception& e);
// Reported to the event log: category 2, source "PDSI (FUNCTION)".
void report(const char* function, const PDSI_Exception& e);
// Reported by message box with an OK button.
void show_box(const std::string& message);

// Reports a failure that reached `guarded` (the function's own catches
// report what they expect) to the event log under "PDSI (FUNCTION)", the
// exported name without its trailing "_". Throws nothing.
void report_escaped(const char* function, const char* message) noexcept;

// Runs a script function so that nothing thrown leaves it: a client
// exception or any other becomes a failed call with the error code as it
// stands (0 unless set), reported to the event log; memory exhaustion
// 0xE0000002.
template <class F>
Datum* guarded(const char* function, CallInfo* ci, F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    ci->error = int32_t(QL_E_NOMEM);
  } catch (const PDSI_Exception& e) {
    report_escaped(function, e.Message().c_str());
  } catch (const std::exception& e) {
    report_escaped(function, e.what());
  } catch (...) {
    // Reported with the function's name, like the others.
    report_escaped(function, "an unexpected fault");
  }
  return nullptr;
}

// The login dialog: shows it with the values and refills the project list
// through the manager; true when it ends with "&Connect". Without a
// QApplication it shows nothing and returns false.
struct LoginValues {
  std::string host;
  int32_t number = 0;
  std::string user, password, project;
};
bool run_login_dialog(LoginValues& values);

}  // namespace lmpdsi
