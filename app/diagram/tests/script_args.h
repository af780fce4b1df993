// Arguments of a script object's set or get as the interpreter hands them:
// each a real row or a one-element string, in Datum slots from 1 on, freed
// with the call.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "lm_sl/ql_value.h"

namespace script_args {

// One argument: a real row or a one-element string.
struct Value {
  bool text = false;
  std::vector<double> v;
  std::string s;
  Value(std::initializer_list<double> x) : v(x) {}
  Value(const char* t) : text(true), s(t) {}
};

struct Args {
  std::vector<Datum> d;
  explicit Args(const std::vector<Value>& values) : d(values.size() + 1) {
    for (size_t k = 0; k < values.size(); ++k) {
      Datum& a = d[k + 1];
      if (values[k].text) {
        a.type = DT_STRING_MATRIX;
        vn_AllocStringMatrix(&a.u.m, 1, 1);
        a.u.m.str[1] = ql_StrDup(values[k].s.c_str());
      } else {
        a.type = DT_REAL_MATRIX;
        vn_AllocRealMatrix(&a.u.m, 1, int(values[k].v.size()));
        for (size_t i = 0; i < values[k].v.size(); ++i) a.u.m.re[i + 1] = values[k].v[i];
      }
    }
  }
  ~Args() {
    for (size_t k = 1; k < d.size(); ++k) vn_FreeMatrix(&d[k]);
  }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  int n() const { return int(d.size()) - 1; }
};

}  // namespace script_args
