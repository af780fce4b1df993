// Command-line option parsing in the manner of POSIX getopt, with its state
// in a record instead of globals, so it can start at any word and run twice.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct x_getopt_state {
  int optind;          // next word to look at; set it before the first call (1 skips the program name)
  const char* optarg;  // operand of the option just returned, or null
  int optopt;          // the option character just looked at
  int pos;             // private: position inside a word of grouped options
} x_getopt_state;

// Reads the next option of argv by `optstring` (letters; a letter followed
// by ':' takes an operand, in the same word or the next). Returns the option
// letter; '?' for a letter the string does not name; for a missing operand
// ':' when optstring starts with ':', else '?'; -1 at the first word that is
// not an option ("--" is skipped and ends the options). optind then names
// the first word after the options. Prints nothing.
X_API int x_getopt(int argc, char* const argv[], const char* optstring, x_getopt_state* st);

X_END_DECLS
