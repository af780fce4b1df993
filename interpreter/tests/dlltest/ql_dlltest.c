// Functions with C signatures for the DLL-call tests: one per type letter,
// pointer functions that change their arrays, and functions that fault.
#include <complex.h>
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define NO_CHECKS __attribute__((no_sanitize("address", "undefined"), noinline))

typedef struct Cx {
  double re, im;
} Cx;

// scalars: each returns its argument plus one (the complex ones change sign
// of the imaginary part)
EXPORT char t_char(char x) { return (char)(x + 1); }
EXPORT unsigned char t_uchar(unsigned char x) { return (unsigned char)(x + 1); }
EXPORT short t_short(short x) { return (short)(x + 1); }
EXPORT unsigned short t_ushort(unsigned short x) { return (unsigned short)(x + 1); }
EXPORT int t_int(int x) { return x + 1; }
EXPORT unsigned t_uint(unsigned x) { return x + 1; }
EXPORT long t_long(long x) { return x + 1; }
EXPORT unsigned long t_ulong(unsigned long x) { return x + 1; }
EXPORT float t_float(float x) { return x + 1; }
EXPORT double t_double(double x) { return x + 1; }
EXPORT _Complex float t_fcomplex(_Complex float x) { return CMPLXF(crealf(x) + 1, -cimagf(x)); }
EXPORT const Cx* t_complex(const Cx* x) {
  static Cx r;
  r.re = x->re + 1;
  r.im = -x->im;
  return &r;
}
EXPORT unsigned t_all_ones(void) { return 0xFFFFFFFFu; }
EXPORT int t_minus_one(void) { return (int)0xFFFFFFFFu; }
// 2.5 and 3.7 arrive as 2.5 and 3
EXPORT double t_mix(double d, int i) { return d * 1000 + i; }

static int g_calls = 0;
EXPORT void t_void(void) { ++g_calls; }
EXPORT int t_calls(void) { return g_calls; }
// slfunction: a function's name, or the data address of a value
EXPORT int t_name_length(const char* name) { return (int)strlen(name); }

// pointers: each doubles n elements and returns the sum of the values it
// found (as a double)
#define ARRAY_FN(NAME, T)                 \
  EXPORT double NAME(T* p, int n) {       \
    double s = 0;                         \
    int k;\
    for (k = 0; k < n; ++k) {         \
      s += (double)p[k];                  \
      p[k] = (T)(p[k] * 2);                 \
    }                                     \
    return s;                             \
  }
ARRAY_FN(p_char, signed char)
ARRAY_FN(p_uchar, unsigned char)
ARRAY_FN(p_short, short)
ARRAY_FN(p_ushort, unsigned short)
ARRAY_FN(p_int, int)
ARRAY_FN(p_uint, unsigned)
ARRAY_FN(p_long, long)
ARRAY_FN(p_ulong, unsigned long)
ARRAY_FN(p_float, float)
ARRAY_FN(p_double, double)
EXPORT double p_fcomplex(float* p, int n) {
  double s = 0;
  for (int k = 0; k < 2 * n; ++k) {
    s += p[k];
    p[k] *= 2;
  }
  return s;
}
EXPORT double p_complex(Cx* p, int n) {
  double s = 0;
  for (int k = 0; k < n; ++k) {
    s += p[k].re + p[k].im;
    p[k].re *= 2;
    p[k].im *= 2;
  }
  return s;
}
EXPORT int p_string_length(const char* s) { return (int)strlen(s); }
// pointer results: the address of a static double
EXPORT double* p_static(void) {
  static double d = 42;
  return &d;
}

// faults
EXPORT NO_CHECKS int f_segv(int x) {
  volatile int* volatile p = 0;
  return *p + x;
}
EXPORT NO_CHECKS int f_intdiv(int x) {
  volatile int zero = 0;
  return x / zero;
}
