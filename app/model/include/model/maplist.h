// The list of named maps that scripts attach to a block or dataset. So far
// always empty: it takes its owner's page and document, passes deletion
// marks on, and stores the empty list; a stored list that holds maps is
// refused until named maps are read.
#pragma once
#include "fc/fc_archive.h"
#include "model/undo.h"

class CZdxDoc;

class CMapList : public CUndoObject {
  FC_DECLARE_SERIAL(CMapList)

 public:
  CMapList() = default;
  int SaveUndoState(int, int) override { return 0; }
  void RestoreUndoState(UNDORECORD*) override {}
  // Deletes itself when the last reference goes.
  int Release() override;
  void SetPage(CDocPage* page, CZdxDoc* document) {
    m_page = page;
    m_document = document;
  }
  CDocPage* GetPage() const override { return m_page; }
  CZdxDoc* GetDocument() const { return m_document; }
  int Count() const { return 0; }
  // Record 282 (size 0) and the map count (record 281) when the archive
  // belongs to a document; nothing otherwise. Loading a list with maps
  // raises the bad-schema exception.
  void NewSerialize(fc::CArchive& ar);

 private:
  CDocPage* m_page = nullptr;
  CZdxDoc* m_document = nullptr;
};
