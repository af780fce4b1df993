// Import of dBASE-style records into netCDF variables. Records are read
// one at a time and written in batches: each variable gets one hyperslab
// per run of valid records, so a million records cost a few hundred library
// calls instead of ten million. Before a batch is written, the first record
// that cannot be written (a variable of the wrong shape, an index beyond a
// fixed dimension) is found, and only the records before it are written, so
// a failure leaves exactly the earlier records. Should the library still
// refuse a batch, it is written again record by record up to the refusal.
#include "ncdf/ncdf_xbase.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "nc/lm_nc.h"
#include "xlib/x_le.h"
#include "xlib/x_utf8.h"

namespace ncdf {
namespace {

constexpr const char* kMissingName = "missing_value";
constexpr size_t kBatch = 4096;

template <class T>
constexpr int type_code() {
  return sizeof(T) == 4 ? lm_nc::kFloat : lm_nc::kDouble;
}

// The rule of GetFloatMissingValue and GetDoubleMissingValue for T.
template <class T>
T missing_value(int id, int var, const XBaseHooks* hooks) {
  const int t_code = type_code<T>();
  const int u_code = t_code == lm_nc::kFloat ? lm_nc::kDouble : lm_nc::kFloat;
  int type = 0, length = 0;
  T value{};
  bool var_has = lm_nc::ncattinq(id, var, kMissingName, &type, &length) != -1;
  if (var_has && type == t_code && length == 1 && lm_nc::ncattget(id, var, kMissingName, &value) != -1)
    return value;
  int gtype = 0, glength = 0;
  bool global_has = var == lm_nc::kGlobal ? var_has
                                          : lm_nc::ncattinq(id, lm_nc::kGlobal, kMissingName, &gtype, &glength) != -1;
  if (var != lm_nc::kGlobal && !var_has && global_has && gtype == t_code && glength == 1 &&
      lm_nc::ncattget(id, lm_nc::kGlobal, kMissingName, &value) != -1)
    return value;

  // None fits: write one, on the variable or for the whole file.
  value = t_code == lm_nc::kFloat ? T(FLT_MAX) : T(DBL_MAX);
  int target = var;
  if (var == lm_nc::kGlobal) {
    target = lm_nc::kGlobal;
  } else if (!var_has && global_has) {
    target = var;  // the file's own is of another type or length
  } else {
    int nvars = 0;
    if (lm_nc::ncinquire(id, nullptr, &nvars, nullptr, nullptr) == -1) {
      target = lm_nc::kGlobal;
    } else {
      bool all_without_u = true;
      for (int v = 0; v < nvars && all_without_u; ++v) {
        int vt = 0;
        if (lm_nc::ncvarinq(id, v, nullptr, &vt, nullptr, nullptr, nullptr) == -1 || vt == u_code)
          all_without_u = false;
      }
      target = all_without_u ? lm_nc::kGlobal : var;
    }
  }
  if (hooks && hooks->busy) hooks->busy(true);
  lm_nc::ncredef(id);
  lm_nc::ncattput(id, target, kMissingName, t_code, 1, &value);
  lm_nc::ncendef(id);
  if (hooks && hooks->busy) hooks->busy(false);
  return value;
}

// Decimal digits of a date part, leading blanks allowed; -1 for anything else.
int date_part(const char* s, size_t n) {
  size_t k = 0;
  while (k < n && s[k] == ' ') ++k;
  if (k == n) return -1;
  int v = 0;
  for (; k < n; ++k) {
    if (s[k] < '0' || s[k] > '9') return -1;
    v = v * 10 + (s[k] - '0');
  }
  return v;
}

locale_t c_locale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

// How one field is written.
enum class Kind { kUnused, kChar, kNumber, kDate, kBinary };

// Binary fields of Visual FoxPro, little-endian, as doubles:
//   'I' int32 (4 bytes); 'B' IEEE double (8); 'Y' currency, int64 in units
//   of 1/10000 (8); 'T' date and time: int32 Julian day number, int32
//   milliseconds since midnight (8), as days since 30 December 1899 with
//   the time as fraction; a day number of 0 is a blank date and time.
int binary_length(char type) {
  switch (type) {
    case 'I': return 4;
    case 'B': case 'Y': case 'T': return 8;
    default: return 0;
  }
}

bool binary_value(char type, const unsigned char* p, double* value) {
  switch (type) {
    case 'I': *value = double(int32_t(x_le32(p))); return true;
    case 'B': *value = x_le_f64(p); return true;
    case 'Y': *value = double(int64_t(x_le64(p))) / 10000; return true;
    default: {  // 'T'
      int64_t day = int32_t(x_le32(p)), ms = int32_t(x_le32(p + 4));
      if (day == 0) return false;
      constexpr int64_t kJulianDay18991230 = 2415019;
      *value = double(day - kJulianDay18991230) + double(ms) / 86400000.0;
      return true;
    }
  }
}

struct Field {
  int length = 0;
  Kind kind = Kind::kUnused;
  int var = -1;
  int var_type = 0;
  char binary_type = 0;         // kBinary: 'I', 'B', 'Y' or 'T'
  bool writable = false;        // the variable has the shape the kind needs
  long limit = 0;               // records the variable can hold
  bool double_missing_known = false;
  double double_missing = 0;
  std::vector<char> chars;      // kChar: kBatch x length bytes
  std::vector<double> numbers;  // kNumber, kDate: kBatch values
  std::vector<char> to1252;     // kChar of another code page: the byte for each byte
};

// The Windows-1252 byte of every byte of a single-byte code page; empty
// for Windows-1252 itself, for code pages of several bytes a character and
// for code pages iconv does not know (the bytes are then kept).
std::vector<char> cp1252_table(int codepage) {
  if (codepage <= 0 || codepage == 1252) return {};
  std::string from = "CP" + std::to_string(codepage);
  iconv_t cd = iconv_open("UTF-32LE", from.c_str());
  if (cd == iconv_t(-1)) return {};
  std::vector<char> table(256);
  for (int b = 0; b < 256; ++b) {
    char in = char(b);
    unsigned char out[4] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    int mapped = -1;
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) && errno == EINVAL) {
      iconv_close(cd);  // a lead byte: the code page is not single-byte
      return {};
    }
    if (il == 0 && ol == 0)
      mapped = x_unicode_to_cp1252(uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 |
                                   uint32_t(out[3]) << 24);
    table[size_t(b)] = mapped < 0 ? '?' : char(mapped);
  }
  iconv_close(cd);
  return table;
}

class Importer {
 public:
  Importer(int id, const XBaseHooks& hooks, float float_missing)
      : id_(id), hooks_(hooks), float_missing_(float_missing) {}

  bool setup(const std::vector<int>& lengths, const std::vector<const char*>& types);
  int run(std::FILE* stream, long records);

 private:
  bool convert(Field& f, const char* text, size_t row);
  long dim_length(int dim) const;
  long record_limit(int dim) const;
  size_t first_unwritable(size_t rows) const;
  bool flush(size_t rows);
  bool write_runs(size_t rows);
  bool write_record(size_t row);
  bool write_field(Field& f, long index, size_t from, size_t count);

  int id_;
  const XBaseHooks& hooks_;
  float float_missing_;
  std::vector<Field> fields_;
  int marker_ = -1;
  bool marker_ok_ = false;
  long marker_limit_ = 0;
  size_t record_bytes_ = 0;
  long first_index_ = 0;  // record index of row 0 of the batch
  std::vector<unsigned char> deleted_;
};

bool Importer::setup(const std::vector<int>& lengths, const std::vector<const char*>& types) {
  if (lengths.size() != types.size() || lengths.size() > size_t(kXBaseMaxFields)) return false;
  marker_ = lm_nc::ncvarid(id_, kXBaseMarkerName);
  if (marker_ != -1) {
    int type = 0, ndims = 0, dims[lm_nc::kMaxVarDims];
    marker_ok_ = lm_nc::ncvarinq(id_, marker_, nullptr, &type, &ndims, dims, nullptr) != -1 &&
                 type == lm_nc::kByte && ndims == 1;
    if (marker_ok_) marker_limit_ = record_limit(dims[0]);
  }
  fields_.resize(lengths.size());
  for (size_t k = 0; k < lengths.size(); ++k) {
    Field& f = fields_[k];
    if (lengths[k] < 1 || lengths[k] > kXBaseMaxFieldLength || !types[k]) return false;
    f.length = lengths[k];
    f.var = int(k);
    int ndims = 0, dims[lm_nc::kMaxVarDims];
    if (lm_nc::ncvarinq(id_, f.var, nullptr, &f.var_type, &ndims, dims, nullptr) == -1) return false;
    f.limit = ndims > 0 ? record_limit(dims[0]) : 0;
    record_bytes_ += size_t(f.length);
    // A field stored in the marker variable still takes its bytes, but
    // writes nothing, so that the marks and the later fields stay right.
    if (f.var == marker_) continue;
    bool numeric_var = f.var_type == lm_nc::kFloat || f.var_type == lm_nc::kDouble;
    switch (types[k][0]) {
      case 'C':
        f.kind = Kind::kChar;
        f.writable = f.var_type == lm_nc::kChar && ndims == 2 && dim_length(dims[1]) >= f.length;
        f.chars.resize(kBatch * size_t(f.length));
        if (types[k][1] >= '1' && types[k][1] <= '9') f.to1252 = cp1252_table(std::atoi(types[k] + 1));
        break;
      case 'D':
      case 'N':
        if (!numeric_var) break;  // numbers of other variable types are skipped
        f.kind = types[k][0] == 'D' ? Kind::kDate : Kind::kNumber;
        f.writable = ndims == 1;
        f.numbers.resize(kBatch);
        break;
      case 'I':
      case 'B':
      case 'Y':
      case 'T':
        if (!numeric_var || f.length != binary_length(types[k][0])) break;
        f.kind = Kind::kBinary;
        f.binary_type = types[k][0];
        f.writable = ndims == 1;
        f.numbers.resize(kBatch);
        break;
      default: break;
    }
  }
  deleted_.resize(kBatch);
  return true;
}

long Importer::dim_length(int dim) const {
  long length = 0;
  return lm_nc::ncdiminq(id_, dim, nullptr, &length) == -1 ? 0 : length;
}

// How many records a variable whose first dimension is `dim` can take.
long Importer::record_limit(int dim) const {
  int recdim = -1;
  lm_nc::ncinquire(id_, nullptr, nullptr, nullptr, &recdim);
  return dim == recdim ? LONG_MAX : dim_length(dim);
}

// The first row of the batch that cannot be written, or `rows`.
size_t Importer::first_unwritable(size_t rows) const {
  for (size_t r = 0; r < rows; ++r) {
    long index = first_index_ + long(r);
    if (marker_ != -1 && (!marker_ok_ || index >= marker_limit_)) return r;
    if (deleted_[r]) continue;
    for (const Field& f : fields_)
      if (f.kind != Kind::kUnused && (!f.writable || index >= f.limit)) return r;
  }
  return rows;
}

// A number at the start of a field as C-locale strtod reads it; false when
// nothing can be read. The common decimal forms go through from_chars; the
// rest (hexadecimal, out of range, no digits) through strtod_l itself.
bool parse_number(const char* p, size_t n, double* value) {
  const char* end = p + n;
  const char* s = p;
  while (s < end && (*s == ' ' || (*s >= '\t' && *s <= '\r'))) ++s;
  const char* q = s < end && *s == '+' ? s + 1 : s;
  if (q == s || q >= end || (*q != '+' && *q != '-')) {
    auto [ptr, ec] = std::from_chars(q, end, *value);
    if (ec == std::errc() && !(ptr < end && (*ptr == 'x' || *ptr == 'X'))) return true;
  }
  char text[kXBaseMaxFieldLength + 1];
  std::memcpy(text, p, n);
  text[n] = '\0';
  char* stop = nullptr;
  *value = strtod_l(text, &stop, c_locale());
  return stop != text;
}

// Converts one field's bytes into row `row` of the batch.
bool Importer::convert(Field& f, const char* text, size_t row) {
  switch (f.kind) {
    case Kind::kUnused: return true;
    case Kind::kChar: {
      char* out = f.chars.data() + row * size_t(f.length);
      if (f.to1252.empty()) {
        std::memcpy(out, text, size_t(f.length));
      } else {
        for (int k = 0; k < f.length; ++k) out[k] = f.to1252[static_cast<unsigned char>(text[k])];
      }
      return true;
    }
    case Kind::kNumber:
    case Kind::kDate:
    case Kind::kBinary: {
      double value = 0;
      bool ok = false;
      if (f.kind == Kind::kBinary) {
        ok = binary_value(f.binary_type, reinterpret_cast<const unsigned char*>(text), &value);
      } else if (f.kind == Kind::kNumber) {
        ok = parse_number(text, size_t(f.length), &value);
      } else if (f.length >= 8) {
        ok = XBaseDayNumber(date_part(text, 4), date_part(text + 4, 2), date_part(text + 6, 2), &value);
      }
      if (!ok) {
        if (f.var_type == lm_nc::kFloat) {
          value = float_missing_;
        } else {
          if (!f.double_missing_known) {
            f.double_missing = GetDoubleMissingValue(id_, f.var, &hooks_);
            f.double_missing_known = true;
          }
          value = f.double_missing;
        }
      }
      f.numbers[row] = value;
      return true;
    }
  }
  return true;
}

bool Importer::write_field(Field& f, long index, size_t from, size_t count) {
  if (f.kind == Kind::kUnused || count == 0) return true;
  if (!f.writable) return false;
  if (f.kind == Kind::kChar) {
    long start[2] = {index, 0}, cnt[2] = {long(count), f.length};
    return lm_nc::ncvarput(id_, f.var, start, cnt, f.chars.data() + from * size_t(f.length)) != -1;
  }
  long start[1] = {index}, cnt[1] = {long(count)};
  if (f.var_type == lm_nc::kDouble) return lm_nc::ncvarput(id_, f.var, start, cnt, f.numbers.data() + from) != -1;
  std::vector<float> single(count);
  for (size_t k = 0; k < count; ++k) single[k] = float(f.numbers[from + k]);
  return lm_nc::ncvarput(id_, f.var, start, cnt, single.data()) != -1;
}

// The whole batch: the marks in one piece, each field per run of valid records.
bool Importer::write_runs(size_t rows) {
  if (rows == 0) return true;
  if (marker_ != -1) {
    if (!marker_ok_) return false;
    long start[1] = {first_index_}, cnt[1] = {long(rows)};
    if (lm_nc::ncvarput(id_, marker_, start, cnt, deleted_.data()) == -1) return false;
  }
  for (Field& f : fields_) {
    size_t s = 0;
    while (s < rows) {
      if (deleted_[s]) {
        ++s;
        continue;
      }
      size_t e = s;
      while (e < rows && !deleted_[e]) ++e;
      if (!write_field(f, first_index_ + long(s), s, e - s)) return false;
      s = e;
    }
  }
  return true;
}

// One record as record-at-a-time writing does it: the mark, then the fields.
bool Importer::write_record(size_t row) {
  long index = first_index_ + long(row);
  if (marker_ != -1) {
    if (!marker_ok_) return false;
    long start[1] = {index}, cnt[1] = {1};
    if (lm_nc::ncvarput(id_, marker_, start, cnt, &deleted_[row]) == -1) return false;
  }
  if (deleted_[row]) return true;
  for (Field& f : fields_)
    if (!write_field(f, index, row, 1)) return false;
  return true;
}

bool Importer::flush(size_t rows) {
  size_t good = first_unwritable(rows);
  if (!write_runs(good)) {
    // The library refused after all: find the record, keep those before it.
    for (size_t r = 0; r < good; ++r)
      if (!write_record(r)) return false;
  }
  first_index_ += long(rows);
  return good == rows;
}

// Reads a batch of records with one read: records have a fixed length, so
// the stream ends up exactly where record-at-a-time reading would leave it.
int Importer::run(std::FILE* stream, long records) {
  const size_t reclen = record_bytes_ + 1;
  std::vector<char> chunk(kBatch * reclen);
  long done = 0;
  while (done < records) {
    size_t want = size_t(std::min<long>(records - done, long(kBatch)));
    size_t got = std::fread(chunk.data(), 1, want * reclen, stream);
    size_t whole = got / reclen;
    // A deleted record cut short still counts as read (its bytes are skipped,
    // not parsed); any other short record ends the import.
    size_t rows = whole;
    if (whole < want && got % reclen != 0 && chunk[whole * reclen] == '*') ++rows;
    for (size_t r = 0; r < rows; ++r) {
      const char* p = chunk.data() + r * reclen;
      deleted_[r] = p[0] == '*' ? 1 : 0;
      if (deleted_[r]) continue;
      ++p;
      for (Field& f : fields_) {
        convert(f, p, r);
        p += f.length;
      }
      if (hooks_.record_done) hooks_.record_done();
    }
    if (!flush(rows)) return 0;
    if (whole < want) return 0;
    done += long(want);
  }
  return 1;
}

}  // namespace

bool XBaseDayNumber(int year, int month, int day, double* days) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  // Days from the civil calendar (proleptic Gregorian), shifted so that
  // 1899-12-30 is day 0.
  int y = year - (month <= 2 ? 1 : 0);
  int era = y / 400;
  int yoe = y - era * 400;
  int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long unix_days = long(era) * 146097 + doe - 719468;
  *days = double(unix_days + 25569);
  return true;
}

float GetFloatMissingValue(int id, int var, const XBaseHooks* hooks) { return missing_value<float>(id, var, hooks); }
double GetDoubleMissingValue(int id, int var, const XBaseHooks* hooks) {
  return missing_value<double>(id, var, hooks);
}

int XBaseReadRecords(int id, std::FILE* stream, long records, long fields, const std::vector<int>& lengths,
                     const std::vector<const char*>& types, const XBaseHooks& hooks) {
  if (id < 0) return 0;
  float float_missing = GetFloatMissingValue(id, lm_nc::kGlobal, &hooks);
  if (!stream || fields < 0 || lengths.size() != size_t(fields) || types.size() != size_t(fields)) return 0;
  Importer importer(id, hooks, float_missing);
  if (!importer.setup(lengths, types)) return 0;
  return importer.run(stream, records);
}

}  // namespace ncdf
