// Fuzz target of label texts: the bytes as a label, drawn, measured and
// aligned on a recording context whose characters have fixed widths, and
// split into fields. Any text must draw without a crash, a hang or a pen
// position that wraps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "duv2a/duv2a.h"
#include "g_markup_p.h"

namespace {

class FixedDC : public GdiRecordDC {
 public:
  FixedDC() : GdiRecordDC(2000, 2000) {}

 protected:
  bool MeasureText(const std::string& t, double* w, double* h) override {
    *h = std::abs(State().font.height);
    *w = *h / 2 * double(t.size());
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  FixedDC dc;
  HANDL h = G_Create(&dc, 0, 2000, 2000);
  if (!h) return 0;
  G_TEXTSTYLE s{};
  G_GetTextStyle(h, &s);
  s.angle = size % 2 ? 30 : 0;
  G_SetTextStyle(h, &s);
  G_SetTextAlign(h, uint16_t(size & 0x7F));
  int32_t squeeze = int32_t(size % 7);
  G_Text(h, 5, 5, text.c_str(), nullptr, 0, &squeeze);
  double ext[2];
  int32_t sum = 0;
  G_GetTextExt(h, text.c_str(), ext, &sum);
  G_TextWithAlign(h, 0, 5, 5, text.c_str(), nullptr);
  std::vector<G_TEXTPIECE> pieces;
  g_parse_fields(text.c_str(), &pieces);
  G_Destroy(h);
  return 0;
}
