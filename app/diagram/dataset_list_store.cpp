// A layer's dataset list in the tagged-field records.
//
//   record 271 (older lists 130), size 2: u16 n, the number of datasets
//   n times, front-most first:
//     record 284 (XY; older 131) or 285 (XYZ; older 132), size 0, then the
//     dataset's own stored form (an XYZ dataset's data lie in its blob)
//     for an XY dataset kept in "Data N" streams: record 149, size 2, u16
//     mode (lists under 130: the bare u16): 0 the streams stay in the
//     document, 1 they follow inline, 2 they follow inline and the second
//     point set has an x stream of its own
//     inline streams, in order: x of set 0 (when it has one), y of set 0,
//     x of set 1 (mode 2), y of set 1 (when there is a second set); each
//     as its six u32 header words, then count x element size bytes (4 when
//     the sixth header word is 9, else 8), count = the set's point count.
//
// Every storage step that fails raises the archive exception naming the
// stream: a save then fails whole and leaves the old file, a load fails
// instead of reading on from a misaligned archive.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dataset.h"
#include "dataset_store_seam.h"
#include "dataset_xyz.h"
#include "fc/fc_except.h"
#include "fc/fc_tagged.h"
#include "layer.h"
#include "lm_data/xy.h"
#include "storage/cfb.h"
#include "xlib/x_le.h"
#include "zd_doc/zd_doc.h"

namespace diagram {

int (*g_dataStreamFault)(const char* step) = nullptr;
size_t g_maxStoredDataSets = 0xFFFF;

namespace {

enum : uint16_t { TAG_LIST = 271, TAG_LIST_OLD = 130, TAG_XY = 284, TAG_XYZ = 285, TAG_XY_OLD = 131,
                  TAG_XYZ_OLD = 132, TAG_MODE = 149 };
constexpr uint32_t kPiece = 8192;  // elements moved per step
constexpr uint32_t kHeaderWords = 6;

[[noreturn]] void StreamFailed(const std::string& name) {
  throw fc::CArchiveException(fc::CArchiveException::badSchema, name);
}

// A test seam: a storage step may be made to fail.
bool Step(const char* what) { return !(g_dataStreamFault && g_dataStreamFault(what)); }

std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);
  return out;
}

uint32_t ElementSize(const uint32_t* header) { return header[5] == 9 ? 4 : 8; }

void ReadAll(stg::Stream& s, void* buf, uint32_t n, const std::string& name) {
  uint32_t got = 0;
  if (!Step("read") || !stg::succeeded(s.read(buf, n, &got)) || got != n) StreamFailed(name);
}

void WriteAll(stg::Stream& s, const void* buf, uint32_t n, const std::string& name) {
  uint32_t put = 0;
  if (!Step("write") || !stg::succeeded(s.write(buf, n, &put)) || put != n) StreamFailed(name);
}

// A stream on its way into the archive, read from its start: its header
// words, and the bytes of its elements that follow them.
struct InlineStream {
  std::string name;
  stg::StreamPtr s;
  uint32_t header[kHeaderWords] = {};
  uint64_t bytes = 0;  // count x element size

  InlineStream(stg::Storage* from, std::string streamName, int32_t count) : name(std::move(streamName)) {
    Open(from);
    bytes = uint64_t(count < 0 ? 0 : count) * ElementSize(header);
    if (bytes > 0xFFFFFFFFu) StreamFailed(name);
    s.reset();  // until its turn: the same stream may come twice
  }
  void Open(stg::Storage* from) {
    if (!from || !Step("open") ||
        !stg::succeeded(from->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s)))
      StreamFailed(name);
    uint8_t b[kHeaderWords * 4];
    ReadAll(*s, b, sizeof b, name);
    for (uint32_t i = 0; i < kHeaderWords; ++i) header[i] = x_le32(b + 4 * i);
  }
};

// One stream into the archive: its header words, then count elements, in
// pieces of kPiece elements through one buffer. The elements are stored
// little-endian in the stream as in the archive: they pass as bytes.
void StreamToArchive(fc::CArchive& ar, stg::Storage* from, InlineStream& in, std::vector<uint8_t>& buf) {
  const uint32_t size = ElementSize(in.header);
  in.Open(from);
  if (ElementSize(in.header) != size) StreamFailed(in.name);
  for (uint32_t w : in.header) ar << w;
  if (buf.size() < size_t(kPiece) * size) buf.resize(size_t(kPiece) * size);
  for (uint64_t left = in.bytes; left > 0;) {
    const uint32_t n = uint32_t(std::min<uint64_t>(left, uint64_t(kPiece) * size));
    ReadAll(*in.s, buf.data(), n, in.name);
    ar.Write(buf.data(), n);
    left -= n;
  }
  in.s.reset();
}

// One stream out of the archive, created anew in the storage.
void ArchiveToStream(fc::CArchive& ar, stg::Storage* to, const std::string& name, int32_t count) {
  uint32_t header[kHeaderWords];
  for (uint32_t& w : header) ar >> w;
  const uint32_t size = ElementSize(header);
  if (count < 0 || ar.BytesLeft() / size < uint64_t(count))
    throw fc::CArchiveException(fc::CArchiveException::endOfFile, name);
  stg::StreamPtr s;
  const uint32_t mode = stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
  if (!to || !Step("create") || !stg::succeeded(to->create_stream(name, mode, &s))) StreamFailed(name);
  uint8_t words[kHeaderWords * 4];
  for (uint32_t i = 0; i < kHeaderWords; ++i) x_put_le32(words + 4 * i, header[i]);
  WriteAll(*s, words, sizeof words, name);
  std::vector<uint8_t> buf(size_t(kPiece) * size);
  for (int64_t left = count; left > 0;) {
    const uint32_t n = uint32_t(std::min<int64_t>(left, kPiece));
    ar.ReadExact(buf.data(), n * size);
    WriteAll(*s, buf.data(), n * size, name);
    left -= n;
  }
  if (!Step("commit") || !stg::succeeded(s->commit())) StreamFailed(name);
}

// One stream copied whole from one storage into another (replacing one of
// that name).
void CopyStream(stg::Storage* from, stg::Storage* to, const std::string& name) {
  stg::StreamPtr in, out;
  if (!Step("open") || !stg::succeeded(from->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &in)))
    StreamFailed(name);
  const uint32_t mode = stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
  if (!Step("create") || !stg::succeeded(to->create_stream(name, mode, &out))) StreamFailed(name);
  stg::StatStg st;
  if (!stg::succeeded(in->stat(&st))) StreamFailed(name);
  uint64_t read = 0, written = 0;
  if (!Step("copy") || !stg::succeeded(in->copy_to(*out, st.size, &read, &written)) || read != st.size ||
      written != st.size)
    StreamFailed(name);
  if (!Step("commit") || !stg::succeeded(out->commit())) StreamFailed(name);
}

struct StreamNames {
  std::string x0, y0, x1, y1;
  bool second = false;
  explicit StreamNames(DATASETHANDLE h) {
    char16_t a[16], b[16];
    XY_GetStreamNames(h, a, b, 0);
    x0 = Narrow(a), y0 = Narrow(b);
    second = XY_GetStreamNames(h, a, b, 1) != 0;
    x1 = Narrow(a), y1 = Narrow(b);
  }
};

int32_t Points(DATASETHANDLE h, int32_t set) {
  int32_t n = 0;
  XY_GetNPoints(h, &n, set);
  return n;
}

void StoreStreams(fc::CArchive& ar, CZdxDoc* doc, DATASETHANDLE h) {
  const StreamNames names(h);
  const bool linkedX = XY_IsLinkedX(h) != 0;
  if (doc->InlineMaps()) {
    const uint16_t mode = names.second && !names.x1.empty() ? 2 : 1;
    fc::WriteRecordHeader(ar, TAG_MODE, 2);
    ar << mode;
    stg::Storage* from = XY_GetStorage(h);
    const int32_t n0 = Points(h, DS_SET_PRIMARY), n1 = Points(h, DS_SET_EXTERNAL);
    // Every stream's element size is known first, so that a memory archive
    // takes one block for all of them (a clipboard copy of millions of
    // points is not moved again while it grows).
    std::vector<InlineStream> streams;
    streams.reserve(4);
    if (linkedX) streams.emplace_back(from, names.x0, n0);
    streams.emplace_back(from, names.y0, n0);
    if (names.second) {
      if (mode == 2) streams.emplace_back(from, names.x1, n1);
      streams.emplace_back(from, names.y1, n1);
    }
    uint64_t total = 0;
    for (const InlineStream& in : streams) total += kHeaderWords * 4 + in.bytes;
    ar.Reserve(total);
    std::vector<uint8_t> buf;
    for (InlineStream& in : streams) StreamToArchive(ar, from, in, buf);
    return;
  }
  fc::WriteRecordHeader(ar, TAG_MODE, 2);
  ar << uint16_t(0);
  stg::Storage* root = doc->GetRootStorage();
  stg::Storage* previous = doc->GetPreviousStorage();
  // Points brought in from another document's file went into the new
  // storage already.
  if (!root || !previous || root == previous || XY_GetStorage(h) == root) return;
  // Saved into another file: the streams go along. A stream of the second
  // set that cannot be copied fails the save as one of the first does; the
  // new file would miss it otherwise.
  // A stream the file lacks is not there to copy: the new file lacks it as
  // the old one does, and the record naming it goes along as it is. A set
  // with points that lacks its stream was said when its page was read (it
  // holds none of them); one with none names a stream it never reads.
  auto copy = [&](const std::string& name) {
    stg::StreamPtr probe;
    if (previous->open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &probe) == stg::STG_E_FILENOTFOUND)
      return;
    probe.reset();
    CopyStream(previous, root, name);
  };
  if (linkedX) copy(names.x0);
  copy(names.y0);
  if (names.second) {
    if (!names.x1.empty()) copy(names.x1);
    copy(names.y1);
  }
  XY_SetNewStorage(h, root);
}

uint32_t NextNumber(CZdxDoc* doc) {
  const int32_t n = doc->ObjectCounter() + 1;
  doc->SetObjectCounter(n);
  return uint32_t(n);
}

void LoadStreams(fc::CArchive& ar, CZdxDoc* doc, DATASETHANDLE h, uint16_t mode) {
  stg::Storage* root = doc ? doc->GetRootStorage() : nullptr;
  if (mode == 0) {
    XY_SetNewStorage(h, root);
    return;
  }
  if (mode != 1 && mode != 2) throw fc::CArchiveException(fc::CArchiveException::badSchema, "datasets");
  // The streams need a document storage to live in.
  if (!root) throw fc::CArchiveException(fc::CArchiveException::badSchema, "Data");
  const bool second = XY_GetStreamNames(h, nullptr, nullptr, 1) != 0;
  const int32_t n0 = Points(h, DS_SET_PRIMARY), n1 = second ? Points(h, DS_SET_EXTERNAL) : 0;
  const uint32_t x0 = XY_IsLinkedX(h) ? NextNumber(doc) : 0;
  const uint32_t y0 = NextNumber(doc);
  XY_SetNewItemID(h, x0, y0, 0);
  {
    const StreamNames names(h);
    if (x0) ArchiveToStream(ar, root, names.x0, n0);
    ArchiveToStream(ar, root, names.y0, n0);
  }
  if (second) {
    const uint32_t x1 = mode == 2 ? NextNumber(doc) : 0;
    const uint32_t y1 = NextNumber(doc);
    XY_SetNewItemID(h, x1, y1, 1);
    const StreamNames names(h);
    if (x1) ArchiveToStream(ar, root, names.x1, n1);
    ArchiveToStream(ar, root, names.y1, n1);
  }
  XY_SetNewStorage(h, root);
}

}  // namespace

void CDataSetList::WriteDataSets(fc::CArchive& ar, const std::list<CDataSet*>& items) {
  auto* doc = static_cast<CZdxDoc*>(ar.m_pDocument);
  {
    // The count has 16 bits: a longer list fails the save rather than
    // writing a count that does not match what follows.
    if (items.size() > g_maxStoredDataSets)
      throw fc::CArchiveException(fc::CArchiveException::genericException, "more than 65535 datasets in a diagram");
    fc::WriteRecordHeader(ar, TAG_LIST, 2);
    ar << uint16_t(items.size());
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (auto* xyz = dynamic_cast<CXYZDataSet*>(*it)) {
        // Its data travel inside its stored form: no streams follow.
        fc::WriteRecordHeader(ar, TAG_XYZ, 0);
        xyz->NewSerialize(ar, TAG_XYZ);
        continue;
      }
      auto* xy = dynamic_cast<CXYDataSet*>(*it);
      if (!xy) throw fc::CArchiveException(fc::CArchiveException::badSchema, "dataset");
      // Points still in memory go into the document's streams now; where
      // they cannot (a full temporary folder) the save fails instead of
      // writing a document that does not open again.
      // So do points in streams of another document's file.
      if (xy->LibraryHandle() && doc && doc->GetRootStorage() && !xy->MoveDataToStorage(doc))
        throw fc::CArchiveException(fc::CArchiveException::genericException, "Data");
      fc::WriteRecordHeader(ar, TAG_XY, 0);
      xy->NewSerialize(ar, TAG_XY);
      const DATASETHANDLE h = xy->LibraryHandle();
      if (!h || !XY_IsLinked(h)) continue;
      if (doc) {
        StoreStreams(ar, doc, h);
      } else {
        // No document to take the streams from: they stay where they are.
        fc::WriteRecordHeader(ar, TAG_MODE, 2);
        ar << uint16_t(0);
      }
    }
  }
}

void CDataSetList::Serialize(fc::CArchive& ar) {
  auto* doc = static_cast<CZdxDoc*>(ar.m_pDocument);
  if (ar.IsStoring()) {
    WriteDataSets(ar, m_items);
    return;
  }

  uint16_t tag = 0, count = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);
  if ((tag != TAG_LIST && tag != TAG_LIST_OLD) || size != 2)
    throw fc::CArchiveException(fc::CArchiveException::badSchema, "datasets");
  const bool oldList = tag == TAG_LIST_OLD;
  ar >> count;
  // Read whole before any joins the list: a damaged list adds nothing.
  std::vector<CDataSet*> read;
  try {
    for (uint16_t i = 0; i < count; ++i) {
      fc::ReadRecordHeader(ar, &tag, &size);
      if (tag == TAG_XYZ || tag == TAG_XYZ_OLD) {
        auto* xyz = new CXYZDataSet();
        read.push_back(xyz);
        xyz->NewSerialize(ar, tag);
        if (!xyz->LibraryHandle()) throw fc::CArchiveException(fc::CArchiveException::badSchema, "dataset");
        continue;
      }
      if (tag != TAG_XY && tag != TAG_XY_OLD) throw fc::CArchiveException(fc::CArchiveException::badSchema, "datasets");
      auto* xy = new CXYDataSet();
      read.push_back(xy);
      xy->NewSerialize(ar, tag);
      const DATASETHANDLE h = xy->LibraryHandle();
      if (!h) throw fc::CArchiveException(fc::CArchiveException::badSchema, "dataset");
      if (XY_IsLinked(h)) {
        uint16_t mode = 0;
        if (!oldList) fc::ExpectRecordHeader(ar, TAG_MODE, 2);
        ar >> mode;
        LoadStreams(ar, doc, h, mode);
      } else if (doc && doc->GetRootStorage() && !xy->MoveDataToStorage(doc)) {
        throw fc::CArchiveException(fc::CArchiveException::genericException, "dataset");
      }
    }
  } catch (...) {
    for (CDataSet* ds : read) ds->Release();
    throw;
  }
  for (CDataSet* ds : read) {
    ds->SetOwner(this);
    m_items.push_front(ds);  // the list's reference is the one it was made with
    ListChanged();
    if (ds->flags & DS_SELECTED) m_sel.push_front(ds);
  }
  Renumber();
}

}  // namespace diagram
