// Reads the Escape key as the drawing libraries' poll does: prints "up"
// when it starts with the key released, then waits (5 s at most) until
// the key is held and prints "down". The test presses the key with an
// outside tool on a private X server.
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "escape_key.h"
#include "kv_version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("escape_key_probe (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: escape_key_probe\n"
                "  prints up or down for the Escape key, then waits at most 5 s for it to be held\n");
    return 0;
  }
  if (argc > 1) {
    std::fprintf(stderr, "escape_key_probe: unknown option %s\nusage: escape_key_probe\n", argv[1]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  std::printf("%s\n", EscapeKeyDown() ? "down" : "up");
  std::fflush(stdout);
  for (int i = 0; i < 250; ++i) {
    if (EscapeKeyDown()) {
      std::printf("down\n");
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("timeout\n");
  return 1;
}
