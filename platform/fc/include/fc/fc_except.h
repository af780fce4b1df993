// Exceptions of the framework's files and archives: a file exception with the
// cause of a failed file operation, an archive exception with the cause of a
// failed load or store (bad schema, end of file...).
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include "fc/fc_export.h"

namespace fc {

class FC_API CException : public std::exception {
 public:
  const char* what() const noexcept override { return m_text.c_str(); }

 protected:
  explicit CException(std::string text) : m_text(std::move(text)) {}
  std::string m_text;
};

class FC_API CArchiveException : public CException {
 public:
  enum Cause {
    none = 0,
    genericException = 1,
    readOnly = 2,      // storing into a loading archive
    endOfFile = 3,     // fewer bytes than a field needs
    writeOnly = 4,     // loading from a storing archive
    badIndex = 5,      // an object or class tag that names nothing read so far
    badClass = 6,      // an object of an unexpected or unknown class
    badSchema = 7      // a record or class with a layout this program does not read
  };
  explicit CArchiveException(int cause, const std::string& file = "");
  int m_cause;
  std::string m_strFileName;
};

class FC_API CFileException : public CException {
 public:
  enum Cause {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14
  };
  explicit CFileException(int cause = none, int64_t os_error = -1, const std::string& file = "");
  // With the runtime's own text of the failure (naming the file and saying
  // why, e.g. that it is read-only or a FIFO) as what() in place of the
  // cause's.
  CFileException(int cause, int64_t os_error, const std::string& file, const std::string& text);
  int m_cause;
  int64_t m_lOsError;  // errno, or the storage result code for streams
  std::string m_strFileName;
  // The cause of an errno value.
  static int OsErrorToException(int err);
};

// Throws a CArchiveException with the cause.
[[noreturn]] FC_API void AfxThrowArchiveException(int cause, const std::string& file = "");
[[noreturn]] FC_API void AfxThrowFileException(int cause, int64_t os_error = -1, const std::string& file = "");

}  // namespace fc
