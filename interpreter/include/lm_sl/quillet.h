// Host interface of the Quillet interpreter: create a context, install the
// six callbacks, choose an input and run it.
#pragma once
#include "lm_sl/ql_value.h"

X_BEGIN_DECLS

// An InputCallback fills the buffer with one line (an empty buffer ends the
// input) and returns 1. A typed line that does not fit (more than size - 1
// characters) is answered with QL_INPUT_TOO_LONG, its beginning in the
// buffer: the interpreter refuses the line whole instead of compiling a piece.
// A line that holds a NUL byte is answered with QL_INPUT_NUL, the line up
// to that byte in the buffer: the interpreter refuses it as a syntax error
// of that line, as it refuses such a line of a file, instead of running
// its beginning as if it were all.
typedef int (*InputCallback)(ScriptContext* ctx, char* buffer, int size);
#define QL_INPUT_TOO_LONG 2
#define QL_INPUT_NUL 3
typedef void (*OutputCallback)(ScriptContext* ctx, const char* text, int length);
typedef int (*AbortCallback)(ScriptContext* ctx);
typedef int (*FilenameCallback)(ScriptContext* ctx, const char* name, char* out);
typedef int (*DebugCallback)(ScriptContext* ctx, int event, void* data);
// Busy states: 1 running, 2 waiting for console input, 3 a statement starts,
// 4 show the wait cursor, 5 restore the arrow (ShowWaitCursor).
typedef void (*BusyCallback)(ScriptContext* ctx, int state);

// Size of the buffer a FilenameCallback may fill (terminated).
#define QL_PATH_MAX 1024

// A new context with keywords and built-ins; it becomes the current context.
// Null when memory runs out.
X_API ScriptContext* ql_create(void);
// Stops and destroys a context with its symbols and values. Null is ignored.
X_API void ql_destroy(ScriptContext* ctx);

// Callbacks: store the function (null removes it); return 1.
X_API int ql_set_input_callback(ScriptContext* ctx, InputCallback fn);
X_API int ql_set_output_callback(ScriptContext* ctx, OutputCallback fn);
X_API int ql_set_abort_callback(ScriptContext* ctx, AbortCallback fn);
X_API int ql_set_filename_callback(ScriptContext* ctx, FilenameCallback fn);
X_API int ql_set_debug_callback(ScriptContext* ctx, DebugCallback fn);
X_API int ql_set_busy_callback(ScriptContext* ctx, BusyCallback fn);

// Prompts, values and error reports are written only while a context is
// abortable. Returns the flag.
X_API int ql_set_abortable(ScriptContext* ctx, int flag);
X_API int ql_is_abortable(ScriptContext* ctx);
// 1 when an abort callback is set, the context is abortable (or the host
// asked with ql_ask_abort_soon, from a signal that asks the program to end)
// and the callback asks to interrupt.
X_API int ql_abort(ScriptContext* ctx);
// Calls the debug callback; 0 when none is set.
X_API int ql_call_hook(ScriptContext* ctx, int event, void* data);
// The context an evaluation child (eval, eval_file) was made from, up to
// the one that was created with ql_create: a library that calls script
// functions later (a window's hooks) keeps this one, which outlives the
// children. Null for null.
X_API ScriptContext* ql_root_context(ScriptContext* ctx);
// The context that holds the globals of `ctx` now: while an evaluation
// child runs, its innermost child. Call script functions in this one.
X_API ScriptContext* ql_symbols_context(ScriptContext* ctx);

// Input: a script file (1, or 0 when it cannot be opened or read), or the
// console. The file (its path UTF-8, as the system names it) is read whole
// into script text: behind a UTF-8 byte-order mark it is UTF-8; otherwise it
// is UTF-8 when it is well-formed UTF-8 with a byte beyond ASCII, and
// Windows-1252 (its bytes as they are) else. Every script file goes through
// here, ql_eval_file and the built-ins load and eval_file included.
X_API int ql_load(ScriptContext* ctx, const char* path);
X_API int ql_set_stdin(ScriptContext* ctx);
// Makes a text the input of the next ql_run (runs once, like a file without a name).
X_API int ql_load_text(ScriptContext* ctx, const char* text);
// The name warnings give the text loaded last with ql_load_text where a
// file's name goes ("-e" for quillet's option); none until set after each
// ql_load_text.
X_API void ql_set_text_name(ScriptContext* ctx, const char* name);
// Runs the input statement by statement; 0 when it is exhausted, or the
// stop-request flag when that ended the run.
X_API int ql_run(ScriptContext* ctx);
// Number of errors the statement loop reported that no `try` caught
// (syntax and compile-time errors included) since the context was created.
X_API int ql_error_count(ScriptContext* ctx);
// Asks a running ql_run to end after the current statement.
X_API void ql_request_stop(ScriptContext* ctx);
// Number of times the user stopped a script since the context was created:
// the abort callback asked to interrupt one (in the context or one of its
// evaluation children), or the host said so with ql_note_interrupt. A
// library judges by it what a stopped script left unfinished.
X_API int ql_interrupt_count(ScriptContext* ctx);
// Counts an interrupt the interpreter did not see: the host ends the run
// on the user's request between statements (a signal at the prompt).
X_API void ql_note_interrupt(ScriptContext* ctx);
// Safe to call from a signal handler: the host's abort callback has an
// interrupt to answer now (a signal that ended a blocked system call). The
// interpreter asks it as soon as the running built-in returns instead of at
// its next periodic poll, so that the script does not go on after a call
// the signal cut short.
X_API void ql_ask_abort_soon(void);

X_API void ql_set_command_line(ScriptContext* ctx, const char* text);

// Output through the current context: flushes the buffer first.
X_API int vn_OutString(const char* text);
// Buffered output: the text's length, 0 for null, -1 when an abort request
// stopped a long text.
X_API int ql_outstring_buffered(ScriptContext* ctx, const char* text);
X_API int ql_flush_buffer(ScriptContext* ctx);
// Opens (path) or closes (null) the diary copy of input and output.
X_API int ql_set_diary_file(ScriptContext* ctx, const char* path);

// Text macros of the preprocessor.
X_API void* ql_install_define(ScriptContext* ctx, const char* name, const char* value);
X_API const char* ql_lookup_define(ScriptContext* ctx, const char* name);
X_API int ql_delete_define(ScriptContext* ctx, const char* name);

// Errors.
X_API void vn_Error(ScriptContext* ctx, const char* text) __attribute__((noreturn));
X_API void ql_abort_quillet(void) __attribute__((noreturn));
X_API void ql_get_exception_string(unsigned int code, char* buffer);
X_API void ql_set_exception_string(ScriptContext* ctx, const char* text);

// Writes the byte-code listing of every statement compiled from now on (1) or
// stops (0); used by `quillet --dis`.
X_API void ql_set_listing(ScriptContext* ctx, int flag);

// Symbol listing for a host's variable window.
typedef struct SymbolInfo {
  char name[84];
  int32_t kind;
  int32_t rows;
  int32_t cols;
  int32_t size;
} SymbolInfo;
X_API int vn_GetSymbolNames(ScriptContext* ctx, SymbolInfo* records, int count_only);

// A host whose object types live in a library that is slow to load may hand
// over the function that registers them instead of calling it at start: it
// runs once, before the first object-registry built-in and before the first
// library a script loads, so a script sees the same types either way.
X_API void ql_set_object_types_loader(void (*load)(void));

// Registers a C function as a script function (used by extension libraries).
X_API int ql_register_builtin(ScriptContext* ctx, const char* name, BuiltinFunction fn,
                              int max_in, int max_out, int flags);

// Text conversion for hosts whose terminal speaks UTF-8: new texts from
// x_malloc (null for null or out of memory). Characters Windows-1252 cannot
// hold become '?'.
X_API char* ql_utf8_to_cp1252(const char* text);
X_API char* ql_cp1252_to_utf8(const char* text);

X_END_DECLS
