// The test-bed database client over SQLite: manager, entity objects, data
// records and the small value classes.
#include "pdsi/pdsidll31.h"

#include <crypt.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "sql.h"

using pdsi_sql::Stmt;

namespace {

// One level serves every manager in the process, because SetTracelevel is static; it is atomic as
// managers may live on different threads.
std::atomic<long> g_trace{0};

// The format may use up to two %s. An argument the format does not use is ignored by fprintf, so
// callers with one value leave out the second.
void trace(const char* fmt, const std::string& a = {}, const std::string& b = {}) {
  if (g_trace.load() <= 0) return;
  std::fprintf(stderr, "pdsi: ");
  std::fprintf(stderr, fmt, a.c_str(), b.c_str());
  std::fputc('\n', stderr);
}

// The test hook: operation name and the call count at which it throws.
struct FaultHook {
  // Guards both fields below, since operations on any thread come through checkpoint.
  std::mutex lock;
  std::string operation;
  // Matching calls left until the throw; 0 means the hook is off.
  long remaining = 0;
};
FaultHook& hook() {
  static FaultHook h;
  return h;
}

// Public operations call this first, under their own name. With the hook at 3, two matching calls
// count down to 1 and the third throws. The hook is cleared before the throw, so it fires once.
// Operations called from inside others count too: Connect runs Linkup, which runs Disconnect.
void checkpoint(const char* operation) {
  FaultHook& h = hook();
  std::lock_guard<std::mutex> g(h.lock);
  if (h.remaining <= 0 || h.operation != operation) return;
  if (--h.remaining == 0) {
    h.operation.clear();
    throw PDSI_Exception(std::string("injected failure in ") + operation);
  }
}

void copy_out(const std::string& s, char* buffer, long size) {
  // A size below 1 must be turned away before the conversion to size_t, where a negative number
  // would become huge.
  if (!buffer || size < 1) return;
  // One byte is kept for the terminator: with size 5, "abcdef" is copied as "abcd" and a zero.
  size_t n = std::min(s.size(), size_t(size - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = 0;
}

const char* kind_name(long kind) {
  switch (kind) {
    case PDSI_KIND_USER: return "user";
    case PDSI_KIND_PROJECT: return "project";
    case PDSI_KIND_TESTSERIES: return "test series";
    case PDSI_KIND_TEST: return "test";
    case PDSI_KIND_MEASUREMENT: return "measurement";
    case PDSI_KIND_QUANTITY: return "measurement quantity";
    case PDSI_KIND_DATARECORD: return "data record";
    default: return "unknown entity";
  }
}

// Tells QueryFrom which other kind of id an object accepts. Quantities and data records both hang
// under a measurement; 0 means that the kind has no parent to query by.
long parent_kind(long kind) {
  switch (kind) {
    case PDSI_KIND_TEST: return PDSI_KIND_TESTSERIES;
    case PDSI_KIND_MEASUREMENT: return PDSI_KIND_TEST;
    case PDSI_KIND_QUANTITY: return PDSI_KIND_MEASUREMENT;
    case PDSI_KIND_DATARECORD: return PDSI_KIND_MEASUREMENT;
    default: return 0;
  }
}

// These three groups also decide which vector of a PDSI_Column holds the values: ints, reals or
// texts. PDSI_BOOL counts as an integer. A type in none of the groups has no storage and reads as
// empty.
bool is_int_type(long t) {
  return t == PDSI_INT8 || t == PDSI_INT16 || t == PDSI_INT32 || t == PDSI_INT64 || t == PDSI_BOOL;
}
bool is_real_type(long t) { return t == PDSI_FLOAT32 || t == PDSI_DOUBLE || t == PDSI_TIME; }
bool is_text_type(long t) { return t == PDSI_TEXT || t == PDSI_BLOB; }

// The series a user may see: those of the current project, those of no
// project, and with no current project those of the user's projects.
// ?1 current project, ?2 user, ?3 parent key (0 none), ?4 own key (0 none).
constexpr const char* kSeriesSql =
    "SELECT s.id, s.name FROM test_series s WHERE "
    "(s.project IS NULL OR s.project = ?1 OR (?1 = 0 AND s.project IN "
    "(SELECT project FROM user_projects WHERE user = ?2))) AND (?3 = 0) AND (?4 = 0 OR s.id = ?4) ORDER BY s.id";
// The join up to the series applies the same project rule as above, so a test is visible exactly
// when its series is. A 0 in ?3 or ?4 switches that filter off.
constexpr const char* kTestSql =
    "SELECT t.id, t.name, t.version FROM tests t JOIN test_series s ON s.id = t.series WHERE "
    "(s.project IS NULL OR s.project = ?1 OR (?1 = 0 AND s.project IN "
    "(SELECT project FROM user_projects WHERE user = ?2))) AND (?3 = 0 OR t.series = ?3) "
    "AND (?4 = 0 OR t.id = ?4) ORDER BY t.id";
constexpr const char* kMeasurementSql =
    "SELECT m.id, m.name, m.version, m.description, m.type FROM measurements m JOIN tests t ON t.id = m.test "
    "JOIN test_series s ON s.id = t.series WHERE "
    "(s.project IS NULL OR s.project = ?1 OR (?1 = 0 AND s.project IN "
    "(SELECT project FROM user_projects WHERE user = ?2))) AND (?3 = 0 OR m.test = ?3) "
    "AND (?4 = 0 OR m.id = ?4) ORDER BY m.id";
constexpr const char* kQuantitySql =
    "SELECT q.id, q.name, q.unit, q.description, q.type FROM quantities q JOIN measurements m ON "
    "m.id = q.measurement JOIN tests t ON t.id = m.test JOIN test_series s ON s.id = t.series WHERE "
    "(s.project IS NULL OR s.project = ?1 OR (?1 = 0 AND s.project IN "
    "(SELECT project FROM user_projects WHERE user = ?2))) AND (?3 = 0 OR q.measurement = ?3) "
    "AND (?4 = 0 OR q.id = ?4) ORDER BY q.id";
// Unlike the listings above, this takes the record's own key as ?3 and has no ?4, so both record
// queries can share the same three bindings.
constexpr const char* kRecordSql =
    "SELECT r.id, r.measurement FROM records r JOIN measurements m ON m.id = r.measurement "
    "JOIN tests t ON t.id = m.test JOIN test_series s ON s.id = t.series WHERE "
    "(s.project IS NULL OR s.project = ?1 OR (?1 = 0 AND s.project IN "
    "(SELECT project FROM user_projects WHERE user = ?2))) AND r.id = ?3";
// A measurement's data: its first data record (?3 the measurement's key).
constexpr const char* kMeasurementRecordSql =
    "SELECT r.id, r.measurement FROM records r JOIN measurements m ON m.id = r.measurement "
    "JOIN tests t ON t.id = m.test JOIN test_series s ON s.id = t.series WHERE "
    "(s.project IS NULL OR s.project = ?1 OR (?1 = 0 AND s.project IN "
    "(SELECT project FROM user_projects WHERE user = ?2))) AND r.measurement = ?3 ORDER BY r.id LIMIT 1";

// Longest data record we read: rows times fields.
constexpr int64_t kMaxCells = int64_t(1) << 28;

}  // namespace

// Compares the whole message, so it works only while the busy message is passed on unchanged;
// Linkup rethrows it as it is for this reason.
bool PDSI_IsBusy(const PDSI_Exception& e) { return e.Message() == pdsi_sql::kBusyMessage; }

void PDSI_TestBusyWait(long ms) { pdsi_sql::g_busy_wait_ms.store(ms < 0 ? pdsi_sql::kBusyWaitMs : ms); }
// The exchange reads and clears in one step, so a wait that runs out at the same moment is counted
// either now or in the next call.
long PDSI_TestBusyGiveUps() { return pdsi_sql::g_busy_gave_up.exchange(0); }

void PDSI_TestFailAt(const char* operation, long n) {
  FaultHook& h = hook();
  std::lock_guard<std::mutex> g(h.lock);
  // A null name or n below 1 ends up as the empty name, which in turn sets the count to 0.
  h.operation = operation && n > 0 ? operation : "";
  h.remaining = h.operation.empty() ? 0 : n;
}

// ---- PDSI_Exception, PDSI_String, PDSI_Id

void PDSI_Exception::GetMsg(char* buffer, long size) const { copy_out(msg_, buffer, size); }

void PDSI_String::Set(const char* text) {
  // The old bytes are overwritten first, because the assignment may move to a new buffer and free
  // the old one with its contents.
  Wipe();
  text_ = text ? text : "";
}

// Encodes each wchar_t as one code point, which fits the 32-bit wchar_t of Linux. U+20AC, for
// example, takes the three-byte branch and becomes E2 82 AC.
void PDSI_String::Set(const wchar_t* text) {
  Wipe();
  if (!text) return;
  for (; *text; ++text) {
    uint32_t c = uint32_t(*text);
    // Surrogates and numbers above 0x10FFFF have no UTF-8 form, so the replacement character
    // U+FFFD is stored in their place.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      text_ += char(c);
    } else if (c < 0x800) {
      text_ += char(0xC0 | (c >> 6));
      text_ += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text_ += char(0xE0 | (c >> 12));
      text_ += char(0x80 | ((c >> 6) & 0x3F));
      text_ += char(0x80 | (c & 0x3F));
    } else {
      text_ += char(0xF0 | (c >> 18));
      text_ += char(0x80 | ((c >> 12) & 0x3F));
      text_ += char(0x80 | ((c >> 6) & 0x3F));
      text_ += char(0x80 | (c & 0x3F));
    }
  }
}

// Takes the length from the string instead of looking for a terminator, which is what lets blobs
// with zero bytes pass through a PDSI_String.
void PDSI_String::Assign(std::string text) {
  Wipe();
  text_ = std::move(text);
}

void PDSI_String::Get(char* buffer, long size) const { copy_out(text_, buffer, size); }

void PDSI_String::Wipe() {
  // explicit_bzero is used because a plain memset just before the text is dropped could be
  // optimised away. It has to run before clear, while size() still gives the number of bytes to
  // overwrite.
  if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
  text_.clear();
}

void PDSI_Id::Set(long a, long b, long c, long) {
  a_ = a;
  b_ = b;
  c_ = c;
}

void PDSI_Id::Get(long& a, long& b, long& c) const {
  a = a_;
  b = b_;
  c = c_;
}

// ---- PDSI_Variant

void PDSI_Variant::SetText(long type, std::string text) {
  type_ = type == PDSI_BLOB ? PDSI_BLOB : PDSI_TEXT;
  s_ = std::move(text);
}
void PDSI_Variant::SetInt(long type, int64_t value) {
  type_ = type;
  i_ = value;
  d_ = double(value);
}
void PDSI_Variant::SetReal(long type, double value) {
  type_ = type;
  // Rounds to float precision at once, so that the value reads the same as a stored float: 0.1
  // becomes about 0.10000000149.
  d_ = type == PDSI_FLOAT32 ? double(float(value)) : value;
}

// Text and blobs come out byte for byte, and an empty variant gives empty text. Numbers are
// printed; 17 significant digits are enough to get the same double back, and the longest result is
// far below 64 characters.
void PDSI_Variant::Get(long type, PDSI_String& out) const {
  if (type != PDSI_TEXT) throw PDSI_Exception("variant: text must be read as type 1");
  if (is_text_type(type_)) {
    out.Assign(s_);
    return;
  }
  char buf[64];
  if (is_int_type(type_))
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(i_));
  else if (is_real_type(type_))
    std::snprintf(buf, sizeof buf, "%.17g", d_);
  else
    buf[0] = 0;
  out.Set(buf);
}

// Both codes return the same number, so a time can be asked for as a double and the other way
// round. Text is not parsed, even when it looks like a number. Integers beyond 2^53 may be
// rounded.
void PDSI_Variant::Get(long type, double& out) const {
  if (type != PDSI_DOUBLE && type != PDSI_TIME) throw PDSI_Exception("variant: a double is read as type 7 or 10");
  if (is_int_type(type_)) {
    out = double(i_);
    return;
  }
  if (is_real_type(type_)) {
    out = d_;
    return;
  }
  throw PDSI_Exception("variant: the value is not a number");
}

// Goes through the double overload, so any integer or real value can be read as a float, with
// rounding.
void PDSI_Variant::Get(long type, float& out) const {
  if (type != PDSI_FLOAT32) throw PDSI_Exception("variant: a float is read as type 3");
  double d = 0;
  Get(PDSI_DOUBLE, d);
  out = float(d);
}

namespace {
// Checks two separate things: the requested code must belong to the type of the caller's variable,
// and the stored value must be of some integer type, not necessarily the same one. An INT16 of 300
// can be read as INT32, but as INT8 it throws because 300 is above 127. The variable is left
// unchanged on failure.
template <class T>
void get_int(long want, long want_code, long type, int64_t i, T& out) {
  if (want != want_code) throw PDSI_Exception("variant: wrong type code for this integer");
  if (!is_int_type(type)) throw PDSI_Exception("variant: the value is not an integer");
  if (i < int64_t(std::numeric_limits<T>::min()) || i > int64_t(std::numeric_limits<T>::max()))
    throw PDSI_Exception("variant: the value does not fit");
  out = T(i);
}
}  // namespace

void PDSI_Variant::Get(long type, int8_t& out) const { get_int(type, PDSI_INT8, type_, i_, out); }
void PDSI_Variant::Get(long type, int16_t& out) const { get_int(type, PDSI_INT16, type_, i_, out); }
void PDSI_Variant::Get(long type, int32_t& out) const { get_int(type, PDSI_INT32, type_, i_, out); }
void PDSI_Variant::Get(long type, int64_t& out) const { get_int(type, PDSI_INT64, type_, i_, out); }

// ---- PDSI_DBManager

PDSI_DBManager::PDSI_DBManager() = default;

PDSI_DBManager::~PDSI_DBManager() {
  // The v2 close also accepts a connection with unfinished statements and frees it when the last
  // of them is finalised.
  if (db_) sqlite3_close_v2(db_);
}

void PDSI_DBManager::SetTracelevel(long level) {
  checkpoint("SetTracelevel");
  g_trace.store(level);
}

void PDSI_DBManager::SetReadCacheSize(long rows) {
  checkpoint("SetReadCacheSize");
  if (rows < 1) throw PDSI_Exception("read cache size must be at least 1");
  cache_rows_ = rows;
}

void PDSI_DBManager::ResetQuantity() { checkpoint("ResetQuantity"); }

// Works on a local handle and stores it in db_ only after every check has passed. Since the
// previous link is closed first, a failure leaves the manager unlinked rather than on the old
// database.
void PDSI_DBManager::Linkup(const PDSI_String& host, long number, const PDSI_String&) {
  checkpoint("Linkup");
  Disconnect();
  if (host.str().empty()) throw PDSI_Exception("no database host (folder) given");
  // A zero byte would end the path early in c_str(), and SQLite would open another name than the
  // one built here.
  if (host.str().find('\0') != std::string::npos) throw PDSI_Exception("bad database host");
  std::string path = host.str() + "/testbed" + std::to_string(number) + ".sqlite";
  trace("linkup %s", path);
  sqlite3* db = nullptr;
  // Read-only mode also means that a missing file is an error instead of being created. NOMUTEX
  // leaves out SQLite's lock on the connection, so one manager must not be used by two threads at
  // the same time.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails; it carries the error text and still
    // has to be closed. The handle is null only when there was no memory for it.
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw PDSI_Exception("cannot open test-bed database " + path + ": " + why);
  }
  // The file's own schema is treated as data: its triggers and views are disabled, and its
  // expressions may not call SQL functions with side effects.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  // With extended codes the low byte still holds the primary code, hence the masks below:
  // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
  sqlite3_extended_result_codes(db, 1);
  // A writer (an import) locks the file while it commits: readers wait
  // for it rather than fail at once.
  pdsi_sql::wait_for_writers(db);
  // The length check reads the file beside SQLite: under a read transaction,
  // so that no writer is half-way through a commit while it looks. A reader
  // that waited for the lock in vain says so at once rather than wait again
  // for the next statement.
  try {
    // BEGIN alone takes no lock; it is the SELECT that makes SQLite take the read lock which the
    // length check relies on.
    const int rc = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    // Only lock failures stop here. Any other error goes on to the length check and the schema
    // query.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) throw PDSI_Exception(pdsi_sql::kBusyMessage);
    pdsi_sql::check_whole(path);
    // Autocommit is off only inside a transaction, so COMMIT is sent only when the BEGIN took
    // effect.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  } catch (...) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    throw;
  }
  try {
    // A wrong tag throws inside this block and is then wrapped by the handler below, like any
    // other failure of the query. The handle is closed there because db_ does not own it yet.
    Stmt st(db, "SELECT value FROM meta WHERE key = 'schema'");
    if (!st.step() || st.s(0) != pdsi_sql::kSchemaTag)
      throw PDSI_Exception(path + " is not a test-bed database of this version");
  } catch (const PDSI_Exception& e) {
    sqlite3_close_v2(db);
    // Wrapping the busy message would hide it from PDSI_IsBusy.
    if (e.Message() == pdsi_sql::kBusyMessage) throw;
    throw PDSI_Exception(path + " is not a test-bed database (" + e.Message() + ")");
  }
  db_ = db;
  path_ = path;
}

// Looks up the user, hashes the given password with the stored hash as the setting and compares
// the two strings. Unknown users, hashes of another scheme and wrong passwords all get the same
// message, so a caller cannot tell which names exist.
void PDSI_DBManager::Login(const PDSI_String& user, const PDSI_String& password) {
  checkpoint("Login");
  if (!db_) throw PDSI_Exception("not linked to a test-bed database");
  // Any earlier login and project are dropped before the check, so a refused login leaves nobody
  // logged in on a link that stays open.
  user_ = 0;
  project_ = 0;
  trace("login %s", user.str());
  const std::string kRefused = "login refused: unknown user or wrong password";
  Stmt st(db_, "SELECT id, hash FROM users WHERE name = ?1");
  st.bind(1, user.str());
  if (!st.step()) throw PDSI_Exception(kRefused);
  long id = long(st.i(0));
  std::string stored = st.s(1);
  if (stored.compare(0, 3, "$6$") != 0) throw PDSI_Exception(kRefused);
  // The work area is tens of kilobytes or more, too much to put on the stack lightly; the
  // parentheses make it start as zeros.
  crypt_data* data = new crypt_data();
  const char* h = crypt_rn(password.str().c_str(), stored.c_str(), data, int(sizeof *data));
  // Equal lengths are settled first, so the loop below can index both strings by the size of the
  // stored one.
  bool ok = h && std::strlen(h) == stored.size();
  unsigned diff = ok ? 0u : 1u;
  if (ok)
    for (size_t i = 0; i < stored.size(); ++i) diff |= unsigned(h[i] ^ stored[i]);
  // The work area may still hold material derived from the password, so it is overwritten before
  // the memory is freed.
  explicit_bzero(data, sizeof *data);
  delete data;
  if (diff != 0) throw PDSI_Exception(kRefused);
  user_ = id;
}

// Links, logs in and then picks the project. Linkup cleans up after itself; a failure in either
// later step closes the link again, so the caller does not end up with a half-made connection.
void PDSI_DBManager::Connect(const PDSI_String& host, long number, const PDSI_String& application,
                             const PDSI_String& user, const PDSI_String& password, const PDSI_String& project) {
  checkpoint("Connect");
  Linkup(host, number, application);
  try {
    Login(user, password);
    if (!project.str().empty()) {
      Stmt st(db_,
              "SELECT p.id FROM projects p JOIN user_projects u ON u.project = p.id "
              "WHERE u.user = ?1 AND p.name = ?2 COLLATE NOCASE ORDER BY p.id");
      // The join finds the project only if the user belongs to it. Upper and lower case ASCII
      // letters count as equal, and if several names match, the lowest key wins.
      st.bind(1, int64_t(user_)).bind(2, project.str());
      if (!st.step()) throw PDSI_Exception("user " + user.str() + " has no project " + project.str());
      project_ = long(st.i(0));
    }
  } catch (...) {
    Disconnect();
    throw;
  }
}

// Also run by Linkup and by a failed Connect. The state is reset whether or not a database was
// open, and path_ goes last because the trace still prints it.
void PDSI_DBManager::Disconnect() {
  checkpoint("Disconnect");
  if (db_) {
    trace("disconnect %s", path_);
    sqlite3_close_v2(db_);
  }
  db_ = nullptr;
  user_ = 0;
  project_ = 0;
  path_.clear();
}

// ---- PDSI_DBObject

PDSI_DBObject::~PDSI_DBObject() = default;

// Keeps only a pointer, so the manager must outlive every later load through this object. Binding
// again drops the query and the loaded rows.
void PDSI_DBObject::Create(PDSI_DBManager& manager) {
  checkpoint("Create");
  manager_ = &manager;
  has_query_ = false;
  ClearRows();
}

// Every load gets its manager here, so none runs without a link and a login. Rows already loaded
// do not need it and stay readable after a disconnect.
PDSI_DBManager& PDSI_DBObject::manager() const {
  if (!manager_) throw PDSI_Exception(std::string(kind_name(kind_)) + " object is not bound to a manager");
  if (!manager_->db_ || !manager_->user_) throw PDSI_Exception("not connected to a test-bed database");
  return *manager_;
}

// Leaves the query alone, so that Load can clear the rows and then run the same query again.
void PDSI_DBObject::ClearRows() {
  ids_.clear();
  columns_.clear();
  rows_ = 0;
  pos_ = 0;
  eof_ = true;
  attr_count_ = 0;
  attr_pos_ = 0;
  attr_eof_ = true;
}

void PDSI_DBObject::QueryReset() {
  checkpoint("QueryReset");
  has_query_ = false;
}

void PDSI_DBObject::QueryFrom(const PDSI_Id& id) {
  checkpoint("QueryFrom");
  // A test, for example, takes a test series id (its parent) or a test id (itself), while a
  // quantity id throws. The key is not checked until the load.
  if (id.kind() != kind_ && id.kind() != parent_kind(kind_))
    throw PDSI_Exception(std::string("a ") + kind_name(id.kind()) + " id does not select a " + kind_name(kind_));
  has_query_ = true;
  query_ = id;
}

// Clears first, lets the virtual LoadRows fill the object, then sets the end flags from what it
// found. If LoadRows throws, rows_ is still 0, because the loaders set it last, so no half-read
// row can be reached. The mode argument has no effect.
void PDSI_DBObject::Load(long) {
  checkpoint("Load");
  ClearRows();
  LoadRows();
  eof_ = rows_ == 0;
  attr_count_ = long(columns_.size());
  attr_eof_ = attr_count_ == 0;
}

void PDSI_DBObject::LoadRows() {
  PDSI_DBManager& m = manager();
  int64_t parent = 0, own = 0;
  if (has_query_) {
    // In the SQL a 0 means "no filter", so binding a zero key would load every visible entity
    // instead of none.
    if (query_.key() <= 0) return;  // keys start at 1: nothing is selected
    (query_.kind() == kind_ ? own : parent) = query_.key();
  }
  struct Col {
    const char* name;
    long type;
  };
  const char* sql = nullptr;
  std::vector<Col> cols;
  // The columns must be in the order of the SELECT list: result column 0 is the key, and entry c
  // of cols is read from result column c + 1.
  switch (kind_) {
    case PDSI_KIND_TESTSERIES:
      sql = kSeriesSql;
      cols = {{"iName", PDSI_TEXT}};
      break;
    case PDSI_KIND_TEST:
      sql = kTestSql;
      cols = {{"iName", PDSI_TEXT}, {"iVersion", PDSI_INT32}};
      break;
    case PDSI_KIND_MEASUREMENT:
      sql = kMeasurementSql;
      cols = {{"iName", PDSI_TEXT}, {"iVersion", PDSI_INT32}, {"iDescription", PDSI_TEXT}, {"iType", PDSI_TEXT}};
      break;
    case PDSI_KIND_QUANTITY:
      sql = kQuantitySql;
      cols = {{"iName", PDSI_TEXT}, {"iUnit", PDSI_TEXT}, {"iDescription", PDSI_TEXT}, {"iType", PDSI_INT32}};
      break;
    default:
      throw PDSI_Exception(std::string("cannot load a ") + kind_name(kind_) + " this way");
  }
  for (const Col& c : cols) {
    PDSI_Column col;
    col.name = c.name;
    col.type = c.type;
    columns_.push_back(std::move(col));
  }
  // The listings share one parameter layout, so a single set of bindings fits whichever statement
  // was chosen.
  Stmt st(m.db_, sql);
  st.bind(1, int64_t(m.project_)).bind(2, int64_t(m.user_)).bind(3, parent).bind(4, own);
  while (st.step()) {
    ids_.push_back(long(st.i(0)));
    for (size_t c = 0; c < columns_.size(); ++c) {
      PDSI_Column& col = columns_[c];
      // Integers are clamped to the 32 bits that the column type promises, so 3000000000 is kept
      // as 2147483647 and a later read as INT32 still fits.
      if (col.type == PDSI_TEXT)
        col.texts.push_back(st.s(int(c) + 1));
      else
        col.ints.push_back(std::clamp<int64_t>(st.i(int(c) + 1), INT32_MIN, INT32_MAX));
    }
  }
  rows_ = long(ids_.size());
}

void PDSI_DBObject::DataFirst() {
  checkpoint("DataFirst");
  pos_ = 0;
  eof_ = rows_ == 0;
}

// Stops one past the last row: with 2 rows pos_ goes 0, 1, 2, the end flag is set at 2, and
// further calls stay there.
void PDSI_DBObject::DataNext() {
  checkpoint("DataNext");
  if (pos_ < rows_) ++pos_;
  eof_ = pos_ >= rows_;
}

void PDSI_DBObject::DataIsEOF(bool& eof) const {
  checkpoint("DataIsEOF");
  eof = eof_;
}

void PDSI_DBObject::DataGetCount(long& n) const {
  checkpoint("DataGetCount");
  n = rows_;
}

void PDSI_DBObject::DataPos(long row) {
  checkpoint("DataPos");
  // The check comes before any change, so a bad row number leaves the current position as it was.
  if (row < 0 || row >= rows_) throw PDSI_Exception("row " + std::to_string(row) + " out of range");
  pos_ = row;
  eof_ = false;
}

// Fails when nothing is loaded or after DataNext has passed the last row; the getters rely on it
// before they index the columns by pos_.
void PDSI_DBObject::CheckRow(const char* operation) const {
  if (pos_ < 0 || pos_ >= rows_) throw PDSI_Exception(std::string(operation) + ": no current row");
}

void PDSI_DBObject::DataGet_Id(PDSI_Id& id) const {
  checkpoint("DataGet_Id");
  CheckRow("DataGet_Id");
  id.Set(kind_, ids_.empty() ? query_.key() : ids_[size_t(pos_)], 0, 0);
}

// Only the vector that matches the column's type is filled, so the type has to choose where to
// read. A type without storage gives an empty variant.
void PDSI_DBObject::DataGet(long field, PDSI_Variant& out) const {
  checkpoint("DataGet");
  if (field < 0 || field >= long(columns_.size()))
    throw PDSI_Exception("field " + std::to_string(field) + " out of range");
  CheckRow("DataGet");
  const PDSI_Column& c = columns_[size_t(field)];
  size_t r = size_t(pos_);
  if (is_text_type(c.type))
    out.SetText(c.type, c.texts[r]);
  else if (is_int_type(c.type))
    out.SetInt(c.type, c.ints[r]);
  else if (is_real_type(c.type))
    out.SetReal(c.type, c.reals[r]);
  else
    out.Clear();
}

// Finds the first field with exactly this name, case included, and passes its index on. The test
// hook counts such a read twice, since the overload it calls is a "DataGet" too.
void PDSI_DBObject::DataGet(const PDSI_String& field, PDSI_Variant& out) const {
  checkpoint("DataGet");
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].name == field.str()) return DataGet(long(i), out);
  throw PDSI_Exception("no field " + field.str());
}

void PDSI_DBObject::DataGetMax(long& fields) const {
  checkpoint("DataGetMax");
  fields = long(columns_.size());
}

void PDSI_DBObject::DataGetName(long field, PDSI_String& out) const {
  checkpoint("DataGetName");
  if (field < 0 || field >= long(columns_.size()))
    throw PDSI_Exception("field " + std::to_string(field) + " out of range");
  out.Set(columns_[size_t(field)].name.c_str());
}

// Throws rather than returning null, so callers can use the result directly. They must pick the
// vector that belongs to the column's type.
const PDSI_Column& PDSI_DBObject::Column(const char* name) const {
  for (const PDSI_Column& c : columns_)
    if (c.name == name) return c;
  throw PDSI_Exception(std::string("no field ") + name);
}

void PDSI_DBObject::DataGet_Name(PDSI_String& out) const {
  checkpoint("DataGet_Name");
  CheckRow("DataGet_Name");
  out.Set(Column("iName").texts[size_t(pos_)].c_str());
}

void PDSI_DBObject::AttrFirst() {
  checkpoint("AttrFirst");
  attr_pos_ = 0;
  attr_eof_ = attr_count_ == 0;
}

// Walks the attributes as DataNext walks the rows, with a separate position, so moving one cursor
// does not disturb the other.
void PDSI_DBObject::AttrNext() {
  checkpoint("AttrNext");
  if (attr_pos_ < attr_count_) ++attr_pos_;
  attr_eof_ = attr_pos_ >= attr_count_;
}

void PDSI_DBObject::AttrIsEOF(bool& eof) const {
  checkpoint("AttrIsEOF");
  eof = attr_eof_;
}

void PDSI_DBObject::AttrGetCount(long& n) const {
  checkpoint("AttrGetCount");
  n = attr_count_;
}

void PDSI_Test::DataGet_Version(long& version) const {
  checkpoint("DataGet_Version");
  CheckRow("DataGet_Version");
  // LoadRows declares this column as INT32, which is why the value is in ints.
  version = long(Column("iVersion").ints[size_t(pos_)]);
}

void PDSI_MeasurementQuantity::DataGet_Type(long& type) const {
  checkpoint("DataGet_Type");
  CheckRow("DataGet_Type");
  // For quantities "iType" is an integer code; the measurement's field of the same name is text.
  type = long(Column("iType").ints[size_t(pos_)]);
}

void PDSI_MeasurementQuantity::DataGet_Unit(PDSI_String& out) const {
  checkpoint("DataGet_Unit");
  CheckRow("DataGet_Unit");
  out.Set(Column("iUnit").texts[size_t(pos_)].c_str());
}

void PDSI_MeasurementQuantity::DataGet_Description(PDSI_String& out) const {
  checkpoint("DataGet_Description");
  CheckRow("DataGet_Description");
  out.Set(Column("iDescription").texts[size_t(pos_)].c_str());
}

// ---- PDSI_UserProject

void PDSI_UserProject::LoadRows() {
  // Any query is ignored here: the list depends only on the logged-in user, not on the current
  // project.
  PDSI_DBManager& m = manager();
  PDSI_Column col;
  col.name = "iName";
  col.type = PDSI_TEXT;
  columns_.push_back(std::move(col));
  Stmt st(m.db_,
          "SELECT p.id, p.name FROM projects p JOIN user_projects u ON u.project = p.id "
          "WHERE u.user = ?1 ORDER BY p.id");
  st.bind(1, int64_t(m.user_));
  while (st.step()) {
    ids_.push_back(long(st.i(0)));
    columns_[0].texts.push_back(st.s(1));
  }
  rows_ = long(ids_.size());
}

void PDSI_UserProject::DataFirst() {
  // Tests the columns, not the rows: a user without projects has the name column but no rows, and
  // is not loaded again on each call. DataFirst is not virtual, so this applies only to calls made
  // through PDSI_UserProject itself.
  if (columns_.empty()) Load(1);
  PDSI_DBObject::DataFirst();
}

// ---- PDSI_DataRecord

PDSI_DataRecord::~PDSI_DataRecord() = default;

// Takes effect at the next Load or TableSetPMat; values already in memory stay as they are.
void PDSI_DataRecord::QuerySetMode(long mode) {
  checkpoint("QuerySetMode");
  if (mode != 0 && mode != 1) throw PDSI_Exception("query mode " + std::to_string(mode) + " is not known");
  mode_ = mode;
}

// Finds the record, reads the field descriptions of all its matrices, then loads the values of
// matrix 0. The record's key and measurement are kept in the object, since later calls to
// TableSetPMat need them.
void PDSI_DataRecord::LoadRows() {
  PDSI_DBManager& m = manager();
  // A data record's id selects that record; a measurement's id, as the
  // listing of measurements gives it, selects the measurement's data.
  const bool by_measurement = has_query_ && query_.kind() == PDSI_KIND_MEASUREMENT;
  if (!has_query_ || (query_.kind() != PDSI_KIND_DATARECORD && !by_measurement))
    throw PDSI_Exception("no data record selected: query a measurement's or a data record's id first");
  long a, b, c;
  query_.Get(a, b, c);
  // Reset before the lookup, so that a query that finds nothing leaves no record loaded and the
  // table calls refuse to work.
  record_ = 0;
  measurement_ = 0;
  fields_.clear();
  pmat_ = 0;
  {
    Stmt st(m.db_, by_measurement ? kMeasurementRecordSql : kRecordSql);
    st.bind(1, int64_t(m.project_)).bind(2, int64_t(m.user_)).bind(3, int64_t(b));
    const std::string id = std::to_string(a) + ":" + std::to_string(b) + ":" + std::to_string(c);
    if (!st.step())
      throw PDSI_Exception(by_measurement ? "measurement " + id + " has no data record" : "no data record " + id);
    record_ = long(st.i(0));
    measurement_ = long(st.i(1));
  }
  Stmt st(m.db_,
          "SELECT pmat, field, name, description, unit, type, size, impl_flag, impl_value, impl_inc, "
          "impl_limit, indep_flag FROM record_fields WHERE record = ?1 ORDER BY pmat, field");
  st.bind(1, int64_t(record_));
  while (st.step()) {
    int64_t pmat = st.i(0), index = st.i(1);
    // The numbers come from the file and size the vectors below; the limits allow at most 1001
    // matrices and 100001 fields in each.
    if (pmat < 0 || index < 0 || pmat > 1000 || index > 100000) throw PDSI_Exception("data record is damaged");
    // A matrix number may be skipped: with fields for 0 and 2 only, matrix 1 exists and is empty.
    if (size_t(pmat) >= fields_.size()) fields_.resize(size_t(pmat) + 1);
    std::vector<Field>& fs = fields_[size_t(pmat)];
    // Fields must arrive as 0, 1, 2 and so on, which the ORDER BY makes possible. LoadMatrix
    // depends on it, as it uses the stored field number directly as the column index.
    if (size_t(index) != fs.size()) throw PDSI_Exception("data record is damaged: fields out of sequence");
    Field f;
    f.name = st.s(2);
    f.description = st.s(3);
    f.unit = st.s(4);
    f.type = long(st.i(5));
    f.size = long(st.i(6));
    f.impl = st.i(7) != 0;
    f.impl_value = st.d(8);
    f.impl_inc = st.d(9);
    f.impl_limit = st.d(10);
    f.indep = st.i(11) != 0;
    fs.push_back(std::move(f));
  }
  // A record without any fields still gets one empty matrix, because LoadMatrix indexes fields_
  // with pmat_ 0.
  if (fields_.empty()) fields_.resize(1);
  LoadMatrix();
}

// Rebuilds the columns and values for matrix pmat_ and leaves the cursors to its callers, which
// must reset them afterwards. It needs a live connection, so changing the matrix after a
// disconnect throws.
void PDSI_DataRecord::LoadMatrix() {
  PDSI_DBManager& m = manager();
  columns_.clear();
  rows_ = 0;
  const std::vector<Field>& fs = fields_[size_t(pmat_)];
  for (const Field& f : fs) {
    PDSI_Column c;
    c.name = f.name;
    c.type = f.type;
    columns_.push_back(std::move(c));
  }
  attr_count_ = long(fs.size());
  // In mode 1 the columns exist but hold no values; rows_ stays 0, so CheckRow stops any read of a
  // cell.
  if (mode_ == 1 || fs.empty()) return;
  int64_t cells = 0, max_row = -1;
  {
    Stmt st(m.db_, "SELECT count(*), max(row) FROM record_values WHERE record = ?1 AND pmat = ?2");
    st.bind(1, int64_t(record_)).bind(2, int64_t(pmat_));
    if (st.step()) {
      cells = st.i(0);
      // max(row) is NULL for a matrix without values; -1 then leads to 0 rows.
      max_row = st.type(1) == SQLITE_NULL ? -1 : st.i(1);
    }
  }
  // Every row holds a cell, so the rows never outnumber the cells; this
  // bounds what a damaged file can make us allocate.
  if (max_row >= cells || cells > kMaxCells) throw PDSI_Exception("data record is damaged: rows out of sequence");
  int64_t rows = max_row + 1;
  // Every cell starts as empty text or zero, so one that is missing from the file reads as that
  // default and all columns keep the same length.
  for (PDSI_Column& c : columns_) {
    if (is_text_type(c.type))
      c.texts.assign(size_t(rows), std::string());
    else if (is_int_type(c.type))
      c.ints.assign(size_t(rows), 0);
    else if (is_real_type(c.type))
      c.reals.assign(size_t(rows), 0.0);
  }
  Stmt st(m.db_, "SELECT row, field, value FROM record_values WHERE record = ?1 AND pmat = ?2");
  st.bind(1, int64_t(record_)).bind(2, int64_t(pmat_));
  while (st.step()) {
    int64_t r = st.i(0), f = st.i(1);
    // The highest row was checked above, but that says nothing of negative rows or of field
    // numbers, so both are tested before they are used as indexes.
    if (r < 0 || r >= rows || f < 0 || f >= int64_t(columns_.size())) throw PDSI_Exception("data record is damaged");
    PDSI_Column& c = columns_[size_t(f)];
    // The declared type of the field decides how the value is read and where it goes, whatever
    // storage class SQLite has for that cell.
    if (is_text_type(c.type))
      c.texts[size_t(r)] = c.type == PDSI_BLOB ? st.blob(2) : st.s(2);
    else if (is_int_type(c.type))
      c.ints[size_t(r)] = st.i(2);
    else if (is_real_type(c.type))
      c.reals[size_t(r)] = st.d(2);
  }
  // Set last, so that a throw while reading leaves the object with no rows instead of partly
  // filled ones.
  rows_ = long(rows);
}

void PDSI_DataRecord::TableGetPMatCount(long& n) const {
  checkpoint("TableGetPMatCount");
  // Even a record without fields counts one matrix; 0 means that no record is loaded.
  n = record_ ? long(fields_.size()) : 0;
}

void PDSI_DataRecord::TableSetPMat(long k) {
  checkpoint("TableSetPMat");
  // Matrices can be switched only after a successful Load, which reads the field lists that the
  // range check below uses.
  if (!record_) throw PDSI_Exception("no data record loaded");
  if (k < 0 || k >= long(fields_.size()))
    throw PDSI_Exception("parameter matrix " + std::to_string(k) + " out of range");
  pmat_ = k;
  // Only one matrix is held at a time, so its values are read from the database again on each
  // call, even for the same k. Both cursors then go back to the start, since their old positions
  // belong to another table.
  LoadMatrix();
  pos_ = 0;
  eof_ = rows_ == 0;
  attr_pos_ = 0;
  attr_eof_ = attr_count_ == 0;
}

void PDSI_DataRecord::DataGet_Measurement(PDSI_Id& id) const {
  checkpoint("DataGet_Measurement");
  if (!record_) throw PDSI_Exception("no data record loaded");
  id.Set(PDSI_KIND_MEASUREMENT, measurement_, 0, 0);
}

// Common entry of the AttrGet calls: it runs the test hook under the caller's name and refuses a
// position past the last attribute. The reference points into fields_ and is valid until the next
// Load.
const PDSI_DataRecord::Field& PDSI_DataRecord::CurrentAttr(const char* operation) const {
  checkpoint(operation);
  if (!record_ || attr_pos_ < 0 || attr_pos_ >= attr_count_)
    throw PDSI_Exception(std::string(operation) + ": no current attribute");
  return fields_[size_t(pmat_)][size_t(attr_pos_)];
}

void PDSI_DataRecord::AttrGet_Name(PDSI_String& out) const { out.Set(CurrentAttr("AttrGet_Name").name.c_str()); }
void PDSI_DataRecord::AttrGet_Description(PDSI_String& out) const {
  out.Set(CurrentAttr("AttrGet_Description").description.c_str());
}
void PDSI_DataRecord::AttrGet_Unit(PDSI_String& out) const { out.Set(CurrentAttr("AttrGet_Unit").unit.c_str()); }
void PDSI_DataRecord::AttrGet_ImplFlag(bool& out) const { out = CurrentAttr("AttrGet_ImplFlag").impl; }
void PDSI_DataRecord::AttrGet_IndepFlag(bool& out) const { out = CurrentAttr("AttrGet_IndepFlag").indep; }
// The three implicit numbers are handed out as doubles whatever the field's own data type is.
void PDSI_DataRecord::AttrGet_ImplValue(PDSI_Variant& out) const {
  out.SetReal(PDSI_DOUBLE, CurrentAttr("AttrGet_ImplValue").impl_value);
}
void PDSI_DataRecord::AttrGet_ImplInc(PDSI_Variant& out) const {
  out.SetReal(PDSI_DOUBLE, CurrentAttr("AttrGet_ImplInc").impl_inc);
}
void PDSI_DataRecord::AttrGet_ImplLimit(PDSI_Variant& out) const {
  out.SetReal(PDSI_DOUBLE, CurrentAttr("AttrGet_ImplLimit").impl_limit);
}
void PDSI_DataRecord::AttrGet_DataType(long& out) const { out = CurrentAttr("AttrGet_DataType").type; }
void PDSI_DataRecord::AttrGet_Size(long& out) const { out = CurrentAttr("AttrGet_Size").size; }
