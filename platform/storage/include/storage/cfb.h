// Compound files: storages and streams in one file, byte-compatible with the
// OLE structured-storage format (version 3 with 512-byte sectors, version 4
// with 4096-byte sectors), with the operations documents call on them.
//
// Model. Opening a file reads its header, allocation tables and directory;
// stream contents are read from the file on demand. Until the file is
// committed, the element tree lives in memory and written stream bytes in an
// unnamed scratch file in the document's folder; a commit writes a complete
// new file beside the old one (same folder), flushes it and renames it over
// the old file, so a failed commit leaves the old file exactly as it was. Without
// STGM_TRANSACTED the file is committed once more when its last storage or
// stream object goes away (the direct mode of the original platform, where
// changes are kept without an explicit commit).
//
// Every operation returns a result code (S_OK or one of the STG_E_ codes
// below); nothing throws and nothing in a file read can crash the reader:
// every sector number, chain, count and size is checked against the file
// before use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "storage/storage_export.h"

namespace stg {

using Result = int32_t;

// Result codes, with the values of the original platform so that they can be
// shown and compared the same way.
constexpr Result S_OK = 0;
constexpr Result S_FALSE = 1;
constexpr Result STG_E_INVALIDFUNCTION = int32_t(0x80030001u);
constexpr Result STG_E_FILENOTFOUND = int32_t(0x80030002u);
constexpr Result STG_E_PATHNOTFOUND = int32_t(0x80030003u);
constexpr Result STG_E_ACCESSDENIED = int32_t(0x80030005u);
constexpr Result STG_E_INSUFFICIENTMEMORY = int32_t(0x80030008u);
constexpr Result STG_E_INVALIDPOINTER = int32_t(0x80030009u);
constexpr Result STG_E_WRITEFAULT = int32_t(0x8003001Du);
constexpr Result STG_E_SHAREVIOLATION = int32_t(0x80030020u);
constexpr Result STG_E_READFAULT = int32_t(0x8003001Eu);
constexpr Result STG_E_FILEALREADYEXISTS = int32_t(0x80030050u);
constexpr Result STG_E_INVALIDPARAMETER = int32_t(0x80030057u);
constexpr Result STG_E_MEDIUMFULL = int32_t(0x80030070u);
constexpr Result STG_E_INVALIDHEADER = int32_t(0x800300FBu);
constexpr Result STG_E_INVALIDNAME = int32_t(0x800300FCu);
constexpr Result STG_E_REVERTED = int32_t(0x80030102u);
constexpr Result STG_E_INVALIDFLAG = int32_t(0x800300FFu);
constexpr Result STG_E_DOCFILECORRUPT = int32_t(0x80030109u);
constexpr Result STG_E_DOCFILETOOLARGE = int32_t(0x80030111u);
// The system error "file too large" (223) as a result code: a write past the
// process's file-size limit (EFBIG), which is no full disk.
constexpr Result STG_E_FILETOOLARGE = int32_t(0x800700DFu);

inline bool succeeded(Result r) { return r >= 0; }
// An English text for a result code ("The compound file is corrupt", ...).
STORAGE_API const char* result_text(Result r);

// Access and creation flags, with the values of the original platform.
constexpr uint32_t STGM_READ = 0x0;
constexpr uint32_t STGM_WRITE = 0x1;
constexpr uint32_t STGM_READWRITE = 0x2;
constexpr uint32_t STGM_SHARE_DENY_NONE = 0x40;
constexpr uint32_t STGM_SHARE_DENY_READ = 0x30;
constexpr uint32_t STGM_SHARE_DENY_WRITE = 0x20;
constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x10;
constexpr uint32_t STGM_PRIORITY = 0x40000;
constexpr uint32_t STGM_CREATE = 0x1000;
constexpr uint32_t STGM_FAILIFTHERE = 0x0;
constexpr uint32_t STGM_DIRECT = 0x0;
constexpr uint32_t STGM_TRANSACTED = 0x10000;

// Element types of a stat record.
constexpr uint32_t STGTY_STORAGE = 1;
constexpr uint32_t STGTY_STREAM = 2;

// Seek origins.
constexpr int STREAM_SEEK_SET = 0;
constexpr int STREAM_SEEK_CUR = 1;
constexpr int STREAM_SEEK_END = 2;

// A class id in its stored byte order (16 bytes as they lie in the file).
struct STORAGE_API Clsid {
  uint8_t bytes[16] = {};
  bool is_null() const;
  bool operator==(const Clsid& o) const;
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in the usual GUID text form.
  std::string text() const;
};

// Times are FILETIME values: 100-nanosecond intervals since 1 January 1601.
STORAGE_API uint64_t filetime_now();

struct StatStg {
  std::string name;        // UTF-8; the root storage gives the file path
  uint32_t type = 0;       // STGTY_STORAGE or STGTY_STREAM
  uint64_t size = 0;       // stream size in bytes; 0 for storages
  uint64_t mtime = 0, ctime = 0, atime = 0;
  uint32_t mode = 0;       // the flags the object was opened with
  Clsid clsid;
  uint32_t state_bits = 0;
};

class Stream;
class Storage;
using StreamPtr = std::shared_ptr<Stream>;
using StoragePtr = std::shared_ptr<Storage>;

namespace detail {
struct Doc;
struct Node;
}

class STORAGE_API Stream {
 public:
  ~Stream();
  // Reads up to n bytes from the position; *got (may be null) receives the
  // count actually read, fewer than n only at the end of the stream.
  Result read(void* buf, uint32_t n, uint32_t* got);
  // Writes n bytes at the position, growing the stream as needed.
  Result write(const void* buf, uint32_t n, uint32_t* written);
  // Moves the position; a position before the start is STG_E_INVALIDFUNCTION.
  Result seek(int64_t move, int origin, uint64_t* new_pos);
  // Truncates or extends (with zero bytes) the stream.
  Result set_size(uint64_t size);
  Result stat(StatStg* out) const;
  // Streams have no transaction of their own: changes belong to the file.
  Result commit(uint32_t flags = 0);
  // Copies n bytes (or fewer at the end) from this position to `dst`.
  Result copy_to(Stream& dst, uint64_t n, uint64_t* read, uint64_t* written);
  uint64_t position() const { return pos_; }

  Stream(std::shared_ptr<detail::Doc> doc, std::shared_ptr<detail::Node> node, uint32_t mode);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

 private:
  std::shared_ptr<detail::Doc> doc_;
  std::shared_ptr<detail::Node> node_;
  uint32_t mode_;
  uint64_t pos_ = 0;
};

// Storages are always made shared (StoragePtr): whoever keeps reading one
// that it was handed as a plain pointer takes a share of it with
// shared_from_this(), so that it cannot go while still read.
class STORAGE_API Storage : public std::enable_shared_from_this<Storage> {
 public:
  ~Storage();
  // Creates a stream; with STGM_CREATE an element of that name is replaced,
  // without it an existing name gives STG_E_FILEALREADYEXISTS.
  Result create_stream(const std::string& name, uint32_t mode, StreamPtr* out);
  // Opens a stream; STG_E_FILENOTFOUND when there is none of that name, and
  // STG_E_ACCESSDENIED when it is open already (elements are opened exclusively).
  Result open_stream(const std::string& name, uint32_t mode, StreamPtr* out);
  // Storages nest at most 254 deep below the root (STG_E_INVALIDFUNCTION).
  Result create_storage(const std::string& name, uint32_t mode, StoragePtr* out);
  Result open_storage(const std::string& name, uint32_t mode, StoragePtr* out);
  // Removes an element (a storage with everything in it). Objects still open
  // on it answer STG_E_REVERTED afterwards.
  Result destroy_element(const std::string& name);
  // Renames an element that is not open; the new name must be free.
  Result rename_element(const std::string& old_name, const std::string& new_name);
  // The elements directly in this storage, in the file's name order.
  Result enum_elements(std::vector<StatStg>* out) const;
  Result stat(StatStg* out) const;
  Result set_class(const Clsid& clsid);
  Result set_state_bits(uint32_t bits, uint32_t mask);
  // Sets the times of an element (null leaves a time unchanged).
  Result set_element_times(const std::string& name, const uint64_t* ctime,
                           const uint64_t* atime, const uint64_t* mtime);
  // Writes the whole file (see the model above). Any storage of a file may
  // commit it; the flags are accepted and ignored.
  Result commit(uint32_t flags = 0);
  // Copies every element of this storage, and its class id, into `dst`;
  // the elements named in `leave_out` (directly in this storage) stay behind.
  Result copy_to(Storage& dst, const std::vector<std::string>& leave_out = {});
  // The streams below this storage whose contents the file does not hold
  // whole (a chain that breaks off or leaves the file, bytes past the end
  // of a file cut short), as paths "storage/stream". Reading such a stream
  // gives zeros or an error part-way; nothing of the contents is read here,
  // only the tables are followed.
  Result find_damaged_streams(std::vector<std::string>* out) const;

  // 512 or 4096.
  uint32_t sector_size() const;

  // For readers that keep what they read (decoded values of streams, say):
  // id() tells this storage object from every other one the process ever
  // had, stamp() changes with every change anywhere in the file (a stream
  // written or resized, an element created, destroyed or renamed, a commit)
  // and no two files share one. Bytes read through a storage stay valid
  // while both numbers stay the same.
  uint64_t id() const { return id_; }
  uint64_t stamp() const;

  Storage(std::shared_ptr<detail::Doc> doc, std::shared_ptr<detail::Node> node, uint32_t mode);
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

 private:
  Result check(bool for_write) const;
  // The first steps of create_stream and create_storage: checks the mode and
  // the name, and clears the way for a new element of that name.
  Result prepare_new(const std::string& name, uint32_t mode, std::u16string* n16);
  // The first steps of open_stream and open_storage: the element of that name
  // and kind, when it exists and is not open.
  Result find_closed(const std::string& name, uint32_t mode, bool storage,
                     std::shared_ptr<detail::Node>* out);
  std::shared_ptr<detail::Doc> doc_;
  std::shared_ptr<detail::Node> node_;
  uint32_t mode_;
  uint64_t id_;
};

// Creates a compound file with 512- or 4096-byte sectors. With STGM_CREATE an
// existing file is replaced at the first commit (until then it stays as it
// was); without it an existing file gives STG_E_FILEALREADYEXISTS. A missing
// file appears only at the first commit (written beside its name and renamed
// into place), so nothing is left under the name when the program ends
// before; a folder that takes no file is refused at once. Without
// STGM_CREATE the name is claimed once: when a file has come under it by
// the first commit (another program's), that commit leaves it alone and
// gives STG_E_FILEALREADYEXISTS, and nothing of this file is written.
STORAGE_API Result create_file(const std::string& path, uint32_t mode, uint32_t sector_size,
                   StoragePtr* out);
// Opens a compound file. STG_E_FILENOTFOUND when it does not exist,
// STG_E_INVALIDHEADER when it is no compound file, STG_E_DOCFILECORRUPT when
// its tables or directory are damaged. A file open for writing is locked
// against every other opening, and a file open for reading against writers
// (advisory locks between the system's programs): those give
// STG_E_SHAREVIOLATION. STGM_PRIORITY reads without taking or honouring a
// lock.
STORAGE_API Result open_file(const std::string& path, uint32_t mode, StoragePtr* out);
// Opens a compound file held in memory, for reading only (the bytes are copied).
STORAGE_API Result open_memory(const void* data, size_t size, StoragePtr* out);
// True when the file starts with the compound-file signature; *version (may
// be null) receives the 16-bit major version at offset 26 (3 or 4), or 0.
STORAGE_API bool is_compound_file(const std::string& path, uint16_t* version);

}  // namespace stg
