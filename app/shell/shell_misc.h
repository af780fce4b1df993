// Small pieces of the shell: a system library's version query and the
// measuring units of the rich-text editor's ruler.
#pragma once
#include <cstdint>
#include <string>

#include "rich/ruler_unit.h"

// The version record a library's "DllGetVersion" fills (20 bytes).
struct DLLVERSIONINFO {
  uint32_t cbSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformID;
};

// Loads the library by name (kept loaded) and calls its "DllGetVersion" with
// a zeroed record of size 20. False, the record untouched, when the library
// or the function is missing or the call answers a negative result.
bool QueryDllVersion(const char* library, DLLVERSIONINFO* info);

// The application's seven units: inch, centimetre, point, pica, and inch
// again under the abbreviations "in", "inch" and "inches".
const CRulerUnit* RulerUnits();
enum { RULER_UNIT_COUNT = 7 };

// The colour transform of the bar painting: the colour (COLORREF, 0x00BBGGRR)
// in hue, lightness and saturation (each 0 .. 255); lightness moves by L
// percent (positive: l += (255 - l) * L / 100; negative: l = l * (100 + L) /
// 100, integer arithmetic), saturation likewise by S; back to a COLORREF.
uint32_t HlsTransform(uint32_t colour, int L, int S);
