// Compiled script libraries: functions saved with their byte code in a
// little-endian record file and loaded again without their sources.
//
// Record: 16-bit tag, 16-bit length (0xFFFF: a 32-bit length follows), data.
// Tags: 9009 version, 1 name, 8 counts and code (2: older form with a 16-bit
// code length), 3 end of a function, 26 end of the library.
//
// Loading reads and checks the whole file before it changes anything: a
// library that fails in any way installs nothing.
#include "vnlib.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "opcodes.h"
#include "record_reader.h"
#include "xlib/x_atomic.h"
#include "xlib/x_crossing.h"
#include "xlib/x_file.h"
#include "xlib/x_mem.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_reason.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"

namespace ql {

namespace {

constexpr uint16_t kTagVersion = 9009, kTagName = 1, kTagCode = 8, kTagCodeOld = 2, kTagEndFn = 3,
                   kTagEnd = 26;
constexpr uint16_t kVersion = 5;
// Nesting of structured instructions that a loaded function may use; the
// compiler never gets near it.
constexpr int kMaxNesting = 128;

void put16(std::vector<uint8_t>& out, uint16_t v) {
  uint8_t b[2];
  wr16(b, v);
  out.insert(out.end(), b, b + 2);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  wr32(b, v);
  out.insert(out.end(), b, b + 4);
}
void put_header(std::vector<uint8_t>& out, uint16_t tag, uint32_t len) {
  put16(out, tag);
  if (len >= 0xFFFF) {
    put16(out, 0xFFFF);
    put32(out, len);
  } else {
    put16(out, uint16_t(len));
  }
}

// Base name of the source a function came from (its filename instruction).
std::string source_base(const Symbol* s) {
  const uint8_t* c = s->fn.code;
  if (!c || s->fn.code_len < 2 || c[0] != OP_FILENAME || 2u + c[1] > s->fn.code_len) return "";
  return std::string(reinterpret_cast<const char*>(c + 2), c[1]);
}

// Name references back to their unresolved form, breakpoints cleared: the
// saved code must not carry this context's symbol indexes.
void reset_code(uint8_t* code, uint32_t len) {
  uint32_t i = 0;
  while (i < len) {
    uint8_t* p = code + i;
    int size = instr_size(p);
    if (size <= 0 || i + uint32_t(size) > len) return;
    p[0] = base_op(p[0]);  // quick forms are the machine's own
    switch (kOpTable[p[0]].kind) {
      case K_REF: case K_REF_U8: case K_REF_U8U8: {
        int l = int8_t(p[1]);
        if (l >= 1) {
          p[1] = uint8_t(-l);
          wr32(p + 2, 0);
        }
        break;
      }
      case K_I16:
        if (p[0] == OP_LINE && rdi16(p + 1) < 0) wr16(p + 1, uint16_t(-rdi16(p + 1)));
        break;
      default: break;
    }
    i += uint32_t(size);
  }
}

void write_function_records(std::vector<uint8_t>& out, Symbol* s) {
  if (!s->fn.code || !s->fn.code_len) return;
  size_t n = std::min<size_t>(std::strlen(s->d.name), 255);
  put_header(out, kTagName, uint32_t(n + 1));
  out.push_back(uint8_t(n));
  out.insert(out.end(), s->d.name, s->d.name + n);
  reset_code(s->fn.code, s->fn.code_len);
  put_header(out, kTagCode, s->fn.code_len + 8);
  out.push_back(s->fn.max_in);
  out.push_back(s->fn.max_out);
  out.push_back(s->fn.nlocals);
  out.push_back(uint8_t(std::min<int>(s->fn.stack_need, 255)));
  put32(out, s->fn.code_len);
  out.insert(out.end(), s->fn.code, s->fn.code + s->fn.code_len);
  put_header(out, kTagEndFn, 0);
}

// ---- reading ----

struct Reader : RecordReader<Reader> {
  const uint8_t* p;
  size_t n, pos = 0;
  bool get(void* out, size_t k) {
    if (n - pos < k) return false;
    std::memcpy(out, p + pos, k);
    pos += k;
    return true;
  }
  bool skip(uint32_t k) {
    if (n - pos < k) return false;
    pos += k;
    return true;
  }
};

struct LoadedFunction {
  std::string name;
  uint8_t max_in = 0, max_out = 0, nlocals = 0;
  std::vector<uint8_t> code;
  uint32_t body_offset = 0;
  uint16_t stack_need = 0;
};

bool is_identifier(const std::string& s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = uint8_t(s[i]);
    bool ok = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && c >= '0' && c <= '9') || (i > 0 && c == '@');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool verify_function_code(const uint8_t* code, uint32_t len, int max_in, int max_out, int nlocals,
                          uint32_t* body_offset, uint16_t* stack_need, std::string* why) {
  auto bad = [&](const char* what, uint32_t at) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s at byte %u", what, at);
    *why = buf;
    return false;
  };
  if (len < 2 || code[0] != OP_FILENAME) return bad("missing filename record", 0);
  // instruction starts
  std::vector<uint8_t> start(size_t(len) + 1, 0);
  uint32_t i = 0;
  while (i < len) {
    const uint8_t* p = code + i;
    if (p[0] > OP_LAST) return bad("unknown opcode", i);
    uint32_t room = len - i;
    // the operand bytes that size the instruction must lie in the block
    OperandKind kind = kOpTable[p[0]].kind;
    uint32_t fixed = 1;
    switch (kind) {
      case K_REF: case K_REF_U8: case K_REF_U8U8: case K_STR8: case K_LOCALINFO: fixed = 2; break;
      case K_STR32: fixed = 5; break;
      default: break;
    }
    if (room < fixed) return bad("truncated instruction", i);
    int size = instr_size(p);
    if (size <= 0 || uint32_t(size) > room) return bad("instruction past the end of the code", i);
    if (kind == K_REF || kind == K_REF_U8 || kind == K_REF_U8U8) {
      int l = int8_t(p[1]);
      int name_len = (l < 1 ? -l : l) - 4;
      if (name_len < 1 || name_len > 80) return bad("bad name reference", i);
    }
    start[i] = 1;
    i += uint32_t(size);
  }
  start[len] = 1;
  // descriptive records first, then the body
  uint32_t body = 2u + code[1];
  while (body < len && code[body] == OP_LOCAL_INFO) {
    const uint8_t* p = code + body;
    int index = p[2 + p[1]], kind = p[3 + p[1]];
    bool ok = (kind == 2 && index < max_in) || (kind == 1 && index >= 1 && index <= max_out) ||
              (kind == 3 && index < nlocals);
    if (!ok || p[1] == 0) return bad("bad local description", body);
    body += uint32_t(instr_size(p));
  }
  // operands: indexes within their counts, positions on instruction starts,
  // structured blocks properly nested and closed by a stop byte
  struct Open {
    uint32_t from, to;
  };
  std::vector<Open> open;
  // what each block leaves on the stack when it reaches its stop byte: a
  // condition 1, a loop header 2, every other block 0
  std::vector<int8_t> block_end(size_t(len) + 1, -1);
  for (i = body; i < len; i += uint32_t(instr_size(code + i))) {
    const uint8_t* p = code + i;
    while (!open.empty() && i >= open.back().to) open.pop_back();
    uint8_t op = p[0];
    if (op == OP_FILENAME || op == OP_LOCAL_INFO) return bad("descriptive record inside the body", i);
    if (op == OP_LOCAL && p[1] >= nlocals) return bad("local index out of range", i);
    if (op >= OP_LOCAL1 && op <= OP_LOCAL6 && op - OP_LOCAL1 >= nlocals) return bad("local index out of range", i);
    if (op == OP_ARG && (p[1] < 1 || p[1] > max_in)) return bad("argument index out of range", i);
    if (op >= OP_ARG1 && op <= OP_ARG6 && op - OP_ARG1 + 1 > max_in) return bad("argument index out of range", i);
    if (op == OP_VARARG && (p[1] < 1 || p[1] > max_out)) return bad("output index out of range", i);
    if (op == OP_MULTI_ASSIGN && p[1] >= 32) return bad("bad assignment count", i);
    OperandKind kind = kOpTable[op].kind;
    if (kind < K_P16x3 || kind > K_P32x4) continue;
    bool wide = kind == K_P32x3 || kind == K_P32x4;
    int count = (kind == K_P16x3 || kind == K_P32x3) ? 3 : 4;
    auto pos = [&](int k) { return wide ? rd32(p + 1 + 4 * k) : uint32_t(rd16(p + 1 + 2 * k)); };
    uint32_t self = pos(0);
    int64_t next = int64_t(i) + int64_t(pos(count - 1)) - int64_t(self);
    if (op == OP_TRY || op == OP_TRY_LONG) ++next;  // try continues after the stop byte it names
    uint32_t own_size = uint32_t(instr_size(p));
    if (next <= int64_t(i + own_size) || next > int64_t(len) || !start[size_t(next)] ||
        code[next - 1] != OP_STOP)
      return bad("bad block end", i);
    for (int k = 1; k < count - 1; ++k) {
      uint32_t x = pos(k);
      if (x == 0 && (op == OP_IF || op == OP_IF_LONG) && k == 2) continue;  // no else block
      int64_t t = int64_t(i) + int64_t(x) - int64_t(self);
      if (t <= int64_t(i) || t >= next || !start[size_t(t)]) return bad("bad block position", i);
    }
    if (op == OP_FOR || op == OP_FOR_LONG) {
      // the loop header ends with for_assign, which checks the variable and
      // the values that the loop then takes apart
      int64_t body_at = int64_t(i) + int64_t(pos(1)) - int64_t(self);
      if (body_at < int64_t(i + own_size) + 2 || !start[size_t(body_at - 2)] || code[body_at - 2] != OP_FOR_ASSIGN ||
          code[body_at - 1] != OP_STOP)
        return bad("bad loop header", i);
    }
    {
      int64_t first = int64_t(i + own_size);
      int64_t t1 = int64_t(i) + int64_t(pos(1)) - int64_t(self);
      switch (op) {
        case OP_IF: case OP_IF_LONG: {
          block_end[size_t(first)] = 1;
          block_end[size_t(t1)] = 0;
          if (pos(2)) block_end[size_t(int64_t(i) + int64_t(pos(2)) - int64_t(self))] = 0;
          break;
        }
        case OP_WHILE: case OP_WHILE_LONG: block_end[size_t(first)] = 1; block_end[size_t(t1)] = 0; break;
        case OP_FOR: case OP_FOR_LONG: block_end[size_t(first)] = 2; block_end[size_t(t1)] = 0; break;
        default:  // try: body, filter, except block
          block_end[size_t(first)] = 0;
          block_end[size_t(t1)] = 1;
          block_end[size_t(int64_t(i) + int64_t(pos(2)) - int64_t(self))] = 0;
          break;
      }
    }
    if (!open.empty() && next > open.back().to) return bad("blocks overlap", i);
    open.push_back({i, uint32_t(next)});
    if (open.size() > size_t(kMaxNesting)) return bad("blocks nested too deeply", i);
  }
  // The stack depth relative to the frame's base, followed through every
  // instruction of every block with each opcode's exact pops and pushes: no
  // path may take a value from below the base (the arguments and output
  // slots there belong to the call, and unwinding frees them). A nested block
  // starts at the depth of its structured instruction and must end with what
  // its consumer takes (a condition 1, a loop header 2, other blocks 0); the
  // statement as a whole leaves the depth as it found it. A call through a
  // parameter also takes the function value pushed below its arguments.
  std::vector<std::string> params;
  for (uint32_t k = 2u + code[1]; k < body; k += uint32_t(instr_size(code + k)))
    if (code[k + 3 + code[k + 1]] == 2) params.emplace_back(reinterpret_cast<const char*>(code + k + 2), code[k + 1]);
  struct Outer {
    uint32_t end;
    int expect, depth, from;
    bool dead;
  };
  std::vector<Outer> outer;
  int depth = 0, from = 0, expect = -1;
  bool dead = false;  // after a return, up to the end of its block
  for (i = body; i < len; i += uint32_t(instr_size(code + i))) {
    while (!outer.empty() && i >= outer.back().end) {  // past a structured statement
      depth = outer.back().depth;
      from = outer.back().from;
      expect = outer.back().expect;
      dead = outer.back().dead;
      outer.pop_back();
    }
    if (block_end[i] >= 0 && !outer.empty()) {  // a block of the innermost structured statement
      depth = from = outer.back().depth;
      expect = block_end[i];
      dead = outer.back().dead;
    }
    const uint8_t* p = code + i;
    uint8_t op = p[0];
    switch (op) {
      case OP_STOP:
        // A stop outside every block ends the run of the function: only
        // after a return, which has dropped the frame.
        if (outer.empty() && !dead) return bad("function may end without return", i);
        if (!dead && !outer.empty() && depth != from + expect) return bad("unbalanced block", i);
        continue;
      case OP_IF: case OP_IF_LONG: case OP_WHILE: case OP_WHILE_LONG: case OP_FOR: case OP_FOR_LONG:
      case OP_TRY: case OP_TRY_LONG: {
        bool wide = op == OP_IF_LONG || op == OP_WHILE_LONG || op == OP_FOR_LONG || op == OP_TRY_LONG;
        int count = (kOpTable[op].kind == K_P16x3 || kOpTable[op].kind == K_P32x3) ? 3 : 4;
        uint32_t self = wide ? rd32(p + 1) : rd16(p + 1);
        uint32_t last = wide ? rd32(p + 1 + 4 * (count - 1)) : rd16(p + 1 + 2 * (count - 1));
        uint32_t end = uint32_t(int64_t(i) + int64_t(last) - int64_t(self)) + ((op == OP_TRY || op == OP_TRY_LONG) ? 1 : 0);
        outer.push_back({end, expect, depth, from, dead});
        continue;
      }
      default: break;
    }
    StackEffect e = stack_effect(p);
    if (op == OP_CALL) {
      std::string name(reinterpret_cast<const char*>(p + 6), size_t(ref_name_len(p + 1)));
      if (std::find(params.begin(), params.end(), name) != params.end()) ++e.pops;
    }
    if (dead) continue;
    // A return ends the frame; the value of a condition, loop header or
    // filter is taken after its block in the same frame.
    if ((op == OP_RETURN || op == OP_DEFAULT_RETURN) && expect > 0) return bad("return inside an expression", i);
    if (depth < e.pops) return bad("stack underflow", i);
    depth += e.pushes - e.pops;
    if (op == OP_RETURN || op == OP_DEFAULT_RETURN) dead = true;  // nothing after it in its block runs
  }
  while (!outer.empty() && len >= outer.back().end) {
    dead = outer.back().dead;
    outer.pop_back();
  }
  // The stop byte after the code ends the run as well.
  if (!dead || !outer.empty()) return bad("function may end without return", len);
  bool stack_bad = false;
  uint16_t need = estimate_stack_need(code, len, &stack_bad);
  if (stack_bad) return bad("bad code", 0);
  *body_offset = body;
  *stack_need = need;
  return true;
}

namespace {

bool any_function_from(ScriptContext* ctx, const std::string& base) {
  for (Symbol* s : ctx->symbols)
    if (s->d.type == DT_SCRIPT_FUNCTION && x_str_cmp_nocase(source_base(s).c_str(), base.c_str()) == 0) return true;
  return false;
}

// The source a name of the list stands for, as functions record it (the
// base name without folder and extension): the name as given, or without
// its ".vn". None, and said, when no script function comes from it.
std::optional<std::string> source_named(ScriptContext* ctx, const char* path, const char* given) {
  std::string base = given;
  if (any_function_from(ctx, base)) return base;
  const size_t n = base.size();
  if (n > 3 && x_str_cmp_nocase(base.c_str() + n - 3, ".vn") == 0) {
    base.resize(n - 3);
    if (any_function_from(ctx, base)) return base;
  }
  x_log_error(x_said("savevnlib: %s: no script function comes from a source named \"%s\""), path,
              xtext::to_system(xtext::ScriptText::of_bytes(given)).c_str());
  return std::nullopt;
}

}  // namespace

int write_vnlib(ScriptContext* ctx, const char* path, const MatrixDesc* names) {
  // The file is asked first, as every writer asks it: a folder or a FIFO
  // under the name is said as such, before the list of sources is.
  x_error* refused = nullptr;
  if (!x_atomic_may_replace(path, &refused)) {
    x_log_error("savevnlib: %s", x_error_get_message(refused));
    x_error_free(refused);
    return 0;
  }
  std::vector<uint8_t> out;
  put_header(out, kTagVersion, 2);
  put16(out, kVersion);
  if (!names) {
    for (size_t k = 0; k < ctx->symbols.size(); ++k) {
      Symbol* s = ctx->symbols[k];
      if (s->d.type == DT_SCRIPT_FUNCTION) write_function_records(out, s);
    }
  } else {
    // Every name is found before anything is written: writing resets the
    // breakpoints of the functions it writes, and a refused list changes
    // nothing, not even the file.
    std::vector<std::string> sources;
    for (int32_t e = 1; e <= names->count; ++e) {
      const char* want = names->str[e];
      if (!want) {
        x_log_error(x_said("savevnlib: %s: source name %d of the list is missing"), path, int(e));
        return 0;
      }
      std::optional<std::string> source = source_named(ctx, path, want);
      if (!source) return 0;
      sources.push_back(std::move(*source));
    }
    for (const std::string& want : sources)
      for (size_t k = 0; k < ctx->symbols.size(); ++k) {
        Symbol* s = ctx->symbols[k];
        if (s->d.type == DT_SCRIPT_FUNCTION && x_str_cmp_nocase(source_base(s).c_str(), want.c_str()) == 0)
          write_function_records(out, s);
      }
  }
  put_header(out, kTagEnd, 0);
  // Whole or not at all: a failed write never leaves a damaged library in
  // place of a good one.
  x_error* err = nullptr;
  if (!x_file_write_atomic(path, out.data(), out.size(), &err)) {
    x_log_error("savevnlib: %s", x_error_get_message(err));
    x_error_free(err);
    return 0;
  }
  return 1;
}

namespace {

// Reads the whole library into `fns`; false with a reason when anything is
// wrong with it. `version_out` receives the version number.
bool parse_library(const uint8_t* data, size_t n, std::vector<LoadedFunction>& fns, int* version_out,
                   std::string* why) {
  Reader r{{}, data, n};
  uint16_t tag, version;
  uint32_t len;
  *version_out = -1;
  if (!r.header(tag, len) || tag != kTagVersion || len != 2 || !r.u16(version)) {
    *why = "not a compiled library";
    return false;
  }
  *version_out = version;
  if (version == 4 || version > kVersion) return false;
  for (;;) {
    if (!r.header(tag, len)) {
      *why = "the library ends early";
      return false;
    }
    if (tag == kTagEnd) return true;
    if (tag != kTagName) {
      if (!r.skip(len)) {
        *why = "the library ends early";
        return false;
      }
      continue;
    }
    LoadedFunction f;
    uint8_t nl;
    if (len < 1 || !r.u8(nl) || len != 1u + nl || !r.skip(nl)) {
      *why = "bad function name record";
      return false;
    }
    f.name.assign(reinterpret_cast<const char*>(data + r.pos - nl), nl);
    if (!is_identifier(f.name)) {
      *why = "bad function name";
      return false;
    }
    uint8_t counts[4];
    uint32_t code_len = 0;
    if (!r.header(tag, len) || (tag != kTagCode && tag != kTagCodeOld) || !r.get(counts, 4)) {
      *why = "missing code record of " + f.name;
      return false;
    }
    if (tag == kTagCode) {
      if (!r.u32(code_len) || len != code_len + 8u) {
        *why = "bad code record of " + f.name;
        return false;
      }
    } else {
      uint16_t l16;
      if (!r.u16(l16) || len != l16 + 6u) {
        *why = "bad code record of " + f.name;
        return false;
      }
      code_len = l16;
    }
    if (n - r.pos < code_len) {
      *why = "the code of " + f.name + " ends early";
      return false;
    }
    f.max_in = counts[0];
    f.max_out = counts[1];
    f.nlocals = counts[2];
    f.code.assign(data + r.pos, data + r.pos + code_len);
    f.code.push_back(OP_STOP);  // the stop byte every code block ends on
    r.pos += code_len;
    std::string reason;
    if (!verify_function_code(f.code.data(), code_len, f.max_in, f.max_out, f.nlocals, &f.body_offset,
                              &f.stack_need, &reason)) {
      *why = "bad code in " + f.name + ": " + reason;
      return false;
    }
    reset_code(f.code.data(), code_len);
    if (!r.header(tag, len) || tag != kTagEndFn || !r.skip(len)) {
      *why = "missing end of " + f.name;
      return false;
    }
    fns.push_back(std::move(f));
  }
}

// False when the file cannot be read; *why names a file of another kind
// (a FIFO or device is never waited on or read without end).
bool read_file(const char* path, std::vector<uint8_t>& out, const char** why) {
  FILE* f = x_file_fopen_regular(path, why);
  if (!f) return false;
  uint8_t buf[65536];
  size_t k;
  while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + k);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool running(ScriptContext* ctx, const Symbol* s) {
  for (ScriptContext* c = ctx; c; c = c->parent)
    for (Frame* f = c->frames + 1; f <= c->frame; ++f)
      if (f->fn == s) return true;
  return false;
}

void refuse(const char* path, const std::string& why) {
  x_message_box_error_0(nullptr, x_get_text("lm_sl", "can't load Quillet-Library \"%s\"\n%s"), path,
                        why.c_str());
}

}  // namespace

int read_vnlib(ScriptContext* ctx, const char* path) {
  Symbol* lib_main = lookup_global(ctx, "LibMain", 7);
  if (lib_main && !running(ctx, lib_main)) clear_symbol(ctx, lib_main);
  std::vector<uint8_t> data;
  const char* kind = nullptr;
  if (!read_file(path, data, &kind)) {
    if (kind) refuse(path, kind);
    else x_debug_trace("ReadVnLib: Cant open File %s\n", path);
    return 0;
  }
  std::vector<LoadedFunction> fns;
  int version = -1;
  std::string why;
  if (!parse_library(data.data(), data.size(), fns, &version, &why)) {
    if (version == 4)
      x_message_box_error_0(nullptr,
                            x_get_text("lm_sl", "Warning: please recompile \"%s\" (version %d). I need version %d.\n"),
                            path, 4, int(kVersion));
    else if (version > kVersion)
      x_message_box_error_0(nullptr, x_get_text("lm_sl", "can't load Quillet-Library \"%s\"\nIncorrect version number %d"),
                            path, version);
    else
      refuse(path, why);
    return 0;
  }
  // A function that runs right now keeps its code: replacing it would pull
  // the code from under its own frame.
  for (const LoadedFunction& f : fns) {
    Symbol* s = lookup_global(ctx, f.name.c_str(), f.name.size());
    if (s && s->d.type == DT_SCRIPT_FUNCTION && running(ctx, s)) {
      refuse(path, "the function " + f.name + " is running");
      return 0;
    }
    if (s && s->d.type > 0 && s->d.type < 257) {  // a keyword
      refuse(path, "bad function name " + f.name);
      return 0;
    }
  }
  // all checks passed: allocate everything, then install
  std::vector<uint8_t*> blocks;
  for (const LoadedFunction& f : fns) {
    auto* code = static_cast<uint8_t*>(x_malloc(f.code.size()));
    if (!code) {
      for (uint8_t* b : blocks) x_free(b);
      refuse(path, "not enough memory");
      return 0;
    }
    std::memcpy(code, f.code.data(), f.code.size());
    // a library written by us holds no symbol indexes; one that does was
    // made elsewhere, and its indexes would reach this context's globals
    // without their names
    reset_code(code, uint32_t(f.code.size() - 1));
    blocks.push_back(code);
  }
  for (size_t k = 0; k < fns.size(); ++k) {
    const LoadedFunction& f = fns[k];
    Symbol* s = lookup_global(ctx, f.name.c_str(), f.name.size());
    if (s) clear_symbol(ctx, s);
    s = install_global(ctx, f.name.c_str(), DT_SCRIPT_FUNCTION);
    if (!s) {
      for (size_t j = k; j < blocks.size(); ++j) x_free(blocks[j]);
      refuse(path, "not enough memory");
      return 0;
    }
    free_function_code(s);
    s->fn.code = blocks[k];
    s->fn.code_len = uint32_t(f.code.size() - 1);
    s->fn.body_offset = f.body_offset;
    s->fn.max_in = f.max_in;
    s->fn.max_out = f.max_out;
    s->fn.nlocals = f.nlocals;
    s->fn.stack_need = f.stack_need;
  }
  lib_main = lookup_global(ctx, "LibMain", 7);
  if (!lib_main || lib_main->d.type != DT_SCRIPT_FUNCTION) return 1;
  int ok = run_function_quietly(ctx, lib_main);
  if (!ok)
    x_message_box_error_0(nullptr, x_get_text("lm_sl", "Error in call of LibMain() in file %s"), path);
  if (!running(ctx, lib_main)) clear_symbol(ctx, lib_main);
  return ok;
}

// Calls a script function without arguments and drops its result; 0 when it
// raised an error (the error is recorded as the context's last exception).
int run_function_quietly(ScriptContext* ctx, Symbol* s) {
  Datum* saved_top = ctx->top;
  Frame* saved_frame = ctx->frame;
  const uint8_t* saved_pc = ctx->pc;
  int flags[3] = {ctx->stop_flag, ctx->break_flag, ctx->continue_flag};
  ctx->stop_flag = ctx->break_flag = ctx->continue_flag = 0;
  int ok = 1;
  try {
    call_script(ctx, s, 0, 0);
  } catch (const x_exception& e) {
    record_exception(ctx, e.code, e.message);
    unwind_frames(ctx, saved_frame);
    ok = 0;
  }
  while (ctx->top > saved_top) {
    Datum v = *ctx->top--;
    free_datum_data(&v);
  }
  ctx->frame = saved_frame;
  ctx->pc = saved_pc;
  ctx->stop_flag = flags[0];
  ctx->break_flag = flags[1];
  ctx->continue_flag = flags[2];
  return ok;
}

}  // namespace ql
