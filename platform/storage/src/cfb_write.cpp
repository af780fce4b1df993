// Writing a compound file: the whole file is laid out anew (allocation
// tables first, then the directory, the mini-FAT, the mini stream and the
// large streams, each contiguous), written to a temporary file in the same
// folder, flushed and renamed over the old file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cfb_internal.h"
#include "xlib/x_atomic.h"
#include "xlib/x_text.h"
#include "xlib/x_le.h"
#include "xlib/x_interrupt.h"

namespace stg::detail {

Result errno_result(int e) {
  switch (e) {
    case ENOSPC:
    case EDQUOT: return STG_E_MEDIUMFULL;
    case EFBIG: return STG_E_FILETOOLARGE;
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EEXIST: return STG_E_FILEALREADYEXISTS;
    default: return STG_E_WRITEFAULT;
  }
}

namespace {

// A buffered, sequential writer; the first failure sticks.
class Out {
 public:
  // The buffer is left uninitialised: its pages are touched only as far
  // as bytes are put (fresh pages cost a fault each).
  explicit Out(int fd) : fd_(fd), buf_(new uint8_t[kSize]) {}
  void put(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    while (n > 0 && err_ == S_OK) {
      size_t take = std::min(n, kSize - used_);
      memcpy(buf_.get() + used_, b, take);
      used_ += take;
      b += take;
      n -= take;
      if (used_ == kSize) flush();
    }
  }
  void u16(uint16_t v) {
    uint8_t b[2];
    x_put_le16(b, v);
    put(b, 2);
  }
  void u32(uint32_t v) {
    uint8_t b[4];
    x_put_le32(b, v);
    put(b, 4);
  }
  void u64(uint64_t v) {
    uint8_t b[8];
    x_put_le64(b, v);
    put(b, 8);
  }
  void zeros(uint64_t n) {
    static const uint8_t z[4096] = {};
    while (n > 0) {
      size_t take = size_t(std::min<uint64_t>(n, sizeof z));
      put(z, take);
      n -= take;
    }
  }
  // Leaves n zero bytes as a hole in the file (large zero stretches only).
  void skip(uint64_t n) {
    if (n < (1u << 20)) return zeros(n);
    if (flush() != S_OK) return;
    if (lseek(fd_, off_t(n), SEEK_CUR) < 0) err_ = errno_result(errno);
  }
  Result flush() {
    size_t done = 0;
    while (done < used_ && err_ == S_OK) {
      ssize_t w = ::write(fd_, buf_.get() + done, used_ - done);
      if (w < 0 && x_interrupt_retry(errno)) continue;
      if (w <= 0) err_ = errno_result(w < 0 ? errno : ENOSPC);
      else done += size_t(w);
    }
    used_ = 0;
    return err_;
  }
  // Copies len bytes of the file `from` at `off` to the output (flushed
  // first) in the kernel; gives the count copied. Fewer than len, without an
  // error, when the kernel cannot copy between these files: the caller
  // writes the rest itself.
  uint64_t copy_from(int from, uint64_t off, uint64_t len) {
    uint64_t done = 0;
    if (flush() != S_OK) return 0;
    while (done < len && err_ == S_OK) {
      loff_t in = loff_t(off + done);
      ssize_t r = copy_file_range(from, &in, fd_, nullptr, size_t(std::min<uint64_t>(len - done, 1u << 30)), 0);
      if (r < 0 && x_interrupt_retry(errno)) continue;
      if (r < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == EPERM || errno == ETXTBSY))
        break;
      if (r < 0) err_ = errno_result(errno);
      if (r <= 0) break;
      done += uint64_t(r);
    }
    return done;
  }
  Result error() const { return err_; }
  void fail(Result r) { if (err_ == S_OK) err_ = r; }

 private:
  int fd_;
  static constexpr size_t kSize = 1 << 20;
  std::unique_ptr<uint8_t[]> buf_;
  size_t used_ = 0;
  Result err_ = S_OK;
};

struct Ent {
  Node* n;
  uint32_t left = NOSTREAM, right = NOSTREAM, child = NOSTREAM;
  uint8_t colour = 1;  // 0 red, 1 black
  uint32_t start = ENDOFCHAIN;
  uint64_t size = 0;
  bool mini = false;
  uint64_t mini_off = 0;
};

// Builds a balanced binary tree over ids[lo..hi] (sorted by name) and returns
// its root. Every level above the deepest is full, so colouring the deepest
// level red (when it is not full) and everything else black gives a valid
// red-black tree.
uint32_t build_tree(std::vector<Ent>& ents, const std::vector<uint32_t>& ids, int lo, int hi,
                    int depth, int red_depth) {
  if (lo > hi) return NOSTREAM;
  int mid = lo + (hi - lo) / 2;
  uint32_t id = ids[size_t(mid)];
  ents[id].colour = depth == red_depth ? 0 : 1;
  ents[id].left = build_tree(ents, ids, lo, mid - 1, depth + 1, red_depth);
  ents[id].right = build_tree(ents, ids, mid + 1, hi, depth + 1, red_depth);
  return id;
}

uint64_t stream_size(const Node& n) { return n.size; }

}  // namespace

Doc::~Doc() {
  if (writable && dirty && !transacted && !name_taken) {
    Result r = commit();
    if (r != S_OK) x_log_error("%s: %s", path.c_str(), result_text(r));
  }
  if (fd >= 0) close(fd);
  if (scratch_fd >= 0) close(scratch_fd);
  for (int o : others) close(o);
}

Result Doc::commit() {
  if (!writable) return STG_E_ACCESSDENIED;
  // Nothing changed since the file was read or last written: it is current.
  if (!dirty && fd >= 0) return S_OK;
  // The contents move to the new file: whatever was read may be read again.
  stamp = next_stamp();
  const uint32_t per = ss / 4;

  // Number the elements: root first, then each storage's children together.
  std::vector<Ent> ents;
  ents.push_back({root.get()});
  for (size_t i = 0; i < ents.size(); ++i) {
    Node* n = ents[i].n;
    if (!n->is_storage() || n->children.empty()) continue;
    std::vector<uint32_t> ids;
    for (auto& kv : n->children) {
      ids.push_back(uint32_t(ents.size()));
      ents.push_back({kv.second.get()});
    }
    int m = int(ids.size());
    int h = 0;
    while ((2 << h) <= m) ++h;  // depth of the deepest level
    bool perfect = m == (2 << h) - 1;
    ents[i].child = build_tree(ents, ids, 0, m - 1, 0, perfect ? -1 : h);
  }
  ents[0].colour = 1;

  // Streams below the cutoff go into the mini stream.
  uint64_t mini_total = 0;
  uint64_t big_secs = 0;
  for (auto& e : ents) {
    if (e.n->is_storage()) continue;
    e.size = stream_size(*e.n);
    if (major == 3 && e.size > 0xFFFFFFFFu) return STG_E_DOCFILETOOLARGE;
    if (e.size == 0) continue;
    if (Result r = resolve(*e.n); r != S_OK) return r;
    if (e.size < MINI_CUTOFF) {
      e.mini = true;
      e.mini_off = mini_total;
      e.start = uint32_t(mini_total / MINI_SECTOR);
      mini_total += (e.size + MINI_SECTOR - 1) / MINI_SECTOR * MINI_SECTOR;
    } else {
      big_secs += (e.size + ss - 1) / ss;
    }
  }
  const uint64_t nminisec = mini_total / MINI_SECTOR;
  const uint64_t dir_secs = (ents.size() * 128 + ss - 1) / ss;
  const uint64_t minifat_secs = (nminisec * 4 + ss - 1) / ss;
  const uint64_t ministream_secs = (mini_total + ss - 1) / ss;
  const uint64_t data_secs = dir_secs + minifat_secs + ministream_secs + big_secs;
  uint64_t F = 0, X = 0;
  for (;;) {
    uint64_t f = (data_secs + F + X + per - 1) / per;
    uint64_t x = f > 109 ? (f - 109 + per - 2) / (per - 1) : 0;
    if (f == F && x == X) break;
    F = f;
    X = x;
  }
  const uint64_t total = data_secs + F + X;
  if (total >= MAXREGSECT) return STG_E_DOCFILETOOLARGE;

  // Sector numbers of each part, and the tables.
  const uint32_t difat_start = uint32_t(F);
  const uint32_t dir_start = uint32_t(F + X);
  const uint32_t minifat_start = uint32_t(dir_start + dir_secs);
  const uint32_t mini_start = uint32_t(minifat_start + minifat_secs);
  uint32_t next = uint32_t(mini_start + ministream_secs);
  std::vector<uint32_t> fatv;
  try {
    fatv.assign(size_t(F * per), FREESECT);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  auto link = [&fatv](uint32_t start, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i)
      fatv[start + i] = i + 1 < count ? uint32_t(start + i + 1) : ENDOFCHAIN;
  };
  for (uint64_t i = 0; i < F; ++i) fatv[i] = FATSECT;
  for (uint64_t i = 0; i < X; ++i) fatv[difat_start + i] = DIFSECT;
  link(dir_start, dir_secs);
  link(minifat_start, minifat_secs);
  link(mini_start, ministream_secs);
  for (auto& e : ents) {
    if (e.n->is_storage() || e.size == 0 || e.mini) continue;
    uint64_t secs = (e.size + ss - 1) / ss;
    e.start = next;
    link(next, secs);
    next += uint32_t(secs);
  }
  ents[0].start = ministream_secs ? mini_start : ENDOFCHAIN;
  ents[0].size = mini_total;

  // The temporary file beside the target, renamed over it (or under a new
  // name) only once it is whole.
  x_error* why = nullptr;
  x_atomic_file* atomic = x_atomic_open(path.c_str(), &why);
  if (!atomic) {
    int err = x_error_get_code(why);
    x_error_free(why);
    return errno_result(err ? err : ENOMEM);
  }
  if (claim_new) x_atomic_no_replace(atomic);
  int tfd = x_atomic_fd(atomic);
  auto fail = [&](Result r) {
    x_atomic_abort(atomic);
    return r;
  };

  Out out(tfd);
  // Header: 0 signature, 8 class id (zero), 24 minor version 0x3E, 26 major
  // version, 28 byte order, 30 sector shift, 32 mini sector shift, 34 six
  // reserved bytes, 40 directory sector count (version 4 only), 44 FAT sector
  // count, 48 first directory sector, 52 transaction signature, 56 mini
  // stream cutoff, 60 first mini-FAT sector, 64 mini-FAT sector count,
  // 68 first DIFAT sector, 72 DIFAT sector count, 76 109 FAT sector numbers.
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  out.put(sig, 8);
  out.zeros(16);
  out.u16(0x3E);
  out.u16(major);
  out.u16(0xFFFE);
  out.u16(ss == 4096 ? 12 : 9);
  out.u16(6);
  out.zeros(6);
  out.u32(major == 4 ? uint32_t(dir_secs) : 0);
  out.u32(uint32_t(F));
  out.u32(dir_start);
  out.u32(0);
  out.u32(MINI_CUTOFF);
  out.u32(minifat_secs ? minifat_start : ENDOFCHAIN);
  out.u32(uint32_t(minifat_secs));
  out.u32(X ? difat_start : ENDOFCHAIN);
  out.u32(uint32_t(X));
  for (uint32_t i = 0; i < 109; ++i) out.u32(i < F ? i : FREESECT);
  if (ss > 512) out.zeros(ss - 512);

  // FAT, then DIFAT sectors (each: per - 1 FAT sector numbers, then the next).
  for (uint32_t v : fatv) out.u32(v);
  uint64_t fat_index = 109;
  for (uint64_t i = 0; i < X; ++i) {
    for (uint32_t k = 0; k + 1 < per; ++k, ++fat_index) out.u32(fat_index < F ? uint32_t(fat_index) : FREESECT);
    out.u32(i + 1 < X ? uint32_t(difat_start + i + 1) : ENDOFCHAIN);
  }

  // Directory: 0 name, 64 name length, 66 type, 67 colour, 68 left, 72 right,
  // 76 child, 80 class id, 96 state bits, 100 created, 108 modified, 116
  // start sector, 120 size.
  for (auto& e : ents) {
    const Node& n = *e.n;
    std::u16string name = &e == &ents[0] ? std::u16string(u"Root Entry") : n.name;
    for (char16_t c : name) out.u16(c);
    out.zeros(64 - 2 * name.size());
    out.u16(uint16_t(2 * (name.size() + 1)));
    out.put(&n.type, 1);
    out.put(&e.colour, 1);
    out.u32(e.left);
    out.u32(e.right);
    out.u32(e.child);
    bool stream = !n.is_storage();
    if (stream) out.zeros(16 + 4 + 16);
    else {
      out.put(n.clsid.bytes, 16);
      out.u32(n.state_bits);
      out.u64(n.type == TYPE_ROOT ? 0 : n.ctime);
      out.u64(n.mtime);
    }
    out.u32(stream || n.type == TYPE_ROOT ? e.start : 0);
    out.u64(e.size);
  }
  for (uint64_t i = ents.size(); i < dir_secs * ss / 128; ++i) {
    out.zeros(68);
    out.u32(NOSTREAM);
    out.u32(NOSTREAM);
    out.u32(NOSTREAM);
    out.zeros(48);
  }

  // Mini-FAT: each small stream's mini sectors are consecutive.
  uint64_t mf_written = 0;
  for (auto& e : ents) {
    if (!e.mini) continue;
    uint64_t cnt = (e.size + MINI_SECTOR - 1) / MINI_SECTOR;
    for (uint64_t i = 0; i < cnt; ++i) out.u32(i + 1 < cnt ? uint32_t(e.start + i + 1) : ENDOFCHAIN);
    mf_written += cnt;
  }
  for (uint64_t i = mf_written; i < minifat_secs * per; ++i) out.u32(FREESECT);

  // Stream contents.
  // Uninitialised, as the output buffer: most streams go from file to file.
  constexpr size_t kChunk = 1 << 20;
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunk]);
  auto copy = [&](Ent& e) {
    for (uint64_t pos = 0; pos < e.size && out.error() == S_OK;) {
      // A stream extended with set_size holds zero runs: no need to write them.
      const Node& n = *e.n;
      auto it = std::upper_bound(n.runs.begin(), n.runs.end(), pos,
                                 [](uint64_t p, const Run& run) { return p < run.pos; });
      if (it != n.runs.begin() && (it - 1)->src == ZEROS) {
        uint64_t len = (it - 1)->pos + (it - 1)->len - pos;
        out.skip(len);
        pos += len;
        continue;
      }
      // Long runs in files go from file to file in the kernel, without
      // passing through this process.
      if (it != n.runs.begin() && !e.mini) {
        const Run& run = *(it - 1);
        const uint64_t len = std::min(run.pos + run.len, e.size) - pos;
        const bool whole = run.src != IN_FILE || run.off + run.len <= file_size;
        const int from = fd_of(run);
        if (whole && from >= 0 && len >= kChunk && out.flush() == S_OK) {
          const uint64_t done = out.copy_from(from, run.off + (pos - run.pos), len);
          pos += done;
          if (done == len || out.error() != S_OK) continue;
        }
      }
      size_t take = size_t(std::min<uint64_t>(kChunk, e.size - pos));
      if (it != n.runs.end() && it->src == ZEROS) take = size_t(std::min<uint64_t>(take, it->pos - pos));
      if (Result r = read_at(*e.n, pos, chunk.get(), take); r != S_OK) {
        out.fail(r);
        break;
      }
      out.put(chunk.get(), take);
      pos += take;
    }
  };
  for (auto& e : ents) {
    if (!e.mini) continue;
    copy(e);
    out.zeros((MINI_SECTOR - e.size % MINI_SECTOR) % MINI_SECTOR);
  }
  out.zeros(ministream_secs * ss - mini_total);
  for (auto& e : ents) {
    if (e.n->is_storage() || e.mini || e.size == 0) continue;
    copy(e);
    out.zeros((ss - e.size % ss) % ss);
  }
  if (Result r = out.flush(); r != S_OK) return fail(r);
  // A hole at the end still counts towards the file's length.
  if (ftruncate(tfd, off_t((total + 1) * ss)) != 0) return fail(errno_result(errno));
  // The new file is locked before its name appears, as the old one was.
  flock(tfd, LOCK_EX | LOCK_NB);
  tfd = x_atomic_commit_keep_open(atomic, &why);
  if (tfd < 0) {
    int err = x_error_get_code(why);
    x_error_free(why);
    if (claim_new && err == EEXIST) name_taken = true;
    return errno_result(err ? err : EIO);
  }
  // The name is this file's now: later commits replace it as any other.
  claim_new = false;
  name_taken = false;

  // The new file is now the source of every stream's contents.
  if (fd >= 0) close(fd);
  fd = tfd;
  from_memory = false;
  mem.clear();
  file_size = (total + 1) * ss;
  for (auto& e : ents) {
    Node& n = *e.n;
    if (n.is_storage()) continue;
    n.size = e.size;
    n.runs.clear();
    if (e.size) {
      uint64_t off = e.mini ? uint64_t(mini_start + 1) * ss + e.mini_off : uint64_t(e.start + 1) * ss;
      n.runs.push_back({0, off, e.size});
    }
    n.resolved = true;
  }
  // Nothing here refers to the scratch file or the files copied from any
  // more. The scratch file is closed rather than emptied: another file's
  // copies may still refer to its bytes (the next write makes a new one).
  if (scratch_fd >= 0) close(scratch_fd);
  scratch_fd = -1;
  scratch_end = 0;
  for (int o : others) close(o);
  others.clear();
  fat.clear();
  minifat.clear();
  mini_sector_off.clear();
  dirty = false;
  return S_OK;
}

}  // namespace stg::detail
