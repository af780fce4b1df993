// Disk, memory and compound-file-stream files.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fc/fc_file.h"
#include "xlib/x_atomic.h"
#include "xlib/x_interrupt.h"

namespace fc {

// ---------------------------------------------------------------- CFile

CFile::~CFile() {
  // A file still open here never reached Close(), so it counts as abandoned: a pending safe write
  // is dropped and the old target stays. Nothing is committed from a destructor, where a failure
  // could not be thrown to the caller.
  if (m_fd >= 0) CFile::Abort();
}

bool CFile::Open(const std::string& path, unsigned flags, CFileException* error) {
  // Reopening without Close() abandons the earlier file, including any safe write that was not yet
  // committed.
  if (m_fd >= 0) Abort();
  m_path = path;
  // The low two bits hold the access mode as a number, so acc is compared with ==, while the
  // remaining flags are tested as single bits.
  int acc = flags & 3;
  auto fail = [&](int err) {
    if (error) *error = CFileException(CFileException::OsErrorToException(err), err, path);
    return false;
  };
  // modeCreate | modeWrite takes this branch. Adding modeNoTruncate, or asking for modeRead, goes
  // to the plain open below, where an existing file keeps its bytes because O_TRUNC is not set.
  if ((flags & modeCreate) && acc != modeRead && !(flags & modeNoTruncate)) {
    // Safe write: a temporary file beside the target, renamed by Close().
    // Through a symbolic link it replaces the link's target.
    x_error* why = nullptr;
    m_atomic = x_atomic_open(path.c_str(), &why);
    // The code and a copy of the text are taken before x_error_free, since the error object cannot
    // be used after it.
    int err = x_error_get_code(why);
    const std::string text = why ? x_error_get_message(why) : "";
    x_error_free(why);
    // An error code of 0 would map to the cause none and look like success, so a failure without a
    // code is reported as ENOMEM, which becomes genericException.
    if (!m_atomic) {
      // The runtime's text says why (a read-only or special file, a folder
      // that takes no new file) where the cause alone could not.
      if (!err) err = ENOMEM;
      if (error) *error = CFileException(CFileException::OsErrorToException(err), err, path, text);
      return false;
    }
    // Later exceptions name the file that is really replaced, which differs from the path asked
    // for when that was a symbolic link.
    m_path = x_atomic_target(m_atomic);
    // The descriptor belongs to m_atomic. Close() and Abort() give it back through x_atomic_commit
    // and x_atomic_abort and must not pass it to close() themselves.
    m_fd = x_atomic_fd(m_atomic);
    return true;
  }
  // O_CLOEXEC keeps the descriptor from leaking into programs started by exec.
  int oflags = O_CLOEXEC | (acc == modeRead ? O_RDONLY : acc == modeWrite ? O_WRONLY : O_RDWR);
  if (flags & modeCreate) oflags |= O_CREAT;
  int fd = open(path.c_str(), oflags, 0666);
  if (fd < 0) return fail(errno);
  struct stat st;
  // POSIX lets a folder be opened for reading, and the error would only show at the first read.
  // Testing here makes Open() itself fail with accessDenied, the cause for EISDIR.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return fail(EISDIR);
  }
  m_fd = fd;
  return true;
}

// Returns fewer than n bytes only at the end of the file; errors are thrown. On an exception the
// count of bytes already placed in buf is lost, so the buffer should then be treated as undefined.
size_t CFile::Read(void* buf, size_t n) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  size_t done = 0;
  while (done < n) {
    // A FIFO or terminal opened by name is read as every pipe is: a request
    // to stop ends the read (EINTR), amid a writer's burst too.
    ssize_t r = x_read_or_stop(m_fd, static_cast<uint8_t*>(buf) + done, n - done);
    // errno must be looked at directly after the call. On a retry done is unchanged, so the loop
    // goes on at the same place.
    if (r < 0 && x_interrupt_retry(errno)) continue;
    if (r < 0) AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_path);
    if (r == 0) break;
    done += size_t(r);
  }
  return done;
}

// write() may take only part of the bytes. If 4 of 10 are taken, the next turn starts at buf + 4
// with 6 left, so a normal return means that all n were accepted.
void CFile::Write(const void* buf, size_t n) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(m_fd, static_cast<const uint8_t*>(buf) + done, n - done);
    if (w < 0 && x_interrupt_retry(errno)) continue;
    // A result of 0 makes no progress and would loop for ever, so it is reported as a full disk.
    if (w <= 0) {
      int err = w < 0 ? errno : ENOSPC;
      AfxThrowFileException(CFileException::OsErrorToException(err), err, m_path);
    }
    done += size_t(w);
  }
}

// A value of from other than begin and current counts from the end. Seeking past the end is
// allowed and leaves the length as it is until something is written there.
uint64_t CFile::Seek(int64_t off, int from) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  off_t r = lseek(m_fd, off_t(off), from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END);
  // The cause is badSeek whatever errno says; the number itself is still available in m_lOsError.
  if (r < 0) AfxThrowFileException(CFileException::badSeek, errno, m_path);
  return uint64_t(r);
}

// A closed file and one that cannot seek, such as a pipe, both give 0, so the result alone does
// not prove that the position is the start.
uint64_t CFile::GetPosition() const {
  off_t r = m_fd < 0 ? -1 : lseek(m_fd, 0, SEEK_CUR);
  return r < 0 ? 0 : uint64_t(r);
}

// Uses fstat, so the position does not move. During a safe write this is the length of the
// temporary file, not of the target.
uint64_t CFile::GetLength() const {
  struct stat st;
  return m_fd >= 0 && fstat(m_fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

void CFile::Flush() {
  // fsync answers EINVAL for descriptors that cannot be synced, such as pipes, so that is not an
  // error here. In a safe write only the temporary file is synced; the target still changes at
  // Close().
  if (m_fd >= 0 && fsync(m_fd) != 0 && errno != EINVAL)
    AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_path);
}

void CFile::Close() {
  if (m_fd < 0) return;
  int fd = m_fd;
  // Both members are cleared before the commit. If that throws, the destructor finds a closed file
  // and does not abort an x_atomic_file that was already handed over.
  m_fd = -1;
  if (!m_atomic) {
    close(fd);
    return;
  }
  x_atomic_file* atomic = m_atomic;
  m_atomic = nullptr;
  x_error* why = nullptr;
  if (!x_atomic_commit(atomic, &why)) {
    int err = x_error_get_code(why);
    x_error_free(why);
    AfxThrowFileException(CFileException::OsErrorToException(err), err, m_path);
  }
}

// Can be called repeatedly. It undoes only a safe write: bytes written through a plain open are
// already in the file and stay there.
void CFile::Abort() {
  if (m_fd < 0) return;
  if (m_atomic) {
    x_atomic_abort(m_atomic);  // closes the descriptor too
    m_atomic = nullptr;
  } else {
    close(m_fd);
  }
  m_fd = -1;
}

// ---------------------------------------------------------------- CMemFile

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr size_t kLargeBlock = size_t(4) << 20;  // blocks from here on are advised
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

}  // namespace

// Whole huge pages less what the allocators keep in front of the block, so
// that the block's mapping is a multiple of the huge page (the system aligns
// such mappings).
size_t LargeBlockCapacity(size_t n) {
  // Small requests pass unchanged. The upper bound keeps the sum in the rounding below from
  // wrapping.
  if (n < kLargeBlock || n > SIZE_MAX - 2 * kHugePage) return n;
  constexpr size_t kLead = 64;
  // For n = 5,000,000 the sum is 7,097,215, which holds three whole huge pages of 2,097,152 bytes.
  // That gives 6,291,456 - 64 = 6,291,392, and the result is never below n.
  return (n + kLead + kHugePage - 1) / kHugePage * kHugePage - kLead;
}

void AdviseLargeBlock(void* p, size_t n) {
  if (!p || n < kLargeBlock) return;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // madvise needs a start on a page boundary, so the start is rounded down and the end up to cover
  // the whole block. The masks rely on the page size being a power of two.
  const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n + page - 1) & ~(page - 1);
  // Only requests: where huge pages are off, the block is used as it is.
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0) return;
  // The allocator has already touched the block's first page (its own
  // header lies there), which left that huge page to small pages: join it.
  const uintptr_t head = reinterpret_cast<uintptr_t>(p) & ~(kHugePage - 1);
  // head is p rounded down further than first, so the test holds only if the block begins in the
  // first small page of a huge page and reaches that huge page's end. A kernel that refuses the
  // call leaves the small pages in place.
  if (head >= first && head + kHugePage <= last) (void)madvise(reinterpret_cast<void*>(head), kHugePage, MADV_COLLAPSE);
}

// Growing first means that assign() finds enough capacity and copies into a block that is already
// advised.
CMemFile::CMemFile(const void* data, size_t n) {
  Grow(n);
  m_data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
}

// Only the pointer is kept: the caller's bytes must outlive the reading and stay where they are. A
// non-null m_view also marks the file as read-only. Null data leaves an empty file that can be
// written.
void CMemFile::Attach(const void* data, size_t n) {
  m_data.clear();
  m_view = static_cast<const uint8_t*>(data);
  m_viewSize = m_view ? n : 0;
  m_pos = 0;
}

void CMemFile::Grow(size_t need) {
  if (need <= m_data.capacity()) return;
  // Doubling keeps appends linear; a large block is advised before the
  // bytes are copied into it.
  const size_t cap = LargeBlockCapacity(std::max(need, m_data.capacity() * 2));
  // With a capacity of 100 and a need of 101 the request is 200. From 4 MiB on, LargeBlockCapacity
  // rounds it up to whole huge pages.
  m_data.reserve(cap);
  AdviseLargeBlock(m_data.data(), m_data.capacity());
}

void CMemFile::Reserve(uint64_t length) {
  // A view owns no block, so there is nothing to reserve. Lengths that cannot be met are ignored,
  // as this call is only a hint.
  if (m_view || length > SIZE_MAX / 2 || length <= m_data.capacity()) return;
  try {
    m_data.reserve(LargeBlockCapacity(size_t(length)));
  } catch (const std::bad_alloc&) {
    return;  // a hint only: the writes grow the block as they go
  }
  AdviseLargeBlock(m_data.data(), m_data.capacity());
}

size_t CMemFile::Read(void* buf, size_t n) {
  const uint8_t* base = m_view ? m_view : m_data.data();
  const size_t size = m_view ? m_viewSize : m_data.size();
  // Seek may have put the position past the end. Testing that first keeps size - m_pos from
  // wrapping to a huge number.
  size_t take = m_pos >= size ? 0 : std::min(n, size - m_pos);
  if (take) memcpy(buf, base + m_pos, take);
  m_pos += take;
  return take;
}

void CMemFile::Write(const void* buf, size_t n) {
  // This comes before the test for n == 0, so an attached file refuses an empty write too.
  if (m_view) AfxThrowFileException(CFileException::accessDenied);
  if (n == 0) return;
  // Past this line m_pos + n cannot wrap, which the calls of Grow and resize below depend on.
  if (n > SIZE_MAX - m_pos) AfxThrowFileException(CFileException::diskFull);
  auto* p = static_cast<const uint8_t*>(buf);
  // Growing may move the block, so buf must not point into this file's own data.
  Grow(m_pos + n);
  if (m_pos == m_data.size()) {
    // Appending: one copy, without first zeroing the new bytes.
    m_data.insert(m_data.end(), p, p + n);
  } else {
    // With 4 bytes stored, position 10 and n = 2, the size becomes 12 and bytes 4 to 9 are zero.
    // With position 2 and n = 1 nothing is resized and one byte is overwritten.
    if (m_pos + n > m_data.size()) m_data.resize(m_pos + n);
    memcpy(m_data.data() + m_pos, p, n);
  }
  m_pos += n;
}


// Moves the position only. A position past the end is accepted: Read then returns 0, and Write
// fills the gap.
uint64_t CMemFile::Seek(int64_t off, int from) {
  const size_t size = m_view ? m_viewSize : m_data.size();
  int64_t base = from == begin ? 0 : from == current ? int64_t(m_pos) : int64_t(size);
  if (base + off < 0) AfxThrowFileException(CFileException::badSeek);
  m_pos = size_t(base + off);
  return m_pos;
}

// The swap hands the block over without copying it and leaves an empty file at position 0. For an
// attached file the result is empty, because the viewed bytes were never owned.
std::vector<uint8_t> CMemFile::Detach() {
  std::vector<uint8_t> out;
  out.swap(m_data);
  m_view = nullptr;
  m_viewSize = 0;
  m_pos = 0;
  return out;
}

// ---------------------------------------------------------------- COleStreamFile

int COleStreamFile::CauseOf(stg::Result r) {
  // Plays the part of OsErrorToException for storage results. The exceptions thrown here carry the
  // storage result in m_lOsError, so that field is not an errno for stream files.
  switch (r) {
    case stg::S_OK: return CFileException::none;
    case stg::STG_E_FILENOTFOUND: return CFileException::fileNotFound;
    case stg::STG_E_PATHNOTFOUND:
    case stg::STG_E_INVALIDNAME: return CFileException::badPath;
    case stg::STG_E_ACCESSDENIED: return CFileException::accessDenied;
    case stg::STG_E_FILEALREADYEXISTS: return CFileException::accessDenied;
    case stg::STG_E_MEDIUMFULL:
    case stg::STG_E_DOCFILETOOLARGE: return CFileException::diskFull;
    case stg::STG_E_READFAULT:
    case stg::STG_E_WRITEFAULT: return CFileException::hardIO;
    case stg::STG_E_DOCFILECORRUPT:
    case stg::STG_E_INVALIDHEADER: return CFileException::invalidFile;
    case stg::STG_E_INVALIDFUNCTION: return CFileException::badSeek;
    case stg::STG_E_SHAREVIOLATION: return CFileException::sharingViolation;
    default: return CFileException::genericException;
  }
}

bool COleStreamFile::OpenStream(stg::Storage& storage, const std::string& name, uint32_t flags,
                                CFileException* error) {
  // The name of the stream inside the storage serves as the path, so messages read like "Contents:
  // Disk full" and do not name the compound file on disk.
  m_path = name;
  stg::Result r = storage.open_stream(name, flags, &m_stream);
  if (r == stg::S_OK) return true;
  if (error) *error = CFileException(CauseOf(r), r, name);
  return false;
}

bool COleStreamFile::CreateStream(stg::Storage& storage, const std::string& name, uint32_t flags,
                                  CFileException* error) {
  m_path = name;
  stg::Result r = storage.create_stream(name, flags, &m_stream);
  if (r == stg::S_OK) return true;
  if (error) *error = CFileException(CauseOf(r), r, name);
  return false;
}

// Ownership passes to the caller. Afterwards Read, Write and Seek throw invalidFile, while
// GetPosition and GetLength return 0.
stg::StreamPtr COleStreamFile::Detach() {
  stg::StreamPtr s;
  s.swap(m_stream);
  return s;
}

size_t COleStreamFile::Read(void* buf, size_t n) {
  if (!m_stream) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  size_t done = 0;
  while (done < n) {
    uint32_t got = 0;
    // The stream takes 32-bit counts, so a larger request goes in pieces of at most 2^30 bytes; 3
    // GiB take at least three calls.
    uint32_t want = uint32_t(std::min<size_t>(n - done, 1u << 30));
    stg::Result r = m_stream->read(static_cast<uint8_t*>(buf) + done, want, &got);
    if (r != stg::S_OK) AfxThrowFileException(CauseOf(r), r, m_path);
    // S_OK with no bytes means the end of the stream. Leaving here gives the same short count as
    // CFile::Read.
    if (got == 0) break;
    done += got;
  }
  return done;
}

void COleStreamFile::Write(const void* buf, size_t n) {
  if (!m_stream) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  size_t done = 0;
  while (done < n) {
    uint32_t want = uint32_t(std::min<size_t>(n - done, 1u << 30));
    stg::Result r = m_stream->write(static_cast<const uint8_t*>(buf) + done, want, nullptr);
    if (r != stg::S_OK) AfxThrowFileException(CauseOf(r), r, m_path);
    done += want;
  }
}

uint64_t COleStreamFile::Seek(int64_t off, int from) {
  if (!m_stream) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  uint64_t pos = 0;
  // from is passed on unchanged, so the values of begin, current and end have to equal the
  // stream's own origin numbers.
  stg::Result r = m_stream->seek(off, from, &pos);
  if (r != stg::S_OK) AfxThrowFileException(CauseOf(r), r, m_path);
  return pos;
}

uint64_t COleStreamFile::GetPosition() const { return m_stream ? m_stream->position() : 0; }

uint64_t COleStreamFile::GetLength() const {
  stg::StatStg st;
  return m_stream && m_stream->stat(&st) == stg::S_OK ? st.size : 0;
}

void COleStreamFile::Flush() {
  if (m_stream) m_stream->commit();
}

}  // namespace fc
