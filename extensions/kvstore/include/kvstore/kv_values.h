// Copies of script values kept by maps and containers, and their stored
// form: value records 4 (real matrix), 5 (string matrix) and 6 (complex
// matrix) behind either the tagged-field header (compound-file streams) or
// a 16-bit tag and size (plain value files). Free of page-model types: the
// date extension library shares it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lm_sl/ql_value.h"
#include "kvstore/kvstore_export.h"

// A copy (1-based one-record array, x_malloc) of a real, string or complex
// matrix (a real scalar becomes a 1x1 matrix); null for other types or when
// memory runs out.
KVSTORE_API Datum* KvCopyValue(const Datum& value);
// Frees a copy made by KvCopyValue or read by KvReadValue (null is fine).
KVSTORE_API void KvFreeValue(Datum* value);

enum : uint16_t { KV_REC_REAL = 4, KV_REC_STRING = 5, KV_REC_COMPLEX = 6, KV_REC_END = 26,
                  KV_REC_KEY = 114, KV_REC_DIRENTRY = 272, KV_REC_COUNT = 273, KV_REC_HEADER = 9009 };

// Writing into a byte buffer.
class KVSTORE_API KvWriter {
 public:
  // tagged: the tagged-field header; else a 16-bit tag and 16-bit size
  // (0xFFFF and a 32-bit size for larger payloads).
  explicit KvWriter(bool tagged) : m_tagged(tagged) {}
  void Header(uint16_t tag, uint32_t size);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void F64(double v);
  void Bytes(const void* p, size_t n);
  // A string with the framework's length prefix (record 114's payload).
  void PrefixedString(const std::string& s);
  // Record 114 with the key.
  void Key(const std::string& key);
  // The value record of a real, string or complex matrix; false (nothing
  // written) for another type or a record beyond 32-bit sizes.
  bool Value(const Datum& value);
  void FileHeader(uint16_t version);
  void End() { Header(KV_REC_END, 0); }
  std::vector<uint8_t>& Data() { return m_out; }

 private:
  bool m_tagged;
  std::vector<uint8_t> m_out;
};

// Reading from bytes in memory; every length is checked against the bytes
// left before anything is allocated. A failed read leaves ok() false.
class KvReader {
 public:
  KvReader(const uint8_t* data, size_t size, bool tagged) : m_p(data), m_n(size), m_tagged(tagged) {}
  bool Header(uint16_t* tag, uint32_t* size);
  bool U16(uint16_t* v);
  bool U32(uint32_t* v);
  bool F64(double* v);
  bool Skip(uint64_t n);
  // n raw bytes.
  bool Bytes(std::string* s, uint64_t n);
  // The framework string prefix and characters (payload of record 114).
  bool PrefixedString(std::string* s, uint64_t limit);
  // The payload of value record `tag` of `size` bytes as a new value (null
  // on a malformed record; then ok() is false).
  Datum* Value(uint16_t tag, uint32_t size);
  // Header record 9009 of size 2 with this version.
  bool FileHeader(uint16_t version);
  size_t Left() const { return m_n - m_at; }
  bool ok() const { return m_ok; }

 private:
  bool Need(uint64_t n);
  const uint8_t* m_p;
  size_t m_n, m_at = 0;
  bool m_tagged;
  bool m_ok = true;
};

namespace stg {
class Storage;
}
// Whole streams of a storage (up to 2 GiB): false when missing or unreadable.
KVSTORE_API bool KvReadStream(stg::Storage& storage, const std::string& name, std::vector<uint8_t>* out);
// Creates (or replaces) a stream with the bytes.
KVSTORE_API bool KvWriteStream(stg::Storage& storage, const std::string& name, const std::vector<uint8_t>& bytes);

// Whole files: read (up to a size cap) and written safely (a temporary file
// renamed over the old one).
KVSTORE_API bool KvReadFile(const std::string& path, std::vector<uint8_t>* out, uint64_t cap = uint64_t(1) << 31);
KVSTORE_API bool KvWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
