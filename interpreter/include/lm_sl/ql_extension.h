// Evaluation of script text, extension libraries and the C calling
// interface of the Quillet interpreter: what hosts and extension libraries
// use to run scripts, register C functions and call script functions.
//
// Argument and result arrays are 1-based arrays of Datum records (record k
// at array[k], array[0] a spare record), allocated with x_malloc.
#pragma once
#include <stdarg.h>
#include "lm_sl/ql_value.h"

X_BEGIN_DECLS

// ---- error codes

#ifdef __cplusplus
// The interpreter's error codes: ExceptionInfo::code, the code an error
// raised in a script carries, and what a C function stores in ci->error
// (CallInfo::error is int32_t; the same bits) to fail. Each comment is the
// message the code reports.
enum QlError : uint32_t {
  QL_E_ERROR = 0xE0000001u,          // "error occured"
  QL_E_NOMEM = 0xE0000002u,          // "not enough (virtuell) memory"
  QL_E_SQUARE = 0xE0000003u,         // "matrix must be square"
  QL_E_INTERNAL = 0xE0000004u,       // "*** internal error ***"
  QL_E_SINGULAR = 0xE0000005u,       // "matrix singular"
  QL_E_NARGS = 0xE0000006u,          // "incorrect number of arguments"
  QL_E_NRESULTS = 0xE0000007u,       // "number of arguments incorrect" (results)
  QL_E_ARGTYPE = 0xE0000008u,        // "parameter type incorrect"
  QL_E_ARGFORMAT = 0xE0000009u,      // "parameter format incorrect" (size, shape)
  QL_E_TOOMANYARGS = 0xE000000Au,    // "too many arguments"
  QL_E_OPTYPE = 0xE000000Bu,         // "operand type incorrect" (binary)
  QL_E_OPTYPE1 = 0xE000000Cu,        // "operand type incorrect" (unary)
  QL_E_EOFCOMMENT = 0xE000000Du,     // "end of file in comment"
  QL_E_QUOTE = 0xE000000Eu,          // "missing \"-sign"
  QL_E_UNKNOWNFN = 0xE0000011u,      // "unknown function"
  QL_E_BRACES = 0xE0000012u,         // "missing braces"
  QL_E_ASSIGNFN = 0xE0000013u,       // "assignment to function not allowed"
  QL_E_UNDEFINED = 0xE0000014u,      // "undefined variable"
  QL_E_CONCAT = 0xE0000015u,         // "can't concatenate operands" (shapes)
  QL_E_CONCATOBJ = 0xE0000016u,      // "can't concatenate operands" (objects)
  QL_E_OPFORMAT = 0xE0000017u,       // "operator format incorrect"
  QL_E_WHILESCALAR = 0xE0000019u,    // "condition in while must be scalar"
  QL_E_IFSCALAR = 0xE000001Bu,       // "if expression must be scalar"
  QL_E_NESTING = 0xE000001Du,        // "calls nested to deep"
  QL_E_STACKOVF = 0xE000001Eu,       // "stack overflow"
  QL_E_REDEF = 0xE0000020u,          // "redefinion in arglist"
  QL_E_BADCHAR = 0xE0000021u,        // "bad character input"
  QL_E_INCREMENT = 0xE0000023u,      // "vector increment too small"
  QL_E_COLONS = 0xE0000024u,         // "too much \":\""
  QL_E_INDEX = 0xE0000025u,          // "index out of range"
  QL_E_INDEXTYPE = 0xE0000026u,      // "type index vector must be real"
  QL_E_EIGEN = 0xE0000028u,          // "can't calulate eigenvalues"
  QL_E_ARGLIST = 0xE0000029u,        // "type error in arglist"
  QL_E_RETURN = 0xE000002Au,         // "return outside functions not allowed"
  QL_E_ASSIGN = 0xE000002Bu,         // "assignment incompatible"
  QL_E_BREAK = 0xE000002Du,          // "break statement not allowed outside loops"
  QL_E_CONTINUE = 0xE000002Eu,       // "continue statement not allowed outside loops"
  QL_E_INTERRUPT = 0xE000002Fu,      // "*** Interrupt ***"
  QL_E_ERRORFN = 0xE0000031u,        // "error() function called"
  QL_E_USER = 0xE0000032u,           // the text given to error()
  QL_E_DLLARGS = 0xE0000034u,        // "error in number of arguments"
  QL_E_ARGTYPE_N = 0xE0000100u,      // + n (1..32): "n. parameter type incorrect"
  QL_E_PROPERTY = 0xE0000121u,       // "Property not found"
  QL_E_MEMBER = 0xE0000122u,         // "Member function  not found"
  QL_E_LONGSTRING = 0xE0000124u,     // "missing \"]]-signs"
  QL_E_SYNTAX = 0xE0000125u,         // "syntax error"
  QL_E_STRINGVALUE = 0xE0000126u,    // "error in string value"
  QL_E_INTDIV0 = 0xC0000094u,        // "integer division by null"
  QL_E_INTOVF = 0xC0000095u          // "integer overflow"
};
#endif

// ---- evaluation

// The record of an error raised by evaluated text.
typedef struct ExceptionInfo {
  uint32_t code;
  char message[256];
  int32_t line;            // -1 when there is none
  char file[256];          // empty when there is none
  char source_line[136];
} ExceptionInfo;

// Runs text in an evaluation context (a child of ctx that shares its
// globals and defines). 0 on success, 0xE0000001 when the child cannot be
// made, else the code of the error the text raised. With info not null, an
// error's record is stored there (free it with free_exception_info).
X_API uint32_t ql_eval(ScriptContext* ctx, const char* text, ExceptionInfo** info);
// The same for a script file, read as ql_load reads it; 0xE0000001 when it
// cannot be opened (the record then has that code, empty texts and line 0).
X_API uint32_t ql_eval_file(ScriptContext* ctx, const char* path, ExceptionInfo** info);
X_API void free_exception_info(ExceptionInfo* info);

// ---- extension libraries

// Every extension library exports `ql_autoload`: the interpreter calls it
// each time a script loads the library with loadlib; it registers the
// library's functions and returns loadlib's result.
typedef int (*QlAutoloadFunction)(ScriptContext* ctx);
// A library may also export `ql_autounload`: called once when a context
// that loaded it ends, while the context still answers ql_error_count and
// before its objects and the library go, for what the library holds for
// that context's scripts (a file a script left open).
typedef void (*QlAutounloadFunction)(ScriptContext* ctx);

// ---- runs
// A run is what a host hands the interpreter at once: a script file, a text
// (ql_load_text), one line typed at the console, or one call of a
// script function while no script runs (a desktop command, a server's
// call). What a library holds for a script (a file it is writing) belongs
// to the run that made it, which an error of another run leaves alone.
//
// The number of the run in progress in the context's outermost context
// (numbers only grow; 0 while none runs).
X_API int ql_current_run(ScriptContext* ctx);
// Called with the outermost context, the run's number and the line it
// stopped at (0 when unknown) when a run ends on an error no `try` caught:
// reported, and counted by ql_error_count. Not when the user interrupted it
// (ql_interrupt_count says that).
typedef void (*QlRunFailedFunction)(ScriptContext* root, int run, int line);
// Adds fn to the outermost context of ctx, once for each function.
X_API void ql_on_run_failed(ScriptContext* ctx, QlRunFailedFunction fn);

// Library names: an absolute path is used as given; a bare name ("lm_xml",
// "lm_xml.dll") is looked up as liblm_xml.so or lm_xml.so in the program's
// folder and then in the folders of the QUILLET_LIBPATH environment
// setting (separated by ':'); a system library name ("libm.so.6") falls
// back to the system loader's search. The current directory is never
// searched unless the name says so ("./x.so").
//
// Makes the export `export_name` of library `dll` the built-in function
// `script_name` with the given maxima (up to 9999 inputs); an existing
// global of that name is replaced. flags bit 0: real scalars reach the
// function as they are (else as 1 x 1 real matrices). 1 on success, 0 when
// the library or the export cannot be found or memory runs out.
X_API int ql_register_function(ScriptContext* ctx, const char* dll, const char* export_name,
                               const char* script_name, int max_in, int max_out);
X_API int ql_register_function_ex(ScriptContext* ctx, const char* dll, const char* export_name,
                                  const char* script_name, int max_in, int max_out, int flags);

// ---- values

// A 1 x 1 real matrix holding x (payload of *out replaced, not freed); 1, or
// 0 when out of memory.
X_API int ql_Number(Datum* out, double x);
// A 1 x 1 string matrix holding a copy of text (null is taken as "").
X_API int ql_String(Datum* out, const char* text);
// The same with the first n characters of text (fewer when it is shorter).
X_API int ql_StringN(Datum* out, const char* text, int n);
// A deep copy as a new 1-based record (real, string, complex, automation-
// object and variant matrices; a collected object is shared; a real scalar
// becomes a 1 x 1 real matrix); null for other types or out of memory.
X_API Datum* ql_CopyDatum(const Datum* value);

// ---- argument arrays

// Allocates a 1-based array of `inputs` records (zeroed) and sets ci to
// error 0, inputs, outputs. 1, or 0 when out of memory (*args null).
X_API int ql_CreateArgs(Datum** args, int inputs, int unused, int outputs, CallInfo* ci);
// Frees the payload of args[1..ci->nargs] and args, then the payload of
// results[1..ci->nresults] and results (either may be null). Returns 1.
X_API int ql_FreeArgs(Datum* args, Datum* results, CallInfo* ci);
// A new 1-based array, one record per letter of format: 'd' (double) and
// 'i' (int) give 1 x 1 real matrices, 's' (text) a 1 x 1 string matrix;
// other letters leave their record unset and take no value. Null when out
// of memory.
X_API Datum* ql_build_params(void* unused, const char* format, ...);
X_API Datum* ql_build_params_va(void* unused1, void* unused2, const char* format, va_list values);
// Reads results[k] for letter k of format into the pointer that follows:
// 'd' double*, 'i' int* (truncated) from a real value, 's' char** from a
// string matrix (a copy from x_malloc that the caller frees). A record of
// the wrong type sets *error to 0xE0000008 and returns the one's complement
// of the letter's index, freeing nothing. Otherwise frees every result
// record of the format and the array and returns 0.
X_API int ql_get_values(void* unused, Datum* results, int* error, const char* format, ...);
// Reads args[k] for letter k of format, stopping at the end of format or
// after ci->nargs: 'D' MatrixDesc* of a real matrix (elements shared),
// 'd' double*, 'i' int* (truncated), 's' const char** of a string matrix
// (shared), 'o' GcObject** of any collected object, 'O' GcObject** followed
// by the required ObjectType pointer. A wrong type sets ci->error to
// 0xE0000008 and returns the one's complement of the letter index; else 0.
X_API int ql_GetVar(Datum* args, CallInfo* ci, const char* format, ...);

// ---- calling functions by name

// Calls a script function, built-in or registered function of ctx with
// ci->nargs arguments args[1..] and ci->nresults results wanted. 1 on
// success with the 1-based result array in *results (the caller frees it
// with ql_FreeArgs); 0 with ci->error set (0xE0000011 unknown name,
// 0xE0000006 too many arguments, 0xE0000007 too many results wanted, or
// the error the function raised). A script function yields exactly one
// result. The context's code, value stack and frames are as before.
X_API int vn_ExecuteFunction_2(ScriptContext* ctx, const char* name, Datum* args, Datum** results,
                               CallInfo* ci);
// The same in the current context.
X_API int vn_ExecuteFunction(const char* name, Datum* args, Datum** results, CallInfo* ci);
X_API int ql_CallQuillet(const char* name, Datum* args, Datum** results, CallInfo* ci);
// Like vn_ExecuteFunction_2, returning the result array (null on failure).
X_API Datum* ql_execute_2(ScriptContext* ctx, const char* name, Datum* args, CallInfo* ci);
// Calls the script function `name` with the n values on top of the value
// stack as its arguments; its result replaces them on the stack. Raises
// 0xE0000122 when name is not a script function (for native code running
// inside a call from the interpreter).
X_API void ql_execute_method(ScriptContext* ctx, const char* name, int n);

X_END_DECLS
