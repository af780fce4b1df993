// The storage record of an XY dataset: record 311 after the configuration,
// and the older records 310, 304, 270, 264 and 4 that documents of earlier
// versions hold.
#include <cstring>

#include "records/records.h"
#include "xlib/x_vector.h"
#include "xy_dataset.h"

using fc::CArchive;
using fc::CArchiveException;

namespace {

enum : uint16_t {
  REC_XY_MEMORY = 4,  // points in the record itself
  REC_XY_264 = 264,
  REC_XY_270 = 270,
  REC_XY_304 = 304,
  REC_XY_310 = 310,
  REC_XY = 311
};
constexpr uint32_t kRec311Size = 8 + 2 * XY_POINTSET_SIZE;
constexpr int kOldImage = 496;  // the 310 image ends after x start

[[noreturn]] void bad_schema() { fc::AfxThrowArchiveException(CArchiveException::badSchema); }

int32_t read_i32(CArchive& ar) {
  int32_t v;
  ar >> v;
  return v;
}
double read_d(CArchive& ar) {
  double v;
  ar >> v;
  return v;
}
double read136(CArchive& ar) {
  double v;
  NewSerializeRec136(ar, &v);
  return v;
}

// A loaded point set must not promise what its slots cannot hold.
void check_set(const XYPOINTSET& s) {
  if (s.n < 0 || s.handleCount < 0 || s.handleCount > XY_MAX_HANDLES || s.drawnStart < 0 ||
      s.drawnStart > s.n || s.drawnEnd < 0 || s.drawnEnd > s.n)
    bad_schema();
}

void read_image(CArchive& ar, int len, XYPOINTSET* s) {
  uint8_t img[XY_POINTSET_SIZE];
  ar.ReadExact(img, size_t(len));
  XY_DecodePointSet(img, len, s);
}

// The drawn range and handles of records 264, 270 and 304.
void read_handles(CArchive& ar, XYPOINTSET* s, bool doubles136) {
  s->drawnStart = read_i32(ar);
  s->drawnEnd = read_i32(ar);
  s->drawnLeft = doubles136 ? read136(ar) : read_d(ar);
  s->drawnRight = doubles136 ? read136(ar) : read_d(ar);
  const int32_t c = read_i32(ar);
  if (c < 0 || c > XY_MAX_HANDLES) bad_schema();
  s->handleCount = c;
  for (int i = 0; i < c; ++i) s->handleX[i] = read_d(ar);
  for (int i = 0; i < c; ++i) s->handleY[i] = read_d(ar);
  for (int i = 0; i < c; ++i) s->handleIndex[i] = read_i32(ar);
  s->xItemId = uint32_t(read_i32(ar));
  s->yItemId = uint32_t(read_i32(ar));
  s->n = read_i32(ar);
  s->xIncreasing = read_i32(ar);
}

void read_extremes136(CArchive& ar, XYPOINTSET* s) {
  s->xMin = read136(ar);
  s->xMax = read136(ar);
  s->yMin = read136(ar);
  s->yMax = read136(ar);
}

void clear_external(XYPOINTSET* s) {
  XYPOINTSET z;
  std::memset(static_cast<void*>(&z), 0, sizeof z);
  z.xScale = z.yScale = 1.0;
  *s = z;
}

void unit_scale(XYPOINTSET* s) {
  s->xScale = s->yScale = 1.0;
  s->xOffset = s->yOffset = 0.0;
}

}  // namespace

void CXYDataSet::NewSerialize(CArchive& ar, stg::Storage* storage) {
  if (ar.IsStoring()) {
    NewSerialize_XYCONFIG2(ar, &m_config);
    WriteRecordHeader(ar, REC_XY, kRec311Size);
    ar << m_useExt << m_markerOrg;
    uint8_t img[XY_POINTSET_SIZE];
    XY_EncodePointSet(&StoredSet(m_set), img);
    ar.Write(img, sizeof img);
    // An empty external set is read back cleared (below), whatever its
    // drawn range and generated x said: it is written so, and a record read
    // and written again keeps its bytes. Its fields describe no points. The
    // record of a set that lacks its stream is kept as it was read.
    XYPOINTSET ext = StoredSet(m_ext);
    if (ext.n == 0) clear_external(&ext);
    XY_EncodePointSet(&ext, img);
    ar.Write(img, sizeof img);
    return;
  }
  if (storage) BindStorage(storage);
  m_lacking[0] = m_lacking[1] = Lacking{};
  NewSerialize_XYCONFIG2(ar, &m_config);
  m_set.xStart = m_config.xStart;
  m_set.xStep = m_config.xStep;
  uint16_t tag;
  uint32_t size;
  ReadRecordHeader(ar, &tag, &size);
  switch (tag) {
    case REC_XY:
      ar >> m_useExt >> m_markerOrg;
      read_image(ar, XY_POINTSET_SIZE, &m_set);
      read_image(ar, XY_POINTSET_SIZE, &m_ext);
      check_set(m_set);
      if (m_ext.n == 0) clear_external(&m_ext);
      check_set(m_ext);
      return;
    case REC_XY_310:
      ar >> m_useExt >> m_markerOrg;
      read_image(ar, kOldImage, &m_set);
      read_image(ar, kOldImage, &m_ext);
      for (XYPOINTSET* s : {&m_set, &m_ext}) {
        s->drawnLeft = 0.0;
        unit_scale(s);
        check_set(*s);
      }
      break;
    case REC_XY_304:
    case REC_XY_270: {
      read_handles(ar, &m_set, false);
      check_set(m_set);
      if (tag == REC_XY_304) {
        m_ext.xItemId = uint32_t(read_i32(ar));
        m_ext.yItemId = uint32_t(read_i32(ar));
        m_useExt = read_i32(ar);
        m_markerOrg = read_i32(ar);
        for (XYPOINTSET* s : {&m_set, &m_ext}) {
          s->drawnEnd = read_i32(ar);
          s->n = read_i32(ar);
          s->xIncreasing = read_i32(ar);
          s->drawnLeft = read_d(ar);
          s->drawnRight = read_d(ar);
          s->xMin = read_d(ar);
          s->xMax = read_d(ar);
          s->yMin = read_d(ar);
          s->yMax = read_d(ar);
          check_set(*s);
        }
      } else {
        m_ext.xItemId = m_ext.yItemId = 0;
        m_useExt = 0;
      }
      read_extremes136(ar, &m_set);
      break;
    }
    case REC_XY_264:
      read_handles(ar, &m_set, true);
      check_set(m_set);
      break;
    case REC_XY_MEMORY: {
      const int32_t n = read_i32(ar);
      read_i32(ar);
      // The values lie in the record: a count they cannot fill is damage.
      const uint64_t perPoint = m_config.xValuesFlag ? 16 : 8;
      if (n < 0 || size < 8 || uint64_t(n) > (size - 8) / perPoint) bad_schema();
      double* nx = x_vector(0, n + 2);
      double* ny = x_vector(0, n + 2);
      if (!nx || !ny) {
        x_free_vector(nx, 0, n + 2);
        x_free_vector(ny, 0, n + 2);
        fc::AfxThrowArchiveException(CArchiveException::genericException);
      }
      FreeMemory();
      m_memX = nx;
      m_memY = ny;
      m_memCount = n;
      m_set.n = n;
      if (m_config.xValuesFlag) {
        for (int i = 1; i <= n; ++i) ar >> nx[i];
      } else {
        for (int i = 1; i <= n; ++i) nx[i] = m_config.xStart + double(i - 1) * m_config.xStep;
      }
      for (int i = 1; i <= n; ++i) ar >> ny[i];
      read_extremes136(ar, &m_set);
      return;
    }
    default:
      bad_schema();
  }
  CheckXOrder();
}
