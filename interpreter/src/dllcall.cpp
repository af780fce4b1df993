// Functions of shared libraries declared by a C signature and called from
// scripts through libffi.
//
// The signature is one letter per type: the result first, then the
// arguments, last argument first. Integers and floats travel by value;
// pointer types get the address of the matrix data, narrowed into a buffer
// of the native element type when the width differs, and variables passed
// by reference receive the values the function stored there.
#include <ffi.h>

#include <cmath>
#include <complex>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "kvmath/lazy_library.h"
#include "opcodes.h"
#include "services.h"
#include "vnlib.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace ql {

namespace {

// Letters: the table's own, plus l/m (long, ulong) and L/M (their pointers),
// which are 64 bits wide on this platform.
struct TypeName {
  const char* name;
  char letter;
};
// Order matters because names match by prefix: each pointer type must stand before its value type,
// or "int*" would be taken as "int" and yield 'i'.
const TypeName kTypeNames[] = {
    {"void*", 'V'},   {"char*", 'C'},     {"uchar*", 'B'}, {"short*", 'S'}, {"ushort*", 'W'},
    {"int*", 'I'},    {"uint*", 'U'},     {"long*", 'L'},  {"ulong*", 'M'}, {"float*", 'F'},
    {"double*", 'D'}, {"complex*", 'Z'},  {"fcomplex*", 'E'}, {"void", 'v'}, {"slfunction", 'a'},
    {"char", 'c'},    {"uchar", 'b'},     {"short", 's'},  {"ushort", 'w'}, {"int", 'i'},
    {"uint", 'u'},    {"long", 'l'},      {"ulong", 'm'},  {"float", 'f'},  {"double", 'd'},
    {"fcomplex", 'e'}, {"complex", 'z'},
};

}  // namespace

// The letter of a type name (blanks and tabs removed, matched by prefix in
// table order), 0 for names not in the table.
char dll_type_letter(const char* name) {
  // With blanks gone, "int *" matches "int*" and gives 'I'. Text after a matching prefix is
  // ignored, so "integer" gives 'i'.
  std::string s;
  for (const char* p = name; *p; ++p)
    if (*p != ' ' && *p != '\t') s += *p;
  for (const TypeName& t : kTypeNames)
    if (s.compare(0, std::strlen(t.name), t.name) == 0) return t.letter;
  return 0;
}

namespace {

// A double truncated toward zero and wrapped into 64 bits (NaN and the
// infinities give 0): no conversion of an out-of-range number is undefined.
uint64_t wrap64(double x) {
  if (!std::isfinite(x)) return 0;
  double t = std::trunc(x);
  constexpr double k63 = 9223372036854775808.0, k64 = 18446744073709551616.0;
  // Negative values go through int64_t, since converting a negative double straight to an unsigned
  // type is undefined. -1 becomes 64 one bits, and a caller that keeps the low 8, 16 or 32 bits
  // still reads -1.
  if (t >= -k63 && t < k63) return uint64_t(int64_t(t));
  if (t >= 0 && t < k64) return uint64_t(t);
  // Beyond 64 bits the remainder is taken, which fmod computes exactly and with the sign of t:
  // 2^64 + 4096 gives 4096. A remainder below -2^63 is moved up by 2^64 to its unsigned
  // equivalent.
  t = std::fmod(t, k64);
  if (t >= -k63 && t < k63) return uint64_t(int64_t(t));
  if (t < 0) t += k64;
  return t >= 0 && t < k64 ? uint64_t(t) : 0;
}

#ifndef QL_FFI_LIB
#define QL_FFI_LIB ""
#endif

// libffi comes into the process with the first native call.
struct FfiCalls {
  // The types come from the declarations in ffi.h, so calls through these pointers are checked
  // like direct ones. ffi() fills the members once.
  decltype(&::ffi_prep_cif) ffi_prep_cif = nullptr;
  decltype(&::ffi_call) ffi_call = nullptr;
  ffi_type* ffi_type_sint8 = nullptr;
  ffi_type* ffi_type_uint8 = nullptr;
  ffi_type* ffi_type_sint16 = nullptr;
  ffi_type* ffi_type_uint16 = nullptr;
  ffi_type* ffi_type_sint32 = nullptr;
  ffi_type* ffi_type_uint32 = nullptr;
  ffi_type* ffi_type_sint64 = nullptr;
  ffi_type* ffi_type_uint64 = nullptr;
  ffi_type* ffi_type_float = nullptr;
  ffi_type* ffi_type_double = nullptr;
  ffi_type* ffi_type_complex_float = nullptr;
  ffi_type* ffi_type_void = nullptr;
  ffi_type* ffi_type_pointer = nullptr;
};

const FfiCalls& ffi() {
  static FfiCalls calls;
  static kvmath::LazyLibrary* lib = new kvmath::LazyLibrary("libffi", QL_FFI_LIB);  // kept loaded to the end, like its code
  std::call_once(lib->once, [] {
    KV_LAZY_BIND(*lib, calls, ffi_prep_cif);
    KV_LAZY_BIND(*lib, calls, ffi_call);
    KV_LAZY_BIND(*lib, calls, ffi_type_sint8);
    KV_LAZY_BIND(*lib, calls, ffi_type_uint8);
    KV_LAZY_BIND(*lib, calls, ffi_type_sint16);
    KV_LAZY_BIND(*lib, calls, ffi_type_uint16);
    KV_LAZY_BIND(*lib, calls, ffi_type_sint32);
    KV_LAZY_BIND(*lib, calls, ffi_type_uint32);
    KV_LAZY_BIND(*lib, calls, ffi_type_sint64);
    KV_LAZY_BIND(*lib, calls, ffi_type_uint64);
    KV_LAZY_BIND(*lib, calls, ffi_type_float);
    KV_LAZY_BIND(*lib, calls, ffi_type_double);
    KV_LAZY_BIND(*lib, calls, ffi_type_complex_float);
    KV_LAZY_BIND(*lib, calls, ffi_type_void);
    KV_LAZY_BIND(*lib, calls, ffi_type_pointer);
  });
  // Tested on each call, not just in the one that loads, so a load that failed is reported again
  // to later callers.
  if (!lib->why.empty()) kvmath::raise_unloaded(*lib);
  return calls;
}

// Upper-case letters, 'a' and also 'z' take the default: a double complex travels as an address,
// while the float complex 'e' travels by value.
ffi_type* ffi_for(const FfiCalls& f, char c) {
  switch (c) {
    case 'c': return f.ffi_type_sint8;
    case 'b': return f.ffi_type_uint8;
    case 's': return f.ffi_type_sint16;
    case 'w': return f.ffi_type_uint16;
    case 'i': return f.ffi_type_sint32;
    case 'u': return f.ffi_type_uint32;
    case 'l': return f.ffi_type_sint64;
    case 'm': return f.ffi_type_uint64;
    case 'f': return f.ffi_type_float;
    case 'd': return f.ffi_type_double;
    case 'e': return f.ffi_type_complex_float;
    case 'v': return f.ffi_type_void;
    default: return f.ffi_type_pointer;
  }
}

// One native argument with the storage it points into.
struct NativeArg {
  char letter = 0;
  Datum* var = nullptr;     // by reference: the variable that gets the results back
  // libffi reads the member that fits the argument's type from the address of this union, so
  // prepare must fill the member that belongs to the letter.
  union {
    int8_t i8; uint8_t u8; int16_t i16; uint16_t u16; int32_t i32; uint32_t u32;
    int64_t i64; uint64_t u64; float f; double d; void* p;
  } v{};
  std::complex<float> fc;
  // The callee gets the address of this copy, so what it writes there does not reach the script's
  // matrix.
  QlComplex zcopy{};
  std::vector<uint8_t> buf;  // narrowed elements
  void* slot = nullptr;      // what libffi reads
};

template <typename T>
void narrow(NativeArg& a, const MatrixDesc& m) {
  // Matrix elements count from 1, the buffer's from 0. The extra byte keeps the buffer from being
  // empty, so a matrix without elements still gives a non-null address.
  a.buf.assign(sizeof(T) * size_t(m.count) + 1, 0);
  T* out = reinterpret_cast<T*>(a.buf.data());
  for (int32_t k = 0; k < m.count; ++k) {
    double x = m.re[k + 1];
    // Integers wrap instead of saturating: 300 narrowed to 8 signed bits gives 44.
    if constexpr (std::is_floating_point_v<T>) out[k] = T(x);
    else out[k] = T(wrap64(x));
  }
  a.v.p = out;
}

template <typename T>
void widen(const NativeArg& a, MatrixDesc& m) {
  const T* in = reinterpret_cast<const T*>(a.buf.data());
  // 64-bit integers beyond 2^53 are rounded here, as a double cannot hold them all.
  for (int32_t k = m.count - 1; k >= 0; --k) m.re[k + 1] = double(in[k]);
}

[[noreturn]] void bad_arg(uint32_t code, Symbol* s) { raise_error_text(code, s->d.name); }

// Checks one stack slot against its letter and fills the native value. A mismatch raises an error
// before the library is called. Setting a.var marks a variable for write_back; the branches that
// pass no numeric buffer for it clear it again.
void prepare(NativeArg& a, Datum* slot, Symbol* s) {
  Datum* val = slot;
  if (slot->type == DT_REFERENCE) {
    val = slot->u.ref;
    if (val->type == DT_REAL_SCALAR) scalar_to_matrix(val);  // the variable becomes 1 x 1 in place
    a.var = val;
  } else if (slot->type == DT_REAL_SCALAR) {
    scalar_to_matrix(slot);  // a temporary, released with the stack slot
  }
  int t = val->type;
  char c = a.letter;
  if (t == DT_VARIANT_MATRIX) bad_arg(QL_E_ARGTYPE, s);
  bool is_fn = t == DT_SCRIPT_FUNCTION || t == DT_BUILTIN_FUNCTION || t == DT_DLL_FUNCTION;
  if (is_fn) {
    // A script or library function is passed as its name, which only the letters for untyped or
    // character pointers accept.
    if (c != 'a' && c != 'C' && c != 'B') bad_arg(QL_E_ARGTYPE, s);
    a.v.p = val->u.fname;
    a.var = nullptr;
    return;
  }
  if (t != DT_REAL_MATRIX && t != DT_STRING_MATRIX && t != DT_COMPLEX_MATRIX) bad_arg(QL_E_INTERNAL, s);
  const MatrixDesc& m = val->u.m;
  bool real = t == DT_REAL_MATRIX, str = t == DT_STRING_MATRIX, cx = t == DT_COMPLEX_MATRIX;
  bool scalar_letter = std::strchr("cbswiulmfdez", c) != nullptr;
  // Value letters read element 1, so an empty matrix has nothing to pass. A larger matrix passes
  // its first element.
  if (scalar_letter && m.count < 1) bad_arg(QL_E_ARGFORMAT, s);
  switch (c) {
    case 'c': case 'b': case 's': case 'w': case 'i': case 'u': case 'l': case 'm': {
      if (!real) bad_arg(QL_E_ARGTYPE, s);
      a.v.u64 = wrap64(m.re[1]);  // little-endian: each narrower member reads the low bytes
      return;
    }
    case 'f':
      if (!real) bad_arg(QL_E_ARGTYPE, s);
      a.v.f = float(m.re[1]);
      return;
    case 'd':
      if (!real) bad_arg(QL_E_ARGTYPE, s);
      a.v.d = m.re[1];
      return;
    case 'e':
      if (!cx) bad_arg(QL_E_ARGTYPE, s);
      a.fc = std::complex<float>(float(m.cx[1].re), float(m.cx[1].im));
      return;
    case 'z':
      if (!cx) bad_arg(QL_E_ARGTYPE, s);
      a.zcopy = m.cx[1];
      a.v.p = &a.zcopy;
      return;
    case 'a':
      a.v.p = m.count ? (str ? static_cast<void*>(m.str[1]) : static_cast<void*>(real ? (void*)&m.re[1] : (void*)&m.cx[1]))
                      : nullptr;
      a.var = nullptr;
      return;
    case 'C': case 'B':
      if (str) {
        // The callee gets the first string itself, not a copy. With a.var cleared, nothing is
        // converted back afterwards.
        a.v.p = m.count ? m.str[1] : nullptr;
        a.var = nullptr;
        return;
      }
      if (!real) bad_arg(QL_E_INTERNAL, s);
      narrow<int8_t>(a, m);
      return;
    case 'S': if (!real) bad_arg(QL_E_ARGTYPE, s); narrow<int16_t>(a, m); return;
    case 'W': if (!real) bad_arg(QL_E_ARGTYPE, s); narrow<uint16_t>(a, m); return;
    case 'I': if (!real) bad_arg(QL_E_ARGTYPE, s); narrow<int32_t>(a, m); return;
    case 'U': if (!real) bad_arg(QL_E_ARGTYPE, s); narrow<uint32_t>(a, m); return;
    case 'L': if (!real) bad_arg(QL_E_ARGTYPE, s); narrow<int64_t>(a, m); return;
    case 'M': if (!real) bad_arg(QL_E_ARGTYPE, s); narrow<uint64_t>(a, m); return;
    case 'F': if (!real) bad_arg(QL_E_ARGTYPE, s); narrow<float>(a, m); return;
    case 'D':
      if (!real) bad_arg(QL_E_ARGTYPE, s);
      // No width differs here, so the callee works on the matrix's own storage and its changes
      // need no step in write_back. An empty matrix passes null, unlike the narrowed types.
      a.v.p = m.count ? &m.re[1] : nullptr;
      return;
    case 'Z':
      if (!cx) bad_arg(QL_E_ARGTYPE, s);
      a.v.p = m.count ? &m.cx[1] : nullptr;
      return;
    case 'E': {
      if (!cx) bad_arg(QL_E_ARGTYPE, s);
      // Each element becomes two floats in a row, real part then imaginary part; write_back reads
      // them in the same layout.
      a.buf.assign(sizeof(float) * 2 * size_t(m.count) + 1, 0);
      float* out = reinterpret_cast<float*>(a.buf.data());
      for (int32_t k = 0; k < m.count; ++k) {
        out[2 * k] = float(m.cx[k + 1].re);
        out[2 * k + 1] = float(m.cx[k + 1].im);
      }
      a.v.p = out;
      return;
    }
    default: bad_arg(QL_E_INTERNAL, s);
  }
}

// Relies on the matrix having the element count it had in prepare, as the buffer was sized from
// it. Value letters, 'D' and 'Z' fall through without a change: they have no buffer to read.
void write_back(NativeArg& a) {
  if (!a.var || a.var->type != DT_REAL_MATRIX) {
    if (a.var && a.var->type == DT_COMPLEX_MATRIX && a.letter == 'E') {
      const float* in = reinterpret_cast<const float*>(a.buf.data());
      MatrixDesc& m = a.var->u.m;
      for (int32_t k = m.count - 1; k >= 0; --k) m.cx[k + 1] = {double(in[2 * k]), double(in[2 * k + 1])};
    }
    return;
  }
  MatrixDesc& m = a.var->u.m;
  switch (a.letter) {
    case 'C': case 'B': widen<int8_t>(a, m); break;
    case 'S': widen<int16_t>(a, m); break;
    case 'W': widen<uint16_t>(a, m); break;
    case 'I': widen<int32_t>(a, m); break;
    case 'U': widen<uint32_t>(a, m); break;
    case 'L': widen<int64_t>(a, m); break;
    case 'M': widen<uint64_t>(a, m); break;
    case 'F': widen<float>(a, m); break;
    default: break;
  }
}

// ---- the guarded call ----

union NativeResult {
  // libffi widens integer results narrower than a register to a full ffi_arg, so small integers
  // must be read from this member and then cut to their width.
  ffi_arg a;
  ffi_sarg s;
  int64_t i64;
  uint64_t u64;
  float f;
  double d;
  void* p;
  float fc[2];
};

// The jump target of the innermost guarded call, or null when none is running.
sigjmp_buf* g_guard = nullptr;
volatile sig_atomic_t g_signal = 0, g_signal_code = 0;

void on_fault(int sig, siginfo_t* info, void*) {
  g_signal = sig;
  g_signal_code = info ? info->si_code : 0;
  if (g_guard) siglongjmp(*g_guard, 1);
  // Without a guard there is nowhere to return to: the default action is restored and the signal
  // raised again, so the process ends as it would have without this handler.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Calls through libffi with SIGSEGV, SIGBUS and SIGFPE turned into a
// return of the signal number (0 when the function returned normally).
int guarded_call(const FfiCalls& f, ffi_cif* cif, void (*fn)(), NativeResult* result, void** values) {
  struct sigaction act {}, old_segv{}, old_bus{}, old_fpe{};
  act.sa_sigaction = on_fault;
  // SA_NODEFER leaves the signal unblocked while the handler runs, which matters because the
  // handler leaves by a jump and does not return.
  act.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&act.sa_mask);
  sigaction(SIGSEGV, &act, &old_segv);
  sigaction(SIGBUS, &act, &old_bus);
  sigaction(SIGFPE, &act, &old_fpe);
  sigjmp_buf env;
  // A library may call back into a script that makes another native call, so the outer guard is
  // kept and put back on both paths.
  sigjmp_buf* volatile outer = g_guard;
  g_signal = 0;
  int sig = 0;
  // The second argument saves the signal mask, which siglongjmp then restores. After a fault the
  // library's frames are simply dropped: no cleanup of its own runs.
  if (sigsetjmp(env, 1) == 0) {
    g_guard = &env;
    f.ffi_call(cif, fn, result, values);
  } else {
    sig = g_signal;
  }
  g_guard = outer;
  sigaction(SIGSEGV, &old_segv, nullptr);
  sigaction(SIGBUS, &old_bus, nullptr);
  sigaction(SIGFPE, &old_fpe, nullptr);
  return sig;
}

uint32_t fault_code(int sig, int code) {
  if (sig == SIGFPE) return (code == FPE_INTDIV || code == FPE_INTOVF) ? 0xC0000094u : 0xC000008Eu;
  return 0xC0000005u;
}

void push_complex(ScriptContext* ctx, double re, double im) {
  Datum d{};
  d.type = DT_COMPLEX_MATRIX;
  d.ops = &complex_ops;
  if (!vn_AllocComplexMatrix(&d.u.m, 1, 1)) raise_error(QL_E_NOMEM);
  d.u.m.cx[1] = {re, im};
  push_value(ctx, d);
}

}  // namespace

void call_dll_function(ScriptContext* ctx, Symbol* s, int n) {
  // For these symbols elems holds the function's address and fn.code the signature string, both
  // stored by register_dll_function.
  auto fn = reinterpret_cast<void (*)()>(s->d.u.m.elems);
  const char* sig = reinterpret_cast<const char*>(s->fn.code);
  if (!fn || !sig || n != s->fn.max_in || ctx->top - ctx->frame->stack_base < n)
    raise_error_text(QL_E_INTERNAL, s->d.name);
  char ret = sig[0];
  if (ret == 'a' || ret == 'E' || ret == 'V') raise_error_text(QL_E_INTERNAL, s->d.name);
  Datum* base = ctx->top - n;  // arguments at base[1..n]
  const FfiCalls& f = ffi();
  // Sized once and not grown later: values and some argument pointers refer to storage inside
  // these elements, which must not move before write_back is done.
  std::vector<NativeArg> args(static_cast<size_t>(n));
  std::vector<ffi_type*> types(static_cast<size_t>(n));
  std::vector<void*> values(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) {
    NativeArg& a = args[size_t(k - 1)];
    // Arguments are stored last first. A void function of (int, double) has the signature "vdi",
    // so with n = 2 argument 1 reads sig[2], 'i', and argument 2 reads sig[1], 'd'.
    a.letter = sig[1 + (n - k)];
    prepare(a, &base[k], s);
    types[size_t(k - 1)] = ffi_for(f, a.letter);
    values[size_t(k - 1)] = a.letter == 'e' ? static_cast<void*>(&a.fc) : static_cast<void*>(&a.v);
  }
  ffi_cif cif;
  if (f.ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(n), ffi_for(f, ret), types.data()) != FFI_OK)
    raise_error_text(QL_E_INTERNAL, s->d.name);
  NativeResult r{};
  double t0 = ctx->profiler ? double(tick_ms()) : 0;
  int sig_no = guarded_call(f, &cif, fn, &r, values.data());
  if (ctx->profiler) {
    // Counted before the fault check, so a call that faulted is in the profile too.
    ++s->fn.calls;
    s->fn.total_time += (double(tick_ms()) - t0) / 1000.0;
  }
  // Raised once the previous signal handlers are back. Narrowed buffers are not copied to the
  // variables after a fault, though writes made directly into a matrix remain.
  if (sig_no) raise_error_text(fault_code(sig_no, g_signal_code), s->d.name);
  // results of pointer arguments back into the variables, last first
  for (int k = n; k >= 1; --k) write_back(args[size_t(k - 1)]);
  // the arguments leave the stack (temporaries are released with them)
  while (ctx->top > base) {
    Datum v = *ctx->top--;
    // A reference does not own the variable it points to, so its data must stay.
    if (v.type != DT_REFERENCE) free_datum_data(&v);
  }
  switch (ret) {
    // A void function still leaves a value on the stack, the number 1.
    case 'v': push_scalar(ctx, 1); break;
    case 'c': push_scalar(ctx, double(int8_t(r.a))); break;
    case 'b': push_scalar(ctx, double(uint8_t(r.a))); break;
    case 's': push_scalar(ctx, double(int16_t(r.a))); break;
    case 'w': push_scalar(ctx, double(uint16_t(r.a))); break;
    case 'i': push_scalar(ctx, double(int32_t(r.a))); break;
    case 'u': push_scalar(ctx, double(uint32_t(r.a))); break;
    case 'l': push_scalar(ctx, double(r.i64)); break;
    case 'm': push_scalar(ctx, double(r.u64)); break;
    case 'f': push_scalar(ctx, double(r.f)); break;
    case 'd': push_scalar(ctx, r.d); break;
    case 'e': push_complex(ctx, double(r.fc[0]), double(r.fc[1])); break;
    case 'z': {
      // The result is an address here; null raises the same error as a bad memory access in the
      // call.
      if (!r.p) raise_error_text(0xC0000005u, s->d.name);
      QlComplex z;
      std::memcpy(&z, r.p, sizeof z);
      push_complex(ctx, z.re, z.im);
      break;
    }
    default: push_scalar(ctx, double(reinterpret_cast<uintptr_t>(r.p))); break;
  }
}

// RegisterFunction(dll, export, result type, script name, argument types).
int register_dll_function(ScriptContext* ctx, const char* dll, const char* exp, const char* rtype,
                          const char* name, const MatrixDesc* argtypes) {
  // Returns 1 when registered, -1 for the library, -2 for the export, -3 for the result type, -4
  // for the script name, -5 for the argument types, and 0 when the name cannot be taken or memory
  // runs out.
  if (!dll || !*dll) return -1;
  // the module: loaded once and kept with the extension libraries
  std::string err;
  void* handle = load_dll_cached(ctx, dll, &err);
  if (!handle) return -1;
  if (!exp || !*exp || exp[0] == '#') return -2;  // ordinals do not exist here
  void* addr = dlsym(handle, exp);
  if (!addr) return -2;
  char r = rtype ? dll_type_letter(rtype) : 0;
  if (!r || r == 'V') return -3;
  if (!name || !*name) return -4;
  int count = argtypes ? argtypes->count : 0;
  if (count > 32) return -5;
  std::string letters;
  for (int k = 1; k <= count; ++k) {
    char c = argtypes->str[k] ? dll_type_letter(argtypes->str[k]) : 0;
    if (!c || c == 'V') return -5;
    // void is accepted only as the sole entry, where it means no arguments, as in C.
    if (c == 'v' && count != 1) return -5;
    letters += c;
  }
  int nargs = count;
  if (count == 1 && letters[0] == 'v') {
    nargs = 0;
    letters.clear();
  }
  std::string sig(1, r);
  // Reversed to the order call_dll_function expects: result int with arguments (int*, double)
  // gives "idI".
  sig.append(letters.rbegin(), letters.rend());
  Symbol* s = lookup_global(ctx, name, std::strlen(name));
  if (s && s->d.type == DT_SCRIPT_FUNCTION) {
    for (Frame* f = ctx->frames + 1; f <= ctx->frame; ++f)
      if (f->fn == s) return 0;  // a running function keeps its code
    clear_symbol(ctx, s);
  }
  if (s && s->d.type > 0 && s->d.type < 257) return 0;  // keywords
  s = install_global(ctx, name, DT_DLL_FUNCTION);
  if (!s) return 0;
  // The symbol may still hold code, such as the signature of an earlier registration, which is
  // released before the new one is stored.
  free_function_code(s);
  auto* text = static_cast<uint8_t*>(x_malloc(sig.size() + 1));
  if (!text) {
    // Without its signature the symbol could not be called, so it goes back to undefined.
    s->d.type = DT_UNDEFINED;
    return 0;
  }
  std::memcpy(text, sig.c_str(), sig.size() + 1);
  s->fn.code = text;
  s->fn.code_len = uint32_t(sig.size());
  s->fn.max_in = uint8_t(nargs);
  s->fn.max_out = 1;
  s->fn.calls = 0;
  s->fn.total_time = 0;
  s->d.u.m.elems = addr;
  return 1;
}

}  // namespace ql
