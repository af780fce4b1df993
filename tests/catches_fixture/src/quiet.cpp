// A catch-all of each kind: rethrown, explained, and one that swallows.
#include <cstdio>

void Flush(std::FILE* f);

void Rethrown(std::FILE* f) {
  try {
    Flush(f);
  } catch (...) {
    std::fclose(f);
    throw;
  }
}

bool Explained(std::FILE* f) {
  try {
    Flush(f);
  } catch (...) {  // the caller reports false with the file's name
    return false;
  }
  return true;
}

void Swallowed(std::FILE* f) {
  try {
    Flush(f);
  } catch (...) {
    const char* text = "// not a comment";
    (void)text;
  }
}
