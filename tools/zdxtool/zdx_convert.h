// Rewriting a document file (a compound file) with another sector size,
// and telling the sector size of one, for zdxtool.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zdxtool {

// The sector size of a compound file from its header: 512 or 4096; 0 with
// *why set when the file cannot be read ("cannot read 'NAME': REASON", or
// "'NAME' is no regular file: it is a FIFO" for anything but a regular file,
// refused without waiting on it), and 0 with *why empty when it is no
// compound file (no signature, or shorter than the 28 bytes of the check).
uint32_t SectorSizeOf(const std::string& path, std::string* why);

// Rewrites the compound file `path` with `sector` (512 or 4096) bytes per
// sector; every storage and stream, class id, state bits and stream bytes
// are copied. The old file is kept as path + ".bak" (a hard link to it when
// the file system allows one, else a copy; an older backup is replaced).
// The file under `path` is at every moment either the old file or the
// complete new one: the new file is written through the system's writer
// (x_atomic: a fresh temporary file beside it, flushed, renamed over the old
// name, with the old file's mode and owner where allowed), and the backup
// is a temporary name of path + ".bak" renamed over the older backup once
// the document is replaced. The temporary files of both that a killed run
// left are removed first. A symbolic link is refused, and so is a damaged
// file (a stream it does not hold whole, named in *why). False with *why
// (one line, without a line end) when anything failed; the old file then
// stays (but for a failed last step, the backup's rename, which leaves the
// new document and the older backup) and no temporary file is left.
bool ConvertFile(const std::string& path, uint32_t sector, std::string* why);

// The steps of a conversion a test can make fail (the hook answers the
// errno to fail with, or 0 to let the step run): the new document begun,
// the copy into it, the backup's link (EPERM: as a file system without
// hard links, which copies), the document's commit, the backup's rename.
enum class Step { Create, Convert, Link, Commit, Backup };
void SetStepHook(std::function<int(Step)> hook);

// Removes the temporary files of the conversion under way (the new file
// and the backup's new name); safe in a signal handler, which then ends
// the program: a conversion cut short by SIGINT, SIGTERM or SIGHUP leaves
// the document and its backup as they were and nothing beside them.
void RemoveTemporaryFiles();

// A command-line word as file names: a word without '*' or '?', or one that
// names an existing file (whatever its name holds), stands for itself;
// otherwise its last component is a pattern ('*' any run of characters,
// '?' one character, a UTF-8 sequence counting as one, '[...]' one of a
// set) matched without regard to ASCII case against the files (not
// folders) of its folder, and the matches, sorted by name without regard to
// case, carry the word's folder part in front.
std::vector<std::string> ExpandWord(const std::string& word);

// The same file for every spelling of its path (the folder resolved, the
// name as it is), so that a run converts each file at most once.
std::string FileKey(const std::string& path);

}  // namespace zdxtool
