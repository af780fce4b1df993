// The document, as far as the page model needs it so far: its root storage,
// its object counter (stream numbers of named maps and pictures, from 10000)
// and the save states that storage code reads. The documents work completes
// it (file format, pages, script object).
#pragma once
#include <cstdint>

#include "storage/cfb.h"

class CDocPage;

class CZdxDoc {
 public:
  CZdxDoc() = default;
  CZdxDoc(const CZdxDoc&) = delete;
  CZdxDoc& operator=(const CZdxDoc&) = delete;

  stg::Storage* GetRootStorage() const { return m_root.get(); }
  void SetRootStorage(stg::StoragePtr root) { m_root = std::move(root); }
  // The next number of the object counter (10000 and up).
  int32_t NextObjectNumber() { return m_counter++; }
  int32_t ObjectCounter() const { return m_counter; }
  void SetObjectCounter(int32_t value) { m_counter = value < 10000 ? 10000 : value; }

  // Save states: whether named maps travel inside archives (clipboard, a
  // save into another file), and whether the document saves into the file
  // it was loaded from.
  bool InlineMaps() const { return m_inlineMaps; }
  void SetInlineMaps(bool on) { m_inlineMaps = on; }
  bool SavingIntoOwnFile() const { return m_ownFile; }
  void SetSavingIntoOwnFile(bool on) { m_ownFile = on; }

  CDocPage* GetCurrentPage() const { return m_current; }
  void SetCurrentPage(CDocPage* page) { m_current = page; }
  void SetModifiedFlag(int modified = 1) { m_modified = modified != 0; }
  bool IsModified() const { return m_modified; }

 private:
  stg::StoragePtr m_root;
  int32_t m_counter = 10000;
  bool m_inlineMaps = false;
  bool m_ownFile = true;
  CDocPage* m_current = nullptr;
  bool m_modified = false;
};
