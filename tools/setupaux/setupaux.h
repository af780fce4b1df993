// setupaux: path helpers an installer loads as a plug-in library and calls
// by name. Every function takes the installer's plug-in arguments: its
// parent window, the size in bytes of one variable slot (string size), the
// address of its variable table and the address of its stack (not used);
// nothing is returned. The table holds 25 slots of string-size bytes: 0 to 9
// for $0 to $9, 10 to 19 for $R0 to $R9, 20 $CMDLINE, 21 $INSTDIR,
// 22 $OUTDIR, 23 $EXEDIR, 24 $LANGUAGE. Texts are UTF-8 and paths use "/".
//
// A slot is read up to its terminating zero or its end, whichever comes
// first; a result is written with its terminating zero, at most string
// size - 1 bytes of it (cut before a UTF-8 character, never inside one), as
// the installer keeps its own texts. With a string size
// below 1 or no table a function does nothing.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum { SETUPAUX_SLOTS = 25 };

// $0 = the folder of the running program, ending in "/".
__attribute__((visibility("default"))) void GetModulePath(void* parent, int string_size, char* variables,
                                                          void** stack);
// $1 = the folder part of the path in $1, ending in "/" when it has one;
// the empty text for a path without a folder.
__attribute__((visibility("default"))) void StripFileNameFromPath(void* parent, int string_size, char* variables,
                                                                  void** stack);

#ifdef __cplusplus
}
#endif
