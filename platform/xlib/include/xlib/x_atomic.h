// Writing a file whole or not at all: the one routine every writer uses.
#pragma once
#include <stddef.h>
#include "xlib/x_error.h"
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct x_atomic_file x_atomic_file;

// Starts replacing (or creating) the file at `path`. The bytes go to a new
// file in the same folder, TARGET.XXXXXX.kvtmp~ (a target's name too long to
// take the suffix is cut in that name), which x_atomic_commit renames over
// the target, so a reader sees the old file or the new one, never a part.
// The writer holds a record lock (F_OFD_SETLK) on that file until then;
// temporary files of the same target that no one holds, left by a writer
// that was killed, are removed here. A symbolic link is
// followed (the link stays, the file it names is replaced, or made when it is
// missing); the new file gets the old one's permission bits and, where
// allowed, its owner, or for a new file what the umask leaves of 0666.
// Null on failure (an empty path, a folder, a folder that cannot be written)
// with *error, when `error` is not null, a new record in X_FILE_ERROR_DOMAIN:
// errno as code, a message naming the path and the system's reason; a
// folder under the name is "PATH cannot be written: it is a folder" (EISDIR).
// A rename needs only the folder's permissions, so the target's own are
// asked here as opening it for writing would ask them (root passes): a file
// its user may not write is refused, "PATH cannot be written: it is
// read-only" (EACCES, or the system's reason such as EROFS). Only regular
// files are replaced: a FIFO, a device or a socket is refused, "PATH cannot
// be written: it is a FIFO, not a regular file, and is left as it is"
// (EINVAL), also for root. In a sticky folder a file of another user, which
// the rename could not take, is refused naming the folder (EPERM); a folder
// that takes no new file says so, naming it: "PATH: the folder F cannot
// take a new file: REASON".
X_API x_atomic_file* x_atomic_open(const char* path, x_error** error);

// The same for a name the writer chooses itself rather than one it was
// given (a backup, a file of its own beside the target): a symbolic link at
// `path` is never followed, whether it names a file or nothing; the commit
// replaces the link itself, as it replaces a file there. A file there is
// asked and its mode and owner kept as x_atomic_open does; the temporary
// files removed are those of `path` itself.
X_API x_atomic_file* x_atomic_open_own(const char* path, x_error** error);

// The target checks of x_atomic_open alone (links followed; a missing file
// passes, its folder is tried only when the file is made): nonzero when a
// file at `path` may be replaced, else 0 with *error as x_atomic_open gives
// it. For writers that stage a file their own way, and for a check before
// anything else is asked of the file (opening a FIFO would block).
X_API int x_atomic_may_replace(const char* path, x_error** error);

// The descriptor of the temporary file (open for reading and writing), for
// writers that seek; the file stays owned by the x_atomic_file.
X_API int x_atomic_fd(const x_atomic_file* file);
// The path the commit replaces (links followed).
X_API const char* x_atomic_target(const x_atomic_file* file);
// The temporary file's path, for a library that opens files only by name
// (libnetcdf): it must write into that file as it is (open it for writing,
// truncating), not remove and make it again, so that it keeps the
// permissions and owner given here.
X_API const char* x_atomic_temp(const x_atomic_file* file);
// The commit then refuses (EEXIST, the temporary file removed) when a file
// has come under the target's name meanwhile, rather than replacing it: for
// callers that promise not to overwrite. Where the file system has no rename
// that refuses to replace, the file is linked in and its temporary name
// dropped; where it has no hard links either, the name is first claimed with
// an empty file made exclusively, which the rename then replaces.
X_API void x_atomic_no_replace(x_atomic_file* file);
// Test hook: no-replace commits go the way of a file system without that
// rename (1) or without hard links as well (2); 0 restores the usual way.
X_API void x_atomic_test_fallback(int level);

// Appends n bytes; nonzero when all were written. A failure is kept and
// reported again by x_atomic_commit, so writers may check only there.
X_API int x_atomic_write(x_atomic_file* file, const void* data, size_t n);
// Records a failure found by the caller (errno value) so that the commit
// refuses; for writers that use the descriptor themselves.
X_API void x_atomic_fail(x_atomic_file* file, int err);

// Flushes the bytes to the disk and renames them over the target; frees the
// file. Nonzero on success; on failure the temporary file is removed, the
// target is untouched and *error (when `error` is not null) says why.
X_API int x_atomic_commit(x_atomic_file* file, x_error** error);
// The same, but the descriptor stays open and is returned (the caller closes
// it): for a writer that goes on reading the file it wrote; it keeps the
// record lock the temporary file had. -1 on failure.
X_API int x_atomic_commit_keep_open(x_atomic_file* file, x_error** error);
// Drops the temporary file and frees; null is ignored.
X_API void x_atomic_abort(x_atomic_file* file);

// Removes the temporary file of every replacement of this process that is
// not yet committed or aborted, which then fail. Safe in a signal handler:
// a program that ends on SIGINT, SIGTERM or SIGHUP calls it there, so that
// no temporary file outlives it (a later write of the same target removes
// those of a program killed outright).
X_API void x_atomic_remove_temps(void);

// Starts giving the existing file `existing` the name `path` as well,
// replacing whatever `path` names (a backup kept as a second name of the
// file, with no byte copied): a hard link to it is made under a temporary
// name of `path`, held and committed as x_atomic_open's temporary file is
// (x_atomic_commit renames it over the target; a target that is already
// that same file keeps it, and the temporary name goes); its mode and owner
// stay the file's own. `path` is the writer's own name, asked as
// x_atomic_open_own asks it: a symbolic link there is replaced, never
// followed (the file it names is left alone). Null on
// failure with *error as x_atomic_open gives it; where the file system has
// no hard links (EPERM, EXDEV, EMLINK, EOPNOTSUPP) the caller copies the
// bytes through x_atomic_open instead.
X_API x_atomic_file* x_atomic_open_link(const char* existing, const char* path, x_error** error);

// Removes the temporary files of `path` (links followed) that no living
// writer holds, as x_atomic_open does before it writes: for a writer that
// wants what a killed run left gone before it begins (it may stop before it
// would open the file). Quiet: what cannot be removed stays.
X_API void x_atomic_remove_orphans(const char* path);

// For a program that ends on SIGINT, SIGTERM and SIGHUP as the default
// action would: installs handlers that remove the temporary files of the
// writes under way (x_atomic_remove_temps) and then end the program by that
// same signal (status 130, 143, 129 in a shell). A signal the program
// ignores (SIGHUP under nohup) stays ignored; a handler the program installs
// later takes the signal's place. Every writing tool calls it first in main,
// beside x_ignore_file_size_signal.
X_API void x_atomic_end_on_signals(void);

// The whole file in one call: x_atomic_open, x_atomic_write, x_atomic_commit.
X_API int x_file_write_atomic(const char* path, const void* data, size_t n, x_error** error);

X_END_DECLS
