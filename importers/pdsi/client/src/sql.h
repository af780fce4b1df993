// Prepared statements of the client (private): binding, stepping and the
// schema both the reader and the writer know.
#pragma once
#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pdsi/pdsidll31.h"

namespace pdsi_sql {

inline constexpr const char* kSchemaTag = "korvane-testbed 1";

// The tables. Values of a data record are one row per cell; their SQLite
// storage class follows the field's type (text, blob, integer or real).
inline constexpr const char* kSchema = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, hash TEXT NOT NULL);
CREATE TABLE projects(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE user_projects(user INTEGER NOT NULL REFERENCES users(id),
  project INTEGER NOT NULL REFERENCES projects(id), PRIMARY KEY(user, project)) WITHOUT ROWID;
CREATE TABLE test_series(id INTEGER PRIMARY KEY, project INTEGER REFERENCES projects(id), name TEXT NOT NULL);
CREATE TABLE tests(id INTEGER PRIMARY KEY, series INTEGER NOT NULL REFERENCES test_series(id),
  name TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1);
CREATE TABLE measurements(id INTEGER PRIMARY KEY, test INTEGER NOT NULL REFERENCES tests(id),
  name TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 1, description TEXT NOT NULL DEFAULT '',
  type TEXT NOT NULL DEFAULT '');
CREATE TABLE quantities(id INTEGER PRIMARY KEY, measurement INTEGER NOT NULL REFERENCES measurements(id),
  name TEXT NOT NULL, unit TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '',
  type INTEGER NOT NULL DEFAULT 7);
CREATE TABLE records(id INTEGER PRIMARY KEY, measurement INTEGER NOT NULL REFERENCES measurements(id),
  name TEXT NOT NULL);
CREATE TABLE record_fields(record INTEGER NOT NULL REFERENCES records(id), pmat INTEGER NOT NULL,
  field INTEGER NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '', type INTEGER NOT NULL, size INTEGER NOT NULL,
  impl_flag INTEGER NOT NULL DEFAULT 0, impl_value REAL NOT NULL DEFAULT 0,
  impl_inc REAL NOT NULL DEFAULT 0, impl_limit REAL NOT NULL DEFAULT 0,
  indep_flag INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(record, pmat, field)) WITHOUT ROWID;
CREATE TABLE record_values(record INTEGER NOT NULL, pmat INTEGER NOT NULL, row INTEGER NOT NULL,
  field INTEGER NOT NULL, value, PRIMARY KEY(record, pmat, row, field)) WITHOUT ROWID;
CREATE INDEX tests_series ON tests(series);
CREATE INDEX measurements_test ON measurements(test);
CREATE INDEX quantities_measurement ON quantities(measurement);
CREATE INDEX records_measurement ON records(measurement);
)";

// What a reader says when a writer held the database longer than it waits.
inline constexpr const char* kBusyMessage =
    "the test-bed database is busy: another program is writing to it; try again later";

// How long a program that opens the database (a script's reader, kvtestbed)
// waits for another that holds it locked (an import committing) before it
// says kBusyMessage. One wait for all of them; tests shorten it.
inline constexpr long kBusyWaitMs = 10000;
inline std::atomic<long> g_busy_wait_ms{kBusyWaitMs};
inline std::atomic<long> g_busy_gave_up{0};  // waits that ran out, for tests

// SQLite's busy handler: sleeps in steps of 10 ms until the wait is used up.
// The wait counts the steps, not the clock, so a loaded machine does not
// give up sooner.
inline int wait_for_lock(void*, int tries) {
  constexpr int kStepMs = 10;
  if (int64_t(tries) * kStepMs >= g_busy_wait_ms.load()) {
    ++g_busy_gave_up;
    return 0;
  }
  sqlite3_sleep(kStepMs);
  return 1;
}

// Every connection to a test-bed database waits for locks so.
inline void wait_for_writers(sqlite3* db) { sqlite3_busy_handler(db, wait_for_lock, nullptr); }

[[noreturn]] inline void fail(sqlite3* db, const char* what) {
  const int code = db ? (sqlite3_errcode(db) & 0xff) : SQLITE_NOMEM;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw PDSI_Exception(kBusyMessage);
  throw PDSI_Exception(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement; parameters bound by position from 1.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail(db, "database query refused");
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int k, int64_t v) {
    check(sqlite3_bind_int64(st_, k, v));
    return *this;
  }
  Stmt& bind(int k, double v) {
    check(sqlite3_bind_double(st_, k, v));
    return *this;
  }
  Stmt& bind(int k, const std::string& v) {
    check(sqlite3_bind_text(st_, k, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& bind_blob(int k, const std::string& v) {
    check(sqlite3_bind_blob(st_, k, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& bind_null(int k) {
    check(sqlite3_bind_null(st_, k));
    return *this;
  }
  // True while rows come; false at the end; throws on failure.
  bool step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "database read failed");
  }
  void run() {
    int rc = sqlite3_step(st_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(db_, "database write failed");
    reset();
  }
  void reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  int64_t i(int c) const { return sqlite3_column_int64(st_, c); }
  double d(int c) const { return sqlite3_column_double(st_, c); }
  std::string s(int c) const {
    const unsigned char* t = sqlite3_column_text(st_, c);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, c))) : std::string();
  }
  std::string blob(int c) const {
    const void* b = sqlite3_column_blob(st_, c);
    return b ? std::string(static_cast<const char*>(b), size_t(sqlite3_column_bytes(st_, c))) : std::string();
  }
  int type(int c) const { return sqlite3_column_type(st_, c); }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, "database query refused");
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// Refuses a database file that ends before the pages its header counts
// (a copy cut short): SQLite would read the missing pages as empty and
// answer without the rows they held, and a writer would build on them.
// Files in write-ahead mode, files with a journal to roll back (a writer
// stopped halfway) and headers whose page count is stale (older writers)
// are left to SQLite's own checks.
inline void check_whole(const std::string& path) {
  struct stat journal {};
  if (stat((path + "-journal").c_str(), &journal) == 0 && journal.st_size > 0) return;
  // A database is a regular file: anything else is left to SQLite's answer,
  // and nothing waits on a FIFO's writer here.
  struct stat kind {};
  if (stat(path.c_str(), &kind) != 0 || !S_ISREG(kind.st_mode)) return;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;  // SQLite has opened it, or reports why it cannot
  unsigned char h[100];
  struct stat st {};
  const bool read = std::fread(h, 1, sizeof h, f) == sizeof h && fstat(fileno(f), &st) == 0;
  std::fclose(f);
  if (!read || std::string(reinterpret_cast<const char*>(h), 16) != std::string("SQLite format 3", 16)) return;
  const auto be32 = [&h](int at) {
    return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | uint32_t(h[at + 3]);
  };
  const uint32_t page = h[16] == 0 && h[17] == 1 ? 65536u : uint32_t(h[16]) << 8 | h[17];
  if (page < 512 || (page & (page - 1)) != 0) {
    throw PDSI_Exception(path + " is not a test-bed database (database disk image is malformed)");
  }
  const uint64_t size = uint64_t(st.st_size);
  const bool wal = h[18] == 2 || h[19] == 2;
  const uint64_t pages = be32(28);
  const bool counted = pages != 0 && be32(24) == be32(92);
  if (size % page != 0 || (!wal && counted && size < pages * page)) {
    throw PDSI_Exception(path + " is not a test-bed database (database disk image is malformed: " +
                         std::to_string(size) + " bytes, " +
                         (counted ? std::to_string(pages * page) : "whole pages") + " expected)");
  }
}

}  // namespace pdsi_sql
