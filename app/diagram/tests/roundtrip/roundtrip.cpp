// Every settable id of every kind of object a document holds, set to a value
// other than the one it has, saved, and read back by another process.
//
// The ids come from the code: the method tables where a kind has them
// (their argument forms say what to pass), and for kinds whose callbacks
// switch on the id, every id of the ranges the name walk probes, called with
// values of every shape until one is taken and changes what the document's
// gets answer. Each such set gets a document of its own: a page, a layer with
// an XY dataset, and one object of the kind under test placed in that layer,
// saved under its name first. After the set the document must say it is
// modified (get 10) and the plain save (set 16) must write it. The other
// routes that change a document get one each (KIND_destroy,
// KIND_layerdestroyed, KIND_rename, KIND_move): the object destroyed (with a
// named map attached before the save), the layer holding it destroyed,
// the object renamed, or moved past a neighbour.
//
//   kv_roundtrip write DIR TABLE...  sets, saves DIR/KIND_ID.kvd, and writes what
//                                 the document's gets answered (.dump) and a
//                                 picture of its page (.png)
//   kv_roundtrip read DIR TABLE...   opens every DIR/*.kvd, reads the gets again
//                                 and draws the page, opens and saves it
//                                 twice (the files must be equal stream by
//                                 stream, resave_check.h), and says per file
//                                 "kept", or "lost" with the first difference
//
// Texts a document stores joined with others (the writers' separators come
// from the code's table of them) are tried as well: every set id that took
// a text is called again with each of its texts holding each separator, and
// every object is renamed to a name holding each: the object refuses, with
// a reason that names the separator, or the document keeps the text whole
// (KIND_IDsFK.kvd and KIND_nameF.kvd; their dumps hold the objects' names).
// Every call that an id refuses (it answers 0 or raises), of all those
// tried, and every refused renaming leave an unmodified document unmarked:
// a refusal is no change ("KIND set ID lost: refused, and the document
// marked modified").
//
// The marks pass (MarksPass) then calls every set id and every get id of
// the kind, and renames the object, on a document saved under a new name
// after each call: the document must say it is modified exactly when what
// that save writes differs from the save before ("KIND set|get ID lost:
// ..."). A get that changed it is saved as KIND_getID.kvd and read back
// like a set's document.
//
// The TABLEs list ids that are not settings, one "KIND set|get ID|reason" a line
// (ids that act, move to files or hold state that no file keeps). The write
// run prints one line per id: "KIND set ID = ARGS" (made a document), "KIND set
// ID no effect" (no value it took changed a get) or "KIND set ID skipped";
// and per route "KIND ROUTE done" or "KIND ROUTE not a route" (the kind has
// none such), or "KIND set ROUTE lost: why".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "../named_streams.h"
#include "../resave_check.h"
#include "../png_compare.h"
#include "diagram/diagram_script.h"
#include "diagram/stored_texts.h"
#include "kv_version.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_value.h"
#include "model/block_script.h"
#include "obj/objreg.h"
#include "storage/cfb.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/summary_info.h"

namespace {

// ---------------------------------------------------------------- values

// One argument: a number, a row of numbers, or a text.
struct Arg {
  char kind = 'n';  // n, r, s
  std::vector<double> v;
  std::string text;
};
using Call = std::vector<Arg>;

Arg N(double x) { return Arg{'n', {x}, {}}; }
Arg R(std::vector<double> v) { return Arg{'r', std::move(v), {}}; }
Arg S(const char* t) { return Arg{'s', {}, t}; }

std::string Show(const Call& c) {
  std::string out;
  for (const Arg& a : c) {
    if (!out.empty()) out += ", ";
    if (a.kind == 's') {
      out += "\"" + a.text + "\"";
      continue;
    }
    char buf[40];
    if (a.kind == 'r') out += "[";
    for (size_t i = 0; i < a.v.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%s%.9g", i ? " " : "", a.v[i]);
      out += buf;
    }
    if (a.kind == 'r') out += "]";
  }
  return out;
}

// The 1-based argument array of a call, as a script hands it over.
struct Args {
  std::vector<Datum> d;
  explicit Args(const Call& c) : d(c.size() + 1) {
    for (size_t k = 1; k < d.size(); ++k) {
      const Arg& a = c[k - 1];
      if (a.kind == 's') {
        d[k].type = DT_STRING_MATRIX;
        vn_AllocStringMatrix(&d[k].u.m, 1, 1);
        d[k].u.m.str[1] = ql_StrDup(a.text.c_str());
        continue;
      }
      d[k].type = DT_REAL_MATRIX;
      vn_AllocRealMatrix(&d[k].u.m, 1, int32_t(a.v.size()));
      for (size_t i = 0; i < a.v.size(); ++i) d[k].u.m.re[i + 1] = a.v[i];
    }
  }
  ~Args() {
    for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
};

struct Result {
  intptr_t value = 0;
  int32_t error = 0;
  bool called = false;
};

Result Send(int h, int message, int id, const Call& c) {
  Args a(c);
  ObjStatus st{0, int32_t(c.size())};
  Result r;
  r.called = objreg_call(h, message, id, a.d.data(), &st, &r.value) != 0;
  r.error = st.error;
  return r;
}

int Create(const char* type, const Call& c) {
  const int t = objreg_find_type(type);
  if (!t) return 0;
  Args a(c);
  ObjStatus st{0, int32_t(c.size())};
  intptr_t h = 0;
  objreg_call_type(t, OBJ_MSG_CREATE, 0, a.d.data(), &st, &h);
  return int(h) > 0 && objreg_lookup(int(h)) ? int(h) : 0;
}

void Destroy(int h) {
  if (!h || !objreg_lookup(h)) return;
  Send(h, OBJ_MSG_DESTROY, 0, {});
}

std::string TypeOf(int h) {
  char name[OBJREG_TYPE_NAME_SIZE] = {};
  objreg_get_type_name(h, name, sizeof name);
  return name;
}

constexpr int kHandleBase = 200000;

// The next handle the registry gives: handles a get answers above it are
// objects the get made.
int NextHandle() {
  const int h = objreg_create_handle(9999, nullptr, nullptr);
  objreg_destroy_handle(h);
  return h + 1;
}

// ---------------------------------------------------------------- what the gets answer

// Handles of objects that lived before a get are named by their kind only
// (their numbers differ between processes); objects the get made (a pen, a
// font) are shown by what their own gets answer, then ended.
std::string Describe(intptr_t value, int fresh, int depth);

std::string Number(double x, int fresh, int depth, std::vector<int>* made) {
  char buf[40];
  if (x >= kHandleBase && x <= 2147483647.0 && std::trunc(x) == x && objreg_lookup(int(x))) {
    const int h = int(x);
    if (h >= fresh && depth < 1 && TypeOf(h) != "OBJ_MAP") {
      made->push_back(h);
      std::string out = "new " + TypeOf(h) + " {";
      for (int id = 1; id <= 12; ++id) {
        Result r = Send(h, OBJ_MSG_GET, id, {});
        if (!r.value) continue;
        out += " " + std::to_string(id) + ": " + Describe(r.value, NextHandle(), depth + 1) + ";";
      }
      return out + " }";
    }
    // A named map shows what it holds, made by the get or not.
    if (TypeOf(h) == "OBJ_MAP") {
      if (h >= fresh) made->push_back(h);
      return "map {" + Describe(Send(h, OBJ_MSG_GET, 2, {}).value, NextHandle(), depth + 1) + "; " +
             Describe(Send(h, OBJ_MSG_GET, 3, {}).value, NextHandle(), depth + 1) + "}";
    }
    if (h < fresh) return "<" + TypeOf(h) + ">";
  }
  std::snprintf(buf, sizeof buf, "%.9g", x);
  return buf;
}

std::string Describe(intptr_t value, int fresh, int depth) {
  auto* res = reinterpret_cast<Datum*>(value);
  if (!res) return "(none)";
  Datum& d = res[1];
  std::string out;
  std::vector<int> made;
  switch (d.type) {
    case DT_REAL_MATRIX: {
      const MatrixDesc& m = d.u.m;
      out = std::to_string(m.rows) + "x" + std::to_string(m.cols) + ":";
      for (int k = 1; k <= m.count; ++k) out += " " + Number(m.re[k], fresh, depth, &made);
      break;
    }
    case DT_REAL_SCALAR: out = Number(d.u.num, fresh, depth, &made); break;
    case DT_STRING_MATRIX: {
      const MatrixDesc& m = d.u.m;
      out = std::to_string(m.rows) + "x" + std::to_string(m.cols) + " texts:";
      for (int k = 1; k <= m.count; ++k) out += std::string(" \"") + (m.str[k] ? m.str[k] : "") + "\"";
      break;
    }
    default: out = "value of type " + std::to_string(d.type); break;
  }
  vn_FreeMatrix(&d);
  x_free(res);
  for (int h : made) Destroy(h);
  return out;
}

// ---------------------------------------------------------------- the ids of a kind

struct IdKey {
  std::string kind, side;
  int id;
  bool operator<(const IdKey& o) const { return std::tie(kind, side, id) < std::tie(o.kind, o.side, o.id); }
};

// "KIND get|set|create ID|why" lines (the name walk's table, and the test's).
// The ids that act (their reason says ": acts", or they take a file name:
// the name walk's table) go into *acting as well, when it is given, and
// those whose reason begins "stores nothing" into *storesNothing.
std::set<IdKey> ReadTables(const std::vector<std::string>& paths, std::set<IdKey>* acting = nullptr,
                           std::set<IdKey>* storesNothing = nullptr) {
  std::set<IdKey> out;
  for (size_t p = 0; p < paths.size(); ++p) {
  std::ifstream in(paths[p]);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line.substr(0, line.find('|')));
    IdKey k;
    if (!(s >> k.kind >> k.side >> k.id)) continue;
    out.insert(k);
    if (acting && (p > 0 || line.find(": acts") != std::string::npos)) acting->insert(k);
    if (storesNothing && line.find("|stores nothing") != std::string::npos) storesNothing->insert(k);
  }
  }
  return out;
}

using TableFn = const diagram::ScriptMethod* (*)(int*);
struct Tables {
  TableFn get = nullptr, set = nullptr;
};
Tables TablesOf(const std::string& kind) {
  if (kind == "OBJ_LAYER") return {diagram::LayerGetTable, diagram::LayerSetTable};
  if (kind == "OBJ_XYDATASET") return {diagram::XYGetTable, diagram::XYSetTable};
  return {};
}

// The ids a kind's callback may answer where it has no table: those the
// name walk probes.
std::vector<int> ProbedIds() {
  std::vector<int> ids;
  for (int id = 0; id <= 260; ++id) ids.push_back(id);
  for (int id = 300; id <= 301; ++id) ids.push_back(id);
  for (int id = 1000; id <= 1010; ++id) ids.push_back(id);
  return ids;
}

// Values of each argument form, the style objects among them made once.
struct Pool {
  int pen = 0, marker = 0, font = 0, hatch = 0, map = 0;
  std::vector<Arg> numbers, rows, texts, axes, handles;

  void Make() {
    pen = Create("OBJ_PEN", {N(2), N(3), R({0, 0, 255})});
    marker = Create("OBJ_MARKER", {N(4), N(0.5), R({255, 0, 0}), R({0, 255, 0}), N(2)});
    font = Create("OBJ_FONT", {N(12), N(700), N(0), S("Arial"), N(1), N(0), N(0), N(45), R({0, 128, 0})});
    hatch = Create("OBJ_HATCH", {N(3), N(0.2), N(0.1), N(2), R({0, 0, 255})});
    // A named map of one entry, for the ids that attach maps to objects.
    map = Create("OBJ_MAP", {});
    Send(map, OBJ_MSG_SET, 1, {S("key"), N(42)});
    numbers = {N(1), N(2), N(0), N(3), N(0.5), N(5), N(10), N(45), N(-1), N(100), N(7), N(250), N(1.5), N(4), N(8)};
    rows = {R({200, 100, 50}), R({1, 2}), R({0.5, 1.5}), R({2, 1, 9, 7}), R({1, 2, 3, 4}),  R({1, 2, 3}),
            R({10, 20, 30}), R({0, 20, 0, 10}), R({-1, 12, -2, 30}), R({2, 0.5, 3, -1}), R({1, 4, 9, 16, 25}),
            R({double(pen), 2, 0.5, 1.5, 1})};
    texts = {S("Round trip"), S("Title"), S("X"), S("Y"), S("%.2f")};
    axes = {S("X"), S("Y"), S("Z")};
    handles = {N(pen), N(marker), N(font), N(hatch), N(map)};
  }

  // Candidates of one form letter (the method tables' letters).
  std::vector<Arg> Of(char form) const {
    std::vector<Arg> out;
    auto add = [&](const std::vector<Arg>& v) { out.insert(out.end(), v.begin(), v.end()); };
    switch (form) {
      case 'a':
      case 'A': add(axes); break;
      case 'n': add(numbers); add(handles); break;
      case 'r': add(rows); add(numbers); add(handles); break;
      case 's':
      case 'S': add(texts); break;
      case 'x': add(numbers); add(texts); break;
      default: add(numbers); add(rows); add(texts); add(handles); break;
    }
    return out;
  }
};

// Every combination of the candidates of each position, at most `limit`.
std::vector<Call> Product(const std::vector<std::vector<Arg>>& positions, size_t limit) {
  std::vector<Call> out{{}};
  for (const auto& choices : positions) {
    std::vector<Call> next;
    for (const Call& c : out)
      for (const Arg& a : choices) {
        if (next.size() >= limit) break;
        Call d = c;
        d.push_back(a);
        next.push_back(std::move(d));
      }
    out = std::move(next);
  }
  return out;
}

std::vector<std::string> Alternatives(const char* forms) {
  std::vector<std::string> out;
  std::string f = forms;
  size_t start = 0;
  while (true) {
    const size_t bar = f.find('|', start);
    out.push_back(f.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// The calls tried on a set id: from its forms, or of every shape.
std::vector<Call> SetCalls(const Pool& p, const char* forms) {
  std::vector<Call> out;
  if (forms && std::strcmp(forms, "*") != 0) {
    for (const std::string& alt : Alternatives(forms)) {
      if (alt.empty()) continue;  // a set without arguments acts
      std::vector<std::vector<Arg>> positions;
      for (char f : alt) positions.push_back(p.Of(f));
      for (Call& c : Product(positions, 600)) out.push_back(std::move(c));
    }
    return out;
  }
  std::vector<Arg> one = p.Of('?');
  for (const Arg& a : one) out.push_back({a});
  const std::vector<Arg> lead = {S("X"), S("Y"), S("Title"), N(1), N(2), R({255, 0, 0}), N(p.map)};
  const std::vector<Arg> second = {N(1), N(2), N(0.5), N(3), N(p.pen), N(p.font), S("Round trip"), R({0, 0, 255}), R({1, 2})};
  for (Call& c : Product({lead, second}, 600)) out.push_back(std::move(c));
  const std::vector<Arg> first3 = {S("X"), N(1)};
  const std::vector<Arg> second3 = {N(1), N(2), N(p.pen), S("Round trip")};
  const std::vector<Arg> third3 = {N(2), N(5), N(p.pen), S("hint")};
  for (Call& c : Product({first3, second3, third3}, 600)) out.push_back(std::move(c));
  return out;
}

// The get calls that read a kind's state: each get id with the arguments its
// forms ask for (an axis name each), or, without a table, those of the
// probed ids that answer without arguments or with an axis name.
struct GetCall {
  int id;
  Call args;
};

std::vector<GetCall> GetCalls(int h, const std::string& kind, const std::set<IdKey>& skip) {
  std::vector<GetCall> out;
  auto skipped = [&](int id) { return skip.count({kind, "get", id}) != 0; };
  if (TableFn t = TablesOf(kind).get) {
    int n = 0;
    const diagram::ScriptMethod* rows = t(&n);
    for (int i = 0; i < n; ++i) {
      if (skipped(rows[i].id)) continue;
      for (const std::string& alt : Alternatives(rows[i].forms)) {
        if (alt == "" || alt == "*") out.push_back({rows[i].id, {}});
        else if (alt == "a" || alt == "A")
          for (const char* axis : {"X", "Y", "Z"}) out.push_back({rows[i].id, {S(axis)}});
        else if (alt == "n") out.push_back({rows[i].id, {N(0)}});
        else if (alt == "s") for (const char* axis : {"X", "Y"}) out.push_back({rows[i].id, {S(axis)}});
        else continue;
        break;
      }
    }
  }
  const std::set<int> tabled = [&] {
    std::set<int> ids;
    if (TableFn t = TablesOf(kind).get) {
      int n = 0;
      const diagram::ScriptMethod* rows = t(&n);
      for (int i = 0; i < n; ++i) ids.insert(rows[i].id);
    }
    return ids;
  }();
  for (int id : ProbedIds()) {
    if (tabled.count(id) || skipped(id)) continue;
    const int fresh = NextHandle();
    Result r = Send(h, OBJ_MSG_GET, id, {});
    if (r.value) {
      Describe(r.value, fresh, 0);
      out.push_back({id, {}});
      continue;
    }
    if (r.error != int32_t(QL_E_NARGS)) continue;
    // An axis name, or a key ("Title" of the summary, a map's name).
    for (const char* axis : {"X", "Y", "Z", "Title", "Round trip"}) {
      const int f = NextHandle();
      Result a = Send(h, OBJ_MSG_GET, id, {S(axis)});
      if (!a.value) continue;
      Describe(a.value, f, 0);
      out.push_back({id, {S(axis)}});
    }
  }
  return out;
}

// ---------------------------------------------------------------- documents

// The event log goes to standard error, where the test keeps it.
void QuietLog(int, const char* category, const char* text) {
  std::fprintf(stderr, "log: %s: %s\n", category ? category : "", text ? text : "");
}
// Nobody answers: a question is answered No, and every box's text goes to
// standard error with the log.
int QuietBox(void*, int kind, int, const char* text) {
  std::fprintf(stderr, "box: %s\n", text ? text : "");
  return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0;
}

// The objects of a document in the order its child walks give them: the
// document, its pages, their layers, the layers' datasets and blocks.
std::vector<int> Objects(int doc) {
  std::vector<int> out{doc};
  auto children = [](int h) {
    std::vector<int> c;
    Result r = Send(h, OBJ_MSG_FIRST_CHILD, 0, {});
    for (int k = int(r.value); k > 0 && c.size() < 1000; k = int(Send(h, OBJ_MSG_NEXT_CHILD, 0, {}).value))
      c.push_back(k);
    return c;
  };
  for (int page : children(doc)) {
    out.push_back(page);
    for (int layer : children(page)) {
      out.push_back(layer);
      for (int child : children(layer)) out.push_back(child);
    }
  }
  return out;
}

// Whether dumps show the objects' names (those of the separator renaming
// trials, besides a dump asked with `names`).
bool g_withNames = false;

// What every get of every object of the document answers, a line each;
// with `names`, the name of each object but the document (whose name is
// its path) as well.
std::string Dump(int doc, const std::set<IdKey>& skip, bool names = false) {
  static std::map<std::string, std::vector<GetCall>> calls;
  std::string out;
  for (int h : Objects(doc)) {
    const std::string kind = TypeOf(h);
    if ((names || g_withNames) && kind != "OBJ_DOCUMENT") {
      std::vector<char> name(4096);
      objreg_get_name(h, name.data(), name.size());
      out += kind + " name = \"" + name.data() + "\"\n";
    }
    auto it = calls.find(kind);
    if (it == calls.end()) it = calls.emplace(kind, GetCalls(h, kind, skip)).first;
    for (const GetCall& g : it->second) {
      const int fresh = NextHandle();
      Result r = Send(h, OBJ_MSG_GET, g.id, g.args);
      out += kind + " get " + std::to_string(g.id) + (g.args.empty() ? "" : "(" + Show(g.args) + ")") + " = " +
             Describe(r.value, fresh, 0) + "\n";
    }
  }
  return out;
}

// The first line in which two dumps differ, or nothing.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  while (true) {
    const bool he = bool(std::getline(e, le)), ha = bool(std::getline(a, la));
    if (!he && !ha) return "";
    if (he && ha && le == la) continue;
    return "was " + (he ? le : "(nothing)") + ", reads " + (ha ? la : "(nothing)");
  }
}

std::string g_picture;  // a small picture for the embedded items

// The creation arguments of the kinds that need some.
Call Making(const std::string& kind) {
  if (kind == "OBJ_XYDATASET") return {S("xy"), R({0, 1, 2, 3, 4, 5}), R({0, 1, 4, 9, 16, 25})};
  // Scattered points, which get 1 reads back.
  if (kind == "OBJ_XYZDATASET")
    return {S("xyz"), R({0, 1, 2, 0, 1, 2, 1}), R({0, 0, 0, 1, 1, 1, 0.5}), R({1, 2, 3, 2, 3, 4, 2.5})};
  if (kind == "OBJ_OLEITEM") return {S(g_picture.c_str())};
  return {};
}

struct Trial {
  int doc = 0, page = 0, layer = 0, data = 0, object = 0;
};

// A document with a page, a layer of one XY dataset, and an object of the
// kind in that layer (or the document, page, layer or dataset itself).
bool Build(const std::string& kind, Trial* t) {
  t->doc = Create("OBJ_DOCUMENT", {});
  t->page = Create("OBJ_PAGE", {});
  t->layer = Create("OBJ_LAYER", {});
  t->data = Create("OBJ_XYDATASET", Making("OBJ_XYDATASET"));
  if (!t->doc || !t->page || !t->layer || !t->data) return false;
  if (!Send(t->doc, OBJ_MSG_SET, 1, {N(t->page)}).value) return false;
  if (!Send(t->page, OBJ_MSG_SET, 1, {N(t->layer)}).value) return false;
  Send(t->layer, OBJ_MSG_SET, 3, {R({3, 3, 15, 11})});
  if (!Send(t->layer, OBJ_MSG_SET, 20, {N(t->data)}).value) return false;
  if (kind == "OBJ_DOCUMENT") t->object = t->doc;
  else if (kind == "OBJ_PAGE") t->object = t->page;
  else if (kind == "OBJ_LAYER") t->object = t->layer;
  else if (kind == "OBJ_XYDATASET") t->object = t->data;
  else {
    const int o = Create(kind.c_str(), Making(kind));
    if (!o) return false;
    // A dataset goes in with id 20, a block with 21; the kinds neither takes
    // do not live in documents.
    if (!Send(t->layer, OBJ_MSG_SET, 20, {N(o)}).value && !Send(t->layer, OBJ_MSG_SET, 21, {N(o)}).value) {
      Destroy(o);
      return false;
    }
    t->object = o;
    // A picture block made from a file reads it as a script has it do,
    // kept in the document (set 23 mode 3: its own stream) besides linked.
    if (kind == "OBJ_OLEITEM") {
      Send(o, OBJ_MSG_SET, 23, {N(3)});
      Send(o, OBJ_MSG_SET, 30, {});
    }
  }
  return true;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Export(int doc, const std::string& path) {
  const std::vector<int> objects = Objects(doc);
  for (int h : objects)
    if (TypeOf(h) == "OBJ_PAGE") return Send(h, OBJ_MSG_SET, 35, {S(path.c_str()), N(2), N(1)}).value == 1;
  return false;
}

bool Modified(const Trial& t);

// The document marked unmodified, as when it was just opened or saved.
void Unmark(const Trial& t) { Send(t.doc, OBJ_MSG_SET, 10, {N(0)}); }

// A call that is refused (answers 0 or raises) changes nothing, and the
// document it was made on must not say it changed: "lost" when it does.
void CheckRefusedUnmarked(const Trial& t, const std::string& what, const Call& c, const Result& r) {
  if (r.value != 0 && r.error == 0) return;
  if (!objreg_lookup(t.doc) || !Modified(t)) return;
  Unmark(t);
  static std::set<std::string> said;  // the first such call of an id is enough to show
  if (!said.insert(what).second) return;
  std::printf("%s lost: refused, and the document marked modified (get 10 answers 1) after %s\n", what.c_str(),
              Show(c).c_str());
}

// The calls of the list that the id takes (answers 1) on the probe
// document, which is made again when a call ends its object; *known turns
// true when the id is somebody's (a call taken, or refused for its
// arguments). Every call the id refuses must leave the probe document
// unmarked.
std::vector<Call> Taken(const std::string& kind, int id, const std::vector<Call>& calls, Trial* probe, bool* known) {
  std::vector<Call> out;
  std::set<size_t> wrongCount;
  const std::string what = kind + " set " + std::to_string(id);
  for (const Call& c : calls) {
    if (wrongCount.count(c.size())) continue;
    if (!objreg_lookup(probe->object) || !objreg_lookup(probe->doc)) {
      Destroy(probe->doc);
      *probe = Trial{};
      if (!Build(kind, probe)) return out;
    }
    if (Modified(*probe)) Unmark(*probe);
    Result r = Send(probe->object, OBJ_MSG_SET, id, c);
    CheckRefusedUnmarked(*probe, what, c, r);
    if (r.error == int32_t(QL_E_NARGS)) wrongCount.insert(c.size());
    if (r.error) *known = true;
    if (r.value != 1) continue;
    *known = true;
    out.push_back(c);
    if (out.size() >= 60) break;
  }
  return out;
}

// Saves the trial's document as BASE.kvd with what its gets answer; false
// (said as lost) when it cannot be saved.
bool SaveTrial(const Trial& t, const std::string& base, const std::string& what, const Call& c,
               const std::set<IdKey>& skip) {
  const std::string after = Dump(t.doc, skip);
  if (Send(t.doc, OBJ_MSG_SET, 18, {S((base + ".kvd").c_str())}).value != 1) {
    std::printf("%s lost: the document cannot be saved after %s\n", what.c_str(), Show(c).c_str());
    return false;
  }
  std::ofstream(base + ".dump") << after;
  std::ofstream(base + ".args") << Show(c) << "\n";
  const std::string saved = Dump(t.doc, skip);
  if (saved != after) std::printf("%s lost: saving changed it: %s\n", what.c_str(), FirstDifference(after, saved).c_str());
  if (!Export(t.doc, base + ".png")) std::printf("%s lost: the page cannot be drawn\n", what.c_str());
  return true;
}

// A refusal of a text holding `separator` (with an error code, or 0 for one
// that fails as its method fails): fine when it names the separator, or
// when it gives no reason (the text was wrong for other reasons: an axis
// name, a file); a reason that does not name it is lost. True when a
// reason was given.
bool CheckRefusal(const std::string& what, int32_t error, const char* separator) {
  char reason[256];
  if (!objreg_take_reason(error, reason, sizeof reason)) return false;
  // A reason may name the one character of the separator the text cannot
  // hold at all (a page name holds no '*' and no ':').
  bool named = std::strstr(reason, separator) != nullptr;
  for (const char* c = separator; !named && *c; ++c)
    named = std::strstr(reason, (std::string("\"") + *c + "\"").c_str()) != nullptr;
  if (named) std::printf("%s refused: %s\n", what.c_str(), reason);
  else std::printf("%s lost: refused for a reason that does not name \"%s\": %s\n", what.c_str(), separator, reason);
  return true;
}

// The separator trials of one set id: the first call it took that holds a
// text, again with each text holding each separator.
void SeparatorTrials(const std::string& kind, int id, const std::vector<Call>& taken, const std::string& dir,
                     const std::set<IdKey>& skip) {
  const auto withText = std::find_if(taken.begin(), taken.end(), [](const Call& c) {
    return std::any_of(c.begin(), c.end(), [](const Arg& a) { return a.kind == 's'; });
  });
  if (withText == taken.end()) return;
  const std::vector<StoredTextField>& fields = StoredTextFields();
  for (size_t f = 0; f < fields.size(); ++f)
    for (size_t k = 0; k < withText->size(); ++k) {
      if ((*withText)[k].kind != 's') continue;
      Call c = *withText;
      c[k].text = "left" + std::string(fields[f].separator) + "right";
      const std::string tag = "s" + std::to_string(f) + std::to_string(k);
      const std::string what = kind + " set " + std::to_string(id) + tag;
      Trial t;
      if (!Build(kind, &t)) {
        Destroy(t.doc);
        continue;
      }
      Unmark(t);
      Result r = Send(t.object, OBJ_MSG_SET, id, c);
      CheckRefusal(what, r.error, fields[f].separator);
      CheckRefusedUnmarked(t, what, c, r);
      const std::string base = dir + "/" + kind + "_" + std::to_string(id) + tag;
      if (r.value == 1 && objreg_lookup(t.doc) && SaveTrial(t, base, what, c, skip))
        std::printf("%s = %s\n", what.c_str(), Show(c).c_str());
      Destroy(t.doc);
    }
}

// The renaming trials of a kind: a name holding each separator.
void RenameTrials(const std::string& kind, const std::string& dir, const std::set<IdKey>& skip) {
  // A document's name is its file's; a page's script name is its handle's
  // alone and never stored (set 20 names the page, and its texts are tried
  // with the set ids).
  if (kind == "OBJ_DOCUMENT" || kind == "OBJ_PAGE") return;
  const std::vector<StoredTextField>& fields = StoredTextFields();
  g_withNames = true;
  for (size_t f = 0; f < fields.size(); ++f) {
    const std::string name = "left" + std::string(fields[f].separator) + "right";
    const std::string what = kind + " set name" + std::to_string(f);
    Trial t;
    if (!Build(kind, &t)) {
      Destroy(t.doc);
      continue;
    }
    Args a({S(name.c_str())});
    ObjStatus st{0, 1};
    Unmark(t);
    objreg_rename(t.object, name.c_str(), a.d.data(), &st);
    if (CheckRefusal(what, st.error, fields[f].separator) || st.error) {
      if (Modified(t)) std::printf("%s lost: refused, and the document marked modified (get 10 answers 1)\n", what.c_str());
      std::vector<char> now(4096);
      objreg_get_name(t.object, now.data(), now.size());
      if (name == now.data()) std::printf("%s lost: refused, and named so all the same\n", what.c_str());
    } else if (SaveTrial(t, dir + "/" + kind + "_name" + std::to_string(f), what, {S(name.c_str())}, skip)) {
      std::printf("%s = %s\n", what.c_str(), Show({S(name.c_str())}).c_str());
    }
    Destroy(t.doc);
  }
  g_withNames = false;
}

bool Modified(const Trial& t) {
  Result r = Send(t.doc, OBJ_MSG_GET, 10, {});
  auto* res = reinterpret_cast<Datum*>(r.value);
  if (!res) return false;
  const bool modified = res[1].type == DT_REAL_SCALAR ? res[1].u.num != 0 : res[1].u.m.count > 0 && res[1].u.m.re[1] != 0;
  vn_FreeMatrix(&res[1]);
  x_free(res);
  return modified;
}

// The new document saved under its name (BASE.kvd) before anything changes
// it: unmodified then.
bool SavedUnchanged(const Trial& t, const std::string& base) {
  return Send(t.doc, OBJ_MSG_SET, 18, {S((base + ".kvd").c_str())}).value == 1 && !Modified(t);
}

// After a change of a saved document: the document says it is modified
// (get 10), and the plain save (set 16) writes it into its file, which the
// reading run opens. A change that gave the document another file (set 19)
// is saved under the name again. Empty, or what went wrong.
std::string SaveChanged(const Trial& t, const std::string& base) {
  if (!Modified(t)) return "the document is not marked modified (get 10 answers 0)";
  if (Send(t.doc, OBJ_MSG_SET, 16, {}).value != 1) return "the document cannot be saved (set 16)";
  if (Modified(t)) return "the document is still modified after set 16";
  std::string path;
  if (auto* res = reinterpret_cast<Datum*>(Send(t.doc, OBJ_MSG_GET, 9, {}).value)) {
    if (res[1].type == DT_STRING_MATRIX && res[1].u.m.count == 1 && res[1].u.m.str[1]) path = res[1].u.m.str[1];
    vn_FreeMatrix(&res[1]);
    x_free(res);
  }
  if (path != base + ".kvd" && Send(t.doc, OBJ_MSG_SET, 18, {S((base + ".kvd").c_str())}).value != 1)
    return "the document cannot be saved under its name";
  return "";
}

// The routes that change a document besides the set ids: the object taken
// off the page (destroyed), renamed, or moved among its neighbours. Each
// acts on a saved document of its own (KIND_ROUTE.kvd), which must be
// marked modified, be written by set 16 and read back with the change
// (and, after a destroy, hold no stream of what is gone).
const std::set<IdKey>* g_skip = nullptr;  // the ids the write run leaves alone

struct Route {
  const char* name;
  // What the route needs besides the trial's document (before its save).
  bool (*prepare)(const std::string& kind, Trial& t);
  bool (*act)(const std::string& kind, Trial& t);
};

bool Nothing(const std::string&, Trial&) { return true; }

bool DestroyObject(const std::string& kind, Trial& t) {
  // A document's only page stays (the document refuses it); the document
  // itself closes.
  if (kind == "OBJ_DOCUMENT" || kind == "OBJ_PAGE") return false;
  // An undo step may keep the object (and its handle) alive.
  Destroy(t.object);
  return true;
}

// The layer holding the object destroyed, the object with it.
bool DestroyLayer(const std::string& kind, Trial& t) {
  if (kind == "OBJ_DOCUMENT" || kind == "OBJ_PAGE" || kind == "OBJ_LAYER") return false;
  Destroy(t.layer);
  return true;
}

// A named map on the object (set 300), whose stream must leave the file
// when the object goes. A kind that takes none keeps only its other
// streams to check.
bool AttachMap(const std::string& kind, Trial& t) {
  if (kind == "OBJ_DOCUMENT" || kind == "OBJ_PAGE") return true;
  const int map = Create("OBJ_MAP", {});
  if (!map) return false;
  Send(map, OBJ_MSG_SET, 1, {S("key"), N(7)});
  if (!Send(t.object, OBJ_MSG_SET, 300, {N(map), S("attached")}).value) Destroy(map);
  return true;
}

bool RenameObject(const std::string& kind, Trial& t) {
  // A document's name is its path; a page's is its tab's, which set 20
  // renames (ObjSetName names its script object alone).
  if (kind == "OBJ_DOCUMENT" || kind == "OBJ_PAGE") return false;
  const char* name = "Renamed";
  if (!objreg_set_name(t.object, name)) return false;
  Send(t.object, OBJ_MSG_NAME_CHANGED, 0, {S(name)});
  return true;
}

// A neighbour to move past: a second layer on the page, a second XY
// dataset in the layer.
bool AddNeighbour(const std::string& kind, Trial& t) {
  if (kind == "OBJ_LAYER") {
    const int other = Create("OBJ_LAYER", {});
    return other && Send(t.page, OBJ_MSG_SET, 1, {N(other)}).value == 1;
  }
  if (kind == "OBJ_XYDATASET") {
    const int other = Create("OBJ_XYDATASET", {S("neighbour"), R({0, 1, 2}), R({5, 3, 1})});
    return other && Send(t.layer, OBJ_MSG_SET, 20, {N(other)}).value == 1;
  }
  return true;
}

bool MoveObject(const std::string& kind, Trial& t) {
  // The layer in front of its neighbour (page set 38).
  if (kind == "OBJ_LAYER") return Send(t.page, OBJ_MSG_SET, 38, {N(t.layer), N(2)}).value == 1;
  // A dataset one place up and one down in its layer (gets 1002 and 1003
  // act); one of them moves it.
  if (kind == "OBJ_XYDATASET" || kind == "OBJ_XYZDATASET") {
    const std::string before = Dump(t.doc, *g_skip);
    for (int id : {1002, 1003}) {
      Result r = Send(t.object, OBJ_MSG_GET, id, {});
      if (auto* res = reinterpret_cast<Datum*>(r.value)) {
        vn_FreeMatrix(&res[1]);
        x_free(res);
      }
      if (Dump(t.doc, *g_skip) != before) break;
    }
    return true;
  }
  return false;
}

// Route names hold no "_" (the file name's last one parts kind and route).
const Route kRoutes[] = {{"destroy", AttachMap, DestroyObject},
                         {"layerdestroyed", AttachMap, DestroyLayer},
                         {"rename", Nothing, RenameObject},
                         {"move", AddNeighbour, MoveObject}};


// ---------------------------------------------------------------- marks

// What a save wrote: every stream of the file by name, but the contents
// before the last save; of the summary the texts and the page count (its
// dates, revision and editing time each save writes anew).
using Streams = std::map<std::string, std::string>;

std::string SummaryKept(const std::string& bytes) {
  CSummaryInfo info;
  if (!info.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return "(does not read)";
  std::string out = std::to_string(info.PageCount());
  for (uint32_t id : {PID_TITLE, PID_SUBJECT, PID_AUTHOR, PID_KEYWORDS, PID_COMMENTS, PID_TEMPLATE})
    out += "|" + info.GetString(id);
  return out;
}

Streams StoredStreams(const std::string& path) {
  Streams out;
  stg::StoragePtr root;
  std::vector<stg::StatStg> elements;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root)) ||
      !stg::succeeded(root->enum_elements(&elements)))
    return {{"", "the file does not open"}};
  for (const stg::StatStg& e : elements) {
    if (e.name == "Contents.bak") continue;
    if (e.type != stg::STGTY_STREAM) {
      out[e.name] = "(a storage)";
      continue;
    }
    stg::StreamPtr st;
    std::string bytes(size_t(e.size), '\0');
    uint32_t got = 0;
    if (!stg::succeeded(root->open_stream(e.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &st)) ||
        (!bytes.empty() && (!stg::succeeded(st->read(bytes.data(), uint32_t(bytes.size()), &got)) || got != bytes.size())))
      bytes = "(does not read)";
    out[e.name] = e.name == kSummaryStreamName ? SummaryKept(bytes) : std::move(bytes);
  }
  return out;
}

// The streams in which two saves differ, or nothing.
std::string StreamDifference(const Streams& before, const Streams& after) {
  std::string out;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) out += " \"" + name + "\" gone;";
    else if (it->second != bytes) out += " \"" + name + "\" changed;";
  }
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) out += " \"" + name + "\" new;";
  return out;
}

// The document of the marks pass: a trial document saved under a name of
// its own after every call that may have changed it. A group holds a
// member (a rectangle of its layer), so that its gets that take members
// out have one to take.
struct MarksDoc {
  std::string kind, dir;
  Trial t;
  int member = 0;
  int saves = 0;
  std::string path;  // its file now
  Streams stored;    // what that file holds

  ~MarksDoc() { Drop(); }
  void Drop() {
    Destroy(t.doc);
    t = Trial{};
    if (!path.empty()) unlink(path.c_str());
    path.clear();
  }
  // A document whose object lives, saved and unmarked; false when none can be made.
  bool Ready() {
    if (t.doc && objreg_lookup(t.doc) && objreg_lookup(t.object) && (!member || objreg_lookup(member))) return true;
    Drop();
    member = 0;
    if (!Build(kind, &t)) return false;
    if (kind == "OBJ_LINK") {
      member = Create("OBJ_RECT", {});
      if (!member || !Send(t.layer, OBJ_MSG_SET, 21, {N(member)}).value ||
          !Send(t.object, OBJ_MSG_SET, 20, {R({double(member)})}).value)
        return false;
      // Filled, the group is selected; no opened page has a selection.
      Send(t.object, OBJ_MSG_SET, 1, {N(0)});
    }
    return Save() && !Modified(t);
  }
  // Saves under the next name (the whole document: set 18 writes every
  // page into a new file); false when it cannot.
  bool Save() {
    const std::string next = dir + "/marks_" + kind + "_" + std::to_string(saves++) + ".saved";
    if (Send(t.doc, OBJ_MSG_SET, 18, {S(next.c_str())}).value != 1) return false;
    if (!path.empty()) unlink(path.c_str());
    path = next;
    stored = StoredStreams(path);
    return true;
  }
};

const char kMarkedUnchanged[] = "the document is marked modified, and a save writes what it wrote before";

// After a call on the marks document: the document must say it is modified
// (get 10) exactly when a save writes what it did not before. A call that
// refused and left the document unmarked changed nothing (the refusals'
// own check). Empty, or what went wrong; *changed says whether what is
// stored changed.
std::string CheckMarked(MarksDoc& m, bool refused, bool* changed) {
  *changed = false;
  if (!objreg_lookup(m.t.doc)) return "";  // the call closed it
  const bool marked = Modified(m.t);
  if (refused && !marked) return "";
  const Streams before = m.stored;
  if (!m.Save()) return "the document cannot be saved (set 18)";
  const std::string diff = StreamDifference(before, m.stored);
  *changed = !diff.empty();
  if (marked && !*changed) return kMarkedUnchanged;
  if (!marked && *changed) return "what a save writes changed (" + diff.substr(1) + ") and the document is not marked";
  return "";
}

// The marks pass of a kind: every set id (those that act aside: they save,
// print or read files) and every get id, each called with the values of
// its forms (or of every shape) on a saved document, and its name changed
// (ObjSetName): the document is marked exactly when what a save writes
// changed ("KIND set ID lost: ..."). A get that changed it is saved as
// KIND_getID.kvd, which the reading run opens and compares. Ids no value
// could drive are said ("KIND get ID not driven").
void MarksPass(const std::string& kind, const std::vector<std::pair<int, const char*>>& setIds, const Pool& pool,
               const std::string& dir, const std::set<IdKey>& skip, const std::set<IdKey>& acting,
               const std::set<IdKey>& storesNothing) {
  MarksDoc m;
  m.kind = kind;
  m.dir = dir;
  if (!m.Ready()) {
    std::printf("%s marks lost: no saved document for the marks pass\n", kind.c_str());
    return;
  }
  for (const auto& [id, forms] : setIds) {
    if (acting.count({kind, "set", id})) continue;
    // The mark itself (document set 10) says what it is told.
    if (kind == "OBJ_DOCUMENT" && id == 10) continue;
    const std::string what = kind + " set " + std::to_string(id);
    const bool nothing = storesNothing.count({kind, "set", id}) != 0;
    int taken = 0;
    std::set<size_t> wrongCount;
    // A call that marked and changed nothing may have written the value the
    // object had: the id is found out when no value it takes changes what
    // a save writes.
    bool everChanged = false;
    std::string markedUnchanged;
    for (const Call& c : SetCalls(pool, forms)) {
      if (everChanged || taken >= 8 || wrongCount.count(c.size())) continue;
      if (!m.Ready()) break;
      const Result r = Send(m.t.object, OBJ_MSG_SET, id, c);
      if (r.error == int32_t(QL_E_NARGS)) wrongCount.insert(c.size());
      const bool refused = r.value == 0 || r.error != 0;
      if (!refused) ++taken;
      bool changed = false;
      std::string why;
      if (nothing) {
        // What it sets no opening reads (a selection bit a block's record
        // carries along, say): the document stays unmarked all the same.
        if (objreg_lookup(m.t.doc) && Modified(m.t)) why = "the document is marked modified, though the id stores nothing";
        else if (objreg_lookup(m.t.doc) && !m.Save()) why = "the document cannot be saved (set 18)";
      } else {
        why = CheckMarked(m, refused, &changed);
        everChanged = everChanged || changed;
        if (why == kMarkedUnchanged && !refused) {
          if (markedUnchanged.empty()) markedUnchanged = Show(c);
          why.clear();
        }
      }
      if (!why.empty()) {
        std::printf("%s lost: %s after %s\n", what.c_str(), why.c_str(), Show(c).c_str());
        markedUnchanged.clear();
        m.Drop();  // the next id starts from a saved document again
        break;
      }
    }
    // Ids the table says are no settings (saving numbers them anew, say)
    // are left to their reasons.
    if (!everChanged && !markedUnchanged.empty() && !skip.count({kind, "set", id}))
      std::printf("%s lost: %s after %s, and no value it took changed that\n", what.c_str(), kMarkedUnchanged,
                  markedUnchanged.c_str());
  }
  // Gets: every id the table lists or the name walk probes, with no value,
  // an axis name or key, a number, or the group's member, from a document
  // made anew (the sets left a selection, which no file keeps).
  m.Drop();
  std::set<int> getIds;
  if (TableFn t = TablesOf(kind).get) {
    int n = 0;
    const diagram::ScriptMethod* rows = t(&n);
    for (int i = 0; i < n; ++i) getIds.insert(rows[i].id);
  }
  const std::set<int> tabled = getIds;
  for (int id : ProbedIds()) getIds.insert(id);
  for (int id : getIds) {
    if (acting.count({kind, "get", id})) continue;
    const std::string what = kind + " get " + std::to_string(id);
    bool driven = false, known = tabled.count(id) != 0, done = false;
    std::vector<Call> calls = {{}, {S("X")}, {S("Y")}, {S("Z")}, {S("Title")}, {S("Round trip")}, {N(0)}, {N(1)}};
    if (m.Ready() && m.member) calls.push_back({R({double(m.member)})});
    for (const Call& c : calls) {
      if (done || !m.Ready()) break;
      // The member's handle is looked up anew: the document may have been made again.
      Call call = c;
      if (!c.empty() && c[0].kind == 'r') call = {R({double(m.member)})};
      const int fresh = NextHandle();
      const Result r = Send(m.t.object, OBJ_MSG_GET, id, call);
      const bool answered = r.value != 0;
      Describe(r.value, fresh, 0);
      if (r.error && r.error != int32_t(QL_E_NARGS) && r.error != int32_t(QL_E_ARGTYPE)) known = true;
      if (r.error == int32_t(QL_E_NARGS)) known = true;
      if (answered) driven = known = true;
      bool changed = false;
      const std::string why = CheckMarked(m, !answered, &changed);
      if (!why.empty()) {
        std::printf("%s lost: %s after %s\n", what.c_str(), why.c_str(), Show(call).c_str());
        m.Drop();
        done = true;
      }
      // What a get changed must survive a save and an opening, as a set's.
      if (changed && objreg_lookup(m.t.doc)) {
        const std::string base = dir + "/" + kind + "_get" + std::to_string(id);
        if (SaveTrial(m.t, base, what, call, skip)) std::printf("%s = %s\n", what.c_str(), Show(call).c_str());
        m.Drop();
        done = true;
      }
    }
    if (known && !driven && !done) std::printf("%s not driven\n", what.c_str());
  }
  // The name (ObjSetName): taken or refused, the same rule.
  if (m.Ready()) {
    Args a({S("Renamed")});
    ObjStatus st{0, 1};
    objreg_rename(m.t.object, "Renamed", a.d.data(), &st);
    char reason[256];
    const bool refused = st.error != 0 || objreg_take_reason(0, reason, sizeof reason);
    bool changed = false;
    std::string why = CheckMarked(m, refused, &changed);
    // A name taken is one the object keeps: its file says it.
    if (why.empty() && !refused && !changed) why = "the name was taken (1), and a save writes what it wrote before";
    if (!why.empty()) std::printf("%s set name lost: %s after ObjSetName \"Renamed\"\n", kind.c_str(), why.c_str());
  }
}

int Write(const std::string& dir, const std::set<IdKey>& skip, const std::set<IdKey>& acting,
          const std::set<IdKey>& storesNothing) {
  g_skip = &skip;
  Pool pool;
  pool.Make();
  if (!pool.pen || !pool.marker || !pool.font || !pool.hatch || !pool.map) {
    std::fprintf(stderr, "kv_roundtrip: the style objects cannot be made\n");
    return 1;
  }
  g_picture = dir + "/picture.png";
  {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(30, 140, 200));
    for (int y = 0; y < 30; ++y) img.setPixel(y, y, qRgb(250, 250, 0));
    if (!img.save(QString::fromStdString(g_picture))) return 1;
  }
  const int count = objreg_type_count();
  for (int i = 0; i < count; ++i) {
    const int type = objreg_type_at(i);
    char name[OBJREG_TYPE_NAME_SIZE] = {};
    objreg_get_type_name_of(type, name, sizeof name);
    const std::string kind = name;
    // One kind alone when KV_ROUNDTRIP_KIND names it (to look at one).
    if (const char* only = std::getenv("KV_ROUNDTRIP_KIND"); only && kind != only) continue;
    Trial probe;
    if (!Build(kind, &probe)) {
      Destroy(probe.doc);
      std::printf("kind %s not in documents\n", name);
      continue;
    }
    std::printf("kind %s\n", name);
    // The set ids: the table's rows, or every probed id.
    std::vector<std::pair<int, const char*>> ids;
    if (TableFn t = TablesOf(kind).set) {
      int n = 0;
      const diagram::ScriptMethod* rows = t(&n);
      for (int k = 0; k < n; ++k) ids.push_back({rows[k].id, rows[k].forms});
    }
    std::set<int> tabled;
    for (auto& [id, forms] : ids) tabled.insert(id);
    for (int id : ProbedIds())
      if (!tabled.count(id)) ids.push_back({id, nullptr});
    for (auto& [id, forms] : ids) {
      if (skip.count({kind, "set", id})) {
        std::printf("%s set %d skipped\n", name, id);
        continue;
      }
      // First on the probe document: which calls the id takes at all. Most
      // probed ids are nobody's, and a document each would cost.
      bool known = forms != nullptr;
      const std::vector<Call> taken = Taken(kind, id, SetCalls(pool, forms), &probe, &known);
      if (taken.empty()) {
        if (known) std::printf("%s set %d no effect\n", name, id);
        continue;
      }
      Trial t;
      const std::string base = dir + "/" + kind + "_" + std::to_string(id);
      if (!Build(kind, &t) || !SavedUnchanged(t, base)) {
        std::fprintf(stderr, "kv_roundtrip: no document for %s\n", name);
        return 1;
      }
      const std::string before = Dump(t.doc, skip);
      bool done = false;
      for (const Call& c : taken) {
        // A call that changed nothing may still have marked the document:
        // each call starts from a saved one.
        if (Modified(t) && Send(t.doc, OBJ_MSG_SET, 16, {}).value != 1) break;
        Result r = Send(t.object, OBJ_MSG_SET, id, c);
        if (!r.called || !objreg_lookup(t.doc)) break;  // the object or its document is gone
        if (r.value != 1) continue;
        const std::string after = Dump(t.doc, skip);
        if (after == before) continue;
        // What the document shows before it is saved is what it must show
        // when opened; saving must not change it either.
        std::ofstream(base + ".dump") << after;
        std::ofstream(base + ".args") << Show(c) << "\n";
        const std::string why = SaveChanged(t, base);
        if (!why.empty()) {
          std::printf("%s set %d lost: %s after %s\n", name, id, why.c_str(), Show(c).c_str());
          Export(t.doc, base + ".png");
          done = true;
          break;
        }
        const std::string saved = Dump(t.doc, skip);
        if (saved != after) std::printf("%s set %d lost: saving changed it: %s\n", name, id, FirstDifference(after, saved).c_str());
        if (!Export(t.doc, base + ".png")) std::printf("%s set %d lost: the page cannot be drawn\n", name, id);
        std::printf("%s set %d = %s\n", name, id, Show(c).c_str());
        done = true;
        break;
      }
      Destroy(t.doc);
      if (!done) {
        std::printf("%s set %d no effect\n", name, id);
        // Nothing to read back: the document saved before the set goes.
        unlink((base + ".kvd").c_str());
      }
      SeparatorTrials(kind, id, taken, dir, skip);
    }
    for (const Route& route : kRoutes) {
      Trial t;
      const std::string base = dir + "/" + kind + "_" + route.name;
      if (!Build(kind, &t) || !route.prepare(kind, t) || !SavedUnchanged(t, base)) {
        std::fprintf(stderr, "kv_roundtrip: no document for %s %s\n", name, route.name);
        return 1;
      }
      const bool named = std::strcmp(route.name, "rename") == 0;
      const std::string before = Dump(t.doc, skip, named);
      if (!route.act(kind, t)) {
        std::printf("%s %s not a route\n", name, route.name);
        Destroy(t.doc);
        unlink((base + ".kvd").c_str());
        continue;
      }
      const std::string after = Dump(t.doc, skip, named);
      std::string why = after == before ? "nothing the gets answer changed" : SaveChanged(t, base);
      if (!why.empty()) {
        std::printf("%s set %s lost: %s\n", name, route.name, why.c_str());
        // Read back all the same: one line per document written.
        std::ofstream(base + ".dump") << after;
        std::ofstream(base + ".args") << "\n";
        Export(t.doc, base + ".png");
      } else {
        std::ofstream(base + ".dump") << after;
        std::ofstream(base + ".args") << "\n";
        const std::string saved = Dump(t.doc, skip, named);
        if (saved != after) std::printf("%s set %s lost: saving changed it: %s\n", name, route.name, FirstDifference(after, saved).c_str());
        if (!Export(t.doc, base + ".png")) std::printf("%s set %s lost: the page cannot be drawn\n", name, route.name);
        std::printf("%s %s done\n", name, route.name);
      }
      Destroy(t.doc);
    }
    RenameTrials(kind, dir, skip);
    MarksPass(kind, ids, pool, dir, skip, acting, storesNothing);
    Destroy(probe.doc);
  }
  return 0;
}

int ReadBack(const std::string& dir, const std::set<IdKey>& skip) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".kvd") == 0) names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  // The files of the read-and-save check, made and removed there.
  const std::string scratch = dir + "/resaved";
  mkdir(scratch.c_str(), 0700);
  for (const std::string& n : names) {
    const std::string base = dir + "/" + n;
    const size_t cut = n.rfind('_');
    // KIND_getID: what a get changed.
    const bool byGet = n.compare(cut + 1, 3, "get") == 0;
    const std::string what = n.substr(0, cut) + (byGet ? " get " + n.substr(cut + 4) : " set " + n.substr(cut + 1));
    g_withNames = n.compare(cut + 1, 4, "name") == 0;
    int doc = Create("OBJ_DOCUMENT", {S((base + ".kvd").c_str())});
    // A document the set protected opens with the password it was given:
    // one of the texts of the set's arguments.
    std::string password;
    std::istringstream given(Read(base + ".args"));
    for (std::string word; !doc && std::getline(given, word, '"');)
      if (std::getline(given, word, '"')) {
        doc = Create("OBJ_DOCUMENT", {S((base + ".kvd").c_str()), N(0), S(word.c_str())});
        if (doc) password = word;
      }
    if (!doc) {
      std::printf("%s lost: the document does not open\n", what.c_str());
      continue;
    }
    const bool named = n.size() > 7 && n.compare(n.size() - 7, 7, "_rename") == 0;
    const std::string expected = Read(base + ".dump"), actual = Dump(doc, skip, named);
    std::ofstream(base + ".back") << actual;
    std::string why = FirstDifference(expected, actual);
    if (why.empty() && Export(doc, base + ".back.png")) {
      const PictureDifference p = ComparePictures(QImage(QString::fromStdString(base + ".png")),
                                                  QImage(QString::fromStdString(base + ".back.png")));
      if (!p.alike) why = "the page draws otherwise: " + p.why;
    }
    Destroy(doc);
    // The saved file holds no stream that no object of it names. Checked
    // here, where no other document is open: the check counts the streams
    // every live dataset names as named.
    std::vector<std::string> unnamed;
    std::string error;
    if (!named_streams::Unnamed(base + ".kvd", password, &unnamed, &error)) {
      if (why.empty()) why = "its streams cannot be checked: " + error;
    } else if (!unnamed.empty() && why.empty()) {
      why = "the saved file holds streams no object names:";
      for (const std::string& u : unnamed) why += " \"" + u + "\"";
    }
    // What was written is read back: the file, opened, read and saved
    // under a new name, and that file saved again, give the same streams.
    std::vector<std::string> resaved;
    if (why.empty() && !resave_check::Differences(base + ".kvd", password, scratch, &resaved, &error))
      why = "it does not save again: " + error;
    else if (why.empty() && !resaved.empty())
      why = "read and saved again, the file differs: " + resaved.front();
    if (why.empty()) std::printf("%s kept\n", what.c_str());
    else std::printf("%s lost: %s\n", what.c_str(), why.c_str());
  }
  rmdir(scratch.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const char kUsage[] = "usage: kv_roundtrip write|read DIR [TABLE ...]\n";
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("kv_roundtrip (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s  write: sets every settable id of every kind, each in a document of its own, saved in DIR;\n"
                "  read: opens them again and compares every get, the points and the page's picture\n",
                kUsage);
    return 0;
  }
  for (int k = 1; k < argc; ++k)
    if (argv[k][0] == '-' && argv[k][1]) {
      std::fprintf(stderr, "kv_roundtrip: unknown option %s\n%s", argv[k], kUsage);
      return 2;
    }
  if (argc < 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "read") != 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!kv_register_page_model()) {
    std::fprintf(stderr, "kv_roundtrip: the page model does not register\n");
    return 1;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  x_message_box_set_handler(QuietBox);
  x_log_set_handler(QuietLog);
  // Handles of both runs far above any number a get answers, so that a
  // number that names a live object is a handle.
  while (NextHandle() < kHandleBase) {}
  std::set<IdKey> acting, storesNothing;
  const std::set<IdKey> skip = ReadTables(std::vector<std::string>(argv + 3, argv + argc), &acting, &storesNothing);
  const int status =
      std::strcmp(argv[1], "write") == 0 ? Write(argv[2], skip, acting, storesNothing) : ReadBack(argv[2], skip);
  std::fflush(stdout);
  kv_close_page_model();
  return status;
}
