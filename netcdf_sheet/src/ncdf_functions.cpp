// The thin script functions of lm_ncdf over the netCDF access layer: files,
// dimensions, variables, attributes, options and valid names. A failure of
// the library is no script error: numbers come back as -1, texts as "".
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "nc/lm_nc.h"
#include "ncdf/ncdf_names.h"
#include "ncdf_args.h"
#include "ncdf_staged.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"

using namespace ncdf;

namespace {

// f(id): one number argument, the library's result.
template <class F>
Datum* id_call(Datum* a, CallInfo* ci, F&& call) {
  int id = 0;
  // The count is tested first so that a[1] is read only when it is there. A wrong argument leaves
  // with null and the library is not called. The other helpers keep the same order.
  if (!count_is(ci, {1}) || !number_arg(a, 1, ci, &id)) return nullptr;
  return number_result(ci, call(id));
}

// f(id, n): two number arguments.
template <class F>
Datum* id_n_call(Datum* a, CallInfo* ci, F&& call) {
  int id = 0, n = 0;
  if (!count_is(ci, {2}) || !number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &n)) return nullptr;
  // Here call builds the script value itself, where id_call wraps a plain number, so its users can
  // answer a number, a text or a row.
  return call(id, n);
}

// f(id, name): a number and a text; an empty name gives -1 without a call.
template <class F>
Datum* id_name_call(Datum* a, CallInfo* ci, F&& call) {
  int id = 0;
  const char* name = nullptr;
  if (!count_is(ci, {2}) || !number_arg(a, 1, ci, &id) || !text_arg(a, 2, ci, &name)) return nullptr;
  if (no_text(name)) return number_result(ci, -1);
  return number_result(ci, call(id, name));
}

// f(id, var, name): two numbers and a text.
template <class F>
Datum* id_var_name_call(Datum* a, CallInfo* ci, F&& call) {
  int id = 0, var = 0;
  const char* name = nullptr;
  if (!count_is(ci, {3}) || !number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &var) ||
      !text_arg(a, 3, ci, &name))
    return nullptr;
  if (no_text(name)) return number_result(ci, -1);
  return call(id, var, name);
}

Datum* path_mode_call(Datum* a, CallInfo* ci, int (*open)(const char*, int)) {
  const char* path = nullptr;
  int mode = 0;
  if (!count_is(ci, {2}) || !text_arg(a, 1, ci, &path) || !number_arg(a, 2, ci, &mode)) return nullptr;
  if (no_text(path)) return number_result(ci, -1);
  return number_result(ci, open(path, mode));
}

// One count of ncinquire: 0 dimensions, 1 variables, 2 global attributes,
// 3 record dimension.
Datum* inquire(Datum* a, CallInfo* ci, int which) {
  return id_call(a, ci, [which](int id) {
    // All four counts are fetched and one is picked. With 3 dimensions, 5 variables and 2 global
    // attributes, which = 1 answers 5. A failed inquiry answers -1 whatever was asked.
    int v[4] = {0, 0, 0, -1};
    if (lm_nc::ncinquire(id, &v[0], &v[1], &v[2], &v[3]) == -1) return -1;
    return v[which];
  });
}

// A name listed to scripts must find its dimension, variable or attribute
// again: one that a script's Windows-1252 cannot hold ("Ω_var" reads
// "?_var", which names another variable or none) is answered "" and said.
Datum* name_found_again(CallInfo* ci, const char* function, int id, int n, const char* name,
                        const std::function<int(int, const char*)>& find) {
  // The callers blank the name when their inquiry fails, so that case ends here with no lookup and
  // no warning.
  if (!name[0]) return text_result(ci, "");
  // Passing -1 gives the options in force, which are put back right after the lookup so that a
  // script's own nc_seterror_options setting survives.
  const int options = lm_nc::ncseterroptions(-1);
  lm_nc::ncseterroptions(0);  // a lookup that fails here is no error of the script
  const int found = find(id, name);
  lm_nc::ncseterroptions(options);
  // The number has to be the same, not just valid: if variable 3 reads "?_var" and the lookup
  // finds variable 7 or gives -1, the name is held back.
  if (found == n) return text_result(ci, name);
  // The name is converted to UTF-8 for the message; when that gives null, the unconverted name is
  // shown. The converted copy belongs to this function and is freed below.
  char* shown = x_locale_to_utf8(name);
  x_log_warning(x_said("%s: the name of number %d cannot be held in a script's text (it would read \"%s\"); answered \"\""),
                function, n, shown ? shown : name);
  x_free(shown);
  return text_result(ci, "");
}

}  // namespace

// ---- files

NCDF_EXPORT Datum* nc_create_(Datum* a, CallInfo* ci) {
  const char* path = nullptr;
  int mode = 0;
  if (!count_is(ci, {2}) || !text_arg(a, 1, ci, &path) || !number_arg(a, 2, ci, &mode)) return nullptr;
  if (no_text(path)) return number_result(ci, -1);
  // The file is tied to the root context and not to the calling one. nc_close or nc_abort ends it,
  // and ql_autounload hands an ending context to staged_context_end.
  return number_result(ci, staged_create(path, mode, ql_root_context(ci->ctx)));
}
NCDF_EXPORT Datum* nc_open_(Datum* a, CallInfo* ci) { return path_mode_call(a, ci, lm_nc::ncopen); }

NCDF_EXPORT Datum* nc_setfill_(Datum* a, CallInfo* ci) {
  return id_n_call(a, ci, [ci](int id, int mode) { return number_result(ci, lm_nc::ncsetfill(id, mode)); });
}

NCDF_EXPORT Datum* nc_redef_(Datum* a, CallInfo* ci) { return id_call(a, ci, lm_nc::ncredef); }
// Leaving define mode writes the header and the fill values.
NCDF_EXPORT Datum* nc_endef_(Datum* a, CallInfo* ci) {
  return id_call(a, ci, [](int id) {
    // before_write has to run ahead of the library call, and write_result gets that call's result
    // together with the function name and the id. nc_attput wraps its writes the same way.
    before_write();
    return write_result("nc_endef", id, lm_nc::ncendef(id));
  });
}
// Ids from nc_open arrive here as well as those from nc_create, so staged_close must cope with
// both.
NCDF_EXPORT Datum* nc_close_(Datum* a, CallInfo* ci) { return id_call(a, ci, staged_close); }
NCDF_EXPORT Datum* nc_abort_(Datum* a, CallInfo* ci) { return id_call(a, ci, staged_abort); }

NCDF_EXPORT Datum* nc_inquire_ndims_(Datum* a, CallInfo* ci) { return inquire(a, ci, 0); }
NCDF_EXPORT Datum* nc_inquire_nvars_(Datum* a, CallInfo* ci) { return inquire(a, ci, 1); }
NCDF_EXPORT Datum* nc_inquire_ngatts_(Datum* a, CallInfo* ci) { return inquire(a, ci, 2); }
NCDF_EXPORT Datum* nc_inquire_recdim_(Datum* a, CallInfo* ci) { return inquire(a, ci, 3); }

NCDF_EXPORT Datum* nc_seterror_options_(Datum* a, CallInfo* ci) {
  // Without an argument -1 goes down, which asks for the options and changes nothing, as in
  // name_found_again.
  int options = -1;
  if (!count_is(ci, {0, 1})) return nullptr;
  if (ci->nargs == 1 && !number_arg(a, 1, ci, &options)) return nullptr;
  return number_result(ci, lm_nc::ncseterroptions(options));
}

NCDF_EXPORT Datum* nc_filename_(Datum* a, CallInfo* ci) {
  int id = 0;
  if (!count_is(ci, {1}) || !number_arg(a, 1, ci, &id)) return nullptr;
  // A file nc_create is writing beside its name answers that name.
  if (const char* name = staged_name(id)) return text_result(ci, name);
  char path[lm_nc::kPathSize] = "";
  // The buffer is emptied after a failure, so the answer does not depend on what the call left in
  // it.
  if (lm_nc::ncfilename(id, path) == -1) path[0] = '\0';
  return text_result(ci, path);
}

// Option names pass as they are, also when empty.
NCDF_EXPORT Datum* nc_set_option_(Datum* a, CallInfo* ci) {
  int id = 0, value = 0;
  const char* option = nullptr;
  if (!count_is(ci, {3}) || !number_arg(a, 1, ci, &id) || !text_arg(a, 2, ci, &option) ||
      !number_arg(a, 3, ci, &value))
    return nullptr;
  return number_result(ci, lm_nc::ncsetoption(id, option ? option : "", value));
}

NCDF_EXPORT Datum* nc_get_option_(Datum* a, CallInfo* ci) {
  int id = 0;
  const char* option = nullptr;
  if (!count_is(ci, {2}) || !number_arg(a, 1, ci, &id) || !text_arg(a, 2, ci, &option)) return nullptr;
  return number_result(ci, lm_nc::ncgetoption(id, option ? option : ""));
}

// ---- dimensions

NCDF_EXPORT Datum* nc_dimdef_(Datum* a, CallInfo* ci) {
  int id = 0;
  const char* name = nullptr;
  double length = 0;
  if (!count_is(ci, {3}) || !number_arg(a, 1, ci, &id) || !text_arg(a, 2, ci, &name) ||
      !real_arg(a, 3, ci, &length))
    return nullptr;
  if (no_text(name)) return number_result(ci, -1);
  // The length is read as a double, since number_arg fills an int, and to_int64 then makes it a
  // whole number.
  return number_result(ci, lm_nc::ncdimdef(id, name, long(to_int64(length))));
}

NCDF_EXPORT Datum* nc_dimid_(Datum* a, CallInfo* ci) { return id_name_call(a, ci, lm_nc::ncdimid); }

NCDF_EXPORT Datum* nc_diminq_name_(Datum* a, CallInfo* ci) {
  return id_n_call(a, ci, [ci](int id, int dim) {
    char name[lm_nc::kNameSize] = "";
    if (lm_nc::ncdiminq(id, dim, name, nullptr) == -1) name[0] = '\0';
    return name_found_again(ci, "nc_diminq_name", id, dim, name, lm_nc::ncdimid);
  });
}

NCDF_EXPORT Datum* nc_diminq_size_(Datum* a, CallInfo* ci) {
  return id_n_call(a, ci, [ci](int id, int dim) {
    long length = 0;
    if (lm_nc::ncdiminq(id, dim, nullptr, &length) == -1) return number_result(ci, -1);
    return number_result(ci, double(length));
  });
}

NCDF_EXPORT Datum* nc_dimrename_(Datum* a, CallInfo* ci) {
  return id_var_name_call(a, ci, [ci](int id, int dim, const char* name) {
    return number_result(ci, lm_nc::ncdimrename(id, dim, name));
  });
}

// ---- variables

NCDF_EXPORT Datum* nc_vardef_(Datum* a, CallInfo* ci) {
  int id = 0, type = 0;
  const char* name = nullptr;
  const MatrixDesc* dims = nullptr;
  if (!count_is(ci, {4}) || !number_arg(a, 1, ci, &id) || !text_arg(a, 2, ci, &name) ||
      !number_arg(a, 3, ci, &type) || !vector_arg(a, 4, ci, &dims))
    return nullptr;
  // The upper bound protects ids below, which has room for kMaxVarDims entries. An empty dimension
  // list is refused too, so a variable without dimensions cannot be defined through this function.
  if (no_text(name) || dims->count < 1 || dims->count > lm_nc::kMaxVarDims) return number_result(ci, -1);
  // The variable is created under the name MakeValidVarName returns, which need not be the one
  // given; nc_varinq_name with the returned id tells which it is.
  std::string valid = MakeValidVarName(id, name);
  if (valid.empty()) return number_result(ci, -1);
  int ids[lm_nc::kMaxVarDims];
  // Matrix data is counted from 1: dimension k of the variable comes from re[k + 1], and re[0] is
  // not read.
  for (int k = 0; k < dims->count; ++k) ids[k] = to_int(dims->re[k + 1]);
  return number_result(ci, lm_nc::ncvardef(id, valid.c_str(), type, dims->count, ids));
}

NCDF_EXPORT Datum* nc_varid_(Datum* a, CallInfo* ci) { return id_name_call(a, ci, lm_nc::ncvarid); }

NCDF_EXPORT Datum* nc_varrename_(Datum* a, CallInfo* ci) {
  return id_var_name_call(a, ci, [ci](int id, int var, const char* name) {
    std::string valid = MakeValidVarName(id, name);
    if (valid.empty()) return number_result(ci, -1);
    return number_result(ci, lm_nc::ncvarrename(id, var, valid.c_str()));
  });
}

NCDF_EXPORT Datum* nc_varcopy_(Datum* a, CallInfo* ci) {
  int in = 0, var = 0, out = 0;
  if (!count_is(ci, {3}) || !number_arg(a, 1, ci, &in) || !number_arg(a, 2, ci, &var) ||
      !number_arg(a, 3, ci, &out))
    return nullptr;
  return number_result(ci, lm_nc::ncvarcopy(in, var, out));
}

NCDF_EXPORT Datum* nc_varinq_name_(Datum* a, CallInfo* ci) {
  return id_n_call(a, ci, [ci](int id, int var) {
    char name[lm_nc::kNameSize] = "";
    if (lm_nc::ncvarinq(id, var, name, nullptr, nullptr, nullptr, nullptr) == -1) name[0] = '\0';
    return name_found_again(ci, "nc_varinq_name", id, var, name, lm_nc::ncvarid);
  });
}

NCDF_EXPORT Datum* nc_varinq_datatype_(Datum* a, CallInfo* ci) {
  return id_n_call(a, ci, [ci](int id, int var) {
    int type = 0;
    if (lm_nc::ncvarinq(id, var, nullptr, &type, nullptr, nullptr, nullptr) == -1) return number_result(ci, -1);
    return number_result(ci, type);
  });
}

NCDF_EXPORT Datum* nc_varinq_natts_(Datum* a, CallInfo* ci) {
  return id_n_call(a, ci, [ci](int id, int var) {
    int natts = 0;
    if (lm_nc::ncvarinq(id, var, nullptr, nullptr, nullptr, nullptr, &natts) == -1) return number_result(ci, -1);
    return number_result(ci, natts);
  });
}

NCDF_EXPORT Datum* nc_varinq_dimids_(Datum* a, CallInfo* ci) {
  return id_n_call(a, ci, [ci](int id, int var) {
    int ndims = 0, ids[lm_nc::kMaxVarDims];
    if (lm_nc::ncvarinq(id, var, nullptr, nullptr, &ndims, ids, nullptr) == -1) return number_result(ci, -1);
    // A variable without dimensions answers the number 0, so no row of zero columns is built; -1
    // stays the sign of a failed inquiry.
    if (ndims == 0) return number_result(ci, 0);
    Datum* r = new_real_matrix(1, ndims);
    if (!r) return fail(ci, QL_E_NOMEM);
    for (int k = 0; k < ndims; ++k) r[1].u.m.re[k + 1] = ids[k];
    return r;
  });
}

NCDF_EXPORT Datum* nc_makevalidname_(Datum* a, CallInfo* ci) {
  int id = 0;
  const char* name = nullptr;
  if (!count_is(ci, {2}) || !number_arg(a, 1, ci, &id) || !text_arg(a, 2, ci, &name)) return nullptr;
  // Null and empty part ways here: null answers "" at once, while an empty text still goes to
  // MakeValidVarName.
  if (!name) return text_result(ci, "");
  return text_result(ci, MakeValidVarName(id, name).c_str());
}

// ---- attributes

NCDF_EXPORT Datum* nc_attput_(Datum* a, CallInfo* ci) {
  int id = 0, var = 0, type = 0, overwrite = 0;
  const char* name = nullptr;
  if (!count_is(ci, {5, 6}) || !number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &var) ||
      !text_arg(a, 3, ci, &name) || !number_arg(a, 4, ci, &type))
    return nullptr;
  // The value's type is tested before the name, so a value that is neither numbers nor text is an
  // argument error even with an empty name. Whether it fits the attribute type is tested further
  // down.
  if (!is_real(a[5]) && !is_string(a[5])) return fail(ci, QL_E_ARGTYPE);
  if (ci->nargs == 6 && !number_arg(a, 6, ci, &overwrite)) return nullptr;
  if (no_text(name)) return number_result(ci, -1);
  // overwrite steers the choice of name and nothing else: the ncattput calls below do not see it.
  // It is 0 with five arguments.
  std::string valid = MakeValidAttName(id, var, name, overwrite != 0);
  if (valid.empty()) return number_result(ci, -1);
  const MatrixDesc& m = a[5].u.m;
  if (type == lm_nc::kChar) {
    if (!is_string(a[5])) return fail(ci, QL_E_ARGTYPE);
    if (m.count != 1) return fail(ci, QL_E_ARGFORMAT);
    // An attribute text is not stored empty: null or "" becomes one space, which with its zero
    // makes two bytes before conversion.
    const char* text = m.str[1] && m.str[1][0] ? m.str[1] : " ";
    // The terminating zero goes along.
    const std::string bytes = lm_nc::ncchar_to_file(text, std::strlen(text) + 1);
    before_write();
    return number_result(ci, write_result("nc_attput", id, lm_nc::ncattput(id, var, valid.c_str(), type,
                                                                           int(bytes.size()), bytes.data())));
  }
  if (type < lm_nc::kByte || type > lm_nc::kDouble) return number_result(ci, -1);
  if (!is_real(a[5])) return fail(ci, QL_E_ARGTYPE);
  const int n = m.count;
  const double* x = m.re + 1;
  std::vector<signed char> b;
  std::vector<short> s;
  std::vector<int> l;
  std::vector<float> f;
  // data points at the script's own doubles unless a case below redirects it, so kDouble needs no
  // copy. The vectors are declared outside the switch because data points into them until ncattput
  // returns.
  const void* data = x;
  switch (type) {
    case lm_nc::kByte:
      // Numbers wrap on the way down: 200 becomes the signed char -56, whose byte is 200 again
      // when nc_attget reads it unsigned.
      for (int k = 0; k < n; ++k) b.push_back(static_cast<signed char>(to_int64(x[k])));
      data = b.data();
      break;
    case lm_nc::kShort:
      // Shorts wrap too but are read back signed, so 40000 is stored as -25536 and stays that.
      for (int k = 0; k < n; ++k) s.push_back(static_cast<short>(to_int64(x[k])));
      data = s.data();
      break;
    case lm_nc::kLong:
      for (int k = 0; k < n; ++k) l.push_back(static_cast<int>(to_int64(x[k])));
      data = l.data();
      break;
    case lm_nc::kFloat:
      for (int k = 0; k < n; ++k) f.push_back(static_cast<float>(x[k]));
      data = f.data();
      break;
    default: break;
  }
  before_write();
  return number_result(ci, write_result("nc_attput", id, lm_nc::ncattput(id, var, valid.c_str(), type, n, data)));
}

NCDF_EXPORT Datum* nc_attinq_datatype_(Datum* a, CallInfo* ci) {
  return id_var_name_call(a, ci, [ci](int id, int var, const char* name) {
    int type = 0;
    if (lm_nc::ncattinq(id, var, name, &type, nullptr) == -1) return number_result(ci, -1);
    return number_result(ci, type);
  });
}

NCDF_EXPORT Datum* nc_attinq_len_(Datum* a, CallInfo* ci) {
  return id_var_name_call(a, ci, [ci](int id, int var, const char* name) {
    int type = 0, length = 0;
    if (lm_nc::ncattinq(id, var, name, &type, &length) == -1) return number_result(ci, -1);
    // Other types and empty attributes report the stored length; the text rule below is for char.
    if (type != lm_nc::kChar || length <= 0) return number_result(ci, length);
    // A char attribute counts the characters of the text that nc_attget
    // gives (its UTF-8 bytes are fewer characters), then the terminating
    // zero and whatever follows it, as they are stored.
    std::vector<char> raw(size_t(length) + 1, 0);
    if (lm_nc::ncattget(id, var, name, raw.data()) == -1) return number_result(ci, -1);
    // Example: "Ä" stored as UTF-8 with its zero is 3 bytes. text is 2, chars is 1, and the answer
    // is 1 + (3 - 2) = 2. strnlen stops at length, so a text stored without a zero is measured
    // too.
    const size_t text = strnlen(raw.data(), size_t(length));
    const size_t chars = lm_nc::ncchar_from_file(raw.data(), size_t(length)).size();
    return number_result(ci, double(chars + (size_t(length) - text)));
  });
}

NCDF_EXPORT Datum* nc_attget_(Datum* a, CallInfo* ci) {
  return id_var_name_call(a, ci, [ci](int id, int var, const char* name) -> Datum* {
    int type = 0, length = 0;
    int rc = lm_nc::ncattinq(id, var, name, &type, &length);
    if (rc == -1 || length < 0) return number_result(ci, -1);
    // Bytes per element, indexed by type number from byte to double; entry 0 fills the gap. The
    // range test before its use keeps the index inside the table.
    static const int kSize[] = {0, 1, 1, 2, 4, 4, 8};
    // Texts and the wider number types are handled first because both lie above kDouble and would
    // otherwise end at the range test with rc.
    if (type == lm_nc::kString) {  // netCDF-4 texts (non-ASCII ones are stored so)
      char* text = lm_nc::ncattget_text(id, var, name);
      if (!text) return number_result(ci, -1);
      Datum* r = text_result(ci, text);
      x_free(text);
      return r;
    }
    if (type > lm_nc::kDouble && type < lm_nc::kString) {  // unsigned and 64-bit numbers
      Datum* r = new_real_matrix(1, length);
      if (!r) return fail(ci, QL_E_NOMEM);
      // The values arrive as doubles, so 64-bit integers beyond 2^53 can lose their last digits.
      if (lm_nc::ncattget_double(id, var, name, r[1].u.m.re + 1) == -1) {
        // The matrix data goes before r, since r[1], which points to it, lives inside the block r.
        vn_FreeMatrix(&r[1]);
        x_free(r);
        return number_result(ci, -1);
      }
      return r;
    }
    if (type < lm_nc::kByte || type > lm_nc::kDouble) return number_result(ci, rc);
    // One byte more than the data: 3 shorts give 3 * 2 + 1 = 7. An attribute of length 0 thus
    // still has a real buffer to read into.
    std::vector<unsigned char> raw(size_t(length) * kSize[type] + 1, 0);
    if (lm_nc::ncattget(id, var, name, raw.data()) == -1) return number_result(ci, -1);
    if (type == lm_nc::kChar) {
      // Files from Windows hold Windows-1252 bytes, other writers UTF-8.
      return text_result(ci, lm_nc::ncchar_from_file(reinterpret_cast<const char*>(raw.data()), size_t(length)).c_str());
    }
    Datum* r = new_real_matrix(1, length);
    if (!r) return fail(ci, QL_E_NOMEM);
    double* out = r[1].u.m.re + 1;
    for (int k = 0; k < length; ++k) {
      // Elements lie packed in raw, so k = 2 of a short attribute starts at byte 4. memcpy lifts
      // each value out without reading the byte buffer through another type.
      const unsigned char* p = raw.data() + size_t(k) * kSize[type];
      switch (type) {
        case lm_nc::kByte: out[k] = p[0]; break;  // unsigned, 0 to 255
        case lm_nc::kShort: { short v; std::memcpy(&v, p, 2); out[k] = v; break; }
        case lm_nc::kLong: { int v; std::memcpy(&v, p, 4); out[k] = v; break; }
        case lm_nc::kFloat: { float v; std::memcpy(&v, p, 4); out[k] = v; break; }
        default: { double v; std::memcpy(&v, p, 8); out[k] = v; break; }
      }
    }
    return r;
  });
}

NCDF_EXPORT Datum* nc_attname_(Datum* a, CallInfo* ci) {
  int id = 0, var = 0, n = 0;
  if (!count_is(ci, {3}) || !number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &var) ||
      !number_arg(a, 3, ci, &n))
    return nullptr;
  char name[lm_nc::kNameSize] = "";
  if (lm_nc::ncattname(id, var, n, name) == -1) name[0] = '\0';
  // The lookup given to name_found_again takes a file and a name, so the variable id is captured.
  // ncattnum must give n back, or the answer is "".
  return name_found_again(ci, "nc_attname", id, n, name,
                          [var](int file, const char* s) { return lm_nc::ncattnum(file, var, s); });
}

NCDF_EXPORT Datum* nc_attrename_(Datum* a, CallInfo* ci) {
  int id = 0, var = 0;
  const char *name = nullptr, *new_name = nullptr;
  if (!count_is(ci, {4}) || !number_arg(a, 1, ci, &id) || !number_arg(a, 2, ci, &var) ||
      !text_arg(a, 3, ci, &name) || !text_arg(a, 4, ci, &new_name))
    return nullptr;
  // Both names have to hold text, and the new one goes to the library as given.
  if (no_text(name) || no_text(new_name)) return number_result(ci, -1);
  return number_result(ci, lm_nc::ncattrename(id, var, name, new_name));
}

NCDF_EXPORT Datum* nc_attdelete_(Datum* a, CallInfo* ci) {
  return id_var_name_call(a, ci, [ci](int id, int var, const char* name) {
    return number_result(ci, lm_nc::ncattdel(id, var, name));
  });
}
