// CLinkBlock: the page block that groups other blocks so that they are
// selected, moved, resized, stored and deleted together. It draws its
// members; its rectangle is the union of theirs, and resizing maps every
// member from the reference rectangle (the one they were last fitted to)
// onto the new one. Script type OBJ_LINK.
#pragma once
#include <deque>

#include "model/block.h"
#include "obj/objreg.h"
#include "blocks/blocks_export.h"

class CBlockList;

// Undo kinds of the group beyond those of CBlock (3 move, 4 edit, 7 name).
enum { UNDO_GROUP_MEMBERS = 5, UNDO_GROUP_RECT = 6 };

class BLOCKS_API CLinkBlock : public CBlock, public CBlockHolder {
  FC_DECLARE_SERIAL(CLinkBlock)

 public:
  // An empty group with a new OBJ_LINK handle and the first reference.
  CLinkBlock();
  ~CLinkBlock() override;

  int AddRef() override { return CountedAddRef(); }
  int Release() override { return CountedRelease(); }
  // Old form: the block, the name, then the members as a framework list.
  void Serialize(fc::CArchive& ar) override;
  // Name, block records, record 129 (member count), then the members from
  // the bottom-most up, each with its class tag.
  void NewSerialize(fc::CArchive& ar) override;
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;
  intptr_t SetDeleted(intptr_t mark) override;
  int OnShowMenu(int x, int y, int reserved) override;
  int GetHandleOfType(const char* typeName) const override;
  void SetOwner(COwnerLayer* layer) override;
  int EditProperties(GdiRectL* invalid, int x, int y, void* parent) override;
  void Draw(GdiDC* dc, HANDL gc) override;
  GdiRectL EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags) override;
  int HitTest(GdiDC* dc, GdiPoint pt) override;
  void WorldToLogical() override;
  void FlipByHandle(int handle) override;
  GdiRectL OffsetRect(int dx, int dy) override;
  void ReleaseCache() override;
  void LoadCache() override;
  void LetGo(CBlock* block) override;

  // Maps every member from the reference rectangle onto the target
  // (nested groups fit their own members the same way). A reference of
  // zero width or height fits with scale 1 along that axis.
  void FitMembers(GdiRectL target);
  // The normalised rectangle becomes the reference, in nested groups too.
  void SaveReferenceRect();
  // The group rectangle and the reference become the union of the members'
  // rectangles (of all, or of the visible ones).
  GdiRectL UnionOfMembers(bool visibleOnly) const;
  // The group rectangle and the reference become the members' outline
  // (nothing for an empty group, whose rectangle stays as it is).
  void OutlineMembers();
  // This group and every group around it outline their members again (a
  // member left or came, and each outline holds the one inside it).
  void OutlineOutward();
  // Takes the selected blocks of the list as members (the group command).
  void RecalcRect(GdiDC* dc, CBlockList& list);
  // Hands the members back to the list, selected; the group keeps none.
  std::deque<CBlock*> Ungroup(GdiDC* dc, CBlockList& list);
  // A member leaves with undo (a script destroyed it).
  int RemoveMember(CBlock* block);
  // Adds a block on top (the caller's reference passes to the group).
  void AddMember(CBlock* block);
  // Whether the group holds the block, at any depth.
  bool Contains(const CBlock* block) const;

  // Members, the top-most first.
  std::deque<CBlock*> m_members;
  GdiRectL m_ref{0, 0, 0, 0};
};

// The group that holds a block, or null.
BLOCKS_API CLinkBlock* GroupOf(const CBlock* block);

// The item-list commands: groups the selected blocks (at least two) as one
// undo step "Group Objects"; ungroups the selected groups ("Ungroup
// Objects"). 1 when something changed.
BLOCKS_API int GroupSelection(CBlockList& list, GdiDC* dc);
BLOCKS_API int UngroupSelection(CBlockList& list, GdiDC* dc);

// The script types a group takes as members (set id 20), which are those a
// layer takes as blocks (layer set id 21).
BLOCKS_API extern const char* const kGroupMemberTypes[7];

intptr_t ObjLinkCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);
