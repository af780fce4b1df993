// The archive: buffering, numbers, strings and object tags.
#include <cstring>
#include <exception>
#include <mutex>

#include "fc/fc_archive.h"
#include "xlib/x_text.h"
#include "xlib/x_le.h"

namespace fc {

namespace {

// A tag is 16 bits. 0 is a null pointer, 0xFFFF announces a new class, and the top bit marks a
// class seen before, so 0x8005 is class 5 and 0x0005 is object 5. 0x7FFF says that the index
// follows as 32 bits, with the top bit again marking a class. Indexes from 0x7FFF up must take
// that long form, because 0x8000 | 0x7FFF would read as the new-class tag.
constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
// More objects than any file of the system holds; a larger index in a file
// is damage, not data.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFF;

// Built on first use, so a class can register itself from a static initializer of another source
// file whatever order those run in.
std::map<std::string, const CRuntimeClass*>& registry() {
  static std::map<std::string, const CRuntimeClass*> r;
  return r;
}
std::mutex& registry_lock() {
  static std::mutex m;
  return m;
}

}  // namespace

// Compares descriptors by address up the base chain. A class counts as derived from itself, and a
// null base gives false.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

// Keeps the pointer, not a copy, so the descriptor must outlive the lookups. A second class of the
// same name replaces the first.
const CRuntimeClass* CRuntimeClass::Register(const CRuntimeClass* cls) {
  std::lock_guard<std::mutex> lock(registry_lock());
  registry()[cls->m_lpszClassName] = cls;
  return cls;
}

const CRuntimeClass* CRuntimeClass::FromName(const std::string& name) {
  std::lock_guard<std::mutex> lock(registry_lock());
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

// The file is borrowed: Close and Abort only forget the pointer, and the caller still closes the
// file afterwards. The count of exceptions in flight is kept so that the destructor can tell a
// normal end from unwinding.
CArchive::CArchive(CFile* file, unsigned mode, size_t buffer_size)
    : m_file(file), m_load((mode & load) != 0), m_buf(buffer_size < 16 ? 16 : buffer_size),
      m_uncaught(std::uncaught_exceptions()) {}

CArchive::~CArchive() {
  // Buffered bytes are written only when no exception has started since construction; during
  // unwinding they are dropped, so a half-written object is not completed by accident. Comparing
  // counts instead of testing for zero keeps this right for an archive created while another
  // exception is already unwinding.
  if (m_file && !m_load && std::uncaught_exceptions() == m_uncaught) {
    try {
      Flush();
    } catch (const CException& e) {
      // A destructor must not throw, so a failed write is only logged here. Callers that need to
      // know about it call Close, which lets the exception through.
      x_log_error("%s", e.what());
    }
  }
  Abort();
}

void CArchive::require_load() const {
  if (!m_file) AfxThrowArchiveException(CArchiveException::genericException);
  if (!m_load) AfxThrowArchiveException(CArchiveException::writeOnly);
}

void CArchive::require_store() const {
  if (!m_file) AfxThrowArchiveException(CArchiveException::genericException);
  if (m_load) AfxThrowArchiveException(CArchiveException::readOnly);
}

void CArchive::Flush() {
  if (!m_file) return;
  if (!m_load && m_pos > 0) {
    size_t n = m_pos;
    // Reset before the write, so that if it throws, a later Flush or the destructor does not send
    // the same bytes again.
    m_pos = 0;
    m_file->Write(m_buf.data(), n);
  }
}

void CArchive::Close() {
  if (!m_file) return;
  Flush();
  m_file = nullptr;
}

void CArchive::Abort() {
  m_file = nullptr;
  m_pos = m_end = 0;
}

// Brings at least `need` bytes into the buffer, or as many as remain.
void CArchive::fill(size_t need) {
  if (m_end - m_pos >= need || m_eof) return;
  // Unread bytes move to the front to free the rest of the buffer. The read then asks for all the
  // free space, not just the bytes needed, which keeps file calls few.
  memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
  m_end -= m_pos;
  m_pos = 0;
  while (m_end < need && !m_eof) {
    size_t got = m_file->Read(m_buf.data() + m_end, m_buf.size() - m_end);
    if (got == 0) m_eof = true;
    m_end += got;
  }
}

// The file's position is already past what the buffer holds, so the unread buffer bytes are added.
// With a length of 100, a position of 64 and 10 bytes unread, 46 are left.
uint64_t CArchive::BytesLeft() const {
  require_load();
  const uint64_t length = m_file->GetLength(), pos = m_file->GetPosition();
  return (m_end - m_pos) + (length > pos ? length - pos : 0);
}

// Returns fewer than n bytes only at the end of the file and does not raise for that; ReadExact
// turns a short count into the end-of-file exception.
size_t CArchive::Read(void* buf, size_t n) {
  require_load();
  auto* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < n) {
    if (m_pos == m_end) {
      // Large reads bypass the buffer.
      if (n - done >= m_buf.size()) {
        // One call is enough, because CFile::Read returns fewer bytes than asked only at the end.
        // The buffer is empty here, so the order of the bytes is kept.
        size_t got = m_file->Read(out + done, n - done);
        done += got;
        if (got == 0) m_eof = true;
        break;
      }
      fill(1);
      if (m_pos == m_end) break;
    }
    size_t take = std::min(n - done, m_end - m_pos);
    memcpy(out + done, m_buf.data() + m_pos, take);
    m_pos += take;
    done += take;
  }
  return done;
}

void CArchive::ReadExact(void* buf, size_t n) {
  if (Read(buf, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile, m_file ? m_file->GetFilePath() : "");
}

void CArchive::Write(const void* buf, size_t n) {
  require_store();
  auto* in = static_cast<const uint8_t*>(buf);
  // Large writes bypass the buffer (after what it holds).
  if (n >= m_buf.size()) {
    Flush();
    m_file->Write(in, n);
    return;
  }
  while (n > 0) {
    // A full buffer is flushed only when more bytes arrive. With a 4096-byte buffer holding 4000,
    // a write of 200 copies 96, flushes, and leaves 104 at the front.
    if (m_pos == m_buf.size()) Flush();
    size_t take = std::min(n, m_buf.size() - m_pos);
    memcpy(m_buf.data() + m_pos, in, take);
    m_pos += take;
    in += take;
    n -= take;
  }
}

void CArchive::Reserve(uint64_t more) {
  if (!m_file || m_load) return;
  // Bytes still in the buffer have not moved the file's position, so they are counted in. A total
  // that would overflow 64 bits drops the hint.
  const uint64_t at = m_file->GetPosition() + m_pos;
  if (more <= UINT64_MAX - at) m_file->Reserve(at + more);
}

CArchive& CArchive::operator<<(uint8_t v) {
  Write(&v, 1);
  return *this;
}
CArchive& CArchive::operator<<(uint16_t v) {
  uint8_t b[2];
  x_put_le16(b, v);
  Write(b, 2);
  return *this;
}
CArchive& CArchive::operator<<(uint32_t v) {
  uint8_t b[4];
  x_put_le32(b, v);
  Write(b, 4);
  return *this;
}
// Low half first, which together with the little-endian halves gives eight little-endian bytes.
// ReadUInt64 relies on this order.
void CArchive::WriteUInt64(uint64_t v) {
  *this << uint32_t(v) << uint32_t(v >> 32);
}
// Floating-point values travel as their bit pattern through the integer operators, so NaNs and
// signed zeros come back unchanged.
CArchive& CArchive::operator<<(float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  return *this << u;
}
CArchive& CArchive::operator<<(double v) {
  uint64_t u;
  memcpy(&u, &v, 8);
  WriteUInt64(u);
  return *this;
}

CArchive& CArchive::operator>>(uint8_t& v) {
  ReadExact(&v, 1);
  return *this;
}
CArchive& CArchive::operator>>(uint16_t& v) {
  uint8_t b[2];
  ReadExact(b, 2);
  v = x_le16(b);
  return *this;
}
CArchive& CArchive::operator>>(uint32_t& v) {
  uint8_t b[4];
  ReadExact(b, 4);
  v = x_le32(b);
  return *this;
}
uint64_t CArchive::ReadUInt64() {
  uint32_t lo, hi;
  *this >> lo >> hi;
  return uint64_t(hi) << 32 | lo;
}
CArchive& CArchive::operator>>(float& v) {
  uint32_t u;
  *this >> u;
  memcpy(&v, &u, 4);
  return *this;
}
CArchive& CArchive::operator>>(double& v) {
  uint64_t u = ReadUInt64();
  memcpy(&v, &u, 8);
  return *this;
}

// ---------------------------------------------------------------- strings

void CArchive::WriteStringLength(uint64_t n) {
  // Lengths up to 254 take one byte; 300 becomes FF 2C 01. The 16-bit form stops at 65533, because
  // 0xFFFE there is the wide-string marker, so 65534 becomes FF FF FF FE FF 00 00.
  if (n < 255) {
    *this << uint8_t(n);
  } else if (n < 0xFFFE) {
    *this << uint8_t(0xFF) << uint16_t(n);
  } else if (n < 0xFFFFFFFFu) {
    *this << uint8_t(0xFF) << uint16_t(0xFFFF) << uint32_t(n);
  } else {
    *this << uint8_t(0xFF) << uint16_t(0xFFFF) << uint32_t(0xFFFFFFFFu);
    WriteUInt64(n);
  }
}

// Undoes WriteStringLength, and also accepts the marker FF FE FF ahead of the prefix: FF FE FF 05
// is a wide string of 5 units. The length counts 16-bit units when *wide is set, bytes otherwise.
uint64_t CArchive::ReadStringLength(bool* wide) {
  if (wide) *wide = false;
  uint8_t b;
  *this >> b;
  if (b < 0xFF) return b;
  uint16_t w;
  *this >> w;
  if (w == 0xFFFE) {
    // The wide-string marker; the real length prefix follows.
    if (wide) *wide = true;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
  }
  if (w < 0xFFFF) return w;
  uint32_t d;
  *this >> d;
  if (d < 0xFFFFFFFFu) return d;
  return ReadUInt64();
}

std::string CArchive::ReadStringChars(uint64_t n, bool wide) {
  // Read in pieces, so that a damaged length meets the end of the file
  // before it becomes a huge allocation.
  uint64_t bytes = wide ? n * 2 : n;
  // Doubling such a count would wrap around to a small byte total, so it is refused before the
  // total is used.
  if (wide && n > (UINT64_MAX >> 1)) AfxThrowArchiveException(CArchiveException::endOfFile);
  std::string raw;
  while (raw.size() < bytes) {
    size_t piece = size_t(std::min<uint64_t>(bytes - raw.size(), 1 << 16));
    size_t at = raw.size();
    raw.resize(at + piece);
    ReadExact(raw.data() + at, piece);
  }
  if (!wide) return raw;
  std::string out;
  for (size_t i = 0; i < raw.size(); i += 2) {
    // Wide units are stored low byte first.
    uint32_t c = uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < raw.size()) {
      uint32_t d = uint8_t(raw[i + 2]) | uint8_t(raw[i + 3]) << 8;
      if (d >= 0xDC00 && d < 0xE000) {
        // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, written below as F0 9F 98 80. The extra step of i skips the second half.
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        i += 2;
      }
    }
    if (c < 0x80) out += char(c);
    else if (c < 0x800) { out += char(0xC0 | c >> 6); out += char(0x80 | (c & 0x3F)); }
    else if (c < 0x10000) {
      out += char(0xE0 | c >> 12); out += char(0x80 | (c >> 6 & 0x3F)); out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18); out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F)); out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

CArchive& CArchive::operator<<(const std::string& s) {
  WriteStringLength(s.size());
  Write(s.data(), s.size());
  return *this;
}

CArchive& CArchive::operator>>(std::string& s) {
  bool wide = false;
  uint64_t n = ReadStringLength(&wide);
  // Assigned only after the whole text was read, so s keeps its old value when the read raises.
  s = ReadStringChars(n, wide);
  return *this;
}

// ---------------------------------------------------------------- objects

void CArchive::WriteClass(const CRuntimeClass* cls) {
  require_store();
  auto it = m_storeMap.find(cls);
  if (it != m_storeMap.end()) {
    uint32_t index = it->second;
    if (index < kBigObjectTag) {
      *this << uint16_t(kClassTag | index);
    } else {
      *this << kBigObjectTag << uint32_t(kBigClassTag | index);
    }
    return;
  }
  *this << kNewClassTag << cls->m_wSchema;
  std::string name = cls->m_lpszClassName;
  *this << uint16_t(name.size());
  Write(name.data(), name.size());
  // Classes and objects draw numbers from one counter, in the order they are first written. The
  // reader counts in the same order, so a change to the numbering on one side makes later tags
  // name the wrong entry.
  m_storeMap[cls] = m_mapCount++;
}

void CArchive::WriteObject(const CObject* obj) {
  require_store();
  if (!obj) {
    *this << kNullTag;
    return;
  }
  // Objects are recognised by address, so each must stay alive until storing ends; another object
  // at a reused address would be written as a reference to the first.
  auto it = m_storeMap.find(obj);
  if (it != m_storeMap.end()) {
    uint32_t index = it->second;
    if (index < kBigObjectTag) *this << uint16_t(index);
    else *this << kBigObjectTag << index;
    return;
  }
  WriteClass(obj->GetRuntimeClass());
  // Numbered before its contents are written, so an object that refers back to itself, directly or
  // through others, gets a short tag instead of endless recursion.
  m_storeMap[obj] = m_mapCount++;
  const_cast<CObject*>(obj)->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, uint16_t* schema) {
  require_load();
  uint16_t tag;
  *this >> tag;
  uint32_t ob_tag;
  if (tag == kBigObjectTag) *this >> ob_tag;
  else ob_tag = uint32_t(tag & kClassTag) << 16 | (tag & ~kClassTag);
  return class_from_tag(tag, ob_tag, expected, schema);
}

// The class a tag names: a new class (its schema and name follow) or one
// read before. Object tags are not class tags.
const CRuntimeClass* CArchive::class_from_tag(uint16_t tag, uint32_t ob_tag, const CRuntimeClass* expected,
                                              uint16_t* schema) {
  const CRuntimeClass* cls = nullptr;
  if (tag == kNewClassTag) {
    uint16_t sch, len;
    *this >> sch >> len;
    if (len == 0 || len > 64) AfxThrowArchiveException(CArchiveException::badClass);
    std::string name(len, '\0');
    ReadExact(name.data(), len);
    cls = CRuntimeClass::FromName(name);
    if (!cls) AfxThrowArchiveException(CArchiveException::badClass);
    if (sch != cls->m_wSchema) AfxThrowArchiveException(CArchiveException::badSchema);
    if (m_mapCount >= kMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex);
    // Brings the array to the counter's length, so the new entry's position equals its number.
    m_loadArray.resize(m_mapCount);
    m_loadArray.push_back({cls, nullptr});
    m_mapCount++;
    m_schema = sch;
  } else if (ob_tag & kBigClassTag) {
    uint32_t index = ob_tag & ~kBigClassTag;
    // A slot filled by an object has a null class, so a class tag that points at an object is
    // refused too.
    if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].first)
      AfxThrowArchiveException(CArchiveException::badIndex);
    cls = m_loadArray[index].first;
    m_schema = cls->m_wSchema;
  } else {
    AfxThrowArchiveException(CArchiveException::badIndex);
  }
  if (expected && !cls->IsDerivedFrom(expected)) AfxThrowArchiveException(CArchiveException::badClass);
  if (schema) *schema = m_schema;
  return cls;
}

// Returns null for a stored null pointer and the same pointer again for a repeated object, so a
// caller that deletes what it read must allow for shared pointers.
CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
  require_load();
  uint16_t tag;
  *this >> tag;
  if (tag == kNullTag) return nullptr;
  uint32_t ob_tag;
  if (tag == kBigObjectTag) *this >> ob_tag;
  else ob_tag = uint32_t(tag & kClassTag) << 16 | (tag & ~kClassTag);
  if (tag != kNewClassTag && !(ob_tag & kBigClassTag)) {
    // An object read before.
    if (ob_tag >= m_loadArray.size() || !m_loadArray[ob_tag].second)
      AfxThrowArchiveException(CArchiveException::badIndex);
    CObject* obj = m_loadArray[ob_tag].second;
    if (expected && !obj->GetRuntimeClass()->IsDerivedFrom(expected))
      AfxThrowArchiveException(CArchiveException::badClass);
    return obj;
  }
  const CRuntimeClass* cls = class_from_tag(tag, ob_tag, expected, nullptr);
  CObject* obj = cls->m_pfnCreateObject ? cls->m_pfnCreateObject() : nullptr;
  if (!obj) AfxThrowArchiveException(CArchiveException::badClass);
  if (m_mapCount >= kMaxMapCount) {
    delete obj;
    AfxThrowArchiveException(CArchiveException::badIndex);
  }
  m_loadArray.resize(m_mapCount);
  // Entered before Serialize runs, as the writer does, so references back to this object from its
  // own contents resolve. They may see it only partly loaded.
  m_loadArray.push_back({nullptr, obj});
  m_mapCount++;
  try {
    obj->Serialize(*this);
  } catch (...) {
    m_loadArray.back().second = nullptr;
    delete obj;
    throw;
  }
  return obj;
}

}  // namespace fc
