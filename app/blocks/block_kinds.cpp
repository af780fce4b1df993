// The page-item kinds of the blocks folder (rectangles, lines, pictures,
// groups, tables), the items of the drawing tools and the blocks' script
// types and the options' default rectangle and line, registered with the page model's block factory when the library is
// loaded.
#include <iterator>

#include "group_block.h"
#include "line_block.h"
#include "model/block_factory.h"
#include "model/brenvik_settings.h"
#include "model/ellipse.h"
#include "model/item_list.h"
#include "model/text_block.h"
#include "obj/objreg.h"
#include "picture_block.h"
#include "rect_block.h"
#include "style_objects.h"
#include "table_block.h"

namespace {

// A new item of a drawing tool, from the options' default objects.
CBlock* MakeToolBlock(int tool) {
  CBrenvikSettings& s = GetBrenvikSettings();
  switch (tool) {
    case 2: return s.defaultText ? new CTextBlock(*s.defaultText) : new CTextBlock();
    case 3: return new CTableBlock();
    case 4:
    case 5: {
      auto* line = s.defaultLine ? new CLineBlock(*s.defaultLine) : new CLineBlock();
      // The second kind of line carries an arrow head at its end.
      line->m_arrows = tool == 5 ? 2 : 0;
      return line;
    }
    case 6:
    case 7: return new CRectBlock(*s.defaultRect);
    default: return new CElipBlock(*s.defaultEllipse);
  }
}

int RegisterBlockScriptTypes() {
  int ok = objreg_register_type(OBJ_RECT, "OBJ_RECT", ObjRectCallback);
  ok &= objreg_register_type(OBJ_LINE, "OBJ_LINE", ObjLineCallback);
  ok &= objreg_register_type(OBJ_OLEITEM, "OBJ_OLEITEM", ObjOleItemCallback);
  ok &= objreg_register_type(OBJ_LINK, "OBJ_LINK", ObjLinkCallback);
  ok &= objreg_register_type(OBJ_TABLE, "OBJ_TABLE", ObjTableCallback);
  ok &= RegisterStyleObjectTypes();
  return ok;
}

const ItemKind kBlockKinds[] = {
    {TAG_RECT, MakeItem<CRectBlock>, IsItem<CRectBlock>},   {TAG_LINE, MakeItem<CLineBlock>, IsItem<CLineBlock>},
    {TAG_PICTURE, MakeItem<CMetaBlock>, IsItem<CMetaBlock>}, {TAG_GROUP, MakeItem<CLinkBlock>, IsItem<CLinkBlock>},
    {TAG_TABLE, MakeItem<CTableBlock>, IsItem<CTableBlock>},
};

struct BlockKinds {
  BlockKinds() {
    SetToolItemMaker(MakeToolBlock);
    SetGroupCommands(GroupSelection, UngroupSelection);
    SetGroupLeave([](CBlock* b) {
      CLinkBlock* g = GroupOf(b);
      return g ? g->RemoveMember(b) : 0;
    });
    SetGroupOutline([](CBlock* b) {
      for (CLinkBlock* g = GroupOf(b); g; g = GroupOf(g)) g->OutlineMembers();
    });
    SetOptionsRectKind(OptionsBlockKind<CRectBlock>());
    SetOptionsLineKind(OptionsBlockKind<CLineBlock>());
  }
  KindRegistrar kinds{1, kBlockKinds, int(std::size(kBlockKinds)), RegisterBlockScriptTypes};
};
const BlockKinds kRegistrar;

}  // namespace
