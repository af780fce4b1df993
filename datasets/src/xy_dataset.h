// The XY dataset class and the stream access that its points, drawing and
// hit tests share. Private to the library.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "lm_data/xy.h"
#include "lm_data/data_export.h"

// "Data %lu" of an item id.
std::string xy_stream_name(uint32_t id);

// Byte layout of a data stream: 16 bytes of zeros, the word 1, the element
// type, then the values from offset 24.
constexpr int XY_STREAM_HEADER = 24;
inline int xy_element_size(int type) { return type == DS_FLOAT32 ? 4 : 8; }
// Little-endian float32 (DS_FLOAT32) or float64 values into doubles.
void xy_decode_values(const uint8_t* p, int n, int type, double* out);

// Open modes of data streams: reading, and reading and writing in place.
constexpr uint32_t XY_MODE_READ = stg::STGM_SHARE_EXCLUSIVE | stg::STGM_READ;
constexpr uint32_t XY_MODE_WRITE = stg::STGM_SHARE_EXCLUSIVE | stg::STGM_READWRITE;

// The two streams of a point set, opened together and released together.
struct XYStreams {
  stg::StreamPtr x, y;  // x null: generated x
  int type = DS_FLOAT64;
  // Opens the set's streams with the mode and reads their headers (the y
  // stream's element type governs); false, with nothing left open, when a
  // stream cannot be opened or its header is short.
  bool open(stg::Storage* storage, const XYPOINTSET& set, uint32_t mode);
  void release() { x.reset(); y.reset(); }
  // Positions both streams at value index i.
  bool seek(int64_t i);
  // Reads the next count points into x[0..count-1], y[0..count-1] (x
  // generated from the set's x start and step without an x stream), in shown
  // units when `shown`, else as stored. False when a stream has fewer values.
  bool read_next(const XYPOINTSET& set, int count, double* x, double* y, bool shown = true);
  // Writes count stored values at the position (x skipped without x stream).
  bool write_next(int count, const double* x, const double* y);
  int64_t next = 0;  // index of the next point read_next gives
};

// Reads a set's points one by one in shown units, refilling 512 values at a
// time. A stream that ends early or fails sets failed() and yields 0.0 from
// then on, never an uninitialised value. The streams are released with the
// reader.
class XYReader {
 public:
  XYReader(stg::Storage* storage, const XYPOINTSET& set);
  bool ok() const { return open_; }
  bool failed() const { return failed_; }
  int type() const { return streams_.type; }
  void seek(int64_t i);
  double next_x();
  double next_y();
  // The next point; false once the reader failed.
  bool next(double* x, double* y) {
    *x = next_x();
    *y = next_y();
    return !failed_;
  }

 private:
  int refill(stg::Stream* s, double* buf, bool isX);
  static constexpr int kBuf = 512;
  XYStreams streams_;
  const XYPOINTSET& set_;
  bool open_ = false, failed_ = false;
  double xbuf_[kBuf], ybuf_[kBuf];
  int xpos_ = 0, xhave_ = 0, ypos_ = 0, yhave_ = 0;
  int64_t xIndex_ = 0;  // index of the next generated x
};

// Converts between shown and stored units (skipped for scale 1, offset 0).
inline double xy_to_stored(double v, double scale, double offset) {
  return (scale == 1.0 && offset == 0.0) ? v : (v - offset) / scale;
}
inline double xy_to_shown(double v, double scale, double offset) {
  return (scale == 1.0 && offset == 0.0) ? v : v * scale + offset;
}

inline void xy_forget_drawn(XYPOINTSET& s) { s.drawnLeft = DBL_MAX; }

class CXYDataSet : public CDataSet {
 public:
  CXYDataSet();
  ~CXYDataSet() override;

  // CDataSet
  int Plot(HANDL gc, int32_t flags, stg::Storage* storage) override;
  void DrawHandle(GdiDC* dc, HANDL gc, GdiRect handle, int32_t flags) override;
  int IsClicked(HANDL gc, const double rect[4], int32_t flags) override;
  int GetXRange(double* min, double* max, int selector) override;
  int GetYRange(double* min, double* max, int selector) override;
  void NewSerialize(fc::CArchive& ar, stg::Storage* storage) override;

  // Points (xy_points.cpp).
  int SetDataInMemory(const double* x, const double* y, int32_t n, int32_t type);
  // x and y are shown values, turned into stored ones with the set's scale
  // values, unless `stored` says they are stored values already (points
  // in memory, which keep what the streams would hold).
  int SetDataInStorage(const double* x, const double* y, int32_t n, stg::Storage* storage,
                       uint32_t xid, uint32_t yid, int32_t type, int32_t selector, bool stored = false);
  int AddData(const double* x, const double* y, int32_t n, int32_t selector, bool stored = false);
  int GetData(double* x, double* y, int32_t first, int32_t count, int32_t selector);
  int MemToStorage(stg::Storage* storage, uint32_t xid, uint32_t yid);
  void SetNewStorage(stg::Storage* storage);
  int SetNewItemID(uint32_t xid, uint32_t yid, int32_t ext);
  int RemoveStream();
  int GetStreamNames(char16_t* xname, char16_t* yname, int32_t which);
  int SetMinDelta(double xstart, double xstep, int32_t selector);
  int GetMinDelta(double* xstart, double* xstep, int32_t selector);
  int SetScaleValues(double xs, double xo, double ys, double yo);

  // The set a selector names (null: none); the displayed set.
  XYPOINTSET* Select(int selector);
  XYPOINTSET& Displayed();
  // Snapshots (xy_state.cpp).
  int32_t GetState(int32_t code, void** block);
  int SetState(int32_t code, const void* block);

  // Drawing helpers (xy_plot.cpp).
  void ComputeDrawnRange(HANDL gc, int32_t flags, XYPOINTSET& set);
  int PlotSymbols(HANDL gc, int32_t flags);
  // Picking (xy_pick.cpp).
  int32_t GetCursorPos(double* x, double* y, int32_t interpolate);
  // The point nearest *x that is no gap, among the displayed set's points
  // up to index `left` and after it (the right one on a tie): its index,
  // with *x and *y set to it; -1 when there is none or a read fails.
  int32_t NearestValue(XYReader& st, int32_t left, double* x, double* y);
  int32_t FindPointInRect(double y0, double y1, double x0, double x1, double* x, double* y);
  int SetPointTo(int32_t i, double x, double y, int32_t* changed);

  void FreeMemory();
  // Binds the dataset to a storage (null: none), taking a share of it: a
  // storage the dataset reads cannot go while the dataset is bound to it.
  void BindStorage(stg::Storage* storage) {
    m_storage = storage ? storage->shared_from_this() : stg::StoragePtr();
  }
  stg::Storage* BoundStorage() const { return m_storage.get(); }
  // Reads the primary set's points out of their streams into memory and
  // lets the storage go. False, with the dataset left bound as it was, when
  // the dataset has an external set (which lives only in streams), or its
  // streams cannot be read whole, or there is no memory for them.
  bool MoveToMemory();
  // Whether the storage holds every stream the dataset reads.
  bool StreamsIn(stg::Storage* storage) const;
  // Walks the primary x stream to set the strictly-increases flag.
  void CheckXOrder();

  XYPOINTSET m_set;      // primary
  XYPOINTSET m_ext;      // external
  // A point set whose stream the file lacks (XY_CheckStreams) holds no
  // points: every count, read and drawing agrees with that. Its record is
  // kept as the file has it, and a save writes it back so, as long as the
  // set is left as the check made it: the next open says the damage again,
  // and the points come back should the stream.
  struct Lacking {
    bool on = false;
    XYPOINTSET record;   // as read
    XYPOINTSET emptied;  // as the check left it
  };
  Lacking m_lacking[2];  // primary, external
  // The set a save writes for `live` (m_set or m_ext).
  const XYPOINTSET& StoredSet(const XYPOINTSET& live) const;
  // Whether a set lacks its stream and is left as the check made it.
  bool LacksStreams() const;
  int32_t m_useExt = 0;
  int32_t m_orgDataFlag = 0;
  int32_t m_markerOrg = 0;
  int32_t m_memCount = 0;
  stg::StoragePtr m_storage;  // bound while yItemId of the primary set is nonzero
  double* m_memX = nullptr;  // indices 0 .. n + 2, points at 1 .. n
  double* m_memY = nullptr;
  XYCONFIG2 m_config;
  int32_t m_unusedWord = 0;
  int32_t m_type = DS_FLOAT64;
};

// The XY dataset behind a handle, or null with last error DS_ERR_BAD_ARG.
DATA_API CXYDataSet* xy_resolve(DATASETHANDLE h);
