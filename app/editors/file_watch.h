// The file-watch service: files and folders watched for changes by other
// programs, each with a script function and a kept integer. One change
// notification per watched folder (inotify) and one worker thread; a file
// counts as changed when its modification time (ns) or its inode differs
// from the last seen, so a save that writes a copy and renames it over the
// file counts each time. The owner gets the registered message
// "FileWatchNotify" (watch id, path) posted to the user-interface thread,
// after a settling pause of 1000 ms, and only while the host is ready (the
// interpreter waits at its prompt): a change during a script is told once,
// afterwards. A notice whose watch has gone by then is dropped.
#pragma once
#include <string>

#include "console_bridge.h"

// An owner that is a document: the reload question says whether its
// changes are lost.
class CFileWatchDocument : public CMessageTarget {
 public:
  virtual bool IsModified() const = 0;
};

// The number of the registered message "FileWatchNotify".
unsigned FileWatchNotifyMessage();
// Watches a file, or a folder when the name ends in "/". The id (ids are
// never reused), or 0: a file that does not exist, a name already watched,
// a folder that cannot be watched (said in the event log). The function may
// be empty; a null owner gets no notices.
int AddFileWatch(const char* name, const char* function, CMessageTarget* owner, int flags);
// 1 when the watch existed; the folder's notification goes with its last watch.
int RemoveFileWatch(int id);
// Removes every watch of that name; 1 when there was one.
int RemoveFileWatchByName(const char* name);
int SetFileWatchValue(int id, int value);
int GetFileWatchValue(int id);  // 0 for an unknown id
// The watch's script function; false for an unknown id.
bool GetFileWatchCallback(int id, std::string* function);
// The Yes/No question "path\n\n..." (61237 when the owner document is
// modified, 61238 when not); true on Yes, false for an unknown id.
bool AskReloadModifiedFile(int id);
// Ends the thread and forgets every watch (the main frame's destruction);
// returns at once even while a script runs.
void StopFileWatchThread();
// The host's readiness for notices (null: always ready); notices that find
// it not ready wait and are tried again every 500 ms.
void SetFileWatchReadyTest(bool (*ready)());
// The watches now held, and the folders watched (tests).
int FileWatchCount();
int FileWatchFolderCount();
