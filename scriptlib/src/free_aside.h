// Freeing millions of small blocks on a thread of their own (private to
// lm_lib).
//
// A read stopped by a request (Ctrl-C, SIGTERM) leaves what it built to be
// freed: a line of millions of cells made as many columns, each a block of
// its own, and freeing them takes seconds (many more under a sanitizer).
// The stop must not wait for that: the program ends, or the user goes on.
// So a container of many elements is handed to a thread that frees it and
// ends; a small one, or one that finds no thread, is freed at once.
#pragma once
#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <memory>
#include <thread>
#include <utility>

namespace lmlib {

// Below this many elements a container is freed where it is.
inline constexpr size_t kFreeAsideElements = size_t(1) << 16;

// Runs free() (which frees `elements` elements) here when they are few,
// else on a thread of its own that ends with it.
template <class Free>
void free_aside_by(size_t elements, Free&& free) {
  if (elements < kFreeAsideElements) {
    free();
    return;
  }
  // The thread takes no signal: every one is the main thread's to answer.
  sigset_t all, was;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &was);
  bool aside = false;
  try {
    // Moved into the thread, which thus holds the last of what it frees.
    std::thread(std::forward<Free>(free)).detach();
    aside = true;
  } catch (...) {
    // No thread to be had: freed below, as it would have been anyway.
  }
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  if (!aside) free();  // (what the failed thread took is freed already)
}

// Takes what `what` holds (moved from it) and frees it as free_aside_by
// frees `elements` elements. Throws nothing: without the memory to move it,
// `what` is left to be freed where it is.
template <class T>
void free_aside(T& what, size_t elements) noexcept {
  try {
    auto held = std::make_shared<T>(std::move(what));
    free_aside_by(elements, [held = std::move(held)]() mutable { held.reset(); });
  } catch (...) {
    // Out of memory: freed where it is, by its owner.
  }
}

// Empties a container, whose elements are freed as above.
template <class Container>
void free_aside(Container& c) noexcept {
  free_aside(c, c.size());
  c.clear();
}

}  // namespace lmlib
