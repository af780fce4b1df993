// The keyboard's state comes from the X server. A drawing polls every few
// hundred items, so the answer is kept for 20 ms: one round trip per
// interval, not per poll. Only the GUI thread talks to the display; other
// threads get the last answer.
#include "escape_key.h"

#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>

namespace {

std::atomic<int> g_down{0};

Display* X11Display() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

}  // namespace

int EscapeKeyDown() {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last{};
  Display* display = X11Display();
  if (!display) return g_down.load(std::memory_order_relaxed);
  const Clock::time_point now = Clock::now();
  if (now - last < std::chrono::milliseconds(20)) return g_down.load(std::memory_order_relaxed);
  last = now;
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  char keys[32] = {};
  XQueryKeymap(display, keys);
  const int down = escape && (keys[escape / 8] & (1 << (escape % 8))) ? 1 : 0;
  g_down.store(down, std::memory_order_relaxed);
  return down;
}
