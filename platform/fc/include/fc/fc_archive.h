// The framework's archive: a buffered, one-directional byte stream over a
// file that knows whether it is loading or storing. Numbers are little-endian
// with explicit widths; strings use the framework's length prefixes; objects
// are written with class tags so that a reader can create them by class name.
//
// Byte layouts written here:
//   integers   1, 2, 4 or 8 bytes, little-endian; float and double IEEE 754
//   string     length prefix, then the characters (no terminator):
//                length 0..254        one byte
//                length 255..65533    0xFF, then 16 bits
//                length 65534 and up  0xFF, 0xFFFF, then 32 bits
//              A wide string (read only) is marked by 0xFF 0xFFFE before its
//              length prefix and has two bytes per character.
//   object     a 16-bit tag: 0 for null; 0xFFFF for a class not seen before,
//              followed by its schema (16 bits), name length (16 bits) and
//              name; 0x8000 | index for a class seen before; an index below
//              0x7FFF for an object seen before; 0x7FFF then a 32-bit tag for
//              indexes that do not fit. Classes and objects share one
//              numbering that starts at 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "fc/fc_export.h"

namespace fc {

class CArchive;

// Run-time class of a serialisable object: its name, schema and factory.
struct FC_API CRuntimeClass {
  const char* m_lpszClassName;
  uint16_t m_wSchema;
  class CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  // Registers the class for creation by name; returns the class.
  static const CRuntimeClass* Register(const CRuntimeClass* cls);
  static const CRuntimeClass* FromName(const std::string& name);
};

// Base of objects that archives store with class tags.
class FC_API CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const = 0;
  virtual void Serialize(CArchive& ar) = 0;
};

class FC_API CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  CArchive(CFile* file, unsigned mode, size_t buffer_size = 4096);
  // A storing archive that was not closed writes its buffer out, as Close()
  // does, unless it goes away while an exception unwinds (then the bytes are
  // dropped, and a safe disk file keeps the old file).
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return m_load; }
  bool IsStoring() const { return !m_load; }
  CFile* GetFile() const { return m_file; }
  // Writes the buffer out (storing) and detaches from the file.
  void Close();
  // Detaches without writing the buffer.
  void Abort();
  void Flush();

  // Raw bytes. Read gives the count read, fewer than n only at the end of
  // the file; it raises nothing at the end.
  size_t Read(void* buf, size_t n);
  void Write(const void* buf, size_t n);
  // Storing: about `more` bytes follow; a memory file takes room for them
  // in one block (see CFile::Reserve). Loading: nothing.
  void Reserve(uint64_t more);
  // Loading: the bytes not read yet, buffered and still in the file (a
  // count read from the archive can be checked against it before use).
  uint64_t BytesLeft() const;
  // Reads exactly n bytes or raises the end-of-file archive exception.
  void ReadExact(void* buf, size_t n);

  CArchive& operator<<(uint8_t v);
  CArchive& operator<<(int8_t v) { return *this << uint8_t(v); }
  CArchive& operator<<(char v) { return *this << uint8_t(v); }
  CArchive& operator<<(uint16_t v);
  CArchive& operator<<(int16_t v) { return *this << uint16_t(v); }
  CArchive& operator<<(uint32_t v);
  CArchive& operator<<(int32_t v) { return *this << uint32_t(v); }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator>>(uint8_t& v);
  CArchive& operator>>(int8_t& v) { return *this >> reinterpret_cast<uint8_t&>(v); }
  CArchive& operator>>(char& v) { return *this >> reinterpret_cast<uint8_t&>(v); }
  CArchive& operator>>(uint16_t& v);
  CArchive& operator>>(int16_t& v) { return *this >> reinterpret_cast<uint16_t&>(v); }
  CArchive& operator>>(uint32_t& v);
  CArchive& operator>>(int32_t& v) { return *this >> reinterpret_cast<uint32_t&>(v); }
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  // 64-bit values have explicit names: `long` is 64 bits here but 32 bits in
  // the files, so it has no operator at all.
  void WriteUInt64(uint64_t v);
  uint64_t ReadUInt64();
  CArchive& operator<<(long) = delete;
  CArchive& operator<<(unsigned long) = delete;
  CArchive& operator<<(long long) = delete;
  CArchive& operator<<(unsigned long long) = delete;
  CArchive& operator<<(bool) = delete;
  CArchive& operator>>(long&) = delete;
  CArchive& operator>>(unsigned long&) = delete;
  CArchive& operator>>(bool&) = delete;

  // Framework strings (single-byte characters; a wide string read from a
  // file comes back as UTF-8).
  CArchive& operator<<(const std::string& s);
  CArchive& operator>>(std::string& s);
  void WriteStringLength(uint64_t length);
  // The length prefix; *wide (may be null) is set when the wide marker came first.
  uint64_t ReadStringLength(bool* wide = nullptr);
  // Reads n characters (two bytes each when wide) after a length prefix.
  std::string ReadStringChars(uint64_t n, bool wide);

  // Objects with class tags.
  void WriteObject(const CObject* obj);
  // Reads an object; with `expected`, an object of another class raises badClass.
  CObject* ReadObject(const CRuntimeClass* expected = nullptr);
  void WriteClass(const CRuntimeClass* cls);
  // Reads a class tag; *schema receives the stored schema of a new class.
  const CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, uint16_t* schema = nullptr);
  // The schema read with the class of the object being loaded.
  uint16_t GetObjectSchema() const { return m_schema; }

  // The document the archive belongs to, for readers that need it (or null).
  void* m_pDocument = nullptr;

 private:
  void fill(size_t need);
  void require_load() const;
  void require_store() const;
  const CRuntimeClass* class_from_tag(uint16_t tag, uint32_t ob_tag, const CRuntimeClass* expected,
                                      uint16_t* schema);

  CFile* m_file;
  bool m_load;
  std::vector<uint8_t> m_buf;
  size_t m_pos = 0;   // next byte to read, or bytes used when storing
  size_t m_end = 0;   // bytes in the buffer when loading
  bool m_eof = false;
  int m_uncaught;
  uint16_t m_schema = 0xFFFF;
  // Object and class numbering of WriteObject/ReadObject.
  uint32_t m_mapCount = 1;
  std::map<const void*, uint32_t> m_storeMap;
  std::vector<std::pair<const CRuntimeClass*, CObject*>> m_loadArray;
};

}  // namespace fc

// Declares and defines the run-time class of a serialisable object.
#define FC_DECLARE_SERIAL(cls)                                         \
 public:                                                               \
  static const fc::CRuntimeClass class##cls;                           \
  static fc::CObject* CreateObject();                                  \
  const fc::CRuntimeClass* GetRuntimeClass() const override { return &class##cls; }

#define FC_IMPLEMENT_SERIAL(cls, base_class_ptr, schema)                              \
  fc::CObject* cls::CreateObject() { return new cls; }                                \
  const fc::CRuntimeClass cls::class##cls = {#cls, schema, cls::CreateObject, base_class_ptr}; \
  static const fc::CRuntimeClass* fc_register_##cls = fc::CRuntimeClass::Register(&cls::class##cls);
