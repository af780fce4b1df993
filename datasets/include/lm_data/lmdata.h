// The frame of the dataset library lm_data: every dataset (XY or XYZ) is an
// object derived from CDataSet behind an integer handle of type 6, and the
// flat exports of the XY_, XYZ_ and NewSerialize_ families resolve that
// handle first. This header is the part every family shares: the base class
// with its virtual operations, handle creation and resolution, the thread's
// last error and the memory-block framing of stored datasets.
#pragma once
#include <stdint.h>

#include <memory>

#include "duv2a/duv2a.h"
#include "fc/fc_archive.h"
#include "handles/handl.h"
#include "storage/cfb.h"
#include "xlib/x_export.h"
#include "lm_data/data_export.h"

// A dataset handle: a handle of type HANDL_DATASET; 0 is never a dataset.
typedef int32_t DATASETHANDLE;

// Thread last-error values of the library.
#define DS_ERR_NO_MEMORY 0x20000101u  // no dataset object could be allocated
#define DS_ERR_BAD_ARG 0x20000102u    // a handle that names no dataset, a bad argument

// Element type codes of stored values.
enum { DS_FLOAT32 = 9, DS_FLOAT64 = 10 };

// Point-set selectors.
enum { DS_SET_PRIMARY = 0, DS_SET_EXTERNAL = 1, DS_SET_CURRENT = -1 };

// Plot flags handed to Plot, IsClicked and DrawHandle by the diagram layer.
enum : int32_t {
  DS_PLOT_BACKGROUND = 0x1,
  DS_PLOT_LOGX = 0x2,
  DS_PLOT_LOGY = 0x4,
  DS_PLOT_FILLED_HANDLES = 0x40,
  DS_PLOT_SQRX = 0x80,
  DS_PLOT_SQRY = 0x100,
  DS_PLOT_POLAR = 0x200,
  DS_PLOT_SINGLE_PASS = 0x400
};

// Base of the library's dataset classes. Virtual operations in the order the
// datasets define them; the XY and XYZ classes implement each.
class DATA_API CDataSet {
 public:
  CDataSet() = default;
  virtual ~CDataSet();
  CDataSet(const CDataSet&) = delete;
  CDataSet& operator=(const CDataSet&) = delete;

  // The framework serialisation: both dataset classes keep it empty, so a
  // stored block is empty and a loaded dataset has its defaults.
  virtual void Serialize(fc::CArchive& ar);
  // 2D drawing into a graphics context: 1 when done, 0 when Escape stopped it.
  virtual int Plot(HANDL gc, int32_t flags, stg::Storage* storage) = 0;
  // 3D drawing through a 3D view; 1.
  virtual int Plot3D(HANDL gc, void* view, double zlo, double zhi, int32_t order, int32_t word);
  // Selection handles on the device; handle is a rectangle relative to a point.
  virtual void DrawHandle(GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags) = 0;
  // Whether the rectangle (y lower, y upper, x lower, x upper, world
  // coordinates) touches the drawn dataset: 1 or 0.
  virtual int IsClicked(HANDL gc, const double rect[4], int32_t flags) = 0;
  // Kept free in the operation order; nothing calls it.
  virtual int Reserved();
  virtual int GetXRange(double* min, double* max, int selector) = 0;
  virtual int GetYRange(double* min, double* max, int selector) = 0;
  virtual int GetZRange(double* min, double* max, int selector);
  // Stores or loads the dataset's tagged records by the archive's direction;
  // the storage (loading only, may be null) holds its data streams. A damaged
  // record raises fc::CArchiveException (bad schema).
  virtual void NewSerialize(fc::CArchive& ar, stg::Storage* storage) = 0;

  // Counted from now on by DS_ChangeCount (a diagram counts it).
  void Watch() { m_watched = true; }
  // Before any call that may change the dataset: a watched one counts.
  void Changing();

 protected:
  // A word of the base that derived classes may use (the XYZ class keeps its
  // matrix-only flag here).
  int32_t m_baseWord = 0;

 private:
  bool m_watched = false;
};

X_BEGIN_DECLS
// The thread's last error: the same thread value that the graphics library
// sets, as one last-error value serves a whole thread. Never cleared by the
// library.
X_API void DS_SetLastError(uint32_t code);
X_API uint32_t DS_GetLastError(void);
X_END_DECLS

// The dataset behind a handle, or null with last error DS_ERR_BAD_ARG.
X_API CDataSet* DS_Resolve(DATASETHANDLE h);
// Binds a new dataset to a fresh handle; 0 (the object destroyed) when no
// handle can be had.
X_API DATASETHANDLE DS_Attach(std::unique_ptr<CDataSet> object);
// Releases the handle and destroys its object; a handle that names nothing
// is only released.
X_API void DS_Destroy(DATASETHANDLE h);
// A count that grows with every call that may change a watched dataset
// (every call on it but those that only read it, its destruction too).
// What a diagram keeps of its datasets' ranges holds while the count
// stays. A dataset is watched once a diagram counted it (DS_Watch), so that
// datasets being made and set up before they join a diagram leave what
// is kept alone.
X_API uint64_t DS_ChangeCount(void);
X_API void DS_Watch(DATASETHANDLE h);

// Memory-block framing of the stored forms. Storing runs `store` on an
// archive over a growable memory file and hands the bytes to *block (a new
// block of x_malloc that the caller frees with x_free) and their count to
// *size; it returns that count (0 and a null block when there is nothing).
// Loading runs `load` over the size bytes at block. Both let the archive's
// exceptions through.
using DS_ArchiveFn = void (*)(fc::CArchive& ar, void* context);
X_API int32_t DS_StoreBlock(DS_ArchiveFn store, void* context, void** block, uint32_t* size);
X_API void DS_LoadBlock(DS_ArchiveFn load, void* context, const void* block, uint32_t size);
