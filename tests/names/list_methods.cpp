// Lists the object methods that take the name of a file or folder, asking
// the code itself: the desktop program starts (offscreen, in a scratch home)
// with the script libraries named on the command line loaded, one object of
// every kind it registers is made, and every get and set id of every kind
// (and its create) is called with texts that hold a name that lost a
// character on the way into the script, alone and beside numbers. An id
// whose call refuses that name on the event log takes a name. An id whose
// call reaches the name's folder instead (a file made, opened, changed or
// listed there) skipped the door.
//
// One line each:
//   kind KIND                  a kind walked
//   kind KIND none             a kind of which no object could be made
//   KIND get|set|create ID     the id refused the name
//   KIND get|set|create ID reaches the file system
// Usage: kv_list_methods FOLDER [LIBRARY ...]; FOLDER is an empty scratch
// folder. The caller sorts the lines.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogs/shell_base.h"
#include "editors/console_bridge.h"
#include "kv_version.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "obj/objreg.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/zdx_app.h"
#include "util/util_profile.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"

namespace {

// The refusal the door says (xtext::lost_name_message).
const char kRefusal[] = "the name holds a character a script cannot hold";
int g_refusals = 0;

void CountRefusals(int, const char*, const char* text) {
  if (text && std::strstr(text, kRefusal)) ++g_refusals;
}

// Argument shapes: t a text holding the name, n the number 1. Every shape
// holds a text; up to three arguments in every order, and runs of texts as
// long as the longest text-only method (a user command with its picture).
const char* const kShapes[] = {"t",   "tt",  "tn",  "nt",   "ttt",   "ttn",    "tnt",     "ntt",
                               "tnn", "ntn", "nnt", "tttt", "ttttt", "tttttt", "ttttttt", "nttt"};

Datum* Args(const char* shape, const std::string& name) {
  const int n = int(std::strlen(shape));
  Datum* a = nullptr;
  CallInfo ci{};
  if (!ql_CreateArgs(&a, n, 0, 0, &ci)) std::abort();
  for (int k = 1; k <= n; ++k) {
    // As a script hands them over: 1 x 1 matrices, a text and a number.
    Datum* one = shape[k - 1] == 't' ? ql_build_params(nullptr, "s", name.c_str()) : ql_build_params(nullptr, "d", 1.0);
    if (!one) std::abort();
    a[k] = one[1];  // the value's payload moves into the argument
    x_free(one);
  }
  return a;
}

void FreeArgs(Datum* a, int n, int message, intptr_t result) {
  // A get's answer is a new value array the caller owns.
  CallInfo ci{0, n, message == OBJ_MSG_GET ? 1 : 0, nullptr};
  ql_FreeArgs(a, message == OBJ_MSG_GET ? reinterpret_cast<Datum*>(result) : nullptr, &ci);
}

class Walk {
 public:
  Walk(std::string dir) : dir_(std::move(dir)) {}

  bool Prepare() {
    // A dBASE III table of one text field and no records.
    std::string dbf(32, '\0');
    dbf[0] = 3;
    dbf[1] = 126, dbf[2] = 1, dbf[3] = 1;
    dbf[8] = 65;  // header: 32 + one field of 32 + the end mark
    dbf[10] = 11;  // a record: the deletion mark and 10 characters
    std::string field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = 10;
    std::ofstream(dir_ + "/walk.dbf", std::ios::binary) << dbf << field << '\r' << '\x1A';
    w_ = dir_ + "/w";
    if (mkdir(w_.c_str(), 0700) != 0) return false;
    // What a lost character would reach as '?'.
    std::ofstream(w_ + "/X_?") << "[S]\nk=v\n";
    mkdir((w_ + "/X_?.d").c_str(), 0700);
    name_ = w_ + "/X_\x1A";
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    const uint32_t mask = IN_ALL_EVENTS & ~uint32_t(IN_CLOSE_NOWRITE);
    return inotify_add_watch(fd_, w_.c_str(), mask) >= 0 &&
           inotify_add_watch(fd_, (w_ + "/X_?.d").c_str(), mask) >= 0;
  }

  void Run() {
    for (int i = 0; i < objreg_type_count(); ++i) {
      const int type = objreg_type_at(i);
      char name[OBJREG_TYPE_NAME_SIZE] = {};
      objreg_get_type_name_of(type, name, sizeof name);
      ProbeCreate(type, name);
      if (!Object(type)) {
        lines_.insert(std::string("kind ") + name + " none");
        continue;
      }
      lines_.insert(std::string("kind ") + name);
      for (int message : {OBJ_MSG_GET, OBJ_MSG_SET}) {
        for (int id = 0; id <= 260; ++id) Probe(type, name, message, id);
        for (int id = 1000; id <= 1010; ++id) Probe(type, name, message, id);
      }
    }
    for (const std::string& l : lines_) std::printf("%s\n", l.c_str());
  }

 private:
  // An object of the kind: the first one alive, else a new one, made by
  // its create without arguments or, for the kinds that need more, as a
  // script makes one.
  int Object(int type) {
    if (int h = objreg_next_handle(type, 0)) return h;
    ObjStatus st{0, 0};
    intptr_t made = 0;
    objreg_call_type(type, OBJ_MSG_CREATE, 0, nullptr, &st, &made);
    if (int(made) > 0 && objreg_get_type(int(made)) == type) return int(made);
    char name[OBJREG_TYPE_NAME_SIZE] = {};
    objreg_get_type_name_of(type, name, sizeof name);
    const std::string maker = Maker(name);
    if (maker.empty() || !GetInterpreter()) return 0;
    ql_load_text(GetInterpreter(), maker.c_str());
    ql_run(GetInterpreter());
    return objreg_next_handle(type, 0);
  }

  std::string Maker(const std::string& kind) const {
    // A content model lives in the parser that read its declaration.
    if (kind == "OBJ_XML_CONTENT_MODEL")
      return "def kv_walk_decl(h, name, model) { global kv_walk_model; kv_walk_model = model; }\n"
             "kv_walk_xml = ObjCreate(\"OBJ_XML\"); ObjSet(kv_walk_xml, 22, \"kv_walk_decl\");\n"
             "ObjGet(kv_walk_xml, 1, \"<!DOCTYPE r [<!ELEMENT r (a, b*)>]><r/>\", 1);\n";
    // A dBASE file of its own.
    if (kind == "OBJ_FILE") return "ObjCreate(\"OBJ_FILE\", \"" + dir_ + "/walk.dbf\");\n";
    return "";
  }

  // Events in the name's folder since the last look.
  bool Touched() {
    alignas(inotify_event) char buf[4096];
    bool any = false;
    while (read(fd_, buf, sizeof buf) > 0) any = true;
    return any;
  }

  void Note(const char* kind, const char* side, int id, bool refused, bool touched) {
    std::string l = std::string(kind) + " " + side + " " + std::to_string(id);
    if (touched) lines_.insert(l + " reaches the file system");
    else if (refused) lines_.insert(l);
  }

  void ProbeCreate(int type, const char* kind) {
    bool refused = false, touched = false;
    for (const char* shape : kShapes) {
      const int n = int(std::strlen(shape));
      Datum* a = Args(shape, name_);
      ObjStatus st{0, n};
      intptr_t made = 0;
      Touched();
      const int before = g_refusals;
      objreg_call_type(type, OBJ_MSG_CREATE, 0, a, &st, &made);
      refused |= g_refusals != before;
      touched |= Touched();
      FreeArgs(a, n, OBJ_MSG_SET, 0);
    }
    Note(kind, "create", 0, refused, touched);
  }

  void Probe(int type, const char* kind, int message, int id) {
    bool refused = false, touched = false;
    for (const char* shape : kShapes) {
      // A call may end its object (a document closed): the next one is made.
      const int h = Object(type);
      if (!h) break;
      const int n = int(std::strlen(shape));
      Datum* a = Args(shape, name_);
      ObjStatus st{0, n};
      intptr_t result = 0;
      Touched();
      const int before = g_refusals;
      const int called = objreg_call(h, message, id, a, &st, &result);
      refused |= g_refusals != before;
      touched |= Touched();
      FreeArgs(a, n, message, called ? result : 0);
    }
    Note(kind, message == OBJ_MSG_GET ? "get" : "set", id, refused, touched);
  }

  std::string dir_, w_, name_;
  int fd_ = -1;
  std::set<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("kv_list_methods (Korvane) %s\n", KV_VERSION), 0;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: kv_list_methods FOLDER [LIBRARY ...]\n"
                "Lists the object methods that take a file or folder name, one a line.\n");
    return argc < 2 ? 2 : 0;
  }
  for (int k = 1; k < argc; ++k)
    if (argv[k][0] == '-') {
      std::fprintf(stderr, "kv_list_methods: unknown option %s\nusage: kv_list_methods FOLDER [LIBRARY ...]\n", argv[k]);
      return 2;
    }
  const std::string dir = argv[1];
  // A home and configuration of the walk's own; no splash.
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  mkdir((dir + "/home").c_str(), 0700);
  unsetenv("KORVANE_INI");
  unsetenv("KORVANE_USER_NAME");
  const std::string policy = dir + "/policy.ini";
  std::ofstream(policy) << "[Settings]\nStartUp=0\n";
  util_set_policy_file_for_testing(policy.c_str(), 0);

  int qargc = 1;
  char arg0[] = "kv_list_methods";
  char* qargv[] = {arg0, nullptr};
  QApplication qapp(qargc, qargv);

  // One object of the kinds the program and the libraries make with a
  // parent: a document with a page and a diagram on it.
  const std::string startup = dir + "/start.vn";
  {
    std::ofstream s(startup);
    for (int k = 2; k < argc; ++k) s << "loadlib(\"" << argv[k] << "\");\n";
    s << "doc = ObjCreate(\"OBJ_DOCUMENT\"); page = ObjCreate(\"OBJ_PAGE\"); ObjSet(doc, 1, page);\n"
         "layer = ObjCreate(\"OBJ_LAYER\"); ObjSet(page, 1, layer); ObjSet(layer, 3, [3, -14, 15, 11]);\n"
         "ObjSet(layer, 20, ObjCreate(\"OBJ_XYDATASET\", \"xy\", [1, 2, 3], [4, 5, 6]));\n"
         "ObjSet(layer, 20, ObjCreate(\"OBJ_XYZDATASET\", \"xyz\", [1, 2; 3, 4], [0, 10, 0, 5]));\n"
         "ObjCreate(\"OBJ_OLEITEM\", \""
      << dir << "/picture.png\");\n"
         "ObjCreate(\"OBJ_SYNEDITOR\"); ObjCreate(\"OBJ_EDITOR\");\n";
  }
  // Nobody answers: message boxes are answered OK, file dialogs cancelled,
  // and any other modal window is closed as soon as it shows.
  SetMessageBoxScript([](const std::string&, unsigned) { return int(IDOK); });
  SetFileDialogHook([](QFileDialog*) { return int(QDialog::Rejected); });
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  closer.start(20);

  auto app = std::make_unique<CZdxApp>();
  if (const char* bin = std::getenv("KV_BIN_DIR")) app->m_programFolder = std::string(bin) + "/";
  app->m_userLanguageIsGerman = [] { return false; };
  if (!app->InitInstance({"-ini", startup})) {
    std::fprintf(stderr, "kv_list_methods: the program did not start\n");
    return 1;
  }
  Walk walk(dir);
  if (!walk.Prepare()) {
    std::fprintf(stderr, "kv_list_methods: cannot prepare %s\n", dir.c_str());
    return 1;
  }
  bool walked = false;
  QTimer step;
  QObject::connect(&step, &QTimer::timeout, [&] {
    if (walked || !g_atPrompt || !g_mainFrame) return;
    walked = true;
    step.stop();
    x_log_handler before = x_log_set_handler(CountRefusals);
    walk.Run();
    std::fflush(stdout);
    x_log_set_handler(before);
    // The walk leaves documents and editors changed that closing would ask
    // about: the program ends here without closing them.
    std::fflush(stderr);
    std::_Exit(0);
  });
  step.start(20);
  app->Run();
  return walked ? 0 : 1;
}
