// When a script's set marks a document modified. A set that is taken (it
// answers nonzero and raises nothing) changed the object; one that is
// refused (it answers 0, or raises) changed nothing, and the document and
// the object's page keep the marks they had before the call, also where
// code on the set's way marked them before it refused; one that changed
// something before it refused says so (SetChangedBeforeRefusal) and is
// marked as one taken; one taken that stores nothing (SetStoredNothing)
// leaves the marks as a refused one does. The desktop's title
// (" *"), the question on closing, get 10 and the pages a save writes all
// follow these marks, so a refused set is no change to any of them.
#pragma once
#include <cstdint>

#include "obj/objreg.h"
#include "model/model_export.h"

class CDocPage;
class CZdxDoc;

class MODEL_API CSetMarks {
 public:
  // Before the set, with the page the object is on (null when it is in no
  // document: nothing is marked then).
  explicit CSetMarks(CDocPage* page);
  // A set of the document itself: its current page is the one kept.
  explicit CSetMarks(CZdxDoc* doc);
  // After the set: a refused one puts the marks back as they were. With
  // `markTaken` a taken one marks the page and its document (the kinds whose
  // every set changes the object); without, the set marks where it changes
  // (a document's and a page's sets, some of which only show or write).
  // Answers `result`.
  intptr_t Done(intptr_t result, const ObjStatus* status, bool markTaken);

 private:
  int m_doc = 0, m_page = 0;  // handles: the set may end either
  bool m_docWas = false, m_pageWas = false;
  unsigned m_changesAt = 0;  // SetChangedBeforeRefusal's count at the start
  unsigned m_nothingAt = 0;  // SetStoredNothing's count at the start
};

// Said by a set that changed its object and then refused (a list of
// handles of which the first went in before a later one was refused): the
// answer is 0, but the change stays, so the set is marked as one taken and
// closing asks to save it.
MODEL_API void SetChangedBeforeRefusal();

// Said by a set that is taken but changes nothing a save keeps (a
// selection, the data cursor): the document and the page keep the marks
// they had before the call, as after a refusal, so that a saved document
// stays saved.
MODEL_API void SetStoredNothing();

// A set of an object of the page, marked as CSetMarks says with markTaken.
template <class Set>
intptr_t MarkedSet(CDocPage* page, const ObjStatus* status, Set&& set) {
  CSetMarks marks(page);
  return marks.Done(set(), status, true);
}
