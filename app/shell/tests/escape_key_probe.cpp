// Reads the Escape key as the drawing libraries' poll does: prints "up"
// when it starts with the key released, then waits (5 s at most) until
// the key is held and prints "down". The test presses the key with an
// outside tool on a private X server.
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <thread>

#include "escape_key.h"

int main(int argc, char** argv) {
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
