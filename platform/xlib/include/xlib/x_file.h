// Files and paths.
#pragma once
#include <stddef.h>
#include <stdio.h>
#include "xlib/x_error.h"
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct x_file x_file;

// Opens a file with an fopen mode ("rb", "wb", "ab", "r+b"...); null when it
// cannot be opened (errno tells why) or memory runs out.
X_API x_file* x_file_open(const char* path, const char* mode);
// Reads exactly n bytes: nonzero only when all n bytes were read.
X_API int x_file_read(x_file* f, void* buffer, size_t n);
// Writes n bytes: nonzero only when all were written.
X_API int x_file_write(x_file* f, const void* buffer, size_t n);
// Moves to an absolute byte offset; nonzero on success.
X_API int x_file_seek(x_file* f, long long offset);
// The current byte offset, or -1.
X_API long long x_file_tell(x_file* f);
// Closes the file; nonzero when everything written reached the system.
// Null is ignored (result 0).
X_API int x_file_close(x_file* f);

// The whole file as a new zero-terminated text (freed with x_free); its
// length, which does not count the terminator, goes to *length when that is
// not null. On failure null, and when `error` is not null *error receives a
// new record (domain X_FILE_ERROR_DOMAIN, errno as code, message naming the file).
X_API char* x_file_read_text(const char* path, size_t* length, x_error** error);

// Opens a file to be read, never waiting and never reading without end: a
// folder, FIFO, device or socket is refused before it is opened (a FIFO
// would wait for a writer, a device may never end). The descriptor
// (O_RDONLY, close-on-exec, blocking reads), or -1 with errno set: the
// system's reason, or for a file of another kind EISDIR (a folder) or
// EINVAL and *why (when not null) the reason in words ("it is a folder,
// not a file", "it is a character device, not a regular file", ...; null
// for the system's reasons).
X_API int x_file_open_regular(const char* path, const char** why);
// The same as a stdio stream ("rb"); null with errno and *why as above.
X_API FILE* x_file_fopen_regular(const char* path, const char** why);
// As x_file_open_regular, but a FIFO or pipe that a program writes to (a
// shell's /dev/stdin or <(...)) is opened too, its bytes read as they come
// (x_open_input); one no program writes to is refused at once, EPIPE and
// *why "it is a FIFO no program writes to".
X_API int x_file_open_input(const char* path, const char** why);
X_API FILE* x_file_fopen_input(const char* path, const char** why);

// Called first in every program's main. A file-size limit (`ulimit -f`)
// otherwise ends the process with SIGXFSZ in the middle of a file; ignored,
// a write past the limit fails with EFBIG instead, which every writer
// reports ("File too large") and recovers from as it does from a full disk.
X_API void x_ignore_file_size_signal(void);

// Nonzero when the path names an existing directory.
X_API int x_file_is_dir(const char* path);
// Removes a file; nonzero on success.
X_API int x_file_delete(const char* path);

// A new text: the last component of the path (after the last '/' or '\')
// without its extension (from the last '.' on, unless that dot starts the
// name, as in ".profile"). Null for null or when memory runs out.
X_API char* x_path_get_filename_without_extension(const char* path);

// The folders of a search list such as QUILLET_PATH ("dir1:dir2", as in
// PATH), in order. Empty entries are left out: they would mean the working
// folder, which a list must name on purpose ("."). A new array of new texts
// ending in null, freed with x_path_list_free; null for null or when memory
// runs out.
X_API char** x_path_list_split(const char* list);
X_API void x_path_list_free(char** folders);  // null is ignored

X_END_DECLS
