// A system library's version query and the ruler's measuring units.
#include "shell_misc.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

bool QueryDllVersion(const char* library, DLLVERSIONINFO* info) {
  if (!library || !info) return false;
  void* h = dlopen(library, RTLD_NOW | RTLD_LOCAL);  // kept loaded, as the version may be asked again
  if (!h) return false;
  using Fn = int32_t (*)(DLLVERSIONINFO*);
  auto fn = reinterpret_cast<Fn>(dlsym(h, "DllGetVersion"));
  if (!fn) return false;
  // The query fills a local copy, so *info stays untouched on every failure path.
  DLLVERSIONINFO v;
  std::memset(&v, 0, sizeof v);
  // The callee reads the size to learn which layout of the structure the caller has, so it must be
  // set before the call.
  v.cbSize = sizeof v;
  if (fn(&v) < 0) return false;
  *info = v;
  return true;
}

const CRulerUnit* RulerUnits() {
  static const CRulerUnit units[RULER_UNIT_COUNT] = {
      {1440, 180, 720, 1440, 90, 7850, 0}, {568, 142, 284, 568, 142, 7854, 1}, {20, 120, 720, 720, 100, 7855, 1},
      {240, 240, 1440, 1440, 120, 7856, 1}, {1440, 180, 720, 1440, 90, 7851, 0}, {1440, 180, 720, 1440, 90, 7852, 0},
      {1440, 180, 720, 1440, 90, 7853, 0},
  };
  return units;
}

namespace {

constexpr int HLSMAX = 255;

// Hue, lightness and saturation all run from 0 to 255. Pure red (255, 0, 0) gives hue 0, lightness
// 128, saturation 255.
void rgb_to_hls(int r, int g, int b, int* h, int* l, int* s) {
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *l = ((mx + mn) * HLSMAX + 255) / (2 * 255);
  if (mx == mn) {  // grey: no hue, no saturation
    *s = 0;
    *h = 0;
    return;
  }
  int d = mx - mn;
  // The divisor is the widest spread possible at this lightness. It cannot be 0, because the
  // channels differ here.
  if (*l <= HLSMAX / 2)
    *s = (d * HLSMAX + (mx + mn) / 2) / (mx + mn);
  else
    *s = (d * HLSMAX + (2 * 255 - mx - mn) / 2) / (2 * 255 - mx - mn);
  // Each channel's distance from the largest one, scaled to a sixth of the circle (42) and
  // rounded.
  int rd = ((mx - r) * (HLSMAX / 6) + d / 2) / d;
  int gd = ((mx - g) * (HLSMAX / 6) + d / 2) / d;
  int bd = ((mx - b) * (HLSMAX / 6) + d / 2) / d;
  if (r == mx) *h = bd - gd;
  else if (g == mx) *h = HLSMAX / 3 + rd - bd;
  else *h = 2 * HLSMAX / 3 + gd - rd;
  // Magenta (255, 0, 255) gives 0 - 42, which wraps to 213.
  if (*h < 0) *h += HLSMAX;
  if (*h > HLSMAX) *h -= HLSMAX;
}

// Over the hue circle a channel rises from n1 to n2, stays there, falls back and rests at n1. One
// wrap is enough, as callers shift by a third at most.
int hue_to_rgb(int n1, int n2, int hue) {
  if (hue < 0) hue += HLSMAX;
  if (hue > HLSMAX) hue -= HLSMAX;
  if (hue < HLSMAX / 6) return n1 + ((n2 - n1) * hue + HLSMAX / 12) / (HLSMAX / 6);
  if (hue < HLSMAX / 2) return n2;
  if (hue < HLSMAX * 2 / 3) return n1 + ((n2 - n1) * (HLSMAX * 2 / 3 - hue) + HLSMAX / 12) / (HLSMAX / 6);
  return n1;
}

uint32_t hls_to_rgb(int h, int l, int s) {
  int r, g, b;
  if (s == 0) {
    r = g = b = l * 255 / HLSMAX;
  } else {
    int m2 = l <= HLSMAX / 2 ? (l * (HLSMAX + s) + HLSMAX / 2) / HLSMAX : l + s - (l * s + HLSMAX / 2) / HLSMAX;
    int m1 = 2 * l - m2;
    r = (hue_to_rgb(m1, m2, h + HLSMAX / 3) * 255 + HLSMAX / 2) / HLSMAX;
    g = (hue_to_rgb(m1, m2, h) * 255 + HLSMAX / 2) / HLSMAX;
    b = (hue_to_rgb(m1, m2, h - HLSMAX / 3) * 255 + HLSMAX / 2) / HLSMAX;
  }
  // A negative value would otherwise spill its sign bits into the neighbouring channels.
  auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
  return clamp(r) | clamp(g) << 8 | clamp(b) << 16;
}

// Moves v by a share of the way left to 255, or down to 0: 100 becomes 177 at +50 and 50 at -50.
int move_by(int v, int percent) {
  if (percent > 0) return v + (HLSMAX - v) * percent / 100;
  if (percent < 0) return v * (100 + percent) / 100;
  return v;
}

}  // namespace

// Red is in the low byte. The hue is kept, and the top byte of the result is 0.
uint32_t HlsTransform(uint32_t colour, int L, int S) {
  int h, l, s;
  rgb_to_hls(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF), &h, &l, &s);
  return hls_to_rgb(h, move_by(l, L), move_by(s, S));
}
