// Attribute values as text and back, and the caption of a path.
#include "ncdf/ncdf_attr_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "nc/lm_nc.h"
#include "ncdf/ncdf_value_list.h"

namespace ncdf {

namespace {

// printf's "%.<precision>g", independent of the C locale.
std::string general(double x, int precision) {
  // 64 bytes are enough for the precisions used here: at 20 digits the sign, the point, leading
  // zeros or an exponent add only a few characters.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
  return std::string(buf, r.ptr);
}

const char* kTypeNames[] = {"", "byte", "char", "short", "long", "float", "double"};

// The size of one element in bytes. 0 marks a type code outside the six known ones, which
// AttributeBytes uses to refuse it.
size_t type_size(int type) {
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

template <class T>
T at(const std::vector<unsigned char>& b, int k) {
  // k counts elements, not bytes. The value is copied out with memcpy because the byte buffer
  // promises no alignment for T.
  T v;
  std::memcpy(&v, b.data() + size_t(k) * sizeof(T), sizeof(T));
  return v;
}

template <class T>
void put(std::vector<unsigned char>* b, T v) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  b->insert(b->end(), raw, raw + sizeof(T));
}

}  // namespace

std::string FormatAttributeValue(int ncid, int var, const char* name, bool long_form, std::string* type_name) {
  if (type_name) type_name->clear();
  int type = 0, length = 0;
  if (!name || lm_nc::ncattinq(ncid, var, name, &type, &length) < 0 || type < 1 || type > 6 || length < 0)
    return std::string();
  if (type_name) *type_name = kTypeNames[type];
  // The extra byte keeps the buffer non-empty for an attribute of length 0.
  std::vector<unsigned char> b(type_size(type) * size_t(length) + 1);
  if (length > 0 && lm_nc::ncattget(ncid, var, name, b.data()) < 0) return std::string();
  std::string out;
  // Only missing_value in the long form gets 20 digits, so that the number can be typed back
  // unchanged; other reals show 4, so 3.14159 reads 3.142.
  bool precise = long_form && std::strcmp(name, "missing_value") == 0;
  if (type == lm_nc::kChar) {
    for (char c : lm_nc::ncchar_from_file(reinterpret_cast<const char*>(b.data()), size_t(length))) {
      // Backslash, tab and newline become two-character escapes, which keeps the value on one
      // line. AttributeBytes turns them back when the edited text is stored.
      if (c == '\\') out += "\\\\";
      else if (c == '\t') out += "\\t";
      else if (c == '\n') out += "\\n";
      else out += c;
      if (!long_form && out.size() > kAttrLineMax) break;
    }
  }
  for (int k = 0; type != lm_nc::kChar && k < length; ++k) {
    if (k) out += ", ";
    switch (type) {
      case lm_nc::kByte: out += std::to_string(unsigned(b[size_t(k)])); break;
      case lm_nc::kShort: out += std::to_string(at<int16_t>(b, k)); break;
      case lm_nc::kLong: out += std::to_string(at<int32_t>(b, k)); break;
      case lm_nc::kFloat: out += general(double(at<float>(b, k)), precise ? 20 : 4); break;
      case lm_nc::kDouble: out += general(at<double>(b, k), precise ? 20 : 4); break;
    }
    if (!long_form && out.size() > kAttrLineMax) break;
  }
  // The loops stop after the piece that passed the limit, so the text can be a little too long
  // here and is cut to the exact length.
  if (!long_form && out.size() > kAttrLineMax) out.resize(kAttrLineMax);
  return out;
}

bool AttributeBytes(int type, int length, const std::string& text, std::vector<unsigned char>* out) {
  out->clear();
  if (type == lm_nc::kChar) {
    for (size_t k = 0; k < text.size(); ++k) {
      char c = text[k];
      // Only \\, \n and \t are decoded. A backslash before another character, or at the very end,
      // stays as typed.
      if (c == '\\' && k + 1 < text.size()) {
        char e = text[k + 1];
        if (e == '\\' || e == 'n' || e == 't') {
          out->push_back(e == 'n' ? '\n' : e == 't' ? '\t' : '\\');
          ++k;
          continue;
        }
      }
      out->push_back((unsigned char)c);
    }
    const std::string file = lm_nc::ncchar_to_file(reinterpret_cast<const char*>(out->data()), out->size());
    out->assign(file.begin(), file.end());
    return true;
  }
  if (type_size(type) == 0) return false;
  int records = 0, most = 0;
  ValueToken* head = ParseValueList(text.c_str(), ',', '.', 0, &records, &most);
  std::vector<unsigned char> bytes;
  // A numeric attribute keeps its element count: for length 3 the text "1, 2, 3" fits and "1, 2"
  // is refused.
  bool ok = most == length;
  for (ValueToken* t = head; ok && t; t = t->next) {
    if (t->type == kValueRecordEnd) continue;
    double x = 0;
    bool integer = t->type == kValueInteger;
    if ((!integer && t->type != kValueReal) || !ValueAsDouble(t->text, &x)) {
      ok = false;
      break;
    }
    switch (type) {
      case lm_nc::kByte:
        // Bytes are taken as unsigned, matching the way FormatAttributeValue prints them: 255 is
        // accepted, -1 and 1.5 are not.
        ok = integer && x >= 0 && x <= 255;
        if (ok) put(&bytes, uint8_t(x));
        break;
      case lm_nc::kShort:
        ok = integer && x >= -32768 && x <= 32767;
        if (ok) put(&bytes, int16_t(x));
        break;
      case lm_nc::kLong:
        ok = integer;
        if (ok) put(&bytes, int32_t(x));
        break;
      case lm_nc::kFloat:
        // A value that rounds beyond the float range would be written as
        // infinity: below 2^128 - 2^103 it rounds to at most the largest float.
        ok = std::fabs(x) < 0x1.ffffffp+127;
        if (ok) put(&bytes, float(x));
        break;
      case lm_nc::kDouble: put(&bytes, x); break;
    }
  }
  // The loop leaves by break instead of returning, so the token list is freed on success and
  // failure alike. After a failure *out stays empty.
  FreeValueList(head);
  if (!ok) return false;
  *out = std::move(bytes);
  return true;
}

std::string CaptionOfPath(const std::string& path, int max) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  std::string name = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  size_t m = size_t(max < 0 ? 0 : max);
  size_t d = dir.size(), n = name.size(), e = ext.size();
  // Example with "/data/run/test.nc" (directory 10, name 4, extension 3 characters): max 17
  // returns the path, max 10 gives "/...un/test.nc", max 6 gives "/.../test.nc" and max 4 gives
  // "/.../test". The leading dots come on top of max, so a shortened caption can be longer than
  // max.
  if (d + n + e <= m) return path;
  if (n + e < m) return "/..." + path.substr(path.size() - m);
  if (n < m) return "/.../" + name + ext;
  return "/.../" + (name + ext).substr(0, m);
}

}  // namespace ncdf
