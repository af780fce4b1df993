// Making and filling test-bed databases (kvtestbed and the tests): the
// schema, a writer with prepared statements, and the CSV reader of imports.
// Failures throw PDSI_Exception; every change runs in a transaction that
// the caller commits, so a failed import leaves the database as it was.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pdsi/pdsidll31.h"
#include "pdsi/pdsidll_export.h"

namespace pdsi_db {

// "FOLDER/testbed<number>.sqlite".
PDSIDLL_API std::string database_path(const std::string& folder, long number);

// Makes a new, empty database: built under a temporary name beside it and
// renamed into place, so a failure leaves no file. Throws when the file
// exists already.
PDSIDLL_API void create_database(const std::string& folder, long number);

// A salted SHA-512 crypt hash of a password (random salt).
PDSIDLL_API std::string hash_password(const char* password);

class PDSIDLL_API Writer {
 public:
  Writer(const std::string& folder, long number);  // opens for writing; throws
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void begin();
  void commit();
  void rollback();  // nothing happens outside a transaction

  // The key of a named entity, made when `create` and missing; 0 when
  // missing and not made.
  long project(const std::string& name, bool create);
  long series(const std::string& name, long project, bool create);
  long test(long series, const std::string& name, long version, bool create);
  long measurement(long test, const std::string& name, long version, const std::string& description,
                   const std::string& type);
  long user(const std::string& name) const;  // 0 when there is none
  // Makes the user or gives it a new password; adds the project (0: none).
  long set_user(const std::string& name, const char* password, long project);
  long quantity(long measurement, const std::string& name, const std::string& unit,
                const std::string& description, long type);
  long record(long measurement, const std::string& name);
  void field(long record, long pmat, long index, const PDSI_DataRecord::Field& f);
  // A value of a field; its SQLite storage follows the variant's type.
  void value(long record, long pmat, long row, long field, const PDSI_Variant& v);

  // The tree of series, tests, measurements and records with their ids.
  std::string listing();

 private:
  struct Impl;
  Impl* p_;
};

// A CSV table: the header cells and the rows of cells. Commas separate,
// double quotes quote (a doubled quote inside is one quote), CR LF or LF
// ends a row; blank lines are skipped. Throws on a quote left open, on a
// row whose cell count differs from the header's and on a NUL byte.
struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};
PDSIDLL_API CsvTable parse_csv(std::string_view text);

// A header cell "name[unit]" or "name[unit]:TYPE" (TYPE a type code or
// one of text, int16, float, blob, int8, int32, double, bool, int64, time);
// without a type the column is double when every cell reads as a number,
// else text. Throws on an empty name or an unknown type.
struct CsvColumn {
  std::string name, unit;
  long type = 0;  // 0: decided by the cells
};
PDSIDLL_API CsvColumn parse_column(const std::string& cell);

struct ImportOptions {
  std::string project;      // series' project when the series is made ("" none)
  std::string description;  // measurement's "iDescription"
  std::string type;         // measurement's "iType"
  long version = 1;         // test's and measurement's version
};

// Imports a CSV table as SERIES/TEST/MEASUREMENT: series and test found or
// made, a new measurement with one channel per column and one data record
// (parameter matrix 0) holding the rows. One transaction: all or nothing.
// Returns the record's key.
PDSIDLL_API long import_csv(Writer& w, const std::string& target, const CsvTable& table, const ImportOptions& options);

}  // namespace pdsi_db
