// XY dataset points: in memory, in "Data %lu" streams, the buffered reader,
// appends, reads, moves and renames, generated x, scale values and ranges.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "xlib/x_vector.h"
#include "lm_data/xy_streams.h"
#include "xy_dataset.h"
#include "xy_value_cache.h"

namespace {

constexpr uint32_t kModeCreate = stg::STGM_CREATE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_READWRITE;
constexpr uint32_t kModeWrite = XY_MODE_WRITE;
constexpr uint32_t kModeRead = XY_MODE_READ;
constexpr int kWriteBlock = 1024;

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool write_all(stg::Stream& s, const void* p, uint32_t n) {
  uint32_t done = 0;
  return stg::succeeded(s.write(p, n, &done)) && done == n;
}

bool create_stream(stg::Storage* storage, uint32_t id, int type) {
  stg::StreamPtr s;
  if (!stg::succeeded(storage->create_stream(xy_stream_name(id), kModeCreate, &s))) return false;
  uint8_t head[XY_STREAM_HEADER] = {};
  put32(head + 16, 1);
  put32(head + 20, uint32_t(type));
  return write_all(*s, head, sizeof head);
}

// Values as little-endian float32 or float64 bytes.
void encode_values(const double* v, int n, int type, std::vector<uint8_t>* out) {
  out->resize(size_t(n) * xy_element_size(type));
  uint8_t* p = out->data();
  for (int i = 0; i < n; ++i) {
    if (type == DS_FLOAT32) {
      float f = float(v[i]);
      uint32_t b;
      std::memcpy(&b, &f, 4);
      put32(p + 4 * i, b);
    } else {
      uint64_t b;
      std::memcpy(&b, &v[i], 8);
      put32(p + 8 * i, uint32_t(b));
      put32(p + 8 * i + 4, uint32_t(b >> 32));
    }
  }
}

void decode_values(const uint8_t* p, int n, int type, double* out) {
  for (int i = 0; i < n; ++i) {
    if (type == DS_FLOAT32) {
      uint32_t b = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                   uint32_t(p[4 * i + 3]) << 24;
      float f;
      std::memcpy(&f, &b, 4);
      out[i] = f;
    } else {
      uint64_t b = 0;
      for (int k = 7; k >= 0; --k) b = (b << 8) | p[8 * i + k];
      std::memcpy(&out[i], &b, 8);
    }
  }
}

// Reads exactly n values; false when the stream has fewer. Large counts go
// in pieces, so that no byte count outgrows the stream calls.
bool read_values(stg::Stream& s, int n, int type, double* out, std::vector<uint8_t>& tmp) {
  constexpr int kPiece = 1 << 20;
  for (int done = 0; done < n;) {
    const int m = std::min(kPiece, n - done);
    const uint32_t bytes = uint32_t(m) * uint32_t(xy_element_size(type));
    tmp.resize(bytes);
    uint32_t got = 0;
    if (!stg::succeeded(s.read(tmp.data(), bytes, &got)) || got != bytes) return false;
    decode_values(tmp.data(), m, type, out + done);
    done += m;
  }
  return true;
}

int normal_type(int type) { return type == DS_FLOAT32 ? DS_FLOAT32 : DS_FLOAT64; }

}  // namespace

void xy_decode_values(const uint8_t* p, int n, int type, double* out) { decode_values(p, n, type, out); }

std::string xy_stream_name(uint32_t id) {
  char name[32];
  std::snprintf(name, sizeof name, "Data %lu", static_cast<unsigned long>(id));
  return name;
}

bool XYStreams::open(stg::Storage* storage, const XYPOINTSET& set, uint32_t mode) {
  release();
  if (!storage || set.yItemId == 0) return false;
  auto open_one = [&](uint32_t id, stg::StreamPtr* out) {
    if (!stg::succeeded(storage->open_stream(xy_stream_name(id), mode, out))) return false;
    uint8_t head[XY_STREAM_HEADER];
    uint32_t got = 0;
    if (!stg::succeeded((*out)->read(head, sizeof head, &got)) || got != sizeof head) return false;
    type = normal_type(int(head[20] | head[21] << 8 | head[22] << 16 | uint32_t(head[23]) << 24));
    return true;
  };
  if ((set.xItemId != 0 && !open_one(set.xItemId, &x)) || !open_one(set.yItemId, &y)) {
    release();
    return false;
  }
  return true;
}

bool XYStreams::seek(int64_t i) {
  next = i;
  const int64_t pos = XY_STREAM_HEADER + i * xy_element_size(type);
  if (x && !stg::succeeded(x->seek(pos, stg::STREAM_SEEK_SET, nullptr))) return false;
  return y && stg::succeeded(y->seek(pos, stg::STREAM_SEEK_SET, nullptr));
}

bool XYStreams::read_next(const XYPOINTSET& set, int count, double* xo, double* yo, bool shown) {
  if (count <= 0) return true;
  thread_local std::vector<uint8_t> tmp;
  if (x) {
    if (!read_values(*x, count, type, xo, tmp)) return false;
  } else {
    for (int k = 0; k < count; ++k) xo[k] = set.xStart + double(next + k) * set.xStep;
  }
  if (!y || !read_values(*y, count, type, yo, tmp)) return false;
  next += count;
  if (!shown) return true;
  if (set.xScale != 1.0 || set.xOffset != 0.0)
    for (int k = 0; k < count; ++k) xo[k] = xo[k] * set.xScale + set.xOffset;
  if (set.yScale != 1.0 || set.yOffset != 0.0)
    for (int k = 0; k < count; ++k) yo[k] = yo[k] * set.yScale + set.yOffset;
  return true;
}

bool XYStreams::write_next(int count, const double* xv, const double* yv) {
  thread_local std::vector<uint8_t> bytes;
  if (x) {
    encode_values(xv, count, type, &bytes);
    if (!write_all(*x, bytes.data(), uint32_t(bytes.size()))) return false;
  }
  encode_values(yv, count, type, &bytes);
  if (!y || !write_all(*y, bytes.data(), uint32_t(bytes.size()))) return false;
  next += count;
  return true;
}

XYReader::XYReader(stg::Storage* storage, const XYPOINTSET& set) : set_(set) {
  open_ = streams_.open(storage, set, kModeRead);
}

void XYReader::seek(int64_t i) {
  if (!open_) return;
  if (!streams_.seek(i)) failed_ = true;
  xIndex_ = i;
  xpos_ = xhave_ = ypos_ = yhave_ = 0;
}

int XYReader::refill(stg::Stream* s, double* buf, bool isX) {
  int have = kBuf;
  if (isX && !s) {
    for (int i = 0; i < kBuf; ++i) buf[i] = set_.xStart + double(xIndex_ + i) * set_.xStep;
    xIndex_ += kBuf;
  } else {
    if (failed_ || !s) return 0;
    uint8_t raw[kBuf * 8];
    const uint32_t size = uint32_t(xy_element_size(streams_.type));
    uint32_t got = 0;
    if (!stg::succeeded(s->read(raw, kBuf * size, &got))) got = 0;
    have = int(got / size);
    decode_values(raw, have, streams_.type, buf);
  }
  const double scale = isX ? set_.xScale : set_.yScale, offset = isX ? set_.xOffset : set_.yOffset;
  if (scale != 1.0 || offset != 0.0)
    for (int i = 0; i < have; ++i) buf[i] = buf[i] * scale + offset;
  return have;
}

double XYReader::next_x() {
  if (xpos_ == xhave_) {
    xhave_ = refill(streams_.x.get(), xbuf_, true);
    xpos_ = 0;
    if (xhave_ == 0) {
      failed_ = true;
      return 0.0;
    }
  }
  return xbuf_[xpos_++];
}

double XYReader::next_y() {
  if (ypos_ == yhave_) {
    yhave_ = refill(streams_.y.get(), ybuf_, false);
    ypos_ = 0;
    if (yhave_ == 0) {
      failed_ = true;
      return 0.0;
    }
  }
  return ybuf_[ypos_++];
}

// ---- the dataset -------------------------------------------------------------

// Every XY dataset alive, for XY_MoveStorage: a document that replaces or
// closes its storage finds the datasets bound to it here, wherever they are
// (on a page, in a script variable only, in a clipboard copy).
// Never destroyed: datasets and documents may go during the program's exit.
namespace {
std::mutex& live_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::unordered_set<CXYDataSet*>& live() {
  static auto* s = new std::unordered_set<CXYDataSet*>;
  return *s;
}
}  // namespace

CXYDataSet::CXYDataSet() {
  std::lock_guard<std::mutex> lock(live_mutex());
  live().insert(this);
}

CXYDataSet::~CXYDataSet() {
  {
    std::lock_guard<std::mutex> lock(live_mutex());
    live().erase(this);
  }
  FreeMemory();
}

bool CXYDataSet::StreamsIn(stg::Storage* storage) const {
  XYStreams st;
  if (!st.open(storage, m_set, kModeRead)) return false;
  return m_ext.yItemId == 0 || st.open(storage, m_ext, kModeRead);
}

bool CXYDataSet::MoveToMemory() {
  if (!m_storage || m_set.yItemId == 0) return false;
  if (m_ext.yItemId != 0) return false;
  const int32_t n = m_set.n;
  if (n < 0) return false;
  double* nx = x_vector(0, n + 2);
  double* ny = x_vector(0, n + 2);
  bool ok = nx && ny;
  if (ok && n > 0) {
    // As stored: the scale values stay the dataset's and apply on reading.
    XYStreams st;
    ok = st.open(m_storage.get(), m_set, kModeRead) && st.seek(0) && st.read_next(m_set, n, nx + 1, ny + 1, false);
  }
  if (!ok) {
    x_free_vector(nx, 0, n + 2);
    x_free_vector(ny, 0, n + 2);
    return false;
  }
  FreeMemory();
  m_memX = nx;
  m_memY = ny;
  m_memCount = n;
  m_set.xItemId = m_set.yItemId = 0;
  m_storage.reset();
  xy_forget_drawn(m_set);
  return true;
}

namespace {
// Whether a set is still the one the check left: what drawing caches in it
// (the drawn range, the handles) is no change of the set; its streams,
// count, order, ranges, generated x and units are.
bool SameSet(const XYPOINTSET& a, const XYPOINTSET& b) {
  XYPOINTSET ca = a, cb = b;
  for (XYPOINTSET* s : {&ca, &cb}) {
    s->drawnStart = s->drawnEnd = 0;
    xy_forget_drawn(*s);
    s->drawnRight = 0;
    s->handleCount = 0;
    for (int i = 0; i < XY_MAX_HANDLES; ++i) {
      s->handleX[i] = s->handleY[i] = 0;
      s->handleIndex[i] = 0;
    }
  }
  uint8_t ia[XY_POINTSET_SIZE], ib[XY_POINTSET_SIZE];
  XY_EncodePointSet(&ca, ia);
  XY_EncodePointSet(&cb, ib);
  return std::memcmp(ia, ib, sizeof ia) == 0;
}

// The ranges (stored units) and x order of the first `s.n` points the
// set's streams hold, as a set written with those points has them; a value
// that is not finite stays out, as it does when points are added. False
// when the streams do not read.
bool RangesOfHeldPoints(stg::Storage* storage, XYPOINTSET& s) {
  s.xMin = s.xMax = s.yMin = s.yMax = 0;
  s.xIncreasing = s.xMonoton = 1;
  if (s.n <= 0) return true;
  XYStreams st;
  if (!st.open(storage, s, kModeRead) || !st.seek(0)) return false;
  bool xSeen = false, ySeen = false;
  double prevX = 0;
  double xb[kWriteBlock], yb[kWriteBlock];
  for (int32_t k = 0; k < s.n; k += kWriteBlock) {
    const int m = std::min(kWriteBlock, s.n - k);
    if (!st.read_next(s, m, xb, yb, false)) return false;
    for (int j = 0; j < m; ++j) {
      if (std::isfinite(yb[j])) {
        if (!ySeen) {
          s.yMin = s.yMax = yb[j];
          ySeen = true;
        }
        s.yMin = std::min(s.yMin, yb[j]);
        s.yMax = std::max(s.yMax, yb[j]);
      }
      if (!std::isfinite(xb[j])) continue;
      if (!xSeen) {
        s.xMin = s.xMax = xb[j];
        xSeen = true;
      } else {
        if (!(xb[j] > prevX)) s.xMonoton = 0;
        if (xb[j] < s.xMin) s.xMin = xb[j];
        if (xb[j] >= s.xMax) s.xMax = xb[j];
        else s.xIncreasing = 0;
      }
      prevX = xb[j];
    }
  }
  return true;
}
}  // namespace

const XYPOINTSET& CXYDataSet::StoredSet(const XYPOINTSET& live) const {
  const Lacking& l = m_lacking[&live == &m_set ? 0 : 1];
  return l.on && SameSet(live, l.emptied) ? l.record : live;
}

bool CXYDataSet::LacksStreams() const {
  return (m_lacking[0].on && SameSet(m_set, m_lacking[0].emptied)) ||
         (m_lacking[1].on && SameSet(m_ext, m_lacking[1].emptied));
}

int32_t XY_MoveStorage(stg::Storage* from, stg::Storage* to) {
  if (!from || from == to) return 0;
  std::lock_guard<std::mutex> lock(live_mutex());
  int32_t moved = 0;
  for (CXYDataSet* ds : live()) {
    if (ds->BoundStorage() != from) continue;
    // A set whose stream the file lacks follows the file: the new one
    // lacks it too (a save copies what there is), and its record goes on
    // naming it.
    if (to && (ds->StreamsIn(to) || ds->LacksStreams())) {
      ds->BindStorage(to);
      ++moved;
    } else if (ds->MoveToMemory()) {
      ++moved;
    }
  }
  return moved;
}

int32_t XY_StreamLengths(DATASETHANDLE h, stg::Storage* storage, std::map<std::string, uint64_t>* lengths) {
  CXYDataSet* ds = xy_resolve(h);
  if (!ds || !lengths) return 0;
  int32_t named = 0;
  auto name = [&](uint32_t id, int type, bool known, int32_t n) {
    const std::string stream = xy_stream_name(id);
    const uint64_t need =
        known ? uint64_t(XY_STREAM_HEADER) + uint64_t(std::max(n, 0)) * uint64_t(xy_element_size(type)) : 0;
    auto [it, added] = lengths->emplace(stream, need);
    // An unknown length (0) stays unknown: the stream is kept whole.
    if (!added && it->second != 0) it->second = need == 0 ? 0 : std::max(it->second, need);
    ++named;
  };
  for (const XYPOINTSET* s : {&ds->m_set, &ds->m_ext}) {
    if (s->yItemId == 0) continue;
    // A set kept as the file had it (its stream ends early or is missing)
    // keeps its streams whole: the file's bytes past the points it holds
    // are what the record still counts.
    const bool keptAsRead = &ds->StoredSet(*s) != s;
    // The element type is the y stream's header's, as reading takes it.
    XYStreams st;
    const bool known = !keptAsRead && storage && st.open(storage, *s, kModeRead);
    const int type = known ? st.type : DS_FLOAT64;
    st.release();
    if (s->xItemId) name(s->xItemId, type, known, s->n);
    name(s->yItemId, type, known, s->n);
  }
  return named;
}

int32_t XY_CheckStreams(DATASETHANDLE h, stg::Storage* storage, std::vector<XYStreamDamage>* found) {
  CXYDataSet* ds = xy_resolve(h);
  if (!ds || !storage || !found) return 0;
  int32_t count = 0;
  for (XYPOINTSET* s : {&ds->m_set, &ds->m_ext}) {
    if (s->yItemId == 0 || s->n <= 0) continue;
    // The y stream's header names the element type, as reading takes it.
    int type = DS_FLOAT64;
    {
      XYStreams st;
      if (st.open(storage, *s, kModeRead)) type = st.type;
    }
    XYStreamDamage d;
    d.points = s->n;
    int64_t held = s->n;
    for (const uint32_t id : {s->xItemId, s->yItemId}) {
      if (id == 0) continue;
      stg::StreamPtr stream;
      stg::StatStg st;
      const stg::Result r = storage->open_stream(xy_stream_name(id), kModeRead, &stream);
      if (r == stg::STG_E_FILENOTFOUND) {
        if (!d.missing) d.stream = xy_stream_name(id);
        d.missing = true;
        continue;
      }
      // A stream that does not open or stat is the storage's damage, which
      // the document names by its own check.
      if (!stg::succeeded(r) || !stg::succeeded(stream->stat(&st))) continue;
      const int64_t whole =
          st.size < uint64_t(XY_STREAM_HEADER) ? 0 : int64_t((st.size - XY_STREAM_HEADER) / uint64_t(xy_element_size(type)));
      if (whole < held) {
        held = whole;
        if (!d.missing) d.stream = xy_stream_name(id);
      }
    }
    if (!d.missing && held >= s->n) continue;
    d.held = d.missing ? 0 : int32_t(held);
    // The set holds what its streams hold: none when one is missing, the
    // points before the end of the shorter one when one ends early. The
    // record is kept as read for the saves (StoredSet), so that the file
    // goes on saying its damage and no save cuts a partner stream to the
    // points left.
    CXYDataSet::Lacking& lacking = ds->m_lacking[s == &ds->m_set ? 0 : 1];
    lacking.on = true;
    lacking.record = *s;
    s->n = d.held;
    s->drawnStart = 0;
    s->drawnEnd = d.held;
    s->handleCount = 0;
    xy_forget_drawn(*s);
    // What the status bar and the axes read of it are the ranges of the
    // points it holds, not the record's.
    if (d.missing || !RangesOfHeldPoints(storage, *s)) s->xMin = s->xMax = s->yMin = s->yMax = 0;
    lacking.emptied = *s;
    found->push_back(d);
    ++count;
  }
  return count;
}

void CXYDataSet::FreeMemory() {
  if (m_memX) x_free_vector(m_memX, 0, m_memCount + 2);
  if (m_memY) x_free_vector(m_memY, 0, m_memCount + 2);
  m_memX = m_memY = nullptr;
  m_memCount = 0;
}

XYPOINTSET* CXYDataSet::Select(int selector) {
  switch (selector) {
    case DS_SET_PRIMARY:
      return &m_set;
    case DS_SET_EXTERNAL:
      return m_ext.yItemId ? &m_ext : nullptr;
    case DS_SET_CURRENT:
      if (m_orgDataFlag == 1) return &m_set;
      if (m_orgDataFlag == 2) return m_ext.yItemId ? &m_ext : nullptr;
      return &Displayed();
    default:
      return nullptr;
  }
}

XYPOINTSET& CXYDataSet::Displayed() { return (m_useExt && m_ext.yItemId) ? m_ext : m_set; }

int CXYDataSet::SetDataInMemory(const double* x, const double* y, int32_t n, int32_t type) {
  if (n < 0 || !y) return 0;
  if (type != -1) m_type = type;
  double* nx = x_vector(0, n + 2);
  double* ny = x_vector(0, n + 2);
  if (!nx || !ny) {
    x_free_vector(nx, 0, n + 2);
    x_free_vector(ny, 0, n + 2);
    return 0;
  }
  FreeMemory();
  m_memX = nx;
  m_memY = ny;
  m_memCount = n;
  XYPOINTSET& s = m_set;
  s.n = n;
  s.xIncreasing = s.xMonoton = 1;
  xy_forget_drawn(s);
  if (x) {
    // An x that is not finite is a gap: it stays out of the x range and
    // out of the order, which the finite x alone decide (searches by
    // halving step over gaps).
    double lo = 0.0, hi = 0.0, prev = 0.0;
    bool seen = false;
    for (int i = 1; i <= n; ++i) {
      nx[i] = x[i];
      if (!std::isfinite(x[i])) continue;
      if (!seen) {
        lo = hi = x[i];
        seen = true;
      } else {
        if (!(x[i] > prev)) s.xMonoton = 0;
        if (x[i] < lo) lo = x[i];
        if (x[i] >= hi) hi = x[i];
        else s.xIncreasing = 0;
      }
      prev = x[i];
    }
    s.xMin = xy_to_stored(lo, s.xScale, s.xOffset);
    s.xMax = xy_to_stored(hi, s.xScale, s.xOffset);
  } else {
    s.xMin = s.xStart;
    s.xMax = s.xStart + double(n - 1) * s.xStep;
    for (int i = 1; i <= n; ++i) nx[i] = s.xStart + double(i - 1) * s.xStep;
  }
  // Values that are no numbers stay out of the y range.
  bool seen = false;
  double lo = 0.0, hi = 0.0;
  for (int i = 1; i <= n; ++i) {
    ny[i] = y[i];
    if (!std::isfinite(y[i])) continue;
    if (!seen) {
      lo = hi = y[i];
      seen = true;
    }
    if (y[i] < lo) lo = y[i];
    if (y[i] > hi) hi = y[i];
  }
  s.yMin = xy_to_stored(lo, s.yScale, s.yOffset);
  s.yMax = xy_to_stored(hi, s.yScale, s.yOffset);
  return 1;
}

int CXYDataSet::SetDataInStorage(const double* x, const double* y, int32_t n, stg::Storage* storage,
                                 uint32_t xid, uint32_t yid, int32_t type, int32_t selector, bool stored) {
  if (!storage || yid == 0 || n < 0 || (selector != 0 && selector != 1)) return 0;
  xy_forget_drawn(m_set);
  xy_forget_drawn(m_ext);
  XYPOINTSET& s = selector == 1 ? m_ext : m_set;
  s.xItemId = xid;
  s.yItemId = yid;
  BindStorage(storage);
  if (type != -1) m_type = type;
  m_type = normal_type(m_type);
  s.drawnStart = 0;
  s.drawnEnd = n;
  s.n = 0;
  s.handleCount = 0;
  s.xMin = s.yMin = DBL_MAX;
  s.xMax = s.yMax = DBL_MIN;
  auto fail = [&](bool created_x, bool created_y) {
    // Streams made for this call go again: nothing half-written stays.
    if (created_x) storage->destroy_element(xy_stream_name(xid));
    if (created_y) storage->destroy_element(xy_stream_name(yid));
    s.xItemId = s.yItemId = 0;
    return 0;
  };
  if (xid != 0 && !create_stream(storage, xid, m_type)) return fail(false, false);
  if (!create_stream(storage, yid, m_type)) return fail(xid != 0, false);
  if (!AddData(x, y, n, selector, stored)) return fail(xid != 0, true);
  if (selector == 0) FreeMemory();
  if (s.xMin == DBL_MAX) s.xMin = 0;
  if (s.yMin == DBL_MAX) s.yMin = 0;
  if (s.xMax == DBL_MIN) s.xMax = 0;
  if (s.yMax == DBL_MIN) s.yMax = 0;
  return 1;
}

int CXYDataSet::AddData(const double* x, const double* y, int32_t n, int32_t selector, bool stored) {
  XYPOINTSET* sp = Select(selector);
  if (!sp || sp->yItemId == 0 || (!x && sp->xItemId != 0) || n < 0 || (n > 0 && !y)) return 0;
  XYPOINTSET& s = *sp;
  if (n > INT32_MAX - s.n) return 0;
  if (n == 0) return 1;
  XYStreams st;
  if (!st.open(m_storage.get(), s, kModeWrite)) return 0;
  m_type = st.type;
  if (!st.seek(s.n)) return 0;
  const XYPOINTSET before = s;
  const int32_t nTotal = s.n + n;
  bool xSeen = s.n > 0, ySeen = s.n > 0;
  double prevX = s.xMax;
  if (x) m_config.xValuesFlag = 1;
  double xb[kWriteBlock], yb[kWriteBlock];
  std::vector<uint8_t> bytes;
  for (int32_t k = 0; k < n; k += kWriteBlock) {
    const int m = std::min(kWriteBlock, n - k);
    for (int j = 0; j < m; ++j) {
      const double yv = y[1 + k + j];
      // Values that are no numbers or infinite are kept as they are, as
      // datasets in memory keep them; only they stay out of the y range.
      double ys = stored ? yv : xy_to_stored(yv, s.yScale, s.yOffset);
      if (st.type == DS_FLOAT32) ys = double(float(ys));
      if (std::isfinite(ys)) {
        // Extremes of what is stored: float32 streams hold rounded values.
        if (!ySeen) {
          s.yMin = s.yMax = ys;
          ySeen = true;
        }
        if (ys < s.yMin) s.yMin = ys;
        if (ys > s.yMax) s.yMax = ys;
      }
      yb[j] = ys;
      if (!x) continue;
      double xs = stored ? x[1 + k + j] : xy_to_stored(x[1 + k + j], s.xScale, s.xOffset);
      if (st.type == DS_FLOAT32) xs = double(float(xs));
      xb[j] = xs;
      // A gap, kept as it is: out of the x range and out of the order.
      if (!std::isfinite(xs)) continue;
      if (!xSeen) {
        s.xMin = s.xMax = xs;
        s.xIncreasing = s.xMonoton = 1;
        xSeen = true;
      } else {
        // The first new point of a set that had points is compared with the
        // last one before it (its x maximum while x never decreased).
        if (!(xs > prevX)) s.xMonoton = 0;
        if (xs < s.xMin) s.xMin = xs;
        if (xs >= s.xMax) s.xMax = xs;
        else s.xIncreasing = 0;
      }
      prevX = xs;
    }
    bool ok = true;
    if (st.x) {
      encode_values(xb, m, st.type, &bytes);
      ok = write_all(*st.x, bytes.data(), uint32_t(bytes.size()));
    }
    if (ok) {
      encode_values(yb, m, st.type, &bytes);
      ok = write_all(*st.y, bytes.data(), uint32_t(bytes.size()));
    }
    if (!ok) {
      s = before;
      return 0;
    }
  }
  if (!x) {
    s.xIncreasing = s.xMonoton = 1;
    s.xMin = s.xStart;
    s.xMax = s.xStart + double(nTotal - 1) * s.xStep;
  }
  s.n = nTotal;
  xy_forget_drawn(s);
  return 1;
}

int CXYDataSet::GetData(double* x, double* y, int32_t first, int32_t count, int32_t selector) {
  XYPOINTSET* s = Select(selector);
  if (!s) return 0;
  const bool inMemory = m_set.yItemId == 0;
  // In memory only what the arrays hold can be read.
  const int32_t n = inMemory ? (m_memY ? std::min(m_set.n, m_memCount) : 0) : s->n;
  if (first == 0 && count == 0) {
    first = 1;
    count = n;
  }
  if (first < 1 || count < 0 || int64_t(first) - 1 + count > n) return 0;
  if (count == 0) return 1;
  if (!x || !y) return 0;
  if (inMemory) {
    if (!m_memX || !m_memY) return 0;
    for (int k = 1; k <= count; ++k) {
      x[k] = xy_to_shown(m_memX[first + k - 1], m_set.xScale, m_set.xOffset);
      y[k] = xy_to_shown(m_memY[first + k - 1], m_set.yScale, m_set.yOffset);
    }
    return 1;
  }
  // Small reads (a data cursor's point or two) come from the kept pieces of
  // the streams, into buffers of their own: a failed read writes nothing.
  constexpr int kSmall = 64;
  double sx[kSmall], sy[kSmall];
  std::vector<double> xv, yv;
  double *px = sx, *py = sy;
  if (count > kSmall) {
    try {
      xv.resize(size_t(count));
      yv.resize(size_t(count));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    px = xv.data();
    py = yv.data();
  }
  if (!xy_read_stored(m_storage.get(), *s, first - 1, count, px, py)) return 0;
  for (int k = 0; k < count; ++k) {
    x[k + 1] = xy_to_shown(px[k], s->xScale, s->xOffset);
    y[k + 1] = xy_to_shown(py[k], s->yScale, s->yOffset);
  }
  return 1;
}

int CXYDataSet::MemToStorage(stg::Storage* storage, uint32_t xid, uint32_t yid) {
  if (m_storage) return 1;
  const XYPOINTSET before = m_set;
  const int32_t type = m_type;
  // A set without x stream keeps generated x: its x values are not appended.
  const double* xs = xid != 0 ? m_memX : nullptr;
  if (!m_memY && m_set.n > 0) return 0;
  static const double none[1] = {0.0};
  // The arrays hold stored values (reads apply the scale values to them):
  // they go into the streams as they are, not scaled back a second time.
  if (SetDataInStorage(xs, m_memY ? m_memY : none, m_set.n, storage, xid, yid, -1, 0, true)) return 1;
  m_set = before;
  m_type = type;
  m_storage.reset();
  return 0;
}

void CXYDataSet::SetNewStorage(stg::Storage* storage) {
  if (m_set.yItemId == 0) return;
  BindStorage(storage);
  m_type = DS_FLOAT64;
  XYStreams st;
  if (st.open(storage, m_set, kModeRead)) m_type = st.type;
}

int CXYDataSet::SetNewItemID(uint32_t xid, uint32_t yid, int32_t ext) {
  if (xid == 0xFFFFFFFFu && yid == 0xFFFFFFFFu) return 1;
  if (ext) {
    m_ext.xItemId = xid;
    m_ext.yItemId = yid;
    return 1;
  }
  if (m_set.xItemId != 0) m_set.xItemId = xid;
  m_set.yItemId = yid;
  return 1;
}

int CXYDataSet::RemoveStream() {
  if (m_set.yItemId == 0) return 0;
  if (m_storage) {
    if (m_set.xItemId) m_storage->destroy_element(xy_stream_name(m_set.xItemId));
    m_storage->destroy_element(xy_stream_name(m_set.yItemId));
    if (m_ext.yItemId) {
      if (m_ext.xItemId) m_storage->destroy_element(xy_stream_name(m_ext.xItemId));
      m_storage->destroy_element(xy_stream_name(m_ext.yItemId));
    }
  }
  m_set.xItemId = m_set.yItemId = m_ext.xItemId = m_ext.yItemId = 0;
  // The points went with their streams.
  m_set.n = m_ext.n = 0;
  xy_forget_drawn(m_set);
  xy_forget_drawn(m_ext);
  m_storage.reset();
  return 1;
}

int CXYDataSet::GetStreamNames(char16_t* xname, char16_t* yname, int32_t which) {
  const XYPOINTSET& s = which == 0 ? m_set : m_ext;
  auto put = [](char16_t* out, uint32_t id) {
    if (!out) return;
    std::string name = id ? xy_stream_name(id) : std::string();
    size_t i = 0;
    for (; i < name.size() && i < 15; ++i) out[i] = char16_t(name[i]);
    out[i] = 0;
  };
  if (which != 0 && m_ext.yItemId == 0) {
    put(xname, 0);
    put(yname, 0);
    return 0;
  }
  put(xname, s.xItemId);
  put(yname, s.yItemId);
  return 1;
}

int CXYDataSet::SetMinDelta(double xstart, double xstep, int32_t selector) {
  if (!(xstep > 0) || !std::isfinite(xstart) || !std::isfinite(xstep)) return 0;
  if (m_set.yItemId == 0) {
    // Points still in memory (a dataset in no document yet): generated x
    // are made again from the new start and step; x values of their own
    // keep them, as the streams do.
    if (m_config.xValuesFlag || (selector != DS_SET_CURRENT && selector != DS_SET_PRIMARY)) return 0;
    m_set.xStart = xstart;
    m_set.xStep = xstep;
    m_config.xStart = xstart;
    m_config.xStep = xstep;
    m_set.xMin = xstart;
    m_set.xMax = xstart + double(m_set.n - 1) * xstep;
    if (m_memX)
      for (int32_t i = 1; i <= m_memCount; ++i) m_memX[i] = xstart + double(i - 1) * xstep;
    xy_forget_drawn(m_set);
    return 1;
  }
  XYPOINTSET* s = selector == -1 ? &Displayed() : Select(selector);
  if (!s || s->xItemId != 0) return 0;
  s->xStart = xstart;
  s->xStep = xstep;
  m_config.xStart = xstart;
  m_config.xStep = xstep;
  s->xMin = xstart;
  s->xMax = xstart + double(s->n - 1) * xstep;
  xy_forget_drawn(m_set);
  xy_forget_drawn(m_ext);
  return 1;
}

int CXYDataSet::GetMinDelta(double* xstart, double* xstep, int32_t selector) {
  XYPOINTSET* s = selector == -1 ? &Displayed() : Select(selector);
  if (!s || s->xItemId != 0) return 0;
  if (xstart) *xstart = s->xStart;
  if (xstep) *xstep = s->xStep;
  return 1;
}

int CXYDataSet::SetScaleValues(double xs, double xo, double ys, double yo) {
  if (xs == 0 || ys == 0) return 0;
  m_set.xScale = xs;
  m_set.xOffset = xo;
  m_set.yScale = ys;
  m_set.yOffset = yo;
  m_set.drawnLeft = DBL_MAX;
  m_set.drawnRight = DBL_MIN;
  return 1;
}

int CXYDataSet::GetXRange(double* min, double* max, int selector) {
  XYPOINTSET* s = Select(selector);
  if (m_config.displayFlags & XY_TWO_POINT_HLINE) {
    if (!s) return 0;
    if (s->n == 2) {
      *min = *max = s == &m_set ? xy_to_shown(s->xMin, s->xScale, s->xOffset) : s->xMin;
      return 0;
    }
  }
  if (!s) {
    *min = *max = 0;
    return 1;
  }
  const bool primary = s == &m_set;
  *min = primary ? xy_to_shown(s->xMin, s->xScale, s->xOffset) : s->xMin;
  *max = primary ? xy_to_shown(s->xMax, s->xScale, s->xOffset) : s->xMax;
  return 1;
}

int CXYDataSet::GetYRange(double* min, double* max, int selector) {
  XYPOINTSET* s = Select(selector);
  if (m_config.displayFlags & XY_TWO_POINT_VLINE) {
    if (!s) return 0;
    if (s->n == 2) {
      *min = *max = s == &m_set ? xy_to_shown(s->yMin, s->yScale, s->yOffset) : s->yMin;
      return 0;
    }
  }
  if (!s) {
    *min = *max = 0;
    return 1;
  }
  const bool primary = s == &m_set;
  *min = primary ? xy_to_shown(s->yMin, s->yScale, s->yOffset) : s->yMin;
  *max = primary ? xy_to_shown(s->yMax, s->yScale, s->yOffset) : s->yMax;
  return 1;
}

void CXYDataSet::CheckXOrder() {
  m_set.xMonoton = 0;
  if (!m_storage || m_set.yItemId == 0) return;
  XYReader r(m_storage.get(), m_set);
  if (!r.ok()) return;
  m_type = r.type();
  m_set.xMonoton = 1;
  if (m_set.xItemId == 0) return;
  // Over the finite x: a gap has no place in the order.
  double prev = 0;
  bool seen = false;
  for (int32_t i = 0; i < m_set.n; ++i) {
    const double v = r.next_x();
    if (r.failed() || (std::isfinite(v) && seen && !(v > prev))) {
      m_set.xMonoton = 0;
      return;
    }
    if (!std::isfinite(v)) continue;
    prev = v;
    seen = true;
  }
}
