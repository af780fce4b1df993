// Automation value conversion over D-Bus (see the header).
#include "auto/auto_convert.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QList>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "xlib/x_mem.h"

using RealRows = QList<QList<double>>;
using TextRows = QList<QStringList>;
Q_DECLARE_METATYPE(RealRows)
Q_DECLARE_METATYPE(TextRows)

namespace kvauto {
namespace {

// One argument before it becomes a script value: a real or string matrix
// held by rows.
struct Cell {
  bool isText = false;
  double number = 0;
  std::string text;  // Windows-1252, as scripts keep texts
};
// Holds rows * cols cells, with element (i, j) at i * cols + j; fill_value indexes by that rule
// without checking the size.
struct Shaped {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;  // row by row
};

std::string to_cp1252(const QString& s) {
  QByteArray utf8 = s.toUtf8();
  char* cp = ql_utf8_to_cp1252(utf8.constData());
  std::string out = cp ? cp : "";
  x_free(cp);
  return out;
}

// A null string, which an element of a string matrix may be, gives a null QString instead of
// reaching the converter.
QString from_cp1252(const char* s) {
  if (!s) return QString();
  char* utf8 = ql_cp1252_to_utf8(s);
  QString out = QString::fromUtf8(utf8 ? utf8 : "");
  x_free(utf8);
  return out;
}

// The D-Bus number types as Qt delivers them. Bool is left out because the callers turn it into 1
// or 0 themselves.
bool is_number_type(int t) {
  switch (t) {
    case QMetaType::UChar: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int:
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

// A scalar read as a double, as a text would be changed into a number; 0
// where there is none. False for containers (arrays, structs, dictionaries,
// nested variants): those nest too deep.
bool change_to_double(const QVariant& v, double* out) {
  int t = v.metaType().id();
  *out = 0;
  if (t == QMetaType::Bool) {
    *out = v.toBool() ? 1 : 0;
    return true;
  }
  // 64-bit integers pass through a double too, so above 2^53 they are rounded: 9007199254740993
  // becomes 9007199254740992.
  if (is_number_type(t)) {
    *out = v.toDouble();
    return true;
  }
  // Blanks around the number are dropped, so " 2.5 " gives 2.5, while "abc" and an empty text give
  // 0 and still count as converted.
  if (t == QMetaType::QString) {
    bool ok = false;
    double d = v.toString().trimmed().toDouble(&ok);
    *out = ok ? d : 0;
    return true;
  }
  // These reach this point only as elements inside an av; as whole arguments shape_argument
  // refuses them.
  if (t == qMetaTypeId<QDBusObjectPath>() || t == qMetaTypeId<QDBusSignature>() ||
      t == qMetaTypeId<QDBusUnixFileDescriptor>())
    return true;  // no number: 0
  return false;
}

// The elements of an array as variants, and the array's signature; false
// when v is no array. A received array can be read once only.
bool array_elements(const QVariant& v, QVariantList* out, bool* ofVariants, std::string* why,
                    QString* signature = nullptr) {
  // The outputs are reset first because callers test them after the call. *why is not reset: it
  // must arrive empty, and it stays empty when v is simply no array, which tells the caller to
  // supply its own text.
  out->clear();
  *ofVariants = false;
  if (signature) signature->clear();
  int t = v.metaType().id();
  // Qt delivers "as" and "ay" already unpacked as QStringList and QByteArray, not as a
  // QDBusArgument. The signature stays empty for them, so shape_argument treats them as flat.
  if (t == QMetaType::QStringList) {
    for (const QString& s : v.toStringList()) out->push_back(s);
    return true;
  }
  if (t == QMetaType::QByteArray) {
    // The cast to uchar keeps bytes unsigned: 0xFF becomes 255, not -1.
    for (char c : v.toByteArray()) out->push_back(QVariant::fromValue(uchar(c)));
    return true;
  }
  if (t == QMetaType::QVariantList) {  // built here rather than received
    *ofVariants = true;
    *out = v.toList();
    return true;
  }
  if (t != qMetaTypeId<QDBusArgument>()) return false;
  const QDBusArgument arg = v.value<QDBusArgument>();
  if (arg.currentType() != QDBusArgument::ArrayType) {
    *why = arg.currentType() == QDBusArgument::MapType ? "dictionaries are not accepted"
                                                       : "structures are not accepted";
    return false;
  }
  // The signature must be taken before beginArray, since it describes the item at the read
  // position and that moves into the array afterwards.
  QString sig = arg.currentSignature();
  if (signature) *signature = sig;
  *ofVariants = sig == "av";
  arg.beginArray();
  while (!arg.atEnd()) {
    QVariant e = arg.asVariant();
    // Elements of an av arrive wrapped in QDBusVariant. One layer is removed here, so a
    // QDBusVariant that is still seen later was a variant inside a variant.
    if (*ofVariants && e.metaType().id() == qMetaTypeId<QDBusVariant>()) e = e.value<QDBusVariant>().variant();
    out->push_back(e);
  }
  arg.endArray();
  return true;
}

// One row of scalars: numbers, booleans or texts (or any scalar of av).
bool read_row(const QVariantList& elems, bool ofVariants, std::vector<Cell>* row, bool* text, std::string* why) {
  // Cells are appended as they are read, so on failure the row is left partly filled and the
  // caller must drop it. *text is only ever set, never cleared, and stays false for an empty row
  // or a row of variants.
  for (const QVariant& e : elems) {
    Cell c;
    int t = e.metaType().id();
    if (ofVariants) {
      if (!change_to_double(e, &c.number)) {
        *why = "arrays nested deeper than rows and columns are not accepted";
        return false;
      }
    } else if (t == QMetaType::QString) {
      c.isText = true;
      c.text = to_cp1252(e.toString());
      *text = true;
    } else if (t == QMetaType::Bool) {
      c.number = e.toBool() ? 1 : 0;
    } else if (is_number_type(t)) {
      c.number = e.toDouble();
    } else {
      *why = "arrays of this element type are not accepted";
      return false;
    }
    row->push_back(std::move(c));
  }
  return true;
}

// One argument (the content of its variant) in rows and columns.
bool shape_argument(const QVariant& v, Shaped* out, std::string* why) {
  int t = v.metaType().id();
  Cell c;
  if (t == QMetaType::Bool) {
    c.number = v.toBool() ? 1 : 0;
  } else if (is_number_type(t)) {
    c.number = v.toDouble();
  } else if (t == QMetaType::QString) {
    c.isText = true;
    c.text = to_cp1252(v.toString());
  } else if (t == qMetaTypeId<QDBusObjectPath>()) {
    *why = "object paths are not accepted";
    return false;
  } else if (t == qMetaTypeId<QDBusVariant>()) {
    *why = "variants inside variants are not accepted";
    return false;
  } else {
    QVariantList elems;
    bool ofVariants = false;
    QString sig;
    // Signatures, file descriptors and other types without a branch of their own end here with
    // *why empty and are named by their type; structures and dictionaries already have their text.
    if (!array_elements(v, &elems, &ofVariants, why, &sig)) {
      if (why->empty()) *why = std::string("arguments of type ") + v.metaType().name() + " are not accepted";
      return false;
    }
    // Catches types such as "aaad" before any row is read. Deeper nesting hidden in variants, such
    // as an array inside a row of "aav", is found by change_to_double instead.
    if (sig.startsWith("aaa")) {
      *why = "arrays nested deeper than rows and columns are not accepted";
      return false;
    }
    // An array of arrays: rows of equal length.
    bool nested = sig.startsWith("aa") ||
                  (t == QMetaType::QVariantList && !elems.empty() && elems.front().metaType().id() == QMetaType::QVariantList);
    if (nested) ofVariants = false;
    if (!nested) {
      std::vector<Cell> row;
      bool text = false;
      if (!read_row(elems, ofVariants, &row, &text, why)) return false;
      // An empty flat array therefore becomes 1 x 0, whereas an empty array of arrays becomes 0 x
      // 0.
      out->rows = 1;
      out->cols = int(row.size());
      out->cells = std::move(row);
      return true;
    }
    out->rows = int(elems.size());
    // -1 means that no row has been seen yet, so the first row sets the width. With rows {1, 2, 3}
    // and {4, 5}, cols becomes 3 and the second row, of length 2, is refused.
    out->cols = -1;
    bool anyText = false, anyNumber = false;
    for (const QVariant& r : elems) {
      QVariantList inner;
      bool innerVariants = false;
      if (!array_elements(r, &inner, &innerVariants, why)) {
        if (why->empty()) *why = "rows must be arrays";
        return false;
      }
      std::vector<Cell> row;
      bool text = false;
      if (!read_row(inner, innerVariants, &row, &text, why)) return false;
      if (out->cols >= 0 && int(row.size()) != out->cols) {
        *why = "rows of different lengths are not accepted";
        return false;
      }
      out->cols = int(row.size());
      (text ? anyText : anyNumber) = true;
      for (Cell& x : row) out->cells.push_back(std::move(x));
    }
    // A matrix holds either texts or numbers, and fill_value decides which from the first cell
    // alone, so mixed rows must not get through.
    if (anyText && anyNumber) {
      *why = "rows of texts and rows of numbers cannot be mixed";
      return false;
    }
    if (out->cols < 0) out->cols = 0;
    if (out->rows == 0) out->cols = 0;
    return true;
  }
  out->rows = out->cols = 1;
  out->cells.push_back(std::move(c));
  return true;
}

// Fills a script value from the shaped argument: element (i, j) of row i
// lands at M(i, j).
bool fill_value(Datum* d, const Shaped& s) {
  // Without cells there is no text to see, so even an empty array of texts becomes a real matrix.
  bool text = !s.cells.empty() && s.cells.front().isText;
  if (s.cells.empty() && s.rows == 1) text = false;
  MatrixDesc m{};
  if (text ? !vn_AllocStringMatrix(&m, s.rows, s.cols) : !vn_AllocRealMatrix(&m, s.rows, s.cols)) return false;
  // The value is touched only once the allocation has succeeded; a false return leaves *d as it
  // was.
  d->type = text ? DT_STRING_MATRIX : DT_REAL_MATRIX;
  d->u.m = m;
  for (int i = 0; i < s.rows; ++i)
    for (int j = 0; j < s.cols; ++j) {
      const Cell& c = s.cells[size_t(i) * size_t(s.cols) + size_t(j)];
      // Script matrices are 1-based and stored column by column, while the cells are row by row.
      // In a 2 x 3 matrix, i = 1 and j = 2 read cell 1 * 3 + 2 = 5 and write k = 1 + 1 + 2 * 2 =
      // 6.
      int k = 1 + i + j * s.rows;
      // Texts are duplicated because the cells die when ArgumentsToValues returns.
      if (text) d->u.m.str[k] = ql_StrDup(c.text.c_str());
      else d->u.m.re[k] = c.number;
    }
  return true;
}

}  // namespace

// Must have run before a variant holding rows from ValueToVariant is sent, as the marshaller can
// write only registered types.
void RegisterAutomationTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  qDBusRegisterMetaType<RealRows>();
  qDBusRegisterMetaType<TextRows>();
}

Datum* ArgumentsToValues(const QVariant& av, int* count, std::string* why) {
  why->clear();
  *count = 0;
  QVariantList elems;
  bool ofVariants = false;
  // A call message without a second argument ends up here, since AnswerCall then passes an invalid
  // QVariant; it counts as a call with no arguments.
  if (!av.isValid()) return nullptr;
  // A received array of another type, such as "ad", is read successfully but is still refused,
  // because its elements are not variants.
  if (!array_elements(av, &elems, &ofVariants, why) || !ofVariants) {
    if (why->empty()) *why = "the arguments must be an array of variants";
    return nullptr;
  }
  if (elems.size() > kMaxArguments) {
    *why = "at most 16 arguments are accepted";
    return nullptr;
  }
  // All arguments are shaped before the first script value is allocated, so one bad argument needs
  // no cleanup.
  std::vector<Shaped> shaped(size_t(elems.size()));
  for (qsizetype i = 0; i < elems.size(); ++i) {
    if (!shape_argument(elems[i], &shaped[size_t(i)], why)) {
      *why = "argument " + std::to_string(i + 1) + ": " + *why;
      return nullptr;
    }
  }
  if (shaped.empty()) return nullptr;
  CallInfo ci{};
  Datum* args = nullptr;
  int n = int(shaped.size());
  if (!ql_CreateArgs(&args, n, 0, 1, &ci) || !args) {
    *why = "out of memory";
    return nullptr;
  }
  for (int i = 0; i < n; ++i) {
    if (!fill_value(&args[i + 1], shaped[size_t(i)])) {
      // Only arguments 1 to i have been filled, so the count is lowered to keep ql_FreeArgs away
      // from the rest.
      ci.nargs = i;
      ql_FreeArgs(args, nullptr, &ci);
      *why = "out of memory";
      return nullptr;
    }
  }
  *count = n;
  return args;
}

QVariant ValueToVariant(const Datum* v, VectorRule rule) {
  if (!v) return QVariant();
  if (v->type == DT_REAL_SCALAR) return QVariant(v->u.num);
  if (v->type != DT_REAL_MATRIX && v->type != DT_STRING_MATRIX) return QVariant();
  const MatrixDesc& m = v->u.m;
  bool text = v->type == DT_STRING_MATRIX;
  // Tested before the rule, so a 1 x 1 matrix gives a scalar under both Call and Call2.
  if (m.count == 1) return text ? QVariant(from_cp1252(m.str[1])) : QVariant(m.re[1]);
  // With a single row or column, storage order equals element order, so 1 x 3 and 3 x 1 both give
  // the same flat list by counting k from 1 to 3.
  if (rule == VectorRule::Call2 && m.count > 1 && (m.rows == 1 || m.cols == 1)) {
    if (text) {
      QStringList l;
      for (int k = 1; k <= m.count; ++k) l << from_cp1252(m.str[k]);
      return QVariant(l);
    }
    QList<double> l;
    for (int k = 1; k <= m.count; ++k) l << m.re[k];
    return QVariant::fromValue(l);
  }
  // Row i of the result is row i of the matrix.
  if (text) {
    TextRows rows;
    for (int i = 1; i <= m.rows; ++i) {
      QStringList r;
      for (int j = 1; j <= m.cols; ++j) r << from_cp1252(m.str[i + (j - 1) * m.rows]);
      rows << r;
    }
    return QVariant::fromValue(rows);
  }
  RealRows rows;
  for (int i = 1; i <= m.rows; ++i) {
    QList<double> r;
    // Undoes the column-by-column storage: in a 2 x 3 matrix, row 1, column 3 is read from 1 + 2 *
    // 2 = 5.
    for (int j = 1; j <= m.cols; ++j) r << m.re[i + (j - 1) * m.rows];
    rows << r;
  }
  return QVariant::fromValue(rows);
}

std::string ScriptErrorText(uint32_t code) {
  char message[128] = {0};
  ql_get_exception_string(code, message);
  char* utf8 = ql_cp1252_to_utf8(message);
  std::string text = utf8 ? utf8 : message;
  x_free(utf8);
  char head[64];
  // The number is in upper-case hexadecimal without padding, so code 26 prints as 1A. Even eight
  // digits need only 36 bytes with the terminator.
  std::snprintf(head, sizeof head, "Quillet Exception Number %0X\n\n", code);
  return head + text;
}

// Takes over args on every path, so the caller must not free them afterwards. ArgumentsToValues
// gives null and a count of 0 for a call without arguments, and that pair is passed on as it is.
CallOutcome CallScriptForAutomation(ScriptContext* ctx, const QString& name, Datum* args, int count,
                                    VectorRule rule) {
  CallOutcome out;
  CallInfo ci{0, count, 1, ctx};
  Datum* results = nullptr;
  std::string fn = to_cp1252(name);
  int ok = vn_ExecuteFunction_2(ctx, fn.c_str(), args, &results, &ci);
  if (!ok) {
    // A failed call that left no error code is reported as an unknown function, so error is not 0
    // when ok is false.
    out.error = ci.error ? ci.error : int32_t(QL_E_UNKNOWNFN);
    CallInfo free_ci{0, count, 0, ctx};
    ql_FreeArgs(args, nullptr, &free_ci);
    return out;
  }
  if (ci.error) {
    out.error = ci.error;
  } else {
    out.ok = true;
    // The conversion has to come before ql_FreeArgs below, because it reads the result's own
    // storage; the variant keeps copies.
    out.result = ValueToVariant(results ? &results[1] : nullptr, rule);
  }
  CallInfo free_ci{0, count, results ? 1 : 0, ctx};
  ql_FreeArgs(args, results, &free_ci);
  return out;
}

}  // namespace kvauto
