// nc_varget_measured(id, var): a numeric variable's values as measured,
// before "scale_factor" and "add_offset": integers in the variable's own
// signedness, the cells that hold no measurement NaN. Every comparison is
// made in the file's own type: a 64-bit integer is no double, and
// 9223372036854775807 is not the int64 fill -9223372036854775806 although
// both round to the same double.
//
// Signedness: byte, short, int and int64 are signed, ubyte, ushort, uint and
// uint64 unsigned, unless a text attribute "_Unsigned" says "true" or
// "false". Integer attributes are read in the variable's signedness (a byte
// _FillValue of -1 meets the cells holding 255 of an unsigned byte); on a
// float variable every attribute value is first rounded to float, as the
// value it was meant to be.
//
// No measurement is a cell equal to a "_FillValue" (without one, to the
// fill of the file type, which cells never written hold; bytes have none),
// to a "missing_value" (the variable's, else the file's), below or above
// "valid_range" (two values), else below "valid_min" or above "valid_max".
// NaN attribute values decide nothing.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "nc/lm_nc.h"
#include "ncdf_args.h"
#include "xlib/x_mem.h"

using namespace ncdf;

namespace {

__extension__ typedef __int128 Whole;

// Bytes of a value of each type code (0: no number).
constexpr size_t kSize[] = {0, 1, 0, 2, 4, 4, 8, 1, 2, 4, 8, 8};

bool is_integer(int type) { return type == 1 || type == 3 || type == 4 || (type >= 7 && type <= 11); }
bool is_numeric(int type) { return type >= 1 && type <= 11 && type != lm_nc::kChar; }

// One stored number exactly: a whole number of any integer type, or a
// floating value.
struct Number {
  bool whole = false;
  Whole i = 0;
  double d = 0;
};

// The integer of `width` bytes at p, read signed or unsigned.
Whole integer_at(const unsigned char* p, size_t width, bool is_unsigned) {
  uint64_t bits = 0;
  std::memcpy(&bits, p, width);  // little-endian, as libnetcdf hands values over
  if (width < 8) {
    const uint64_t sign = uint64_t(1) << (8 * width - 1);
    bits &= (sign << 1) - 1;
    if (!is_unsigned && (bits & sign)) return Whole(bits) - (Whole(1) << (8 * width));
    return Whole(bits);
  }
  return is_unsigned ? Whole(bits) : Whole(int64_t(bits));
}

Number number_at(int type, const unsigned char* p, bool is_unsigned) {
  Number n;
  if (type == lm_nc::kFloat) {
    float f;
    std::memcpy(&f, p, 4);
    n.d = f;
  } else if (type == lm_nc::kDouble) {
    std::memcpy(&n.d, p, 8);
  } else {
    n.whole = true;
    n.i = integer_at(p, kSize[type], is_unsigned);
  }
  return n;
}

// -1, 0 or 1 as a whole number lies below, at or above a (non-NaN) double.
int compare(Whole c, double d) {
  if (d >= 0x1p126) return -1;
  if (d <= -0x1p126) return 1;
  const double f = std::floor(d);
  const Whole fi = Whole(f);
  if (c != fi) return c < fi ? -1 : 1;
  return d > f ? -1 : 0;
}

// -1, 0, 1 for cell against limit; 2 when they have no order (a NaN).
int compare(const Number& cell, const Number& limit) {
  if (cell.whole && limit.whole) return cell.i < limit.i ? -1 : cell.i > limit.i ? 1 : 0;
  if (!cell.whole && !limit.whole) {
    if (std::isnan(cell.d) || std::isnan(limit.d)) return 2;
    return cell.d < limit.d ? -1 : cell.d > limit.d ? 1 : 0;
  }
  if (cell.whole) return std::isnan(limit.d) ? 2 : compare(cell.i, limit.d);
  return std::isnan(cell.d) ? 2 : -compare(limit.i, cell.d);
}

// Limits of a float variable are the floats they were meant to be.
Number as_variable_type(Number n, int var_type) {
  if (var_type != lm_nc::kFloat) return n;
  const double d = n.whole ? double(n.i) : n.d;
  return Number{false, 0, double(float(d))};
}

// The numbers of a numeric attribute (none when absent or a text), integers
// read in the signedness given. A NaN among them stays: it compares with
// nothing, so it decides nothing.
std::vector<Number> attribute(int id, int var, const char* name, bool is_unsigned, int var_type) {
  std::vector<Number> out;
  int type = 0, length = 0;
  if (lm_nc::ncattinq(id, var, name, &type, &length) == -1 || !is_numeric(type) || length < 1) return out;
  std::vector<unsigned char> raw(size_t(length) * kSize[type]);
  if (lm_nc::ncattget(id, var, name, raw.data()) == -1) return out;
  for (int k = 0; k < length; ++k)
    out.push_back(as_variable_type(number_at(type, raw.data() + size_t(k) * kSize[type], is_unsigned), var_type));
  return out;
}

bool has_numbers(int id, int var, const char* name) {
  int type = 0, length = 0;
  return lm_nc::ncattinq(id, var, name, &type, &length) != -1 && is_numeric(type);
}

// The variable's "_Unsigned" word: 1 "true", 0 "false", -1 none of them.
int unsigned_word(int id, int var) {
  int type = 0, length = 0;
  if (lm_nc::ncattinq(id, var, "_Unsigned", &type, &length) == -1) return -1;
  std::string word;
  if (type == lm_nc::kChar) {
    std::vector<char> raw(size_t(length) + 1, '\0');
    if (lm_nc::ncattget(id, var, "_Unsigned", raw.data()) == -1) return -1;
    word = raw.data();
  } else if (type == lm_nc::kString) {
    char* text = lm_nc::ncattget_text(id, var, "_Unsigned");
    if (!text) return -1;
    word = text;
    x_free(text);
  } else {
    return -1;
  }
  if (word == "true" || word == "True" || word == "TRUE") return 1;
  if (word == "false" || word == "False" || word == "FALSE") return 0;
  return -1;
}

// The fill of each file type as stored, for types without a "_FillValue".
bool default_fill(int type, unsigned char out[8]) {
  switch (type) {
    case 3: { int16_t v = -32767; std::memcpy(out, &v, 2); return true; }
    case 4: { int32_t v = -2147483647; std::memcpy(out, &v, 4); return true; }
    case 5: { float v = 9.96920996838686905e+36f; std::memcpy(out, &v, 4); return true; }
    case 6: { double v = 9.96920996838686905e+36; std::memcpy(out, &v, 8); return true; }
    case 8: { uint16_t v = 65535; std::memcpy(out, &v, 2); return true; }
    case 9: { uint32_t v = 4294967295u; std::memcpy(out, &v, 4); return true; }
    case 10: { int64_t v = -9223372036854775806LL; std::memcpy(out, &v, 8); return true; }
    case 11: { uint64_t v = 18446744073709551614ULL; std::memcpy(out, &v, 8); return true; }
    default: return false;  // byte and ubyte: every value is a value
  }
}

}  // namespace

// nc_varget_measured(id, var)
NCDF_EXPORT Datum* nc_varget_measured_(Datum* a, CallInfo* ci) {
  int id = 0, var = 0;
  if (!count_is(ci, {2}) || !number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &var)) return nullptr;
  int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
  if (lm_nc::ncvarinq(id, var, nullptr, &type, &ndims, dims, nullptr) == -1 || !is_numeric(type))
    return number_result(ci, -1);
  if (lm_nc::ncvarcomplete(id, var) == -1) return number_result(ci, -1);
  std::vector<long> start(size_t(ndims), 0), count(size_t(ndims), 0);
  size_t n = 1;
  long sum = 0;
  for (int k = 0; k < ndims; ++k) {
    if (lm_nc::ncdiminq(id, dims[k], nullptr, &count[size_t(k)]) == -1) return number_result(ci, -1);
    const size_t c = size_t(count[size_t(k)]);
    sum += count[size_t(k)];
    if (c != 0 && n > SIZE_MAX / 64 / c) return fail(ci, QL_E_NOMEM);
    n *= c;
  }
  if (sum == 0 && ndims > 0) return number_result(ci, -1);  // nothing to read, as nc_varget says
  if (n > size_t(INT32_MAX)) return fail(ci, QL_E_NOMEM);
  if (ndims == 0) start.assign(1, 0), count.assign(1, 1);  // a scalar: pointers the library may read
  std::vector<unsigned char> raw(n * kSize[type]);
  if (n > 0 && lm_nc::ncvarget(id, var, start.data(), count.data(), raw.data()) == -1) return number_result(ci, -1);

  bool is_unsigned = type == 7 || type == 8 || type == 9 || type == 11;
  if (is_integer(type)) {
    const int word = unsigned_word(id, var);
    if (word >= 0) is_unsigned = word == 1;
  }
  std::vector<Number> equal = attribute(id, var, "_FillValue", is_unsigned, type);
  if (!has_numbers(id, var, "_FillValue")) {
    unsigned char fill[8];
    if (default_fill(type, fill)) equal.push_back(number_at(type, fill, is_unsigned));
  }
  const int owner = has_numbers(id, var, "missing_value") ? var : lm_nc::kGlobal;
  for (const Number& m : attribute(id, owner, "missing_value", is_unsigned, type)) equal.push_back(m);
  // The limits below and above.
  std::vector<Number> low, high;
  if (has_numbers(id, var, "valid_range")) {
    std::vector<Number> range = attribute(id, var, "valid_range", is_unsigned, type);
    if (range.size() == 2) low.push_back(range[0]), high.push_back(range[1]);
  } else {
    std::vector<Number> v = attribute(id, var, "valid_min", is_unsigned, type);
    if (!v.empty()) low.push_back(v.front());
    v = attribute(id, var, "valid_max", is_unsigned, type);
    if (!v.empty()) high.push_back(v.front());
  }

  // The shape of nc_varget's result.
  int rows = 1, cols = int(n);
  if (ndims == 1) cols = int(count[0]);
  else if (ndims == 2) rows = int(count[0]), cols = int(count[1]);
  else if (ndims >= 3) rows = int(n), cols = 1;
  Datum* r = new_real_matrix(rows, cols);
  if (!r) return fail(ci, QL_E_NOMEM);
  double* out = r[1].u.m.re + 1;
  for (size_t k = 0; k < n; ++k) {
    const Number cell = number_at(type, raw.data() + k * kSize[type], is_unsigned);
    bool gap = false;
    for (const Number& e : equal) gap = gap || compare(cell, e) == 0;
    for (const Number& l : low) gap = gap || compare(cell, l) == -1;
    for (const Number& h : high) gap = gap || compare(cell, h) == 1;
    out[k] = gap ? std::nan("") : cell.whole ? double(cell.i) : cell.d;
  }
  return r;
}
