// The test-bed client against a small database each test makes itself.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "pdsi/pdsidll31.h"
#include "pdsi/testbed.h"

namespace fs = std::filesystem;

namespace {

PDSI_String S(const char* t) { return PDSI_String(t); }

// Folder with testbed7.sqlite: projects Engines and Brakes, user tester
// (password "s3cret", in Engines), series A (Engines) with a test and a
// measurement holding a record of two fields, series B (Brakes).
class ClientTest : public ::testing::Test {
 protected:
  // Makes a fresh database for each test. The order of the inserts matters: A is the first series
  // and B the second, and HierarchyByQuery asks for B by id 2. w closes when SetUp returns, before
  // the test connects.
  void SetUp() override {
    char tmpl[] = "/tmp/pdsi_client_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    pdsi_db::create_database(dir_, 7);
    pdsi_db::Writer w(dir_, 7);
    w.begin();
    long engines = w.project("Engines", true);
    long brakes = w.project("Brakes", true);
    w.set_user("tester", "s3cret", engines);
    w.set_user("other", "pw", brakes);
    long sa = w.series("A", engines, true);
    w.series("B", brakes, true);
    long t = w.test(sa, "T1", 3, true);
    // The description is longer than the 255 that kTypes lists for text, so HierarchyByQuery can
    // check that all 300 characters come back.
    meas_ = w.measurement(t, "M1", 2, std::string(300, 'd'), "steady");
    w.quantity(meas_, "speed", "1/min", "engine speed", PDSI_DOUBLE);
    w.quantity(meas_, "note", "", "", PDSI_TEXT);
    rec_ = w.record(meas_, "M1");
    PDSI_DataRecord::Field f;
    f.name = "speed";
    f.unit = "1/min";
    f.type = PDSI_DOUBLE;
    f.impl = true;
    f.impl_value = 0.5;
    w.field(rec_, 0, 0, f);
    // Without this reset, step would inherit the unit and the impl values of speed.
    f = {};
    f.name = "step";
    f.type = PDSI_INT8;
    w.field(rec_, 0, 1, f);
    f.name = "note";
    f.type = PDSI_TEXT;
    w.field(rec_, 1, 0, f);
    // Rows 0 to 2 hold 0, 2.5 and 5 in speed, and -3, -2 and -1 in step.
    for (long r = 0; r < 3; ++r) {
      PDSI_Variant v;
      v.SetReal(PDSI_DOUBLE, 2.5 * double(r));
      w.value(rec_, 0, r, 0, v);
      v.SetInt(PDSI_INT8, -3 + r);
      w.value(rec_, 0, r, 1, v);
    }
    PDSI_Variant v;
    v.SetText(PDSI_TEXT, "abc");
    w.value(rec_, 1, 0, 0, v);
    w.commit();
  }
  // The failure hook and the busy wait are set by free functions, not on m_, so they are put back
  // here lest they reach the next test.
  void TearDown() override {
    PDSI_TestFailAt("", 0);
    PDSI_TestBusyWait(-1);
    fs::remove_all(dir_);
  }
  void connect(const char* project = "Engines") {
    m_.Connect(S(dir_.c_str()), 7, S("Korvane"), S("tester"), S("s3cret"), S(project));
  }
  std::string dir_;
  long meas_ = 0, rec_ = 0;
  PDSI_DBManager m_;
};

// Returns the message of the PDSI_Exception that f throws, or a fixed text if it throws none, so a
// missing exception fails the search for a message part. Other exception types pass through.
std::string msg_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const PDSI_Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// Each case uses a fresh manager. A wrong password and an unknown user must give the same text, so
// the answer does not show which names exist.
TEST_F(ClientTest, LoginRefusals) {
  struct Case {
    const char* host;
    long number;
    const char* user;
    const char* password;
    const char* project;
    const char* message_part;
  };
  std::string d = dir_;
  const Case cases[] = {
      {d.c_str(), 7, "tester", "Wr0ngPw", "", "login refused"},
      {d.c_str(), 7, "nobody", "s3cret", "", "login refused"},
      {d.c_str(), 7, "tester", "", "", "login refused"},
      {d.c_str(), 7, "tester", "s3cret", "Brakes", "has no project"},
      {d.c_str(), 8, "tester", "s3cret", "", "cannot open"},
      {"", 7, "tester", "s3cret", "", "no database host"},
      {d.c_str(), 7, "tester' OR '1'='1", "x", "", "login refused"},
  };
  for (const Case& c : cases) {
    PDSI_DBManager m;
    std::string msg = msg_of([&] { m.Connect(S(c.host), c.number, S("Korvane"), S(c.user), S(c.password), S(c.project)); });
    EXPECT_NE(msg.find(c.message_part), std::string::npos) << c.user << ": " << msg;
    // Searching for an empty string succeeds at position 0, so an empty password is replaced by a
    // byte the message does not hold. The case with password x also means that its refusal text
    // must contain no letter x.
    EXPECT_EQ(msg.find(c.password[0] ? c.password : "\x01"), std::string::npos) << "password in message";
    EXPECT_FALSE(m.linked());
  }
}

// Reads the users table directly through SQLite. The last check shows the salt at work: one
// password hashed twice gives two different strings.
TEST_F(ClientTest, PasswordsAreStoredAsSaltedHashes) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(pdsi_db::database_path(dir_, 7).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT hash FROM users ORDER BY id", -1, &st, nullptr), SQLITE_OK);
  std::vector<std::string> hashes;
  while (sqlite3_step(st) == SQLITE_ROW) hashes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_EQ(hashes.size(), 2u);
  for (const std::string& h : hashes) {
    EXPECT_EQ(h.rfind("$6$", 0), 0u);
    EXPECT_EQ(h.find("s3cret"), std::string::npos);
  }
  EXPECT_NE(pdsi_db::hash_password("same"), pdsi_db::hash_password("same"));
}

TEST_F(ClientTest, DatabaseIsOpenedReadOnly) {
  connect();
  PDSI_TestSeries s;
  s.Create(m_);
  s.Load(1);
  long n = 0;
  s.DataGetCount(n);
  EXPECT_EQ(n, 1);  // A only: B belongs to Brakes
  // The file did not change by reading.
  auto before = fs::last_write_time(pdsi_db::database_path(dir_, 7));
  m_.Disconnect();
  EXPECT_EQ(before, fs::last_write_time(pdsi_db::database_path(dir_, 7)));
}

// Walks down from series to test, measurement and quantities, passing the id read at each level to
// QueryFrom of the next.
TEST_F(ClientTest, HierarchyByQuery) {
  connect();
  PDSI_TestSeries s;
  s.Create(m_);
  s.Load(1);
  s.DataFirst();
  PDSI_Id sid;
  s.DataGet_Id(sid);
  long a, b, c;
  sid.Get(a, b, c);
  EXPECT_EQ(a, PDSI_KIND_TESTSERIES);
  EXPECT_EQ(c, 0);
  PDSI_Test t;
  t.Create(m_);
  t.QueryReset();
  t.QueryFrom(sid);
  t.Load(1);
  long n = 0, version = 0;
  t.DataGetCount(n);
  ASSERT_EQ(n, 1);
  t.DataPos(0);
  t.DataGet_Version(version);
  EXPECT_EQ(version, 3);
  PDSI_Id tid;
  t.DataGet_Id(tid);
  PDSI_Measurement m;
  m.Create(m_);
  m.QueryFrom(tid);
  m.Load(1);
  m.DataPos(0);
  PDSI_Variant v;
  // The variant converts on Get: the same version comes out as the integer 2 here and as the text
  // 2 further down.
  m.DataGet(S("iVersion"), v);
  int32_t iv = 0;
  v.Get(PDSI_INT32, iv);
  EXPECT_EQ(iv, 2);
  m.DataGet(S("iDescription"), v);
  PDSI_String text;
  v.Get(PDSI_TEXT, text);
  EXPECT_EQ(text.length(), 300);
  m.DataGet(S("iVersion"), v);
  v.Get(PDSI_TEXT, text);
  EXPECT_EQ(text.str(), "2");
  long fields = 0;
  m.DataGetMax(fields);
  EXPECT_EQ(fields, 4);
  PDSI_Id mid;
  m.DataGet_Id(mid);
  PDSI_MeasurementQuantity q;
  q.Create(m_);
  q.QueryFrom(mid);
  q.Load(1);
  q.DataGetCount(n);
  EXPECT_EQ(n, 2);
  q.DataPos(0);
  PDSI_String unit;
  q.DataGet_Unit(unit);
  EXPECT_EQ(unit.str(), "1/min");
  // A grandparent's id selects nothing of this kind.
  EXPECT_NE(msg_of([&] { q.QueryFrom(sid); }).find("does not select"), std::string::npos);
  // Another project's series is not visible.
  PDSI_Id hidden;
  // Series 2 is B, in Brakes, while the login is for Engines. The query gives no rows and no
  // error.
  hidden.Set(PDSI_KIND_TESTSERIES, 2, 0, 0);
  t.QueryFrom(hidden);
  t.Load(1);
  t.DataGetCount(n);
  EXPECT_EQ(n, 0);
}

TEST_F(ClientTest, DataRecordRowsAttributesAndMatrices) {
  connect();
  PDSI_DataRecord r;
  r.Create(m_);
  PDSI_Id id;
  id.Set(PDSI_KIND_DATARECORD, rec_, 0, 0);
  r.QueryReset();
  r.QueryFrom(id);
  r.Load(1);
  long n = 0;
  r.DataGetCount(n);
  EXPECT_EQ(n, 3);
  r.AttrGetCount(n);
  EXPECT_EQ(n, 2);
  r.TableGetPMatCount(n);
  EXPECT_EQ(n, 2);
  r.AttrFirst();
  PDSI_String name;
  r.AttrGet_Name(name);
  EXPECT_EQ(name.str(), "speed");
  bool flag = false;
  r.AttrGet_ImplFlag(flag);
  EXPECT_TRUE(flag);
  PDSI_Variant v;
  r.AttrGet_ImplValue(v);
  double d = 0;
  v.Get(PDSI_DOUBLE, d);
  EXPECT_EQ(d, 0.5);
  // One step from row 0 leads to row 1, which holds 2.5 * 1 = 2.5 and -3 + 1 = -2. From there two
  // more steps pass row 2 and reach the end.
  r.DataFirst();
  r.DataNext();
  r.DataGet(0, v);
  v.Get(PDSI_DOUBLE, d);
  EXPECT_EQ(d, 2.5);
  r.DataGet(1, v);
  EXPECT_EQ(v.type(), PDSI_INT8);
  int8_t i8 = 0;
  v.Get(PDSI_INT8, i8);
  EXPECT_EQ(i8, -2);
  EXPECT_NE(msg_of([&] { r.DataGet(2, v); }).find("out of range"), std::string::npos);
  r.DataNext();
  r.DataNext();
  bool eof = false;
  r.DataIsEOF(eof);
  EXPECT_TRUE(eof);
  PDSI_Id mid;
  r.DataGet_Measurement(mid);
  EXPECT_EQ(mid.key(), meas_);
  r.TableSetPMat(1);
  r.DataGetCount(n);
  EXPECT_EQ(n, 1);
  r.DataFirst();
  r.DataGet(0, v);
  PDSI_String text;
  v.Get(PDSI_TEXT, text);
  EXPECT_EQ(text.str(), "abc");
  EXPECT_NE(msg_of([&] { r.TableSetPMat(2); }).find("out of range"), std::string::npos);
  // Fields only.
  r.QuerySetMode(1);
  r.Load(1);
  r.DataGetCount(n);
  EXPECT_EQ(n, 0);
  // Two is the field count of matrix 0, although matrix 1, with one field, was selected before
  // this Load.
  r.AttrGetCount(n);
  EXPECT_EQ(n, 2);
  EXPECT_NE(msg_of([&] { r.QuerySetMode(5); }).find("not known"), std::string::npos);
  // A record that does not exist.
  id.Set(PDSI_KIND_DATARECORD, 999, 0, 0);
  r.QueryFrom(id);
  EXPECT_NE(msg_of([&] { r.Load(1); }).find("no data record"), std::string::npos);
}

TEST_F(ClientTest, VariantConversions) {
  PDSI_Variant v;
  v.SetInt(PDSI_INT16, -300);
  double d = 0;
  v.Get(PDSI_DOUBLE, d);
  EXPECT_EQ(d, -300);
  int8_t small = 0;
  EXPECT_NE(msg_of([&] { v.Get(PDSI_INT8, small); }).find("does not fit"), std::string::npos);
  v.SetText(PDSI_TEXT, "x");
  EXPECT_NE(msg_of([&] { v.Get(PDSI_DOUBLE, d); }).find("not a number"), std::string::npos);
  v.SetReal(PDSI_FLOAT32, 0.1);
  float f = 0;
  v.Get(PDSI_FLOAT32, f);
  EXPECT_EQ(f, 0.1f);
  PDSI_String s;
  // The cast picks the wide-character overload, as a bare nullptr would fit the char one too. Null
  // gives an empty string.
  s.Set(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(s.length(), 0);
  s.Set(L"\u00e4b");
  // U+00E4 takes two bytes in UTF-8, C3 A4. The literal is split because the b would otherwise be
  // read as another hex digit after A4.
  EXPECT_EQ(s.str(), "\xC3\xA4" "b");
  // Three bytes leave room for two characters and the closing zero, so abcdef is cut to ab.
  char buf[3];
  s.Set("abcdef");
  s.Get(buf, sizeof buf);
  EXPECT_STREQ(buf, "ab");
}

TEST_F(ClientTest, NotConnectedAndHook) {
  PDSI_TestSeries s;
  EXPECT_NE(msg_of([&] { s.Load(1); }).find("not bound"), std::string::npos);
  s.Create(m_);
  EXPECT_NE(msg_of([&] { s.Load(1); }).find("not connected"), std::string::npos);
  connect();
  // The count starts here: the first Load succeeds, the second throws and the third succeeds
  // again.
  PDSI_TestFailAt("Load", 2);
  s.Load(1);
  EXPECT_EQ(msg_of([&] { s.Load(1); }), "injected failure in Load");
  s.Load(1);  // the hook fires once
  PDSI_UserProject p;
  p.Create(m_);
  p.DataFirst();
  PDSI_String name;
  p.DataGet_Name(name);
  EXPECT_EQ(name.str(), "Engines");
}

TEST_F(ClientTest, DamagedRecordIsRefused) {
  {
    // This connection closes before the client connects. The update moves a single cell, as only
    // matrix 0 has a row 2; the other field of that row stays where it was.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(pdsi_db::database_path(dir_, 7).c_str(), &db), SQLITE_OK);
    // A row number far beyond the cells: no huge allocation, an error.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE record_values SET row = 4000000000000 WHERE row = 2 AND field = 0", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  connect();
  PDSI_DataRecord r;
  r.Create(m_);
  PDSI_Id id;
  id.Set(PDSI_KIND_DATARECORD, rec_, 0, 0);
  r.QueryFrom(id);
  EXPECT_NE(msg_of([&] { r.Load(1); }).find("damaged"), std::string::npos);
}

TEST_F(ClientTest, NotATestbedFile) {
  std::string path = dir_ + "/testbed9.sqlite";
  FILE* f = fopen(path.c_str(), "wb");
  fputs("not a database at all, just text", f);
  fclose(f);
  PDSI_DBManager m;
  // Linkup takes no user or password, so the refusal comes from the check of the file and not from
  // a login.
  std::string msg = msg_of([&] { m.Linkup(S(dir_.c_str()), 9, S("Korvane")); });
  EXPECT_NE(msg.find("not a test-bed database"), std::string::npos) << msg;
  EXPECT_THROW(pdsi_db::create_database(dir_, 7), PDSI_Exception);  // exists
}

// A copy cut short inside its last page: SQLite would read the lost page as
// empty. Linking and writing refuse it, and nothing is written into it.
TEST_F(ClientTest, CutDatabaseIsRefused) {
  const std::string path = pdsi_db::database_path(dir_, 7);
  const auto whole = fs::file_size(path);
  // Cutting 824 bytes leaves part of the last page; 4096 removes one whole page at SQLite's
  // default page size. Both count from the original size, so the smaller cut must come first:
  // resize_file would fill a file that grows with zeros.
  for (uintmax_t cut : {whole - 824, whole - 4096}) {
    fs::resize_file(path, cut);
    PDSI_DBManager m;
    std::string msg = msg_of([&] { m.Linkup(S(dir_.c_str()), 7, S("Korvane")); });
    EXPECT_NE(msg.find("is not a test-bed database (database disk image is malformed"), std::string::npos) << msg;
    msg = msg_of([&] { pdsi_db::Writer w(dir_, 7); });
    EXPECT_NE(msg.find("database disk image is malformed"), std::string::npos) << msg;
    EXPECT_EQ(fs::file_size(path), cut);
  }
}

// A null error means the text must parse into the given number of rows; otherwise the exception's
// message must contain error.
TEST(CsvTest, ParseCases) {
  struct Case {
    const char* text;
    size_t rows;
    const char* error;
  };
  const Case cases[] = {
      {"a,b\n1,2\n3,4\n", 2, nullptr},
      {"a,b\r\n1,2\r\n", 1, nullptr},
      {"a,b\n\n1,2", 1, nullptr},
      {"a,b\n\"x,y\",\"q\"\"\"\n", 1, nullptr},
      {"a,b\n1\n", 0, "1 cells"},
      {"a,b\n\"open,2\n", 0, "left open"},
      {"", 0, "no header"},
  };
  for (const Case& c : cases) {
    try {
      pdsi_db::CsvTable t = pdsi_db::parse_csv(c.text);
      EXPECT_EQ(c.error, nullptr) << c.text;
      EXPECT_EQ(t.rows.size(), c.rows) << c.text;
    } catch (const PDSI_Exception& e) {
      ASSERT_NE(c.error, nullptr) << c.text << ": " << e.Message();
      EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
    }
  }
  // The length is given because a view made from the bare literal would end at the zero byte: a,
  // the line break, 1 and the zero make 4.
  EXPECT_THROW(pdsi_db::parse_csv(std::string_view("a\n1\0", 4)), PDSI_Exception);
  pdsi_db::CsvTable t = pdsi_db::parse_csv("a,b\n\"x,y\",\"q\"\"\"\n");
  EXPECT_EQ(t.rows[0][0], "x,y");
  EXPECT_EQ(t.rows[0][1], "q\"");
}

// Type 0 means that the header names no type, which leaves the choice to import_csv.
TEST(CsvTest, ColumnHeaders) {
  struct Case {
    const char* cell;
    const char* name;
    const char* unit;
    long type;
  };
  const Case cases[] = {{"speed[1/min]", "speed", "1/min", 0}, {"T [degC]:float", "T", "degC", PDSI_FLOAT32},
                        {"n:int8", "n", "", PDSI_INT8},         {"a:b[s]:9", "a:b", "s", 9},
                        {"plain", "plain", "", 0}};
  for (const Case& c : cases) {
    pdsi_db::CsvColumn col = pdsi_db::parse_column(c.cell);
    EXPECT_EQ(col.name, c.name);
    EXPECT_EQ(col.unit, c.unit);
    EXPECT_EQ(col.type, c.type);
  }
  EXPECT_THROW(pdsi_db::parse_column("[s]"), PDSI_Exception);
  EXPECT_THROW(pdsi_db::parse_column("x:nosuch"), PDSI_Exception);
}

// The value 300 does not fit int8. By then the series New, its test and the first row are written,
// so an unchanged listing shows that the rollback took them back. The same Writer then runs
// another import, so a failed one leaves it usable.
TEST_F(ClientTest, FailedImportChangesNothing) {
  pdsi_db::Writer w(dir_, 7);
  std::string before = w.listing();
  pdsi_db::CsvTable t = pdsi_db::parse_csv("n:int8\n1\n300\n");
  EXPECT_THROW(pdsi_db::import_csv(w, "New/T/M", t, {}), PDSI_Exception);
  EXPECT_EQ(w.listing(), before);
  EXPECT_THROW(pdsi_db::import_csv(w, "New/T", t, {}), PDSI_Exception);
  t = pdsi_db::parse_csv("x[s],name\n1,a\n2,b\n");
  // Series A and test T1 exist already, so only the measurement M2 and what hangs below it are
  // new. x is inferred as double and name as text.
  long rec = pdsi_db::import_csv(w, "A/T1/M2", t, {});
  EXPECT_GT(rec, 0);
  EXPECT_NE(w.listing().find("M2"), std::string::npos);
}


// The id a listing of measurements gives loads that measurement's data
// record; a measurement without one says so.
TEST_F(ClientTest, MeasurementIdLoadsItsDataRecord) {
  connect();
  PDSI_DataRecord r;
  r.Create(m_);
  PDSI_Id id;
  id.Set(PDSI_KIND_MEASUREMENT, meas_, 0, 0);
  r.QueryReset();
  r.QueryFrom(id);
  r.Load(1);
  long n = 0;
  r.DataGetCount(n);
  EXPECT_EQ(n, 3);
  long fields = 0;
  r.AttrGetCount(fields);
  EXPECT_EQ(fields, 2);
  {
    pdsi_db::Writer w(dir_, 7);
    w.begin();
    // With create false these calls only look up, and project 0 plays no part in finding A.
    long t = w.test(w.series("A", 0, false), "T1", 3, false);
    long empty = w.measurement(t, "M2", 1, "", "");
    w.commit();
    id.Set(PDSI_KIND_MEASUREMENT, empty, 0, 0);
  }
  connect();
  r.Create(m_);
  r.QueryReset();
  r.QueryFrom(id);
  EXPECT_NE(msg_of([&] { r.Load(1); }).find("has no data record"), std::string::npos);
}

// A writer that locks the file (an import committing) makes readers wait;
// one that keeps it longer than they wait gets them a "busy" answer, after
// one wait (not one per statement), the script's reader and kvtestbed's
// listing alike.
TEST_F(ClientTest, ReadersWaitForAWriterAndSayBusyWhenTheyGiveUp) {
  std::string path = pdsi_db::database_path(dir_, 7);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  // In the rollback-journal mode that create_database sets, an exclusive lock shuts out readers as
  // well as writers.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  PDSI_TestBusyWait(100);
  // Reading the counter also resets it, so this call drops earlier counts and the two checks below
  // each see 1 for their own attempt.
  PDSI_TestBusyGiveUps();
  std::string msg = msg_of([&] { connect(); });
  EXPECT_NE(msg.find("busy"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("is not a test-bed database"), std::string::npos) << msg;
  EXPECT_EQ(PDSI_TestBusyGiveUps(), 1);
  msg = msg_of([&] { pdsi_db::Writer w(dir_, 7); });
  EXPECT_NE(msg.find("busy"), std::string::npos) << msg;
  EXPECT_EQ(PDSI_TestBusyGiveUps(), 1);
  // Let go while the reader waits: it goes on.
  PDSI_TestBusyWait(-1);
  // Holds the lock for another 0.3 seconds, so that the connect below meets a locked file and has
  // to wait. The main thread leaves writer alone until the join.
  std::thread release([writer] {
    usleep(300 * 1000);
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(msg_of([&] { connect(); }), "(no exception)");
  release.join();
  sqlite3_close(writer);
}

}  // namespace
