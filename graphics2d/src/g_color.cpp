// The 16-colour palette, colour gradients and the number labels of axes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "duv2a/duv2a_color.h"
#include "xlib/x_numbers.h"

namespace {

const uint32_t kPalette[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// Room for the longest fixed-notation text: DBL_MAX has 309 integer digits,
// then the point, 10 decimals and a sign.
constexpr size_t kWork = 400;

// Prints value with "%-30.<decimals><conv>" and cuts the text at its first
// blank (the field is left-justified and padded).
void print_cut(char* out, double value, int decimals, char conv) {
  XNumbersC numbers;  // labels show the point, whatever the locale
  char fmt[32];
  std::snprintf(fmt, sizeof fmt, "%%-30.%-d%c", decimals, conv);
  std::snprintf(out, kWork, fmt, value);
  if (char* blank = std::strchr(out, ' ')) *blank = 0;
  // A value that rounds to zero (or is -0) reads "0", never "-0" or "-0.0".
  if (out[0] == '-' && out[1] == '0' && std::strspn(out + 1, "0.") == std::strcspn(out + 1, "eE"))
    std::memmove(out, out + 1, std::strlen(out));
}

void copy_out(const char* text, char* dest, size_t size) {
  if (!dest || size == 0) return;
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(dest, text, n);
  dest[n] = 0;
}

}  // namespace

uint32_t G__ConvertColor(int32_t index) {
  return index >= 1 && index <= 15 ? kPalette[index] : 0;
}

int32_t G__GetColorIndex(uint32_t color) {
  for (int32_t i = 1; i < 16; ++i)
    if (kPalette[i] == color) return i;
  return 0;
}

void G__DoubleToString(double value, int32_t code, char* dest, size_t size) {
  if (code > 10) code = 10;
  // Below -11 the mantissa would carry more than 10 decimals; keep the same
  // bound as fixed notation.
  if (code < -11) code = -11;
  char text[kWork];
  if (code >= 0) {
    print_cut(text, value, code, 'f');
    copy_out(text, dest, size);
    return;
  }
  print_cut(text, value, -code - 1, 'e');
  char* e = std::strchr(text, 'e');
  if (!e) {  // infinity or NaN: no exponent to show
    copy_out(text, dest, size);
    return;
  }
  *e = 0;
  const long exponent = std::strtol(e + 1, nullptr, 10);
  char out[kWork + 32];
  // The middle dot in Windows-1252, the code page of every text we draw
  // and store.
  std::snprintf(out, sizeof out, "%s\xB7" "10^{%ld}", text, exponent);
  copy_out(out, dest, size);
}

void MakeColorGradient(uint32_t first, uint32_t last, uint32_t* colors, int32_t n) {
  if (!colors) return;
  if (n < 3) {
    colors[0] = first;
    colors[1] = last;
    return;
  }
  const double step = 1.0 / (n - 1);
  auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
  for (int i = 0; i < n; ++i) {
    const double t = step * i;
    uint32_t c = 0;
    for (int shift : {0, 8, 16}) {
      const int a = channel(first, shift), b = channel(last, shift);
      c |= uint32_t(int(a + (b - a) * t) & 0xFF) << shift;
    }
    colors[i] = c;
  }
  colors[n - 1] = last;
}
