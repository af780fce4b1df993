// lm_pdsi: browsing the hierarchy, the data-record functions, the export of
// a record's row into netCDF variables and the measurement fields.
#include <cstdio>
#include <cstring>

#include "event/event_log.h"
#include "lm_sl/quillet.h"
#include "nc/lm_nc.h"
#include "pdsi_lib.h"
#include "xlib/x_mem.h"

namespace lmpdsi {
namespace {

// ---- browsing

// A listing that failed: a box with the client's message, then a failed
// call (code 0xE0000004). A database another program held locked longer
// than readers wait is said once, by the failure itself, in the words a
// connect uses, rather than as an internal error after a box.
Datum* listing_failed(CallInfo* ci, const char* function, const PDSI_Exception& e) {
  // The exception text needs a script context to go to. Without one, even a busy database falls
  // through to the box.
  if (PDSI_IsBusy(e) && ci->ctx) {
    ci->error = int32_t(QL_E_INTERNAL);
    ql_set_exception_string(ci->ctx, (std::string(function) + ": " + from_db(message_of(e))).c_str());
    return nullptr;
  }
  show_box(message_of(e));
  return nullptr;  // a failed call with the code 0
}

// A listing: the object's rows as an n x k string
// matrix; `row` fills the columns of the current row.
template <class Object, class RowFn>
Datum* list_rows(CallInfo* ci, const char* function, Object& o, int32_t cols, RowFn row) {
  // The callers set the query first; this loads it, counts the rows and visits them by position.
  // The row function reads from the same object, which it captured by reference, so it sees
  // whatever row DataPos chose. No rows give "", not an empty matrix.
  try {
    o.Load(1);
    o.DataFirst();
    long n = 0;
    o.DataGetCount(n);
    if (n <= 0) return empty_result(ci);
    // Keeps rows times columns within an int32: with 5 columns the limit is 429496729 rows.
    if (n > INT32_MAX / cols) return no_value(ci, QL_E_NOMEM);
    StringResult r(int32_t(n), cols);
    if (!r.ok()) return no_value(ci, QL_E_NOMEM);
    for (long i = 0; i < n; ++i) {
      o.DataPos(i);
      // Returning here drops the matrix through its destructor, so a listing is returned whole or
      // not at all.
      if (!row(r, int32_t(i))) return no_value(ci, QL_E_NOMEM);
    }
    return r.release();
  } catch (const PDSI_Exception& e) {
    return listing_failed(ci, function, e);
  }
}

std::string name_of(const PDSI_DBObject& o) {
  PDSI_String s;
  o.DataGet_Name(s);
  return copy_text(s);
}

std::string id_of_row(const PDSI_DBObject& o) {
  PDSI_Id id;
  o.DataGet_Id(id);
  return id_text(id);
}

Datum* get_test_series(Datum*, CallInfo* ci) {
  if (!want_args(ci, 0)) return nullptr;
  PdsiState& s = state();
  if (!s.connected) return empty_result(ci);
  return list_rows(ci, "_pdsi_GetTestSeries", s.testSeries, 2, [&](StringResult& r, int32_t i) {
    return r.set(i, 0, name_of(s.testSeries)) && r.set(i, 1, id_of_row(s.testSeries));
  });
}

// The checks of the functions that take an id: the argument, the
// connection, then the id's three elements (else a failed call, code 0).
bool id_argument(Datum* a, CallInfo* ci, Datum** early) {
  *early = nullptr;
  // There are three outcomes. True means go on; false with a null *early is a failed call; false
  // with "" in *early means not connected. The callers return *early whenever this gives false.
  if (!want_args(ci, 1) || !want_reals(a, 1, ci)) return false;
  if (!state().connected) {
    *early = empty_result(ci);
    return false;
  }
  // Tested after the connection, so without one an argument of the wrong length still gives "".
  return a[1].u.m.count == 3;
}

Datum* get_tests(Datum* a, CallInfo* ci) {
  Datum* early;
  if (!id_argument(a, ci, &early)) return early;
  PdsiState& s = state();
  // This object was created at connect time and is kept between calls, so the query is reset
  // before the new parent id is set.
  PDSI_Test& t = s.test;
  try {
    t.QueryReset();
    t.QueryFrom(id_of(a[1]));
  } catch (const PDSI_Exception& e) {
    return listing_failed(ci, "_pdsi_GetTests", e);
  }
  return list_rows(ci, "_pdsi_GetTests", t, 3, [&](StringResult& r, int32_t i) {
    // The version goes out as text because the whole result is a string matrix. The columns are
    // name, id and version.
    long version = 0;
    t.DataGet_Version(version);
    char v[24];
    std::snprintf(v, sizeof v, "%d", int(version));
    return r.set(i, 0, name_of(t)) && r.set(i, 1, id_of_row(t)) && r.set(i, 2, v);
  });
}

Datum* get_measurements(Datum* a, CallInfo* ci) {
  Datum* early;
  if (!id_argument(a, ci, &early)) return early;
  // A fresh object for each call. The shared s.measurement belongs to the MEA functions, and a
  // listing must not move it away from the measurement a script is reading.
  PDSI_Measurement m;
  try {
    m.Create(state().manager);
    m.QueryReset();
    m.QueryFrom(id_of(a[1]));
  } catch (const PDSI_Exception& e) {
    return listing_failed(ci, "_pdsi_GetMeasurements", e);
  }
  return list_rows(ci, "_pdsi_GetMeasurements", m, 5, [&](StringResult& r, int32_t i) {
    PDSI_Variant v;
    // These fields are fetched by name through one variant, which is refilled each time, so each
    // value has to be taken out before the next DataGet.
    m.DataGet(PDSI_String("iVersion"), v);
    int32_t version = 0;
    v.Get(PDSI_INT32, version);
    char vs[24];
    std::snprintf(vs, sizeof vs, "%d", int(version));
    PDSI_String desc, type;
    m.DataGet(PDSI_String("iDescription"), v);
    v.Get(PDSI_TEXT, desc);
    m.DataGet(PDSI_String("iType"), v);
    v.Get(PDSI_TEXT, type);
    // The column order scripts see: name, id, version, description, type.
    return r.set(i, 0, name_of(m)) && r.set(i, 1, id_of_row(m)) && r.set(i, 2, vs) &&
           r.set(i, 3, copy_text(desc)) && r.set(i, 4, copy_text(type));
  });
}

Datum* get_channels(Datum* a, CallInfo* ci) {
  Datum* early;
  if (!id_argument(a, ci, &early)) return early;
  PDSI_MeasurementQuantity q;
  try {
    q.Create(state().manager);
    q.QueryReset();
    q.QueryFrom(id_of(a[1]));
  } catch (const PDSI_Exception& e) {
    return listing_failed(ci, "_pdsi_GetChannels", e);
  }
  return list_rows(ci, "_pdsi_GetChannels", q, 4, [&](StringResult& r, int32_t i) {
    PDSI_String unit, desc;
    long type = 0;
    q.DataGet_Unit(unit);
    q.DataGet_Description(desc);
    q.DataGet_Type(type);  // read, not returned
    // Here the id stands in the last column, after name, unit and description; in the other
    // listings it is the second.
    return r.set(i, 0, name_of(q)) && r.set(i, 1, copy_text(unit)) && r.set(i, 2, copy_text(desc)) &&
           r.set(i, 3, id_of_row(q));
  });
}

// ---- data records

// One number argument: a real matrix of one element.
bool number_argument(Datum* a, CallInfo* ci, int32_t* out) {
  // False means the error code is already set and the caller returns null. The number is cut
  // toward zero by int_of, so 2.7 selects 2.
  if (!want_args(ci, 1) || !want_reals(a, 1, ci) || !want_elements(a, 1, ci, 1)) return false;
  *out = int_of(a[1], 1);
  return true;
}

Datum* dr_load(Datum* a, CallInfo* ci) {
  if (!want_args(ci, 1) || !want_reals(a, 1, ci)) return nullptr;
  PdsiState& s = state();
  // The connection is tested before the element count: unconnected, an id of the wrong length
  // gives 0, while connected it is a failed call.
  if (!s.connected) return number(ci, 0);
  if (a[1].u.m.count != 3) return nullptr;
  try {
    PDSI_Id id = id_of(a[1]);
    // The old record goes before the new one is made, so a failed load does not leave the previous
    // rows to be read by mistake. The pointer is nulled before the new, so that running out of
    // memory there cannot leave it pointing at freed storage.
    s.manager.ResetQuantity();
    delete s.record;
    s.record = nullptr;
    s.record = new PDSI_DataRecord();
    s.record->Create(s.manager);
    s.record->QueryReset();
    s.record->QueryFrom(id);
    s.record->Load(1);
  } catch (const PDSI_Exception& e) {
    // Unlike a listing, a failed load shows no box: the message goes to the event log and the
    // script sees 0.
    report("_pdsi_DR_Load", e);
    return number(ci, 0);
  }
  return number(ci, 1);
}

Datum* dr_delete(Datum*, CallInfo* ci) {
  PdsiState& s = state();
  if (!s.record) return number(ci, 0);
  delete s.record;
  s.record = nullptr;
  return number(ci, 1);
}

// The functions of one call on the record, caught to the event log.
template <class F>
Datum* on_record(CallInfo* ci, const char* function, double no_record, F f) {
  // Runs f on the current record and returns its double. Without a record the caller gets
  // no_record; a client exception is logged under the function's name and gives 0. In the
  // functions built on this, a count of 0 can therefore also mean a failure, which only the event
  // log tells apart.
  PdsiState& s = state();
  if (!s.record) return number(ci, no_record);
  double result = 0;
  try {
    result = f(*s.record);
  } catch (const PDSI_Exception& e) {
    report(function, e);
    return number(ci, 0);
  }
  return number(ci, result);
}

Datum* dr_query_set_mode(Datum* a, CallInfo* ci) {
  int32_t mode;
  if (!number_argument(a, ci, &mode)) return nullptr;
  return on_record(ci, "_pdsi_DR_QuerySetMode", 0, [&](PDSI_DataRecord& r) {
    r.QuerySetMode(mode);
    return 1.0;
  });
}

Datum* dr_get_count(Datum*, CallInfo* ci) {
  if (!want_args(ci, 0)) return nullptr;
  return on_record(ci, "_pdsi_DR_GetCount", 0, [](PDSI_DataRecord& r) {
    long n = 0;
    r.DataGetCount(n);
    return double(n);
  });
}

Datum* dr_data_first(Datum*, CallInfo* ci) {
  if (!want_args(ci, 0)) return nullptr;
  return on_record(ci, "_pdsi_DR_DataFirst", 0, [](PDSI_DataRecord& r) {
    r.DataFirst();
    return 1.0;
  });
}

Datum* dr_data_next(Datum*, CallInfo* ci) {
  if (!want_args(ci, 0)) return nullptr;
  return on_record(ci, "_pdsi_DR_DataNext", 0, [](PDSI_DataRecord& r) {
    // The end is tested before the move, so 0 means the walk was already at its end. A 1 says only
    // that a step was made, and that step may have led past the last row; ask _pdsi_DR_DataIsEOF
    // before reading.
    bool eof = true;
    r.DataIsEOF(eof);
    if (eof) return 0.0;
    r.DataNext();
    return 1.0;
  });
}

Datum* dr_data_is_eof(Datum*, CallInfo* ci) {
  if (!want_args(ci, 0)) return nullptr;
  PdsiState& s = state();
  // Without a record (none loaded, not connected, a load that failed) there
  // are no rows: the walk is at its end, so that a loop over the rows ends.
  if (!s.record) return number(ci, 1);
  // Starts as true, so that a client exception also reports the end and a script's loop over the
  // rows stops.
  bool eof = true;
  try {
    s.record->DataIsEOF(eof);
  } catch (const PDSI_Exception& e) {
    report("_pdsi_DR_DataIsEOF", e);
  }
  return number(ci, eof ? 1 : 0);
}

Datum* dr_pmat_count(Datum*, CallInfo* ci) {
  return on_record(ci, "_pdsi_DR_TableGetPMatCount", 0, [](PDSI_DataRecord& r) {
    long n = 0;
    r.TableGetPMatCount(n);
    return double(n);
  });
}

Datum* dr_set_pmat(Datum* a, CallInfo* ci) {
  int32_t k;
  if (!number_argument(a, ci, &k)) return nullptr;
  return on_record(ci, "_pdsi_DR_TableSetPMat", 0, [&](PDSI_DataRecord& r) {
    r.TableSetPMat(k);
    return 1.0;
  });
}

std::string double_text(const PDSI_Variant& v) {
  double d = 0;
  v.Get(PDSI_DOUBLE, d);
  char buf[64];
  // Twenty significant digits are more than the 17 a double needs to be read back unchanged. Short
  // binary fractions stay short, so 2.5 gives "2.5", but 0.1 shows its stored value,
  // 0.10000000000000000555.
  std::snprintf(buf, sizeof buf, "%.20g", d);
  return buf;
}

Datum* dr_attr_get(Datum*, CallInfo* ci) {
  PdsiState& s = state();
  if (!s.record) return empty_result(ci);
  PDSI_DataRecord& r = *s.record;
  try {
    long n = 0;
    r.AttrGetCount(n);
    if (n <= 0) return empty_result(ci);
    if (n > INT32_MAX / 10) return no_value(ci, QL_E_NOMEM);
    // The matrix lies on its side: ten rows of properties and one column for each attribute.
    StringResult m(10, int32_t(n));
    if (!m.ok()) return no_value(ci, QL_E_NOMEM);
    r.AttrFirst();
    for (int32_t i = 0; i < int32_t(n); ++i) {
      PDSI_String name, desc, unit;
      bool impl = false, indep = false;
      PDSI_Variant value, inc, limit;
      long type = 0, size = 0;
      r.AttrGet_Name(name);
      r.AttrGet_Description(desc);
      r.AttrGet_Unit(unit);
      r.AttrGet_ImplFlag(impl);
      r.AttrGet_ImplValue(value);
      r.AttrGet_ImplInc(inc);
      r.AttrGet_ImplLimit(limit);
      r.AttrGet_IndepFlag(indep);
      r.AttrGet_DataType(type);
      r.AttrGet_Size(size);
      // The row order scripts rely on: name, description, unit, implicit flag, its value,
      // increment and limit, independent flag, data type, size. Flags and numbers become text
      // because the matrix holds only strings.
      const std::string cells[10] = {copy_text(name),          copy_text(desc),        copy_text(unit),
                                     impl ? "1" : "0",         double_text(value),     double_text(inc),
                                     double_text(limit),       indep ? "1" : "0",      std::to_string(int(type)),
                                     std::to_string(int(size))};
      for (int32_t row = 0; row < 10; ++row)
        if (!m.set(row, i, cells[row])) return no_value(ci, QL_E_NOMEM);
      bool eof = true;
      r.AttrIsEOF(eof);
      // The walk can end before n attributes were seen; the columns left over keep the "" that
      // StringResult put there.
      if (eof) break;
      r.AttrNext();
    }
    return m.release();
  } catch (const PDSI_Exception& e) {
    report("_pdsi_DR_AttrGet", e);
    return number(ci, 0);
  }
}

// The types whose value is read as a double. A time counts as a number here; a type outside this
// list gives 0 in the callers.
bool numeric_type(long t) {
  return t == PDSI_INT16 || t == PDSI_FLOAT32 || t == PDSI_INT8 || t == PDSI_INT32 || t == PDSI_DOUBLE ||
         t == PDSI_TIME;
}

// Not caught here: a client exception ends the call as a failed one.
Datum* dr_data_get(Datum* a, CallInfo* ci) {
  int32_t k;
  if (!number_argument(a, ci, &k)) return nullptr;
  PdsiState& s = state();
  if (!s.record) return empty_result(ci);
  long n = 0;
  s.record->AttrGetCount(n);
  if (k >= n) return empty_result(ci);  // fields count from 0: n is one past the last
  PDSI_Variant v;
  s.record->DataGet(k, v);
  // The kind of result follows the field: a text field gives a string, a numeric one a number. A
  // script that needs to know beforehand has to look at the type code.
  if (v.type() == PDSI_TEXT) {
    PDSI_String t;
    v.Get(PDSI_TEXT, t);
    return text(ci, copy_text(t));
  }
  if (numeric_type(v.type())) {
    double d = 0;
    v.Get(PDSI_DOUBLE, d);
    return number(ci, d);
  }
  return number(ci, 0);
}

Datum* dr_data_get_type(Datum* a, CallInfo* ci) {
  int32_t k;
  if (!number_argument(a, ci, &k)) return nullptr;
  PdsiState& s = state();
  if (!s.record) return number(ci, 0);
  long n = 0;
  s.record->AttrGetCount(n);
  // -1 marks a field number past the last one; 0 is the answer when no record is loaded.
  if (k >= n) return number(ci, -1);
  PDSI_Variant v;
  s.record->DataGet(k, v);
  return number(ci, double(v.type()));
}

// Three results, each n x 1: values, texts, type codes; the record-less
// form gives 0, "" and 0.
Datum* three_results(CallInfo* ci, int32_t n, Datum** parts) {
  // Results count from 1, so three of them take four slots. The types are set before the matrices
  // are allocated because the cleanup frees by Datum, not by matrix kind.
  Datum* r = static_cast<Datum*>(x_malloc_0(4 * sizeof(Datum)));
  if (!r) return nullptr;
  r[1].type = DT_REAL_MATRIX;
  r[2].type = DT_STRING_MATRIX;
  r[3].type = DT_REAL_MATRIX;
  bool ok = vn_AllocRealMatrix(&r[1].u.m, n, 1);
  // The allocation stands before "&& ok" so that it runs even after an earlier one failed. Turned
  // round, the short circuit would skip it.
  ok = vn_AllocStringMatrix(&r[2].u.m, n, 1) && ok;
  ok = vn_AllocRealMatrix(&r[3].u.m, n, 1) && ok;
  // The texts get an "" of their own, which the caller frees when it puts a real text in. The loop
  // stops at the first copy that fails, and the block below releases everything.
  for (int32_t k = 1; ok && k <= n; ++k) {
    r[1].u.m.re[k] = 0;
    r[3].u.m.re[k] = 0;
    r[2].u.m.str[k] = ql_StrDup("");
    ok = r[2].u.m.str[k] != nullptr;
  }
  if (!ok) {
    vn_FreeMatrix(&r[1]);
    vn_FreeMatrix(&r[2]);
    vn_FreeMatrix(&r[3]);
    x_free(r);
    return nullptr;
  }
  (void)ci;
  *parts = r;
  return r;
}

// Keeps the results the caller asked for and frees the rest.
Datum* trim_results(CallInfo* ci, Datum* r) {
  // With nresults 1 this frees slots 2 and 3 and keeps the values alone. The block itself keeps
  // its four slots.
  for (int k = ci->nresults + 1; k <= 3; ++k) vn_FreeMatrix(&r[k]);
  return r;
}

Datum* dr_data_get_record(Datum*, CallInfo* ci) {
  PdsiState& s = state();
  Datum* r = nullptr;
  long n = 0;
  if (s.record) {
    try {
      s.record->AttrGetCount(n);
    } catch (const PDSI_Exception& e) {
      report("_pdsi_DR_DataGetRecord", e);
      // A count that failed is treated like a missing record: the caller gets the one-row form of
      // 0, "" and 0.
      n = 0;
    }
  }
  if (!s.record || n <= 0 || n > INT32_MAX) {
    if (!three_results(ci, 1, &r)) return no_value(ci, QL_E_NOMEM);
    return trim_results(ci, r);
  }
  if (!three_results(ci, int32_t(n), &r)) return no_value(ci, QL_E_NOMEM);
  try {
    for (int32_t i = 0; i < int32_t(n); ++i) {
      PDSI_Variant v;
      s.record->DataGet(i, v);
      // The type code is stored for each field read. For a type that is neither text nor numeric
      // it is the only one of the three results that changes; value and text keep their 0 and "".
      r[3].u.m.re[i + 1] = double(v.type());
      if (v.type() == PDSI_TEXT) {
        PDSI_String t;
        v.Get(PDSI_TEXT, t);
        char* c = ql_StrDup(copy_text(t).c_str());
        // Leaves through the catch-all below, which frees the results before passing the exception
        // on to the exported wrapper.
        if (!c) throw std::bad_alloc();
        x_free(r[2].u.m.str[i + 1]);
        r[2].u.m.str[i + 1] = c;
      } else if (numeric_type(v.type())) {
        double d = 0;
        v.Get(PDSI_DOUBLE, d);
        r[1].u.m.re[i + 1] = d;
      }
    }
  } catch (const PDSI_Exception& e) {
    report("_pdsi_DR_DataGetRecord", e);
    // The fields read so far are thrown away and the one-row form is built afresh, so a script
    // never gets a partly filled record.
    vn_FreeMatrix(&r[1]);
    vn_FreeMatrix(&r[2]);
    vn_FreeMatrix(&r[3]);
    x_free(r);
    if (!three_results(ci, 1, &r)) return no_value(ci, QL_E_NOMEM);
    return trim_results(ci, r);
  } catch (...) {
    vn_FreeMatrix(&r[1]);
    vn_FreeMatrix(&r[2]);
    vn_FreeMatrix(&r[3]);
    x_free(r);
    throw;
  }
  return trim_results(ci, r);
}

// ---- export to netCDF

// Writes the current row's fields into the variables; 0 at the first
// variable the netCDF layer refuses (the fields before it are written).
Datum* dr_save_record(Datum* a, CallInfo* ci) {
  if (!want_args(ci, 3)) return nullptr;
  if (!want_reals(a, 1, ci) || !want_elements(a, 1, ci, 1)) return nullptr;
  if (!want_reals(a, 2, ci)) return nullptr;
  if (!want_reals(a, 3, ci) || !want_elements(a, 3, ci, 1)) return nullptr;
  // The arguments are the netCDF file id, one variable id for each field, and the row to write.
  // The row is used as the start index unchanged, so it counts from 0.
  int32_t ncid = int_of(a[1], 1), row = int_of(a[3], 1);
  PdsiState& s = state();
  if (!s.record) return number(ci, 0);
  long n = 0;
  s.record->AttrGetCount(n);
  // The ids are matched to the fields by position, so the counts must agree. A mismatch gives 0
  // before anything is written.
  if (a[2].u.m.count != n) return number(ci, 0);
  // Both pairs are laid out for a text variable, row by 30 characters. A one-dimensional variable
  // uses only the first element of each: one value at the given row.
  const long start[2] = {row, 0};
  const long count[2] = {1, 30};
  for (long i = 0; i < n; ++i) {
    PDSI_Variant v;
    s.record->DataGet(i, v);
    // Fields count from 0 and matrix elements from 1, so field 0 goes to the variable in element
    // 1.
    int var = int_of(a[2], int32_t(i) + 1);
    int rc = 0;
    switch (v.type()) {
      case PDSI_TEXT: {
        PDSI_String t;
        v.Get(PDSI_TEXT, t);
        std::string c = copy_text(t);
        // The write takes exactly 30 bytes, so a shorter text is padded with zeros: "abc" is
        // followed by 27 of them. A longer text is cut to 30 bytes and then has no closing zero.
        char buf[30] = {};
        std::memcpy(buf, c.data(), std::min<size_t>(c.size(), sizeof buf));
        rc = lm_nc::ncvarput(ncid, var, start, count, buf);
        break;
      }
      // ncvarput takes an untyped pointer and does not convert, so each case passes a C variable
      // of the field's own width. The netCDF variable must have been defined with the matching
      // type.
      case PDSI_INT16: {
        int16_t x = 0;
        v.Get(PDSI_INT16, x);
        short y = x;
        rc = lm_nc::ncvarput(ncid, var, start, count, &y);
        break;
      }
      case PDSI_FLOAT32: {
        float x = 0;
        v.Get(PDSI_FLOAT32, x);
        rc = lm_nc::ncvarput(ncid, var, start, count, &x);
        break;
      }
      case PDSI_INT8: {
        int8_t x = 0;
        v.Get(PDSI_INT8, x);
        signed char y = x;
        rc = lm_nc::ncvarput(ncid, var, start, count, &y);
        break;
      }
      case PDSI_INT32: {
        int32_t x = 0;
        v.Get(PDSI_INT32, x);
        int y = x;
        rc = lm_nc::ncvarput(ncid, var, start, count, &y);
        break;
      }
      case PDSI_DOUBLE:
      case PDSI_TIME: {
        double x = 0;
        v.Get(PDSI_DOUBLE, x);
        rc = lm_nc::ncvarput(ncid, var, start, count, &x);
        break;
      }
      // This continues the for loop, not the switch, so the test of rc is skipped and the variable
      // id given for this field goes unused.
      default: continue;  // other types have no variable to go to
    }
    if (rc == -1) return number(ci, 0);
  }
  return number(ci, 1);
}

// ---- measurement fields

Datum* mea_reset(Datum*, CallInfo* ci) {
  // Call this before the other two MEA functions, which read what it loads. The measurement is the
  // one the record's current row belongs to; moving to another row does not change it until the
  // next reset.
  PdsiState& s = state();
  if (!s.record) return number(ci, 0);
  try {
    s.measurement.Create(s.manager);
    s.measurement.QueryReset();
    PDSI_Id id;
    s.record->DataGet_Measurement(id);
    s.measurement.QueryFrom(id);
    s.measurement.Load(1);
    s.measurement.DataFirst();
  } catch (const PDSI_Exception& e) {
    report("_pdsi_MEA_Reset", e);
    return number(ci, 0);
  }
  return number(ci, 1);
}

Datum* mea_data_get_name(Datum*, CallInfo* ci) {
  if (!want_args(ci, 0)) return nullptr;
  PdsiState& s = state();
  // The record is tested although the names come from the measurement, because mea_reset loads a
  // measurement only when there is a record.
  if (!s.record) return empty_result(ci);
  try {
    long n = 0;
    s.measurement.DataGetMax(n);
    if (n <= 0) return empty_result(ci);
    StringResult r(int32_t(std::min<long>(n, INT32_MAX)), 1);
    if (!r.ok()) return no_value(ci, QL_E_NOMEM);
    for (long i = 0; i < n; ++i) {
      PDSI_String name;
      // The client counts fields from 0, as do the rows of set(), so the index passes through
      // unchanged. A name's place in the result is its field number plus 1 when counted from 1.
      s.measurement.DataGetName(i, name);
      if (!r.set(int32_t(i), 0, copy_text(name))) return no_value(ci, QL_E_NOMEM);
    }
    return r.release();
  } catch (const PDSI_Exception& e) {
    report("_pdsi_MEA_DataGetName", e);
    return empty_result(ci);
  }
}

Datum* mea_data_get(Datum* a, CallInfo* ci) {
  if (!want_args(ci, 1) || !want_strings(a, 1, ci) || !want_elements(a, 1, ci, 1)) return nullptr;
  PdsiState& s = state();
  if (!s.record) return empty_result(ci);
  try {
    PDSI_Variant v;
    // The field name is a script's text and is converted to UTF-8 before the client looks it up.
    s.measurement.DataGet(PDSI_String(to_db(a[1].u.m.str[1]).c_str()), v);
    PDSI_String t;
    // The value is asked for as text without looking at its type, so this function returns a
    // string for every field. A client failure gives "" too, and only the event log tells it from
    // an empty field.
    v.Get(PDSI_TEXT, t);
    return text(ci, copy_text(t));
  } catch (const PDSI_Exception& e) {
    report("_pdsi_MEA_DataGet", e);
    return empty_result(ci);
  }
}

}  // namespace
}  // namespace lmpdsi

using namespace lmpdsi;

#define PDSI_FUNCTION(name, impl) \
  PDSI_EXPORT Datum* name(Datum* a, CallInfo* ci) { return guarded(#name, ci, [&] { return impl(a, ci); }); }

// Registration happens by name in ql_autoload, not here. A function added to this list can be
// called from scripts only once the table in pdsi_core.cpp has a row for it, without the trailing
// underscore.
PDSI_FUNCTION(_pdsi_GetTestSeries_, get_test_series)
PDSI_FUNCTION(_pdsi_GetTests_, get_tests)
PDSI_FUNCTION(_pdsi_GetMeasurements_, get_measurements)
PDSI_FUNCTION(_pdsi_GetChannels_, get_channels)
PDSI_FUNCTION(_pdsi_DR_QuerySetMode_, dr_query_set_mode)
PDSI_FUNCTION(_pdsi_DR_Load_, dr_load)
PDSI_FUNCTION(_pdsi_DR_Delete_, dr_delete)
PDSI_FUNCTION(_pdsi_DR_GetCount_, dr_get_count)
PDSI_FUNCTION(_pdsi_DR_DataFirst_, dr_data_first)
PDSI_FUNCTION(_pdsi_DR_DataNext_, dr_data_next)
PDSI_FUNCTION(_pdsi_DR_DataIsEOF_, dr_data_is_eof)
PDSI_FUNCTION(_pdsi_DR_DataGet_, dr_data_get)
PDSI_FUNCTION(_pdsi_DR_DataGetType_, dr_data_get_type)
PDSI_FUNCTION(_pdsi_DR_DataGetRecord_, dr_data_get_record)
PDSI_FUNCTION(_pdsi_DR_SaveRecord_, dr_save_record)
PDSI_FUNCTION(_pdsi_DR_TableGetPMatCount_, dr_pmat_count)
PDSI_FUNCTION(_pdsi_DR_TableSetPMat_, dr_set_pmat)
PDSI_FUNCTION(_pdsi_DR_AttrGet_, dr_attr_get)
PDSI_FUNCTION(_pdsi_MEA_Reset_, mea_reset)
PDSI_FUNCTION(_pdsi_MEA_DataGet_, mea_data_get)
PDSI_FUNCTION(_pdsi_MEA_DataGetName_, mea_data_get_name)
