// Requests to stop waiting, made from a signal handler, and what the
// process's blocking calls do with them.
//
// A host that ends its work on SIGINT, SIGTERM or SIGHUP installs its
// handler without SA_RESTART and calls x_interrupt_request there: a system
// call the process is blocked in (a read of a FIFO whose writer says
// nothing, an open of a FIFO without a writer, a lock, a wait for a child)
// then fails with EINTR, and every loop that would make the call again asks
// x_interrupt_retry first, so the wait ends with the signal instead of going
// on. Waits that run an event loop or poll (a modal box, the console) watch
// x_interrupt_fd beside their own descriptors, and so does every read of a
// pipe (x_read_or_stop): a signal that comes while the bytes flow cuts no
// call short, and must still end the read.
#pragma once
#include <sys/types.h>

#include "xlib/x_export.h"

X_BEGIN_DECLS

// Safe in a signal handler: marks a request and wakes x_interrupt_fd.
X_API void x_interrupt_request(void);
// Safe in a signal handler: the request of a signal that ends the process
// (the desktop program's SIGINT, SIGTERM, SIGHUP). It is marked as
// x_interrupt_request marks one, and stays marked until the process ends:
// x_interrupt_clear leaves it, so that the interrupt of the script that ran
// when it came does not take it back, and every wait and every read of a
// pipe the program would still begin before it has shut down (the file
// named on its command line, a start-up script) ends at once.
X_API void x_interrupt_request_end(void);
// Nonzero once x_interrupt_request_end was called (and not reset).
X_API int x_interrupt_ending(void);
// Nonzero while a request is marked and not yet cleared.
X_API int x_interrupt_pending(void);
// Clears the mark and empties x_interrupt_fd (whoever takes the request, or
// declines it, clears it); a request of x_interrupt_request_end stays.
X_API void x_interrupt_clear(void);
// Clears every request, that of x_interrupt_request_end too: for a new
// program made in the same process after one a signal ended (a test's
// next), whose signal handler is not yet installed.
X_API void x_interrupt_reset(void);
// A descriptor that is readable while a request is marked (made at the first
// call; -1 when the system gives no pipe). A wait gets it, then looks at
// x_interrupt_pending, then waits on it, so that no request is missed.
X_API int x_interrupt_fd(void);
// For a system call that failed with `error` (an errno value): nonzero when
// it should be made again, that is when a signal cut it short (EINTR) and
// no request to stop is marked.
X_API int x_interrupt_retry(int error);

// The one read of a pipe, a FIFO or a terminal that a request to stop ends:
// up to `size` bytes of `fd` as read(2) takes them, but the wait for them
// is a wait on the request as well, and a request marked before the call
// ends it with nothing read. A writer that sends without a pause never
// leaves a read waiting, so a loop that reads chunk after chunk through
// this call hears the request between two chunks as much as in a wait.
// The request stays marked: whoever raises the error that stops the work
// (the interpreter's interrupt, a tool's "interrupted") takes and clears
// it, so that a read made after that starts clean. -1 with EINTR when a
// request ended the read, else as read(2) (a signal that asks nothing is
// read past). A regular file's read never waits: it is made as it comes,
// a request marked or not.
X_API ssize_t x_read_or_stop(int fd, void* buf, size_t size);

// A long computation that writes no file and calls back into no script (a
// factorisation or an eigenvalue problem of the numeric libraries) marks
// itself for its duration; the marks nest and count over all threads. Such
// a call cannot be stopped partway, so a host whose signal ends the
// process anyway may end it at once while one runs, rather than after the
// call: nothing is left half done that the end would not undo, since every
// writer replaces its file whole.
X_API void x_long_call_begin(void);
X_API void x_long_call_end(void);
// Safe in a signal handler: nonzero while a long computation is marked.
X_API int x_long_call_running(void);
// A host that ends the process on a signal during a long computation also
// wants to hear of one that begins while a request to stop is marked (the
// signal came just before it): x_long_call_begin then calls `hook` (null:
// none) before the computation starts.
X_API void x_long_call_set_hook(void (*hook)(void));

X_END_DECLS
