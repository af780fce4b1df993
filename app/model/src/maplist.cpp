// The (so far empty) list of named maps of a block.
#include "model/maplist.h"

#include "fc/fc_tagged.h"
#include "records/records.h"

FC_IMPLEMENT_SERIAL(CMapList, nullptr, 0)

int CMapList::Release() {
  int n = --m_refCount;
  if (n <= 0) delete this;
  return n;
}

void CMapList::NewSerialize(fc::CArchive& ar) {
  if (!ar.m_pDocument) return;
  int32_t count = 0;
  if (ar.IsStoring()) {
    fc::WriteRecordHeader(ar, 282, 0);
    NewSerializeRec281(ar, &count);
    return;
  }
  fc::ExpectRecordHeader(ar, 282, 0);
  NewSerializeRec281(ar, &count);
  // Maps attached to stored objects are read once named maps exist.
  if (count != 0) throw fc::CArchiveException(fc::CArchiveException::badSchema, "named maps");
}
