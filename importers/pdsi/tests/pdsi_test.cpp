// lm_pdsi's functions called as the interpreter calls them: client
// failures injected at the n-th call of an operation, and the login dialog
// offscreen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "event/event_log.h"
#include "lm_sl/quillet.h"
#include "login_dialog.h"
#include "nc/lm_nc.h"
#include "pdsi/testbed.h"
#include "pdsi_lib.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"

extern "C" {
Datum* _pdsi_Connect_(Datum*, CallInfo*);
Datum* _pdsi_Disconnect_(Datum*, CallInfo*);
Datum* _pdsi_IsConnected_(Datum*, CallInfo*);
Datum* _pdsi_LoginDialog_(Datum*, CallInfo*);
Datum* _pdsi_GetTestSeries_(Datum*, CallInfo*);
Datum* _pdsi_DR_Load_(Datum*, CallInfo*);
Datum* _pdsi_DR_DataGet_(Datum*, CallInfo*);
Datum* _pdsi_DR_DataGetType_(Datum*, CallInfo*);
Datum* _pdsi_DR_DataIsEOF_(Datum*, CallInfo*);
Datum* _pdsi_DR_SaveRecord_(Datum*, CallInfo*);
Datum* _pdsi_DR_AttrGet_(Datum*, CallInfo*);
Datum* _pdsi_MEA_Reset_(Datum*, CallInfo*);
}

namespace fs = std::filesystem;

namespace {

// Boxes the library showed: kind and text.
std::vector<std::pair<int, std::string>> g_boxes;
int record_box(void*, int kind, int, const char* text) {
  g_boxes.emplace_back(kind, text ? text : "");
  return 1;
}

// Arguments as the interpreter passes them, freed at the end.
class Args {
 public:
  Args& strings(std::vector<const char*> texts) {
    Datum d{};
    d.type = DT_STRING_MATRIX;
    EXPECT_TRUE(vn_AllocStringMatrix(&d.u.m, 1, int32_t(texts.size())));
    for (size_t k = 0; k < texts.size(); ++k) d.u.m.str[k + 1] = ql_StrDup(texts[k]);
    v_.push_back(d);
    return *this;
  }
  Args& reals(std::vector<double> xs) {
    Datum d{};
    d.type = DT_REAL_MATRIX;
    EXPECT_TRUE(vn_AllocRealMatrix(&d.u.m, 1, int32_t(xs.size())));
    for (size_t k = 0; k < xs.size(); ++k) d.u.m.re[k + 1] = xs[k];
    v_.push_back(d);
    return *this;
  }
  ~Args() {
    for (Datum& d : v_) vn_FreeMatrix(&d);
  }
  Datum* array() {
    a_.assign(v_.size() + 1, Datum{});
    for (size_t k = 0; k < v_.size(); ++k) a_[k + 1] = v_[k];
    return a_.data();
  }
  int count() const { return int(v_.size()); }

 private:
  std::vector<Datum> v_, a_;
};

struct Result {
  Datum* r = nullptr;
  int32_t error = 0;
  int n = 1;
  ~Result() {
    if (!r) return;
    for (int k = 1; k <= n; ++k) vn_FreeMatrix(&r[k]);
    x_free(r);
  }
  double number() const {
    if (r && r[1].type == DT_REAL_SCALAR) return r[1].u.num;
    return r && r[1].type == DT_REAL_MATRIX ? r[1].u.m.re[1] : -999;
  }
  std::string text(int k = 1) const {
    return r && r[1].type == DT_STRING_MATRIX && r[1].u.m.str[k] ? r[1].u.m.str[k] : "<none>";
  }
};

void call(BuiltinFunction f, Args& a, Result* out, int results = 1) {
  CallInfo ci{0, a.count(), results, nullptr};
  out->r = f(a.array(), &ci);
  out->error = ci.error;
  out->n = results;
}

size_t entries_from(const char* source) {
  size_t n = 0;
  for (size_t i = 0; i < event_log_count(); ++i)
    if (std::string(event_log_at(i)->source) == source) ++n;
  return n;
}

class PdsiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "pdsi_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    event_log_set_echo(0);
    x_message_box_set_handler(record_box);
  }
  void SetUp() override {
    char tmpl[] = "/tmp/pdsi_lib_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    pdsi_db::create_database(dir_, 3);
    pdsi_db::Writer w(dir_, 3);
    w.begin();
    long engines = w.project("Engines", true);
    long alpha = w.project("alpha", true);
    w.project("Zeta", true);
    w.set_user("tester", "s3cret", engines);
    w.set_user("tester", "s3cret", alpha);
    w.commit();
    pdsi_db::CsvTable t = pdsi_db::parse_csv("x[s],note\n2.5,abc\n3.5,de\n");
    pdsi_db::ImportOptions o;
    o.project = "Engines";
    pdsi_db::import_csv(w, "S/T/M", t, o);
    g_boxes.clear();
    event_log_clear();
  }
  void TearDown() override {
    PDSI_TestFailAt("", 0);
    Args none;
    Result r;
    call(_pdsi_Disconnect_, none, &r);
    fs::remove_all(dir_);
  }
  double connect() {
    Args a;
    a.strings({dir_.c_str(), "3", "tester", "s3cret", "Engines"});
    Result r;
    call(_pdsi_Connect_, a, &r);
    return r.number();
  }
  std::string dir_;
};

TEST_F(PdsiTest, FailedConnectShowsOneBoxAndOneEntry) {
  PDSI_TestFailAt("Connect", 1);
  EXPECT_EQ(connect(), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].second, "injected failure in Connect");
  EXPECT_EQ(entries_from("PDSI"), 1u);
  Args none;
  Result r;
  call(_pdsi_IsConnected_, none, &r);
  EXPECT_EQ(r.number(), 0);
  // A wrong password: the message never holds it.
  Args a;
  a.strings({dir_.c_str(), "3", "tester", "Hunter2x", "Engines"});
  Result w;
  call(_pdsi_Connect_, a, &w);
  EXPECT_EQ(w.number(), 0);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[1].second.find("Hunter2x"), std::string::npos);
  EXPECT_EQ(std::string(event_log_at(1)->text).find("Hunter2x"), std::string::npos);
}

// The host is the database's folder: a folder named with "ä" is the one
// connected; a name that lost "Ω" on the way into the script is refused
// once, naming the function, without a box, and the database lying in the
// folder named with a real "?" is not opened.
TEST_F(PdsiTest, TheDatabaseFolderIsTheOneNamed) {
  auto make = [](const std::string& folder, const char* password) {
    fs::create_directory(folder);
    pdsi_db::create_database(folder, 3);
    pdsi_db::Writer w(folder, 3);
    w.begin();
    w.set_user("tester", password, w.project("Engines", true));
    w.commit();
  };
  make(dir_ + "/db_\xC3\xA4", "s3cret");
  make(dir_ + "/db_?", "s3cret");
  auto connect_to = [&](const std::string& folder) {
    Args a;
    a.strings({folder.c_str(), "3", "tester", "s3cret", "Engines"});
    Result r;
    call(_pdsi_Connect_, a, &r);
    return r.number();
  };
  EXPECT_EQ(connect_to(dir_ + "/db_\xE4"), 1);  // the script's text of "db_ä"
  Args none;
  Result gone;
  call(_pdsi_Disconnect_, none, &gone);
  static std::vector<std::string> said;
  said.clear();
  const x_log_handler before = x_log_set_handler([](int, const char*, const char* text) { said.push_back(text); });
  const double refused = connect_to(dir_ + "/db_\x1A");  // "db_Ω" as the script holds it
  x_log_set_handler(before);
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(said, (std::vector<std::string>{"_pdsi_Connect: " + dir_ +
                                            "/db_?: the name holds a character a script cannot hold"}));
  Result r;
  call(_pdsi_IsConnected_, none, &r);
  EXPECT_EQ(r.number(), 0);
}

// Injected failures: how each function ends (result or failed call), and
// where the failure is reported.
TEST_F(PdsiTest, InjectedFailures) {
  ASSERT_EQ(connect(), 1);
  struct Case {
    const char* what;
    const char* operation;
    long nth;
    BuiltinFunction fn;
    bool load_first;
    std::vector<double> arg;  // empty: no argument
    double result;            // -1: a failed call with code 0
    const char* log_source;   // null: nothing logged
    size_t boxes;
  };
  const Case cases[] = {
      {"load", "Load", 1, _pdsi_DR_Load_, false, {7, 1, 0}, 0, "PDSI (_pdsi_DR_Load)", 0},
      {"series", "Load", 1, _pdsi_GetTestSeries_, false, {}, -1, nullptr, 1},
      {"data get", "DataGet", 1, _pdsi_DR_DataGet_, true, {0}, -1, "PDSI (_pdsi_DR_DataGet)", 0},
      {"data type", "DataGet", 1, _pdsi_DR_DataGetType_, true, {1}, -1, "PDSI (_pdsi_DR_DataGetType)", 0},
      {"eof", "DataIsEOF", 1, _pdsi_DR_DataIsEOF_, true, {}, 1, "PDSI (_pdsi_DR_DataIsEOF)", 0},
      {"attributes", "AttrGet_Unit", 2, _pdsi_DR_AttrGet_, true, {}, 0, "PDSI (_pdsi_DR_AttrGet)", 0},
      {"measurement", "Load", 1, _pdsi_MEA_Reset_, true, {}, 0, "PDSI (_pdsi_MEA_Reset)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.load_first) {
      Args a;
      a.reals({7, 1, 0});
      Result r;
      call(_pdsi_DR_Load_, a, &r);
      ASSERT_EQ(r.number(), 1);
    }
    g_boxes.clear();
    event_log_clear();
    PDSI_TestFailAt(c.operation, c.nth);
    Args a;
    if (!c.arg.empty()) a.reals(c.arg);
    Result r;
    call(c.fn, a, &r);
    if (c.result == -1) {
      EXPECT_EQ(r.r, nullptr);
      EXPECT_EQ(r.error, 0);
    } else {
      EXPECT_EQ(r.number(), c.result);
    }
    EXPECT_EQ(event_log_count(), c.log_source ? 1u : 0u);
    if (c.log_source && event_log_count() == 1) {
      EXPECT_STREQ(event_log_at(0)->source, c.log_source);
    }
    EXPECT_EQ(g_boxes.size(), c.boxes);
    PDSI_TestFailAt("", 0);
  }
}

// Another program holds the database locked after the connect: a listing
// gives up waiting (at once, through the seam) and fails saying busy in the
// words a connect uses, once: no box, and not "internal error".
TEST_F(PdsiTest, ListingOfALockedDatabaseSaysBusyOnce) {
  ASSERT_EQ(connect(), 1);
  ScriptContext* ctx = ql_create();
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(ql_register_builtin(ctx, "_pdsi_GetTestSeries", _pdsi_GetTestSeries_, 0, 1, 0));
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(pdsi_db::database_path(dir_, 3).c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  PDSI_TestBusyWait(0);
  PDSI_TestBusyGiveUps();
  ExceptionInfo* info = nullptr;
  EXPECT_EQ(ql_eval(ctx, "_pdsi_GetTestSeries()", &info), uint32_t(QL_E_INTERNAL));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->message,
               "_pdsi_GetTestSeries: the test-bed database is busy: another program is writing to it; "
               "try again later");
  free_exception_info(info);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes[0].second;
  EXPECT_EQ(PDSI_TestBusyGiveUps(), 1);
  PDSI_TestBusyWait(-1);
  sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  // Let go: the listing answers, and another failure still shows its box.
  info = nullptr;
  EXPECT_EQ(ql_eval(ctx, "s = _pdsi_GetTestSeries();", &info), 0u);
  free_exception_info(info);
  PDSI_TestFailAt("Load", 1);
  info = nullptr;
  EXPECT_EQ(ql_eval(ctx, "_pdsi_GetTestSeries()", &info), uint32_t(QL_E_INTERNAL));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->message, "_pdsi_GetTestSeries: *** internal error ***");
  free_exception_info(info);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].second, "injected failure in Load");
  ql_destroy(ctx);
}

TEST_F(PdsiTest, SaveRecordStopsAtTheFirstRefusalAndFailsOnException) {
  ASSERT_EQ(connect(), 1);
  Args load;
  load.reals({7, 1, 0});
  Result lr;
  call(_pdsi_DR_Load_, load, &lr);
  ASSERT_EQ(lr.number(), 1);
  int nc = lm_nc::nccreate_diskless("mem.nc");
  ASSERT_GE(nc, 0);
  int rec = lm_nc::ncdimdef(nc, "record", 0), len = lm_nc::ncdimdef(nc, "len", 30);
  int dims[2] = {rec, len};
  int vx = lm_nc::ncvardef(nc, "x", lm_nc::kDouble, 1, &rec);
  int vn = lm_nc::ncvardef(nc, "note", lm_nc::kChar, 2, dims);
  ASSERT_EQ(lm_nc::ncendef(nc), 0);
  struct Case {
    std::vector<double> varids;
    const char* fail_op;
    double result;  // -1: failed call
  };
  const Case cases[] = {{{double(vx), double(vn)}, nullptr, 1},
                        {{double(vx), 77}, nullptr, 0},
                        {{double(vx)}, nullptr, 0},
                        {{double(vx), double(vn)}, "DataGet", -1}};
  for (const Case& c : cases) {
    if (c.fail_op) PDSI_TestFailAt(c.fail_op, 2);
    Args a;
    a.reals({double(nc)}).reals(c.varids).reals({0});
    Result r;
    call(_pdsi_DR_SaveRecord_, a, &r);
    if (c.result == -1) {
      EXPECT_EQ(r.r, nullptr);
      EXPECT_EQ(r.error, 0);
    } else {
      EXPECT_EQ(r.number(), c.result);
    }
  }
  char note[30];
  long start[2] = {0, 0}, count[2] = {1, 30};
  ASSERT_EQ(lm_nc::ncvarget(nc, vn, start, count, note), 0);
  EXPECT_EQ(std::string(note, 30), std::string("abc") + std::string(27, '\0'));
  lm_nc::ncclose(nc);
}

// ---- the login dialog

lmpdsi::LoginValues values(const std::string& dir) {
  lmpdsi::LoginValues v;
  v.host = dir;
  v.number = 3;
  v.user = "tester";
  v.project = "ENGINES";
  return v;
}

TEST_F(PdsiTest, DialogFillsProjectsOnFocus) {
  lmpdsi::LoginDialog dlg(lmpdsi::state().manager, values(dir_));
  dlg.show();
  auto* project = dlg.findChild<QComboBox*>("project");
  auto* password = dlg.findChild<QLineEdit*>("password");
  ASSERT_TRUE(project && password);
  EXPECT_EQ(dlg.windowTitle(), "ASAM Server Login");
  EXPECT_EQ(project->count(), 0);
  password->setText("s3cret");
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(project, &in);
  // The user's projects, sorted; the one passed in selected without regard to case.
  ASSERT_EQ(project->count(), 2);
  EXPECT_EQ(project->itemText(0), "alpha");
  EXPECT_EQ(project->itemText(1), "Engines");
  EXPECT_EQ(project->currentText(), "Engines");
  EXPECT_TRUE(g_boxes.empty());
  // The list's manager session ends; a script connection is not claimed.
  EXPECT_FALSE(lmpdsi::state().manager.linked());
}

TEST_F(PdsiTest, DialogWrongPasswordStopsAndFocusesPassword) {
  lmpdsi::LoginDialog dlg(lmpdsi::state().manager, values(dir_));
  dlg.show();
  auto* project = dlg.findChild<QComboBox*>("project");
  auto* password = dlg.findChild<QLineEdit*>("password");
  password->setText("nope");
  project->setFocus();
  dlg.refillProjects();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].first, X_MB_ERROR);
  EXPECT_EQ(g_boxes[0].second.find("nope"), std::string::npos);
  EXPECT_EQ(dlg.focusWidget(), password);
  EXPECT_EQ(project->count(), 0);
}

// A user or password with a character a script's text cannot hold: the
// list is not read with it and Connect is refused, each said once (the
// password's characters not repeated), the field in focus; the dialog never
// logs in with another text than the script would. Western European
// characters go through.
TEST_F(PdsiTest, DialogRefusesTextsAScriptCannotHold) {
  const struct {
    const char* field;
    const char* text;
    const char* said;  // the start of the box's text, "" when none
  } cases[] = {
      {"password", "s3\xCE\xA9" "cret", "The password holds a character"},
      {"user", "tester\xE4\xB8\xAD", "The user name holds a character"},
      {"password", "s3cr\xC3\xA4t", ""},
  };
  for (const auto& c : cases) {
    lmpdsi::LoginDialog dlg(lmpdsi::state().manager, values(dir_));
    dlg.show();
    auto* project = dlg.findChild<QComboBox*>("project");
    auto* field = dlg.findChild<QLineEdit*>(c.field);
    ASSERT_TRUE(project && field);
    dlg.findChild<QLineEdit*>("password")->setText("s3cret");
    field->setText(QString::fromUtf8(c.text));
    g_boxes.clear();
    dlg.setResult(QDialog::Rejected);
    dlg.findChild<QPushButton*>("connectButton")->click();
    if (!*c.said) {
      EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.text;
      EXPECT_TRUE(g_boxes.empty()) << c.text;
      continue;
    }
    EXPECT_NE(dlg.result(), QDialog::Accepted) << c.text;
    ASSERT_EQ(g_boxes.size(), 1u) << c.text;
    EXPECT_EQ(g_boxes[0].first, X_MB_ERROR);
    EXPECT_EQ(g_boxes[0].second.rfind(c.said, 0), 0u) << g_boxes[0].second;
    EXPECT_EQ(g_boxes[0].second.find(c.text), std::string::npos);
    EXPECT_EQ(dlg.focusWidget(), field) << c.text;
    g_boxes.clear();
    dlg.refillProjects();
    EXPECT_EQ(g_boxes.size(), 1u) << c.text;
    EXPECT_EQ(project->count(), 0) << c.text;
    EXPECT_FALSE(lmpdsi::state().manager.linked());
  }
}

// The script function: Cancel gives ""; OK without opening the list gives
// the project passed in, with the password typed.
TEST_F(PdsiTest, LoginDialogFunction) {
  struct Case {
    bool ok;
    std::vector<std::string> want;
  };
  const Case cases[] = {{false, {""}}, {true, {dir_, "3", "tester", "pw typed", "Engines"}}};
  for (const Case& c : cases) {
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      w->findChild<QLineEdit*>("password")->setText("pw typed");
      w->findChild<QPushButton*>(c.ok ? "connectButton" : "logoutButton")->click();
    });
    Args a;
    a.strings({dir_.c_str()}).strings({"3"}).strings({"tester"}).strings({"Engines"});
    Result r;
    call(_pdsi_LoginDialog_, a, &r);
    ASSERT_NE(r.r, nullptr);
    ASSERT_EQ(r.r[1].u.m.count, int32_t(c.want.size()));
    for (size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(r.text(int(k) + 1), c.want[k]);
  }
  // Shapes and empty texts.
  Args bad;
  bad.strings({dir_.c_str()}).strings({"3"}).strings({""}).strings({"Engines"});
  Result r;
  call(_pdsi_LoginDialog_, bad, &r);
  EXPECT_EQ(r.text(), "");
  Args two;
  two.strings({dir_.c_str(), "x"}).strings({"3"}).strings({"tester"}).strings({"Engines"});
  Result r2;
  call(_pdsi_LoginDialog_, two, &r2);
  EXPECT_EQ(r2.error, int32_t(QL_E_ARGFORMAT));
  // Checked argument by argument: the shape of the first before the type of the second.
  Args mixed;
  mixed.strings({dir_.c_str(), "x"}).reals({3}).strings({"tester"}).strings({"Engines"});
  Result r3;
  call(_pdsi_LoginDialog_, mixed, &r3);
  EXPECT_EQ(r3.error, int32_t(QL_E_ARGFORMAT));
  Args typed;
  typed.strings({dir_.c_str()}).reals({3}).strings({"tester"}).strings({"Engines"});
  Result r4;
  call(_pdsi_LoginDialog_, typed, &r4);
  EXPECT_EQ(r4.error, int32_t(QL_E_ARGTYPE));
}

}  // namespace
