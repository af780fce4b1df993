// The format engine: flags, widths and precisions as in printf, "*" taking
// its number from the argument behind the value, every column of a row
// printed by one conversion, the format repeated per row.
#include "lm_lib/lib_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib_args.h"
#include "lib_text.h"

namespace lmlib {
namespace {

// Turns a printf-like format and an array of matrices into text. format_values clears the output
// and starts Engine::Run, which checks the arguments and calls Row once per matrix row. Row copies
// literal text and parses each conversion into a Spec; Convert then fetches the value and any star
// numbers and prints the columns through String or Number. Everything printed passes Append or
// Fill, which keep the output within the limit. The first error code ends the run, and the text
// made up to then stays in the output.
constexpr size_t kMaxNumber = 399;  // a converted number stays below 400 characters
// Caps the zero padding that an integer precision can ask for.
constexpr int kMaxIntPrecision = 400;

// One parsed conversion. Convert replaces star widths and precisions with their numbers before any
// column is printed.
struct Spec {
  bool left = false, plus = false, blank = false, alt = false, zero = false;
  // has_prec tells a precision of 0 from none: 3.7 prints as "4" with "%.f" and as "3.700000" with
  // "%f".
  bool width_star = false, prec_star = false, has_prec = false;
  int64_t width = 0;  // may exceed int: then the text is too long anyway
  int64_t prec = 0;
  char conv = 0;
};

class Engine {
 public:
  Engine(const Datum* values, int n, std::string* out, size_t limit)
      : values_(values), n_(n), out_(out), limit_(limit) {}

  uint32_t Run(const char* fmt) {
    // Without arguments the format is printed once; a first matrix of no rows prints nothing.
    int64_t rows = 1;
    for (int k = 0; k < n_; ++k) {
      int t = values_[k].type;
      // Complex matrices pass here, but a conversion or star that reaches one fails.
      if (t != DT_REAL_MATRIX && t != DT_STRING_MATRIX && t != DT_COMPLEX_MATRIX) return QL_E_ERROR;
      if (k == 0) rows = values_[k].u.m.rows;
      else if (values_[k].u.m.rows != rows) return QL_E_ERROR;
    }
    if (!fmt) return 0;
    for (row_ = 1; row_ <= rows; ++row_) {
      // Each row starts again at the first argument.
      next_ = 0;
      if (uint32_t e = Row(fmt)) return e;
    }
    return 0;
  }

 private:
  uint32_t Append(std::string_view s) {
    if (out_->size() + s.size() > limit_) return QL_E_NOMEM;
    out_->append(s);
    return 0;
  }
  uint32_t Fill(char c, int64_t n) {
    if (n <= 0) return 0;
    // Tested before appending, so a huge width fails without allocating its padding.
    if (out_->size() + uint64_t(n) > limit_) return QL_E_NOMEM;
    out_->append(size_t(n), c);
    return 0;
  }

  // Pads prefix + body to the width by the fill rules.
  uint32_t Emit(const Spec& s, std::string_view prefix, std::string_view body, bool allow_zero = true) {
    // For "-" and "42" in width 6 the padding is 3: "-42   " when left, "-00042" with zeros, "
    // -42" otherwise. Text wider than the width is never cut.
    int64_t pad = s.width - int64_t(prefix.size() + body.size());
    if (pad <= 0) {
      if (uint32_t e = Append(prefix)) return e;
      return Append(body);
    }
    // Tested first, so "-" overrides "0".
    if (s.left) {
      if (uint32_t e = Append(prefix)) return e;
      if (uint32_t e = Append(body)) return e;
      return Fill(' ', pad);
    }
    if (s.zero && allow_zero) {
      if (uint32_t e = Append(prefix)) return e;
      if (uint32_t e = Fill('0', pad)) return e;
      return Append(body);
    }
    if (uint32_t e = Fill(' ', pad)) return e;
    if (uint32_t e = Append(prefix)) return e;
    return Append(body);
  }

  const Datum* Next() { return next_ < n_ ? &values_[next_++] : nullptr; }

  // The number behind a "*": the first element of a real matrix.
  bool Star(int64_t* v) {
    const Datum* d = Next();
    if (!d || d->type != DT_REAL_MATRIX || d->u.m.count < 1) return false;
    *v = to_int(d->u.m.re[1]);
    return true;
  }

  uint32_t Row(const char* fmt) {
    for (const char* p = fmt; *p;) {
      if (*p != '%') {
        const char* q = std::strchr(p, '%');
        size_t len = q ? size_t(q - p) : std::strlen(p);
        if (uint32_t e = Append(std::string_view(p, len))) return e;
        p += len;
        continue;
      }
      ++p;
      Spec s;
      for (;; ++p) {
        if (*p == ' ') s.blank = true;
        else if (*p == '#') s.alt = true;
        else if (*p == '+') s.plus = true;
        else if (*p == '-') s.left = true;
        else break;
      }
      if (*p == '*') {
        s.width_star = true;
        ++p;
      } else {
        // The zero is not skipped: it is also read as the first digit of the width, so "%05d"
        // gives width 5.
        if (*p == '0') s.zero = true;
        // Checking after every digit keeps the 64-bit number from overflowing.
        for (; *p >= '0' && *p <= '9'; ++p)
          if ((s.width = s.width * 10 + (*p - '0')) > INT32_MAX) return QL_E_NOMEM;
      }
      if (*p == '.') {
        s.has_prec = true;
        ++p;
        if (*p == '*') {
          s.prec_star = true;
          ++p;
        } else {
          for (; *p >= '0' && *p <= '9'; ++p)
            if ((s.prec = s.prec * 10 + (*p - '0')) > INT32_MAX) s.prec = INT32_MAX;
        }
      }
      // One length letter is accepted and ignored; in "%lld" the second l would be the conversion,
      // which Convert refuses.
      if (*p == 'l' || *p == 'L') ++p;
      s.conv = *p;
      // A format ending inside a conversion leaves p on the terminator, so the loop cannot run
      // past it.
      if (*p) ++p;
      if (uint32_t e = Convert(s)) return e;
    }
    return 0;
  }

  uint32_t Convert(Spec& s) {
    const Datum* value = nullptr;
    if (s.conv != '%') {
      // The separate test for 0 is needed because strchr also finds the terminator of its string.
      if (!std::strchr("diuoxXpfeEgGcs", s.conv) || !s.conv) return QL_E_ERROR;
      // The value is taken before the stars: "%*.*f" reads value, width, precision.
      value = Next();
      if (!value) return QL_E_ERROR;
    }
    if (s.width_star) {
      if (!Star(&s.width)) return QL_E_ERROR;
      // A star width of -8 means left-aligned in 8.
      if (s.width < 0) {
        s.left = true;
        s.width = -s.width;
      }
    }
    if (s.prec_star) {
      if (!Star(&s.prec)) return QL_E_ERROR;
      // A negative star precision counts as none, so a float falls back to 6 digits.
      if (s.prec < 0) s.has_prec = false;
    }
    if (s.width > INT32_MAX) return QL_E_NOMEM;
    if (s.conv == '%') return Emit(s, "", "%");
    bool is_str = s.conv == 's';
    if (value->type != (is_str ? DT_STRING_MATRIX : DT_REAL_MATRIX)) return QL_E_ERROR;
    const MatrixDesc& m = value->u.m;
    for (int32_t c = 1; c <= m.cols; ++c) {
      // Elements lie column by column from index 1: row 2 of a 2 x 3 matrix is at 2, 4 and 6.
      int64_t k = row_ + int64_t(c - 1) * m.rows;
      uint32_t e = is_str ? String(s, m.str[k]) : Number(s, m.re[k]);
      if (e) return e;
    }
    return 0;
  }

  uint32_t String(const Spec& s, const char* text) {
    std::string_view body = text ? std::string_view(text) : std::string_view();
    // Precision counts bytes, not characters. A null text prints as an empty one, padded to the
    // width.
    if (s.has_prec && int64_t(body.size()) > s.prec) body = body.substr(0, size_t(s.prec < 0 ? 0 : s.prec));
    return Emit(s, "", body);
  }

  static const char* SignPrefix(const Spec& s, bool negative) {
    if (negative) return "-";
    if (s.plus) return "+";
    if (s.blank) return " ";
    return "";
  }

  uint32_t Number(const Spec& s, double v) {
    switch (s.conv) {
      case 'd': case 'i': {
        auto i = int32_t(low32(v));
        // Negating as unsigned also handles the smallest int32_t, whose magnitude 2147483648 does
        // not fit the signed type.
        uint32_t mag = i < 0 ? uint32_t(0) - uint32_t(i) : uint32_t(i);
        return Emit(s, SignPrefix(s, i < 0), Digits(s, mag, 10, false));
      }
      case 'u': case 'o': case 'x': case 'X': case 'p': {
        uint32_t u = low32(v);
        int base = s.conv == 'u' ? 10 : s.conv == 'o' ? 8 : 16;
        const char* prefix = "";
        // The prefix stays apart from the digits so that zeros go between them: 255 with "%#06x"
        // gives "0x00ff".
        if (s.alt && base == 16 && u != 0) prefix = s.conv == 'X' ? "0X" : "0x";
        return Emit(s, prefix, Digits(s, u, base, s.conv == 'X'));
      }
      case 'c': {
        if (s.has_prec && s.prec <= 0) return Emit(s, "", "");
        char ch = char(low32(v) & 0xFF);
        // Code 0 gives an empty body, so no zero byte enters the text.
        return Emit(s, "", ch ? std::string_view(&ch, 1) : std::string_view());
      }
      default: return Float(s, v);
    }
  }

  static std::string Digits(const Spec& s, uint32_t u, int base, bool upper) {
    const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string t;
    // Runs at least once, so that 0 gives "0".
    do {
      t.insert(t.begin(), d[u % unsigned(base)]);
      u /= unsigned(base);
    } while (u);
    if (s.has_prec) {
      int64_t p = s.prec > kMaxIntPrecision ? kMaxIntPrecision : s.prec;
      if (int64_t(t.size()) < p) t.insert(0, size_t(p - int64_t(t.size())), '0');
    }
    return t;
  }

  uint32_t Float(const Spec& s, double v) {
    // Negative zero and NaN get no minus sign.
    bool neg = std::signbit(v) && !std::isnan(v) && v != 0;
    if (!std::isfinite(v)) {
      const char* t = std::isnan(v) ? "nan" : "inf";
      // Never filled with zeros, whatever the flags.
      return Emit(s, SignPrefix(s, neg), t, false);
    }
    // Rounded digits of the C library; precisions beyond what a 400
    // character number can show are cut before formatting.
    int prec = s.has_prec ? int(s.prec > 400 ? 400 : s.prec) : 6;
    char fmt[8] = "%";
    size_t f = 1;
    if (s.alt) fmt[f++] = '#';
    fmt[f++] = '.';
    fmt[f++] = '*';
    fmt[f++] = s.conv;
    fmt[f] = 0;
    // Large enough for the longest case: 309 digits, a point and 400 decimals.
    char buf[800];
    // The point is always ".", whatever LC_NUMERIC the host has set.
    locale_t old = uselocale(c_locale());
    // Only the magnitude is formatted; Emit adds the sign, so zero padding falls behind it.
    int len = std::snprintf(buf, sizeof buf, fmt, prec, std::fabs(v));
    // Restored before the error test, so that both ways out leave the thread's locale as it was.
    uselocale(old);
    if (len < 0) return QL_E_ERROR;
    std::string body(buf, size_t(len) < sizeof buf ? size_t(len) : sizeof buf - 1);
    if (body.size() > kMaxNumber) body.resize(kMaxNumber);
    return Emit(s, SignPrefix(s, neg), body);
  }

  const Datum* values_;
  int n_;
  std::string* out_;
  size_t limit_;
  int64_t row_ = 1;
  int next_ = 0;
};

}  // namespace

// values counts from 0 here, unlike the elements inside each matrix. The limit covers the text of
// all rows together.
uint32_t format_values(const char* format, const Datum* values, int n, std::string* out, size_t limit) {
  out->clear();
  return Engine(values, n, out, limit).Run(format);
}

}  // namespace lmlib
