// Pictures inside groups are stored the way other readers of pages expect
// them: as a text block whose name carries the picture's file, natural size
// and name ("#!picture!#FILE#W#H#NAME#"). Only the file name survives; a
// picture kept in the document comes back from its file, or draws as not
// found when the file is gone.
#include "group_pictures.h"

#include <strings.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "model/text_block.h"
#include "picture_block.h"
#include "xlib/x_ascii.h"

namespace {
constexpr const char kMarker[] = "#!picture!";
}

CTextBlock* MakePicturePlaceholder(const CMetaBlock& pic) {
  auto* t = new CTextBlock();
  const GdiRectL r = pic.GetRect();
  t->SetRect(r.left, r.top, r.right, r.bottom);
  t->m_style = pic.m_style;
  t->m_state = uint16_t(pic.m_state & ~BLOCK_ANCHORED & ~TEXT_FIT);
  t->m_style.styleFlags |= 0x04;
  t->m_style.fillColor = 0xC0C000;
  t->SetHorzAlign(4);
  t->SetName((std::string(kMarker) + "#" + pic.m_fileName + "#" + std::to_string(pic.m_naturalW) + "#" +
              std::to_string(pic.m_naturalH) + "#" + pic.GetName() + "#")
                 .c_str());
  t->SetText("Cannot display picture:\r\n" + pic.m_fileName + "\r\n");
  return t;
}

bool IsPicturePlaceholderName(const std::string& name) {
  return name.size() >= 10 && name.compare(0, 10, kMarker) == 0;
}

int RestorePictureFromPlaceholder(CTextBlock& text, CMetaBlock* pic, CZdxDoc* doc) {
  const std::string name = text.GetName();
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    const size_t hash = name.find('#', at);
    parts.push_back(name.substr(at, hash == std::string::npos ? std::string::npos : hash - at));
    if (hash == std::string::npos) break;
    at = hash + 1;
  }
  // "", "!picture!", file, width, height, name, "".
  if (parts.size() < 7 || !parts[0].empty() || x_ascii_casecmp(parts[1].c_str(), "!picture!") != 0) return 0;
  char* end = nullptr;
  const long w = std::strtol(parts[3].c_str(), &end, 10);
  if (end == parts[3].c_str() || *end) return 0;
  const long h = std::strtol(parts[4].c_str(), &end, 10);
  if (end == parts[4].c_str() || *end) return 0;
  pic->m_mode = PICTURE_LINKED;
  pic->ReadImage(parts[2], 1, doc);
  pic->m_fileName = parts[2];
  const GdiRectL r = text.GetRect();
  pic->SetRect(r.left, r.top, r.right, r.bottom);
  pic->m_state = text.m_state;
  pic->m_style = text.m_style;
  pic->m_naturalW = int32_t(w);
  pic->m_naturalH = int32_t(h);
  // The picture's own name may hold "#": everything up to the last part.
  std::string own = parts[5];
  for (size_t i = 6; i + 1 < parts.size(); ++i) own += "#" + parts[i];
  pic->SetName(own.c_str());
  return 1;
}
