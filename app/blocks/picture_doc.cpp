// Stand-in of the document's picture fields.
#include "picture_doc.h"

#include <map>

namespace {
// Keeps each document's picture fields beside it, in one process-wide map keyed by the document's
// address. Asking for a document's fields adds a default entry, which stays until it is forgotten.
std::map<const CZdxDoc*, PictureDocFields>& Table() {
  static std::map<const CZdxDoc*, PictureDocFields> t;
  return t;
}
}  // namespace

PictureDocFields* PictureFieldsOf(const CZdxDoc* doc) { return doc ? &Table()[doc] : nullptr; }

void ForgetPictureFields(const CZdxDoc* doc) { Table().erase(doc); }

int32_t DrawPictureNumber(const CZdxDoc* doc) {
  PictureDocFields* f = PictureFieldsOf(doc);
  if (!f) return 0;
  // A lower counter is lifted first, so the smallest number drawn is 10001.
  if (f->pictureCounter < 10000) f->pictureCounter = 10000;
  return ++f->pictureCounter;
}
