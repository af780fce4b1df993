// The settings store: integers and strings by section and key, in the
// program's profile. The profile is an ini file (Windows private-profile
// rules, util_ini.h) or the emulated registry: the key
// HKEY_CURRENT_USER\Software\<company>\<profile name>\<section> in the
// file registry.reg (.reg syntax) of the user's settings folder. Beside the
// user scope there is a machine-wide policy scope, read from the root-owned
// /etc/korvane/policy.ini. Every write replaces its file atomically.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Where the profile lives. `ini_file` non-null and non-empty: that ini file
// (a bare name lies in the settings folder); else the registry under the
// profile name (null or empty: "Korvane"). The user name only labels the
// profile. Takes effect for every later call.
X_API void util_set_profile_location(const char* ini_file, const char* profile_name);
// The company part of the registry key ("Halvek" unless set).
X_API void util_set_registry_key(const char* company);
// 1 when the profile is an ini file, 0 for the registry.
X_API int util_profile_is_ini(void);
// The file behind the profile (the ini file or registry.reg) into buf; its length.
X_API int util_get_profile_path(char* buf, int size);

// The integer of a key: in an ini file the leading decimal number of the
// value (optional sign; no digits give 0), in the registry a dword value (a
// string value counts as absent). `def` when the key is missing.
X_API int util_get_profile_int(const char* section, const char* key, int def);
// The text of a key into buf (cut to size - 1 bytes), else `def` (null
// counts as ""); returns the length copied. In the registry a dword reads as
// its decimal text.
X_API int util_get_profile_string(const char* section, const char* key, const char* def, char* buf, int size);
// How many keys the section holds (each name once), 0 when it is missing:
// the most entries a count stored in the section can stand for.
X_API int util_count_profile_keys(const char* section);
// Writes a key (an integer as decimal text in an ini file, as a dword in the
// registry); a null string removes the key. 1, or 0 when the file cannot be
// read or written (the old file then stays as it was) or the names are not
// allowed (a line break, "]" in a section, "=" in a key, an empty key).
X_API int util_write_profile_int(const char* section, const char* key, int value);
X_API int util_write_profile_string(const char* section, const char* key, const char* value);

// A machine-wide value: from the policy file when that is owned by root,
// writable by nobody else and holds the key; otherwise the user profile's
// value, else `def`.
X_API int util_get_policy_int(const char* section, const char* key, int def);
// The same for a text, into buf (cut to size - 1 bytes); returns the length.
X_API int util_get_policy_string(const char* section, const char* key, const char* def, char* buf, int size);
// Tests only: reads the policy from `path` (null: back to
// /etc/korvane/policy.ini); `require_root` 0 accepts a file of any owner.
X_API void util_set_policy_file_for_testing(const char* path, int require_root);

X_END_DECLS
