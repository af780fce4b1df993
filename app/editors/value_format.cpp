// Texts of script values for the variable window and the data tips.
#include "value_format.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lm_sl/ql_debug.h"
#include "lm_sl/ql_object.h"
#include "lm_sl/ql_value.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace {

constexpr int kMaxShown = 40;  // elements or rows of a multi-line listing
constexpr int kEdge = 20;      // shown on each side of "..." in a long listing
// A long listing shows the first kEdge lines, "...", then the lines from
// count - kEdge to the last: kEdge + kEdge + 1 lines. A listing of no more
// than that shows every line, so that "..." always stands for lines left out.
constexpr int kCutFrom = kEdge + kEdge + 2;
constexpr int kMapKeys = 20;   // number keys and string keys of a map listing

uint32_t default_identity(const void* object) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
}
AutomationIdentityFunction g_identity = default_identity;

__attribute__((format(printf, 2, 3))) void add(std::string& s, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) s.append(buf, size_t(std::min(n, int(sizeof buf) - 1)));
}

std::string name40(const char* name) {
  if (!name) return "";
  return std::string(name, strnlen(name, 40));
}

// The escaped first n characters of s (escaping never shortens a text, so
// the escape of a prefix is a prefix of the escape).
std::string escaped(const char* s, size_t n) {
  if (!s) return "";
  std::string raw(s, strnlen(s, n));
  char* e = x_str_escape(raw.c_str());
  std::string out = e ? e : raw;
  x_free(e);
  return out;
}

uint32_t identity(const AutoObjectRef* ref) {
  if (!ref || !ref->object) return 0;
  return g_identity ? g_identity(ref->object) : 0;
}

// A whole number inside the 32-bit range that is a script object's handle:
// its type name.
bool handle_type(double x, std::string* type) {
  if (!(x >= -2147483648.0 && x <= 2147483647.0) || x != std::floor(x)) return false;
  char buf[80] = {0};
  if (!objreg_get_type_name(int(x), buf, sizeof buf)) return false;
  *type = buf;
  return true;
}

std::string number_or_handle(const std::string& n, double x) {
  std::string s = n;
  std::string type;
  if (handle_type(x, &type)) add(s, " = %d or %s", int(x), type.c_str());
  else add(s, " = %-g", x);
  return s;
}

std::string head(const std::string& n, const MatrixDesc& m) {
  std::string s = n;
  add(s, "[%0d;%0d]", m.rows, m.cols);
  return s;
}

// The one-line listing: elements row by row, cut at the character limit.
// After an element beyond the limit "..." ends the row; after a row still
// beyond it "..." ends the listing.
template <typename Element>
void listing(std::string& s, const MatrixDesc& m, const char* rowSep, int charLimit, Element element) {
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.cols; ++c) {
      if (c) s += ", ";
      element(s, 1 + r + c * m.rows);
      if (int(s.size()) > charLimit) {
        s += "...";
        break;
      }
    }
    if (int(s.size()) > charLimit) {
      s += "...";
      break;
    }
    if (r + 1 < m.rows) s += rowSep;
  }
  s += "]";
}

// Element k of a matrix as "\n [row;col] = ".
void element_line(std::string& s, const MatrixDesc& m, int k) {
  add(s, "\n [%0d;%0d] = ", (k - 1) % m.rows + 1, (k - 1) / m.rows + 1);
}

std::string real_matrix(const std::string& n, const MatrixDesc& m, bool oneLine, int charLimit) {
  if (m.count == 1) return number_or_handle(n, m.re[1]);
  std::string s = head(n, m);
  if (oneLine) {
    s += " = [";
    listing(s, m, "; ", charLimit, [&](std::string& t, int k) { add(t, "%-g", m.re[k]); });
    return s;
  }
  // The index jumps forward only: a listing whose "..." would hide nothing
  // (or step back over lines shown) is shown whole.
  if (m.rows == 1) {
    for (int c = 1; c <= m.cols; ++c) {
      if (m.cols >= kCutFrom && c == kEdge + 1) {
        s += "\n ...";
        c = m.cols - kEdge;
      }
      add(s, "\n [1;%0d] = %g", c, m.re[c]);
    }
    return s;
  }
  for (int r = 1; r <= m.rows; ++r) {
    if (m.rows >= kCutFrom && r == kEdge + 1) {
      s += "\n ...";
      r = m.rows - kEdge;
    }
    add(s, "\n [%0d;...] = [", r);
    auto at = [&](int c) { return m.re[r + (c - 1) * m.rows]; };
    if (m.cols > 4) {
      add(s, "%-g, %-g, ..., %-g, %-g]", at(1), at(2), at(m.cols - 1), at(m.cols));
      continue;
    }
    for (int c = 1; c < m.cols; ++c) add(s, "%-g, ", at(c));
    if (m.cols >= 1) add(s, "%-g]", at(m.cols));
    else s += "]";
  }
  return s;
}

// One string in a multi-line tip: its lines inside quotes, TABs as four
// blanks, long lines cut with "...", at most lineLimit lines.
std::string multi_line_string(const std::string& n, const char* str, int lineLimit, int charLimit) {
  std::string s = n + " = \"";
  const size_t cut = size_t(std::max(charLimit - 3, 0));
  const char* p = str;
  int lines = 0;
  bool more = false;
  while (true) {
    if (lines == lineLimit) {
      more = true;
      break;
    }
    const char* end = std::strchr(p, '\n');
    size_t len = end ? size_t(end - p) : std::strlen(p);
    size_t shown = std::min(len, cut);
    if (lines) s += "\n";
    for (size_t i = 0; i < shown; ++i) {
      if (p[i] == '\t') s += "    ";
      else s += p[i];
    }
    if (int(shown) >= charLimit - 4) s += "...";
    ++lines;
    if (!end) break;
    p = end + 1;
  }
  if (more) s += "...\n\"";
  else s += "\"";
  return s;
}

std::string string_matrix(const std::string& n, const MatrixDesc& m, bool oneLine, int lineLimit, int charLimit) {
  if (m.count == 1) {
    const char* str = m.str[1];
    if (!str) return n + " = \"\"";
    if (!oneLine) return multi_line_string(n, str, lineLimit, charLimit);
    return n + " = \"" + escaped(str, size_t(std::max(charLimit, 0))) + "\"";
  }
  std::string s = head(n, m);
  if (oneLine) {
    s += " = [";
    listing(s, m, "; ", charLimit, [&](std::string& t, int k) { t += "\"" + escaped(m.str[k], 40).substr(0, 40) + "\""; });
    return s;
  }
  for (int k = 1; k <= std::min(m.count, kMaxShown); ++k) {
    element_line(s, m, k);
    const char* str = m.str[k] ? m.str[k] : "";
    bool cut = strnlen(str, 101) > 100;
    s += "\"" + escaped(str, 100) + (cut ? "..." : "") + "\"";
  }
  return s;
}

std::string complex_matrix(const std::string& n, const MatrixDesc& m, bool oneLine, int charLimit) {
  if (m.count == 1) {
    std::string s = n;
    add(s, " = %-g+%-gi", m.cx[1].re, m.cx[1].im);
    return s;
  }
  std::string s = head(n, m);
  if (oneLine) {
    s += " = [";
    listing(s, m, ";", charLimit, [&](std::string& t, int k) { add(t, "%-g+%-gi", m.cx[k].re, m.cx[k].im); });
    return s;
  }
  for (int k = 1; k <= std::min(m.count, kMaxShown); ++k) {
    element_line(s, m, k);
    add(s, "%-g+%-gi", m.cx[k].re, m.cx[k].im);
  }
  return s;
}

std::string object_matrix(const std::string& n, const MatrixDesc& m, bool oneLine, int charLimit) {
  if (m.count == 1) {
    std::string s = n;
    add(s, " = (ActiveX object at X0x%08X)", identity(m.obj[1]));
    return s;
  }
  std::string s = head(n, m);
  if (oneLine) {
    s += " = [ActiveX object ";
    listing(s, m, ";", charLimit, [&](std::string& t, int k) { add(t, " 0x%08X", identity(m.obj[k])); });
    return s;
  }
  for (int k = 1; k <= std::min(m.count, kMaxShown); ++k) {
    element_line(s, m, k);
    add(s, "(ActiveX object at 0x%08X)", identity(m.obj[k]));
  }
  return s;
}

std::string address(const void* p) {
  std::string s;
  add(s, "0x%0lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return s;
}

// A string element of a variant matrix: at most `limit` characters
// (never more than 120), "..." when cut, escaped, between quotes.
std::string variant_string(const char* str, int limit) {
  if (!str || !*str) return "\"\"";
  size_t n = size_t(std::clamp(limit, 0, 120));
  bool cut = strnlen(str, n + 1) > n;
  return "\"" + escaped(str, n) + (cut ? "..." : "") + "\"";
}

}  // namespace

void SetAutomationIdentity(AutomationIdentityFunction fn) { g_identity = fn ? fn : default_identity; }

std::string FormatVariantMatrix(const Datum* v, const char* name, bool oneLine, int lineLimit, int charLimit) {
  std::string n = name40(name);
  if (!v) return n + "=";
  const MatrixDesc& m = v->u.m;
  std::string s = head(n, m);
  if (oneLine) {
    s += " = [";
    listing(s, m, "; ", charLimit, [&](std::string& t, int k) {
      const VariantElement& e = m.var[k];
      switch (e.type) {
        case DT_REAL_MATRIX: add(t, "%-g", e.v.re); break;
        case DT_STRING_MATRIX: t += variant_string(e.v.str, charLimit - int(t.size()) - 10); break;
        case DT_COMPLEX_MATRIX: add(t, "%-g+%-gi", e.v.cx.re, e.v.cx.im); break;
        case DT_OBJECT_MATRIX: add(t, "(0x%08X)", identity(e.v.obj)); break;
        case DT_GC_OBJECT: t += "(object at " + address(e.v.gc) + ")"; break;
        default: break;
      }
    });
    return s;
  }
  for (int k = 1; k <= std::min(m.count, lineLimit); ++k) {
    element_line(s, m, k);
    const VariantElement& e = m.var[k];
    switch (e.type) {
      case DT_REAL_MATRIX: add(s, "%-g", e.v.re); break;
      case DT_STRING_MATRIX: s += variant_string(e.v.str, charLimit); break;
      case DT_COMPLEX_MATRIX: add(s, "%-g+%-gi", e.v.cx.re, e.v.cx.im); break;
      case DT_OBJECT_MATRIX: add(s, "(ActiveX object at 0x%08X)", identity(e.v.obj)); break;
      case DT_GC_OBJECT: s += "(object at " + address(e.v.gc) + ")"; break;
      default: break;
    }
  }
  return s;
}

std::string FormatScriptValue(const Datum* v, const char* name, bool oneLine, int lineLimit, int charLimit) {
  std::string n = name40(name);
  std::string whole = name ? name : "";
  if (!v) return whole + "=";
  switch (v->type) {
    case DT_REAL_MATRIX: return real_matrix(n, v->u.m, oneLine, charLimit);
    case DT_STRING_MATRIX: return string_matrix(n, v->u.m, oneLine, lineLimit, charLimit);
    case DT_COMPLEX_MATRIX: return complex_matrix(n, v->u.m, oneLine, charLimit);
    case DT_OBJECT_MATRIX: return object_matrix(n, v->u.m, oneLine, charLimit);
    case DT_VARIANT_MATRIX: return FormatVariantMatrix(v, name, oneLine, lineLimit, charLimit);
    case DT_GC_OBJECT: return whole + "=(object at " + address(v->u.gc) + ")";
    case DT_REAL_SCALAR: {
      if (!oneLine) return number_or_handle(n, v->u.num);
      std::string s = n;
      add(s, " = %-g", v->u.num);
      return s;
    }
    case DT_UNDEFINED: return n + "=???undefined???";
    default: return whole + "=";
  }
}

namespace {

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

std::string trim_right(std::string s) {
  while (!s.empty() && std::strchr(" \t\r\n\v\f", s.back())) s.pop_back();
  return s;
}

bool lookup(ScriptContext* ctx, const char* name, Datum* value) {
  *value = Datum{};
  return ql_get_local_var(ctx, name, value) || ql_get_global(ctx, name, value);
}

// A map as "P (object at 0x...)" and its first 20 number and 20 string keys
// with their values on one line each.
std::string map_listing(const std::string& path, GcObject* o) {
  MapData* map = obj_map_data(o);
  std::string s = path + " (object at " + address(o) + ")\n";
  int count = 0;
  if (int* keys = map_getkeys_num_count(map, kMapKeys, &count)) {
    for (int i = 0; i < count; ++i) {
      std::string line;
      add(line, " [%d]", keys[i]);
      s += line + FormatScriptValue(map_lookup_ptr_num(map, keys[i]), "", true, 1, 80) + "\n";
    }
    x_free(keys);
  }
  if (char** keys = map_getkeys_str_count(map, kMapKeys)) {
    for (int i = 0; keys[i]; ++i)
      s += " " + name40(keys[i]) + FormatScriptValue(map_lookup_ptr_str(map, keys[i]), "", true, 1, 80) + "\n";
    x_str_free_a(keys);
  }
  return trim_right(s);
}

// The line of an object whose type has no text of its own.
std::string object_line(const std::string& path, GcObject* o) {
  std::string s(path, 0, std::min<size_t>(path.size(), 80));
  const char* type = o->type && o->type->name ? o->type->name : "";
  return s + " = object (" + type + " at " + address(o) + ")";
}

// The text of a collected object: its type's format text, a map's listing,
// or the object line.
std::string object_text(ScriptContext* ctx, const std::string& path, const Datum& value) {
  GcObject* o = value.u.gc;
  if (!o) return "";
  char* text = nullptr;
  int r = ql_format_object(ctx, &value, &text);
  if (r == 1) {
    std::string s = text;
    x_free(text);
    return s;
  }
  if (obj_is_map(o)) return map_listing(path, o);
  if (r == 0) return "";
  return object_line(path, o);
}

}  // namespace

std::string FormatDottedExpression(ScriptContext* ctx, const char* expression, int position) {
  if (!ctx || !expression) return "";
  // The pieces up to the one under the mouse.
  std::vector<std::string> pieces;
  const char* p = expression;
  for (int k = 0; k < 255; ++k) {
    const char* dot = std::strchr(p, '.');
    if (k > 0 && p - expression > position) break;
    pieces.emplace_back(p, dot ? size_t(dot - p) : std::strlen(p));
    if (!dot) break;
    p = dot + 1;
  }
  std::string path;
  for (const std::string& piece : pieces) path += (path.empty() ? "" : ".") + piece;
  Datum value;
  if (!lookup(ctx, pieces[0].c_str(), &value)) return "";
  if (value.type != DT_GC_OBJECT || !value.u.gc) return name40(path.c_str()) + "=???undefined???";
  GcObject* o = value.u.gc;
  char* text = nullptr;
  int r = ql_format_object(ctx, &value, &text);
  if (r == 1) {
    std::string s = text;
    x_free(text);
    return s;
  }
  if (!obj_is_map(o)) return r == 0 ? "" : object_line(path, o);
  const Datum* found = &value;
  for (size_t k = 1; k < pieces.size(); ++k) {
    MapData* map = obj_map_data(found->u.gc);
    found = map ? map_lookup_ptr_str(map, pieces[k].c_str()) : nullptr;
    if (!found) return "";
    if (found->type != DT_GC_OBJECT) break;
  }
  if (found->type == DT_GC_OBJECT && found->u.gc) {
    if (obj_is_map(found->u.gc)) return map_listing(path, found->u.gc);
    return object_text(ctx, path, *found);
  }
  return FormatScriptValue(found, path.c_str(), false, 40, 80);
}

std::string GetVariableTipText(ScriptContext* ctx, const char* word, int position) {
  if (!ctx || !word || !*word) return "";
  if (std::strchr(word, '.')) return FormatDottedExpression(ctx, word, position);
  const std::string name = trimmed(word);
  if (const char* macro = ql_lookup_define(ctx, name.c_str())) {
    std::string text = trimmed(std::string(macro, strnlen(macro, 511)));
    return "#define " + name + " " + text;
  }
  const int type = ql_get_type(ctx, word, int(std::strlen(word)));
  if (type == DT_SCRIPT_FUNCTION || type == DT_BUILTIN_FUNCTION || type == DT_DLL_FUNCTION) {
    char proto[256] = {0};
    if (ql_get_prototype(ctx, word, proto, sizeof proto)) return proto;
  }
  Datum value;
  if (!lookup(ctx, word, &value)) return "";
  switch (value.type) {
    case DT_REAL_MATRIX: case DT_STRING_MATRIX: case DT_COMPLEX_MATRIX: case DT_OBJECT_MATRIX:
    case DT_VARIANT_MATRIX: case DT_REAL_SCALAR: case DT_UNDEFINED:
      return FormatScriptValue(&value, word, false, 40, 80);
    case DT_GC_OBJECT: return object_text(ctx, word, value);
    default: return "";
  }
}
