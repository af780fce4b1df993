// Value copies and value records of maps and containers.
#include "kvstore/kv_values.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "lm_sl/ql_extension.h"
#include "storage/cfb.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"

// ---- copies ----------------------------------------------------------------------

Datum* KvCopyValue(const Datum& v) {
  // A scalar is stored as a 1 x 1 matrix, so the values of a map are matrices and KvFreeValue
  // needs no case for plain numbers.
  if (v.type == DT_REAL_SCALAR) {
    Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
    if (!r) return nullptr;
    r[1].type = DT_REAL_MATRIX;
    if (!vn_AllocRealMatrix(&r[1].u.m, 1, 1)) {
      x_free(r);
      return nullptr;
    }
    // Matrix elements count from 1, so the single number sits at index 1.
    r[1].u.m.re[1] = v.u.num;
    return r;
  }
  // Null stands for an unsupported type as well as for lack of memory; callers that must report
  // which one test the type first.
  if (v.type != DT_REAL_MATRIX && v.type != DT_STRING_MATRIX && v.type != DT_COMPLEX_MATRIX) return nullptr;
  return ql_CopyDatum(&v);
}

void KvFreeValue(Datum* v) {
  if (!v) return;
  // The matrix goes first, because its descriptor lies inside the block freed next.
  vn_FreeMatrix(&v[1]);
  x_free(v);
}

// ---- writing ------------------------------------------------------------------------

void KvWriter::U16(uint16_t v) {
  // Low byte first whatever the machine's own order: 0x1234 is written as 34 12. The wider numbers
  // are built on this.
  m_out.push_back(uint8_t(v));
  m_out.push_back(uint8_t(v >> 8));
}
void KvWriter::U32(uint32_t v) {
  U16(uint16_t(v));
  U16(uint16_t(v >> 16));
}
void KvWriter::F64(double v) {
  uint64_t b;
  // The bit pattern is copied, not converted, so a number reads back exactly as it was.
  std::memcpy(&b, &v, 8);
  U32(uint32_t(b));
  U32(uint32_t(b >> 32));
}
void KvWriter::Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  m_out.insert(m_out.end(), b, b + n);
}

void KvWriter::Header(uint16_t tag, uint32_t size) {
  // The untagged form has a two-byte tag and a two-byte size. 0xFFFF in the size announces a
  // four-byte size, so a size of exactly 65535 must take the long form too.
  if (!m_tagged) {
    U16(tag);
    if (size < 0xFFFF) {
      U16(uint16_t(size));
    } else {
      U16(0xFFFF);
      U32(size);
    }
    return;
  }
  // The tagged form spends one byte each on small tags and sizes, and 0xFF announces a wider
  // field. A size of 300 becomes FF 2C 01, and one of 65535 or more adds FFFF and four bytes.
  if (tag < 255) {
    m_out.push_back(uint8_t(tag));
  } else {
    m_out.push_back(0xFF);
    U16(tag);
  }
  if (size < 255) {
    m_out.push_back(uint8_t(size));
  } else if (size < 65535) {
    m_out.push_back(0xFF);
    U16(uint16_t(size));
  } else {
    m_out.push_back(0xFF);
    U16(0xFFFF);
    U32(size);
  }
}

namespace {
// One length byte, or the mark plus two bytes, or the mark plus two plus four. The limits must
// stay equal to those in PrefixedString.
size_t PrefixLength(size_t n) { return n < 255 ? 1 : n < 65534 ? 3 : 7; }
}  // namespace

void KvWriter::PrefixedString(const std::string& text) {
  const std::string s = xtext::leaving_script(text);
  // Counted after the conversion, since the prefix must give the number of bytes that follow it.
  size_t n = s.size();
  if (n < 255) {
    m_out.push_back(uint8_t(n));
  } else if (n < 65534) {
    // The two-byte form stops at 65533 because the reader takes 0xFFFE as the mark of a wide
    // string; a string of 65534 bytes uses the four-byte form.
    m_out.push_back(0xFF);
    U16(uint16_t(n));
  } else {
    m_out.push_back(0xFF);
    U16(0xFFFF);
    U32(uint32_t(n));
  }
  Bytes(s.data(), n);
}

void KvWriter::Key(const std::string& key) {
  Header(KV_REC_KEY, uint32_t(PrefixLength(key.size()) + key.size()));
  PrefixedString(key);
}

void KvWriter::FileHeader(uint16_t version) {
  Header(KV_REC_HEADER, 2);
  U16(version);
}

bool KvWriter::Value(const Datum& v) {
  const MatrixDesc& m = v.u.m;
  // A scalar has its number where a matrix has its descriptor, so its count must not be read.
  uint64_t n = v.type == DT_REAL_SCALAR ? 1 : uint64_t(m.count);
  // Starts at 8 for the rows and columns; a 2 x 3 real matrix comes to 8 + 48 = 56. The sum is
  // kept in 64 bits so that the limit below can be tested.
  uint64_t size = 8;
  uint16_t tag;
  switch (v.type) {
    case DT_REAL_SCALAR:
    case DT_REAL_MATRIX: tag = KV_REC_REAL; size += 8 * n; break;
    case DT_COMPLEX_MATRIX: tag = KV_REC_COMPLEX; size += 16 * n; break;
    case DT_STRING_MATRIX:
      tag = KV_REC_STRING;
      for (uint64_t k = 1; k <= n; ++k) size += 4 + (m.str[k] ? std::strlen(m.str[k]) : 0);
      break;
    default: return false;
  }
  // Refused before the header, so nothing of an oversized value reaches the output.
  if (size > 0xFFFFFFFFull) return false;
  Header(tag, uint32_t(size));
  // Written as a 1 x 1 matrix, which is also how it reads back.
  if (v.type == DT_REAL_SCALAR) {
    U32(1);
    U32(1);
    F64(v.u.num);
    return true;
  }
  U32(uint32_t(m.rows));
  U32(uint32_t(m.cols));
  for (uint64_t k = 1; k <= n; ++k) {
    if (tag == KV_REC_REAL) {
      F64(m.re[k]);
    } else if (tag == KV_REC_COMPLEX) {
      F64(m.cx[k].re);
      F64(m.cx[k].im);
    } else {
      const std::string text = xtext::leaving_script(m.str[k] ? m.str[k] : "");
      U32(uint32_t(text.size()));
      Bytes(text.data(), text.size());
    }
  }
  return true;
}

// ---- reading --------------------------------------------------------------------------

bool KvReader::Need(uint64_t n) {
  // Compared with what is left instead of adding to the position, as a huge n would wrap the sum.
  // A failure sticks: once m_ok is false, every later read that asks here fails as well.
  if (!m_ok || n > m_n - m_at) return m_ok = false;
  return true;
}

bool KvReader::U16(uint16_t* v) {
  if (!Need(2)) return false;
  *v = uint16_t(m_p[m_at] | m_p[m_at + 1] << 8);
  m_at += 2;
  return true;
}

bool KvReader::U32(uint32_t* v) {
  uint16_t lo, hi;
  if (!U16(&lo) || !U16(&hi)) return false;
  *v = uint32_t(lo) | uint32_t(hi) << 16;
  return true;
}

bool KvReader::F64(double* v) {
  uint32_t lo, hi;
  if (!U32(&lo) || !U32(&hi)) return false;
  uint64_t b = uint64_t(lo) | uint64_t(hi) << 32;
  std::memcpy(v, &b, 8);
  return true;
}

bool KvReader::Skip(uint64_t n) {
  if (!Need(n)) return false;
  m_at += size_t(n);
  return true;
}

bool KvReader::Bytes(std::string* s, uint64_t n) {
  if (!Need(n)) return false;
  s->assign(reinterpret_cast<const char*>(m_p + m_at), size_t(n));
  m_at += size_t(n);
  return true;
}

bool KvReader::Header(uint16_t* tag, uint32_t* size) {
  if (!m_tagged) {
    uint16_t s;
    if (!U16(tag) || !U16(&s)) return false;
    // Undoes the writer's long form: anything but 0xFFFF is the size itself.
    if (s != 0xFFFF) {
      *size = s;
      return true;
    }
    return U32(size);
  }
  if (!Need(1)) return false;
  uint8_t b = m_p[m_at++];
  if (b == 0xFF) {
    if (!U16(tag)) return false;
  } else {
    *tag = b;
  }
  if (!Need(1)) return false;
  b = m_p[m_at++];
  if (b != 0xFF) {
    *size = b;
    return true;
  }
  uint16_t s;
  if (!U16(&s)) return false;
  if (s != 0xFFFF) {
    *size = s;
    return true;
  }
  return U32(size);
}

bool KvReader::PrefixedString(std::string* s, uint64_t limit) {
  if (!Need(1)) return false;
  uint64_t n = m_p[m_at++];
  if (n == 0xFF) {
    uint16_t w;
    if (!U16(&w)) return false;
    n = w;
    if (w == 0xFFFE) return m_ok = false;  // wide strings are not written here
    if (w == 0xFFFF) {
      uint32_t l;
      if (!U32(&l)) return false;
      n = l;
    }
  }
  // The limit is the length of the record around the string, so a prefix that claims more is
  // refused before anything is allocated.
  if (n > limit || !Need(n)) return m_ok = false;
  s->assign(reinterpret_cast<const char*>(m_p + m_at), size_t(n));
  m_at += size_t(n);
  return true;
}

bool KvReader::FileHeader(uint16_t version) {
  uint16_t tag, v;
  uint32_t size;
  // Tag, size and version must all match, which also turns away the other form of the same map.
  if (!Header(&tag, &size) || tag != KV_REC_HEADER || size != 2 || !U16(&v) || v != version)
    return m_ok = false;
  return true;
}

Datum* KvReader::Value(uint16_t tag, uint32_t size) {
  // With the whole record known to be in the buffer, the two reads below cannot run short and
  // their results need no test.
  if (!Need(size) || size < 8) return m_ok = false, nullptr;
  const size_t end = m_at + size;
  uint32_t rows, cols;
  U32(&rows);
  U32(&cols);
  // Multiplied in 64 bits: 65536 x 65536 would be 0 in 32 bits and pass as an empty matrix.
  const uint64_t n = uint64_t(rows) * cols;
  const uint64_t payload = size - 8;
  // Dimensions must fit the interpreter's 32-bit matrices and the record.
  if (rows > INT32_MAX || cols > INT32_MAX || n > INT32_MAX) return m_ok = false, nullptr;
  // The payload must fit the dimensions exactly, 48 bytes for 2 x 3 reals. Together with the test
  // of the record size this ties the allocation below to bytes that are really there.
  if (tag == KV_REC_REAL && payload != 8 * n) return m_ok = false, nullptr;
  if (tag == KV_REC_COMPLEX && payload != 16 * n) return m_ok = false, nullptr;
  // Strings vary in length, so only the minimum of one four-byte length per element can be asked
  // for; the loop checks the rest.
  if (tag == KV_REC_STRING && payload < 4 * n) return m_ok = false, nullptr;
  if (tag != KV_REC_REAL && tag != KV_REC_COMPLEX && tag != KV_REC_STRING) return m_ok = false, nullptr;
  Datum* r = static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum)));
  if (!r) return m_ok = false, nullptr;
  MatrixDesc& m = r[1].u.m;
  bool alloc = false;
  if (tag == KV_REC_REAL) {
    r[1].type = DT_REAL_MATRIX;
    alloc = vn_AllocRealMatrix(&m, int32_t(rows), int32_t(cols));
  } else if (tag == KV_REC_COMPLEX) {
    r[1].type = DT_COMPLEX_MATRIX;
    alloc = vn_AllocComplexMatrix(&m, int32_t(rows), int32_t(cols));
  } else {
    r[1].type = DT_STRING_MATRIX;
    alloc = vn_AllocStringMatrix(&m, int32_t(rows), int32_t(cols));
  }
  if (!alloc) {
    // There is no matrix yet, so only the outer block is released.
    x_free(r);
    return m_ok = false, nullptr;
  }
  for (uint64_t k = 1; k <= n && m_ok; ++k) {
    if (tag == KV_REC_REAL) {
      F64(&m.re[k]);
    } else if (tag == KV_REC_COMPLEX) {
      F64(&m.cx[k].re);
      F64(&m.cx[k].im);
    } else {
      uint32_t len;
      // The length itself may run past the record's end; then nothing of
      // the record is left for the characters.
      if (!U32(&len) || m_at > end || len > end - m_at) {
        m_ok = false;
        break;
      }
      if (len == 0) {
        m.str[k] = nullptr;  // an empty element reads as none
        continue;
      }
      char* s = static_cast<char*>(x_malloc(size_t(len) + 1));
      if (!s) {
        m_ok = false;
        break;
      }
      std::memcpy(s, m_p + m_at, len);
      s[len] = 0;
      m.str[k] = s;
      m_at += len;
    }
  }
  // Bytes left over in the record are an error too: the strings must end exactly where the record
  // does.
  if (!m_ok || m_at != end) {
    m_ok = false;
    KvFreeValue(r);
    return nullptr;
  }
  return r;
}

// ---- files ---------------------------------------------------------------------------------

bool KvReadFile(const std::string& path, std::vector<uint8_t>* out, uint64_t cap) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  // The size is tested against the cap before the buffer grows, and a failed ftell gives -1, which
  // stops here as well.
  ok = ok && size >= 0 && uint64_t(size) <= cap && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(size_t(size));
    // An empty file is a success and needs no read.
    ok = size == 0 || std::fread(out->data(), 1, size_t(size), f) == size_t(size);
  }
  std::fclose(f);
  return ok;
}

bool KvWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Open reports failure by its result; exceptions of the file class from the later calls are
  // turned into the same false.
  try {
    fc::CFile f;
    if (!f.Open(path, fc::CFile::modeCreate | fc::CFile::modeWrite)) return false;
    f.Write(bytes.data(), bytes.size());
    f.Close();
    return true;
  } catch (const fc::CException&) {
    return false;
  }
}

bool KvReadStream(stg::Storage& st, const std::string& name, std::vector<uint8_t>* out) {
  stg::StreamPtr s;
  if (!stg::succeeded(st.open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s))) return false;
  stg::StatStg info;
  // The limit of 2 GiB keeps the size exact in the 32-bit count passed to read.
  if (!stg::succeeded(s->stat(&info)) || info.size > (uint64_t(1) << 31)) return false;
  out->resize(size_t(info.size));
  uint32_t got = 0;
  if (!out->empty() && (!stg::succeeded(s->read(out->data(), uint32_t(out->size()), &got)) || got != out->size()))
    return false;
  return true;
}

bool KvWriteStream(stg::Storage& st, const std::string& name, const std::vector<uint8_t>& bytes) {
  stg::StreamPtr s;
  if (!stg::succeeded(st.create_stream(name, stg::STGM_CREATE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_READWRITE, &s)))
    return false;
  uint32_t written = 0;
  // The count is compared too, so a short write fails even when the call reports success.
  return stg::succeeded(s->write(bytes.data(), uint32_t(bytes.size()), &written)) && written == bytes.size();
}
