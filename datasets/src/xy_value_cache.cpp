// Small reads of point sets through kept pieces of their streams (see the
// header for why what is kept stays right).
#include "xy_value_cache.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Pieces are small: a cursor's reads land anywhere in a stream, and reading
// 512 bytes costs about what reading 8 does. A diagram 1500 pixels wide over
// ten datasets asks for 15 000 places, which fit in the budget.
constexpr int64_t kPiece = 512;           // bytes of values a kept piece holds
constexpr uint64_t kBudget = 32u << 20;   // bytes kept at most (the least recently used go first)
constexpr int64_t kLargest = 16 * 1024;   // reads of more bytes a stream go past the pieces
constexpr int64_t kHeader = -1;           // the piece number of a stream's header

struct Key {
  uint64_t storage;  // Storage::id()
  uint32_t stream;   // item id
  int64_t piece;
  bool operator==(const Key& o) const { return storage == o.storage && stream == o.stream && piece == o.piece; }
};

struct KeyHash {
  size_t operator()(const Key& k) const {
    uint64_t h = k.storage * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t(k.stream) << 32 | uint32_t(k.piece)) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= uint64_t(k.piece >> 32);
    return size_t(h);
  }
};

struct Piece {
  Key key;
  uint64_t stamp;   // Storage::stamp() when read
  uint32_t length;  // bytes read (fewer at the end of the stream)
  uint8_t bytes[kPiece];
};
// What a piece costs with its list and index entries.
constexpr uint64_t kPieceCost = sizeof(Piece) + 64;

struct Cache {
  std::mutex mu;
  std::list<Piece> pieces;  // the most recently used first
  std::unordered_map<Key, std::list<Piece>::iterator, KeyHash> index;
  uint64_t bytes = 0, hits = 0, misses = 0;

  void drop(std::list<Piece>::iterator it) {
    bytes -= kPieceCost;
    index.erase(it->key);
    pieces.erase(it);
  }
};

// Never destroyed: datasets may read while other static objects go.
Cache& TheCache() {
  static Cache* c = new Cache;
  return *c;
}

// The pieces of one stream during one read; the stream is opened only when
// a piece is missing or out of date, and at most once.
class StreamPieces {
 public:
  StreamPieces(Cache& c, stg::Storage* storage, uint32_t id) : c_(c), storage_(storage), id_(id) {}

  // Copies len bytes from offset `at` of piece k into out; false when the
  // stream cannot be opened or ends before.
  bool copy(int64_t k, int64_t at, int64_t len, uint8_t* out) {
    const Piece* p = get(k);
    if (!p || at + len > int64_t(p->length)) return false;
    std::memcpy(out, p->bytes + at, size_t(len));
    return true;
  }

 private:
  const Piece* get(int64_t k) {
    const Key key{storage_->id(), id_, k};
    const uint64_t stamp = storage_->stamp();
    auto found = c_.index.find(key);
    if (found != c_.index.end()) {
      if (found->second->stamp == stamp) {
        ++c_.hits;
        c_.pieces.splice(c_.pieces.begin(), c_.pieces, found->second);
        return &*found->second;
      }
      c_.drop(found->second);
    }
    ++c_.misses;
    if (!stream_ && (tried_ || !open())) return nullptr;
    const int64_t pos = k == kHeader ? 0 : XY_STREAM_HEADER + k * kPiece;
    const uint32_t want = uint32_t(k == kHeader ? XY_STREAM_HEADER : kPiece);
    c_.pieces.emplace_front();
    Piece& p = c_.pieces.front();
    uint32_t got = 0;
    if (!stg::succeeded(stream_->seek(pos, stg::STREAM_SEEK_SET, nullptr)) ||
        !stg::succeeded(stream_->read(p.bytes, want, &got))) {
      c_.pieces.pop_front();
      return nullptr;
    }
    p.key = key;
    p.stamp = stamp;
    p.length = got;
    c_.bytes += kPieceCost;
    c_.index[key] = c_.pieces.begin();
    // The piece just read stays: it is at the front.
    while (c_.bytes > kBudget && c_.pieces.size() > 1) c_.drop(std::prev(c_.pieces.end()));
    return &c_.pieces.front();
  }

  bool open() {
    tried_ = true;
    return stg::succeeded(storage_->open_stream(xy_stream_name(id_), XY_MODE_READ, &stream_));
  }

  Cache& c_;
  stg::Storage* storage_;
  uint32_t id_;
  stg::StreamPtr stream_;
  bool tried_ = false;
};

int HeaderType(StreamPieces& s, bool* ok) {
  uint8_t head[XY_STREAM_HEADER] = {};
  *ok = s.copy(kHeader, 0, XY_STREAM_HEADER, head);
  const uint32_t type = uint32_t(head[20]) | uint32_t(head[21]) << 8 | uint32_t(head[22]) << 16 |
                        uint32_t(head[23]) << 24;
  return *ok && type == uint32_t(DS_FLOAT32) ? DS_FLOAT32 : DS_FLOAT64;
}

bool ReadValues(StreamPieces& s, int type, int64_t first, int count, double* out) {
  const int64_t size = xy_element_size(type);
  const int64_t begin = first * size, end = (first + count) * size;
  thread_local std::vector<uint8_t> raw;
  raw.resize(size_t(end - begin));
  for (int64_t k = begin / kPiece, at = begin; at < end; ++k) {
    const int64_t from = at - k * kPiece, len = std::min(end, (k + 1) * kPiece) - at;
    if (!s.copy(k, from, len, raw.data() + (at - begin))) return false;
    at += len;
  }
  xy_decode_values(raw.data(), count, type, out);
  return true;
}

}  // namespace

bool xy_read_stored(stg::Storage* storage, const XYPOINTSET& set, int64_t first, int count, double* x,
                    double* y) {
  if (!storage || set.yItemId == 0 || first < 0 || count < 0) return false;
  // Large reads, and a set naming one stream twice (which an uncached read
  // refuses, the stream being open already), read the streams themselves.
  if (int64_t(count) * 8 > kLargest || set.xItemId == set.yItemId) {
    XYStreams st;
    return st.open(storage, set, XY_MODE_READ) && st.seek(first) && st.read_next(set, count, x, y, false);
  }
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mu);
  StreamPieces ys(c, storage, set.yItemId);
  bool ok = true;
  if (set.xItemId != 0) {
    // The x stream's header must be there too, though the y stream's names the type.
    StreamPieces xs(c, storage, set.xItemId);
    HeaderType(xs, &ok);
    if (!ok) return false;
    const int type = HeaderType(ys, &ok);
    if (!ok || !ReadValues(xs, type, first, count, x)) return false;
    return ReadValues(ys, type, first, count, y);
  }
  const int type = HeaderType(ys, &ok);
  if (!ok) return false;
  for (int k = 0; k < count; ++k) x[k] = set.xStart + double(first + k) * set.xStep;
  return ReadValues(ys, type, first, count, y);
}

XYCacheCounts xy_cache_counts() {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mu);
  XYCacheCounts n;
  n.hits = c.hits;
  n.misses = c.misses;
  n.bytes = c.bytes;
  return n;
}

void xy_cache_clear() {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mu);
  c.pieces.clear();
  c.index.clear();
  c.bytes = 0;
}
