// Map objects saved as XML and loaded again (obj_save, obj_load), with
// shared and cyclic maps written once and referred to by id; obj_load also
// reads the binary named-map files of the main program.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "error_object.h"
#include "gc.h"
#include "kvmath/lazy_library.h"
#include "map.h"
#include "opcodes.h"
#include "record_reader.h"
#include "vnlib.h"
#include "xlib/x_atomic.h"
#include "xlib/x_crossing.h"
#include "xlib/x_text.h"
#include "xlib/x_error.h"
#include "xlib/x_file.h"
#include "xlib/x_numbers.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"
#include "xlib/x_tree.h"
#include "xlib/x_utf8.h"
#include "xlib/x_xml.h"

namespace ql {

namespace {

// Reports failure to the interpreter by setting the code in ci and handing back a null result, so
// a built-in can end with "return fail(...)" in a single step.
Datum* fail(CallInfo* ci, uint32_t code) {
  ci->error = int32_t(code);
  return nullptr;
}

// ---------------------------------------------------------------- writing

struct SaveError {
  // Thrown from deep inside the writer and caught in bi_obj_save, which puts this text into the
  // script error. It must point to storage that outlives the unwinding; the throwers here use
  // string literals.
  const char* what;
};

// Checks a number format: flags, width, precision, one floating conversion
// and nothing else.
bool valid_number_format(const char* f) {
  // The format comes from the script and goes to snprintf with exactly one double, so any other
  // conversion would read an argument that was not passed. "%12.6f" passes: width of two digits,
  // precision of one, then f and the end. "%d", "%.f" and "%g " are refused.
  if (*f++ != '%') return false;
  while (*f && std::strchr("-+ #0", *f)) ++f;
  // Counts digits rather than computing the value, which keeps width at 999 or less without any
  // overflow to think about. No digits at all is fine here, unlike after the point.
  int digits = 0;
  while (*f >= '0' && *f <= '9') ++f, ++digits;
  if (digits > 3) return false;
  if (*f == '.') {
    ++f;
    digits = 0;
    while (*f >= '0' && *f <= '9') ++f, ++digits;
    if (digits < 1 || digits > 3) return false;
  }
  // The test for the terminator must come first, because strchr also finds the zero byte at the
  // end of its list and would accept a format that stops early.
  if (!*f || !std::strchr("eEfgG", *f)) return false;
  return f[1] == 0;
}

// Builds the whole document in memory. The ids table maps each map already opened to its number,
// which is how shared and cyclic maps become references. The caller must set fmt and enter the
// root under id 1 before calling entries; that is why next_id starts at 2.
struct Writer {
  std::string out;
  const char* fmt;
  std::unordered_map<const MapData*, int> ids;
  int next_id = 2;

  // Measures first, then prints straight into out, so no fixed buffer limits the width a script
  // may ask for. snprintf also writes a terminator: for "0.5" n is 3, the string grows by 4 and is
  // then cut back by one.
  void num(double x) {
    XNumbersC numbers;
    int n = std::snprintf(nullptr, 0, fmt, x);
    if (n <= 0) return;
    size_t at = out.size();
    out.resize(at + size_t(n) + 1);
    std::snprintf(&out[at], size_t(n) + 1, fmt, x);
    out.resize(at + size_t(n));
  }
  // Escapes a text for element content (attr false) or a quoted attribute.
  // White space that the parser would change is written as a character
  // reference; other control bytes cannot be carried by XML 1.0. A lost
  // character leaves as the '?' it is shown as.
  void text(const char* s, bool attr) {
    for (const char* q = s ? s : ""; *q; ++q) {
      const unsigned char c = static_cast<unsigned char>(xtext::leaving_byte(*q));
      const unsigned char* p = &c;
      switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += attr ? "&#10;" : "\n"; break;
        case '\t': out += attr ? "&#9;" : "\t"; break;
        default:
          // Tab, line feed and carriage return were handled above, so what reaches this test, such
          // as byte 0x07, has no XML 1.0 form. Throwing abandons the save before any file is
          // touched.
          if (*p < 0x20) throw SaveError{"a text holds a control character"};
          if (*p < 0x80) {
            out += char(*p);
          } else {  // the script's Windows-1252 character, in the UTF-8 the file declares
            // One character needs at most four UTF-8 bytes. For example byte 0x80, the euro sign
            // in Windows-1252, is U+20AC and becomes the three bytes E2 82 AC.
            char u[4];
            out.append(u, x_utf8_encode(x_cp1252_to_unicode(*p), u));
          }
      }
    }
  }
  // A string key wins over a number key, and with neither nothing is written. The two attribute
  // names keep the text '1' and the number 1 apart when the file is loaded.
  void key_attrs(const char* skey, const double* nkey) {
    if (skey) {
      out += " key='";
      text(skey, true);
      out += "'";
    } else if (nkey) {
      char buf[40];
      XNumbersC numbers;
      // Seventeen significant digits already bring a double back exactly, so 18 lose nothing. The
      // longest result is 33 characters (7 before the number, 25 for one like
      // -1.23456789012345678e-308, and the closing quote), which fits the buffer with its
      // terminator.
      std::snprintf(buf, sizeof buf, " ikey='%.18g'", *nkey);
      out += buf;
    }
  }
  // Leaves the tag open on purpose: the caller adds further attributes or the closing bracket, and
  // for matrices dims does both.
  void start(const char* elem, const char* skey, const double* nkey) {
    out += "<";
    out += elem;
    key_attrs(skey, nkey);
  }
  void dims(const MatrixDesc& m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " rows='%d' cols='%d'>\n", m.rows, m.cols);
    out += buf;
  }
  void complex_body(const QlComplex& z) {
    num(z.re);
    // Remembers where the imaginary part begins so that its first character can be inspected after
    // printing. With the default format 1.5 and -2 give "1.5-2i", while 1.5 and 2 give "1.5+2i";
    // complex_of relies on that sign to find the second number.
    size_t at = out.size();
    num(z.im);
    if (out[at] != '-') out.insert(at, "+");  // a negative part brings its own sign
    out += "i";
  }

  // Writes one entry; a map not written before is only opened, and returned
  // for the caller to write its entries and close it.
  const MapData* entry(const char* skey, const double* nkey, const Datum& v) {
    switch (v.type) {
      case DT_REAL_SCALAR:
        start("number", skey, nkey);
        out += ">";
        num(v.u.num);
        out += "</number>\n";
        return nullptr;
      case DT_REAL_MATRIX:
        // A matrix of one element is written like a scalar, so it comes back from a load as a
        // plain number. Element arrays count from 1, hence re[1].
        if (v.u.m.count == 1) {
          start("number", skey, nkey);
          out += ">";
          num(v.u.m.re[1]);
          out += "</number>\n";
          return nullptr;
        }
        start("number-matrix", skey, nkey);
        dims(v.u.m);
        // Elements go out in storage order with no position of their own. The loader fills its
        // matrix by counting children in the same order, and an empty matrix is just the tag with
        // rows and cols and no children.
        for (int32_t k = 1; k <= v.u.m.count; ++k) {
          out += "<number>";
          num(v.u.m.re[k]);
          out += "</number>\n";
        }
        out += "</number-matrix>\n";
        return nullptr;
      case DT_STRING_MATRIX:
        if (v.u.m.count == 1) {
          start("string", skey, nkey);
          out += ">";
          text(v.u.m.str[1], false);
          out += "</string>\n";
          return nullptr;
        }
        start("string-matrix", skey, nkey);
        dims(v.u.m);
        for (int32_t k = 1; k <= v.u.m.count; ++k) {
          out += "<string>";
          text(v.u.m.str[k], false);
          out += "</string>\n";
        }
        out += "</string-matrix>\n";
        return nullptr;
      case DT_COMPLEX_MATRIX:
        if (v.u.m.count == 1) {
          start("complex", skey, nkey);
          out += ">";
          complex_body(v.u.m.cx[1]);
          out += "</complex>\n";
          return nullptr;
        }
        start("complex-matrix", skey, nkey);
        dims(v.u.m);
        for (int32_t k = 1; k <= v.u.m.count; ++k) {
          out += "<complex>";
          complex_body(v.u.m.cx[k]);
          out += "</complex>\n";
        }
        out += "</complex-matrix>\n";
        return nullptr;
      case DT_VARIANT_MATRIX:
        start("variant-matrix", skey, nkey);
        dims(v.u.m);
        for (int32_t k = 1; k <= v.u.m.count; ++k) {
          const VariantElement& e = v.u.m.var[k];
          switch (e.type) {
            case DT_REAL_MATRIX: out += "<number>"; num(e.v.re); out += "</number>\n"; break;
            case DT_STRING_MATRIX: out += "<string>"; text(e.v.str, false); out += "</string>\n"; break;
            case DT_COMPLEX_MATRIX: out += "<complex>"; complex_body(e.v.cx); out += "</complex>\n"; break;
            case DT_OBJECT_MATRIX: out += "<number>0</number>\n"; break;
            default: break;
          }
        }
        out += "</variant-matrix>\n";
        return nullptr;
      case DT_GC_OBJECT: {
        // A collected object that is not a map gets no element at all, so its key does not appear
        // in the file.
        if (!is_map_value(v)) return nullptr;
        const MapData* m = map_of(v.u.gc);
        auto it = ids.find(m);
        if (it != ids.end()) {
          start("obj", skey, nkey);
          out += " ref='" + std::to_string(it->second) + "'/>\n";
          return nullptr;
        }
        int id = next_id++;
        // The number is recorded before any of the map's entries are written, so a path leading
        // back to this map finds it and ends as a reference. If map 1 holds map 2 under 'x' and
        // map 2 holds map 1 under 'up', the inner entry is written as <obj key='up' ref='1'/>.
        ids.emplace(m, id);
        out += "<obj id='" + std::to_string(id) + "'";
        key_attrs(skey, nkey);
        out += ">\n";
        return m;
      }
      default: return nullptr;  // automation objects, function references
    }
  }

  // The entries of a map, and of the maps inside it, depth first. The open
  // maps are kept in a list rather than on the call stack, so any nesting
  // that fits in memory is written (a linked list of many thousand maps).
  void entries(const MapData* root) {
    // The place reached in one open map: num is the next number key, str the next string key, and
    // strings tells that the walk has moved from the first tree to the second.
    struct Frame {
      const MapTable* t;
      x_dtree_node* num;
      x_tree_node* str;
      bool strings;
    };
    auto frame = [](const MapData* m) {
      const MapTable* t = m->active;
      return Frame{t, t && t->num ? x_dtree_first(t->num) : nullptr, nullptr, false};
    };
    std::vector<Frame> open{frame(root)};
    while (!open.empty()) {
      // f refers into the vector, so it is invalid once push_back has run; the code below
      // therefore starts the loop again right after opening an inner map.
      Frame& f = open.back();
      const MapData* inner = nullptr;
      if (!f.t) {
        // an empty map has no table
      } else if (!f.strings && f.num) {
        double key = x_dtree_node_key(f.num);
        const Datum& v = *static_cast<const Datum*>(x_dtree_node_value(f.num));
        // Steps on before the entry is written. If the entry opens an inner map, this frame is
        // left alone until that map is finished and then resumes at the following key instead of
        // repeating this one.
        f.num = x_dtree_next(f.t->num, f.num);
        inner = entry(nullptr, &key, v);
      } else if (!f.strings) {
        f.strings = true;
        // The string keys are put in order only when the number keys are used up. The loop
        // restarts afterwards, so a map without string keys falls through to the closing step on
        // the next pass.
        const x_tree* st = ordered_str(f.t);
        if (!st) throw SaveError{"no memory"};
        f.str = x_tree_first(st);
        continue;
      } else if (f.str) {
        const char* key = static_cast<const char*>(x_tree_node_key(f.str));
        const Datum& v = *static_cast<const Datum*>(x_tree_node_value(f.str));
        f.str = x_tree_next(f.t->str, f.str);  // (ordered when the walk began)
        inner = entry(key, nullptr, v);
      }
      if (inner) {
        open.push_back(frame(inner));
        continue;
      }
      // While strings is false the map is not finished even if num has run out, since the string
      // tree has not been looked at yet. Only with strings set and str null, or with no table, is
      // the map closed.
      if (f.t && (!f.strings || f.str)) continue;  // more entries to come
      open.pop_back();
      if (!open.empty()) out += "</obj>\n";  // the root's end is the caller's
    }
  }
};

// ---------------------------------------------------------------- reading

// Text from the parser (UTF-8) to the 8-bit code page: the characters up to
// U+00FF are the same bytes (files declared ISO-8859-1 by earlier versions
// held the script's Windows-1252 bytes, which the parser hands over as
// U+0080..U+00FF), the rest go through Windows-1252.
std::string from_utf8(const char* s, size_t n) {
  // Worked example: C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is stored as that single byte. C5 92
  // gives 0x152, above 0xFF, and goes through the Windows-1252 conversion.
  std::string out;
  size_t i = 0;
  while (i < n) {
    unsigned char c = uint8_t(s[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
      continue;
    }
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // Shortens a sequence that the end of the text cuts off, so no byte past n is read.
    if (i + len > n) len = n - i;
    // Lengths other than 2 get 0x100, a value just outside the single-byte range, which steers
    // them to the conversion below.
    uint32_t cp = len == 2 ? ((c & 0x1Fu) << 6) | (uint8_t(s[i + 1]) & 0x3Fu) : 0x100;
    if (len == 2 && cp <= 0xFF) out += char(cp);
    else out += utf8_to_cp1252(s + i, len);
    i += len;
  }
  return out;
}

#ifndef QL_EXPAT_LIB
#define QL_EXPAT_LIB ""
#endif

// Expat comes into the process with the first object file read.
struct ExpatCalls {
  // Each pointer takes its type from Expat's own header declaration, so a call through the table
  // is checked by the compiler like a direct call.
  decltype(&::XML_ParserCreate) XML_ParserCreate = nullptr;
  decltype(&::XML_ParserFree) XML_ParserFree = nullptr;
  decltype(&::XML_SetUserData) XML_SetUserData = nullptr;
  decltype(&::XML_SetElementHandler) XML_SetElementHandler = nullptr;
  decltype(&::XML_SetCharacterDataHandler) XML_SetCharacterDataHandler = nullptr;
  decltype(&::XML_Parse) XML_Parse = nullptr;
  decltype(&::XML_StopParser) XML_StopParser = nullptr;
  decltype(&::XML_GetErrorCode) XML_GetErrorCode = nullptr;
  decltype(&::XML_ErrorString) XML_ErrorString = nullptr;
  decltype(&::XML_GetCurrentLineNumber) XML_GetCurrentLineNumber = nullptr;
  decltype(&::XML_GetCurrentColumnNumber) XML_GetCurrentColumnNumber = nullptr;
};

// Binds the functions once per process, also when several threads arrive together. The result of
// loading is tested on each call, so after a failed load every later call raises again instead of
// returning null pointers.
const ExpatCalls& expat() {
  static ExpatCalls calls;
  static kvmath::LazyLibrary* lib = new kvmath::LazyLibrary("Expat", QL_EXPAT_LIB);  // kept loaded to the end
  std::call_once(lib->once, [] {
    KV_LAZY_BIND(*lib, calls, XML_ParserCreate);
    KV_LAZY_BIND(*lib, calls, XML_ParserFree);
    KV_LAZY_BIND(*lib, calls, XML_SetUserData);
    KV_LAZY_BIND(*lib, calls, XML_SetElementHandler);
    KV_LAZY_BIND(*lib, calls, XML_SetCharacterDataHandler);
    KV_LAZY_BIND(*lib, calls, XML_Parse);
    KV_LAZY_BIND(*lib, calls, XML_StopParser);
    KV_LAZY_BIND(*lib, calls, XML_GetErrorCode);
    KV_LAZY_BIND(*lib, calls, XML_ErrorString);
    KV_LAZY_BIND(*lib, calls, XML_GetCurrentLineNumber);
    KV_LAZY_BIND(*lib, calls, XML_GetCurrentColumnNumber);
  });
  if (!lib->why.empty()) kvmath::raise_unloaded(*lib);
  return calls;
}

// The order matters: the matrix kinds come last because on_start recognises them with k.kind >=
// K_NUM_MATRIX. A new scalar kind belongs before that one.
enum Kind { K_OBJ, K_NUMBER, K_STRING, K_COMPLEX, K_NUM_MATRIX, K_STR_MATRIX, K_CX_MATRIX, K_VAR_MATRIX };

// One element between its start and end tags. Only a matrix element uses matrix and fill, only an
// obj uses map, and text gathers the content until a child begins.
struct Open {
  Kind kind;
  bool has_key = false, skey = false;
  std::string key;
  double nkey = 0;
  std::string text;
  bool text_done = false;  // a child element ended the text
  GcObject* map = nullptr;  // obj
  Datum matrix{};           // matrix elements
  int32_t fill = 0;         // next element (from 1)
};

// State of one parse, handed to the Expat callbacks as user data. The stack holds the open
// elements from the root inwards: on_start pushes, on_text adds to the innermost, and on_end turns
// it into a value for its parent. The first error stops everything, and its code picks the message
// in load_xml.
struct Loader {
  ScriptContext* ctx;
  const ExpatCalls& xml;
  XML_Parser parser = nullptr;
  std::vector<Open> stack;
  std::unordered_map<long, GcObject*> ids;
  GcPinList pins;
  bool root_seen = false;
  int error = 0;
  long line = 0, col = 0;

  ~Loader() {
    // Releases the matrices of elements still open when the parse broke off. A finished matrix has
    // been cleared from its stack entry by then, so it is not freed here a second time.
    for (Open& o : stack) free_datum_data(&o.matrix);
  }
  void fail_at(int code) {
    // Keeps the first error and its position. Expat may still deliver a few callbacks after being
    // stopped, which is also why the handlers begin by testing error.
    if (error) return;
    error = code;
    line = long(xml.XML_GetCurrentLineNumber(parser));
    // Expat counts columns from 0, while the message counts them from 1.
    col = long(xml.XML_GetCurrentColumnNumber(parser)) + 1;
    xml.XML_StopParser(parser, XML_FALSE);
  }
  // Expat passes attributes as alternating names and values, ended by a null name, hence the steps
  // of two.
  static const char* attr(const XML_Char** a, const char* name) {
    for (; a && a[0]; a += 2)
      if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
  }
  void take_key(Open& o, const XML_Char** a) {
    if (const char* k = attr(a, "key")) {
      o.has_key = o.skey = true;
      o.key = from_utf8(k, std::strlen(k));
    } else if (const char* ik = attr(a, "ikey")) {
      o.has_key = true;
      o.nkey = x_strtod_c(ik, nullptr);
    }
  }
  // Builds the key as a value that the caller must free. A result of type 0 means there was no
  // memory, and store tests for exactly that.
  Datum key_value(const Open& o) {
    Datum k{};
    if (o.skey) {
      k.type = DT_STRING_MATRIX;
      if (!vn_AllocStringMatrix(&k.u.m, 1, 1)) return Datum{};
      k.u.m.str[1] = x_str_dup(o.key.c_str());
      if (!k.u.m.str[1]) {
        vn_FreeStringMatrix(&k.u.m);
        return Datum{};
      }
      return k;
    }
    return real_scalar(o.nkey);
  }
  // Stores v (taken over) under the key of o into the enclosing obj.
  void store(const Open& o, Datum v, int missing_key_error) {
    // The parent is the entry below the innermost one, so the child must still be on the stack
    // when this runs. Callers pop only afterwards, and they have already made sure that the parent
    // is an obj.
    Open& parent = stack[stack.size() - 2];
    if (!o.has_key) {
      free_datum_data(&v);
      return fail_at(missing_key_error);
    }
    Datum k = key_value(o);
    if (k.type == 0) {
      free_datum_data(&v);
      return fail_at(1);
    }
    uint32_t e = map_store(map_of(parent.map), k, v);
    free_datum_data(&k);
    // Takes over v on each path: it is freed after a failed store as well as a good one. A
    // collected object is left alone, since it is not owned through the value.
    if (v.type != DT_GC_OBJECT) free_datum_data(&v);
    if (e) fail_at(e == QL_E_NOMEM ? 1 : 4);
  }
  // Accepts one number with white space around it. Empty text fails because nothing was converted,
  // and "12 x" fails because something other than space is left over.
  bool number_of(const std::string& t, double* x) {
    const char* s = t.c_str();
    char* end;
    errno = 0;
    *x = x_strtod_c(s, &end);
    if (end == s) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    return *end == 0;
  }
  // Reads the form that complex_body writes. In "1.5-2i" the first conversion stops at the minus
  // sign, the second reads -2, and a single i must end the text. A lone "2i" is refused, since no
  // second number follows the 2.
  bool complex_of(const std::string& t, QlComplex* z) {
    size_t a = t.find_first_not_of(" \t\r\n"), b = t.find_last_not_of(" \t\r\n");
    if (a == std::string::npos) return false;
    std::string s = t.substr(a, b - a + 1);
    const char* p = s.c_str();
    char* end;
    z->re = x_strtod_c(p, &end);
    if (end == p) return false;
    const char* q = end;
    z->im = x_strtod_c(q, &end);
    if (end == q) return false;
    return end[0] == 'i' && end[1] == 0;
  }

  void on_start(const XML_Char* name, const XML_Char** a) {
    if (error) return;
    if (!root_seen) {
      if (std::strcmp(name, "obj") != 0) return fail_at(5);
      root_seen = true;
      Open o{K_OBJ};
      // The root is the caller's own map, which load_xml has entered under id 1. No attributes are
      // read from the root element.
      o.map = ids[1];
      stack.push_back(std::move(o));
      return;
    }
    if (stack.empty()) return fail_at(4);  // a second root
    Open& top = stack.back();
    // From here on the parent's text is closed, so characters between or after children are not
    // mixed into it.
    if (!top.text_done) top.text_done = true;
    Open o{K_OBJ};
    take_key(o, a);
    if (std::strcmp(name, "obj") == 0) {
      if (top.kind != K_OBJ) return fail_at(3);
      if (const char* ref = attr(a, "ref")) {
        // Only ids already seen can be found, so a reference must come after the start tag of its
        // map. That is enough for cycles, because a map is registered when it opens and not when
        // it closes.
        auto it = ids.find(std::strtol(ref, nullptr, 10));
        if (it == ids.end()) return fail_at(4);
        o.map = it->second;
      } else {
        o.map = obj_create(ctx);
        if (!o.map) return fail_at(1);
        // The pin is taken before the map is stored under its parent, when nothing but this loader
        // refers to it yet.
        pins.add(o.map);
        if (const char* id = attr(a, "id")) ids[std::strtol(id, nullptr, 10)] = o.map;
      }
      Datum v{};
      v.type = DT_GC_OBJECT;
      v.u.gc = o.map;
      // Pushed before storing, because store looks for the parent one place below the top. The
      // reference top may dangle after this push and must not be used again. Storing at the start
      // tag, not the end, also means the map is in place before its own entries are read.
      stack.push_back(std::move(o));
      store(stack.back(), v, 4);
      return;
    }
    struct {
      const char* name;
      Kind kind;
    } const kinds[] = {{"number", K_NUMBER},           {"string", K_STRING},
                       {"complex", K_COMPLEX},         {"number-matrix", K_NUM_MATRIX},
                       {"string-matrix", K_STR_MATRIX}, {"complex-matrix", K_CX_MATRIX},
                       {"variant-matrix", K_VAR_MATRIX}};
    for (const auto& k : kinds) {
      if (std::strcmp(name, k.name) != 0) continue;
      o.kind = k.kind;
      if (k.kind >= K_NUM_MATRIX) {
        if (top.kind != K_OBJ) return fail_at(3);
        const char* r = attr(a, "rows");
        const char* c = attr(a, "cols");
        if (!r || !c) return fail_at(2);
        char* e1;
        char* e2;
        long rows = std::strtol(r, &e1, 10), cols = std::strtol(c, &e2, 10);
        // empty matrices are written with 0 rows and columns
        if (*e1 || *e2 || rows < 0 || cols < 0 || rows > INT32_MAX || cols > INT32_MAX) return fail_at(4);
        // Multiplied in 64 bits, where two 31-bit sizes cannot overflow. 20000 by 5000 is exactly
        // the limit and passes; 20000 by 5001 is answered as "no memory" without trying to
        // allocate.
        if (int64_t(rows) * cols > 100000000) return fail_at(1);
        int ok = 0;
        Datum& m = o.matrix;
        switch (k.kind) {
          case K_NUM_MATRIX: m.type = DT_REAL_MATRIX; ok = vn_AllocRealMatrix(&m.u.m, int32_t(rows), int32_t(cols)); break;
          case K_STR_MATRIX: m.type = DT_STRING_MATRIX; ok = vn_AllocStringMatrix(&m.u.m, int32_t(rows), int32_t(cols)); break;
          case K_CX_MATRIX: m.type = DT_COMPLEX_MATRIX; ok = vn_AllocComplexMatrix(&m.u.m, int32_t(rows), int32_t(cols)); break;
          default: m.type = DT_VARIANT_MATRIX; ok = vn_AllocVariantMatrix(&m.u.m, int32_t(rows), int32_t(cols)); break;
        }
        if (!ok) {
          m = Datum{};
          return fail_at(1);
        }
        // Numbers start at zero so that a matrix with fewer children than rows times cols still
        // holds defined values.
        if (m.type == DT_REAL_MATRIX)
          for (int32_t i = 1; i <= m.u.m.count; ++i) m.u.m.re[i] = 0;
        if (m.type == DT_COMPLEX_MATRIX)
          for (int32_t i = 1; i <= m.u.m.count; ++i) m.u.m.cx[i] = {0, 0};
        o.fill = 1;
      }
      stack.push_back(std::move(o));
      return;
    }
    fail_at(5);
  }

  void on_text(const XML_Char* s, int n) {
    if (error || stack.empty()) return;
    Open& o = stack.back();
    // Expat may deliver one run of text in several pieces, for instance around a character
    // reference, so the pieces are joined here and converted only at the end tag.
    if (!o.text_done && o.text.size() < 100000) o.text.append(s, size_t(n));
  }

  // Stores a finished scalar element into its parent.
  void place(Open& o, Datum v) {
    Open& parent = stack[stack.size() - 2];
    switch (parent.kind) {
      // Inside an obj a scalar needs a key. A string without one is reported as "missing
      // attribute", other scalars as a plain "error".
      case K_OBJ: return store(o, v, o.kind == K_STRING ? 2 : 4);
      case K_NUM_MATRIX: case K_STR_MATRIX: case K_CX_MATRIX: case K_VAR_MATRIX: break;
      default:
        free_datum_data(&v);
        return fail_at(4);
    }
    MatrixDesc& m = parent.matrix.u.m;
    // A typed matrix takes only its own kind of element, while a variant matrix takes numbers,
    // strings and complex values alike.
    bool fits = (parent.kind == K_NUM_MATRIX && o.kind == K_NUMBER) ||
                (parent.kind == K_STR_MATRIX && o.kind == K_STRING) ||
                (parent.kind == K_CX_MATRIX && o.kind == K_COMPLEX) || parent.kind == K_VAR_MATRIX;
    if (!fits || parent.fill > m.count) {
      free_datum_data(&v);
      return fail_at(4);
    }
    int32_t i = parent.fill++;
    switch (parent.kind) {
      case K_NUM_MATRIX: m.re[i] = v.u.num; break;
      // Moves the string instead of copying it: the matrix takes the pointer, and clearing it in v
      // keeps the following free from releasing the text.
      case K_STR_MATRIX: m.str[i] = v.u.m.str[1]; v.u.m.str[1] = nullptr; free_datum_data(&v); break;
      case K_CX_MATRIX: m.cx[i] = v.u.m.cx[1]; free_datum_data(&v); break;
      default: {
        VariantElement& e = m.var[i];
        if (o.kind == K_NUMBER) {
          e.type = DT_REAL_MATRIX;
          e.v.re = v.u.num;
        } else if (o.kind == K_STRING) {
          e.type = DT_STRING_MATRIX;
          e.v.str = v.u.m.str[1];
          v.u.m.str[1] = nullptr;
          free_datum_data(&v);
        } else {
          e.type = DT_COMPLEX_MATRIX;
          e.v.cx = v.u.m.cx[1];
          free_datum_data(&v);
        }
      }
    }
  }

  void on_end(const XML_Char*) {
    if (error || stack.empty()) return;
    // The element's contents are moved into o, but its entry stays on the stack until the value is
    // placed, because store and place find the parent by position. Each way out below must pop it
    // exactly once.
    Open o = std::move(stack.back());
    if (stack.size() == 1) {  // the root
      stack.pop_back();
      return;
    }
    Datum v{};
    switch (o.kind) {
      // Nothing to store: the map went into its parent when it was opened.
      case K_OBJ: stack.pop_back(); return;
      case K_NUMBER: {
        double x;
        if (!number_of(o.text, &x)) {
          stack.pop_back();
          return fail_at(4);
        }
        v = real_scalar(x);
        break;
      }
      case K_STRING: {
        v.type = DT_STRING_MATRIX;
        if (!vn_AllocStringMatrix(&v.u.m, 1, 1)) {
          stack.pop_back();
          return fail_at(1);
        }
        std::string t = from_utf8(o.text.data(), o.text.size());
        v.u.m.str[1] = x_str_dup(t.c_str());
        if (!v.u.m.str[1]) {
          free_datum_data(&v);
          stack.pop_back();
          return fail_at(1);
        }
        break;
      }
      case K_COMPLEX: {
        QlComplex z;
        if (!complex_of(o.text, &z)) {
          stack.pop_back();
          return fail_at(4);
        }
        v.type = DT_COMPLEX_MATRIX;
        if (!vn_AllocComplexMatrix(&v.u.m, 1, 1)) {
          stack.pop_back();
          return fail_at(1);
        }
        v.u.m.cx[1] = z;
        break;
      }
      default: {  // a matrix element: into its obj
        v = o.matrix;
        o.matrix = Datum{};
        // The Datum was copied, not emptied, by the move above. Clearing the stack's copy before
        // store leaves v as the only owner, so neither an error in store nor the destructor frees
        // the matrix twice.
        stack.back().matrix = Datum{};
        store(o, v, 4);
        stack.pop_back();
        return;
      }
    }
    place(o, v);
    stack.pop_back();
  }
};

void XMLCALL start_cb(void* u, const XML_Char* name, const XML_Char** attrs) {
  static_cast<Loader*>(u)->on_start(name, attrs);
}
void XMLCALL end_cb(void* u, const XML_Char* name) { static_cast<Loader*>(u)->on_end(name); }
void XMLCALL text_cb(void* u, const XML_Char* s, int n) { static_cast<Loader*>(u)->on_text(s, n); }

// Makes an error object that the script receives as an ordinary return value. Only a lack of
// memory for that object itself is reported through ci as a raised error.
Datum* error_value(CallInfo* ci, const char* domain, int code, const char* message) {
  GcObject* o = new_error_object(ci->ctx, domain, code, message);
  if (!o) return fail(ci, QL_E_NOMEM);
  Datum* r = ql_create_object(o);
  return r ? r : fail(ci, QL_E_NOMEM);
}

// Fills target from an XML file and returns the number 0 on success or an error object on failure.
// Entries go straight into target as they are read, so those stored before an error stay there.
Datum* load_xml(CallInfo* ci, GcObject* target, const char* path) {
  const ExpatCalls& xml = expat();  // may raise: before anything is held
  x_error* err = nullptr;
  size_t len = 0;
  char* text = x_file_read_text(path, &len, &err);
  if (!text) {
    // The message names the file as the system does: the script reads it
    // in its own code page.
    const char* why = x_error_get_message(err);
    const std::string shown = why ? utf8_to_cp1252(why, std::strlen(why)) : std::string();
    Datum* r = error_value(ci, x_error_get_domain(err), x_error_get_code(err), why ? shown.c_str() : nullptr);
    x_error_free(err);
    return r;
  }
  Loader l{ci->ctx, xml};
  l.ids[1] = target;
  l.parser = xml.XML_ParserCreate(nullptr);
  if (!l.parser) {
    x_free(text);
    return error_value(ci, "obj-error", 1, "no memory");
  }
  // The parser keeps the address of l, so l must stay in place until the parser is freed below.
  xml.XML_SetUserData(l.parser, &l);
  xml.XML_SetElementHandler(l.parser, start_cb, end_cb);
  xml.XML_SetCharacterDataHandler(l.parser, text_cb);
  XML_Status st = xml.XML_Parse(l.parser, text, int(len), XML_TRUE);
  x_free(text);
  char msg[300];
  Datum* r;
  // Indexed by the codes given to fail_at, 1 to 5. A new code needs a text here at the same
  // position.
  static const char* const kTexts[] = {"", "no memory", "missing attribute", "bad parent", "error", "unknown element"};
  // Tested before the parser's status: stopping the parser from a handler makes XML_Parse fail
  // too, and its generic "aborted" would hide the real cause.
  if (l.error) {
    std::snprintf(msg, sizeof msg, "%s (line=%ld, col=%ld)", kTexts[l.error], l.line, l.col);
    r = error_value(ci, "obj-error", l.error, msg);
  } else if (st != XML_STATUS_OK) {
    XML_Error code = xml.XML_GetErrorCode(l.parser);
    std::snprintf(msg, sizeof msg, "%s (line=%ld, col=%ld)", xml.XML_ErrorString(code),
                  long(xml.XML_GetCurrentLineNumber(l.parser)), long(xml.XML_GetCurrentColumnNumber(l.parser)) + 1);
    r = error_value(ci, "xml-parser-error", int(code), msg);
  } else {
    r = ql_number(0);
    if (!r) r = fail(ci, QL_E_NOMEM);
  }
  xml.XML_ParserFree(l.parser);
  return r;
}

// ---------------------------------------------------------------- binary maps

struct BinReader : RecordReader<BinReader> {
  FILE* f;
  // A short read counts as failure, so a truncated file ends the loading instead of giving
  // half-filled values.
  bool get(void* p, size_t n) { return std::fread(p, 1, n, f) == n; }
  // Finds the distance to the end of the file and returns to the old position. The loader uses it
  // to reject sizes larger than the file could hold before allocating for them.
  long remaining() {
    long at = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    long end = std::ftell(f);
    std::fseek(f, at, SEEK_SET);
    return end - at;
  }
};

// 1 when the named-map file was read to its end record, else 0.
int load_binary(GcObject* target, FILE* f) {
  BinReader r{{}, f};
  uint16_t tag, version;
  uint32_t len;
  // Reads the leading record itself, so the file must be at its start when this is called.
  if (!r.header(tag, len) || tag != 9009 || len != 2 || !r.u16(version) || version != 1) return 0;
  std::string name;
  bool named = false;
  for (;;) {
    if (!r.header(tag, len)) return 0;
    if (tag == 26) return 1;
    if (tag == 114) {
      uint8_t n8;
      if (!r.u8(n8)) return 0;
      uint32_t n = n8;
      // Lengths use the shortest form that fits: one byte below 255, else the byte 255 and two
      // more, else FF FF and four more. A name of 300 characters is therefore stored as 255
      // followed by the 16-bit value 300.
      if (n8 == 255) {
        uint16_t n16;
        if (!r.u16(n16)) return 0;
        n = n16;
        if (n16 == 0xFFFF && !r.u32(n)) return 0;
      }
      if (long(n) > r.remaining()) return 0;
      name.assign(n, '\0');
      if (n && !r.get(name.data(), n)) return 0;
      // The name stays in force until another name record replaces it.
      named = true;
      continue;
    }
    if (tag != 4 && tag != 5 && tag != 6) return 0;
    uint32_t rows, cols;
    if (!r.u32(rows) || !r.u32(cols) || rows > INT32_MAX || cols > INT32_MAX) return 0;
    uint64_t count = uint64_t(rows) * cols;
    // The fewest bytes one element can take in the file: 8 for a real, 16 for a complex number,
    // and 4 for a string, which has at least its length. So a 1000 by 1000 real matrix needs
    // 8,000,000 more bytes or is refused.
    size_t elem = tag == 4 ? 8 : tag == 6 ? 16 : 4;
    if (count > INT32_MAX || count * elem > uint64_t(r.remaining())) return 0;
    Datum v{};
    int ok;
    if (tag == 4) {
      v.type = DT_REAL_MATRIX;
      ok = vn_AllocRealMatrix(&v.u.m, int32_t(rows), int32_t(cols));
      for (int32_t k = 1; ok && k <= v.u.m.count; ++k) {
        uint8_t b[8];
        if (!r.get(b, 8)) ok = -1;
        else v.u.m.re[k] = rdf64(b);
      }
    } else if (tag == 6) {
      v.type = DT_COMPLEX_MATRIX;
      ok = vn_AllocComplexMatrix(&v.u.m, int32_t(rows), int32_t(cols));
      for (int32_t k = 1; ok > 0 && k <= v.u.m.count; ++k) {
        uint8_t b[16];
        if (!r.get(b, 16)) ok = -1;
        else v.u.m.cx[k] = {rdf64(b), rdf64(b + 8)};
      }
    } else {
      v.type = DT_STRING_MATRIX;
      ok = vn_AllocStringMatrix(&v.u.m, int32_t(rows), int32_t(cols));
      for (int32_t k = 1; ok > 0 && k <= v.u.m.count; ++k) {
        uint32_t n;
        if (!r.u32(n) || long(n) > r.remaining()) {
          ok = -1;
          break;
        }
        if (!n) continue;
        char* s = static_cast<char*>(x_malloc(size_t(n) + 1));
        if (!s) {
          ok = -1;
          break;
        }
        // Attached to the matrix before it is filled, so that after a failed read it is released
        // together with v.
        v.u.m.str[k] = s;
        if (!r.get(s, n)) ok = -1;
        s[n] = 0;
      }
    }
    // Three outcomes meet here: 1 is a complete value, 0 an allocation that failed and left
    // nothing to free, and -1 a failure after v was allocated, which must be released.
    if (ok != 1) {
      if (ok) free_datum_data(&v);
      return 0;
    }
    // a value before any name record has no key: it is skipped
    uint32_t e = named ? map_store_str(map_of(target), name.c_str(), v) : 0;
    free_datum_data(&v);
    if (e) return 0;
  }
}

// ---------------------------------------------------------------- built-ins

bool want_map(Datum* a, int k, CallInfo* ci) {
  // The comma sets the error code and then yields false, so the built-in only has to return null.
  if (!is_map_value(a[k])) return fail(ci, QL_E_ARGTYPE), false;
  return true;
}
// Separates two mistakes: a value that is no string is a wrong type, while a string matrix with
// any size other than one element is a wrong format.
bool want_string(Datum* a, int k, CallInfo* ci) {
  if (a[k].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE), false;
  if (a[k].u.m.count != 1) return fail(ci, QL_E_ARGFORMAT), false;
  return true;
}

Datum* bi_obj_save(Datum* a, CallInfo* ci) {
  if (ci->nargs < 2 || ci->nargs > 3) return fail(ci, QL_E_NARGS);
  if (!want_map(a, 1, ci) || !want_string(a, 2, ci)) return nullptr;
  // Twenty significant digits are more than the 17 a double needs, so finite numbers saved with
  // the default come back unchanged. A format given by the script may round them.
  const char* fmt = "%.20g";
  if (ci->nargs == 3) {
    if (!want_string(a, 3, ci)) return nullptr;
    fmt = a[3].u.m.str[1] ? a[3].u.m.str[1] : "";
    if (!valid_number_format(fmt)) return fail(ci, QL_E_ARGFORMAT);
  }
  Writer w;
  w.fmt = fmt;
  const MapData* root = map_of(a[1].u.gc);
  w.ids.emplace(root, 1);
  // UTF-8, so that every reader reads the characters the script meant;
  // files declared ISO-8859-1 by earlier versions still load.
  w.out = "<?xml version='1.0' encoding='UTF-8'?>\n<obj id='1'>\n";
  // The complete text is made before the file name is even looked at, so a map that cannot be
  // written leaves an existing file as it was.
  try {
    w.entries(root);
  } catch (const SaveError& e) {
    // The error names the cause, in front of the code's own message.
    raise_error_text(QL_E_ARGFORMAT, (std::string("obj_save: ") + e.what).c_str());
  }
  w.out += "</obj>\n";
  const char* name = a[2].u.m.str[1] ? a[2].u.m.str[1] : "";
  const auto system = system_file_name("obj_save", name);  // as the system names it
  if (!system) {
    Datum* r = ql_number(0);  // said by the door
    return r ? r : fail(ci, QL_E_NOMEM);
  }
  const std::string& path = system->utf8();
  x_error* err = nullptr;
  const int ok = x_file_write_atomic(path.c_str(), w.out.data(), w.out.size(), &err);
  // A failed write is logged and answered with 0, not raised, so the script has to test the
  // result.
  if (!ok) {
    x_log_error("obj_save: %s", err ? x_error_get_message(err) : path.c_str());
    x_error_free(err);
  }
  Datum* r = ql_number(ok ? 1 : 0);
  return r ? r : fail(ci, QL_E_NOMEM);
}

// Tells the two file kinds apart by their first record, not by name. The answers differ: a binary
// file gives 1 when read to its end record and 0 otherwise, while XML gives 0 for success and an
// error object for failure.
Datum* bi_obj_load(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (!want_map(a, 1, ci) || !want_string(a, 2, ci)) return nullptr;
  const char* name = a[2].u.m.str[1] ? a[2].u.m.str[1] : "";
  const auto system = system_file_name("obj_load", name);  // as the system names it
  if (!system) {
    // The answer of a file that cannot be read, holding the refusal the
    // door said: one message, not a second one about an empty name.
    const std::string why = xtext::lost_name_message("obj_load", xtext::ScriptText::of_bytes(name));
    return error_value(ci, X_FILE_ERROR_DOMAIN, EINVAL, utf8_to_cp1252(why.data(), why.size()).c_str());
  }
  const std::string& path = system->utf8();
  GcObject* target = a[1].u.gc;
  // A folder, FIFO or device is refused before it is opened (load_xml says
  // what it is): nothing waits for a writer or reads without end.
  if (FILE* f = x_file_fopen_regular(path.c_str(), nullptr)) {
    BinReader r{{}, f};
    uint16_t tag = 0;
    uint32_t len = 0;
    bool binary = r.header(tag, len) && tag == 9009 && len == 2;
    if (binary) {
      // Back to the start, since load_binary checks the leading record again along with its
      // version.
      std::rewind(f);
      int ok = load_binary(target, f);
      std::fclose(f);
      Datum* res = ql_number(ok);
      return res ? res : fail(ci, QL_E_NOMEM);
    }
    std::fclose(f);
  }
  return load_xml(ci, target, path.c_str());
}

}  // namespace

void install_objxml_builtins(ScriptContext* ctx) {
  if (!ql_register_builtin(ctx, "obj_save", bi_obj_save, 32, 1, 0)) raise_error(QL_E_NOMEM);
  if (!ql_register_builtin(ctx, "obj_load", bi_obj_load, 32, 1, 0)) raise_error(QL_E_NOMEM);
}

}  // namespace ql
