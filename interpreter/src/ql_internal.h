// Private structures of the interpreter: the context, symbols, frames and the
// helpers shared by the lexer, compiler, machine and built-ins.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_crossing.h"
#include "xlib/x_except.h"

namespace ql {

constexpr uint32_t kMagic = 0x6d616769;
constexpr int kStackSlots = 256;   // slot 0 marks the empty stack
constexpr int kFrameSlots = 256;   // frame 0 is the top level
constexpr int kLineBuf = 512;
constexpr int kOutBuf = 512;

// The characters of a name (an identifier, a macro's name): an ASCII letter
// or '_' first, then those and the digits. Never the C library's classes:
// they follow LC_CTYPE, which a host (Qt) sets from the environment, and
// "\xe4x" would be a name under de_DE.ISO-8859-1 and none under UTF-8.
inline bool name_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool name_char(int c) { return name_start(c) || (c >= '0' && c <= '9'); }

// Extra words of a symbol entry beyond its value record.
struct FunctionInfo {
  uint8_t* code = nullptr;   // code block (x_malloc)
  uint32_t code_len = 0;
  uint32_t body_offset = 0;  // first instruction after the filename and local_info records
  uint16_t max_in = 0, max_out = 0;  // built-ins take up to 9999 inputs
  uint8_t nlocals = 0;
  uint16_t stack_need = 0;
  int has_breakpoints = 0;
  BuiltinFunction fn = nullptr;
  uint16_t bflags = 0;       // built-ins: bit 0 takes real scalars as they are
  uint32_t calls = 0;
  double total_time = 0;
};

// Symbol::flags
enum SymbolFlag : uint16_t {
  SYM_ASSIGNED = 1,  // given a value somewhere (no "used before assignment" warning)
  SYM_GC_ROOT = 2,   // on the collector's list of roots
};

struct Symbol {
  Datum d;                   // the value record; d.name is the owned name
  uint16_t decl = 0;         // globals: T_GLOBAL when declared global; locals: number or index
  uint16_t flags = 0;        // SymbolFlag bits
  uint32_t index = 0;        // position in ScriptContext::symbols (name caches)
  int32_t uses = 0;          // locals: use count
  FunctionInfo fn;
  Symbol* gc_next = nullptr;  // next global the collector looks at
};

struct Frame {
  Symbol* fn = nullptr;
  const uint8_t* ret_pc = nullptr;
  Datum* stack_base = nullptr;
  int32_t nargs = 0, nresults = 0;
  Datum* locals = nullptr;    // nlocals references, each to its own record
  Datum* argrecs = nullptr;   // records that took over by-value arguments
  int32_t nargrecs = 0, nlocals = 0;
  // bit k: argument k + 1 took a number and its slot is the parameter's
  // variable (no record); the body may give it any value
  uint32_t own_slots = 0;
  // storage of the two arrays, kept with the frame slot and reused by the
  // next call at this depth
  Datum* pool = nullptr;
  int32_t pool_cap = 0;
  // a call the block executor runs in its own loop: its open structured
  // parts below the callee's (see run_block)
  int32_t nest_base = 0;
};

struct InputState {
  int line = 0;
  FILE* file = nullptr;
  bool console = false;                  // the console marker
  int param_mode = 0, output_mode = 0, global_mode = 0, in_def = 0, continuation = 0;
  int last_emitted = 0;
  int string_mode = 0;
};

struct ExceptionRecord {
  uint32_t code = 0;
  char message[257] = {0};
  int line = -1;
  char file[257] = {0};
  char source_line[137] = {0};
};

// A keyword or built-in function of every context (see builtin_entry).
struct BuiltinEntry {
  const char* name;
  int type;           // DT_BUILTIN_FUNCTION, or the keyword's token
  BuiltinFunction fn;  // built-ins only
  int max_in, max_out, flags;
  int order;  // where the name was first registered: the symbols' order of old
};

// Semantic value of the grammar.
// Kept trivial: the generated parser stores it in plain arrays.
struct YySem {
  int32_t a, b;   // code positions, counts or kinds
  Symbol* sym;    // identifiers: the symbol entry
  double num;     // numbers
  int str;        // strings and names: index into ScriptContext::token_texts
  int tok;        // identifiers: the token code
};

}  // namespace ql

struct ScriptContext {
  uint32_t magic = ql::kMagic;
  // value stack (every member starts set here: the context's memory is not
  // cleared before it is made)
  Datum stack[ql::kStackSlots] = {};
  Datum* top = stack;
  // frames
  ql::Frame frames[ql::kFrameSlots];
  ql::Frame* frame = frames;
  // Statements outside functions have the whole stack as their frame.
  ScriptContext() { frames[0].stack_base = stack; }
  // code
  std::vector<uint8_t> code;
  const uint8_t* pc = nullptr;
  const uint8_t* code_base = nullptr;   // start of the block being run
  // input
  ql::InputState in;
  std::string line_buf;                  // the preprocessed line being read
  size_t line_pos = 0;
  std::vector<int> unget;
  std::string eval_text;
  size_t eval_pos = 0;
  bool is_eval = false;
  bool text_input = false;               // the input is eval_text
  std::unordered_map<std::string, std::string> defines;
  std::unordered_map<std::string, ql::Symbol*> globals;
  std::vector<ql::Symbol*> symbols;      // every global, by index
  // Member names interned for DT_MEMBER_NAME records (node-based: the texts
  // stay where they are), and a direct-mapped cache from the code position
  // of a name to its text.
  std::unordered_set<std::string> member_names;
  struct MemberNameCache {
    const uint8_t* at = nullptr;
    const char* name = nullptr;
    bool plain = false;  // a plain map's entry answers for it (plain_member_name)
  } member_cache[64];
  // The globals the collector looks at: every one except the keywords and
  // built-ins that no code has reached by name since the start. Those are
  // never written, so they hold no object; the rest may, and each collection
  // would otherwise test all the built-ins in vain.
  ql::Symbol* gc_roots = nullptr;
  std::unordered_map<std::string, ql::Symbol*>* locals = nullptr;
  std::vector<std::string> token_texts;  // texts of string and name tokens of one statement
  int paren = 0, bracket = 0, brace = 0;
  bool long_string = false;
  int last_token = 0;
  char source_path[QL_PATH_MAX] = {0};
  std::string text_name;  // what warnings name a loaded text by (ql_set_text_name)
  FILE* loaded = nullptr;   // a stream over loaded_text
  std::vector<char> loaded_text;  // the loaded file as read (read_script_file), NUL-terminated
  bool loaded_console = false;
  int source_state = 0;   // 0 file not yet read, 1 file done, 2 console, 3 host text
  // Every script file read so far (start-up file, load, eval_file), as
  // absolute paths, kept by the outermost context: a debugger finds the
  // file of a stop here.
  std::vector<std::string> source_files;
  // Handles of the objects ObjCreate made for this context's scripts (and
  // their evaluations), kept by the outermost context to be freed with it.
  std::vector<int> made_objects;
  size_t made_objects_checked = 0;  // the list's length when dead handles were last dropped
  // compile state
  int prompt_level = 0, loop_depth = 0, loop_line = 0;
  int n_params = 0, n_outputs = 0, n_locals = 0;
  int member_flag = 0;
  int stmt_line = 0;
  int parse_result = 0;                  // 1 a statement was compiled, 0 end of input
  ql::Symbol* def_sym = nullptr;
  ql::Symbol* last_defined = nullptr;    // for the listing of --dis
  std::vector<int> nesting;              // object-literal positional counters
  // Variables without a value that the statement typed or handed over as
  // text reads (name, line): told after its run, unless the run reported
  // the variable itself.
  std::vector<std::pair<std::string, int>> unassigned_reads;
  // run state
  int stop_flag = 0, break_flag = 0, continue_flag = 0, stop_request = 0;
  int abortable = 0, debug_flag = 0, profiler = 0;
  int listing = 0;
  // printing
  char fmt_char = 'f';
  int fmt_width = 10, fmt_prec = 4, line_width = -1;
  int language = 0, error_output = 2, no_global_redeclaring = 0;
  int wait_cursor = 0;                   // ShowWaitCursor: the host shows it
  ql::ExceptionRecord last_exc;
  char pending_exc[256] = {0};
  // Where the error that eval_file raises happened inside its file: the
  // record of that exception (same code and message) takes this position
  // in place of the calling line; any other exception clears it.
  ql::ExceptionRecord pending_where;
  char command_line[512] = {0};
  char out_buf[ql::kOutBuf + 1] = {0};
  int out_fill = 0;
  FILE* diary = nullptr;
  InputCallback on_input = nullptr;
  OutputCallback on_output = nullptr;
  AbortCallback on_abort = nullptr;
  FilenameCallback on_filename = nullptr;
  DebugCallback on_debug = nullptr;
  BusyCallback on_busy = nullptr;
  ScriptContext* parent = nullptr;
  ScriptContext* child = nullptr;
  uint32_t icount = 0;
  uint64_t last_poll = 0;
  int error_count = 0;
  int interrupt_count = 0;               // kept by the outermost context
  // Runs (ql_current_run), kept by the outermost context: the one in
  // progress, the last number given, and who is told of a failed one.
  int current_run = 0;
  int runs_started = 0;
  std::vector<QlRunFailedFunction> run_failed_hooks;
  // Runs inside runs (a file `load` runs): {inner, outer}. What an inner
  // run made belongs to the outer one too once the inner one ended well.
  std::vector<std::pair<int, int>> runs_within;
  int32_t gc_threshold = 0;              // collect when more objects live than this
  // The result array a built-in called from a statement may fill instead
  // of allocating one (take_result_array): free for the call record named
  // here (the statement machine's call), null once taken.
  Datum result_buf[2] = {};
  CallInfo* result_for = nullptr;
  // While the directory of built-ins is made: registrations go here.
  std::vector<ql::BuiltinEntry>* recording = nullptr;
};

namespace ql {

// --- values (value.cpp) ---
const TypeOps* ops_for_type(int type);
void* alloc_or_raise(size_t n);
void alloc_real_matrix_or_raise(MatrixDesc* d, int32_t rows, int32_t cols);
void scalar_to_matrix(Datum* v);
void matrix_to_scalar(Datum* v);
void free_datum_data(Datum* v);
void make_value_copy(Datum* out, const Datum* src);
// A 1 x 1 string matrix holding a copy of t (null stays a null element), as
// vn_AllocStringMatrix and a copy of the text make it, in two blocks; false
// (nothing allocated) when out of memory.
bool alloc_text1(MatrixDesc* m, const char* t);
void copy_variant_element(const VariantElement* from, VariantElement* to);
void release_variant_element(VariantElement* e);
void auto_ref_drop(AutoObjectRef* r);
Datum real_scalar(double x);
Datum* copy_datum(const Datum* value);
void free_datum(Datum* record);
int complex_from_reals(Datum* out, const double* re, int32_t rows, int32_t cols);
void element_as_variant(const Datum* value, int32_t k, VariantElement* out);
void keep_large_blocks();  // heap_policy.cpp: large released matrices are reused

// --- context (context.cpp) ---
int output_formatted(ScriptContext* ctx, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void clear_output_buffer(ScriptContext* ctx);
void diary_write(ScriptContext* ctx, const char* text, size_t n);
int resolve_source_path(ScriptContext* ctx, const char* name, char* out);
void set_current_context(ScriptContext* ctx);
ScriptContext* current_context();
void busy(ScriptContext* ctx, int state);
// Raises the interrupt the host's abort callback answers when the host asked
// for it with ql_ask_abort_soon (after a built-in returns).
void poll_abort_if_asked(ScriptContext* ctx);
uint64_t tick_ms();
uint64_t tick_us();

// --- symbols (symtab.cpp) ---
Symbol* install_global(ScriptContext* ctx, const char* name, int type);
Symbol* lookup_global(ScriptContext* ctx, const char* name, size_t len);
void install_all_builtins(ScriptContext* ctx);  // the symbols of those no name reached yet
void clear_symbol(ScriptContext* ctx, Symbol* s);
Symbol* install_local(ScriptContext* ctx, const char* name, int type);
Symbol* lookup_local(ScriptContext* ctx, const char* name);
void forget_local_map(ScriptContext* ctx);
void free_symbol_tables(ScriptContext* ctx);
void free_function_code(Symbol* s);

// --- errors (errors.cpp) ---
[[noreturn]] void raise_error(uint32_t code);
[[noreturn]] void raise_error_text(uint32_t code, const char* text);
const char* error_message(uint32_t code);  // translated; "" when unknown
const char* fragment(int key);
struct SyntaxError {};
int run_statements(ScriptContext* ctx);
// A run of the outermost context of ctx, from construction to destruction:
// a new number, and the one that was in progress again afterwards.
class RunScope {
 public:
  // `inner`: a run inside the one in progress (a file that `load` or
  // `evalp_file` runs and whose error they catch): its failure is its own,
  // and what it made belongs to the outer run when it ends well.
  explicit RunScope(ScriptContext* ctx, bool inner = false);
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  // The next run of the same scope (a statement typed after the last).
  void Next();

 private:
  ScriptContext* root_;
  int saved_;
  bool inner_;
};
// The run in progress ended on an error (code, at line): its hooks are told,
// for it and for every run that ended well inside it; an interrupt is not a
// failure of this kind.
void run_failed(ScriptContext* ctx, uint32_t code, int line);
void record_exception(ScriptContext* ctx, uint32_t code, const char* msg);

// --- lexer (lexer.cpp) ---
int next_token(ScriptContext* ctx, YySem* val);
void reset_bracket_counts(ScriptContext* ctx);
void discard_rest_of_input(ScriptContext* ctx);
// Nothing but blanks is left of the line read last: the next statement
// begins on a line of its own.
bool at_line_start(ScriptContext* ctx);
int choose_input_line(ScriptContext* ctx);
bool read_line_from_file(const char* path, int line, char* out, size_t size);

// --- compiler (codegen.cpp, grammar.y) ---
int parse_statement(ScriptContext* ctx);
void reset_parse_state(ScriptContext* ctx);
uint16_t estimate_stack_need(const uint8_t* code, size_t len, bool* bad);

// --- machine (vm.cpp) ---
void run_block(ScriptContext* ctx, const uint8_t* pc);
void reset_run_state(ScriptContext* ctx);
void unwind_frames(ScriptContext* ctx, Frame* to);
int current_line(ScriptContext* ctx);
bool current_source_file(ScriptContext* ctx, char* out);
void write_listing(ScriptContext* ctx, const uint8_t* code, size_t len, const char* name, bool quiet);
[[noreturn]] void stack_overflow();
// Raises unless the running frame holds k values of its own. A handler
// never takes a value from below its frame's base: the arguments and output
// slots there belong to the call, and its unwinding frees them.
inline void need_values(ScriptContext* ctx, long k) {
  if (ctx->top - ctx->frame->stack_base < k) raise_error(QL_E_INTERNAL);
}
inline Datum* push_slot(ScriptContext* ctx) {
  if (ctx->top >= ctx->stack + (kStackSlots - 1)) stack_overflow();
  return ++ctx->top;
}
inline void push_value(ScriptContext* ctx, const Datum& v) { *push_slot(ctx) = v; }
extern const TypeOps real_scalar_ops;
// A real scalar written into a stack slot; the words a scalar does not use
// are left as they are (no reader looks at them).
inline void set_scalar(Datum* d, double x) {
  d->type = DT_REAL_SCALAR;
  d->u.num = x;
  d->ops = &real_scalar_ops;
}
inline void push_scalar(ScriptContext* ctx, double x) { set_scalar(push_slot(ctx), x); }
Symbol* resolve_name(ScriptContext* ctx, const uint8_t*& pc);

// --- control flow and calls (flow.cpp) ---
typedef void (*OpHandler)(ScriptContext* ctx);
void install_flow_handlers(OpHandler* table);
void install_index_handlers(OpHandler* table);
void call_script(ScriptContext* ctx, Symbol* s, int n, int m);
// call_script's first half: the callee's frame, opened and current.
Frame* enter_call(ScriptContext* ctx, Symbol* s, int n, int m);
// A range that a for loop consumes at once is never built as a matrix; this
// record type lives only between create_vector and the for instruction.
constexpr int DT_RANGE = 298;
struct RangeInfo {
  double start, step;
  int32_t n, down;
};
static_assert(sizeof(RangeInfo) <= sizeof(Datum::u));
// The name of `obj.name` in a read or an assignment of a simple value: the
// name's text as the context interned it (u.ptr, never freed with the
// record), in place of a string value made and freed at every access. The
// record lives only between the name's push and invoke or setprop.
constexpr int DT_MEMBER_NAME = 299;
// The interned text of a member name (n bytes at s, from the code at s).
const char* intern_member_name(ScriptContext* ctx, const uint8_t* s, size_t n);
// The same, and whether a plain map's entry is all that answers to the name
// (see plain_member_name; never for a name with a zero byte).
const char* intern_member_name(ScriptContext* ctx, const uint8_t* s, size_t n, bool* plain);
void run_for_turns(ScriptContext* ctx, const uint8_t* at, uint32_t p, uint32_t b, uint32_t n);
void prepare_loop_scalar(Datum* var);
bool pop_if_truth(ScriptContext* ctx);
// Ends the running call with the number x as its result (the frame holds
// nothing else above its base): the return instruction's common case.
void return_number(ScriptContext* ctx, double x);
bool pop_while_truth(ScriptContext* ctx);
void free_frame_pools(ScriptContext* ctx);

// --- operators (ops.cpp) ---
extern const TypeOps real_scalar_ops, real_matrix_ops, complex_ops, string_ops, object_ops;
void cat_col(ScriptContext* ctx);

// --- printing (print.cpp) ---
void print_value(ScriptContext* ctx, Datum* v);

// --- built-ins (builtins.cpp) ---
// A zeroed 2-record result array for the built-in running under ci: the
// context's own when the statement machine called it and it is free, else
// a new one (null when memory runs out). Taken as the built-in's last step,
// since the code it calls may take the context's array itself.
Datum* take_result_array(CallInfo* ci);
// The keywords and built-ins every context starts with are one table of the
// process, made by the first context; a context makes the symbol of one
// when a name first reaches it (lookup_global, install_global), so that
// starting costs nothing per built-in.
void make_builtin_directory(ScriptContext* ctx);
const BuiltinEntry* builtin_entry(const char* name, size_t len);  // null: none of that name
const BuiltinEntry* builtin_entry_at(size_t k);                   // null past the last
// Sorts symbols the way they stood when every context installed all the
// built-ins first: those by registration, then the others as they came.
void sort_as_installed(std::vector<Symbol*>& symbols);
void install_builtins(ScriptContext* ctx);  // registers them (into ctx->recording)
void call_builtin(ScriptContext* ctx, Symbol* s, int n, int m);
void install_service_builtins(ScriptContext* ctx);  // builtins_eval.cpp

// The name a report of a variable without a value gives (debugger.cpp): a
// global's own name, or the name of the running function's local, argument
// or output whose record `var` is (their records carry no name); empty when
// neither.
std::string variable_name(ScriptContext* ctx, const Datum* var);
// Raises "NAME: undefined variable" for the variable whose record is `var`.
[[noreturn]] void raise_undefined(ScriptContext* ctx, const Datum* var);

// --- text conversion (cp1252.cpp) ---
std::string cp1252_to_utf8(const char* s, size_t n);
std::string utf8_to_cp1252(const char* s, size_t n);
// A path of the system (UTF-8, or bytes that are not) as scripts see it.
std::string script_file_name(const char* path);
// A script's text naming a file (Windows-1252) through the door of file
// names. None, and said once on the event log as "FUNCTION: NAME: the name
// holds a character a script cannot hold", when a character was lost on the
// way into the text: that name is never handed to the file system (two
// names that lost different characters would be one file).
std::optional<xtext::SystemName> system_file_name(const char* function, const char* name);
// The n bytes of a script file as the interpreter reads them (Windows-1252).
// A UTF-8 byte-order mark is skipped; the rest is UTF-8 when it is
// well-formed UTF-8 with a byte beyond ASCII (a character that Windows-1252
// lacks becomes 0x1A, shown as '?', the first told in *lost with its line),
// and any other file is Windows-1252 already, as files written on Windows
// are, and keeps its bytes (the rule of xtext::read_outside). Line breaks
// and NUL bytes stay where they are, so line numbers keep counting the
// file's lines.
std::string script_file_text(const char* bytes, size_t n, std::optional<xtext::Lost>* lost = nullptr);
// Which files a script file may be besides a regular file: none (a file
// read again for the source line of an error, whose pipe is spent), a pipe
// or FIFO a program writes to (load, eval_file, evalp_file: a FIFO no
// program writes to is refused at once), or any FIFO, waiting for its
// writer (a script piped to the host's command line; a signal ends the
// wait).
enum class ScriptFileKinds { regular, written_pipes, pipes };
// Reads a whole script file by that rule into text; false (text empty) when
// it cannot be opened or read. Only the kinds of file `kinds` names are
// read: a device would never end and a folder holds no text; *why (when not
// null) then says what the file is, and stays null for the system's
// reasons. Throws std::bad_alloc when memory runs out.
bool read_script_file(const char* path, std::string& text, std::optional<xtext::Lost>* lost = nullptr,
                      const char** why = nullptr, ScriptFileKinds kinds = ScriptFileKinds::regular);
// ql_load with read_script_file's choice of files; a file of another kind
// is said in *why.
int load_script(ScriptContext* ctx, const char* path, ScriptFileKinds kinds, const char** why);

}  // namespace ql

// The handler slots of an operator table (TypeOps). A binary operator has
// five from its base on, one per class of the right operand (the table is
// the left operand's); a unary operator and the value steps (assignment
// has five too, by the class of the value) one each.
enum OperatorSlot : int {
  OPS_ADD = 0,
  OPS_AND = 5,
  OPS_ASSIGN = 10,  // five: by the class of the value assigned
  OPS_BIT_AND = 15,
  OPS_BIT_CMPL = 20,  // unary
  OPS_BIT_OR = 21,
  OPS_CAT_ROW = 26,
  OPS_DIV = 31,
  OPS_ELEMENT_DIV = 36,
  OPS_EMUL = 41,
  OPS_EPOWER = 46,
  OPS_ETRANSPOSE = 51,  // unary
  OPS_EQ = 52,
  OPS_EVAL = 57,  // a reference on top becomes its value
  OPS_GE = 58,
  OPS_GT = 63,
  OPS_LE = 68,
  OPS_LEFT_DIV = 73,
  OPS_LT = 78,
  OPS_RESERVED_83 = 83,  // five each: operators the compiler never emits
  OPS_RESERVED_88 = 88,
  OPS_MOD = 93,
  OPS_MUL = 98,
  OPS_NE = 103,
  OPS_NEGATE = 108,  // unary
  OPS_NOT = 109,     // unary
  OPS_OR = 110,
  OPS_POP = 115,  // the value on top goes
  OPS_POWER = 116,
  OPS_SHL = 121,
  OPS_SHR = 126,
  OPS_SUB = 131,
  OPS_TRANSPOSE = 136,  // unary
  OPS_RESERVED_137 = 137,
  OPS_RESERVED_142 = 142,
  OPS_RESERVED_147 = 147,
  OPS_RESERVED_152 = 152,
  OPS_XOR = 157,
  OPS_SLOTS = 163
};

// Operator table: class index and its handler slots.
typedef void (*OperatorHandler)(ScriptContext* ctx);
struct TypeOps {
  int32_t type_class;
  OperatorHandler slots[OPS_SLOTS];
};
