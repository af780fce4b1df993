// The axis configuration and its exchange with the format bar.
#include "model/axis_config.h"

#include <cstring>

// Translates an axis label font to and from the character format used by the format bar. Going
// out, several configurations can be merged into one CHARFORMAT whose mask keeps just the
// attributes they agree on; coming back, only masked attributes are written. Heights change unit
// and sign on the way.
FC_IMPLEMENT_SERIAL(CAxisConfig, nullptr, 0)

namespace {
// Rounds to the nearest whole number, halves away from zero, for a positive c. A height of -35
// gives 35 * 1440 / 254 = 198 twips, and 198 twips give -35 again.
int32_t MulDivRound(int64_t a, int64_t b, int64_t c) {
  int64_t p = a * b;
  int64_t q = p / c, r = p % c;
  if (2 * (r < 0 ? -r : r) >= c) q += (p < 0) ? -1 : 1;
  return int32_t(q);
}
}  // namespace

int32_t HeightToTwips(int32_t height) { return MulDivRound(-int64_t(height), 1440, 254); }
int32_t TwipsToHeight(int32_t twips) { return -MulDivRound(twips, 254, 1440); }

void FontToCharFormat(const CAxisConfig& config, CHARFORMAT* cf) {
  const TEXTFORMAT& f = config.labelFormat;
  CHARFORMAT n;
  n.dwEffects = (f.weight >= 700 ? uint32_t(CFE_BOLD) : 0u) | (f.italic ? uint32_t(CFE_ITALIC) : 0u) |
                (f.underline ? uint32_t(CFE_UNDERLINE) : 0u) | (f.strikeOut ? uint32_t(CFE_STRIKEOUT) : 0u);
  n.yHeight = HeightToTwips(f.height);
  n.crTextColor = f.color;
  n.bCharSet = f.charSet;
  n.bPitchAndFamily = f.pitchAndFamily;
  std::memcpy(n.szFaceName, f.faceName, sizeof n.szFaceName);
  n.szFaceName[31] = 0;
  // An empty mask marks the first configuration, which fills everything. Later calls only clear
  // mask bits that differ, leaving the first one's values in place.
  if (cf->dwMask == 0) {
    n.dwMask = CFM_ALL;
    *cf = n;
    return;
  }
  // For these four effects the CFE_ and CFM_ bits have the same values, so an effect bit can clear
  // its mask bit.
  for (uint32_t bit : {CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT})
    if ((cf->dwEffects & bit) != (n.dwEffects & bit)) cf->dwMask &= ~bit;
  if (cf->yHeight != n.yHeight) cf->dwMask &= ~CFM_SIZE;
  if (cf->crTextColor != n.crTextColor) cf->dwMask &= ~CFM_COLOR;
  if (cf->bCharSet != n.bCharSet) cf->dwMask &= ~CFM_CHARSET;
  if (std::strcmp(cf->szFaceName, n.szFaceName) != 0) cf->dwMask &= ~CFM_FACE;
}

void CharFormatToFont(const CHARFORMAT& cf, CAxisConfig* config) {
  TEXTFORMAT& f = config->labelFormat;
  // Weights collapse to 700 or 400 when the bold bit is masked; without it, a weight such as 600
  // survives.
  if (cf.dwMask & CFM_BOLD) f.weight = (cf.dwEffects & CFE_BOLD) ? 700 : 400;
  if (cf.dwMask & CFM_ITALIC) f.italic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  if (cf.dwMask & CFM_UNDERLINE) f.underline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  if (cf.dwMask & CFM_STRIKEOUT) f.strikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
  if (cf.dwMask & CFM_SIZE) f.height = TwipsToHeight(cf.yHeight);
  if (cf.dwMask & CFM_COLOR) f.color = cf.crTextColor;
  if (cf.dwMask & CFM_CHARSET) {
    f.charSet = cf.bCharSet;
    f.pitchAndFamily = cf.bPitchAndFamily;
  }
  if (cf.dwMask & CFM_FACE) {
    std::memcpy(f.faceName, cf.szFaceName, sizeof f.faceName);
    f.faceName[31] = 0;
  }
}
