// Files that archives read and write: a disk file (written safely through a
// temporary file), a growable memory file, and a file over a compound-file
// stream. Failures raise CFileException.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fc/fc_except.h"
#include "storage/cfb.h"
#include "fc/fc_export.h"

struct x_atomic_file;  // xlib/x_atomic.h

namespace fc {

class FC_API CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0,
    modeWrite = 0x1,
    modeReadWrite = 0x2,
    shareExclusive = 0x10,
    shareDenyWrite = 0x20,
    shareDenyRead = 0x30,
    shareDenyNone = 0x40,
    modeNoTruncate = 0x2000,
    modeCreate = 0x1000,
    typeBinary = 0x8000
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens a disk file. With modeCreate and write access the bytes go to a
  // temporary file in the same folder that Close() renames over the path
  // after a flush; Abort() or destruction without Close() leaves the old file
  // untouched. Returns false (and fills `error` when given) on failure.
  bool Open(const std::string& path, unsigned flags, CFileException* error = nullptr);
  // Bytes read (fewer than n only at the end); raises on an I/O error.
  virtual size_t Read(void* buf, size_t n);
  virtual void Write(const void* buf, size_t n);
  virtual uint64_t Seek(int64_t off, int from);
  virtual uint64_t GetPosition() const;
  virtual uint64_t GetLength() const;
  virtual void Flush();
  virtual void Close();
  virtual void Abort();
  // The file is about to grow to about `length` bytes: a memory file takes
  // its block for them at once. A hint only; other files ignore it.
  virtual void Reserve(uint64_t length) { (void)length; }
  const std::string& GetFilePath() const { return m_path; }

 protected:
  std::string m_path;

 private:
  int m_fd = -1;
  x_atomic_file* m_atomic = nullptr;  // a safe write's temporary file, or null
};

// A file in memory; the archive of the clipboard data is written into one.
class FC_API CMemFile : public CFile {
 public:
  CMemFile() = default;
  // A file over a copy of existing bytes, for reading them back.
  CMemFile(const void* data, size_t n);
  // Reads the caller's bytes where they lie, without a copy (a pasted
  // clipboard archive can hold millions of points); they must outlive the
  // file. Writing to such a file raises the access-denied file exception.
  void Attach(const void* data, size_t n);
  size_t Read(void* buf, size_t n) override;
  void Write(const void* buf, size_t n) override;
  uint64_t Seek(int64_t off, int from) override;
  uint64_t GetPosition() const override { return m_pos; }
  uint64_t GetLength() const override { return m_view ? m_viewSize : m_data.size(); }
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  void Reserve(uint64_t length) override;
  const std::vector<uint8_t>& Data() const { return m_data; }
  std::vector<uint8_t> Detach();

 private:
  // Makes room for `need` bytes in one block.
  void Grow(size_t need);
  std::vector<uint8_t> m_data;
  const uint8_t* m_view = nullptr;  // attached bytes, read in place
  size_t m_viewSize = 0;
  size_t m_pos = 0;
};

// Asks the system to back the aligned inside of a large block with huge
// pages before it is first touched: writing tens of megabytes into fresh
// memory otherwise costs a page fault every 4 KiB, more than the copy.
FC_API void AdviseLargeBlock(void* p, size_t n);
// A capacity of at least n for a large block: whole huge pages less a small
// lead for the allocators' headers, so that no end of the block is left to
// small pages. The part never written is never touched and costs nothing.
FC_API size_t LargeBlockCapacity(size_t n);

// A file over a stream of a compound file.
class FC_API COleStreamFile : public CFile {
 public:
  COleStreamFile() = default;
  explicit COleStreamFile(stg::StreamPtr stream) : m_stream(std::move(stream)) {}
  // Opens or creates the stream in a storage with the storage's flags; false
  // (with the cause and the storage result in `error`) on failure.
  bool OpenStream(stg::Storage& storage, const std::string& name, uint32_t flags,
                  CFileException* error = nullptr);
  bool CreateStream(stg::Storage& storage, const std::string& name, uint32_t flags,
                    CFileException* error = nullptr);
  void Attach(stg::StreamPtr stream) { m_stream = std::move(stream); }
  stg::StreamPtr Detach();
  stg::Stream* GetStream() const { return m_stream.get(); }

  size_t Read(void* buf, size_t n) override;
  void Write(const void* buf, size_t n) override;
  uint64_t Seek(int64_t off, int from) override;
  uint64_t GetPosition() const override;
  uint64_t GetLength() const override;
  void Flush() override;
  void Close() override { m_stream.reset(); }
  void Abort() override { m_stream.reset(); }

  // The file-exception cause of a storage result code.
  static int CauseOf(stg::Result r);

 private:
  stg::StreamPtr m_stream;
};

}  // namespace fc
