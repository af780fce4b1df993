// Undoable objects (snapshot records per object) and the page undo stack
// (the order of changes across objects, in steps and named groups).
#include "model/undo.h"

#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "model/block.h"
#include "model/block_factory.h"
#include "model/maplist.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

namespace {
// Both hooks are optional: while one is null, Beep or Trace does nothing.
UndoBeepHook g_beep = nullptr;
UndoTraceHook g_trace = nullptr;

void Beep() {
  if (g_beep) g_beep();
}
void Trace(const char* text) {
  if (g_trace) g_trace(text);
}
}  // namespace

void SetUndoBeepHook(UndoBeepHook hook) { g_beep = hook; }
void SetUndoTraceHook(UndoTraceHook hook) { g_trace = hook; }

// ---- CUndoObject -------------------------------------------------------------

CUndoObject::~CUndoObject() {
  FreeList(m_undo);
  FreeList(m_redo);
}

// Destruction must not reach the (already destroyed) subclass's slots.
void CUndoObject::FreeList(std::deque<UNDORECORD*>& list) {
  // Walks each record's link chain here instead of calling FreeUndoRecord. The next pointer is
  // read before its record is freed.
  for (UNDORECORD* r : list) {
    while (r) {
      UNDORECORD* next = r->link;
      x_free(r->data);
      x_free(r);
      r = next;
    }
  }
  list.clear();
}

void CUndoObject::FreeAllRecords() {
  for (UNDORECORD* r : m_undo) FreeUndoRecord(r);
  for (UNDORECORD* r : m_redo) FreeUndoRecord(r);
  m_undo.clear();
  m_redo.clear();
}

void CUndoObject::FreeUndoRecord(UNDORECORD* record) {
  if (!record) return;
  if (record->link) FreeUndoRecord(record->link);
  x_free(record->data);
  x_free(record);
}

// On success the record owns data, which must come from x_malloc's heap since it is released with
// x_free. When 0 is returned, data still belongs to the caller.
int CUndoObject::AddUndoRecord(int kind, void* data, int size) {
  // A run of redos reached the latest state, whose snapshot heads the undo
  // list: it is no longer needed once a new change starts.
  if (!m_recording && m_redo.empty() && !m_undo.empty()) {
    m_redo.push_front(m_undo.front());
    m_undo.pop_front();
    for (UNDORECORD* r : m_redo) FreeUndoRecord(r);
    m_redo.clear();
  }
  auto* rec = static_cast<UNDORECORD*>(x_malloc(sizeof(UNDORECORD)));
  if (!rec) return 0;
  new (rec) UNDORECORD();
  // Set before SaveUndoState below, so that a record added from inside that call does not take the
  // front of the undo list for a leftover redo snapshot and free it.
  m_recording = 1;
  m_redone = 0;
  rec->kind = kind;
  rec->data = data;
  rec->size = size;
  // The state in the previous kind goes along, so that a redo across a
  // change of kind restores everything the earlier step left.
  if (!m_undo.empty() && m_undo.front()->kind != kind) {
    UNDORECORD* before = m_undo.front();
    SaveUndoState(before->kind, 1);
    // SaveUndoState may add nothing, so only a changed front is taken. It hangs on rec as its link
    // and leaves the list, because it is no undo step of its own.
    if (!m_undo.empty() && m_undo.front() != before) {
      rec->link = m_undo.front();
      m_undo.pop_front();
    }
  }
  for (UNDORECORD* r : m_redo) FreeUndoRecord(r);
  m_redo.clear();
  m_undo.push_front(rec);
  return 1;
}

// Finds the record by pointer in the undo list only. Its linked snapshot is freed with it; 0 means
// it was not there and nothing was freed.
int CUndoObject::DropUndoRecord(UNDORECORD* record) {
  for (auto it = m_undo.begin(); it != m_undo.end(); ++it)
    if (*it == record) {
      m_undo.erase(it);
      FreeUndoRecord(record);
      return 1;
    }
  return 0;
}

// Records hold the state before each change. With a, b and c recorded (c newest) and the object
// now in state d, the first undo saves d, restores c and leaves redo = c, d and undo = b, a. A
// second undo restores b.
int CUndoObject::Undo() {
  if (m_undo.empty()) return 0;
  if (m_recording) {
    UNDORECORD* before = m_undo.front();
    SaveUndoState(before->kind, 1);
    if (!m_undo.empty() && m_undo.front() != before) {
      UNDORECORD* resume = m_undo.front();
      // Flag 1 marks a snapshot of the latest state, taken only so that redo can return to it. The
      // discard methods use the flag to remove it together with a real step.
      resume->flags |= 1;
      m_undo.pop_front();
      m_redo.push_front(resume);
    }
  }
  // After a redo the front record is the state already shown. It goes back to the redo list first,
  // or this undo would restore the same state again.
  if (m_redone && !m_undo.empty()) {
    m_redo.push_front(m_undo.front());
    m_undo.pop_front();
  }
  m_redone = 0;
  m_recording = 0;
  if (m_undo.empty()) return 0;
  UNDORECORD* r = m_undo.front();
  RestoreUndoState(r);
  m_undo.pop_front();
  m_redo.push_front(r);
  return 1;
}

int CUndoObject::Redo() {
  if (m_redo.empty()) return 0;
  // The first redo after an undo finds the shown state in front and steps over it. With redo = b,
  // c, d, b moves to the undo list and c is restored; the next redo restores d directly, since
  // m_redone is then set.
  if (!m_redone) {
    m_undo.push_front(m_redo.front());
    m_redo.pop_front();
    if (m_redo.empty()) return 0;
  }
  UNDORECORD* r = m_redo.front();
  // If the next step changed kind, its record describes something else than the step being redone.
  // The link holds that same moment in the earlier kind, so it is restored instead.
  RestoreUndoState(r->link ? r->link : r);
  m_redo.pop_front();
  m_undo.push_front(r);
  m_redone = 1;
  return 1;
}

// Drops the oldest step. If undo = d, c with d the flagged latest state, freeing c leaves no step
// to undo, so d goes too.
void CUndoObject::DiscardUndoRecord() {
  if (m_undo.empty()) return;
  FreeUndoRecord(m_undo.back());
  m_undo.pop_back();
  if (!m_undo.empty() && (m_undo.back()->flags & 1)) {
    m_undo.back()->flags &= uint16_t(~1u);
    FreeUndoRecord(m_undo.back());
    m_undo.pop_back();
  }
}

void CUndoObject::DiscardRedoRecord() {
  if (m_redo.empty()) return;
  // Puts the shown state back among the redo records, because it is the record of the next step to
  // redo or discard.
  if (m_redone && !m_undo.empty()) {
    m_redo.push_front(m_undo.front());
    m_undo.pop_front();
  }
  m_redone = 0;
  m_recording = 1;
  UNDORECORD* last = m_redo.back();
  m_redo.pop_back();
  // The flagged snapshot is not a step, so one more record must go. With redo = b, c, d, the first
  // call frees c and d, the second frees b: two calls for two undone steps.
  if (last->flags & 1) {
    last->flags &= uint16_t(~1u);
    DiscardRedoRecord();
  }
  FreeUndoRecord(last);
}

// ---- CUndoObject2 --------------------------------------------------------------

CUndoObject2::CUndoObject2() : m_maps(new CMapList()) { m_maps->AddRef(); }

// Released, not deleted, so a map list that others still reference outlives this object.
CUndoObject2::~CUndoObject2() { m_maps->Release(); }

intptr_t CUndoObject2::SetDeleted(intptr_t mark) {
  CUndoObject::SetDeleted(mark);
  m_maps->SetDeleted(mark);
  return mark;
}

// ---- CUndoStack ----------------------------------------------------------------

namespace {
// Returns null if either allocation fails, with nothing leaked. The entry owns its copy of text,
// and FreeEntry releases both.
UNDOENTRY* NewEntry(int kind, const char* text) {
  auto* e = static_cast<UNDOENTRY*>(x_malloc(sizeof(UNDOENTRY)));
  if (!e) return nullptr;
  new (e) UNDOENTRY();
  e->kind = kind;
  if (text) {
    e->text = x_str_dup(text);
    if (!e->text) {
      x_free(e);
      return nullptr;
    }
  }
  return e;
}
}  // namespace

CUndoStack::~CUndoStack() {
  // With m_active cleared, FreeEntry releases no object, so destroying the stack does not reach
  // into the objects its entries point to.
  m_active = 0;
  for (UNDOENTRY* e : m_undo) FreeEntry(e);
  for (UNDOENTRY* e : m_redo) FreeEntry(e);
}

void CUndoStack::FreeEntry(UNDOENTRY* e) {
  x_free(e->text);
  // Release may end the object's life, so callers discard the object's record before they free the
  // entry.
  if (m_active && e->kind == UNDO_OBJECT && e->object) e->object->Release();
  x_free(e);
}

int CUndoStack::AppendObject(const char* description, CUndoObject* object) {
  ClearRedo();
  // Inside a group the description is dropped, since the group's start entry carries the name
  // shown to the user.
  UNDOENTRY* e = NewEntry(UNDO_OBJECT, m_nesting == 0 ? description : nullptr);
  if (!e) return 0;
  e->object = object;
  object->AddRef();
  return Push(e);
}

int CUndoStack::AppendStart(const char* name) {
  ++m_nesting;
  // Only the outermost start makes an entry; nested groups merge into it and just count.
  if (m_nesting != 1) return 1;
  ClearRedo();
  UNDOENTRY* e = NewEntry(UNDO_GROUP_START, name ? name : "");
  if (!e) {
    --m_nesting;
    return 0;
  }
  return Push(e);
}

int CUndoStack::AppendEnd() {
  if (m_nesting <= 0) {
    Trace("Undo: Missing AppendStart()");
    return 0;
  }
  if (--m_nesting > 0) return 1;
  // Nothing was added since the start, so the group is removed instead of leaving an empty step.
  if (!m_undo.empty() && m_undo.front()->kind == UNDO_GROUP_START) {
    FreeEntry(m_undo.front());
    m_undo.pop_front();
    return 1;
  }
  UNDOENTRY* e = NewEntry(UNDO_GROUP_END, nullptr);
  if (!e) return 0;
  return Push(e);
}

int CUndoStack::Push(UNDOENTRY* entry) {
  ClearRedo();
  m_undo.push_front(entry);
  // Not checked while a group is open, as its start has no end yet. One drop is enough because a
  // push completes at most one step. With capacity 0 the new step itself is dropped at once.
  if (m_nesting == 0 && StepCount() > m_capacity) DropOldestStep();
  return 1;
}

int CUndoStack::StepCount() const {
  int steps = 0;
  bool inGroup = false;
  // Runs from newest to oldest, so a group's end comes before its start. The entries end, object,
  // object, start, object count as 2 steps.
  for (const UNDOENTRY* e : m_undo) {
    if (e->kind == UNDO_GROUP_END) {
      inGroup = true;
    } else if (e->kind == UNDO_GROUP_START) {
      ++steps;
      inGroup = false;
    } else if (!inGroup) {
      ++steps;
    }
  }
  return steps;
}

// Each object entry stands for one record in its object, so dropping an entry also discards that
// object's oldest record. An object changed twice in a group loses two.
void CUndoStack::DropOldestStep() {
  if (m_undo.empty()) return;
  UNDOENTRY* e = m_undo.back();
  m_undo.pop_back();
  if (e->kind != UNDO_GROUP_START) {
    if (e->kind == UNDO_OBJECT && m_active) e->object->DiscardUndoRecord();
    FreeEntry(e);
    return;
  }
  FreeEntry(e);
  while (!m_undo.empty()) {
    UNDOENTRY* o = m_undo.back();
    m_undo.pop_back();
    if (o->kind == UNDO_OBJECT) {
      if (m_active) o->object->DiscardUndoRecord();
      FreeEntry(o);
      continue;
    }
    FreeEntry(o);  // the group's end entry ends the walk
    break;
  }
}

void CUndoStack::ClearRedo() {
  // Starts with the latest change, the same end from which DiscardRedoRecord takes records.
  while (!m_redo.empty()) {
    UNDOENTRY* e = m_redo.back();
    m_redo.pop_back();
    if (e->kind == UNDO_OBJECT && m_active) e->object->DiscardRedoRecord();
    FreeEntry(e);
  }
}

void CUndoStack::ClearUndo() {
  while (!m_undo.empty()) {
    UNDOENTRY* e = m_undo.back();
    m_undo.pop_back();
    if (e->kind == UNDO_OBJECT && m_active) e->object->DiscardUndoRecord();
    FreeEntry(e);
  }
}

int CUndoStack::Clear() {
  ClearRedo();
  ClearUndo();
  return 1;
}

int CUndoStack::SetCapacity(int count) {
  if (count < 0 || count > 1024) return 0;
  // Any accepted count empties both lists, even when the capacity does not change.
  Clear();
  m_capacity = count;
  return 1;
}

// Removes only the stack's entry; the object's own record stays, and DropUndoRecord is what
// removes that. The entry's reference is released, so the caller needs its own to go on using the
// object.
int CUndoStack::RemoveNewestEntryOf(CUndoObject* object) {
  for (auto it = m_undo.begin(); it != m_undo.end(); ++it)
    if ((*it)->kind == UNDO_OBJECT && (*it)->object == object) {
      UNDOENTRY* e = *it;
      m_undo.erase(it);
      FreeEntry(e);
      return 1;
    }
  return 0;
}

namespace {
// After a step is undone or redone, the groups around each block of it
// outline their members again (a member moved back or forth).
void OutlineStep(const std::vector<CUndoObject*>& objects) {
  for (CUndoObject* o : objects)
    if (auto* b = dynamic_cast<CBlock*>(o)) OutlineGroupsOf(b);
}
}  // namespace

int CUndoStack::Undo() {
  if (m_nesting > 0) {
    // Closes the open group whatever its depth, so that it is undone as a whole. AppendEnd calls
    // still to come from its callers then find no group and return 0.
    m_nesting = 1;
    AppendEnd();
  }
  if (m_undo.empty()) {
    Beep();
    return 0;
  }
  UNDOENTRY* top = m_undo.front();
  m_undo.pop_front();
  m_redo.push_front(top);
  std::vector<CUndoObject*> done;
  if (top->kind == UNDO_GROUP_END) {
    // Members are undone newest first. Moving entries one by one reverses them, so the group's
    // start ends up in front of the redo list, where Redo and GetRedoName expect it.
    while (!m_undo.empty()) {
      UNDOENTRY* e = m_undo.front();
      if (e->kind == UNDO_OBJECT) {
        e->object->Undo();
        done.push_back(e->object);
      }
      m_undo.pop_front();
      m_redo.push_front(e);
      if (e->kind == UNDO_GROUP_START) break;
    }
  } else if (top->kind == UNDO_OBJECT) {
    top->object->Undo();
    done.push_back(top->object);
  }
  OutlineStep(done);
  return 1;
}

int CUndoStack::Redo() {
  // AppendStart has already cleared the redo list, so a redo during an open group only closes the
  // group and beeps.
  if (m_nesting > 0) {
    m_nesting = 1;
    AppendEnd();
  }
  if (m_redo.empty()) {
    Beep();
    return 0;
  }
  UNDOENTRY* first = m_redo.front();
  m_redo.pop_front();
  m_undo.push_front(first);
  std::vector<CUndoObject*> done;
  if (first->kind == UNDO_GROUP_START) {
    while (!m_redo.empty()) {
      UNDOENTRY* e = m_redo.front();
      if (e->kind == UNDO_OBJECT) {
        e->object->Redo();
        done.push_back(e->object);
      }
      m_redo.pop_front();
      m_undo.push_front(e);
      if (e->kind == UNDO_GROUP_END) break;
    }
  } else if (first->kind == UNDO_OBJECT) {
    first->object->Redo();
    done.push_back(first->object);
  }
  OutlineStep(done);
  return 1;
}

namespace {
void CopyName(char* buffer80, const char* text) {
  buffer80[0] = 0;
  if (text) x_str_ncpy(buffer80, text, 80);
}
}  // namespace

void CUndoStack::GetUndoName(char* buffer80) const {
  const char* text = nullptr;
  if (!m_undo.empty()) {
    if (m_undo.front()->kind == UNDO_GROUP_END) {
      // The end entry has no text, so the name is read from the nearest start. While a group is
      // still open, a member in front gives an empty name.
      for (const UNDOENTRY* e : m_undo) {
        if (e->kind == UNDO_GROUP_START) {
          text = e->text;
          break;
        }
      }
    } else {
      text = m_undo.front()->text;
    }
  }
  CopyName(buffer80, text);
}

void CUndoStack::GetRedoName(char* buffer80) const {
  // No search is needed: after an undo the front is either a single object or a group's start, and
  // both carry their own text.
  CopyName(buffer80, m_redo.empty() ? nullptr : m_redo.front()->text);
}

std::string CUndoStack::GetUndoName() const {
  char b[80];
  GetUndoName(b);
  return b;
}

std::string CUndoStack::GetRedoName() const {
  char b[80];
  GetRedoName(b);
  return b;
}
