// Making and filling test-bed databases: schema, writer, CSV import.
#include "pdsi/testbed.h"

#include <crypt.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "sql.h"

using pdsi_sql::Stmt;

namespace pdsi_db {

std::string database_path(const std::string& folder, long number) {
  return folder + "/testbed" + std::to_string(number) + ".sqlite";
}

namespace {

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    throw PDSI_Exception("database write failed: " + why);
  }
}

}  // namespace

// Builds the whole database under a temporary name and gives it its real name only after COMMIT
// and close, so whoever opens path finds either no file or a complete one. The temporary file must
// stay in the same folder, since a hard link cannot cross file systems.
void create_database(const std::string& folder, long number) {
  std::string path = database_path(folder, number);
  if (access(path.c_str(), F_OK) == 0) throw PDSI_Exception(path + " exists already");
  // The process id keeps two makers' temporary files apart; the unlink clears one left by an
  // earlier process with the same id.
  std::string temp = path + ".new" + std::to_string(getpid());
  unlink(temp.c_str());
  sqlite3* db = nullptr;
  // SQLite can return a handle even when opening fails. It carries the error text and must still
  // be closed.
  if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    unlink(temp.c_str());
    throw PDSI_Exception("cannot make " + path + ": " + why);
  }
  try {
    exec(db, "PRAGMA journal_mode=DELETE; BEGIN;");
    exec(db, pdsi_sql::kSchema);
    // The tag marks the file as a test-bed database: Writer's constructor refuses a file whose
    // meta row differs from it.
    Stmt st(db, "INSERT INTO meta(key, value) VALUES('schema', ?1)");
    st.bind(1, std::string(pdsi_sql::kSchemaTag));
    st.run();
    exec(db, "COMMIT;");
  } catch (...) {
    sqlite3_close_v2(db);
    unlink(temp.c_str());
    throw;
  }
  sqlite3_close_v2(db);
  // link() refuses to replace an existing file: two makers cannot both win.
  if (link(temp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(temp.c_str());
    throw PDSI_Exception("cannot make " + path + ": " + std::strerror(e));
  }
  unlink(temp.c_str());
}

// Returns a crypt string that starts with $6$ and carries its own salt, so the same password gives
// a different string on each call. A null password is hashed as the empty one.
std::string hash_password(const char* password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, setting, int(sizeof setting)))
    throw PDSI_Exception("cannot make a password salt");
  std::unique_ptr<crypt_data> data(new crypt_data());
  const char* h = crypt_rn(password ? password : "", setting, data.get(), int(sizeof *data));
  // Failure can show as a null pointer or as a string that starts with '*', which no valid hash
  // does.
  if (!h || h[0] == '*') throw PDSI_Exception("cannot hash the password");
  std::string out = h;
  // The work area can hold traces of the password, and h points into it, so the result is copied
  // out before the wipe.
  explicit_bzero(data.get(), sizeof *data);
  return out;
}

// State of one connection. in_tx is true from a successful begin() until commit() succeeds or
// rollback() runs; value is the prepared cell insert, kept between calls.
struct Writer::Impl {
  sqlite3* db = nullptr;
  bool in_tx = false;
  std::unique_ptr<Stmt> value;
};

// Checks in order that the file is whole, that it opens and that its schema tag matches. A
// constructor that throws gets no destructor call, so each failure path deletes p_ itself.
Writer::Writer(const std::string& folder, long number) : p_(new Impl) {
  std::string path = database_path(folder, number);
  try {
    pdsi_sql::check_whole(path);
  } catch (...) {
    delete p_;
    throw;
  }
  if (sqlite3_open_v2(path.c_str(), &p_->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string why = p_->db ? sqlite3_errmsg(p_->db) : "out of memory";
    sqlite3_close_v2(p_->db);
    delete p_;
    throw PDSI_Exception("cannot open " + path + ": " + why);
  }
  sqlite3_db_config(p_->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  pdsi_sql::wait_for_writers(p_->db);
  try {
    exec(p_->db, "PRAGMA foreign_keys=ON;");
    Stmt st(p_->db, "SELECT value FROM meta WHERE key = 'schema'");
    if (!st.step() || st.s(0) != pdsi_sql::kSchemaTag) throw PDSI_Exception(path + " is not a test-bed database");
  } catch (...) {
    sqlite3_close_v2(p_->db);
    delete p_;
    throw;
  }
}

// Undoes work not committed by now. The cached statement goes first, because sqlite3_close_v2
// keeps the connection alive while a statement on it exists.
Writer::~Writer() {
  p_->value.reset();
  if (p_->in_tx) sqlite3_exec(p_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(p_->db);
  delete p_;
}

// IMMEDIATE takes the write lock at once, so a competing writer shows here and not halfway through
// the inserts.
void Writer::begin() {
  exec(p_->db, "BEGIN IMMEDIATE");
  p_->in_tx = true;
}
// If COMMIT fails, in_tx stays true, so a later rollback() or the destructor still ends the
// transaction.
void Writer::commit() {
  p_->value.reset();
  exec(p_->db, "COMMIT");
  p_->in_tx = false;
}
void Writer::rollback() {
  p_->value.reset();
  if (p_->in_tx) sqlite3_exec(p_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  p_->in_tx = false;
}

namespace {
long last_id(sqlite3* db) { return long(sqlite3_last_insert_rowid(db)); }
}  // namespace

// Finds a project by name or, if create is set, adds it. Returns 0 when it is absent and create is
// false; series() and test() follow the same pattern.
long Writer::project(const std::string& name, bool create) {
  {
    Stmt st(p_->db, "SELECT id FROM projects WHERE name = ?1");
    st.bind(1, name);
    if (st.step()) return long(st.i(0));
  }
  if (!create) return 0;
  Stmt st(p_->db, "INSERT INTO projects(name) VALUES(?1)");
  st.bind(1, name).run();
  return last_id(p_->db);
}

// The lookup goes by name alone and takes the lowest id. project matters only for a new row, where
// 0 or less is stored as NULL.
long Writer::series(const std::string& name, long project, bool create) {
  {
    Stmt st(p_->db, "SELECT id FROM test_series WHERE name = ?1 ORDER BY id");
    st.bind(1, name);
    if (st.step()) return long(st.i(0));
  }
  if (!create) return 0;
  Stmt st(p_->db, "INSERT INTO test_series(project, name) VALUES(?1, ?2)");
  if (project > 0)
    st.bind(1, int64_t(project));
  else
    st.bind_null(1);
  st.bind(2, name).run();
  return last_id(p_->db);
}

// version is used only for a new row: with T1 stored as version 3, asking for T1 with version 5
// returns the existing row unchanged.
long Writer::test(long series, const std::string& name, long version, bool create) {
  {
    Stmt st(p_->db, "SELECT id FROM tests WHERE series = ?1 AND name = ?2 ORDER BY id");
    st.bind(1, int64_t(series)).bind(2, name);
    if (st.step()) return long(st.i(0));
  }
  if (!create) return 0;
  Stmt st(p_->db, "INSERT INTO tests(series, name, version) VALUES(?1, ?2, ?3)");
  st.bind(1, int64_t(series)).bind(2, name).bind(3, int64_t(version)).run();
  return last_id(p_->db);
}

long Writer::measurement(long test, const std::string& name, long version, const std::string& description,
                         const std::string& type) {
  Stmt st(p_->db, "INSERT INTO measurements(test, name, version, description, type) VALUES(?1, ?2, ?3, ?4, ?5)");
  st.bind(1, int64_t(test)).bind(2, name).bind(3, int64_t(version)).bind(4, description).bind(5, type).run();
  return last_id(p_->db);
}

long Writer::user(const std::string& name) const {
  Stmt st(p_->db, "SELECT id FROM users WHERE name = ?1");
  st.bind(1, name);
  return st.step() ? long(st.i(0)) : 0;
}

// Creates the user or replaces the password of an existing one, who keeps the same id. A positive
// project is added; no membership is removed.
long Writer::set_user(const std::string& name, const char* password, long project) {
  std::string hash = hash_password(password);
  long id = user(name);
  if (id) {
    Stmt st(p_->db, "UPDATE users SET hash = ?1 WHERE id = ?2");
    st.bind(1, hash).bind(2, int64_t(id)).run();
  } else {
    Stmt st(p_->db, "INSERT INTO users(name, hash) VALUES(?1, ?2)");
    st.bind(1, name).bind(2, hash).run();
    id = last_id(p_->db);
  }
  if (project > 0) {
    Stmt st(p_->db, "INSERT OR IGNORE INTO user_projects(user, project) VALUES(?1, ?2)");
    st.bind(1, int64_t(id)).bind(2, int64_t(project)).run();
  }
  return id;
}

long Writer::quantity(long measurement, const std::string& name, const std::string& unit,
                      const std::string& description, long type) {
  Stmt st(p_->db, "INSERT INTO quantities(measurement, name, unit, description, type) VALUES(?1, ?2, ?3, ?4, ?5)");
  st.bind(1, int64_t(measurement)).bind(2, name).bind(3, unit).bind(4, description).bind(5, int64_t(type)).run();
  return last_id(p_->db);
}

long Writer::record(long measurement, const std::string& name) {
  Stmt st(p_->db, "INSERT INTO records(measurement, name) VALUES(?1, ?2)");
  st.bind(1, int64_t(measurement)).bind(2, name).run();
  return last_id(p_->db);
}

void Writer::field(long record, long pmat, long index, const PDSI_DataRecord::Field& f) {
  Stmt st(p_->db,
          "INSERT INTO record_fields(record, pmat, field, name, description, unit, type, size, impl_flag, "
          "impl_value, impl_inc, impl_limit, indep_flag) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
          "?12, ?13)");
  st.bind(1, int64_t(record)).bind(2, int64_t(pmat)).bind(3, int64_t(index)).bind(4, f.name);
  st.bind(5, f.description).bind(6, f.unit).bind(7, int64_t(f.type)).bind(8, int64_t(f.size));
  st.bind(9, int64_t(f.impl)).bind(10, f.impl_value).bind(11, f.impl_inc).bind(12, f.impl_limit);
  st.bind(13, int64_t(f.indep)).run();
}

// Runs once per cell, so the insert is prepared on the first call and reused until commit() or
// rollback() drops it. The variant's type decides how the cell is bound.
void Writer::value(long record, long pmat, long row, long field, const PDSI_Variant& v) {
  if (!p_->value)
    p_->value = std::make_unique<Stmt>(
        p_->db, "INSERT INTO record_values(record, pmat, row, field, value) VALUES(?1, ?2, ?3, ?4, ?5)");
  Stmt& st = *p_->value;
  st.bind(1, int64_t(record)).bind(2, int64_t(pmat)).bind(3, int64_t(row)).bind(4, int64_t(field));
  switch (v.type()) {
    case PDSI_TEXT: {
      PDSI_String s;
      v.Get(PDSI_TEXT, s);
      st.bind(5, s.str());
      break;
    }
    case PDSI_BLOB: {
      PDSI_String s;
      v.Get(PDSI_TEXT, s);
      st.bind_blob(5, s.str());
      break;
    }
    case PDSI_FLOAT32:
    case PDSI_DOUBLE:
    case PDSI_TIME: {
      double d = 0;
      v.Get(PDSI_DOUBLE, d);
      st.bind(5, d);
      break;
    }
    case PDSI_EMPTY: st.bind_null(5); break;
    default: {
      double d = 0;
      v.Get(PDSI_DOUBLE, d);
      st.bind(5, int64_t(d));
      break;
    }
  }
  st.run();
}

// Walks series, tests, measurements and records with one nested query per level, each bound to the
// id of the row above it.
std::string Writer::listing() {
  std::ostringstream out;
  Stmt s(p_->db,
         "SELECT s.id, s.name, coalesce(p.name, '') FROM test_series s LEFT JOIN projects p ON p.id = s.project "
         "ORDER BY s.id");
  while (s.step()) {
    out << "series " << PDSI_KIND_TESTSERIES << ':' << s.i(0) << ":0 " << s.s(1);
    if (!s.s(2).empty()) out << " (project " << s.s(2) << ')';
    out << '\n';
    Stmt t(p_->db, "SELECT id, name, version FROM tests WHERE series = ?1 ORDER BY id");
    t.bind(1, s.i(0));
    while (t.step()) {
      out << "  test " << PDSI_KIND_TEST << ':' << t.i(0) << ":0 " << t.s(1) << " version " << t.i(2) << '\n';
      Stmt m(p_->db, "SELECT id, name FROM measurements WHERE test = ?1 ORDER BY id");
      m.bind(1, t.i(0));
      while (m.step()) {
        out << "    measurement " << PDSI_KIND_MEASUREMENT << ':' << m.i(0) << ":0 " << m.s(1) << '\n';
        // Values are stored one per cell, so rows are counted by distinct row number: three rows
        // of two fields are six values but count as 3.
        Stmt r(p_->db,
               "SELECT r.id, r.name, (SELECT count(DISTINCT row) FROM record_values v WHERE v.record = r.id AND "
               "v.pmat = 0) FROM records r WHERE r.measurement = ?1 ORDER BY r.id");
        r.bind(1, m.i(0));
        while (r.step())
          out << "      record " << PDSI_KIND_DATARECORD << ':' << r.i(0) << ":0 " << r.s(1) << ", " << r.i(2)
              << " rows\n";
      }
    }
  }
  return out.str();
}

// ---- CSV

CsvTable parse_csv(std::string_view text) {
  // Reads the text in one pass. The first row that is not blank becomes the header, and later rows
  // must match its width, which lets import_csv index them by column.
  CsvTable t;
  std::vector<std::string> row;
  std::string cell;
  // any records that the row held a comma, a character or an opening quote. It tells an empty
  // line, which is skipped, from a line with just "", which is one empty cell.
  bool quoted = false, in_quotes = false, any = false;
  size_t line = 1;
  auto end_cell = [&] {
    row.push_back(std::move(cell));
    cell.clear();
    quoted = false;
  };
  auto end_row = [&] {
    end_cell();
    bool blank = row.size() == 1 && row[0].empty() && !any;
    if (!blank) {
      if (t.header.empty()) {
        t.header = std::move(row);
      } else {
        if (row.size() != t.header.size())
          throw PDSI_Exception("line " + std::to_string(line) + ": " + std::to_string(row.size()) + " cells, the header has " +
                               std::to_string(t.header.size()));
        t.rows.push_back(std::move(row));
      }
    }
    row.clear();
    any = false;
    ++line;
  };
  // A UTF-8 byte-order mark opens some exported files.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // read_number and read_integer stop at a zero byte, so a cell of 1, a zero byte and x would
    // otherwise pass as 1.
    if (c == '\0') throw PDSI_Exception("line " + std::to_string(line) + ": a zero byte");
    if (in_quotes) {
      if (c == '"') {
        // A doubled quote stands for one, a single quote closes. The cell "q""" yields q, then a
        // quote, then closes, giving q".
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        if (c == '\n') ++line;
        cell += c;
      }
      continue;
    }
    if (c == '"' && cell.empty() && !quoted) {
      in_quotes = quoted = any = true;
    } else if (c == ',') {
      any = true;
      end_cell();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    } else if (c == '\n') {
      end_row();
    } else {
      any = true;
      cell += c;
    }
  }
  if (in_quotes) throw PDSI_Exception("line " + std::to_string(line) + ": a quote is left open");
  if (any || !cell.empty()) end_row();
  if (t.header.empty()) throw PDSI_Exception("the table has no header");
  return t;
}

namespace {

struct TypeName {
  const char* name;
  long code;
  long size;
};
constexpr TypeName kTypes[] = {{"text", PDSI_TEXT, 255}, {"int16", PDSI_INT16, 2}, {"float", PDSI_FLOAT32, 4},
                               {"blob", PDSI_BLOB, 0},   {"int8", PDSI_INT8, 1},   {"int32", PDSI_INT32, 4},
                               {"double", PDSI_DOUBLE, 8}, {"bool", PDSI_BOOL, 1}, {"int64", PDSI_INT64, 8},
                               {"time", PDSI_TIME, 8}};

long size_of(long type) {
  for (const TypeName& t : kTypes)
    if (t.code == type) return t.size;
  return 0;
}

// The whole cell must be a number: 2.5 passes, while an empty cell, abc and 2.5x fail. Only
// success writes *out.
bool read_number(const std::string& s, double* out) {
  if (s.empty()) return false;
  const char* b = s.c_str();
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(b, &end);
  if (end == b || *end != 0) return false;
  *out = d;
  return true;
}

// strtoll clamps a value outside 64 bits and reports it only through ERANGE, so errno has to be
// cleared before the call.
bool read_integer(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  const char* b = s.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(b, &end, 10);
  if (end == b || *end != 0 || errno == ERANGE) return false;
  *out = v;
  return true;
}

bool fits(long type, int64_t v) {
  switch (type) {
    case PDSI_INT8: return v >= -128 && v <= 127;
    case PDSI_INT16: return v >= -32768 && v <= 32767;
    case PDSI_INT32: return v >= INT32_MIN && v <= INT32_MAX;
    case PDSI_BOOL: return v == 0 || v == 1;
    default: return true;
  }
}

}  // namespace

// Takes the header apart from the right. In a:b[s]:9 the last colon lies after the bracket, so 9
// is the type; then [s] comes off as the unit and a:b remains as the name. A colon inside the
// brackets belongs to the unit.
CsvColumn parse_column(const std::string& cell) {
  CsvColumn c;
  std::string rest = cell;
  size_t colon = rest.rfind(':');
  size_t close = rest.rfind(']');
  if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
    std::string type = rest.substr(colon + 1);
    rest.erase(colon);
    bool found = false;
    for (const TypeName& t : kTypes)
      if (type == t.name || type == std::to_string(t.code)) {
        c.type = t.code;
        found = true;
      }
    if (!found) {
      int64_t code = 0;
      if (!read_integer(type, &code) || code < 0 || code > 1000)
        throw PDSI_Exception("column \"" + cell + "\": unknown type " + type);
      c.type = long(code);  // a type this client stores but does not read as a value
    }
  }
  size_t open = rest.find('[');
  if (open != std::string::npos && !rest.empty() && rest.back() == ']') {
    c.unit = rest.substr(open + 1, rest.size() - open - 2);
    rest.erase(open);
  }
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  if (rest.empty()) throw PDSI_Exception("column \"" + cell + "\" has no name");
  c.name = rest;
  return c;
}

// Writes the table as a new measurement with one record, in a single transaction, and returns the
// record's id. Target and headers are checked before begin(), so errors there leave the database
// alone. The caller must not have a transaction open.
long import_csv(Writer& w, const std::string& target, const CsvTable& table, const ImportOptions& o) {
  // For A/T1/M2, a is 1 and b is 4. Without a first slash b becomes npos too, because npos + 1
  // would wrap to 0 and search from the start.
  size_t a = target.find('/'), b = a == std::string::npos ? a : target.find('/', a + 1);
  if (a == std::string::npos || b == std::string::npos || target.find('/', b + 1) != std::string::npos || a == 0 ||
      b == a + 1 || b + 1 == target.size())
    throw PDSI_Exception("the target must read SERIES/TEST/MEASUREMENT");
  std::string sname = target.substr(0, a), tname = target.substr(a + 1, b - a - 1), mname = target.substr(b + 1);
  std::vector<CsvColumn> cols;
  for (const std::string& h : table.header) cols.push_back(parse_column(h));
  // A column without a type becomes double if its cells are all numbers, else text. One empty cell
  // makes it text, and a table without rows gives double.
  for (size_t c = 0; c < cols.size(); ++c) {
    if (cols[c].type != 0) continue;
    bool numeric = true;
    double d;
    for (const auto& r : table.rows)
      if (!read_number(r[c], &d)) numeric = false;
    cols[c].type = numeric ? PDSI_DOUBLE : PDSI_TEXT;
  }
  w.begin();
  try {
    long project = 0;
    if (!o.project.empty()) {
      project = w.project(o.project, false);
      if (!project) throw PDSI_Exception("no project " + o.project);
    }
    long series = w.series(sname, project, true);
    long test = w.test(series, tname, o.version, true);
    long meas = w.measurement(test, mname, o.version, o.description, o.type);
    long rec = w.record(meas, mname);
    // Column c becomes both a quantity of the measurement and field c of matrix 0. The first
    // column is marked independent.
    for (size_t c = 0; c < cols.size(); ++c) {
      w.quantity(meas, cols[c].name, cols[c].unit, "", cols[c].type);
      PDSI_DataRecord::Field f;
      f.name = cols[c].name;
      f.unit = cols[c].unit;
      f.type = cols[c].type;
      f.size = size_of(f.type);
      f.indep = c == 0;
      w.field(rec, 0, long(c), f);
    }
    for (size_t r = 0; r < table.rows.size(); ++r)
      for (size_t c = 0; c < cols.size(); ++c) {
        const std::string& s = table.rows[r][c];
        PDSI_Variant v;
        long t = cols[c].type;
        std::string where = "row " + std::to_string(r + 1) + ", column " + cols[c].name;
        if (t == PDSI_TEXT || t == PDSI_BLOB) {
          v.SetText(t, s);
        } else if (t == PDSI_FLOAT32 || t == PDSI_DOUBLE || t == PDSI_TIME) {
          double d = 0;
          if (!read_number(s, &d)) throw PDSI_Exception(where + ": not a number: " + s);
          v.SetReal(t, d);
        } else if (t == PDSI_INT8 || t == PDSI_INT16 || t == PDSI_INT32 || t == PDSI_INT64 || t == PDSI_BOOL) {
          int64_t i = 0;
          if (!read_integer(s, &i) || !fits(t, i)) throw PDSI_Exception(where + ": not a fitting integer: " + s);
          v.SetInt(t, i);
        } else {
          v.SetText(PDSI_BLOB, s);  // other types keep their bytes
        }
        w.value(rec, 0, long(r), long(c), v);
      }
    w.commit();
    return rec;
  } catch (...) {
    // Takes back all that this import wrote, including a series or test it created, then passes
    // the error on.
    w.rollback();
    throw;
  }
}

}  // namespace pdsi_db
