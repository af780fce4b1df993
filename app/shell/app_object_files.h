// The Application object's ids that reach files: the global options file
// (get 12 its path, set 16 load, set 17 write), the document version of a
// file (get 27) and the password hash (get 69).
#pragma once
#include <functional>
#include <string>

#include "obj/objreg.h"

struct Datum;

bool FilesGetProperty(int id, Datum* args, ObjStatus* status, Datum** result);
bool FilesSetProperty(int id, Datum* args, ObjStatus* status, int* result);

// What these ids use of the global options file; the options file installs
// its functions here at start-up. Until it does there is no loaded file (get
// 12 gives ""), and loading and writing fail (set 16 and 17 give 0).
struct OptionsFileAccess {
  // The path of the loaded options file.
  std::function<std::string()> loadedPath;
  // Loads the file into a new options object and, on success only, makes
  // it the application's options, the process-wide copy of the general
  // options included; on failure the current options stay.
  std::function<bool(const std::string& path)> loadReplacing;
  // Writes the application's options to the path; its result.
  std::function<int(const std::string& path)> save;
};
void SetOptionsFileAccess(OptionsFileAccess access);

// The traditional DES-based crypt(3) hash of the text under the fixed salt
// "qZ" (13 characters); "" for a null text.
std::string PasswordHash(const char* text);
