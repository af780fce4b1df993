// The worksheet's data model: cell texts and looks read from the file
// through a cache of 4096-row blocks per column, and edited cells written
// back by the column's type.
#include "ncdf_sheet_model.h"

#include <QBrush>
#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lm_lib/lm_windows.h"
#include "ncdf_display_names.h"
#include "nc/lm_nc.h"
#include "ncdf/ncdf_attr_text.h"
#include "ncdf/ncdf_xbase.h"
#include "xlib/x_ascii.h"
#include "xlib/x_text.h"

namespace ncdf {

namespace {

// Rows are fetched in runs of this size, so the block of a row is index / 4096 and its place
// inside is index % 4096. Row 10000 lies in block 2 at place 1808.
constexpr long kBlockRows = 4096;
// Longest piece of a char row that is read or written. LoadCellStyle sizes its buffer as this plus
// one for the terminator, so the two must change together.
constexpr int kMaxCharRow = 255;
// Blocks kept at once (each at most 4096 x 255 bytes).
constexpr size_t kMaxBlocks = 256;

const QColor kRed(255, 0, 0);
const QColor kLightGray(240, 240, 240);
const QColor kDarkGray(64, 64, 64);
const QColor kWhite(255, 255, 255);
const QColor kCyan(215, 255, 255);
const QColor kFrozen(212, 208, 200);
const QColor kYellow(255, 255, 230);

// A result of 0 marks a type the sheet does not handle. Info, Snapshot and Restore test for it
// before they use the size to read or divide.
int type_size(int type) {
  switch (type) {
    case lm_nc::kByte:
    case lm_nc::kChar: return 1;
    case lm_nc::kShort: return 2;
    case lm_nc::kLong:
    case lm_nc::kFloat: return 4;
    case lm_nc::kDouble: return 8;
    default: return 0;
  }
}

// The values are copied out with memcpy because p points into plain byte buffers, which promise
// neither the alignment nor the type of the number.
double raw_number(int type, const unsigned char* p) {
  switch (type) {
    case lm_nc::kByte: return double(*p);  // shown unsigned
    case lm_nc::kChar: return double(*p);
    case lm_nc::kShort: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case lm_nc::kLong: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case lm_nc::kFloat: {
      float v;
      std::memcpy(&v, p, 4);
      return double(v);
    }
    case lm_nc::kDouble: {
      double v;
      std::memcpy(&v, p, 8);
      return v;
    }
    default: return 0;
  }
}

// A float or double attribute with one value.
bool att_real(int ncid, int v, const char* name, double* out) {
  // Both the type and the single value are required: an integer attribute, or a float attribute
  // with two values, counts as absent and leaves *out alone.
  int type = 0, len = 0;
  if (lm_nc::ncattinq(ncid, v, name, &type, &len) < 0 || len != 1) return false;
  if (type == lm_nc::kFloat) {
    float f = 0;
    if (lm_nc::ncattget(ncid, v, name, &f) < 0) return false;
    *out = f;
    return true;
  }
  if (type == lm_nc::kDouble) return lm_nc::ncattget(ncid, v, name, out) >= 0;
  return false;
}

// A char attribute shorter than `limit` characters.
bool att_text(int ncid, int v, const char* name, int limit, std::string* out) {
  int type = 0, len = 0;
  if (lm_nc::ncattinq(ncid, v, name, &type, &len) < 0 || type != lm_nc::kChar || len >= limit || len < 0)
    return false;
  // One byte more than the attribute's length, because a char attribute in the file carries no
  // terminator of its own.
  std::vector<char> buf(size_t(len) + 1, 0);
  if (len > 0 && lm_nc::ncattget(ncid, v, name, buf.data()) < 0) return false;
  *out = lm_nc::ncchar_from_file(buf.data(), size_t(len));
  return true;
}

// C's atof: the leading number of a text; false when there is none.
bool leading_number(const std::string& s, double* out) {
  // Text after the number is ignored, so "12abc" gives 12. strtod also accepts "nan" and "inf",
  // which callers have to expect.
  const char* p = s.c_str();
  char* end = nullptr;
  double x = std::strtod(p, &end);
  if (end == p) return false;
  *out = x;
  return true;
}

std::string local(const QString& s) { return lmlib::text_from_screen(s); }

const char* const kGerman[][2] = {
    {"Name", "Name"}, {"Value", "Wert"}, {"Datatype", "Datentyp"}, {"Error", "Fehler"}, {nullptr, nullptr}};

QString tr_text(const char* english) {
  // The German table is registered on the first call and not again; the flag keeps later lookups
  // from repeating it. The null pair at the end of kGerman closes the table.
  static bool registered = false;
  if (!registered) {
    x_get_text_register("lm_ncdf_sheet", kGerman);
    registered = true;
  }
  return lmlib::text_to_screen(x_get_text("lm_ncdf_sheet", english));
}

}  // namespace

// ---- dates

QString FormatDayNumber(double days, DateKind kind) {
  // Values that are not finite or lie more than 3 million days from the base date are shown as
  // plain numbers, which keeps the cast to qint64 and the date arithmetic in range.
  if (!std::isfinite(days) || std::fabs(days) > 3e6) return QString::number(days);
  // floor, not truncation, keeps the time of day positive before the base date: -0.25 becomes day
  // -1 plus 64800 seconds, 12/29/99 18:00. Likewise 45000.5 gives 03/15/23 12:00.
  double whole = std::floor(days);
  QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
  long secs = std::lround((days - whole) * 86400.0);
  // Rounding can reach a full day: 0.999999 of a day is 86399.9 seconds and rounds to 86400.
  // Without the carry the time would read 24:00 on the old date.
  if (secs >= 86400) {
    secs -= 86400;
    date = date.addDays(1);
  }
  // The extra + 100 and second % 100 keep the two year digits positive for years before zero,
  // which the limit of 3 million days still lets through.
  QString d = QString::asprintf("%02d/%02d/%02d", date.month(), date.day(), ((date.year() % 100) + 100) % 100);
  QString hm = QString::asprintf("%02ld:%02ld", secs / 3600, (secs / 60) % 60);
  switch (kind) {
    case DateKind::kDate: return d;
    case DateKind::kTime: return hm + QString::asprintf(":%02ld", secs % 60);
    case DateKind::kDateTime: return d + " " + hm;
    default: return QString::number(days);
  }
}

// Reads what FormatDayNumber writes, in month/day/year order, and leaves *days untouched on
// failure. A time kind needs a time alone; the other kinds need a date, and a time may follow it.
bool ParseDayNumber(const QString& text, DateKind kind, double* days) {
  static const QRegularExpression date_re(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})(?:\s+(.*))?$)");
  static const QRegularExpression time_re(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*$)");
  double day = 0;
  QString rest = text;
  if (kind != DateKind::kTime) {
    auto m = date_re.match(text);
    if (!m.hasMatch()) return false;
    int year = m.captured(3).toInt();
    // Two-digit years: 00-29 in this century, 30-99 in the last.
    if (m.captured(3).size() == 2) year += year < 30 ? 2000 : 1900;
    QDate d(year, m.captured(1).toInt(), m.captured(2).toInt());
    // The pattern checks just the digits; QDate rejects days such as 02/30/2023.
    if (!d.isValid()) return false;
    day = double(QDate(1899, 12, 30).daysTo(d));
    rest = m.captured(4);
    // A date without a time stands for midnight, so the whole day number is the result.
    if (rest.trimmed().isEmpty()) {
      *days = day;
      return true;
    }
  }
  // For a pure time, day is still 0 and the result is a fraction: 12:30 gives 45000 / 86400, about
  // 0.5208. Missing seconds are captured as an empty text and convert to 0.
  auto t = time_re.match(rest);
  if (!t.hasMatch()) return false;
  int h = t.captured(1).toInt(), mi = t.captured(2).toInt(), s = t.captured(3).toInt();
  if (h > 23 || mi > 59 || s > 59) return false;
  *days = day + (h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

// ---- C formats

bool ApplyCFormat(const std::string& format, double value, std::string* out) {
  // The format comes from a file attribute and is handed to snprintf with a single double. It must
  // therefore hold exactly one conversion, and one that takes a double: "%6.2lf" passes, while
  // "%d", "%s", "%*f" or two conversions are refused.
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
    int digits = 0;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i, ++digits;
    // Width and precision are limited to two digits each, which bounds the text snprintf has to
    // produce for them.
    if (digits > 2) return false;
    if (i < format.size() && format[i] == '.') {
      ++i;
      digits = 0;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i, ++digits;
      if (digits > 2) return false;
    }
    if (i < format.size() && format[i] == 'l') ++i;
    if (i >= format.size() || !std::strchr("feEgG", format[i])) return false;
    ++conversions;
  }
  if (conversions != 1) return false;
  char buf[41];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(buf, sizeof buf, format.c_str(), value);
#pragma GCC diagnostic pop
  // snprintf returns the length the full text would have had, so a result above 40 means it was
  // cut. It is refused, *out stays unchanged and FormatCellValue goes on to its own format.
  if (n < 1 || n > 40) return false;
  out->assign(buf, size_t(n));
  return true;
}

// ---- per-variable facts, read once per cache generation

struct CNCSheetModel::VarInfo {
  bool ok = false;
  char name[lm_nc::kNameSize] = "";
  int type = 0, ndims = 0;
  long length = 0;    // first dimension
  // Capped at kMaxCharRow, so for longer rows this is the part the sheet shows and writes, not the
  // dimension's length.
  int row_chars = 0;  // two-dimensional char: the characters of a row (capped)
  bool scaled = false;
  double scale = 1, offset = 0;
  bool has_c_format = false;
  std::string c_format;
  bool has_range = false;
  double low = 0, high = 0;
  bool formula = false;
  DateKind date = DateKind::kNone;
  bool column_deleted = false;
  // Set when a missing_value exists, whatever its type. The two values below change only for a
  // single value of the matching type and otherwise keep their FLT_MAX and DBL_MAX.
  bool has_missing = false;
  float float_missing = FLT_MAX;
  double double_missing = DBL_MAX;
  // Bytes one cell occupies in a block. It is 0 for unsupported types and for char rows without
  // characters, which Block and ReadRaw treat as unreadable.
  int row_size() const { return type == lm_nc::kChar && ndims == 2 ? row_chars : type_size(type); }
};

// The facts are read on first use and then served from info_. Failures are kept too, with ok
// false, so a bad variable is not queried again until DropCache. The entries live behind
// unique_ptr, so a returned reference survives further insertions but not DropCache.
const CNCSheetModel::VarInfo& CNCSheetModel::Info(int v) const {
  auto it = info_.find(v);
  if (it != info_.end()) return *it->second;
  auto info = std::make_unique<VarInfo>();
  VarInfo& i = *info;
  int dims[lm_nc::kMaxVarDims];
  // Scalars and variables of unsupported types stop here with ok still false, and the cell readers
  // refuse them.
  if (ncid_ >= 0 && lm_nc::ncvarinq(ncid_, v, i.name, &i.type, &i.ndims, dims, nullptr) >= 0 && i.ndims >= 1 &&
      type_size(i.type) > 0) {
    i.ok = lm_nc::ncdiminq(ncid_, dims[0], nullptr, &i.length) >= 0;
    if (i.ndims >= 2) {
      long len1 = 0;
      lm_nc::ncdiminq(ncid_, dims[1], nullptr, &len1);
      i.row_chars = int(std::min<long>(std::max<long>(len1, 0), kMaxCharRow));
    }
    double x = 0;
    if (att_real(ncid_, v, "scale_factor", &x)) i.scale = x, i.scaled = true;
    if (att_real(ncid_, v, "add_offset", &x)) i.offset = x, i.scaled = true;
    i.has_c_format = att_text(ncid_, v, "C_format", 80, &i.c_format);
    int rtype = 0, rlen = 0;
    if (lm_nc::ncattinq(ncid_, v, "valid_range", &rtype, &rlen) >= 0 && rlen == 2 && rtype != lm_nc::kChar &&
        type_size(rtype) > 0) {
      // Room for two values of the largest supported type, a double of 8 bytes. The conditions
      // above, exactly two values and a known size, are what keep the read inside it.
      unsigned char buf[16];
      if (lm_nc::ncattget(ncid_, v, "valid_range", buf) >= 0) {
        i.has_range = true;
        i.low = raw_number(rtype, buf);
        i.high = raw_number(rtype, buf + type_size(rtype));
      }
    }
    std::string t;
    i.formula = att_text(ncid_, v, "_channel_type", 10, &t) && x_ascii_iequal(t.c_str(), "formula");
    // Dates are recognised on double variables alone, by a short text attribute compared without
    // regard to case; other words leave the column numeric.
    if (i.type == lm_nc::kDouble && att_text(ncid_, v, "datatype", 10, &t)) {
      const std::string d = x_ascii_lowered(t.c_str());
      i.date = d == "date" ? DateKind::kDate : d == "time" ? DateKind::kTime : d == "datetime" ? DateKind::kDateTime
                                                                                                 : DateKind::kNone;
    }
    int dtype = 0, dlen = 0;
    if (lm_nc::ncattinq(ncid_, v, "___Delete___", &dtype, &dlen) >= 0 && dtype == lm_nc::kByte && dlen >= 1) {
      // ncattget delivers the whole attribute, so the buffer takes all dlen values although just
      // the first decides.
      std::vector<signed char> b(static_cast<size_t>(dlen), 0);
      i.column_deleted = lm_nc::ncattget(ncid_, v, "___Delete___", b.data()) >= 0 && b[0] != 0;
    }
    // The missing value: the variable's attribute, else the file's.
    int mtype = 0, mlen = 0, owner = v;
    if (lm_nc::ncattinq(ncid_, v, "missing_value", &mtype, &mlen) < 0) {
      owner = lm_nc::kGlobal;
      // -2 stands for no owner at all, since lm_nc::kGlobal is itself a valid place to read from.
      if (lm_nc::ncattinq(ncid_, owner, "missing_value", &mtype, &mlen) < 0) owner = -2;
    }
    if (owner != -2) {
      i.has_missing = true;
      if (mtype == lm_nc::kFloat && mlen == 1) lm_nc::ncattget(ncid_, owner, "missing_value", &i.float_missing);
      if (mtype == lm_nc::kDouble && mlen == 1) lm_nc::ncattget(ncid_, owner, "missing_value", &i.double_missing);
    }
  }
  return *(info_[v] = std::move(info));
}

// Returns the bytes of one run of rows, reading them on first use, or nullptr when the run lies
// past the end or cannot be read. The pointer belongs to the cache: a later Block call may empty
// it, so callers copy out at once.
const unsigned char* CNCSheetModel::Block(int v, long block) const {
  auto key = std::make_pair(v, block);
  auto it = blocks_.find(key);
  if (it != blocks_.end()) return it->second.data();
  const VarInfo& i = Info(v);
  if (!i.ok || i.row_size() <= 0) return nullptr;
  long start = block * kBlockRows;
  if (start >= i.length) return nullptr;
  // The last block is shorter: with 10000 rows, block 2 starts at 8192 and holds 1808.
  long n = std::min(kBlockRows, i.length - start);
  std::vector<unsigned char> data(size_t(n) * size_t(i.row_size()));
  // The second entries matter for two-dimensional char variables; a one-dimensional variable uses
  // the first ones.
  long s[2] = {start, 0}, c[2] = {n, i.row_chars};
  if (i.ndims > 2 && i.type != lm_nc::kChar) return nullptr;
  if (i.ndims == 1 || (i.type == lm_nc::kChar && i.ndims == 2)) {
    if (lm_nc::ncvarget(ncid_, v, s, c, data.data()) < 0) return nullptr;
  } else {
    return nullptr;
  }
  // A full cache is emptied as a whole instead of by age. This must come before the insertion, or
  // the block about to be returned would go with the rest.
  if (blocks_.size() >= kMaxBlocks) blocks_.clear();
  return (blocks_[key] = std::move(data)).data();
}

// Copies one cell's stored bytes, unscaled, to out, which needs room for row_size() bytes: up to 8
// for a number and up to kMaxCharRow for a char row. No terminator is added.
bool CNCSheetModel::ReadRaw(int v, long index, void* out) const {
  const VarInfo& i = Info(v);
  if (!i.ok || index < 0 || index >= i.length) return false;
  int size = i.row_size();
  if (size <= 0) return false;
  if (const unsigned char* b = Block(v, index / kBlockRows)) {
    std::memcpy(out, b + size_t(index % kBlockRows) * size_t(size), size_t(size));
    return true;
  }
  // A block that cannot be read as a whole: the one value.
  if (i.type == lm_nc::kChar && i.ndims == 2) {
    long s[2] = {index, 0}, c[2] = {1, i.row_chars};
    return lm_nc::ncvarget(ncid_, v, s, c, out) >= 0;
  }
  // A single index addresses one value of a one-dimensional variable; with more dimensions
  // ncvarget1 would expect further indexes.
  if (i.ndims != 1) return false;
  return lm_nc::ncvarget1(ncid_, v, &index, out) >= 0;
}

bool CNCSheetModel::ReadNumber(int v, long index, double* out) const {
  const VarInfo& i = Info(v);
  unsigned char buf[8];
  // The char test comes first because a char row can exceed the 8 bytes of buf.
  if (i.type == lm_nc::kChar || !ReadRaw(v, index, buf)) return false;
  *out = raw_number(i.type, buf);
  return true;
}

// ---- state

CNCSheetModel::CNCSheetModel() = default;
CNCSheetModel::~CNCSheetModel() = default;

// To be called whenever the file or the view of it changes. It also forgets the last cell and sets
// the filter fields back to their "not asked yet" values, -2 for the variable and -1 for the
// state. References obtained from Info are dead afterwards.
void CNCSheetModel::DropCache() {
  info_.clear();
  blocks_.clear();
  cell_r_ = cell_c_ = -1;
  filter_var_ = -2;
  filter_state_ = -1;
}

bool CNCSheetModel::CachedStyle(int r, int c, CellStyle* style) const {
  // A one-cell memory: views ask for text, colours and alignment of the same cell in separate
  // calls, and this way the cell is loaded once. A failed load is remembered as well, through
  // cell_ok_.
  if (r != cell_r_ || c != cell_c_) {
    cell_ok_ = LoadCellStyle(r, c, &cell_);
    cell_r_ = r;
    cell_c_ = c;
  }
  *style = cell_;
  return cell_ok_;
}

void CNCSheetModel::Refresh() {
  // The guards avoid signals with index -1, which an empty model would otherwise produce.
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void CNCSheetModel::SetFile(int ncid) {
  beginResetModel();
  ncid_ = ncid;
  // Between begin and end of the reset, so that no view reads cells of the old file under the new
  // id.
  DropCache();
  endResetModel();
}

void CNCSheetModel::ShowGlobal(int count) {
  beginResetModel();
  base_ = 0;
  DropCache();
  global_ = true;
  vars_.assign(1, -1);
  records_ = std::max(count, 0);
  marker_ = -1;
  frozen_ = 0;
  endResetModel();
}

// vars gives the variable for each grid column from column 1 on, and marker the variable whose
// nonzero values mark rows as deleted, or a negative number for none.
void CNCSheetModel::ShowColumns(int dim, const std::vector<int>& vars, int marker, long records) {
  beginResetModel();
  base_ = 0;
  DropCache();
  global_ = false;
  dim_ = dim;
  vars_ = vars;
  marker_ = marker;
  records_ = std::max(records, 0L);
  frozen_ = 0;
  endResetModel();
}

void CNCSheetModel::ShowNothing() {
  beginResetModel();
  base_ = 0;
  DropCache();
  global_ = false;
  dim_ = -1;
  vars_.clear();
  records_ = 0;
  marker_ = -1;
  frozen_ = 0;
  endResetModel();
}

void CNCSheetModel::SetRecordCount(long records) {
  // An unchanged count returns early, because a model reset costs the views their selection and
  // current cell.
  if (std::max(records, 0L) == records_) return;
  beginResetModel();
  records_ = std::max(records, 0L);
  base_ = 0;
  // Info remembers the old dimension lengths, and a cached last block holds just the rows that
  // existed when it was read; both would hide appended records.
  DropCache();
  endResetModel();
}

// Limits the rows offered to the views at one time; 0 or less turns the limit off. The cached
// blocks can stay, as they are keyed by rows of the file, not by rows of the window.
void CNCSheetModel::SetRowWindow(int rows) {
  beginResetModel();
  window_ = std::max(rows, 0);
  base_ = 0;
  endResetModel();
}

void CNCSheetModel::SetWindowBase(long base) {
  // The last base still fills the window: 100000 records with a window of 1000 allow bases from 0
  // to 99000. Without a window the base is forced to 0.
  long last = window_ > 0 ? std::max(records_ - window_, 0L) : 0;
  base = std::max(0L, std::min(base, last));
  if (base == base_) return;
  int rows = rowCount();
  // Indexes the views hold (the current cell, the anchor of a Shift
  // selection, a pressed cell) stay on their records or become invalid.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) {
    // base_ must still be the old base here. Moving from base 0 to 500 turns row 600 into row 100,
    // while row 300 would become -200 and is made invalid.
    long r = base_ + i.row() - base;
    to.push_back(r >= 0 && r < rows ? createIndex(int(r), i.column()) : QModelIndex());
  }
  changePersistentIndexList(from, to);
  base_ = base;
  cell_r_ = cell_c_ = -1;
  // The row count is unchanged, but the rows now stand for other records, so cells and row
  // headings all have to be fetched again.
  if (rows > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
  if (rows > 0) emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

// Both positions are grid columns counted from 1. Just the order in vars_ changes; the file is not
// touched.
void CNCSheetModel::MoveColumn(int from, int to) {
  if (global_ || from < 1 || to < 1 || from > column_count() || to > column_count() || from == to) return;
  int dest = to > from ? to : to - 1;  // Qt's destination is the position before which it lands
  cell_r_ = cell_c_ = -1;
  beginMoveColumns(QModelIndex(), from - 1, from - 1, QModelIndex(), dest);
  int v = vars_[size_t(from - 1)];
  // After the erase, to - 1 is the final place in either direction. With variables 7, 8, 9, 4,
  // moving column 1 to 3 first leaves 8, 9, 4 and then gives 8, 9, 7, 4, which agrees with dest =
  // 3 announced to Qt.
  vars_.erase(vars_.begin() + (from - 1));
  vars_.insert(vars_.begin() + (to - 1), v);
  endMoveColumns();
}

void CNCSheetModel::SetFrozenCount(int n) {
  frozen_ = std::max(n, 0);
  // The frozen count decides cell backgrounds, so the remembered cell has to go before Refresh
  // makes the views ask again.
  cell_r_ = cell_c_ = -1;
  Refresh();
}

int CNCSheetModel::ColumnVar(int c) const {
  if (c < 1 || c > column_count()) return -1;
  return vars_[size_t(c - 1)];
}

std::string CNCSheetModel::NumberFormat() const {
  // Settings outside 0 to 20 fall back to 5 decimals; FormatCellValue applies the same rule.
  int d = options_.decimals >= 0 && options_.decimals <= 20 ? options_.decimals : 5;
  return "%." + std::to_string(d) + "lf";
}

// ---- support functions

std::string CNCSheetModel::FormatCellValue(int v, double value, bool integer) const {
  const VarInfo& i = Info(v);
  bool scaled = false;
  if (options_.scale_offset && i.scaled) {
    // A stored 250 with scale 0.5 and offset 5 is shown as 130. Scaling also turns an integer
    // column into one shown with decimals, which is why scaled is remembered.
    value = value * i.scale + i.offset;
    scaled = true;
  }
  char buf[64];
  if (integer && !scaled) {
    std::snprintf(buf, sizeof buf, "%.0lf", value);
    return buf;
  }
  std::string out;
  if (options_.c_format && i.has_c_format && ApplyCFormat(i.c_format, value, &out)) return out;
  int d = options_.decimals >= 0 && options_.decimals <= 20 ? options_.decimals : 5;
  std::snprintf(buf, sizeof buf, "%.*lf", d, value);
  // A text that fills the buffer may have been cut, as happens with very large doubles, so
  // std::to_string formats it at full length instead.
  if (std::strlen(buf) < sizeof buf - 1) return buf;
  return std::to_string(value);
}

double CNCSheetModel::UnscaleValue(int v, double value) const {
  const VarInfo& i = Info(v);
  // The inverse of the scaling in FormatCellValue, under the same option: 130 with scale 0.5 and
  // offset 5 goes back to 250. A scale of 0 cannot be inverted and leaves the value as typed.
  if (!options_.scale_offset || !i.scaled || i.scale == 0) return value;
  return (value - i.offset) / i.scale;
}

bool CNCSheetModel::IsFloatMissing(int v, float x) const {
  const VarInfo& i = Info(v);
  if (!i.has_missing) return false;
  // NaN counts as missing once a missing_value attribute exists; without one it is formatted like
  // other numbers.
  return std::isnan(x) || x == i.float_missing;
}

bool CNCSheetModel::IsDoubleMissing(int v, double x) const {
  const VarInfo& i = Info(v);
  if (!i.has_missing) return false;
  return std::isnan(x) || x == i.double_missing;
}

// x is the stored value, before scale and offset. Both limits belong to the range, and a NaN lies
// outside it because its comparisons fail.
bool CNCSheetModel::IsInValidRange(int v, double x) const {
  const VarInfo& i = Info(v);
  if (!i.has_range || i.type == lm_nc::kChar) return true;
  return i.low <= x && x <= i.high;
}

bool CNCSheetModel::IsFormulaChannel(int v) const { return Info(v).formula; }

// row counts file records from 0, one less than the grid row. A marker variable that is neither
// byte nor double marks nothing.
bool CNCSheetModel::IsRowMarked(long row) const {
  if (marker_ < 0 || row < 0) return false;
  const VarInfo& m = Info(marker_);
  if (m.type != lm_nc::kByte && m.type != lm_nc::kDouble) return false;
  double x = 0;
  return ReadNumber(marker_, row, &x) && x != 0;
}

bool CNCSheetModel::IsDeleted(int v, long row) const {
  // Callers pass row -1 to ask about the column alone, as the column heading does.
  if (v >= 0 && Info(v).column_deleted) return true;
  return row >= 0 && IsRowMarked(row);
}

bool CNCSheetModel::PassesFilter(long row) const {
  // The hook is asked once and its answer kept until DropCache, as this runs for cell after cell.
  // An unset hook means no filter.
  if (filter_state_ < 0) filter_state_ = filter_on && filter_on() ? 1 : 0;
  if (!filter_state_) return true;
  if (filter_var_ == -2) filter_var_ = lm_nc::ncvarid(ncid_, "__Filter__");
  int f = filter_var_;
  // Without a usable filter variable or a readable value the row passes, so a defective filter
  // hides nothing.
  if (f < 0) return true;
  const VarInfo& i = Info(f);
  if (!i.ok || (i.type != lm_nc::kByte && i.type != lm_nc::kDouble)) return true;
  double x = 0;
  if (!ReadNumber(f, row, &x)) return true;
  return x != 0;
}

// ---- cells

bool CNCSheetModel::LoadCellStyle(int r, int c, CellStyle* s) const {
  *s = CellStyle();
  // Grid coordinates: row 0 holds the column headings and column 0 the row headings, while data
  // starts at row 1, column 1. false means there is nothing to show.
  if (ncid_ < 0 || r < 0 || c < 0) return false;
  if (global_) {
    if (r > records_ || c > 2) return false;
    if (r == 0) {
      const char* heads[3] = {"Name", "Value", "Datatype"};
      s->text = tr_text(heads[c]);
      return true;
    }
    char name[lm_nc::kNameSize] = "";
    // Grid row r shows global attribute r - 1, found by its position, so the rows follow the order
    // of the attributes in the file.
    if (lm_nc::ncattname(ncid_, lm_nc::kGlobal, r - 1, name) < 0) return false;
    if (c == 0) {
      s->text = lmlib::text_to_screen(name);
      return true;
    }
    std::string type_name;
    std::string value = FormatAttributeValue(ncid_, lm_nc::kGlobal, name, false, &type_name);
    if (c == 1) {
      s->text = lmlib::text_to_screen(value.c_str());
      s->background = kYellow;
      return true;
    }
    s->text = QString::fromLatin1(type_name.c_str());
    s->background = kFrozen;
    s->read_only = true;
    return true;
  }
  if (r == 0 && c == 0) return false;
  if (r > records_ || c > column_count()) return false;
  if (r == 0) {
    int v = ColumnVar(c);
    const VarInfo& i = Info(v);
    char name[lm_nc::kNameSize] = "";
    if (lm_nc::ncvarinq(ncid_, v, name, nullptr, nullptr, nullptr, nullptr) < 0) {
      s->text = tr_text("Error");
      return true;
    }
    (void)i;
    s->text = ToDisplayName(lmlib::text_to_screen(name));
    if (IsDeleted(v, -1)) {
      s->text_color = kRed;
      s->background = kLightGray;
    }
    return true;
  }
  if (c == 0) {
    s->text = QString::number(r);
    if (IsRowMarked(r - 1)) {
      s->text_color = kRed;
      s->background = kLightGray;
    } else if (!PassesFilter(r - 1)) {
      s->background = kLightGray;
    }
    return true;
  }
  int v = ColumnVar(c);
  const VarInfo& i = Info(v);
  long index = r - 1;
  // One byte more than the longest char row, so the terminator set at raw[i.row_chars] stays
  // inside even for 255 characters.
  unsigned char raw[kMaxCharRow + 1] = {0};
  if (!ReadRaw(v, index, raw)) return false;
  bool number = true;
  double x = raw_number(i.type, raw);
  s->alignment = Qt::AlignRight | Qt::AlignVCenter;
  switch (i.type) {
    case lm_nc::kByte:
    case lm_nc::kShort:
    case lm_nc::kLong: s->text = QString::fromStdString(FormatCellValue(v, x, true)); break;
    case lm_nc::kChar:
      number = false;
      s->alignment = Qt::AlignLeft | Qt::AlignVCenter;
      if (i.ndims == 1) {
        char one[2] = {char(raw[0]), 0};
        s->text = lmlib::text_to_screen(one);
      } else {
        raw[i.row_chars] = 0;
        s->text = lmlib::text_to_screen(reinterpret_cast<char*>(raw));
      }
      break;
    case lm_nc::kFloat: {
      float f;
      std::memcpy(&f, raw, 4);
      if (IsFloatMissing(v, f)) {
        number = false;
        s->text = "Missing";
        s->alignment = Qt::AlignCenter;
        s->text_color = kRed;
      } else {
        s->text = QString::fromStdString(FormatCellValue(v, x, false));
      }
      break;
    }
    case lm_nc::kDouble:
      if (IsDoubleMissing(v, x)) {
        number = false;
        s->text = "Missing";
        s->alignment = Qt::AlignCenter;
        s->text_color = kRed;
      } else if (i.date != DateKind::kNone) {
        s->is_date = true;
        s->number = x;
        s->text = FormatDayNumber(x, i.date);
      } else {
        s->text = QString::fromStdString(FormatCellValue(v, x, false));
      }
      break;
    default: return false;
  }
  // Missing values and texts have cleared number and skip the range test. Dates keep it set, so a
  // date outside the range turns red too.
  if (number && !IsInValidRange(v, x)) s->text_color = kRed;
  // The order of the branches is the priority of the looks: deleted, then filtered out, then
  // formula, then frozen or normal. The first two also replace a red set above, so a missing value
  // in a filtered row is dark gray.
  if (IsDeleted(v, index)) {
    s->text_color = kRed;
    s->background = kWhite;
  } else if (!PassesFilter(index)) {
    s->text_color = kDarkGray;
    s->background = kWhite;
  } else if (options_.mark_formula && IsFormulaChannel(v)) {
    s->background = kCyan;
  } else {
    s->background = c <= frozen_ ? kFrozen : kYellow;
  }
  return true;
}

// Attribute values are formatted anew for editing; other cells are edited as shown. StoreCellValue
// understands that text again, including "Missing" and the date forms, so confirming an unchanged
// missing cell stays valid.
QString CNCSheetModel::EditText(int r, int c) const {
  if (global_ && c == 1 && r >= 1) {
    char name[lm_nc::kNameSize] = "";
    if (lm_nc::ncattname(ncid_, lm_nc::kGlobal, r - 1, name) < 0) return QString();
    return lmlib::text_to_screen(FormatAttributeValue(ncid_, lm_nc::kGlobal, name, true, nullptr).c_str());
  }
  CellStyle s;
  return LoadCellStyle(r, c, &s) ? s.text : QString();
}

bool CNCSheetModel::StoreGlobalAttribute(int r, const std::string& typed) {
  // Longer input is cut to kAttrLineMax before it is converted.
  std::string text = typed.substr(0, kAttrLineMax);
  char name[lm_nc::kNameSize] = "";
  int type = 0, length = 0;
  if (lm_nc::ncattname(ncid_, lm_nc::kGlobal, r - 1, name) < 0 ||
      lm_nc::ncattinq(ncid_, lm_nc::kGlobal, name, &type, &length) < 0)
    return false;
  std::vector<unsigned char> bytes;
  if (!AttributeBytes(type, length, text, &bytes)) return false;
  // A text attribute takes the length of the new text, while a numeric one keeps the number of
  // values it had.
  int count = type == lm_nc::kChar ? int(bytes.size()) : length;
  // data() of an empty vector may be null, so an empty text is passed as a pointer to "".
  const void* data = bytes.empty() ? static_cast<const void*>("") : bytes.data();
  int rc = 0;
  // An attribute can be overwritten in data mode while it does not grow; a longer text needs
  // define mode. ncendef follows whether or not the write succeeded, so the file returns to data
  // mode for the cell accesses.
  if (type == lm_nc::kChar && count > length) {
    if (lm_nc::ncredef(ncid_) < 0) return false;
    rc = lm_nc::ncattput(ncid_, lm_nc::kGlobal, name, type, count, data);
    lm_nc::ncendef(ncid_);
  } else {
    rc = lm_nc::ncattput(ncid_, lm_nc::kGlobal, name, type, count, data);
  }
  return rc >= 0;
}

// Returns 1 when the value was stored and 0 when it was refused. On a read-only sheet it returns 1
// without writing, so the caller sees no error.
int CNCSheetModel::StoreCellValue(int r, int c, const QString& qtext, bool sync) {
  if (read_only && read_only()) return 1;
  if (ncid_ < 0 || r < 1 || c < 1 || r > records_) return 0;
  std::string text = local(qtext);
  if (global_) {
    if (c != 1) return 0;
    int ok = StoreGlobalAttribute(r, text) ? 1 : 0;
    // A global attribute can influence cells as well: Info falls back to the file's missing_value.
    DropCache();
    if (ok && sync) lm_nc::ncsync(ncid_);
    return ok;
  }
  int v = ColumnVar(c);
  if (v < 0) return 0;
  const VarInfo info = [&] {
    const VarInfo& i = Info(v);
    VarInfo copy;
    copy.ok = i.ok;
    copy.type = i.type;
    copy.ndims = i.ndims;
    copy.row_chars = i.row_chars;
    return copy;
  }();
  if (!info.ok) return 0;
  long index = r - 1;
  int rc = -1;
  double x = 0;
  bool empty_or_missing = text.empty() || text == "Missing";
  switch (info.type) {
    case lm_nc::kByte:
    case lm_nc::kShort:
    case lm_nc::kLong: {
      // A text without a number is refused; clearing writes 0.
      if (!leading_number(text, &x)) {
        if (!empty_or_missing) return 0;
        x = 0;
      }
      // Fractions are dropped towards zero after the scaling is undone, so 3.9 stores 3.
      double t = std::trunc(UnscaleValue(v, x));
      double lo = info.type == lm_nc::kByte ? -128 : info.type == lm_nc::kShort ? -32768 : -2147483648.0;
      // Bytes accept both readings, -128 to 255. Typing -1 stores the bits 0xff, which raw_number
      // later shows as 255.
      double hi = info.type == lm_nc::kByte ? 255 : info.type == lm_nc::kShort ? 32767 : 2147483647.0;
      // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused
      // before the cast to an integer.
      if (!(t >= lo && t <= hi)) return 0;
      long long n = static_cast<long long>(t);
      if (info.type == lm_nc::kByte) {
        signed char b = static_cast<signed char>(static_cast<unsigned char>(n & 0xff));
        rc = lm_nc::ncvarput1(ncid_, v, &index, &b);
      } else if (info.type == lm_nc::kShort) {
        int16_t s = static_cast<int16_t>(n);
        rc = lm_nc::ncvarput1(ncid_, v, &index, &s);
      } else {
        int32_t l = static_cast<int32_t>(n);
        rc = lm_nc::ncvarput1(ncid_, v, &index, &l);
      }
      break;
    }
    case lm_nc::kChar: {
      if (info.ndims == 1) {
        char ch = text.empty() ? 0 : text[0];
        rc = lm_nc::ncvarput1(ncid_, v, &index, &ch);
        break;
      }
      int len = info.row_chars;
      // The row starts out as zeros and is written in full, so the rest of a longer old text
      // disappears: "abc" in a row of 8 stores three characters and five zeros. Longer input is
      // cut to the row.
      std::vector<char> row(size_t(std::max(len, 1)), 0);
      std::memcpy(row.data(), text.data(), std::min(text.size(), size_t(len)));
      long s[2] = {index, 0}, n[2] = {1, len};
      rc = len > 0 ? lm_nc::ncvarput(ncid_, v, s, n, row.data()) : -1;
      break;
    }
    case lm_nc::kFloat: {
      float f = 0;
      if (empty_or_missing) {
        f = GetFloatMissingValue(ncid_, v);
      } else {
        if (!leading_number(text, &x)) return 0;
        double u = UnscaleValue(v, x);
        // A finite value beyond the float range is refused, as its conversion to float would be
        // undefined; a typed infinity passes.
        if (std::isfinite(u) && std::fabs(u) > double(FLT_MAX)) return 0;
        f = static_cast<float>(u);
      }
      rc = lm_nc::ncvarput1(ncid_, v, &index, &f);
      break;
    }
    case lm_nc::kDouble: {
      double d = 0;
      if (empty_or_missing) {
        d = GetDoubleMissingValue(ncid_, v);
      } else {
        const VarInfo& i = Info(v);
        // In a date column the text is first tried as a date or time. If that fails, a plain
        // number is accepted as the day number itself.
        if (i.date != DateKind::kNone && ParseDayNumber(qtext, i.date, &d)) {
        } else if (leading_number(text, &x)) {
          d = UnscaleValue(v, x);
        } else {
          return 0;
        }
      }
      rc = lm_nc::ncvarput1(ncid_, v, &index, &d);
      break;
    }
    default: return 0;
  }
  // The block holding the old value is stale now. The written column may also be the marker or the
  // filter variable, which changes the looks of whole rows, so everything is dropped and not just
  // one block.
  DropCache();
  if (rc < 0) return 0;
  if (sync) lm_nc::ncsync(ncid_);
  return 1;
}

// Takes the stored bytes of a cell for Restore to write back, without passing through text and
// rounding. An empty array means failure, and Restore refuses it.
QByteArray CNCSheetModel::Snapshot(int r, int c) const {
  if (ncid_ < 0 || r < 1 || c < 1) return QByteArray();
  if (global_) {
    char name[lm_nc::kNameSize] = "";
    int type = 0, len = 0;
    if (c != 1 || lm_nc::ncattname(ncid_, lm_nc::kGlobal, r - 1, name) < 0 ||
        lm_nc::ncattinq(ncid_, lm_nc::kGlobal, name, &type, &len) < 0 || type_size(type) <= 0)
      return QByteArray();
    // Layout for an attribute: one byte with the type code, then the raw values. Three shorts make
    // 1 + 3 * 2 = 7 bytes, and an attribute without values still gives a nonempty array of one
    // byte.
    QByteArray b(1 + len * type_size(type), 0);
    b[0] = char(type);
    if (len > 0 && lm_nc::ncattget(ncid_, lm_nc::kGlobal, name, b.data() + 1) < 0) return QByteArray();
    return b;
  }
  int v = ColumnVar(c);
  const VarInfo& i = Info(v);
  if (!i.ok || i.row_size() <= 0) return QByteArray();
  QByteArray b(i.row_size(), 0);
  if (!ReadRaw(v, r - 1, b.data())) return QByteArray();
  return b;
}

bool CNCSheetModel::Restore(int r, int c, const QByteArray& bytes, bool sync) {
  if (read_only && read_only()) return true;
  if (bytes.isEmpty() || ncid_ < 0) return false;
  int rc = -1;
  if (global_) {
    char name[lm_nc::kNameSize] = "";
    int type = bytes[0], old_len = 0, old_type = 0;
    int size = type_size(type);
    if (size <= 0 || lm_nc::ncattname(ncid_, lm_nc::kGlobal, r - 1, name) < 0) return false;
    // The count is recovered from the size: 7 bytes of type short give (7 - 1) / 2 = 3 values.
    int len = int(bytes.size() - 1) / size;
    lm_nc::ncattinq(ncid_, lm_nc::kGlobal, name, &old_type, &old_len);
    const void* data = len ? static_cast<const void*>(bytes.data() + 1) : static_cast<const void*>("");
    // As in StoreGlobalAttribute, growing beyond the present length requires define mode.
    if (len > old_len) {
      if (lm_nc::ncredef(ncid_) < 0) return false;
      rc = lm_nc::ncattput(ncid_, lm_nc::kGlobal, name, type, len, data);
      lm_nc::ncendef(ncid_);
    } else {
      rc = lm_nc::ncattput(ncid_, lm_nc::kGlobal, name, type, len, data);
    }
  } else {
    int v = ColumnVar(c);
    const VarInfo& i = Info(v);
    // The size has to match the column's present cell size, which turns away a snapshot taken from
    // a column of another width.
    if (!i.ok || bytes.size() != i.row_size()) return false;
    long index = r - 1;
    if (i.type == lm_nc::kChar && i.ndims == 2) {
      long s[2] = {index, 0}, n[2] = {1, i.row_chars};
      rc = lm_nc::ncvarput(ncid_, v, s, n, bytes.data());
    } else {
      rc = lm_nc::ncvarput1(ncid_, v, &index, bytes.data());
    }
  }
  DropCache();
  if (rc < 0) return false;
  if (sync) lm_nc::ncsync(ncid_);
  return true;
}

// ---- the Qt model

int CNCSheetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || ncid_ < 0) return 0;
  long rows = window_ > 0 ? std::min<long>(records_, window_) : records_;
  // Qt counts rows in int, so a larger record count is capped here.
  return int(std::min<long>(rows, INT32_MAX));
}

int CNCSheetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || ncid_ < 0) return 0;
  // The global view has the columns value and type; the attribute names appear as row headings,
  // since headerData asks for column 0.
  return global_ ? 2 : column_count();
}

QVariant CNCSheetModel::StyleData(const CellStyle& s, int role) const {
  switch (role) {
    case Qt::DisplayRole: return s.text;
    case Qt::ForegroundRole: return QBrush(s.text_color);
    // An unset background gives an empty QVariant, which leaves the view its own colour.
    case Qt::BackgroundRole: return s.background.isValid() ? QVariant(QBrush(s.background)) : QVariant();
    case Qt::TextAlignmentRole: return QVariant(int(s.alignment));
    default: return QVariant();
  }
}

QVariant CNCSheetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  int r = GridRow(index.row()), c = index.column() + 1;
  // Handled before the remembered style, because the edit text of an attribute is formatted
  // separately from its display text.
  if (role == Qt::EditRole) return EditText(r, c);
  if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::BackgroundRole &&
      role != Qt::TextAlignmentRole)
    return QVariant();
  CellStyle s;
  if (!CachedStyle(r, c, &s)) return QVariant();
  return StyleData(s, role);
}

QVariant CNCSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::BackgroundRole) return QVariant();
  CellStyle s;
  bool ok = orientation == Qt::Horizontal ? CachedStyle(0, section + 1, &s) : CachedStyle(GridRow(section), 0, &s);
  if (!ok) return QVariant();
  // Plain black is reported as no colour, so the header keeps the text colour of its own palette.
  if (role == Qt::ForegroundRole && s.text_color == QColor(0, 0, 0)) return QVariant();
  return StyleData(s, role);
}

Qt::ItemFlags CNCSheetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (global_ && index.column() == 1) return f;  // the type column
  return f | Qt::ItemIsEditable;
}

bool CNCSheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  int r = GridRow(index.row()), c = index.column() + 1;
  QString text = value.toString();
  // An installed edit_hook takes over the whole job, and the model then stores nothing itself.
  bool ok = edit_hook ? edit_hook(r, c, text) : StoreCellValue(r, c, text) == 1;
  // Sent after a refusal too, so the view reads the cell again and shows what is really stored in
  // place of the typed text.
  emit dataChanged(index, index);
  return ok;
}

}  // namespace ncdf
