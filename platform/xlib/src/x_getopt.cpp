// Option parsing with explicit state.
#include "xlib/x_getopt.h"

#include <cstring>

// Hands out one option letter per call, so the caller repeats it with the same state until it
// returns -1. A pos of 0 means a new word starts at optind; otherwise it indexes the next letter
// of the current word. With "ab:" and the word -abfoo, the first call returns 'a' and leaves pos
// at 2, the second returns 'b' with optarg "foo".
int x_getopt(int argc, char* const argv[], const char* optstring, x_getopt_state* st) {
  if (!st || !argv || !optstring) return -1;
  st->optarg = nullptr;
  bool colon_mode = optstring[0] == ':';
  if (st->pos == 0) {
    if (st->optind < 0) st->optind = 0;
    if (st->optind >= argc || !argv[st->optind]) return -1;
    const char* word = argv[st->optind];
    if (word[0] != '-' || word[1] == '\0') return -1;
    if (std::strcmp(word, "--") == 0) {
      ++st->optind;
      return -1;
    }
    st->pos = 1;
  }
  const char* word = argv[st->optind];
  char c = word[st->pos++];
  st->optopt = static_cast<unsigned char>(c);
  // A ':' in optstring only marks operands, so it must not match as a letter.
  const char* decl = c == ':' ? nullptr : std::strchr(optstring + (colon_mode ? 1 : 0), c);
  bool word_done = word[st->pos] == '\0';
  if (!decl) {
    if (word_done) {
      ++st->optind;
      st->pos = 0;
    }
    return '?';
  }
  if (decl[1] != ':') {
    if (word_done) {
      ++st->optind;
      st->pos = 0;
    }
    return c;
  }
  // The operand is the rest of this word, or the next word.
  const char* rest = word + st->pos;
  st->pos = 0;
  if (!word_done) {
    st->optarg = rest;
    ++st->optind;
    return c;
  }
  ++st->optind;
  if (st->optind >= argc || !argv[st->optind]) return colon_mode ? ':' : '?';
  st->optarg = argv[st->optind++];
  return c;
}
