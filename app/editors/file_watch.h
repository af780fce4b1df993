// Stand-in for the editors' file-watch service: files and folders watched
// for changes, each with a script function and a kept integer; a change
// sends the owner window the registered message "FileWatchNotify" (watch
// id, path) as a queued call.
#pragma once
#include <string>

class CMessageTarget;

// The number of the registered message "FileWatchNotify".
unsigned FileWatchNotifyMessage();
// Watches a file, or a folder when the name ends in "/"; the id, 0 on failure.
int AddFileWatch(const char* name, const char* function, CMessageTarget* owner, int flags);
int RemoveFileWatch(int id);
int RemoveFileWatchByName(const char* name);
int SetFileWatchValue(int id, int value);
int GetFileWatchValue(int id);
// The watch's script function; false for an unknown id.
bool GetFileWatchCallback(int id, std::string* function);
// Ends the watching (the main frame's destruction).
void StopFileWatchThread();
