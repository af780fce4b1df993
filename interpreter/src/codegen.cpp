// Code generation: emitters, variable references, function definitions and
// the stack-need estimate.
#include "codegen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tokens.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

namespace ql {

// Builds a function's bytecode in one growing buffer, ctx->code, while the parser runs. The small
// emitters append at the end of it, and the reference, call and line emitters are built on them.
// begin_function opens a definition and sets def_sym and in_def. finish_function then puts a
// header before the collected body, copies both into the function's symbol and empties the buffer.
// estimate_stack_need walks that finished code and relies on the operand layout the emitters
// write, so the two must change together. reset_parse_state drops a definition that was begun but
// not finished.
void emit_byte(ScriptContext* ctx, int b) { ctx->code.push_back(uint8_t(b)); }
void emit_i16(ScriptContext* ctx, int v) {
  emit_byte(ctx, v & 0xFF);
  emit_byte(ctx, (v >> 8) & 0xFF);
}
// Low byte first whatever the host: 0x01020304 is appended as 04 03 02 01.
void emit_u32(ScriptContext* ctx, uint32_t v) {
  for (int i = 0; i < 4; ++i) emit_byte(ctx, int((v >> (8 * i)) & 0xFF));
}
// Copies the double's bytes as they lie in memory, so their order is the host's.
void emit_f64(ScriptContext* ctx, double v) {
  uint8_t b[8];
  std::memcpy(b, &v, 8);
  ctx->code.insert(ctx->code.end(), b, b + 8);
}
void emit_zeros(ScriptContext* ctx, int n) { ctx->code.insert(ctx->code.end(), size_t(n), 0); }
// The four bytes at `at` must have been emitted already. The position is an index, not a pointer,
// because the buffer may move as it grows.
void patch_u32(ScriptContext* ctx, int32_t at, uint32_t v) { wr32(ctx->code.data() + at, v); }

void emit_string_literal(ScriptContext* ctx, const std::string& s) {
  emit_byte(ctx, OP_STRINGPUSH_LONG);
  emit_u32(ctx, uint32_t(s.size()));
  ctx->code.insert(ctx->code.end(), s.begin(), s.end());
}

void emit_name_ref(ScriptContext* ctx, const char* name) {
  size_t n = std::strlen(name);
  if (n > 80) n = 80;
  // The length byte counts the four zero bytes and the name but not itself, and is stored negated:
  // for a three-letter name it is -7, kept as 249. Names are cut at 80 bytes, so longer ones that
  // agree that far give the same reference.
  emit_byte(ctx, -int(n + 4));
  emit_zeros(ctx, 4);
  ctx->code.insert(ctx->code.end(), name, name + n);
}

void emit_line(ScriptContext* ctx, int line) {
  // Remembers where the opcode starts, so that update_line_instruction can rewrite its operand.
  ctx->in.last_emitted = code_pos(ctx);
  emit_byte(ctx, OP_LINE);
  emit_i16(ctx, line > 32767 ? 32767 : line);
}

void update_line_instruction(ScriptContext* ctx) {
  if (!ctx->in.in_def) return;
  int line = ctx->in.line;
  if (line > 32767) return;
  int32_t last = ctx->in.last_emitted;
  // True when the last thing emitted is still a line instruction, three bytes long. With last = 10
  // and the code ending at 13, bytes 11 and 12 are overwritten, so lines without code leave no run
  // of line instructions.
  if (last >= 0 && last + 3 == code_pos(ctx) && ctx->code[size_t(last)] == OP_LINE) {
    wr16(ctx->code.data() + last + 1, uint16_t(line));
    return;
  }
  emit_line(ctx, line);
}

void emit_number(ScriptContext* ctx, double v) {
  // Negative zero compares equal to 0, so its sign is tested; it takes the eight-byte form below,
  // which keeps the sign.
  if (v == 0 && !std::signbit(v)) return emit_byte(ctx, OP_CONSTPUSH_0);
  if (v == 1) return emit_byte(ctx, OP_CONSTPUSH_1);
  if (v == 2) return emit_byte(ctx, OP_CONSTPUSH_2);
  emit_byte(ctx, OP_CONSTPUSH);
  emit_f64(ctx, v);
}

const std::string& token_text(ScriptContext* ctx, int index) {
  static const std::string empty;
  if (index < 0 || size_t(index) >= ctx->token_texts.size()) return empty;
  return ctx->token_texts[size_t(index)];
}

void emit_var_ref(ScriptContext* ctx, int tok, Symbol* sym) {
  switch (tok) {
    case T_PARAM: {
      int k = sym->decl;
      // Parameters count from 1: k = 1 gives OP_ARG1 and k = 6 gives OP_ARG1 + 5. Higher ones need
      // an operand byte.
      if (k >= 1 && k <= 6) return emit_byte(ctx, OP_ARG1 + k - 1);
      emit_byte(ctx, OP_ARG);
      return emit_byte(ctx, k);
    }
    case T_LOCAL: {
      int k = sym->decl;
      if (k > 254) raise_error_text(QL_E_INTERNAL, "too many local variables");
      // Locals count from 0, unlike parameters, so k = 0 gives OP_LOCAL1 and k = 5 the last short
      // form.
      if (k <= 5) return emit_byte(ctx, OP_LOCAL1 + k);
      emit_byte(ctx, OP_LOCAL);
      return emit_byte(ctx, k);
    }
    case T_OUTPUT:
      emit_byte(ctx, OP_VARARG);
      return emit_byte(ctx, sym->decl);
    default:
      emit_byte(ctx, OP_VARPUSH);
      emit_name_ref(ctx, sym->d.name);
  }
}

namespace {

void log_unassigned(const char* file, int line, const char* name) {
  x_log_entry(X_REPORT_WARNING, "Quillet", "%s(%d): %s %s", file, line, x_get_text("lm_sl", "undefined variable"), name);
}

}  // namespace

void warn_unassigned(ScriptContext* ctx, int tok, Symbol* sym) {
  if (tok == T_PARAM || (sym->flags & SYM_ASSIGNED)) return;
  // a line break read ahead belongs to the line before it
  int line = ctx->in.line - (ctx->last_token == '\n' ? 1 : 0);
  sym->flags |= SYM_ASSIGNED;  // warn once per variable
  // A statement typed (or handed over as text) outside a function runs at
  // once: a read that runs reports its error naming the variable, and a
  // warning beside it would say the same thing twice. Whether it runs is
  // known after the run.
  if (!ctx->in.file && !ctx->def_sym) {
    ctx->unassigned_reads.emplace_back(sym->d.name, line);
    return;
  }
  log_unassigned(ctx->in.file ? ctx->source_path : ctx->text_name.c_str(), line, sym->d.name);
}

void tell_unassigned_reads(ScriptContext* ctx, const std::string& reported) {
  std::vector<std::pair<std::string, int>> reads;
  // Takes the list out of the context first, so each noted read is handled by one call only and
  // the next statement starts with an empty list.
  reads.swap(ctx->unassigned_reads);
  for (const auto& [name, line] : reads) {
    if (name == reported) continue;
    // A variable with a value now was read after it got one (or the read
    // never ran and nothing is missing).
    const Symbol* sym = lookup_global(ctx, name.c_str(), name.size());
    if (sym && sym->d.type != DT_UNDEFINED) continue;
    log_unassigned(ctx->text_name.c_str(), line, name.c_str());
  }
}

void emit_eval(ScriptContext* ctx, int tok, Symbol* sym) {
  warn_unassigned(ctx, tok, sym);
  emit_byte(ctx, OP_EVAL);
}

void mark_assigned(ScriptContext*, int, Symbol* sym) { sym->flags |= SYM_ASSIGNED; }

void emit_call(ScriptContext* ctx, int op, const char* name, int n, int m) {
  emit_byte(ctx, op);
  emit_name_ref(ctx, name);
  emit_byte(ctx, n);
  // An extern call carries one count byte, the others two; estimate_stack_need reads them back by
  // the same rule.
  if (op != OP_EXTERN_CALL) emit_byte(ctx, m);
}

void emit_param_call(ScriptContext* ctx, const char* name, int n) {
  emit_call(ctx, OP_CALL, name, n, 0);
  size_t len = std::min<size_t>(std::strlen(name), 80);
  // Steps back over the two count bytes, the name, and the reference's length byte and four-byte
  // field. The length becomes positive here, and the field all ones instead of zeros. The 80-byte
  // cut must match emit_name_ref, or the wrong bytes are overwritten.
  size_t at = ctx->code.size() - 2 - len - 5;
  ctx->code[at] = uint8_t(len + 4);
  wr32(ctx->code.data() + at + 1, 0xFFFFFFFFu);
}

void begin_function(ScriptContext* ctx, Symbol* sym) {
  if (sym->d.type == DT_SCRIPT_FUNCTION && sym->fn.code) free_function_code(sym);
  Symbol* s = install_global(ctx, sym->d.name, DT_SCRIPT_FUNCTION);
  if (!s) raise_error(QL_E_NOMEM);
  // A zero length together with no code marks the definition as unfinished, which
  // reset_parse_state looks for.
  s->fn.code_len = 0;
  ctx->def_sym = s;
  ctx->in.in_def = 1;
  ++ctx->prompt_level;
}

void mark_declared_global(ScriptContext*, Symbol* g) {
  // A global declared before it has a value becomes the scalar 0 and counts as assigned, so
  // reading it gives no undefined-variable warning.
  if (g->d.type == DT_UNDEFINED) {
    g->d.type = DT_REAL_SCALAR;
    g->d.u.num = 0;
    g->d.ops = &real_scalar_ops;
    g->flags |= SYM_ASSIGNED;
  } else if (g->d.type >= DT_REAL_MATRIX && g->d.type <= DT_REAL_SCALAR) {
    g->decl = T_GLOBAL;
  }
}

// A member name or call name that the lexer entered as a new local is taken
// out of the local map again when nothing else used it.
void drop_unused_local(ScriptContext* ctx, int tok, Symbol* sym) {
  if (tok != T_LOCAL || !ctx->locals || sym->uses > 1) return;
  // Only the newest slot can be given back. With n_locals = 3, slot 2 may go; dropping slot 1
  // would make the next local share slot 2. After a removal sym is freed, so the caller must not
  // use it again.
  if (sym->decl != ctx->n_locals - 1) return;
  auto it = ctx->locals->find(sym->d.name);
  if (it == ctx->locals->end() || it->second != sym) return;
  --ctx->n_locals;
  x_free(sym->d.name);
  delete sym;
  ctx->locals->erase(it);
}

// Inside a definition a new name called like a function is a forward
// reference to a global function.
void forward_reference(ScriptContext* ctx, YySem& v) {
  // A copy of its own, since the name is still needed after the local's symbol may have been
  // freed.
  std::string name = token_text(ctx, v.str);
  Symbol* g = lookup_global(ctx, name.c_str(), name.size());
  if (g && g->d.type != DT_UNDEFINED && g->d.type != DT_CLEARED_FUNCTION)
    raise_error_text(QL_E_INTERNAL, "local functions are not supported");
  drop_unused_local(ctx, v.tok, v.sym);
  g = install_global(ctx, name.c_str(), DT_CLEARED_FUNCTION);
  if (!g) raise_error(QL_E_NOMEM);
  v.sym = g;
  v.tok = DT_CLEARED_FUNCTION;
}

void finish_function(ScriptContext* ctx) {
  emit_byte(ctx, OP_DEFAULT_RETURN);
  emit_line(ctx, ctx->in.line);
  Symbol* fn = ctx->def_sym;
  std::vector<uint8_t> head;
  // filename: base name of the source without directory and extension
  std::string base;
  if (ctx->in.file) {
    const char* p = std::strrchr(ctx->source_path, '/');
    base = p ? p + 1 : ctx->source_path;
    size_t dot = base.rfind('.');
    // Cuts at the last dot only: "lib/plot.v2.x" becomes "plot.v2". Text input leaves the name
    // empty, with a length byte of 0.
    if (dot != std::string::npos) base.resize(dot);
    if (base.size() > 255) base.resize(255);
  }
  head.push_back(OP_FILENAME);
  head.push_back(uint8_t(base.size()));
  head.insert(head.end(), base.begin(), base.end());
  std::vector<Symbol*> locals;
  if (ctx->locals)
    for (auto& kv : *ctx->locals)
      if (kv.second->d.type != DT_REAL_SCALAR) locals.push_back(kv.second);
  auto rank = [](const Symbol* s) {
    return s->d.type == T_PARAM ? 0 : s->d.type == T_OUTPUT ? 1 : 2;
  };
  // Parameters come first, then outputs, then other locals, each by slot, so the header does not
  // depend on the map's order.
  std::sort(locals.begin(), locals.end(), [&](const Symbol* a, const Symbol* b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a->decl < b->decl;
  });
  for (Symbol* s : locals) {
    size_t n = std::min<size_t>(std::strlen(s->d.name), 255);
    head.push_back(OP_LOCAL_INFO);
    head.push_back(uint8_t(n));
    head.insert(head.end(), s->d.name, s->d.name + n);
    if (s->d.type == T_PARAM) {
      // Stored from 0, while decl counts from 1: the first parameter is written as 0. The byte
      // after the slot tells the kind: 2 parameter, 1 output, 3 other local.
      head.push_back(uint8_t(s->decl - 1));
      head.push_back(2);
    } else if (s->d.type == T_OUTPUT) {
      head.push_back(uint8_t(s->decl));
      head.push_back(1);
    } else {
      head.push_back(uint8_t(s->decl));
      head.push_back(3);
    }
  }
  size_t len = head.size() + ctx->code.size();
  // Allocated before fn is changed, so a failure here leaves the symbol as it was. The extra byte
  // holds the closing OP_STOP, which code_len does not count.
  auto* code = static_cast<uint8_t*>(x_malloc(len + 1));
  if (!code) raise_error(QL_E_NOMEM);
  std::memcpy(code, head.data(), head.size());
  std::memcpy(code + head.size(), ctx->code.data(), ctx->code.size());
  code[len] = OP_STOP;
  free_function_code(fn);
  fn->d.type = DT_SCRIPT_FUNCTION;
  fn->fn.code = code;
  fn->fn.code_len = uint32_t(len);
  // Positions taken while compiling count from the start of the body, which now lies behind the
  // header.
  fn->fn.body_offset = uint32_t(head.size());
  fn->fn.max_in = uint8_t(ctx->n_params);
  fn->fn.max_out = uint8_t(ctx->n_outputs);
  fn->fn.nlocals = uint8_t(ctx->n_locals);
  bool bad = false;
  fn->fn.stack_need = estimate_stack_need(code, len, &bad);
  // Must follow the header loop, which reads names and slots from the local symbols.
  forget_local_map(ctx);
  ctx->code.clear();
  ctx->in.in_def = 0;
  ctx->def_sym = nullptr;
  ctx->last_defined = fn;
  --ctx->prompt_level;
  // Called last, when the function is complete and the parse state is already closed.
  if (fn->fn.has_breakpoints) ql_call_hook(ctx, 5, fn->d.name);
}

// Goes through the code once in storage order, without following jumps, and returns the highest
// depth reached. An unknown opcode sets *bad and returns 0; an instruction cut off by the end
// stops the walk and keeps the maximum so far.
uint16_t estimate_stack_need(const uint8_t* code, size_t len, bool* bad) {
  int depth = 0, maxd = 0;
  *bad = false;
  size_t i = 0;
  while (i < len) {
    const uint8_t* p = code + i;
    if (base_op(p[0]) > OP_LAST) {
      vn_OutString("*** bad opcode ***\n");
      *bad = true;
      return 0;
    }
    int size = instr_size(p);
    if (i + size_t(size) > len) break;
    int8_t se = kOpTable[base_op(p[0])].stack;
    // only instructions with a name reference have a length byte after the
    // opcode; a one-byte instruction may end the code
    int r = se == SE_BUILDIN || se == SE_CALL || se == SE_EXTERN ? ref_len(p + 1) : 0;
    switch (se) {
      case SE_RESET: depth = 0; break;
      case SE_BUILDIN: depth += 2 - (p[1 + r] + p[2 + r]); break;
      // Arguments are popped and one result is pushed: after two pushes, a call with counts 2 and
      // 0 takes the depth from 2 to 1, while the maximum stays 2.
      case SE_CALL: depth += 1 - (p[1 + r] + p[2 + r]); break;
      case SE_EXTERN: depth += 1 - p[1 + r]; break;
      default: depth += se; break;
    }
    if (depth > maxd) maxd = depth;
    i += size_t(size);
  }
  return uint16_t(std::min(maxd, 65535));
}

void reset_parse_state(ScriptContext* ctx) {
  InputState& in = ctx->in;
  in.param_mode = in.output_mode = in.global_mode = in.in_def = 0;
  ctx->prompt_level = ctx->loop_depth = 0;
  ctx->member_flag = 0;
  ctx->nesting.clear();
  ctx->n_params = ctx->n_outputs = ctx->n_locals = 0;
  // Tested before def_sym is cleared below, as that is the only link to the open definition here.
  if (ctx->def_sym && ctx->def_sym->fn.code_len == 0 && !ctx->def_sym->fn.code)
    ctx->def_sym->d.type = DT_CLEARED_FUNCTION;  // an unfinished definition defines nothing
  ctx->def_sym = nullptr;
  forget_local_map(ctx);
}

}  // namespace ql
