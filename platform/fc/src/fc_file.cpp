// Disk, memory and compound-file-stream files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fc/fc_file.h"

namespace fc {

// ---------------------------------------------------------------- CFile

CFile::~CFile() {
  if (m_fd >= 0) CFile::Abort();
}

bool CFile::Open(const std::string& path, unsigned flags, CFileException* error) {
  if (m_fd >= 0) Abort();
  m_path = path;
  int acc = flags & 3;
  auto fail = [&](int err) {
    if (error) *error = CFileException(CFileException::OsErrorToException(err), err, path);
    return false;
  };
  if ((flags & modeCreate) && acc != modeRead && !(flags & modeNoTruncate)) {
    // Safe write: a temporary file beside the target, renamed by Close().
    // Through a symbolic link it replaces the link's target.
    struct stat lst;
    if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      if (char* real = realpath(path.c_str(), nullptr)) {
        m_path = real;
        free(real);
      }
    }
    const std::string& target = m_path;
    std::string tmpl = target + ".XXXXXX";
    std::vector<char> b(tmpl.begin(), tmpl.end());
    b.push_back('\0');
    int fd = mkstemp(b.data());
    if (fd < 0) return fail(errno);
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
      fchmod(fd, st.st_mode & 07777);
    } else {
      mode_t um = umask(0);
      umask(um);
      fchmod(fd, 0666 & ~um);
    }
    m_fd = fd;
    m_temp = b.data();
    return true;
  }
  int oflags = O_CLOEXEC | (acc == modeRead ? O_RDONLY : acc == modeWrite ? O_WRONLY : O_RDWR);
  if (flags & modeCreate) oflags |= O_CREAT;
  int fd = open(path.c_str(), oflags, 0666);
  if (fd < 0) return fail(errno);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return fail(EISDIR);
  }
  m_fd = fd;
  return true;
}

size_t CFile::Read(void* buf, size_t n) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  size_t done = 0;
  while (done < n) {
    ssize_t r = read(m_fd, static_cast<uint8_t*>(buf) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_path);
    if (r == 0) break;
    done += size_t(r);
  }
  return done;
}

void CFile::Write(const void* buf, size_t n) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(m_fd, static_cast<const uint8_t*>(buf) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int err = w < 0 ? errno : ENOSPC;
      AfxThrowFileException(CFileException::OsErrorToException(err), err, m_path);
    }
    done += size_t(w);
  }
}

uint64_t CFile::Seek(int64_t off, int from) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  off_t r = lseek(m_fd, off_t(off), from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END);
  if (r < 0) AfxThrowFileException(CFileException::badSeek, errno, m_path);
  return uint64_t(r);
}

uint64_t CFile::GetPosition() const {
  off_t r = m_fd < 0 ? -1 : lseek(m_fd, 0, SEEK_CUR);
  return r < 0 ? 0 : uint64_t(r);
}

uint64_t CFile::GetLength() const {
  struct stat st;
  return m_fd >= 0 && fstat(m_fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

void CFile::Flush() {
  if (m_fd >= 0 && fsync(m_fd) != 0 && errno != EINVAL)
    AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_path);
}

void CFile::Close() {
  if (m_fd < 0) return;
  int fd = m_fd;
  m_fd = -1;
  if (m_temp.empty()) {
    close(fd);
    return;
  }
  std::string temp = std::move(m_temp);
  m_temp.clear();
  int err = 0;
  if (fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(temp.c_str(), m_path.c_str()) != 0) err = errno;
  if (err) {
    unlink(temp.c_str());
    AfxThrowFileException(CFileException::OsErrorToException(err), err, m_path);
  }
  std::string dir = m_path.find('/') == std::string::npos ? "." : m_path.substr(0, m_path.rfind('/') + 1);
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

void CFile::Abort() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_temp.clear();
}

// ---------------------------------------------------------------- CMemFile

CMemFile::CMemFile(const void* data, size_t n)
    : m_data(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n) {}

size_t CMemFile::Read(void* buf, size_t n) {
  size_t take = m_pos >= m_data.size() ? 0 : std::min(n, m_data.size() - m_pos);
  if (take) memcpy(buf, m_data.data() + m_pos, take);
  m_pos += take;
  return take;
}

void CMemFile::Write(const void* buf, size_t n) {
  if (n == 0) return;
  if (m_pos + n > m_data.size()) m_data.resize(m_pos + n);
  memcpy(m_data.data() + m_pos, buf, n);
  m_pos += n;
}

uint64_t CMemFile::Seek(int64_t off, int from) {
  int64_t base = from == begin ? 0 : from == current ? int64_t(m_pos) : int64_t(m_data.size());
  if (base + off < 0) AfxThrowFileException(CFileException::badSeek);
  m_pos = size_t(base + off);
  return m_pos;
}

std::vector<uint8_t> CMemFile::Detach() {
  std::vector<uint8_t> out;
  out.swap(m_data);
  m_pos = 0;
  return out;
}

// ---------------------------------------------------------------- COleStreamFile

int COleStreamFile::CauseOf(stg::Result r) {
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
    default: return CFileException::genericException;
  }
}

bool COleStreamFile::OpenStream(stg::Storage& storage, const std::string& name, uint32_t flags,
                                CFileException* error) {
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
    uint32_t want = uint32_t(std::min<size_t>(n - done, 1u << 30));
    stg::Result r = m_stream->read(static_cast<uint8_t*>(buf) + done, want, &got);
    if (r != stg::S_OK) AfxThrowFileException(CauseOf(r), r, m_path);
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
