// The user's home folder and the search for script files: the folders the
// history file, the event file, the options file and scripts are found in.
#pragma once
#include <string>

// The user's home folder with a trailing "/": the profile value
// Settings/"User-Home-Directory" ("/" appended unless it ends in one), else
// $HOME/Korvane/; then, when KORVANE_USER_NAME holds a user name, that name
// and "/". A user name is one path component of letters, digits, ".", "_"
// and "-" (not "." or "..", at most 100 characters); any other value is
// ignored and an event says so. Missing folders are created; one that
// cannot be is reported as an event and the path is returned all the same.
// Empty when neither the setting nor $HOME gives a folder.
std::string GetUserHomeDirectory();
// True when `name` may name a user's folder below the home folder.
bool IsValidUserName(const char* name);
// Searches the home folder's "script/" folder, the program directory's
// "script/" folder, the home folder, then the program directory (the
// installation folder above the program's own, GetProgramDirectory); the first
// readable file wins and the name keeps its extension. A name with a folder
// is taken as given. True with the full path when found.
bool FindScriptFile(const char* name, std::string* path);
// The folder of the running program with a trailing "/".
std::string ProgramFolder();
