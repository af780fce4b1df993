// The desktop's wait for a data file a script reads (ReadDataColumns of the
// plot of a data file, File > Open): the file reads on a thread of its own
// while the windows go on painting, the status bar counts the lines read,
// and Escape ends the reading as it ends a running script.
#pragma once
#include <string>

// Installs the wait in the script library (and removes it again).
void InstallReadWait();
void RemoveReadWait();

// The status bar's text while a file reads: "Reading NAME: N lines read",
// in the interface language.
std::string ReadingStatusText(const char* path, unsigned long long lines);
