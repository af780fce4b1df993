// Snapshots of an XY dataset for the main program's undo: the configuration
// with the scale values (5), a deep copy of the whole dataset (101) and the
// curve pen (102). Blocks live in memory only; their layout is ours.
#include <cstring>
#include <type_traits>

#include "xlib/x_mem.h"
#include "xlib/x_vector.h"
#include "xy_dataset.h"

namespace {

static_assert(std::is_trivially_copyable_v<XYCONFIG2>);

// Code 101: ids (4 x 4), flags and counts (6 x 4), storage pointer, the two
// point-set images, the configuration, then the in-memory arrays (count + 3
// doubles each) when the dataset has them.
struct Head101 {
  uint32_t ids[4];
  int32_t useExt, orgDataFlag, markerOrg, memCount, type, hasMemory;
  // Whether the dataset was bound to a storage. The storage itself is not
  // kept: the document's storage may have been replaced since (save as, a
  // move into a temporary file), and the dataset follows it.
  int32_t bound;
  uint8_t set[XY_POINTSET_SIZE];
  uint8_t ext[XY_POINTSET_SIZE];
  XYCONFIG2 config;
};
static_assert(std::is_trivially_copyable_v<Head101>);

}  // namespace

int32_t CXYDataSet::GetState(int32_t code, void** block) {
  *block = nullptr;
  size_t size = 0;
  uint8_t* p = nullptr;
  switch (code) {
    case 5: {
      size = sizeof(XYCONFIG2) + 4 * sizeof(double);
      if (!(p = static_cast<uint8_t*>(x_malloc(size)))) return -1;
      const double scales[4] = {m_set.xScale, m_set.xOffset, m_set.yScale, m_set.yOffset};
      std::memcpy(p, &m_config, sizeof m_config);
      std::memcpy(p + sizeof m_config, scales, sizeof scales);
      break;
    }
    case 101: {
      const bool mem = m_memX && m_memY;
      const size_t arr = mem ? size_t(m_memCount + 3) * sizeof(double) : 0;
      size = sizeof(Head101) + 2 * arr;
      if (size > INT32_MAX || !(p = static_cast<uint8_t*>(x_malloc(size)))) return -1;
      Head101 h;
      std::memset(static_cast<void*>(&h), 0, sizeof h);
      h.ids[0] = m_set.xItemId;
      h.ids[1] = m_set.yItemId;
      h.ids[2] = m_ext.xItemId;
      h.ids[3] = m_ext.yItemId;
      h.useExt = m_useExt;
      h.orgDataFlag = m_orgDataFlag;
      h.markerOrg = m_markerOrg;
      h.memCount = m_memCount;
      h.type = m_type;
      h.hasMemory = mem;
      h.bound = m_storage != nullptr;
      XY_EncodePointSet(&m_set, h.set);
      XY_EncodePointSet(&m_ext, h.ext);
      h.config = m_config;
      std::memcpy(p, &h, sizeof h);
      if (mem) {
        std::memcpy(p + sizeof h, m_memX, arr);
        std::memcpy(p + sizeof h + arr, m_memY, arr);
      }
      break;
    }
    case 102: {
      size = 12;
      if (!(p = static_cast<uint8_t*>(x_malloc(size)))) return -1;
      const int32_t v[3] = {int32_t(m_config.curveLine.color), m_config.curveLine.style,
                            m_config.curveLine.width};
      std::memcpy(p, v, sizeof v);
      break;
    }
    default:
      return -1;
  }
  *block = p;
  return int32_t(size);
}

int CXYDataSet::SetState(int32_t code, const void* block) {
  if (!block) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  switch (code) {
    case 5: {
      double scales[4];
      std::memcpy(&m_config, p, sizeof m_config);
      std::memcpy(scales, p + sizeof m_config, sizeof scales);
      m_set.xScale = scales[0];
      m_set.xOffset = scales[1];
      m_set.yScale = scales[2];
      m_set.yOffset = scales[3];
      xy_forget_drawn(m_set);
      return 1;
    }
    case 101: {
      Head101 h;
      std::memcpy(&h, p, sizeof h);
      // The arrays come back as copies of the snapshot's own, never as the
      // arrays the dataset had then (they may be gone).
      double *nx = nullptr, *ny = nullptr;
      if (h.hasMemory) {
        const size_t arr = size_t(h.memCount + 3) * sizeof(double);
        nx = x_vector(0, h.memCount + 2);
        ny = x_vector(0, h.memCount + 2);
        if (!nx || !ny) {
          x_free_vector(nx, 0, h.memCount + 2);
          x_free_vector(ny, 0, h.memCount + 2);
          return 0;
        }
        std::memcpy(nx, p + sizeof h, arr);
        std::memcpy(ny, p + sizeof h + arr, arr);
      }
      FreeMemory();
      m_memX = nx;
      m_memY = ny;
      m_memCount = h.hasMemory ? h.memCount : 0;
      XY_DecodePointSet(h.set, XY_POINTSET_SIZE, &m_set);
      XY_DecodePointSet(h.ext, XY_POINTSET_SIZE, &m_ext);
      m_set.xItemId = h.ids[0];
      m_set.yItemId = h.ids[1];
      m_ext.xItemId = h.ids[2];
      m_ext.yItemId = h.ids[3];
      m_useExt = h.useExt;
      m_orgDataFlag = h.orgDataFlag;
      m_markerOrg = h.markerOrg;
      m_type = h.type;
      // The streams named by the snapshot live in the storage the dataset is
      // bound to now (the document's, which took every stream along when it
      // was replaced); a snapshot of points in memory lets it go.
      if (!h.bound) m_storage.reset();
      m_config = h.config;
      return 1;
    }
    case 102: {
      int32_t v[3];
      std::memcpy(v, p, sizeof v);
      m_config.curveLine.color = uint32_t(v[0]);
      m_config.curveLine.style = v[1];
      m_config.curveLine.width = v[2];
      return 1;
    }
    default:
      return 0;
  }
}
