// The argument rules and result builders of the Application object.
#include "app_object_args.h"

#include <cmath>
#include <cstring>

#include "lm_sl/ql_extension.h"
#include "xlib/x_crossing.h"

namespace appobj {

namespace {

// Checks script arguments against a string of letters, reads values out of them and builds the
// results handed back. Arguments and matrix elements count from 1, while the C++ vectors count
// from 0. The readers do not check types, so a check_args or check_some that succeeded has to come
// first. Failures leave an error code in the ObjStatus and return false or null.
bool check_one(char c, const Datum& d, ObjStatus* st) {
  bool number = c == 'n' || c == 'N' || c == 'V', text = c == 't' || c == 'T' || c == 'L';
  // The interpreter keeps a lone number as a real scalar: it is a real
  // matrix of one element to this object.
  if (number && d.type == DT_REAL_SCALAR) return true;
  // A letter that is neither of the number nor of the text group asks for a function reference.
  int32_t type = number ? DT_REAL_MATRIX : text ? DT_STRING_MATRIX : DT_FUNCTION_REF;
  if (d.type != type) {
    st->error = QL_E_ARGTYPE;
    return false;
  }
  // The lower-case letters want exactly one element and N and T at least one, while V and L also
  // take an empty matrix.
  if ((c == 'n' || c == 't') && d.u.m.count != 1) {
    st->error = QL_E_ARGFORMAT;
    return false;
  }
  if ((c == 'N' || c == 'T') && d.u.m.count < 1) {
    st->error = QL_E_ARGFORMAT;
    return false;
  }
  return true;
}

}  // namespace

bool check_args(const char* letters, Datum* a, ObjStatus* st) {
  if (std::strcmp(letters, "*") == 0) return true;
  // One letter stands for one argument, so "nT" demands exactly two.
  int want = int(std::strlen(letters));
  if (st->nargs != want) {
    st->error = QL_E_NARGS;
    return false;
  }
  for (int k = 1; k <= want; ++k)
    if (!check_one(letters[k - 1], a[k], st)) return false;
  return true;
}

bool check_some(const char* letters, Datum* a, ObjStatus* st) {
  // With letters "ntn" and two arguments only "nt" is checked. Missing arguments are no error, and
  // those beyond the letters stay unchecked.
  int n = std::min(st->nargs, int(std::strlen(letters)));
  for (int k = 1; k <= n; ++k)
    if (!check_one(letters[k - 1], a[k], st)) return false;
  return true;
}

double num_of(const Datum& d) {
  if (d.type == DT_REAL_SCALAR) return d.u.num;
  // An empty matrix reads as 0.
  return d.u.m.count >= 1 ? d.u.m.re[1] : 0;
}

int int_of(const Datum& d) {
  double x = num_of(d);
  // The negated comparison also catches NaN, and values beyond the int range give 0 instead of an
  // undefined conversion. -3.7 becomes -3.
  if (!(std::fabs(x) < 2147483648.0)) return 0;
  return int(std::trunc(x));
}

const char* text_of(const Datum& d) { return d.u.m.count >= 1 ? d.u.m.str[1] : nullptr; }

std::optional<std::string> file_name_of(const char* function, const char* text) {
  if (!text) return std::nullopt;
  const auto name = xtext::name_for(function, xtext::ScriptText::of_bytes(text));
  if (!name) return std::nullopt;
  return name->utf8();
}

// The pointers still belong to the argument, so the list must not outlive it.
std::vector<const char*> list_of(const Datum& d) {
  std::vector<const char*> out;
  for (int k = 1; k <= d.u.m.count; ++k) out.push_back(d.u.m.str[k]);
  return out;
}

int count_of(const Datum& d) { return d.type == DT_REAL_SCALAR ? 1 : d.u.m.count; }

// A scalar ignores k. For a matrix the caller keeps k within 1 to count_of.
double elem_of(const Datum& d, int k) { return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[k]; }

Datum* number(double x, ObjStatus* st) {
  Datum* r = ql_number(x);
  if (!r) st->error = QL_E_NOMEM;
  return r;
}

Datum* text(const std::string& s, ObjStatus* st) {
  Datum* r = CreateString(s.c_str());
  if (!r) st->error = QL_E_NOMEM;
  return r;
}

Datum* text_list(int rows, int cols, const std::vector<std::string>& texts, ObjStatus* st) {
  Datum* r = CreateStringMatrix(rows, cols);
  if (!r) {
    st->error = QL_E_NOMEM;
    return nullptr;
  }
  // The matrix sits in r[1]. The loop stops at the shorter of the two sizes, and the elements get
  // their own copies of the texts.
  for (int k = 1; k <= rows * cols && size_t(k) <= texts.size(); ++k) r[1].u.m.str[k] = ql_StrDup(texts[size_t(k) - 1].c_str());
  return r;
}

Datum* real_matrix(int rows, int cols, const std::vector<double>& values, ObjStatus* st) {
  Datum* r = CreateRealMatrix(rows, cols);
  if (!r) {
    st->error = QL_E_NOMEM;
    return nullptr;
  }
  // Places without a value are filled with 0, and surplus values are dropped.
  for (int k = 1; k <= rows * cols; ++k) r[1].u.m.re[k] = size_t(k) <= values.size() ? values[size_t(k) - 1] : 0;
  return r;
}

}  // namespace appobj
