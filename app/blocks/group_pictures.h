// The stored placeholder of a picture that is a member of a group.
#pragma once
#include <string>
#include "blocks/blocks_export.h"

class CMetaBlock;
class CTextBlock;
class CZdxDoc;

// A new text block standing for the picture: its rectangle, state and
// style, fill 0xC0C000, the name "#!picture!#FILE#W#H#NAME#" and the text
// "Cannot display picture:" with the file name. The caller releases it.
CTextBlock* MakePicturePlaceholder(const CMetaBlock& pic);
// Whether a stored text block's name marks it as a placeholder (the first
// ten characters exactly "#!picture!").
BLOCKS_API bool IsPicturePlaceholderName(const std::string& name);
// Fills the picture block from the placeholder: the file is read with sizing
// (a missing file leaves the not-found picture); rectangle, state, style,
// natural size and name from the text block. 0 when the name does not parse.
int RestorePictureFromPlaceholder(CTextBlock& text, CMetaBlock* pic, CZdxDoc* doc);
