// A page of a document, as far as the page blocks need it so far: its undo
// stack, its modified flag, its size and its document. Pages grow their
// layer list, storage and script object with the documents work.
#pragma once
#include "model/undo.h"

class CZdxDoc;

class CDocPage {
 public:
  CDocPage() = default;
  // The stack is cleared first, while the objects its entries hold still
  // live: that releases removed blocks that only undo kept alive.
  ~CDocPage() { m_undo.Clear(); }
  CDocPage(const CDocPage&) = delete;
  CDocPage& operator=(const CDocPage&) = delete;
  CUndoStack& GetUndoStack() { return m_undo; }
  void SetModifiedFlag(int modified = 1) { m_modified = modified != 0; }
  bool IsModified() const { return m_modified; }
  CZdxDoc* GetDocument() const { return m_document; }
  void SetDocument(CZdxDoc* doc) { m_document = doc; }
  // Page size in 0.1 mm (A4 portrait by default).
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  void SetSize(int width, int height) {
    m_width = width;
    m_height = height;
  }

 private:
  CUndoStack m_undo;
  bool m_modified = false;
  CZdxDoc* m_document = nullptr;
  int m_width = 2100, m_height = 2970;
};
