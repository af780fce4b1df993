// The page-item kinds of the model itself: the text block and the ellipse.
#include <iterator>

#include "model/block_factory.h"
#include "model/ellipse.h"
#include "model/item_list.h"
#include "model/text_block.h"

namespace {

const ItemKind kModelKinds[] = {
    {TAG_TEXT, MakeItem<CTextBlock>, IsItem<CTextBlock>},
    {TAG_ELLIPSE, MakeItem<CElipBlock>, IsItem<CElipBlock>},
};
const KindRegistrar kRegistrar(0, kModelKinds, int(std::size(kModelKinds)));

}  // namespace
