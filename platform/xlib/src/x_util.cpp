// Timer, ASCII character classes and MD5.
#include "xlib/x_util.h"
#include "xlib/x_mem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "xlib/x_le.h"

// Small runtime helpers: a default for XDG_RUNTIME_DIR, a monotonic timer, a table of ASCII
// classes and an MD5 digest. They do not depend on each other. The folder default applies only
// where the variable is unset and /tmp/runtime-<uid> passes the checks on type, owner and mode.
// For MD5, x_bf_md5 allocates the result and calls x_md5_digest, which feeds 64-byte blocks to Md5
// in order and pads the last.
void x_ensure_runtime_dir(void) {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  std::string dir = "/tmp/runtime-" + std::to_string(getuid());
  // The result is ignored because the folder may exist already; the checks below decide. lstat
  // does not follow a symbolic link, so a link at this path is refused as not being a folder.
  mkdir(dir.c_str(), 0700);
  struct stat st;
  // Only a folder that is ours and closed to others will do; else Qt's own
  // choice (and its warning) stand.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return;
  if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) return;
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 0);
}

double x_get_timer(void) {
  using namespace std::chrono;
  // Seconds from an arbitrary starting point, so only the difference of two calls means anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {
// One byte of class bits per character: 'A' gets ALPHA and ALNUM, '7' gets ALNUM and DIGIT, and
// bytes from 0x80 up get none, whatever the locale.
struct AsciiTable {
  unsigned char t[256] = {};
  constexpr AsciiTable() {
    for (int c = 0; c < 256; ++c) {
      bool digit = c >= '0' && c <= '9';
      bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      t[c] = static_cast<unsigned char>((alpha ? X_ASCII_ALPHA : 0) | (alpha || digit ? X_ASCII_ALNUM : 0) |
                                        (digit ? X_ASCII_DIGIT : 0));
    }
  }
};
constexpr AsciiTable kAscii;
}  // namespace

// Filled at compile time from the constexpr table above.
const unsigned char x_ascii_table[256] = {
#define R(i) kAscii.t[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R8
#undef R
};

// ---- MD5 (RFC 1321)

namespace {
// The running state. Each block() call builds on the one before, so blocks must come in message
// order.
struct Md5 {
  uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

  // s must lie in 1 to 31, as a shift by 32 is undefined; the table S holds 4 to 23.
  static uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

  void block(const unsigned char* p) {
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)  // little-endian words
      m[i] = x_le32(p + 4 * i);
    uint32_t A = a, B = b, C = c, D = d;
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      // Each group of 16 steps has its own mixing function and its own order of message words:
      // step 16 takes word 1, step 32 word 5, step 48 word 0.
      if (i < 16) { f = (B & C) | (~B & D); g = i; }
      else if (i < 32) { f = (D & B) | (~D & C); g = (5 * i + 1) % 16; }
      else if (i < 48) { f = B ^ C ^ D; g = (3 * i + 5) % 16; }
      else { f = C ^ (B | ~D); g = (7 * i) % 16; }
      uint32_t t = D;
      D = C;
      C = B;
      // Uses the old B and A, so A may only be replaced afterwards; sums wrap at 32 bits, as MD5
      // requires.
      B = B + rotl(A + f + K[i] + m[g], S[i]);
      A = t;
    }
    a += A;
    b += B;
    c += C;
    d += D;
  }
};
}  // namespace

void x_md5_digest(const void* data, size_t n, unsigned char out[16]) {
  Md5 md;
  auto* p = static_cast<const unsigned char*>(data);
  size_t full = n / 64;
  for (size_t i = 0; i < full; ++i) md.block(p + 64 * i);
  // Padding: 0x80, zeros, then the bit length as 64-bit little-endian.
  unsigned char tail[128] = {};
  size_t rest = n % 64;
  // With nothing left over the copy is skipped, so empty input may come with a null pointer.
  if (rest) std::memcpy(tail, p + 64 * full, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes must fit behind the rest: 55 + 1 + 8 fills 64 exactly,
  // while 56 needs a second block.
  size_t tail_len = rest < 56 ? 64 : 128;
  uint64_t bits = uint64_t(n) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
  md.block(tail);
  if (tail_len == 128) md.block(tail + 64);
  const uint32_t words[4] = {md.a, md.b, md.c, md.d};
  // Lowest byte of each word first: out[5] is bits 8 to 15 of md.b.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
}

unsigned char* x_bf_md5(const void* data, size_t n) {
  // Null is accepted only with n = 0, which gives the digest of the empty message. The result is
  // 16 raw bytes, not hex text, and the caller frees it.
  if (!data && n) return nullptr;
  auto* out = static_cast<unsigned char*>(x_malloc(16));
  if (out) x_md5_digest(data, n, out);
  return out;
}
