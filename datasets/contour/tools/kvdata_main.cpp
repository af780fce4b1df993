// kvdata: command-line access to the dataset library.
#include <cstdio>
#include <cstring>

#include "kvdata_commands.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "contour") == 0) return KvdataContour(argc - 2, argv + 2);
  std::fputs("usage: kvdata contour Z.txt OUT.png|pdf|svg [options]\n", stderr);
  return 2;
}
