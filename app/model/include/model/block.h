// CBlock: the base of everything that occupies a rectangle on a page. It
// carries the rectangle (0.1 mm page units, y up, the page at negative y),
// the frame style, the optional anchor to a point in the owner diagram's
// data coordinates, the script handle, the undo kinds every block shares,
// interactive moving and resizing with rubber bands, hit tests, selection
// handles, tagged-field storage and the common property sheet.
#pragma once
#include <cstdint>
#include <string>

#include "fc/fc_archive.h"
#include "gdi/gdi.h"
#include "handles/handl.h"
#include "model/undo.h"
#include "records/records.h"
#include "model/model_export.h"

class CBlock;
class COwnerLayer;
class CZdxDoc;

// What keeps blocks on a page: a layer's item list or a group. A block has
// one keeper at a time: the holder whose list it is in (CBlock::m_holder),
// else the script that made it or took it out (a free block), else, once it
// is deleted, only the undo steps that can bring it back.
class MODEL_API CBlockHolder {
 public:
  // The block leaves this holder without an undo step, and the holder's
  // reference on it is released (an undo step of another holder takes it).
  virtual void LetGo(CBlock* block) = 0;

 protected:
  ~CBlockHolder() = default;
};

// Undo kinds every block records.
enum { UNDO_BLOCK_MOVE = 3, UNDO_BLOCK_EDIT = 4, UNDO_BLOCK_NAME = 7 };

// State bits.
enum : uint16_t { BLOCK_SELECTED = 1, BLOCK_INSERTED = 2, BLOCK_ANCHORED = 4, BLOCK_STATE_AXIS = 8 };

// Track flags of BeginTrack, Track and EndTrack (none: create by dragging).
enum : int { TRACK_RESIZE = 0x100, TRACK_HORIZONTAL = 0x200, TRACK_VERTICAL = 0x400,
             TRACK_MOVE = 0x800 };

// Anchor flags.
enum : uint16_t { ANCHOR_LEFT = 4, ANCHOR_HCENTER = 2, ANCHOR_BOTTOM = 8, ANCHOR_VCENTER = 0x10 };

struct GdiRectL {
  int32_t left, top, right, bottom;
  bool operator==(const GdiRectL&) const = default;
};

class MODEL_API CBlock : public CUndoObject2 {
 public:
  CBlock();
  // Copies state (bit 1 cleared), style, rectangle, attributes, anchor,
  // world point and owner; a new empty map list and no handle.
  CBlock(const CBlock& other);
  ~CBlock() override;
  CBlock& operator=(const CBlock&) = delete;

  // ---- slots of the undoable object
  // Old format of documents 202/203: rectangle (four 32-bit), attributes,
  // then the style in the old record encoding; state becomes 0.
  void Serialize(fc::CArchive& ar) override;
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  int AddRef() override { return 0; }
  int Release() override { return 0; }
  void SetModifiedFlag(int modified) override;
  CDocPage* GetPage() const override;
  intptr_t SetDeleted(intptr_t mark) override;

  // ---- the block's own slots
  virtual int GetHandleOfType(const char*) const { return 0; }
  virtual int GetHandle() const { return m_handle; }
  virtual int ClearSelectedContent() { return 0; }
  virtual void SetOwner(COwnerLayer* layer);
  virtual void NewSerialize(fc::CArchive& ar);
  // The property sheet; out rectangle (may be null) receives the area to
  // redraw. Nonzero when the user confirmed.
  virtual int EditProperties(GdiRectL* invalid, int, int, void* parent);
  virtual void Draw(GdiDC* dc, HANDL gc);
  virtual int BeginTrack(GdiDC* dc, int x, int y, int flags);
  virtual int Track(GdiDC* dc, int x, int y, int flags);
  virtual GdiRectL EndTrack(GdiRectL* out, GdiDC* dc, int x, int y, int flags);
  virtual void DrawTrackFrame(GdiDC* dc);
  virtual int HitTestHandles(GdiDC* dc, GdiPoint pt);
  virtual int HitTest(GdiDC* dc, GdiPoint pt);
  virtual int ClickInside(GdiDC*, int, GdiPoint) { return 0; }
  virtual int HitTestBorder(GdiDC*, GdiPoint) { return 0; }
  virtual int HitTestInflated(GdiDC* dc, GdiPoint pt);
  virtual int PtInBlock(GdiPoint pt) const;
  virtual void DrawSelection(GdiDC* dc, int show);
  virtual void DrawOutline(GdiDC* dc);
  virtual void WorldToLogical();
  virtual void LogicalToWorld();
  virtual int SetRect(int left, int top, int right, int bottom);
  virtual GdiRectL GetRect() const { return m_rect; }
  virtual GdiRectL GetInvalidRect() const;
  virtual void FlipByHandle(int handle);
  virtual GdiRectL OffsetRect(int dx, int dy);
  virtual int SetSelected(int flag);
  virtual int GetCharFormat(void*) { return 1; }
  virtual GdiRectL SetCharFormat(const void*) { return {0, 0, 0, 0}; }
  virtual int GetAlignment() const { return 0; }
  virtual GdiRectL SetAlignment(int) { return {0, 0, 0, 0}; }
  virtual void ReleaseCache() {}
  virtual void LoadCache() {}

  // ---- plain operations
  // Selects or deselects through the owner (nothing without one).
  void Select(int flag);
  CZdxDoc* GetDocument() const;
  void CopyFrom(const CBlock& other);
  void SetName(const char* name);
  std::string GetName() const;
  COwnerLayer* GetOwner() const { return m_owner; }
  // Whether the script's reference is the one that keeps the block: no
  // holder has it and no undo step alone keeps it.
  bool HeldByScript() const { return !m_holder && !IsDeleted(); }
  // An undo step of a holder puts the block back into it: the block leaves
  // the holder it is in now, and the reference that keeps it becomes the
  // new holder's (the script's reference of a free block passes to it;
  // otherwise the holder takes one of its own). The caller puts it into
  // its list.
  void ReturnTo(CBlockHolder* holder);
  // A holder let the block go into its undo steps: no longer held, deleted.
  void LeaveForUndo();
  // Half the selection handle in logical units, from the options' handle
  // rectangle converted on this device.
  static void HandleHalf(GdiDC* dc, int* hw, int* hh);

  // Fields (public like the records they mirror; tests and the script
  // handlers read them).
  int m_handle = 0;
  uint16_t m_state = 1;
  GdiRectL m_rect{0, 0, 0, 0};
  uint16_t m_attributes = 0;
  GdiPoint m_trackOrigin{0, 0};
  BLOCKSTYLE m_style;
  COwnerLayer* m_owner = nullptr;
  // The list or group the block is in; set and cleared only by holders.
  CBlockHolder* m_holder = nullptr;
  // The group that last handed this free block to the script (its take-out
  // by a script); only compared, never followed, and cleared once the block
  // is held again or deleted. A redo of that take-out hands it back.
  const CBlockHolder* m_takenOutOf = nullptr;
  uint16_t m_anchor = 12;
  double m_worldX = 0, m_worldY = 0;

 protected:
  // Stored forms of blocks that carry their name: the old form writes the
  // block, then the name; the tagged form the name, then the block.
  void SerializeWithName(fc::CArchive& ar);
  void NewSerializeWithName(fc::CArchive& ar);
  // Records a state of kind 3, 4 or 7 with AddUndoRecord (no stack entry).
  int RecordState(int kind);
  // Appends the page stack entry with the description; false without page.
  bool AppendStackEntry(const char* description);
  // Counting pair for concrete blocks: delete at 0.
  int CountedAddRef() { return ++m_refCount; }
  int CountedRelease();

 public:
  // Forgets the script handle (default objects of the options carry none).
  void DropHandle();
  // The name the block had before the object library took a new one (the
  // library stores a script's new name before it tells the block).
  const std::string& LastName() const { return m_lastName; }

 private:
  std::string m_lastName;
  void ApplyTrack(int dx, int dy, int flags);
  void DrawInvertedFrame(GdiDC* dc, int penWidth);
};

// Snapshot packing of kind 4 (exposed for tests): state, rectangle,
// attributes, style, anchor, world point and name, little-endian.
MODEL_API std::string PackBlockEdit(const CBlock& b);
