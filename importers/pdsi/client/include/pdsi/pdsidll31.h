// pdsidll31: the test-bed database client. The classes and operations that
// lm_pdsi links by name, over a local SQLite database instead of a server.
//
// Connection. The host is a folder and the number picks the database file
// "testbed<number>.sqlite" in it. The file is opened read-only with SQLite's
// defensive setting; every statement binds its parameters, so no text from
// a caller ever becomes SQL. Passwords are checked against salted SHA-512
// crypt hashes; they are never logged, stored or kept after the check.
//
// Entity ids are three integers: the entity kind (PDSI_Kind), its key and 0.
// They are stable across runs of the same database.
//
// Rows. An entity object loads rows with Load after an optional query
// (QueryReset, QueryFrom): with no query all entities of its kind in the
// current project; QueryFrom(id) of the parent kind gives the parent's
// children, QueryFrom(id) of the object's own kind gives that entity. Rows
// come in key order and count from 0 (DataPos).
//
// Failures. Every operation reports failure by throwing PDSI_Exception by
// value, with a message; none ends the process.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "pdsi/pdsidll_export.h"

struct sqlite3;

// Entity kinds: the first number of an id.
enum PDSI_Kind : long {
  PDSI_KIND_USER = 1,
  PDSI_KIND_PROJECT = 2,
  PDSI_KIND_TESTSERIES = 3,
  PDSI_KIND_TEST = 4,
  PDSI_KIND_MEASUREMENT = 5,
  PDSI_KIND_QUANTITY = 6,
  PDSI_KIND_DATARECORD = 7
};

// Variant type codes (field data types of data records use the same codes).
enum PDSI_Type : long {
  PDSI_EMPTY = 0,
  PDSI_TEXT = 1,
  PDSI_INT16 = 2,
  PDSI_FLOAT32 = 3,
  PDSI_BLOB = 4,
  PDSI_INT8 = 5,
  PDSI_INT32 = 6,
  PDSI_DOUBLE = 7,
  PDSI_BOOL = 8,
  PDSI_INT64 = 9,
  PDSI_TIME = 10  // seconds since 1970-01-01 00:00 UTC, as a double
};

class PDSIDLL_API PDSI_Exception {
 public:
  explicit PDSI_Exception(std::string message) : msg_(std::move(message)) {}
  // Copies the message into buffer (size bytes, terminator included; cut
  // to fit). Nothing is written when size < 1.
  void GetMsg(char* buffer, long size) const;
  const std::string& Message() const { return msg_; }

 private:
  std::string msg_;
};

class PDSIDLL_API PDSI_String {
 public:
  PDSI_String() = default;
  explicit PDSI_String(const char* text) { Set(text); }
  PDSI_String(const PDSI_String&) = default;
  PDSI_String& operator=(const PDSI_String&) = default;
  ~PDSI_String() { Wipe(); }
  void Set(const char* text);     // narrow text; null makes it empty
  void Set(const wchar_t* text);  // wide text, kept as UTF-8; null makes it empty
  void Assign(std::string text);  // any bytes, zero bytes included
  // Copies into buffer (size bytes, terminator included; cut to fit).
  void Get(char* buffer, long size) const;
  long length() const { return long(text_.size()); }
  const std::string& str() const { return text_; }
  // Overwrites the text before it goes (password fields).
  void Wipe();

 private:
  std::string text_;
};

class PDSIDLL_API PDSI_Id {
 public:
  void Set(long a, long b, long c, long d);  // d is kept for the interface; pass 0
  void Get(long& a, long& b, long& c) const;
  long kind() const { return a_; }
  long key() const { return b_; }

 private:
  long a_ = 0, b_ = 0, c_ = 0;
};

class PDSIDLL_API PDSI_Variant {
 public:
  PDSI_Variant() = default;
  long type() const { return type_; }
  // Reads the value as the given type. Text (1) takes any value's text;
  // double (7) converts types 2, 3, 5, 6, 7, 8, 9, 10; an integer type
  // takes an integer value that fits. Anything else throws.
  void Get(long type, PDSI_String& out) const;
  void Get(long type, double& out) const;
  void Get(long type, float& out) const;
  void Get(long type, int8_t& out) const;
  void Get(long type, int16_t& out) const;
  void Get(long type, int32_t& out) const;
  void Get(long type, int64_t& out) const;

  // Setting (the client fills variants; callers may too).
  void SetText(long type, std::string text);  // PDSI_TEXT or PDSI_BLOB
  void SetInt(long type, int64_t value);      // the integer types and PDSI_BOOL
  void SetReal(long type, double value);      // PDSI_FLOAT32, PDSI_DOUBLE, PDSI_TIME
  void Clear() { type_ = PDSI_EMPTY; }

 private:
  long type_ = PDSI_EMPTY;
  int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
};

class PDSI_DBObject;

class PDSIDLL_API PDSI_DBManager {
 public:
  PDSI_DBManager();
  ~PDSI_DBManager();
  PDSI_DBManager(const PDSI_DBManager&) = delete;
  PDSI_DBManager& operator=(const PDSI_DBManager&) = delete;

  // Linkup and Login in one; with a project the user must belong to it and
  // it becomes the current project (an empty project: none).
  void Connect(const PDSI_String& host, long number, const PDSI_String& application, const PDSI_String& user,
               const PDSI_String& password, const PDSI_String& project);
  // Opens the database of host and number, not logged in.
  void Linkup(const PDSI_String& host, long number, const PDSI_String& application);
  void Login(const PDSI_String& user, const PDSI_String& password);
  void Disconnect();  // closes the database; nothing happens when none is open
  // Forgets the quantity cache (the channels read for measurements).
  void ResetQuantity();
  void SetReadCacheSize(long rows);
  static void SetTracelevel(long level);  // 0 quiet; 1 traces operations to stderr

  bool linked() const { return db_ != nullptr; }
  bool logged_in() const { return user_ > 0; }

 private:
  friend class PDSI_DBObject;
  friend class PDSI_UserProject;
  friend class PDSI_DataRecord;
  sqlite3* db_ = nullptr;
  long user_ = 0;     // logged-in user's key, 0 when none
  long project_ = 0;  // current project's key, 0 when none
  long cache_rows_ = 10000;
  std::string path_;
};

// A cell of a loaded row: the values of one field down the rows.
struct PDSI_Column {
  std::string name;
  long type = PDSI_EMPTY;
  std::vector<int64_t> ints;
  std::vector<double> reals;
  std::vector<std::string> texts;
};

class PDSIDLL_API PDSI_DBObject {
 public:
  virtual ~PDSI_DBObject();

  void Load(long mode);
  void QueryReset();
  void QueryFrom(const PDSI_Id& id);
  void DataFirst();
  void DataNext();
  void DataIsEOF(bool& eof) const;
  void DataGetCount(long& n) const;
  void DataPos(long row);
  void DataGet_Id(PDSI_Id& id) const;
  void DataGet(long field, PDSI_Variant& out) const;
  void DataGet(const PDSI_String& field, PDSI_Variant& out) const;
  void DataGetMax(long& fields) const;
  void DataGetName(long field, PDSI_String& out) const;
  void DataGet_Name(PDSI_String& out) const;  // the row's "iName"
  void AttrFirst();
  void AttrNext();
  void AttrIsEOF(bool& eof) const;
  void AttrGetCount(long& n) const;

  void Create(PDSI_DBManager& manager);  // binds the object

 protected:
  explicit PDSI_DBObject(long kind) : kind_(kind) {}
  // Rows of the kind for the query; fills ids_ and columns_.
  virtual void LoadRows();
  PDSI_DBManager& manager() const;
  void CheckRow(const char* operation) const;
  const PDSI_Column& Column(const char* name) const;
  void ClearRows();

  long kind_;
  PDSI_DBManager* manager_ = nullptr;
  bool has_query_ = false;
  PDSI_Id query_;
  std::vector<long> ids_;  // keys of the rows
  std::vector<PDSI_Column> columns_;
  long rows_ = 0;
  long pos_ = 0;
  bool eof_ = true;
  long attr_count_ = 0;
  long attr_pos_ = 0;
  bool attr_eof_ = true;
};

class PDSI_TestSeries : public PDSI_DBObject {
 public:
  PDSI_TestSeries() : PDSI_DBObject(PDSI_KIND_TESTSERIES) {}
};

class PDSIDLL_API PDSI_Test : public PDSI_DBObject {
 public:
  PDSI_Test() : PDSI_DBObject(PDSI_KIND_TEST) {}
  void DataGet_Version(long& version) const;
};

class PDSI_Measurement : public PDSI_DBObject {
 public:
  PDSI_Measurement() : PDSI_DBObject(PDSI_KIND_MEASUREMENT) {}
};

class PDSIDLL_API PDSI_MeasurementQuantity : public PDSI_DBObject {
 public:
  PDSI_MeasurementQuantity() : PDSI_DBObject(PDSI_KIND_QUANTITY) {}
  void DataGet_Type(long& type) const;
  void DataGet_Unit(PDSI_String& out) const;
  void DataGet_Description(PDSI_String& out) const;
};

// The projects of the logged-in user.
class PDSIDLL_API PDSI_UserProject : public PDSI_DBObject {
 public:
  PDSI_UserProject() : PDSI_DBObject(PDSI_KIND_PROJECT) {}
  void DataFirst();  // loads the rows first when none are loaded

 protected:
  void LoadRows() override;
};

// A data record: fields (attributes) and rows of values, in one or more
// parameter matrices numbered from 0. Load reads the fields of every
// matrix and the rows of the current one.
class PDSIDLL_API PDSI_DataRecord : public PDSI_DBObject {
 public:
  PDSI_DataRecord() : PDSI_DBObject(PDSI_KIND_DATARECORD) {}
  ~PDSI_DataRecord() override;

  // 0 reads every row (the default); 1 reads the fields only.
  void QuerySetMode(long mode);
  void AttrGet_Name(PDSI_String& out) const;
  void AttrGet_Description(PDSI_String& out) const;
  void AttrGet_Unit(PDSI_String& out) const;
  void AttrGet_ImplFlag(bool& out) const;
  void AttrGet_IndepFlag(bool& out) const;
  void AttrGet_ImplValue(PDSI_Variant& out) const;
  void AttrGet_ImplInc(PDSI_Variant& out) const;
  void AttrGet_ImplLimit(PDSI_Variant& out) const;
  void AttrGet_DataType(long& out) const;
  void AttrGet_Size(long& out) const;
  void TableGetPMatCount(long& n) const;
  void TableSetPMat(long k);
  void DataGet_Measurement(PDSI_Id& id) const;

  struct Field {
    std::string name, description, unit;
    long type = PDSI_DOUBLE;
    long size = 8;
    bool impl = false, indep = false;
    double impl_value = 0, impl_inc = 0, impl_limit = 0;
  };

 protected:
  void LoadRows() override;

 private:
  const Field& CurrentAttr(const char* operation) const;
  void LoadMatrix();

  long record_ = 0;       // key of the loaded record, 0 when none
  long measurement_ = 0;  // key of its measurement
  long mode_ = 0;
  long pmat_ = 0;
  std::vector<std::vector<Field>> fields_;  // per parameter matrix
};

// True for the failure of a wait for another program that held the
// database locked longer than readers wait ("the test-bed database is busy:
// another program is writing to it; try again later").
PDSIDLL_API bool PDSI_IsBusy(const PDSI_Exception& e);

// Test hook: the n-th call (from 1) of the named operation ("Connect",
// "Load", "DataGet"...) from now on throws PDSI_Exception("injected
// failure in OPERATION"). An empty name or n < 1 clears the hook.
PDSIDLL_API void PDSI_TestFailAt(const char* operation, long n);
// Test hook: how long (ms) readers (and kvtestbed) wait for a writer that
// locks the database; a negative value restores the usual wait.
PDSIDLL_API void PDSI_TestBusyWait(long ms);
// Test hook: how many waits for a lock ran out since the last call.
PDSIDLL_API long PDSI_TestBusyGiveUps();
