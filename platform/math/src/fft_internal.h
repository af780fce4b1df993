// The one lock around FFTW's planner, which is not thread-safe (private to
// lm_math).
#pragma once
#include <mutex>

namespace kvmath {
std::mutex& fftw_planner_lock();
}
