// Script values of the Quillet interpreter: the value record, its type codes,
// the matrix descriptor and the exported functions that build and free values.
//
// Layout of a Datum on 64-bit Linux (64 bytes; no file format depends on it):
//
//   offset  size  field
//        0     4  type       DatumType code
//        4     4  reserved   copied with the record, no meaning of its own
//        8    24  u          payload, read by type:
//                              matrix types  MatrixDesc {elems, rows, cols, count}
//                              real scalar   the double (u.num)
//                              collected obj GcObject pointer (u.gc)
//                              reference     the referenced record (u.ref)
//                              function val  owned copy of the function's name (u.fname)
//       32    16  scratch    four scratch words, copied with the record
//       48     8  ops        operator table of the value's class (may be null)
//       56     8  name       name of a symbol entry, else null
//
// Elements are column-major and 1-based: element (i, j) is number
// i + (j - 1) * rows, and element k is at elems[k]. Every element array is
// allocated with one spare element in front, so `elems` is the start of the
// allocation and elems + k stays inside it. Arrays of Datum records handed
// across the interface are 1-based the same way: record k is at array[k] and
// array[0] is a spare record.
#pragma once
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct TypeOps TypeOps;
typedef struct ScriptContext ScriptContext;
typedef struct GcObject GcObject;

enum DatumType {
  DT_REAL_MATRIX = 257,
  DT_STRING_MATRIX = 258,
  DT_COMPLEX_MATRIX = 259,
  DT_FUNCTION_REF = 260,
  DT_OBJECT_MATRIX = 261,
  DT_VARIANT_MATRIX = 262,
  DT_GC_OBJECT = 263,
  DT_REAL_SCALAR = 264,
  DT_UNDEFINED = 279,
  DT_CLEARED_FUNCTION = 280,
  DT_COLON = 281,
  DT_REFERENCE = 287,
  DT_SCRIPT_FUNCTION = 288,
  DT_BUILTIN_FUNCTION = 289,
  DT_DLL_FUNCTION = 290,
  DT_DLL_MODULE = 297
};

typedef struct QlComplex {
  double re;
  double im;
} QlComplex;

// A counted reference to an automation object. Every object-matrix element
// or variant element that points here holds one count.
typedef struct AutoObjectRef {
  void* object;
  int32_t refs;
} AutoObjectRef;

// Element of a variant matrix: type 257, 258, 259, 261 or 263, then the value.
typedef struct VariantElement {
  int32_t type;
  int32_t reserved;
  union {
    double re;
    char* str;
    QlComplex cx;
    AutoObjectRef* obj;
    GcObject* gc;
  } v;
} VariantElement;

typedef struct MatrixDesc {
  union {
    void* elems;
    double* re;
    QlComplex* cx;
    char** str;
    AutoObjectRef** obj;
    VariantElement* var;
  };
  int32_t rows;
  int32_t cols;
  int32_t count;
} MatrixDesc;

typedef struct Datum {
  int32_t type;
  int32_t reserved;
  union {
    MatrixDesc m;
    double num;
    GcObject* gc;
    struct Datum* ref;
    char* fname;
    void* ptr;
  } u;
  int32_t scratch[4];
  const TypeOps* ops;
  char* name;
} Datum;

// The call record of every built-in and registered function.
typedef struct CallInfo {
  int32_t error;     // 0 on entry; the callee writes an 0xE00000nn code to fail
  int32_t nargs;     // arguments passed
  int32_t nresults;  // results wanted
  ScriptContext* ctx;
} CallInfo;

// Takes the 1-based argument array; returns a 1-based array of at least one
// result record (allocated with x_malloc), or null with ci->error set.
typedef Datum* (*BuiltinFunction)(Datum* args, CallInfo* ci);

// --- matrix storage: 1 on success, 0 when out of memory (elems left null) ---
// Real and complex elements are not set; strings and automation objects
// start null, variant elements as real 0 (what the frees walk is always set).
X_API int vn_AllocRealMatrix(MatrixDesc* desc, int32_t rows, int32_t cols);
X_API int vn_AllocComplexMatrix(MatrixDesc* desc, int32_t rows, int32_t cols);
X_API int vn_AllocStringMatrix(MatrixDesc* desc, int32_t rows, int32_t cols);
X_API int vn_AllocObjectMatrix(MatrixDesc* desc, int32_t rows, int32_t cols);
X_API int vn_AllocVariantMatrix(MatrixDesc* desc, int32_t rows, int32_t cols);
X_API void vn_FreeRealMatrix(MatrixDesc* desc);
X_API void vn_FreeComplexMatrix(MatrixDesc* desc);
X_API void vn_FreeStringMatrix(MatrixDesc* desc);
X_API void vn_FreeObjectMatrix(MatrixDesc* desc);
X_API void vn_FreeVariantMatrix(MatrixDesc* desc);
// Frees the payload of a matrix value by its type; other types are untouched.
X_API void vn_FreeMatrix(Datum* value);

// --- value constructors: a 2-record array (1-based: the value is at [1]),
// freed with x_free after its payload; null when out of memory ---
X_API Datum* ql_number(double x);
X_API Datum* CreateNumber(double x);
X_API Datum* CreateNumber2(double a, double b);
X_API Datum* CreateComplex(double re, double im);
X_API Datum* CreateComplexRI(double re, double im);
X_API Datum* CreateString(const char* text);
// A rows x cols real, complex or string matrix, elements not set (strings
// null).
X_API Datum* CreateRealMatrix(int32_t rows, int32_t cols);
X_API Datum* CreateComplexMatrix(int32_t rows, int32_t cols);
X_API Datum* CreateStringMatrix(int32_t rows, int32_t cols);
X_API char* ql_StrDup(const char* text);

// --- value stack ---
// Sets the operator table from the type and pushes; other types are ignored.
X_API void ql_push(ScriptContext* ctx, Datum value);
// Pushes the record unchanged; returns the new top (null when the stack is full).
X_API Datum* push(ScriptContext* ctx, Datum value);
// Moves the top record into *out without freeing anything.
X_API Datum* ql_pop(Datum* out, ScriptContext* ctx);
// Removes the record below the top; the top moves down one place.
X_API void ql_pop_special(ScriptContext* ctx);
// Pops the top record and frees its payload.
X_API void ql_pop_clean(ScriptContext* ctx);

// Hook for the automation library: called when the last count of an
// automation object is dropped. Without a hook the object is only forgotten.
X_API void ql_set_auto_release(void (*release)(void* object));

X_END_DECLS
