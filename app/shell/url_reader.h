// Reading a URL or a local file line by line for scripts (get 51, 52).
// Safe form: http, https and local files only; certificates always
// verified; 30 s timeout; bodies above 256 MB refused. The transfer runs on
// a worker thread while the caller waits without dispatching events, so no
// script runs nested.
#pragma once
#include <cstddef>
#include <string>

// Opens the address (replacing the open one): the body's length, 0 when it
// cannot be read (refused scheme, error, timeout, too large).
long OpenUrlFile(const std::string& address);
// The next line of the open body without its line end; "" at the end, or
// when nothing is open.
std::string ReadUrlLine();
// Closes the open URL file, if any: ReadUrlLine gives "" until the next opening.
void CloseUrlFile();
// For tests: the cap in bytes (0 restores 256 MB) and the timeout.
void SetUrlLimitsForTesting(size_t maxBytes, int timeoutMs);
