// The debugger interface: debug events sent from the running code,
// breakpoints kept as negated line operands, and the inspection of the
// running function's variables and of globals.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lm_sl/ql_debug.h"
#include "opcodes.h"
#include "vnlib.h"
#include "xlib/x_str.h"

namespace ql {

namespace {

// Enter and leave events need a flag that is set and is not QL_DEBUG_BREAKPOINTS. In that mode a
// host hears of lines whose operand is negated and nothing else from these functions.
bool debug_events(ScriptContext* ctx) { return ctx->debug_flag && ctx->debug_flag != QL_DEBUG_BREAKPOINTS; }

// Takes the source name from the head of the function's code, laid out as OP_FILENAME, a length
// byte, then the name without a terminator. A missing or empty name leaves source null, which
// callers test. When set, source points into d's own buffer, so a copied record would still point
// at the first one.
void fill_source(DebugEventData& d, const Symbol* s) {
  d.source = nullptr;
  d.buffer[0] = 0;
  if (!s || !s->fn.code || s->fn.code_len < 2 || s->fn.code[0] != OP_FILENAME || !s->fn.code[1]) return;
  size_t n = std::min<size_t>(s->fn.code[1], sizeof d.buffer - 1);
  if (2 + n > s->fn.code_len) return;
  std::memcpy(d.buffer, s->fn.code + 2, n);
  d.buffer[n] = 0;
  d.source = d.buffer;
}

// Steps from instruction to instruction, since a byte equal to OP_LINE may also occur inside an
// operand. The absolute value hides a breakpoint's minus sign; 0 means that no line was found.
int first_line(const Symbol* s) {
  const uint8_t* c = s->fn.code;
  for (uint32_t i = 0; c && i < s->fn.code_len;) {
    int size = instr_size(c + i);
    if (size <= 0) break;
    if (c[i] == OP_LINE) return std::abs(int(rdi16(c + i + 1)));
    i += uint32_t(size);
  }
  return 0;
}

// Hands f the address of each OP_LINE operand so that it can be rewritten in place; f returns true
// to end the walk. An instruction of no size, or one that would run past the end of the code, also
// ends it.
template <typename F>
void for_each_line(Symbol* s, F f) {
  uint8_t* c = s->fn.code;
  for (uint32_t i = 0; c && i < s->fn.code_len;) {
    int size = instr_size(c + i);
    if (size <= 0 || i + uint32_t(size) > s->fn.code_len) break;
    if (c[i] == OP_LINE && f(c + i + 1)) return;
    i += uint32_t(size);
  }
}

}  // namespace

void debug_line(ScriptContext* ctx, int16_t operand) {
  // A nested context takes over its parent's flag at each line, so a flag the host changes on the
  // parent takes effect here at the next statement.
  if (ctx->parent) ctx->debug_flag = ctx->parent->debug_flag;
  int flag = ctx->debug_flag;
  if (!flag) return;
  if (flag != QL_DEBUG_STEP && !(flag == QL_DEBUG_BREAKPOINTS && operand < 0)) return;
  DebugEventData d{};
  d.line = operand < 0 ? -int32_t(operand) : operand;
  // The entry at ctx->frames is the base of the frame stack and stands for no function, so the
  // source stays null there and the file name below can take its place.
  fill_source(d, ctx->frame > ctx->frames ? ctx->frame->fn : nullptr);
  if (!d.source && ctx->frame == ctx->frames && ctx->in.file && ctx->source_path[0]) {
    // A statement at the top level of a script file (a start-up script, a
    // loaded file) stops in that file, named as functions name theirs.
    const char* slash = std::strrchr(ctx->source_path, '/');
    std::string base = slash ? slash + 1 : ctx->source_path;
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    x_str_ncpy(d.buffer, base.c_str(), sizeof d.buffer);
    d.source = d.buffer;
  }
  ql_call_hook(ctx, QL_EVENT_STOP, &d);
  // The user may have interrupted the script while it was held: the
  // interrupt takes effect here, before the line runs.
  if (ql_abort(ctx)) raise_error(QL_E_INTERRUPT);
}

void debug_enter(ScriptContext* ctx, Symbol* s) {
  if (!debug_events(ctx)) return;
  DebugEventData d{};
  d.line = first_line(s);
  fill_source(d, s);
  ql_call_hook(ctx, QL_EVENT_ENTER, &d);
}

// With at_return set, the host first gets a stop event on the function's last line, then the leave
// event. Without it the leave event goes out alone.
void debug_leave(ScriptContext* ctx, bool at_return) {
  if (!debug_events(ctx)) return;
  Symbol* s = ctx->frame > ctx->frames ? ctx->frame->fn : nullptr;
  if (at_return && s && s->fn.code && s->fn.code_len >= 3) {
    DebugEventData d{};
    // The last two bytes of the code are read as a line operand. It may be negated by a breakpoint
    // like any other, hence the absolute value.
    d.line = std::abs(int(rdi16(s->fn.code + s->fn.code_len - 2)));
    fill_source(d, s);
    ql_call_hook(ctx, QL_EVENT_STOP, &d);
    if (!debug_events(ctx)) return;  // the host may have switched events off
  }
  DebugEventData z{};
  ql_call_hook(ctx, QL_EVENT_LEAVE, &z);
}

namespace {

// Follows the child links to the innermost context, whose frame is the one being executed when
// contexts are nested.
ScriptContext* running_context(ScriptContext* ctx) {
  while (ctx->child) ctx = ctx->child;
  return ctx;
}

// The record a frame slot stands for: references are followed, a real
// scalar becomes a 1 x 1 matrix in place so that every value is read alike.
void describe(Datum* slot, Datum* out) {
  Datum* v = slot->type == DT_REFERENCE ? slot->u.ref : slot;
  if (v->type == DT_REAL_SCALAR) scalar_to_matrix(v);
  // Only the type and the value are copied, so the record shares its matrix storage with the
  // variable. It is a view and must not be freed as if it owned the data.
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  out->type = v->type;
  out->u = v->u;
}

void undefined(Datum* out) {
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  out->type = DT_UNDEFINED;
}

// The name points into the function's code and has no terminator, so name_len must go with it.
// Kind 1 is a result, 2 an argument, 3 a local; result indexes start at 1, the others at 0.
struct LocalEntry {
  const char* name;
  int name_len, index, kind;
};

// The local_info records of a function, in order.
bool local_entry(const Symbol* s, int i, LocalEntry* e) {
  const uint8_t* c = s->fn.code;
  if (!c || s->fn.code_len < 2 || c[0] != OP_FILENAME) return false;
  // The records follow the file name. Each is the opcode, a length byte, the name, the index and
  // the kind, so 4 bytes plus the name. After a 5-letter file name the first record starts at 7,
  // and with a 3-letter variable the next is at 14.
  uint32_t pos = 2u + c[1];
  int k = 0;
  while (pos + 4 <= s->fn.code_len && c[pos] == OP_LOCAL_INFO) {
    const uint8_t* p = c + pos;
    if (pos + 4u + p[1] > s->fn.code_len) return false;
    if (k == i) {
      *e = {reinterpret_cast<const char*>(p + 2), p[1], p[2 + p[1]], p[3 + p[1]]};
      return true;
    }
    ++k;
    pos += 4u + p[1];
  }
  return false;
}

// Returns 1 for a known kind even when the slot does not exist in this call, such as an argument
// that was not passed; the value is then DT_UNDEFINED. An unknown kind returns 0.
int local_value(ScriptContext* ctx, const LocalEntry& e, Datum* value) {
  Frame* f = ctx->frame;
  switch (e.kind) {
    case 2:
      if (e.index >= f->nargs) return undefined(value), 1;
      // The last argument lies at stack_base[0] and the others below it. With 3 arguments, index 0
      // is at -2 and index 2 at 0.
      describe(&f->stack_base[e.index + 1 - f->nargs], value);
      return 1;
    case 1:
      if (e.index < 1 || e.index > f->nresults) return undefined(value), 1;
      // Results lie directly below the arguments. With 3 arguments and 2 results, result 1 is at
      // -4 and result 2 at -3.
      describe(&f->stack_base[e.index - (f->nargs + f->nresults)], value);
      return 1;
    case 3:
      if (e.index >= f->nlocals) return undefined(value), 1;
      describe(&f->locals[e.index], value);
      return 1;
    default: return 0;
  }
}

Symbol* global(ScriptContext* ctx, const char* name) {
  return ctx && name ? lookup_global(ctx, name, std::strlen(name)) : nullptr;
}

bool is_function(int t) { return t == DT_SCRIPT_FUNCTION || t == DT_BUILTIN_FUNCTION || t == DT_DLL_FUNCTION; }

}  // namespace

// Uses the name the datum itself carries, or else searches the current function's records for a
// slot that is this datum or refers to it. The slot arithmetic must match local_value. An empty
// string means no name was found.
std::string variable_name(ScriptContext* ctx, const Datum* var) {
  if (!var) return {};
  if (var->name && *var->name) return var->name;
  Frame* f = ctx ? ctx->frame : nullptr;
  if (!f || f == ctx->frames || !f->fn) return {};
  LocalEntry e;
  for (int i = 0; local_entry(f->fn, i, &e); ++i) {
    Datum* slot = nullptr;
    if (e.kind == 2 && e.index < f->nargs) slot = &f->stack_base[e.index + 1 - f->nargs];
    else if (e.kind == 1 && e.index >= 1 && e.index <= f->nresults) slot = &f->stack_base[e.index - (f->nargs + f->nresults)];
    else if (e.kind == 3 && e.index < f->nlocals) slot = &f->locals[e.index];
    if (!slot) continue;
    if (slot == var || (slot->type == DT_REFERENCE && slot->u.ref == var)) return std::string(e.name, size_t(e.name_len));
  }
  return {};
}

void raise_undefined(ScriptContext* ctx, const Datum* var) {
  const std::string name = variable_name(ctx, var);
  raise_error_text(QL_E_UNDEFINED, name.empty() ? nullptr : name.c_str());
}

}  // namespace ql

using namespace ql;

int ql_set_debug_flag(ScriptContext* ctx, int flag) {
  if (!ctx) return 0;
  int old = ctx->debug_flag;
  ctx->debug_flag = flag;
  return old;
}

// Compares the name, ignoring case, with each path's last component less its extension: "tools"
// finds "/lib/Tools.src". The search starts at the root context and at the back of its list.
int ql_find_source_file(ScriptContext* ctx, const char* name, char* out, int size) {
  if (!ctx || !name || !out || size <= 0) return 0;
  while (ctx->parent) ctx = ctx->parent;
  for (auto it = ctx->source_files.rbegin(); it != ctx->source_files.rend(); ++it) {
    size_t slash = it->rfind('/');
    std::string base = it->substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    // A path that does not fit in out with its terminator is passed over like a mismatch, so the
    // search can still end at another file of that name.
    if (x_str_cmp_nocase(base.c_str(), name) != 0 || it->size() >= size_t(size)) continue;
    std::memcpy(out, it->c_str(), it->size() + 1);
    return 1;
  }
  return 0;
}

// Returns the line, or -1 if no function of that source has code on it. The search goes on after a
// hit, so the line is marked in each function that contains it.
int ql_set_breakpoint(ScriptContext* ctx, const char* source, int line, int set) {
  if (!ctx || !source) return -1;
  // While a file is loaded its evaluation context holds the functions.
  ctx = ql_symbols_context(ctx);
  int found = -1;
  for (Symbol* s : ctx->symbols) {
    if (s->d.type != DT_SCRIPT_FUNCTION || !s->fn.code) continue;
    DebugEventData d{};
    fill_source(d, s);
    if (!d.source || x_str_cmp_nocase(d.source, source) != 0) continue;
    for_each_line(s, [&](uint8_t* operand) {
      int v = rdi16(operand);
      // The comparison ignores the sign, so setting a breakpoint twice or clearing one that is not
      // set leaves the operand as it should be.
      if ((v < 0 ? -v : v) != line) return false;
      wr16(operand, uint16_t(set ? -line : line));
      s->fn.has_breakpoints = 1;
      found = line;
      return true;
    });
  }
  return found;
}

int ql_next_code_line(ScriptContext* ctx, const char* source, int line) {
  if (!ctx || !source) return -1;
  ctx = ql_symbols_context(ctx);
  // A line without code inside a function's lines (a blank line, a comment,
  // a statement's continuation): the function's next line with code.
  int next = -1;
  for (Symbol* s : ctx->symbols) {
    if (s->d.type != DT_SCRIPT_FUNCTION || !s->fn.code) continue;
    DebugEventData d{};
    fill_source(d, s);
    if (!d.source || x_str_cmp_nocase(d.source, source) != 0) continue;
    int lo = 0, after = 0;
    for_each_line(s, [&](uint8_t* operand) {
      int v = std::abs(int(rdi16(operand)));
      if (!lo || v < lo) lo = v;
      if (v > line && (!after || v < after)) after = v;
      return false;
    });
    // Functions of one source may overlap in line range, so the nearest following line among them
    // wins.
    if (lo && lo < line && after && (next == -1 || after < next)) next = after;
  }
  return next;
}

int ql_clear_breakpoints(ScriptContext* ctx) {
  if (!ctx) return 0;
  ctx = ql_symbols_context(ctx);
  for (Symbol* s : ctx->symbols) {
    if (s->d.type != DT_SCRIPT_FUNCTION) continue;
    for_each_line(s, [](uint8_t* operand) {
      int v = rdi16(operand);
      if (v < 0) wr16(operand, uint16_t(-v));
      return false;
    });
  }
  return 0;
}

// A host lists the variables by raising i from 0 until 0 comes back. The name is cut to fit
// name_size and terminated; the value is a view from describe, and a scalar variable has become a
// 1 x 1 matrix.
int ql_get_local(ScriptContext* ctx, int i, char* name, int name_size, Datum* value) {
  if (!ctx || !value || i < 0) return 0;
  ScriptContext* run = running_context(ctx);
  if (run->frame == run->frames) return 0;
  LocalEntry e;
  if (!local_entry(run->frame->fn, i, &e)) return 0;
  if (name && name_size > 0) {
    int n = std::min(e.name_len, name_size - 1);
    std::memcpy(name, e.name, size_t(n));
    name[n] = 0;
  }
  return local_value(run, e, value);
}

int ql_get_local_var(ScriptContext* ctx, const char* name, Datum* value) {
  if (!ctx || !name || !value) return 0;
  ScriptContext* run = running_context(ctx);
  if (run->frame == run->frames) return 0;
  LocalEntry e;
  size_t n = std::strlen(name);
  for (int i = 0; local_entry(run->frame->fn, i, &e); ++i)
    if (size_t(e.name_len) == n && std::memcmp(e.name, name, n) == 0) return local_value(run, e, value);
  return 0;
}

// Gives a view of the global's value that shares its storage. Unlike the local lookups, a scalar
// stays a scalar here; functions and undefined symbols return 0.
int ql_get_global(ScriptContext* ctx, const char* name, Datum* value) {
  Symbol* s = global(ctx, name);
  if (!s || !value) return 0;
  switch (s->d.type) {
    case DT_REAL_MATRIX: case DT_STRING_MATRIX: case DT_COMPLEX_MATRIX: case DT_OBJECT_MATRIX:
    case DT_VARIANT_MATRIX: case DT_GC_OBJECT: case DT_REAL_SCALAR:
      std::memset(static_cast<void*>(value), 0, sizeof *value);
      value->type = s->d.type;
      value->u = s->d.u;
      return 1;
    default: return 0;
  }
}

int ql_get_global_scalar(ScriptContext* ctx, const char* name, double* value) {
  Symbol* s = global(ctx, name);
  if (!s || !value || s->d.type != DT_REAL_SCALAR) return 0;
  *value = s->d.u.num;
  return 1;
}

int ql_get_type(ScriptContext* ctx, const char* name, int name_len) {
  if (!ctx) ctx = current_context();
  if (!ctx || !name || name_len < 0) return 0;
  Symbol* s = lookup_global(ctx, name, size_t(name_len));
  return s && s->d.type != DT_UNDEFINED ? s->d.type : 0;
}

int ql_is_defined(ScriptContext* ctx, const char* name, int name_len) {
  if (!ctx || !name || name_len < 0) return 0;
  Symbol* s = lookup_global(ctx, name, size_t(name_len));
  return s && is_function(s->d.type) ? 1 : 0;
}

// Returns 1 for any defined symbol, but writes the counts for functions alone, so a caller should
// preset them. Either pointer may be null.
int ql_get_max_args(ScriptContext* ctx, const char* name, int* inputs, int* outputs) {
  Symbol* s = global(ctx, name);
  if (!s || s->d.type == DT_UNDEFINED) return 0;
  switch (s->d.type) {
    case DT_SCRIPT_FUNCTION: case DT_BUILTIN_FUNCTION:
      if (inputs) *inputs = s->fn.max_in;
      if (outputs) *outputs = s->fn.max_out;
      break;
    case DT_DLL_FUNCTION:
      if (inputs) *inputs = s->fn.max_in;
      if (outputs) *outputs = 1;
      break;
    default: break;
  }
  return 1;
}

int ql_get_prototype(ScriptContext* ctx, const char* name, char* buffer, int size) {
  Symbol* s = global(ctx, name);
  if (!s || !is_function(s->d.type) || !buffer || size <= 0) return 0;
  std::string text;
  if (s->d.type == DT_BUILTIN_FUNCTION) {
    text = std::string("buildin-func: ") + s->d.name + "();";
  } else if (s->d.type == DT_DLL_FUNCTION) {
    text = std::string("registered-func: ") + s->d.name + "();";
  } else {
    // Declared arguments, results and locals together bound the number of records worth reading.
    int total = s->fn.max_in + s->fn.max_out + s->fn.nlocals;
    std::vector<std::string> params(s->fn.max_in), outs(s->fn.max_out);
    LocalEntry e;
    for (int i = 0; i < total && local_entry(s, i, &e); ++i) {
      std::string n(e.name, size_t(e.name_len));
      if (e.kind == 2 && e.index < s->fn.max_in) params[size_t(e.index)] = n;
      else if (e.kind == 1 && e.index >= 1 && e.index <= s->fn.max_out) outs[size_t(e.index - 1)] = n;
      else if (e.kind != 1 && e.kind != 2 && e.kind != 3) break;
    }
    std::string fname = s->d.name;
    // A name with '@' is a method: it is cut there, and its results and first parameter are left
    // out. "area@box" with parameters b and k reads "area(k);", while a plain function reads "<r>
    // = f(a, b);".
    size_t at = fname.find('@');
    bool method = at != std::string::npos;
    if (method) fname.resize(at);
    if (!method && !outs.empty()) {
      text = "<";
      for (size_t k = 0; k < outs.size(); ++k) text += (k ? ", " : "") + outs[k];
      text += "> = ";
    }
    text += fname + "(";
    for (size_t k = method ? 1 : 0, first = k; k < params.size(); ++k)
      text += (k > first ? ", " : "") + params[k];
    text += ");";
  }
  x_str_ncpy(buffer, text.c_str(), size_t(size));
  return 1;
}
