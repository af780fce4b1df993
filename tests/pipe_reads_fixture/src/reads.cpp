// A fixture of check-pipe-reads: raw reads of descriptors that can be
// pipes, one the list allows, and the forms that are no raw read.
#include <fstream>
#include <unistd.h>

#include <QFile>

#include "xlib/x_interrupt.h"

struct Reader {
  bool read(void* p, unsigned long n);  // a member, declared
  long read(int fd, void* p, unsigned long n);
};

long whole(int fd, char* buf, long n) {
  long r = read(fd, buf, n);  // a pipe's writer that never pauses keeps this going
  return r;
}

long by_the_rule(int fd, char* buf, long n) { return x_read_or_stop(fd, buf, n); }

long wake(int fd) {
  char b;
  return ::read(fd, &b, 1);  // allowed by the list
}

bool member(Reader& r, char* p) { return r.read(p, 4) && r.read(0, p, 4) > 0; }

unsigned long twice(FILE* f, char* p) {
  unsigned long n = fread(p, 1, 4, f);  // the first is allowed
  return n + std::fread(p, 1, 4, f);
}

int first_byte(const char* path) {
  std::ifstream in(path);
  return in.get();
}

bool qt(QFile& f) { return f.open(QIODevice::ReadOnly); }

/* read(fd, buf, n) in a comment, and "fread(p, 1, n, f)" in a text */
const char* kText = "read(fd, buf, n)";
