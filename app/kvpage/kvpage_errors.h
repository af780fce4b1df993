// kvpage's messages about files it cannot write: the path and the system's
// reason, once.
#pragma once
#include <string>

// Why no file can be made at `path`: its folder missing, not a folder or
// not writable ("FOLDER: reason"), or the path a folder itself ("PATH:
// reason"); "" when nothing speaks against it. Looks, makes nothing.
std::string TargetProblem(const std::string& path);

// "cannot write PATH: reason" after the graphics library failed to write
// `path`: its own account when it names that file, else what
// TargetProblem finds.
std::string CannotWrite(const std::string& path);
