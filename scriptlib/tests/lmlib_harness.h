// Calls lm_lib's script functions directly, as the interpreter does, and
// checks after every call that the arguments are exactly as they were.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lm_sl/ql_value.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace lmtest {

class Args {
 public:
  Args() : d_(1) {}
  Args(const Args&) = delete;
  ~Args() {
    for (size_t k = 1; k < d_.size(); ++k) vn_FreeMatrix(&d_[k]);
  }
  Args& num(double v) { return real(1, 1, {v}); }
  Args& real(int rows, int cols, std::vector<double> v) {
    Datum d{};
    d.type = DT_REAL_MATRIX;
    vn_AllocRealMatrix(&d.u.m, rows, cols);
    for (int k = 1; k <= rows * cols; ++k) d.u.m.re[k] = k <= int(v.size()) ? v[size_t(k - 1)] : 0;
    d_.push_back(d);
    return *this;
  }
  Args& text(const char* s) { return strs(1, 1, {s}); }
  // Elements given as null stay null.
  Args& strs(int rows, int cols, std::vector<const char*> v) {
    Datum d{};
    d.type = DT_STRING_MATRIX;
    vn_AllocStringMatrix(&d.u.m, rows, cols);
    for (int k = 1; k <= rows * cols && k <= int(v.size()); ++k)
      d.u.m.str[k] = v[size_t(k - 1)] ? x_str_dup(v[size_t(k - 1)]) : nullptr;
    d_.push_back(d);
    return *this;
  }
  Args& complex(int rows, int cols) {
    Datum d{};
    d.type = DT_COMPLEX_MATRIX;
    vn_AllocComplexMatrix(&d.u.m, rows, cols);
    for (int k = 1; k <= rows * cols; ++k) d.u.m.cx[k] = {double(k), -double(k)};
    d_.push_back(d);
    return *this;
  }
  int count() const { return int(d_.size()) - 1; }
  Datum* data() { return d_.data(); }
  const Datum& operator[](int k) const { return d_[size_t(k)]; }

 private:
  std::vector<Datum> d_;
};

// A deep picture of an argument: type, shape, storage address and elements.
struct Snapshot {
  int type = 0;
  int rows = 0, cols = 0, count = 0;
  const void* storage = nullptr;
  std::vector<std::string> elems;
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot snap(const Datum& d) {
  Snapshot s;
  s.type = d.type;
  s.rows = d.u.m.rows;
  s.cols = d.u.m.cols;
  s.count = d.u.m.count;
  s.storage = d.u.m.elems;
  if (d.type != DT_STRING_MATRIX) {
    // All element bytes at once: large matrices stay cheap to compare.
    size_t w = d.type == DT_COMPLEX_MATRIX ? 16 : 8;
    if (d.u.m.count > 0)
      s.elems.emplace_back(static_cast<const char*>(d.u.m.elems) + w, w * size_t(d.u.m.count));
    return s;
  }
  for (int k = 1; k <= d.u.m.count; ++k)
    s.elems.push_back(d.u.m.str[k] ? "s:" + std::string(d.u.m.str[k]) : "null");
  return s;
}

// The outcome of one call; frees the result record.
struct Result {
  Datum* r = nullptr;
  int32_t error = 0;
  Result() = default;
  Result(const Result&) = delete;
  Result(Result&& o) noexcept : r(o.r), error(o.error) { o.r = nullptr; }
  ~Result() {
    if (!r) return;
    vn_FreeMatrix(&r[1]);
    x_free(r);
  }
  uint32_t code() const { return uint32_t(error); }
  const Datum& v() const { return r[1]; }
  double num(int k = 1) const {
    if (r[1].type == DT_REAL_SCALAR) return r[1].u.num;
    return r[1].u.m.re[k];
  }
  std::optional<std::string> str(int k = 1) const {
    if (r[1].type != DT_STRING_MATRIX || !r[1].u.m.str[k]) return std::nullopt;
    return std::string(r[1].u.m.str[k]);
  }
};

using Fn = Datum* (*)(Datum*, CallInfo*);

inline Result call(Fn fn, Args& a, ScriptContext* ctx = nullptr) {
  std::vector<Snapshot> before;
  for (int k = 1; k <= a.count(); ++k) before.push_back(snap(a[k]));
  CallInfo ci{0, a.count(), 1, ctx};
  Result res;
  res.r = fn(a.data(), &ci);
  res.error = ci.error;
  for (int k = 1; k <= a.count(); ++k) EXPECT_TRUE(snap(a[k]) == before[size_t(k - 1)]) << "argument " << k << " changed";
  // Exactly one of a result and an error code.
  EXPECT_NE(res.r == nullptr, ci.error == 0) << "result and error code disagree";
  return res;
}

}  // namespace lmtest
