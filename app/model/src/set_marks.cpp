// When a script's set marks a document modified.
#include "model/set_marks.h"

#include "model/doc_page.h"
#include "zd_doc/zd_doc.h"

namespace {
// Counts the sets that changed before they refused (scripts run on one
// thread; a set inside another's counts for both).
unsigned g_changedBeforeRefusal = 0;
// Counts the sets taken that stored nothing, alike.
unsigned g_storedNothing = 0;
}  // namespace

void SetChangedBeforeRefusal() { ++g_changedBeforeRefusal; }
void SetStoredNothing() { ++g_storedNothing; }

CSetMarks::CSetMarks(CDocPage* page) : CSetMarks(page ? page->GetDocument() : nullptr) {
  if (!m_doc || !page) return;
  m_page = page->GetHandle();
  m_pageWas = page->IsModified();
}

CSetMarks::CSetMarks(CZdxDoc* doc) : m_changesAt(g_changedBeforeRefusal), m_nothingAt(g_storedNothing) {
  if (!doc) return;
  m_doc = doc->GetHandle();
  m_docWas = doc->IsModified();
  if (CDocPage* page = doc->GetCurrentPage()) {
    m_page = page->GetHandle();
    m_pageWas = page->IsModified();
  }
}

intptr_t CSetMarks::Done(intptr_t result, const ObjStatus* status, bool markTaken) {
  if (!m_doc) return result;
  auto* doc = static_cast<CZdxDoc*>(objreg_lookup_typed(m_doc, "OBJ_DOCUMENT"));
  if (!doc) return result;  // the set closed it
  auto* page = static_cast<CDocPage*>(objreg_lookup_typed(m_page, "OBJ_PAGE"));
  if (page && page->GetDocument() != doc) page = nullptr;
  const bool refused = result == 0 || (status && status->error != 0);
  const bool changed = g_changedBeforeRefusal != m_changesAt;
  const bool storedNothing = !refused && g_storedNothing != m_nothingAt;
  if ((!refused && !storedNothing) || changed) {
    if (markTaken || changed) {
      if (page) page->SetModifiedFlag(1);
      else doc->SetModifiedFlag(1);
    }
    return result;
  }
  // The page's own mark first: setting it marks the document.
  if (page && page->IsModified() != m_pageWas) page->SetModifiedFlag(m_pageWas ? 1 : 0);
  if (doc->IsModified() != m_docWas) doc->SetModifiedFlag(m_docWas ? 1 : 0);
  return result;
}
