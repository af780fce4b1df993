// mem_adr, mem_set, mem_get: typed little-endian access to the storage of
// real matrices through registered buffer addresses (lm_sl's ql_membuf.h);
// a bare number never becomes a pointer.
#include <strings.h>

#include <cmath>
#include <cstring>

#include "lib_args.h"
#include "lib_functions.h"
#include "lm_sl/ql_membuf.h"
#include "xlib/x_ascii.h"

using namespace lmlib;

namespace {

// Lets scripts read and write single typed values in matrix storage. A type name becomes a Kind,
// which fixes the byte width; ql_mem_resolve turns the script's address and that width into a
// pointer, and a null pointer ends the call with an error. The value then passes through an
// integer bit pattern, written or read lowest byte first. An unknown type name is no error: the
// call returns 0 before the address is looked at.
enum class Kind { none, i8, u8, i16, u16, i32, u32, f32, f64 };

// mem_get knows the unsigned 32-bit type as "uint", mem_set as "unsigned int".
Kind kind_of(const char* name, bool for_set) {
  if (!name) return Kind::none;
  const struct {
    const char* name;
    Kind kind;
  } names[] = {{"char", Kind::i8},   {"uchar", Kind::u8}, {"short", Kind::i16},
               {"ushort", Kind::u16}, {"int", Kind::i32}, {"float", Kind::f32},
               {"double", Kind::f64}};
  for (const auto& n : names)
    if (x_ascii_casecmp(name, n.name) == 0) return n.kind;
  if (x_ascii_casecmp(name, for_set ? "unsigned int" : "uint") == 0) return Kind::u32;
  return Kind::none;
}

// The 0 for none is not reached from mem_set_ or mem_get_, which return on that kind first.
size_t width_of(Kind k) {
  switch (k) {
    case Kind::i8: case Kind::u8: return 1;
    case Kind::i16: case Kind::u16: return 2;
    case Kind::i32: case Kind::u32: case Kind::f32: return 4;
    case Kind::f64: return 8;
    default: return 0;
  }
}

// Shifting makes the byte order independent of the host: 0x0102 with n = 2 is stored as 02, 01.
// Bits above n bytes are dropped.
void put_le(unsigned char* p, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint64_t get_le(const unsigned char* p, size_t n) {
  uint64_t v = 0;
  // The cast comes before the shift because a double needs shifts up to 56, more than a promoted
  // byte can take.
  for (size_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

}  // namespace

Datum* mem_adr_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (a[1].type != DT_REAL_MATRIX) return fail(ci, QL_E_ARGTYPE);
  double adr = ql_mem_address(&a[1]);
  // A negative number from ql_mem_address is taken as failure, so it never reaches the script as
  // an address.
  if (adr < 0) return fail(ci, QL_E_ERROR);
  return or_no_memory(new_number(adr), ci);
}

Datum* mem_set_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 3) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_number(a[1])) return fail(ci, e);
  if (uint32_t e = check_number(a[2])) return fail(ci, e);
  if (uint32_t e = check_text(a[3])) return fail(ci, e);
  Kind k = kind_of(text_of(a[3]), true);
  if (k == Kind::none) return or_no_memory(new_number(0), ci);
  auto* p = static_cast<unsigned char*>(ql_mem_resolve(number_of(a[1]), width_of(k)));
  if (!p) return fail(ci, QL_E_ERROR);
  double v = number_of(a[2]);
  switch (k) {
    case Kind::f32: {
      // Narrowing rounds to the nearest float, so 0.1 reads back slightly changed.
      float f = float(v);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put_le(p, bits, 4);
      break;
    }
    case Kind::f64: {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      put_le(p, bits, 8);
      break;
    }
    // Storing 300 as "uchar" writes only the lowest byte of 0x012C, which reads back as 44.
    default: put_le(p, low32(v), width_of(k)); break;  // the low bits of the truncated value
  }
  return or_no_memory(new_number(1), ci);
}

Datum* mem_get_(Datum* a, CallInfo* ci) {
  if (ci->nargs != 2) return fail(ci, QL_E_NARGS);
  if (uint32_t e = check_number(a[1])) return fail(ci, e);
  if (uint32_t e = check_text(a[2])) return fail(ci, e);
  Kind k = kind_of(text_of(a[2]), false);
  if (k == Kind::none) return or_no_memory(new_number(0), ci);
  auto* p = static_cast<const unsigned char*>(ql_mem_resolve(number_of(a[1]), width_of(k)));
  if (!p) return fail(ci, QL_E_ERROR);
  uint64_t bits = get_le(p, width_of(k));
  double v = 0;
  switch (k) {
    // The signed cast restores the sign: byte 0xFF gives -1 here and 255 as "uchar".
    case Kind::i8: v = int8_t(uint8_t(bits)); break;
    case Kind::u8: v = uint8_t(bits); break;
    case Kind::i16: v = int16_t(uint16_t(bits)); break;
    case Kind::u16: v = uint16_t(bits); break;
    case Kind::i32: v = int32_t(uint32_t(bits)); break;
    case Kind::u32: v = uint32_t(bits); break;
    case Kind::f32: {
      float f;
      auto b = uint32_t(bits);
      std::memcpy(&f, &b, 4);
      v = f;
      break;
    }
    // All eight bytes are copied as a pattern, so a stored double returns without rounding.
    case Kind::f64: std::memcpy(&v, &bits, 8); break;
    default: break;
  }
  return or_no_memory(new_number(v), ci);
}
