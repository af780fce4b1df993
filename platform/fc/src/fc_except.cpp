// File and archive exceptions.
#include <cerrno>

#include "fc/fc_except.h"

namespace fc {

namespace {

// The literals returned here live as long as the program, so no caller has to free them. A cause
// without a case of its own gets the default text, so a message exists for whatever number is
// thrown.
const char* archive_text(int cause) {
  switch (cause) {
    case CArchiveException::none: return "No error";
    case CArchiveException::readOnly: return "Tried to write to an archive opened for loading";
    case CArchiveException::endOfFile: return "Unexpected end of file";
    case CArchiveException::writeOnly: return "Tried to read from an archive opened for storing";
    case CArchiveException::badIndex: return "Invalid object reference in the file";
    case CArchiveException::badClass: return "Unexpected class of object in the file";
    case CArchiveException::badSchema: return "The file has an unexpected format";
    default: return "Generic archive error";
  }
}

// Same scheme as archive_text. CFileException::OsErrorToException yields genericException for
// errno values it does not know, and that cause is worded by the default case here.
const char* file_text(int cause) {
  switch (cause) {
    case CFileException::none: return "No error";
    case CFileException::fileNotFound: return "File not found";
    case CFileException::badPath: return "Invalid path";
    case CFileException::tooManyOpenFiles: return "Too many open files";
    case CFileException::accessDenied: return "Access denied";
    case CFileException::invalidFile: return "Invalid file";
    case CFileException::badSeek: return "Seek error";
    case CFileException::hardIO: return "Input/output error";
    case CFileException::sharingViolation: return "Sharing violation";
    case CFileException::lockViolation: return "Lock violation";
    case CFileException::diskFull: return "Disk full";
    case CFileException::endOfFile: return "Unexpected end of file";
    default: return "Generic file error";
  }
}

// With the file "a.dat" and the text "Disk full" the result is "a.dat: Disk full". An empty name
// gives the bare text, without a leading colon.
std::string with_file(const char* text, const std::string& file) {
  return file.empty() ? std::string(text) : file + ": " + text;
}

}  // namespace

CArchiveException::CArchiveException(int cause, const std::string& file)
    : CException(with_file(archive_text(cause), file)), m_cause(cause), m_strFileName(file) {}

CFileException::CFileException(int cause, int64_t os_error, const std::string& file)
    : CException(with_file(file_text(cause), file)), m_cause(cause), m_lOsError(os_error),
      m_strFileName(file) {}

// A non-empty text becomes the whole message and the path is not put in front of it, so it has to
// name the file itself if the reader is to see it. An empty text falls back to the wording of the
// cause.
CFileException::CFileException(int cause, int64_t os_error, const std::string& file, const std::string& text)
    : CException(text.empty() ? with_file(file_text(cause), file) : text), m_cause(cause), m_lOsError(os_error),
      m_strFileName(file) {}

// Several errno values share one cause: EACCES and EROFS both become accessDenied. The mapping
// cannot be reversed, which is why throwers also pass the raw number on for m_lOsError.
int CFileException::OsErrorToException(int err) {
  switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return accessDenied;
    case ENOSPC:
    case EDQUOT: return diskFull;
    // EFBIG (past the file-size limit) is no full disk and has no cause of
    // its own: callers that say it look at m_lOsError.
    case ESPIPE:
    // These are the errors lseek reports: ESPIPE for a pipe or socket, EINVAL for a position
    // before the start.
    case EINVAL: return badSeek;
    case EIO: return hardIO;
    default: return genericException;
  }
}

void AfxThrowArchiveException(int cause, const std::string& file) { throw CArchiveException(cause, file); }

// When no system call failed, as when a file is not open, callers pass -1 as os_error rather than
// a stale errno.
void AfxThrowFileException(int cause, int64_t os_error, const std::string& file) {
  throw CFileException(cause, os_error, file);
}

}  // namespace fc
