// The block factory: the page model makes and recognises the kinds of page
// items it stores by class tag, starts the drawing tools' items, groups a
// selection and registers the script types, without knowing the classes.
// Each folder that defines kinds (the model's own text block and ellipse,
// the blocks, the diagram's axes and titles) registers them when its
// library is loaded, through a KindRegistrar at namespace scope.
#pragma once
#include <cstdint>

#include "gdi/gdi.h"
#include "obj/objreg.h"
#include "model/model_export.h"

class CBlock;
class CBlockList;

struct ItemKind {
  uint16_t tag;       // the stored class tag (item_list.h)
  CBlock* (*make)();  // a new item, as its class's constructor makes it
  bool (*is)(const CBlock* item);
};

// Adds a kind of a folder's rank (the model 0, the blocks 1, the diagram
// 2). When an item is of two kinds (a title is a text block too), the one
// of the higher rank, or of one rank the one registered later, is the more
// specific. A tag registered twice keeps its first maker.
void RegisterItemKind(int rank, const ItemKind& kind);
// The kind of a tag (null when none is registered).
MODEL_API const ItemKind* FindItemKind(uint16_t tag);
// The tag of the most specific registered kind the item is (0: none).
uint16_t ItemKindTag(const CBlock* item);

// The item a drawing tool of the item lists starts (2 text, 3 table, 4
// line, 5 arrow, 6 and 7 rectangle, 8 and 9 ellipse), made from the
// options' default objects; the blocks folder installs the maker. Null
// without one.
MODEL_API void SetToolItemMaker(CBlock* (*make)(int tool));
CBlock* MakeToolItem(int tool);
// Grouping and ungrouping a block list's selection (the item lists'
// commands 14 and 15), which the blocks folder installs; nonzero when the
// list changed, 0 without them.
using GroupCommand = int (*)(CBlockList& list, GdiDC* dc);
MODEL_API void SetGroupCommands(GroupCommand group, GroupCommand ungroup);
int GroupSelectionOf(CBlockList& list, GdiDC* dc, bool ungroup);
// Takes a block out of the group that holds it (with the group's undo
// step), which the blocks folder installs; nonzero when a group held it.
MODEL_API void SetGroupLeave(int (*leave)(CBlock* block));
// The groups around a block outline their members again (their rectangles
// follow the members'), which the blocks folder installs; nothing without
// it. Called after a change a group does not see: a script's set of the
// block that was taken (answers `result`), an undo or redo step of it.
MODEL_API void SetGroupOutline(void (*outline)(CBlock* block));
MODEL_API void OutlineGroupsOf(CBlock* block);
MODEL_API intptr_t OutlineAfterSet(CBlock* block, intptr_t result, const ObjStatus* status);
int LeaveGroup(CBlock* block);

// A function that registers script object types (objreg_register_type),
// answering nonzero on success. kv_register_page_model runs the model's own
// registrations, then these by rank (lowest first), so that the application's order of registration holds
// whichever library is loaded first.
void RegisterScriptTypes(int rank, int (*registerTypes)());
// Runs them (kv_register_page_model); nonzero when every one succeeded.
int RunRegisteredScriptTypes();

// The script classes of documents (OBJ_DOCUMENT) and pages (OBJ_PAGE),
// whose children are layers: the diagram folder installs them when its
// library loads, and kv_register_page_model registers them in their place
// among the model's own types (without them the two types stay
// unregistered).
MODEL_API void SetDocumentScriptCallbacks(ObjClassCallback document, ObjClassCallback page);
ObjClassCallback DocumentScriptCallback();
ObjClassCallback PageScriptCallback();

// Registers a folder's kinds and script types from a static object of its
// library.
struct MODEL_API KindRegistrar {
  KindRegistrar(int rank, const ItemKind* kinds, int count, int (*registerTypes)() = nullptr);
};

// ItemKind::make and ItemKind::is of a block class.
template <class T>
CBlock* MakeItem() {
  return new T();
}
template <class T>
bool IsItem(const CBlock* item) {
  return dynamic_cast<const T*>(item) != nullptr;
}
