// The dataset library's frame: the base class, handles of type 6, the last
// error and the framing of stored datasets in memory blocks.
#include <atomic>
#include <cstring>
#include <new>

#include "fc/fc_file.h"
#include "gdi/gdi.h"
#include "lm_data/lmdata.h"
#include "xlib/x_mem.h"

namespace {
// One counter serves all watched datasets. Relaxed order is enough because the number publishes no
// other data.
std::atomic<uint64_t> g_changes{0};
}  // namespace

CDataSet::~CDataSet() = default;
void CDataSet::Changing() {
  if (m_watched) g_changes.fetch_add(1, std::memory_order_relaxed);
}
uint64_t DS_ChangeCount(void) { return g_changes.load(std::memory_order_relaxed); }
void DS_Watch(DATASETHANDLE h) {
  if (CDataSet* ds = DS_Resolve(h)) ds->Watch();
}
void CDataSet::Serialize(fc::CArchive&) {}
int CDataSet::Plot3D(HANDL, void*, double, double, int32_t, int32_t) { return 1; }
int CDataSet::Reserved() { return 0; }
// The base class reports no z range and leaves both outputs untouched.
int CDataSet::GetZRange(double*, double*, int) { return 0; }

void DS_SetLastError(uint32_t code) { gdi_set_last_error(code); }
uint32_t DS_GetLastError(void) { return gdi_get_last_error(); }

CDataSet* DS_Resolve(DATASETHANDLE h) {
  // The cast relies on DS_Attach storing a CDataSet pointer, not a pointer to the derived class.
  auto* ds = static_cast<CDataSet*>(handl_get(h, HANDL_DATASET));
  if (!ds) DS_SetLastError(DS_ERR_BAD_ARG);
  return ds;
}

DATASETHANDLE DS_Attach(std::unique_ptr<CDataSet> object) {
  if (!object) return 0;
  DATASETHANDLE h = handl_alloc(HANDL_DATASET);
  if (h == 0) {
    DS_SetLastError(DS_ERR_NO_MEMORY);
    return 0;
  }
  // If attaching fails, the empty handle is freed and the unique_ptr still destroys the object.
  // Ownership passes to the handle only at release().
  if (!handl_attach(h, HANDL_DATASET, object.get())) {
    handl_free(h, HANDL_DATASET);
    return 0;
  }
  object.release();
  return h;
}

void DS_Destroy(DATASETHANDLE h) {
  auto* ds = static_cast<CDataSet*>(handl_get(h, HANDL_DATASET));
  // Counted before the delete, while the watched flag can still be read.
  if (ds) ds->Changing();
  delete ds;
  handl_free(h, HANDL_DATASET);
}

int32_t DS_StoreBlock(DS_ArchiveFn store, void* context, void** block, uint32_t* size) {
  *block = nullptr;
  if (size) *size = 0;
  fc::CMemFile file;
  {
    fc::CArchive ar(&file, fc::CArchive::store, 4096);
    store(ar, context);
    // Closing flushes the archive's buffer into the file, so the bytes are complete before they
    // are read.
    ar.Close();
  }
  const std::vector<uint8_t>& bytes = file.Data();
  if (bytes.empty()) return 0;
  // The size is also returned as int32_t, so a larger block could not be reported.
  if (bytes.size() > 0x7FFFFFFF) fc::AfxThrowArchiveException(fc::CArchiveException::genericException);
  void* out = x_malloc(bytes.size());
  if (!out) fc::AfxThrowArchiveException(fc::CArchiveException::genericException);
  std::memcpy(out, bytes.data(), bytes.size());
  *block = out;
  if (size) *size = uint32_t(bytes.size());
  return int32_t(bytes.size());
}

void DS_LoadBlock(DS_ArchiveFn load, void* context, const void* block, uint32_t size) {
  // A null block is read as an empty one, whatever size says.
  fc::CMemFile file(block, block ? size : 0);
  fc::CArchive ar(&file, fc::CArchive::load, 4096);
  load(ar, context);
}
