// Stand-in for the editors' file services: the user's home folder and the
// search for script files.
#pragma once
#include <string>

// The user's home folder with a trailing "/": the profile value
// Settings/"User-Home-Directory", else ~/Korvane/; plus the user name and
// "/" when KORVANE_USER_NAME is set. Created when missing. Empty when no
// folder can be found.
std::string GetUserHomeDirectory();
// Searches the home folder's "script/" folder, the program folder's
// "script/" folder, the home folder, the program folder, then the folders of
// PATH. True with the full path when found; a name with a folder is taken as given.
bool FindScriptFile(const char* name, std::string* path);
// The folder of the running program with a trailing "/".
std::string ProgramFolder();
