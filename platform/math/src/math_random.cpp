// The combined generator: two multiplicative congruential generators whose
// difference is taken modulo the first modulus.
#include "kvmath/math_random.h"

#include <mutex>

namespace {

constexpr int64_t kM1 = 2147483563, kM2 = 2147483399;
constexpr int64_t kA1 = 40014, kA2 = 40692;
constexpr int kStreams = 32;

constexpr int64_t mulmod(int64_t a, int64_t s, int64_t m) { return (a * s) % m; }
// a^(2^e) mod m: the multiplier that jumps 2^e numbers ahead.
constexpr int64_t jump(int64_t a, int e, int64_t m) {
  for (int k = 0; k < e; ++k) a = mulmod(a, a, m);
  return a;
}
constexpr int64_t kA1vw = jump(kA1, 50, kM1), kA2vw = jump(kA2, 50, kM2);

struct Generator {
  std::mutex lock;
  int64_t s1[kStreams], s2[kStreams];
  int current = 0;
  Generator() { seed(1234567890, 123456789); }
  void seed(int64_t a, int64_t b) {
    s1[0] = a;
    s2[0] = b;
    for (int g = 1; g < kStreams; ++g) {
      s1[g] = mulmod(kA1vw, s1[g - 1], kM1);
      s2[g] = mulmod(kA2vw, s2[g - 1], kM2);
    }
  }
};

Generator& gen() {
  static Generator g;
  return g;
}

// Seeds in [1, m - 1] stay as they are; others are reduced into that range.
int64_t reduce(int64_t v, int64_t m) {
  v = (v - 1) % (m - 1);
  if (v < 0) v += m - 1;
  return v + 1;
}

}  // namespace

void math_seed(const char* phrase, int32_t* seed1, int32_t* seed2) {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = phrase ? phrase : ""; *p; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 1099511628211ull;
  }
  *seed1 = int32_t(1 + h % uint64_t(kM1 - 1));
  *seed2 = int32_t(1 + h % uint64_t(kM2 - 1));
}

void math_seed2(const int32_t* seed1, const int32_t* seed2) {
  Generator& g = gen();
  std::lock_guard<std::mutex> hold(g.lock);
  g.seed(reduce(*seed1, kM1), reduce(*seed2, kM2));
}

double math_random(void) {
  Generator& g = gen();
  std::lock_guard<std::mutex> hold(g.lock);
  int64_t& s1 = g.s1[g.current];
  int64_t& s2 = g.s2[g.current];
  s1 = mulmod(kA1, s1, kM1);
  s2 = mulmod(kA2, s2, kM2);
  int64_t z = s1 - s2;
  if (z < 1) z += kM1 - 1;
  // z lies in [1, m1 - 1]: the result is never 0 nor 1.
  return double(z) * 4.656613057e-10;
}
