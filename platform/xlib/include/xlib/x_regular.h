// Opening a file for reading only when it is a regular file.
#pragma once
#include <stddef.h>
#include <stdio.h>

#include "xlib/x_error.h"
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Opens `path` (links followed) for reading when it is a regular file, and
// answers its descriptor (blocking, close-on-exec). Anything else is refused
// without waiting on it: opening a FIFO for reading waits until a writer
// comes, and a device may never end. -1 on failure with *error (when `error`
// is not null) a new record in X_FILE_ERROR_DOMAIN: errno as code and a
// message naming the path, "PATH is no regular file: it is a FIFO" (EINVAL;
// EISDIR for a folder) or "PATH: REASON" when it cannot be opened at all.
X_API int x_open_regular(const char* path, x_error** error);

// Opens `path` (links followed) to be read through as a stream: a regular
// file, or a FIFO or pipe that a program writes to (the pipe a shell hands
// over as /dev/stdin or <(...), a FIFO whose writer is there), whose bytes
// are then read as they come. A FIFO no program writes to (none there, and
// nothing left in it) is refused at once: "PATH is no regular file: it is
// a FIFO no program writes to" (EPIPE); a folder, device or socket as
// x_open_regular refuses it. Nothing is taken from a FIFO to find out. The
// descriptor reads blocking; its reader reads it through x_read_or_stop
// (x_interrupt.h), so that a request to stop ends the read whether the
// writer pauses or not.
X_API int x_open_input(const char* path, x_error** error);
// The whole of such an input: the bytes into a new block (NUL-ended; the
// count in *length), or null with *error as x_open_input gives it, or the
// system's reason of a read that failed ("PATH: REASON"; a request to stop
// ends the read so, EINTR, also amid a writer's burst).
X_API char* x_read_input(const char* path, size_t* length, x_error** error);

// A stream ("rb") over a descriptor x_open_input (or another opener of an
// input) gave, which it owns and closes with the stream. A regular file's
// stream is the system's own, which seeks; any other input's reads are
// x_read_or_stop's, so that a request to stop ends a read of it as the
// failed read of a stream (ferror, errno EINTR) whatever its writer does;
// it cannot seek, and fileno answers -1. Null with errno when no stream
// could be made (the descriptor is then still the caller's).
X_API FILE* x_fdopen_input(int fd);

// The same check without keeping the file open, for readers that open
// files by name through another library: nonzero for a regular file.
X_API int x_is_regular_file(const char* path, x_error** error);

X_END_DECLS

#ifdef __cplusplus
#include <cerrno>
#include <string>

// The refusal of an input that is there but no regular file, asked before
// it is opened: "PATH is no regular file: it is a FIFO" (or a device, a
// socket, a folder). "" for a regular file, and for one that is missing or
// cannot be looked at, which its reader says in its own words.
inline std::string x_not_regular_input(const char* path) {
  x_error* refused = nullptr;
  if (x_is_regular_file(path, &refused)) return "";
  const int code = x_error_get_code(refused);
  std::string said = x_error_get_message(refused);
  x_error_free(refused);
  return code == EINVAL || code == EISDIR ? said : "";
}
#endif
