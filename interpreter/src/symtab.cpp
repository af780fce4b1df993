// Symbol tables: the global map of a context and the local map of the
// function being compiled.
#include <cstring>

#include "ql_internal.h"
#include "tokens.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

using namespace ql;

namespace {
Symbol* new_symbol(const char* name, int type) {
  auto* s = new (std::nothrow) Symbol();
  if (!s) return nullptr;
  s->d.name = x_str_dup(name);
  if (!s->d.name) {
    delete s;
    return nullptr;
  }
  s->d.type = type;
  s->d.ops = &object_ops;
  return s;
}

bool is_value_type(int t) {
  return (t >= DT_REAL_MATRIX && t <= DT_REAL_SCALAR && t != DT_FUNCTION_REF);
}

// Keywords and built-ins as the context installs them: no code writes
// them unless it reaches them by name first.
bool born_fixed(int t) {
  return t == DT_BUILTIN_FUNCTION || (t >= T_CLASS && t <= T_PRINT) || t == T_TRY || t == T_EXCEPT ||
         t == T_DEF || (t >= T_OPERATOR && t <= T_VAR);
}

// Puts a global on the collector's root list (holder's tables), once: from
// then on every collection looks at its value.
inline void root_for_collector(ScriptContext* holder, Symbol* s) {
  if (s->flags & SYM_GC_ROOT) return;
  s->flags |= SYM_GC_ROOT;
  s->gc_next = holder->gc_roots;
  holder->gc_roots = s;
}

// While an evaluation child runs, it holds the symbol tables of the context
// that made it; a lookup through the parent reaches them there.
ScriptContext* holder(ScriptContext* ctx) {
  while (ctx->child) ctx = ctx->child;
  return ctx;
}

void free_symbol(Symbol* s) {
  if (is_value_type(s->d.type) && s->d.type != DT_GC_OBJECT) free_datum_data(&s->d);
  free_function_code(s);
  x_free(s->d.name);
  delete s;
}
}  // namespace

namespace ql {

void free_function_code(Symbol* s) {
  x_free(s->fn.code);
  s->fn.code = nullptr;
  s->fn.code_len = 0;
  s->fn.body_offset = 0;
}

Symbol* install_global(ScriptContext* ctx, const char* name, int type) {
  ctx = holder(ctx);
  // one hash of the name, whether it is there already or not
  std::unordered_map<std::string, Symbol*>::iterator it;
  try {
    it = ctx->globals.try_emplace(name, nullptr).first;
  } catch (...) {
    // Out of memory: null, as for a failed allocation.
    return nullptr;
  }
  if (Symbol* s = it->second) {
    // a value the entry held is released, so retyping never leaks it
    if (is_value_type(s->d.type) && s->d.type != DT_GC_OBJECT && s->d.type != type)
      free_datum_data(&s->d);
    s->d.type = type;
    s->decl = 0;
    s->d.ops = &object_ops;
    root_for_collector(ctx, s);
    return s;
  }
  Symbol* s = new_symbol(name, type);
  if (!s) {
    ctx->globals.erase(it);
    return nullptr;
  }
  // a built-in of the name whose symbol is made only now: what installing
  // it at the start and retyping it here would have left
  if (const BuiltinEntry* b = builtin_entry(name, std::strlen(name))) {
    if (b->type == DT_BUILTIN_FUNCTION) {
      s->fn.fn = b->fn;
      s->fn.max_in = uint16_t(b->max_in < 0 ? 0 : b->max_in > 65535 ? 65535 : b->max_in);
      s->fn.max_out = uint16_t(b->max_out < 0 ? 0 : b->max_out > 65535 ? 65535 : b->max_out);
      s->fn.bflags = uint16_t(b->flags);
    }
    if (b->type != type) root_for_collector(ctx, s);
  }
  try {
    s->index = uint32_t(ctx->symbols.size());
    ctx->symbols.push_back(s);
  } catch (...) {
    // Out of memory: null, as for a failed allocation.
    ctx->globals.erase(it);
    free_symbol(s);
    return nullptr;
  }
  it->second = s;
  if (!born_fixed(type)) root_for_collector(ctx, s);
  return s;
}

Symbol* lookup_global(ScriptContext* ctx, const char* name, size_t len) {
  if (!name) return nullptr;
  ctx = holder(ctx);
  auto it = ctx->globals.find(std::string(name, len));
  Symbol* s;
  if (it != ctx->globals.end()) {
    s = it->second;
  } else {
    // a keyword or built-in reached by its name for the first time
    const BuiltinEntry* b = builtin_entry(name, len);
    if (!b) return nullptr;
    s = install_global(ctx, b->name, b->type);
    if (!s) return nullptr;  // out of memory
  }
  // whoever looks a name up may write its value (the machine caches the
  // symbol's index in the code, every other way to a global starts here)
  root_for_collector(ctx, s);
  return s;
}

void install_all_builtins(ScriptContext* ctx) {
  ctx = holder(ctx);
  for (size_t k = 0; const BuiltinEntry* b = builtin_entry_at(k); ++k) {
    if (builtin_entry(b->name, std::strlen(b->name)) != b) continue;  // registered again later
    if (ctx->globals.count(b->name)) continue;
    if (!install_global(ctx, b->name, b->type)) raise_error(QL_E_NOMEM);
  }
}

void clear_symbol(ScriptContext*, Symbol* s) {
  int t = s->d.type;
  if (is_value_type(t) || t == DT_UNDEFINED || t == DT_CLEARED_FUNCTION) {
    if (t != DT_GC_OBJECT) free_datum_data(&s->d);
    char* name = s->d.name;
    std::memset(static_cast<void*>(&s->d), 0, sizeof s->d);
    s->d.name = name;
    s->d.type = DT_UNDEFINED;
    s->d.ops = &object_ops;
    return;
  }
  if (t == DT_SCRIPT_FUNCTION) {
    free_function_code(s);
    s->d.type = DT_CLEARED_FUNCTION;
  }
}

Symbol* install_local(ScriptContext* ctx, const char* name, int type) {
  if (!ctx->locals) ctx->locals = new std::unordered_map<std::string, Symbol*>();
  Symbol* s = new_symbol(name, type);
  if (!s) raise_error(QL_E_NOMEM);
  s->uses = 1;
  auto it = ctx->locals->find(name);
  if (it != ctx->locals->end()) {
    free_symbol(it->second);
    it->second = s;
  } else {
    ctx->locals->emplace(s->d.name, s);
  }
  return s;
}

Symbol* lookup_local(ScriptContext* ctx, const char* name) {
  if (!ctx->locals || !name) return nullptr;
  auto it = ctx->locals->find(name);
  return it == ctx->locals->end() ? nullptr : it->second;
}

void forget_local_map(ScriptContext* ctx) {
  if (!ctx->locals) return;
  for (auto& kv : *ctx->locals) free_symbol(kv.second);
  delete ctx->locals;
  ctx->locals = nullptr;
}

void free_symbol_tables(ScriptContext* ctx) {
  forget_local_map(ctx);
  for (Symbol* s : ctx->symbols) free_symbol(s);
  ctx->symbols.clear();
  ctx->gc_roots = nullptr;
  ctx->globals.clear();
  ctx->defines.clear();
}

}  // namespace ql

int vn_GetSymbolNames(ScriptContext* ctx, SymbolInfo* records, int count_only) {
  ctx = holder(ctx);
  try {
    install_all_builtins(ctx);  // the list names every built-in
  } catch (...) {
    // Out of memory: no names (0).
    return 0;
  }
  int n = 0;
  for (auto& kv : ctx->globals) {
    Symbol* s = kv.second;
    int t = s->d.type;
    bool listed = is_value_type(t) || t == DT_SCRIPT_FUNCTION || t == DT_BUILTIN_FUNCTION ||
                  t == DT_DLL_FUNCTION;
    if (!listed) continue;
    if (count_only) {
      ++n;
      continue;
    }
    SymbolInfo& r = records[n++];
    std::memset(&r, 0, sizeof r);
    x_str_ncpy(r.name, s->d.name, sizeof r.name);
    r.rows = r.cols = 1;
    const MatrixDesc& m = s->d.u.m;
    switch (t) {
      case DT_REAL_MATRIX: r.kind = 1; r.rows = m.rows; r.cols = m.cols; r.size = 8 * m.count; break;
      case DT_REAL_SCALAR: r.kind = 1; r.size = 8; break;
      case DT_COMPLEX_MATRIX: r.kind = 2; r.rows = m.rows; r.cols = m.cols; r.size = 16 * m.count; break;
      case DT_STRING_MATRIX:
        r.kind = 4; r.rows = m.rows; r.cols = m.cols;
        for (int k = 1; k <= m.count; ++k) r.size += int32_t(x_str_len(m.str[k]));
        break;
      case DT_SCRIPT_FUNCTION: r.kind = 8; r.size = int32_t(s->fn.code_len); break;
      case DT_BUILTIN_FUNCTION: r.kind = 16; break;
      case DT_DLL_FUNCTION: r.kind = 32; break;
      case DT_OBJECT_MATRIX: r.kind = 64; r.rows = m.rows; r.cols = m.cols; break;
      case DT_VARIANT_MATRIX:
        r.kind = 128; r.rows = m.rows; r.cols = m.cols;
        for (int k = 1; k <= m.count; ++k) {
          const VariantElement& e = m.var[k];
          if (e.type == DT_REAL_MATRIX) r.size += 8;
          else if (e.type == DT_STRING_MATRIX) r.size += int32_t(x_str_len(e.v.str));
          else if (e.type == DT_COMPLEX_MATRIX) r.size += 16;
        }
        break;
      case DT_GC_OBJECT: r.kind = 256; break;
      default: break;
    }
  }
  return n;
}
