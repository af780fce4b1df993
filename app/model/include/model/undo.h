// Undoable objects and the page undo stack. Every object whose changes can
// be undone keeps snapshots of its own state (UNDORECORD, in a form only its
// class reads); the page's CUndoStack orders the changes of all objects into
// steps and calls each object's Undo or Redo.
//
// Protocol: before a change an object calls its own SaveUndoState(kind, 0),
// which appends a stack entry and then records the state the change will
// overwrite with AddUndoRecord. Inner steps of a change already on the stack
// pass 1. Commands that change several objects bracket their changes with
// AppendStart(name) and AppendEnd().
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "fc/fc_archive.h"
#include "model/model_export.h"

class CDocPage;
class CMapList;

// One snapshot. `data` (x_malloc, owned) holds `size` bytes of the kind's
// packed state; `link` (owned) holds the object's state in the kind of the
// record that was newest before this one (see CUndoObject::AddUndoRecord).
struct UNDORECORD {
  uint16_t flags = 0;  // bit 0: the resume snapshot the first Undo of a run took
  int32_t kind = 0;
  void* data = nullptr;
  int32_t size = 0;
  UNDORECORD* link = nullptr;
};

// Base of everything undoable. Starts with no records, recording on, no
// references. Destruction frees both lists without calling the object's own
// virtual operations.
class MODEL_API CUndoObject : public fc::CObject {
 public:
  CUndoObject() = default;
  ~CUndoObject() override;
  CUndoObject(const CUndoObject&) = delete;
  CUndoObject& operator=(const CUndoObject&) = delete;

  void Serialize(fc::CArchive&) override {}

  // Records the current state of that kind (through AddUndoRecord) and,
  // unless noStackEntry is nonzero, first appends an entry for the object
  // to its page's undo stack. Nonzero when something was recorded.
  virtual int SaveUndoState(int kind, int noStackEntry) = 0;
  // Applies a record's data to the object.
  virtual void RestoreUndoState(UNDORECORD* record) = 0;
  virtual int AddRef() { return ++m_refCount; }
  virtual int Release() = 0;
  // 1 when a record was restored, else 0.
  virtual int Undo();
  virtual int Redo();
  virtual void SetModifiedFlag(int) {}
  virtual CDocPage* GetPage() const { return nullptr; }
  // Drops the oldest undo record (and a resume snapshot left oldest).
  virtual void DiscardUndoRecord();
  // Drops the last redo record (and, once per run, the resume snapshot).
  virtual void DiscardRedoRecord();
  // Pushes a record of the kind holding `data` (x_malloc'ed; owned by the
  // record on success, still the caller's on failure). 1, or 0 out of memory.
  virtual int AddUndoRecord(int kind, void* data, int size);
  // Frees link (through this slot), data and the record.
  virtual void FreeUndoRecord(UNDORECORD* record);
  // Takes that record out of the undo list and frees it; 0 when it is not
  // there (a batch that was dropped without trace).
  int DropUndoRecord(UNDORECORD* record);
  virtual intptr_t IsDeleted() const { return m_deleted; }
  virtual intptr_t SetDeleted(intptr_t mark) { return m_deleted = mark; }
  virtual int OnShowMenu(int, int, int) { return 0; }

  // Read access for tests and listings.
  const std::deque<UNDORECORD*>& UndoRecords() const { return m_undo; }
  const std::deque<UNDORECORD*>& RedoRecords() const { return m_redo; }
  int RefCount() const { return m_refCount; }
  int Recording() const { return m_recording; }
  int Redone() const { return m_redone; }

 protected:
  // Frees both lists through FreeUndoRecord; for destructors of classes
  // whose records hold references (the base destructor cannot reach them).
  void FreeAllRecords();
  int m_refCount = 0;

 private:
  void FreeList(std::deque<UNDORECORD*>& list);
  std::deque<UNDORECORD*> m_undo;  // newest first
  std::deque<UNDORECORD*> m_redo;  // next to redo first
  int m_recording = 1;
  int m_redone = 0;
  intptr_t m_deleted = 0;
};

// An undoable object with a list of named maps that scripts attach to it.
class MODEL_API CUndoObject2 : public CUndoObject {
 public:
  CUndoObject2();
  ~CUndoObject2() override;
  intptr_t SetDeleted(intptr_t mark) override;
  CMapList* GetMapList() const { return m_maps; }

 protected:
  CMapList* m_maps;
};

// One entry of the page undo stack.
struct UNDOENTRY {
  int32_t kind = 0;       // 1 group start, 2 group end, 3 object entry
  char* text = nullptr;   // x_malloc'ed: the group name, or a lone change's description
  CUndoObject* object = nullptr;  // kind 3, one reference held
};

enum { UNDO_GROUP_START = 1, UNDO_GROUP_END = 2, UNDO_OBJECT = 3 };

// The page's undo stack: steps of lone object changes and named groups.
class MODEL_API CUndoStack {
 public:
  CUndoStack() = default;
  ~CUndoStack();
  CUndoStack(const CUndoStack&) = delete;
  CUndoStack& operator=(const CUndoStack&) = delete;

  // Clears the redo list; a kind-3 entry that carries the description only
  // outside a group; AddRef on the object. 1, or 0 out of memory.
  int AppendObject(const char* description, CUndoObject* object);
  // Opens a group; only the outermost records a start entry with the name.
  int AppendStart(const char* name);
  // Closes a group; 0 without an open group (nothing changes).
  int AppendEnd();
  int Push(UNDOENTRY* entry);
  // Takes the newest undo entry of the object out, wherever it lies (a
  // script batch that was dropped); 0 when there is none.
  int RemoveNewestEntryOf(CUndoObject* object);
  void ClearRedo();
  void ClearUndo();
  int Clear();
  // 0 to 1024 steps; anything else is refused (0). Empties both lists.
  int SetCapacity(int count);
  int GetCapacity() const { return m_capacity; }
  int CanUndo() const { return !m_undo.empty(); }
  int CanRedo() const { return !m_redo.empty(); }
  int Undo();
  int Redo();
  // The names of the next steps, cut to the 80-character buffer (79 + 0).
  void GetUndoName(char* buffer80) const;
  void GetRedoName(char* buffer80) const;
  std::string GetUndoName() const;
  std::string GetRedoName() const;
  // Number of steps in the undo list.
  int StepCount() const;
  int Nesting() const { return m_nesting; }

  const std::deque<UNDOENTRY*>& UndoEntries() const { return m_undo; }
  const std::deque<UNDOENTRY*>& RedoEntries() const { return m_redo; }

 private:
  void FreeEntry(UNDOENTRY* e);
  void DropOldestStep();
  int m_capacity = 256;
  int m_nesting = 0;
  int m_active = 1;
  std::deque<UNDOENTRY*> m_undo;  // newest first
  std::deque<UNDOENTRY*> m_redo;  // next to redo first
};

// The beep of an empty Undo or Redo; the host installs it (headless: none).
typedef void (*UndoBeepHook)(void);
MODEL_API void SetUndoBeepHook(UndoBeepHook hook);
// The debug trace hook that receives the stack's diagnostics (none by default).
typedef void (*UndoTraceHook)(const char* text);
void SetUndoTraceHook(UndoTraceHook hook);
