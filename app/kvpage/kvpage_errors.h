// kvpage's messages about files it cannot write: the path and the system's
// reason, once.
#pragma once
#include <string>
#include <vector>

class CZdxDoc;

// Why no file can be made at `path`: its folder missing, not a folder or
// not writable ("FOLDER: reason"), the path a folder itself, or a file the
// shared writers would not replace: a FIFO, a device, a socket, a read-only
// file, another user's file in a sticky folder ("PATH: reason"); "" when
// nothing speaks against it. Looks, makes nothing, opens nothing.
std::string TargetProblem(const std::string& path);

// "PATH is no regular file: it is a FIFO" (or a device, a socket, a
// folder) for an input that is there but is no regular file, asked before
// it is opened (a FIFO would wait for a writer); "" otherwise, also for a
// missing file, which its reader names.
std::string NotAnInputFile(const std::string& path);

// "cannot write PATH: reason" after the graphics library failed to write
// `path`: its own account when it names that file, else what
// TargetProblem finds.
std::string CannotWrite(const std::string& path);

// The kept pictures of the document's loaded pages whose streams could not
// be read (each named once) are added to `damaged`.
void CollectDamagedPictures(CZdxDoc& doc, std::vector<std::string>* damaged);
// "kvpage: PATH: damaged stream(s) ..." in one line, and "damaged summary
// information" when `summary` is set, "missing stream(s) ..." for the
// streams named that the file lacks, then the parts of `more`, in the
// interface's language; answers 1, the status.
int ReportDamaged(const std::string& path, const std::vector<std::string>& damaged, bool summary = false,
                  const std::vector<std::string>& missing = {}, const std::vector<std::string>& more = {});
// "N streams no page names: "Data 10005", ..." in the interface's language.
std::string UnnamedStreamsText(const std::vector<std::string>& streams);
// 1 after naming the damaged kept pictures of the loaded pages, else 0.
int RefuseDamagedPictures(CZdxDoc& doc, const std::string& path);
