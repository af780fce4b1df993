// Data transfer between script matrices and netCDF variables: nc_varput,
// NC_varput_ex and nc_varget. The k-th value of a hyperslab in file order
// (last dimension fastest) is the k-th element of the matrix in storage
// order; only character-code mode on two-dimensional char variables
// transposes (row r of the matrix is string r).
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "event/event_log.h"
#include "nc/lm_nc.h"
#include "ncdf_args.h"
#include "ncdf_staged.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"

using namespace ncdf;

namespace {

// One hyperslab written; a file made by nc_create that the system refuses
// says why (once).
int put(const char* function, int id, int var, const std::vector<long>& start, const std::vector<long>& count,
        const void* data) {
  before_write();
  return write_result(function, id, lm_nc::ncvarput(id, var, start.data(), count.data(), data));
}

// Sizes of the file types in memory, by type code.
constexpr size_t kTypeSize[] = {0, 1, 1, 2, 4, 4, 8};

// A start or count vector as the library takes it.
std::vector<long> to_longs(const MatrixDesc& m) {
  std::vector<long> v(size_t(m.count));
  for (int k = 0; k < m.count; ++k) v[size_t(k)] = long(to_int64(m.re[k + 1]));
  return v;
}

// The product of the counts; false for a negative count or an overflow.
bool product(const std::vector<long>& counts, size_t* n) {
  size_t p = 1;
  for (long c : counts) {
    if (c < 0) return false;
    if (c != 0 && p > SIZE_MAX / 64 / size_t(c)) return false;  // room for 8-byte elements
    p *= size_t(c);
  }
  *n = p;
  return true;
}

// The variable's type and dimension count; false when the library refuses.
bool var_shape(int id, int var, int* type, int* ndims, int* dims = nullptr) {
  return lm_nc::ncvarinq(id, var, nullptr, type, ndims, dims, nullptr) != -1;
}

// Converts n doubles, read through `at`, into a buffer of the file type.
// Byte, short and long keep the low bits of the value truncated toward
// zero; float rounds; double copies.
template <class At>
std::vector<unsigned char> convert(int type, size_t n, At&& at) {
  std::vector<unsigned char> buf(n * kTypeSize[type]);
  unsigned char* p = buf.data();
  for (size_t k = 0; k < n; ++k) {
    double x = at(k);
    switch (type) {
      case lm_nc::kByte: case lm_nc::kChar: p[k] = static_cast<unsigned char>(to_int64(x)); break;
      case lm_nc::kShort: { auto v = static_cast<int16_t>(to_int64(x)); std::memcpy(p + 2 * k, &v, 2); break; }
      case lm_nc::kLong: { auto v = static_cast<int32_t>(to_int64(x)); std::memcpy(p + 4 * k, &v, 4); break; }
      case lm_nc::kFloat: { auto v = static_cast<float>(x); std::memcpy(p + 4 * k, &v, 4); break; }
      default: std::memcpy(p + 8 * k, &x, 8); break;
    }
  }
  return buf;
}

// Large results are written once from end to end by the library: ask the
// kernel for huge pages there, which saves most of the page faults (the
// same as numpy does for its large arrays).
void prefer_huge_pages(void* p, size_t bytes) {
  const uintptr_t page = 4096;
  if (bytes < (size_t(4) << 20)) return;
  uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The characters of a text for n char values: cut, or padded with zero bytes.
std::vector<unsigned char> text_chars(const char* text, size_t n) {
  std::vector<unsigned char> buf(n, 0);
  if (text) {
    const std::string bytes = xtext::leaving_script(std::string_view(text, std::min(n, std::strlen(text))));
    std::memcpy(buf.data(), bytes.data(), bytes.size());
  }
  return buf;
}

}  // namespace

// nc_varput(id, var, start, count, data [, flag])
NCDF_EXPORT Datum* nc_varput_(Datum* a, CallInfo* ci) {
  if (!count_is(ci, {5, 6})) return nullptr;
  int flag = 0, id = 0, var = 0;
  const MatrixDesc *start_m = nullptr, *count_m = nullptr;
  if (ci->nargs == 6 && !number_arg(a, 6, ci, &flag)) return nullptr;
  if (!number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &var) || !vector_arg(a, 3, ci, &start_m) ||
      !vector_arg(a, 4, ci, &count_m))
    return nullptr;
  if (!is_real(a[5]) && !is_string(a[5])) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& data = a[5].u.m;
  int type = 0, ndims = 0;
  if (!var_shape(id, var, &type, &ndims) || start_m->count != ndims || count_m->count != ndims)
    return number_result(ci, -1);
  std::vector<long> start = to_longs(*start_m), count = to_longs(*count_m);
  size_t n = 0;
  if (!product(count, &n)) return number_result(ci, -1);
  if (ndims == 0) start.assign(1, 0), count.assign(1, 1);  // a scalar: pointers the library may read
  if (type == lm_nc::kChar && flag != 0) {
    if (ndims == 2) {
      if (!is_real(a[5])) return fail(ci, QL_E_ARGTYPE);
      if (size_t(data.count) < n) return fail(ci, QL_E_ARGFORMAT);
      // Row by row: element (r, c) of the matrix is character c of string r.
      const int rows = data.rows, cols = data.cols;
      auto buf = convert(lm_nc::kByte, n, [&](size_t k) {
        size_t r = k / size_t(cols), c = k % size_t(cols);
        return data.re[1 + r + c * size_t(rows)];
      });
      return number_result(ci, put("nc_varput", id, var, start, count, buf.data()));
    }
    type = lm_nc::kByte;  // codes written as bytes
  }
  if (type == lm_nc::kChar) {
    if (!is_string(a[5])) return fail(ci, QL_E_ARGTYPE);
    if (data.count != 1) return fail(ci, QL_E_ARGFORMAT);
    auto buf = text_chars(data.str[1], n);
    return number_result(ci, put("nc_varput", id, var, start, count, buf.data()));
  }
  if (type < lm_nc::kByte || type > lm_nc::kDouble) return number_result(ci, -1);
  if (!is_real(a[5])) return fail(ci, QL_E_ARGTYPE);
  if (size_t(data.count) < n) return fail(ci, QL_E_ARGFORMAT);
  if (type == lm_nc::kDouble)  // the elements are already the file's values
    return number_result(ci, put("nc_varput", id, var, start, count, data.re + 1));
  auto buf = convert(type, n, [&](size_t k) { return data.re[k + 1]; });
  return number_result(ci, put("nc_varput", id, var, start, count, buf.data()));
}

// NC_varput_ex(id, var, start, count, data, column)
NCDF_EXPORT Datum* NC_varput_ex_(Datum* a, CallInfo* ci) {
  int id = 0, var = 0, column = 0;
  const MatrixDesc *start_m = nullptr, *count_m = nullptr;
  if (!count_is(ci, {6}) || !number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &var) ||
      !vector_arg(a, 3, ci, &start_m) || !vector_arg(a, 4, ci, &count_m))
    return nullptr;
  if (!is_real(a[5]) && !is_string(a[5])) return fail(ci, QL_E_ARGTYPE);
  if (!number_arg(a, 6, ci, &column)) return nullptr;
  const MatrixDesc& data = a[5].u.m;
  int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
  if (!var_shape(id, var, &type, &ndims, dims) || start_m->count != ndims || count_m->count != ndims)
    return number_result(ci, -1);
  // A variable without any values yet (an empty record dimension) is not written.
  size_t extent = 1;
  for (int k = 0; k < ndims; ++k) {
    long length = 0;
    if (lm_nc::ncdiminq(id, dims[k], nullptr, &length) == -1) return number_result(ci, -1);
    extent *= size_t(length);
  }
  if (extent == 0) return number_result(ci, -1);
  if (column < 1 || column > data.cols) return number_result(ci, -1);
  std::vector<long> start = to_longs(*start_m), count = to_longs(*count_m);
  size_t n = 0;
  if (!product(count, &n)) return number_result(ci, -1);
  if (ndims == 0) start.assign(1, 0), count.assign(1, 1);  // a scalar: pointers the library may read
  if (type == lm_nc::kChar) {
    if (!is_string(a[5])) return fail(ci, QL_E_ARGTYPE);
    if (data.count != 1) return fail(ci, QL_E_ARGFORMAT);
    auto buf = text_chars(data.str[1] && data.str[1][0] ? data.str[1] : " ", n);
    return number_result(ci, put("NC_varput_ex", id, var, start, count, buf.data()));
  }
  if (type < lm_nc::kByte || type > lm_nc::kDouble) return number_result(ci, -1);
  if (!is_real(a[5])) return fail(ci, QL_E_ARGTYPE);
  if (size_t(data.rows) < n) return fail(ci, QL_E_ARGFORMAT);
  const double* col = data.re + 1 + size_t(column - 1) * size_t(data.rows);
  auto buf = convert(type, n, [&](size_t k) { return col[k]; });
  return number_result(ci, put("NC_varput_ex", id, var, start, count, buf.data()));
}

// nc_varget(id, var [, start, count [, flag]])
NCDF_EXPORT Datum* nc_varget_(Datum* a, CallInfo* ci) {
  int id = 0, var = 0, flag = 0;
  const MatrixDesc *start_m = nullptr, *count_m = nullptr, *flag_m = nullptr;
  if (!count_is(ci, {2, 4, 5}) || !number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &var)) return nullptr;
  if (ci->nargs >= 4 && (!vector_arg(a, 3, ci, &start_m) || !vector_arg(a, 4, ci, &count_m))) return nullptr;
  if (ci->nargs == 5) {
    if (!vector_arg(a, 5, ci, &flag_m)) return nullptr;
    if (flag_m->count < 1) return fail(ci, QL_E_ARGFORMAT);
    flag = to_int(flag_m->re[1]);
  }
  std::vector<long> start, count;
  if (start_m) {
    start = to_longs(*start_m);
    count = to_longs(*count_m);
    if (start.size() != count.size()) return number_result(ci, -1);
    for (size_t k = 0; k < start.size(); ++k)
      if (start[k] < 0 || count[k] < 1) return number_result(ci, -1);
  }
  int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
  if (!var_shape(id, var, &type, &ndims, dims)) return number_result(ci, -1);
  if (start_m && int(start.size()) != ndims) return number_result(ci, -1);
  // A header may claim more data than its file holds: refused before the
  // buffer for it is made.
  if (lm_nc::ncvarcomplete(id, var) == -1) return number_result(ci, -1);
  long sum = 0;
  std::vector<long> lengths(static_cast<size_t>(ndims));
  for (int k = 0; k < ndims; ++k) {
    if (lm_nc::ncdiminq(id, dims[k], nullptr, &lengths[size_t(k)]) == -1) return number_result(ci, -1);
    sum += lengths[size_t(k)];
  }
  if (sum == 0 && ndims > 0) return number_result(ci, -1);  // a scalar has no dimensions and one value
  if (!start_m) {
    start.assign(size_t(ndims), 0);
    count = lengths;
  }
  size_t n = 0;
  if (!product(count, &n)) return number_result(ci, -1);
  if (ndims == 0) start.assign(1, 0), count.assign(1, 1);  // a scalar: pointers the library may read
  bool wide = type > lm_nc::kDouble && type < lm_nc::kString;  // netCDF-4's unsigned and 64-bit types
  if ((type < lm_nc::kByte || type > lm_nc::kDouble) && !wide) {
    char name[lm_nc::kNameSize] = "";
    lm_nc::ncvarinq(id, var, name, nullptr, nullptr, nullptr, nullptr);
    // The event log speaks UTF-8, as the name does in the file.
    char* shown = x_locale_to_utf8(name);
    std::string text = std::string("nc_varget: variable \"") + (shown ? shown : name) + "\" has type " +
                       lm_nc::nctypename(type) + ", which is not supported";
    x_free(shown);
    event_log_add(EVENT_ERROR, "lm_ncdf", text.c_str());
    return number_result(ci, -1);
  }
  if (n > size_t(INT32_MAX)) return fail(ci, QL_E_NOMEM);

  if (type == lm_nc::kChar && flag == 0) {
    std::vector<char> text(n + 1, '\0');
    if (lm_nc::ncvarget(id, var, start.data(), count.data(), text.data()) == -1) return number_result(ci, -1);
    if (ndims < 2) return text_result(ci, text.data());  // ends at the first zero byte
    // Strings along the last dimension, one per row, each ending at its
    // first zero byte: padded strings would end the text at the first
    // string, and strings that fill their length would run together.
    const size_t length = size_t(count[size_t(ndims) - 1]), strings = n / length;
    Datum* r = CreateStringMatrix(int32_t(strings), 1);
    if (!r) return fail(ci, QL_E_NOMEM);
    for (size_t k = 0; k < strings; ++k) {
      const char* from = text.data() + k * length;
      r[1].u.m.str[k + 1] = ql_StrDup(std::string(from, strnlen(from, length)).c_str());
      if (!r[1].u.m.str[k + 1]) {
        vn_FreeMatrix(&r[1]);
        x_free(r);
        return fail(ci, QL_E_NOMEM);
      }
    }
    return r;
  }
  // The shape of the result: a row for one dimension, count1 x count2 for
  // two, a column in file order for more.
  int rows = 1, cols = int(n);
  if (ndims == 1) cols = int(count[0]);
  else if (ndims == 2) rows = int(count[0]), cols = int(count[1]);
  else if (ndims >= 3) rows = int(n), cols = 1;
  Datum* r = new_real_matrix(rows, cols);
  if (!r) return fail(ci, QL_E_NOMEM);
  double* out = r[1].u.m.re + 1;
  prefer_huge_pages(out, n * sizeof(double));
  if (type == lm_nc::kDouble || wide) {  // read in place
    int rc = wide ? lm_nc::ncvarget_double(id, var, start.data(), count.data(), out)
                  : lm_nc::ncvarget(id, var, start.data(), count.data(), out);
    if (rc == -1) {
      vn_FreeMatrix(&r[1]);
      x_free(r);
      return number_result(ci, -1);
    }
    return r;
  }
  std::vector<unsigned char> raw(n * kTypeSize[type]);
  if (lm_nc::ncvarget(id, var, start.data(), count.data(), raw.data()) == -1) {
    vn_FreeMatrix(&r[1]);
    x_free(r);
    return number_result(ci, -1);
  }
  const unsigned char* p = raw.data();
  if (type == lm_nc::kChar && ndims == 2) {  // string r in row r
    for (size_t k = 0; k < n; ++k) out[(k / size_t(cols)) + (k % size_t(cols)) * size_t(rows)] = p[k];
    return r;
  }
  for (size_t k = 0; k < n; ++k) {
    switch (type) {
      case lm_nc::kByte: case lm_nc::kChar: out[k] = p[k]; break;  // 0 to 255
      case lm_nc::kShort: { int16_t v; std::memcpy(&v, p + 2 * k, 2); out[k] = v; break; }
      case lm_nc::kLong: { int32_t v; std::memcpy(&v, p + 4 * k, 4); out[k] = v; break; }
      default: { float v; std::memcpy(&v, p + 4 * k, 4); out[k] = v; break; }
    }
  }
  return r;
}
