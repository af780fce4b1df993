// The exports of the XY family: each resolves its handle and forwards to the
// dataset; a handle that names no XY dataset gives the failure value with
// last error DS_ERR_BAD_ARG.
#include <new>

#include "xlib/x_mem.h"
#include "xy_dataset.h"

// The dynamic_cast lets a valid handle to another kind of dataset fail in the same way as an
// unknown handle.
CXYDataSet* xy_resolve(DATASETHANDLE h) {
  auto* ds = dynamic_cast<CXYDataSet*>(static_cast<CDataSet*>(handl_get(h, HANDL_DATASET)));
  if (!ds) DS_SetLastError(DS_ERR_BAD_ARG);
  return ds;
}

namespace {

// A new dataset filled by `fill`; 0 with DS_ERR_NO_MEMORY when none can be
// allocated, 0 without a last error when filling fails.
template <typename Fill>
DATASETHANDLE create(Fill fill) {
  std::unique_ptr<CXYDataSet> ds(new (std::nothrow) CXYDataSet);
  if (!ds) {
    DS_SetLastError(DS_ERR_NO_MEMORY);
    return 0;
  }
  // When filling fails, the unique_ptr destroys the half-made dataset. DS_Attach takes ownership
  // only of a filled one.
  if (!fill(*ds)) return 0;
  return DS_Attach(std::move(ds));
}

// The dataset of a call that may change it (counted when watched), and of
// one that only reads it.
#define XY_OR(h, fail)            \
  CXYDataSet* ds = xy_resolve(h); \
  if (!ds) return fail;           \
  ds->Changing()
// Both macros declare ds in the calling function, so a function can use just one of them, once.
// Void functions pass an empty fail value, which leaves a plain return. XY_OR counts the change
// before the work is done, so a call that then fails has been counted too.
#define XY_READ(h, fail)          \
  CXYDataSet* ds = xy_resolve(h); \
  if (!ds) return fail

}  // namespace

DATASETHANDLE XY_Create(const double* x, const double* y, int32_t n, int32_t type) {
  return create([&](CXYDataSet& ds) {
    // Item ids of 0 mark the data as held in memory; the link queries below test for this.
    ds.m_set.xItemId = ds.m_set.yItemId = 0;
    return ds.SetDataInMemory(x, y, n, type);
  });
}

DATASETHANDLE XY_CreateLink(const double* x, const double* y, int32_t n, stg::Storage* storage,
                            uint32_t xid, uint32_t yid, int32_t type, int32_t selector) {
  return create([&](CXYDataSet& ds) {
    return ds.SetDataInStorage(x, y, n, storage, xid, yid, type, selector);
  });
}

void XY_Destroy(DATASETHANDLE h, int32_t) {
  if (CXYDataSet* ds = dynamic_cast<CXYDataSet*>(static_cast<CDataSet*>(handl_get(h, HANDL_DATASET))))
    ds->m_unusedWord = 1;
  DS_Destroy(h);
}

int XY_SetNewData(DATASETHANDLE h, const double* x, const double* y, int32_t n, stg::Storage* storage,
                  uint32_t xid, uint32_t yid, int32_t type, int32_t selector) {
  XY_OR(h, 0);
  // Linking needs both a storage and a y item id. With a storage but yid = 0, the values go to
  // memory and xid and selector are not used.
  if (storage && yid != 0) return ds->SetDataInStorage(x, y, n, storage, xid, yid, type, selector);
  return ds->SetDataInMemory(x, y, n, type);
}

int XY_AddData(DATASETHANDLE h, const double* x, const double* y, int32_t n, int32_t selector) {
  XY_OR(h, 0);
  return ds->AddData(x, y, n, selector);
}

int XY_GetData(DATASETHANDLE h, double* x, double* y, int32_t first, int32_t count, int32_t selector) {
  XY_READ(h, 0);
  return ds->GetData(x, y, first, count, selector);
}

int32_t XY_GetNPoints(DATASETHANDLE h, int32_t* n, int32_t selector) {
  // Cleared before the handle is resolved, so the caller reads 0 points on a bad handle as well as
  // for a selector that yields no set.
  if (n) *n = 0;
  XY_READ(h, 0);
  XYPOINTSET* s = ds->Select(selector);
  const int32_t v = s ? s->n : 0;
  if (n) *n = v;
  return v;
}

int XY_MemToStorage(DATASETHANDLE h, stg::Storage* storage, uint32_t xid, uint32_t yid) {
  XY_OR(h, 0);
  return ds->MemToStorage(storage, xid, yid);
}

void XY_SetNewStorage(DATASETHANDLE h, stg::Storage* storage) {
  XY_OR(h, );
  ds->SetNewStorage(storage);
}

int XY_StorageToMem(DATASETHANDLE h) {
  XY_READ(h, 0);
  // Data already in memory needs no move and counts as success.
  if (ds->m_set.yItemId == 0) return 1;
  return ds->MoveToMemory() ? 1 : 0;
}

int XY_SetNewItemID(DATASETHANDLE h, uint32_t xid, uint32_t yid, int32_t ext) {
  XY_OR(h, 0);
  return ds->SetNewItemID(xid, yid, ext);
}

int XY_RemoveStream(DATASETHANDLE h) {
  XY_OR(h, 0);
  return ds->RemoveStream();
}

int XY_GetStreamNames(DATASETHANDLE h, char16_t* xname, char16_t* yname, int32_t which) {
  if (xname) xname[0] = 0;
  if (yname) yname[0] = 0;
  XY_READ(h, 0);
  return ds->GetStreamNames(xname, yname, which);
}

int XY_GetItemIDs(DATASETHANDLE h, uint32_t* xid, uint32_t* yid, int32_t ext) {
  if (xid) *xid = 0;
  if (yid) *yid = 0;
  XY_READ(h, 0);
  // The main set's y id decides whether the dataset is linked, even when the ids of the extra set
  // are asked for. Both outputs are then still 0 from above.
  if (ds->m_set.yItemId == 0) return 0;
  const XYPOINTSET& s = ext ? ds->m_ext : ds->m_set;
  if (xid) *xid = s.xItemId;
  if (yid) *yid = s.yItemId;
  return 1;
}

stg::Storage* XY_GetStorage(DATASETHANDLE h) {
  XY_READ(h, nullptr);
  // The pointer is borrowed: the dataset keeps its hold on the storage, and the caller must not
  // release it on the dataset's behalf.
  return ds->m_set.yItemId ? ds->m_storage.get() : nullptr;
}

int XY_IsLinked(DATASETHANDLE h) {
  XY_READ(h, 0);
  // A dataset counts as linked when its y values have an item id; the x values are asked about
  // separately in XY_IsLinkedX.
  return ds->m_set.yItemId != 0;
}

int XY_IsLinkedX(DATASETHANDLE h) {
  XY_READ(h, 0);
  return ds->m_set.xItemId != 0;
}

int XY_SetMinDelta(DATASETHANDLE h, double xstart, double xstep, int32_t selector) {
  XY_OR(h, 0);
  return ds->SetMinDelta(xstart, xstep, selector);
}

int XY_GetMinDelta(DATASETHANDLE h, double* xstart, double* xstep, int32_t selector) {
  XY_READ(h, 0);
  return ds->GetMinDelta(xstart, xstep, selector);
}

int XY_SetScaleValues(DATASETHANDLE h, double xscale, double xoffset, double yscale, double yoffset) {
  XY_OR(h, 0);
  return ds->SetScaleValues(xscale, xoffset, yscale, yoffset);
}

int XY_GetScaleValues(DATASETHANDLE h, double* xscale, double* xoffset, double* yscale, double* yoffset) {
  // On a bad handle the four outputs keep their old contents. All four pointers are required
  // otherwise, unlike those of XY_GetItemIDs, which may be null.
  XY_READ(h, 0);
  *xscale = ds->m_set.xScale;
  *xoffset = ds->m_set.xOffset;
  *yscale = ds->m_set.yScale;
  *yoffset = ds->m_set.yOffset;
  return 1;
}

int XY_GetXRange(DATASETHANDLE h, double* min, double* max, int32_t selector) {
  // Resolved as a plain CDataSet, so the virtual call also answers for datasets that are not XY.
  // The y range, plotting, clicking and handle drawing work the same way.
  CDataSet* ds = DS_Resolve(h);
  return ds ? ds->GetXRange(min, max, selector) : 0;
}

int XY_GetYRange(DATASETHANDLE h, double* min, double* max, int32_t selector) {
  CDataSet* ds = DS_Resolve(h);
  return ds ? ds->GetYRange(min, max, selector) : 0;
}

int XY_IsXIncreasing(DATASETHANDLE h, int32_t selector) {
  XY_READ(h, 0);
  const XYPOINTSET* s = ds->Select(selector);
  return s ? s->xIncreasing : 0;
}

int XY_IsXMonoton(DATASETHANDLE h, int32_t selector) {
  XY_READ(h, 0);
  const XYPOINTSET* s = ds->Select(selector);
  return s ? s->xMonoton : 0;
}

int XY_IsXYDataset(DATASETHANDLE h, int32_t selector) {
  XY_READ(h, 0);
  const XYPOINTSET* s = ds->Select(selector);
  // The answer comes from the x item id of the selected set, so x values held only in memory give
  // 0.
  return s ? s->xItemId != 0 : 0;
}

int32_t XY_UseExtData(DATASETHANDLE h, int32_t flag) {
  XY_OR(h, 0);
  ds->m_useExt = flag;
  // Returns the flag just stored, so clearing it gives the same 0 as a bad handle.
  // XY_SetGetOrgDataFlag differs in returning the previous value.
  return flag;
}

int32_t XY_IsExtData(DATASETHANDLE h) {
  XY_READ(h, 0);
  return ds->m_useExt;
}

int32_t XY_SetGetOrgDataFlag(DATASETHANDLE h, int32_t value) {
  XY_OR(h, 0);
  const int32_t old = ds->m_orgDataFlag;
  ds->m_orgDataFlag = value;
  return old;
}

int32_t XY_GetGetOrgDataFlag(DATASETHANDLE h) {
  XY_READ(h, 0);
  return ds->m_orgDataFlag;
}

int32_t XY_UseMarkerOrgData(DATASETHANDLE h, int32_t flag) {
  XY_OR(h, 0);
  ds->m_markerOrg = flag;
  return flag;
}

int32_t XY_IsMarkerOrgData(DATASETHANDLE h) {
  XY_READ(h, 0);
  return ds->m_markerOrg;
}

void XY_GetConfig(DATASETHANDLE h, XYCONFIG2* config) {
  XY_READ(h, );
  *config = ds->m_config;
}

void XY_SetConfig(DATASETHANDLE h, XYCONFIG2 config) {
  XY_OR(h, );
  ds->m_config = config;
  // What was remembered from drawing belongs to the old configuration, so both the main and the
  // extra set must forget it.
  xy_forget_drawn(ds->m_set);
  xy_forget_drawn(ds->m_ext);
}

int32_t XY_GetState(DATASETHANDLE h, int32_t code, void** block) {
  *block = nullptr;
  // Failure is -1 here, and the block has already been set to null, so the caller never sees a
  // stale pointer.
  XY_READ(h, -1);
  return ds->GetState(code, block);
}

int XY_SetState(DATASETHANDLE h, int32_t code, const void* block, int32_t) {
  XY_OR(h, 0);
  return ds->SetState(code, block);
}

namespace {
// The archive callbacks are lambdas without captures, passed as plain functions with one void
// pointer. This record carries the two values they need through it and lives on the caller's stack
// for the length of the call.
struct SerialArgs {
  CDataSet* ds;
  stg::Storage* storage;
};
}  // namespace

// The handle chooses the direction. A nonzero *h stores that dataset and returns the byte count,
// with a new block the caller owns; a zero *h loads the block into a new dataset, puts its handle
// in *h and returns 1.
int32_t XY_NewSerialize(DATASETHANDLE* h, void** block, uint32_t* size, stg::Storage* storage) {
  if (!h || !block) return 0;
  if (*h != 0) {
    CDataSet* ds = DS_Resolve(*h);
    if (!ds) return 0;
    // The storage argument is used only for loading; storing passes null.
    SerialArgs a{ds, nullptr};
    return DS_StoreBlock([](fc::CArchive& ar, void* c) {
      auto* a = static_cast<SerialArgs*>(c);
      a->ds->NewSerialize(ar, a->storage);
    }, &a, block, size);
  }
  std::unique_ptr<CXYDataSet> ds(new (std::nothrow) CXYDataSet);
  if (!ds) {
    DS_SetLastError(DS_ERR_NO_MEMORY);
    return 0;
  }
  SerialArgs a{ds.get(), storage};
  // The unique_ptr still owns the dataset here, so an exception from a damaged block frees it and
  // leaves *h at 0. A null size is read as an empty block.
  DS_LoadBlock([](fc::CArchive& ar, void* c) {
    auto* a = static_cast<SerialArgs*>(c);
    a->ds->NewSerialize(ar, a->storage);
  }, &a, *block, size ? *size : 0);
  DATASETHANDLE nh = DS_Attach(std::move(ds));
  if (!nh) return 0;
  *h = nh;
  return 1;
}

// Chooses its direction as XY_NewSerialize does, but through the virtual Serialize and without a
// storage. Storing accepts any kind of dataset, while loading always creates an XY one.
int32_t XY_Serialize(DATASETHANDLE* h, void** block, uint32_t* size) {
  if (!h || !block) return 0;
  if (*h != 0) {
    CDataSet* ds = DS_Resolve(*h);
    if (!ds) return 0;
    return DS_StoreBlock([](fc::CArchive& ar, void* c) { static_cast<CDataSet*>(c)->Serialize(ar); },
                         ds, block, size);
  }
  std::unique_ptr<CXYDataSet> ds(new (std::nothrow) CXYDataSet);
  if (!ds) {
    DS_SetLastError(DS_ERR_NO_MEMORY);
    return 0;
  }
  DS_LoadBlock([](fc::CArchive& ar, void* c) { static_cast<CDataSet*>(c)->Serialize(ar); }, ds.get(),
               *block, size ? *size : 0);
  DATASETHANDLE nh = DS_Attach(std::move(ds));
  if (!nh) return 0;
  *h = nh;
  return 1;
}

// ---- drawing and picking -------------------------------------------------------------

int XY_Plot(DATASETHANDLE h, HANDL gc, int32_t flags, stg::Storage* storage) {
  CDataSet* ds = DS_Resolve(h);
  return ds ? ds->Plot(gc, flags, storage) : 0;
}

int XY_IsClicked(DATASETHANDLE h, HANDL gc, double ylo, double yhi, double xlo, double xhi,
                 int32_t flags) {
  CDataSet* ds = DS_Resolve(h);
  // The y limits come before the x limits, in the array as in the parameter list.
  const double rect[4] = {ylo, yhi, xlo, xhi};
  return ds ? ds->IsClicked(gc, rect, flags) : 0;
}

void XY_DrawHandle(DATASETHANDLE h, GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags) {
  if (CDataSet* ds = DS_Resolve(h)) ds->DrawHandle(dc, gc, handle, flags);
}

int32_t XY_GetCursorPos(DATASETHANDLE h, double* x, double* y, int32_t interpolate) {
  // A bad handle gives -1 here, not the 0 that most calls of this family return.
  XY_READ(h, -1);
  return ds->GetCursorPos(x, y, interpolate);
}

int32_t XY_FindPointInRect(DATASETHANDLE h, double y0, double y1, double x0, double x1, double* x,
                           double* y) {
  // Both outputs are cleared first, so they read 0 if the handle is bad.
  if (x) *x = 0;
  if (y) *y = 0;
  XY_READ(h, 0);
  return ds->FindPointInRect(y0, y1, x0, x1, x, y);
}

int XY_SetPointTo(DATASETHANDLE h, int32_t i, double x, double y, int32_t* changed) {
  // Moving a point changes the data, so it goes through the counting macro, unlike the two
  // searches above.
  XY_OR(h, 0);
  return ds->SetPointTo(i, x, y, changed);
}
