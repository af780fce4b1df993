// CAxisConfig: the appearance of one diagram axis (parts shown, line
// distance and pen, ticks, label format and shifts, grid lines), a plain
// value kept by its layer and stored in records 111, 108, 107, 109, 106.
#pragma once
#include <cstdint>

#include "fc/fc_archive.h"
#include "records/records.h"
#include "model/model_export.h"

class MODEL_API CAxisConfig : public fc::CObject, public AXISCONFIG {
  FC_DECLARE_SERIAL(CAxisConfig)

 public:
  CAxisConfig() = default;
  void NewSerialize(fc::CArchive& ar) { NewSerializeAxisConfig(ar, this); }
  void Serialize(fc::CArchive& ar) override { SerializeAxisConfig(ar, this); }
};

// The character format of the format bar (the rich-edit record's fields
// that fonts exchange with it).
enum : uint32_t { CFM_BOLD = 1, CFM_ITALIC = 2, CFM_UNDERLINE = 4, CFM_STRIKEOUT = 8,
                  CFM_CHARSET = 0x08000000, CFM_FACE = 0x20000000, CFM_COLOR = 0x40000000,
                  CFM_SIZE = 0x80000000u, CFM_ALL = 0xE800000F };
enum : uint32_t { CFE_BOLD = 1, CFE_ITALIC = 2, CFE_UNDERLINE = 4, CFE_STRIKEOUT = 8 };
struct CHARFORMAT {
  uint32_t dwMask = 0;
  uint32_t dwEffects = 0;
  int32_t yHeight = 0;  // twips
  uint32_t crTextColor = 0;
  uint8_t bCharSet = 0;
  uint8_t bPitchAndFamily = 0;
  char szFaceName[32] = "";
};

// Twips of a height in 0.1 mm: -height x 1440 / 254, a 64-bit product
// rounded to nearest with halves away from zero; and back.
MODEL_API int32_t HeightToTwips(int32_t height);
MODEL_API int32_t TwipsToHeight(int32_t twips);
// Merges the label font into the format: the first font (mask 0) fills
// every field; later ones clear the mask bits of the fields that differ.
MODEL_API void FontToCharFormat(const CAxisConfig& config, CHARFORMAT* cf);
// Applies the masked fields to the label font.
MODEL_API void CharFormatToFont(const CHARFORMAT& cf, CAxisConfig* config);
