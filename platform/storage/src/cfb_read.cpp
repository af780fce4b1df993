// Reading a compound file: header, allocation tables, directory tree and
// stream chains, each checked against the file before use.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cfb_internal.h"
#include "xlib/x_le.h"
#include "xlib/x_interrupt.h"

namespace stg::detail {

namespace {

uint16_t le16(const uint8_t* p) { return x_le16(p); }
uint32_t le32(const uint8_t* p) { return x_le32(p); }
uint64_t le64(const uint8_t* p) { return x_le64(p); }

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

// Relies on file_size matching the source: it splits the request into the part the file can supply
// and the zero tail, so the loop below asks only for bytes that should exist.
Result Doc::read_raw(uint64_t off, void* buf, size_t len) {
  auto* out = static_cast<uint8_t*>(buf);
  // Bytes past the end of the file read as zero: a file whose last sector is
  // cut short still opens; whole missing sectors are caught by the chain checks.
  size_t avail = off >= file_size ? 0 : size_t(std::min<uint64_t>(len, file_size - off));
  // With file_size 1000, a 512-byte read at offset 512 has 488 bytes available, and the last 24
  // are zeroed here.
  if (avail < len) memset(out + avail, 0, len - avail);
  if (from_memory) {
    if (avail) memcpy(out, mem.data() + off, avail);
    return S_OK;
  }
  size_t done = 0;
  while (done < avail) {
    ssize_t r = pread(fd, out + done, avail - done, off_t(off + done));
    if (r < 0 && x_interrupt_retry(errno)) continue;
    // A return of 0 inside the range means the file is now shorter than file_size; it has to be an
    // error, or the loop would never end.
    if (r <= 0) return STG_E_READFAULT;
    done += size_t(r);
  }
  return S_OK;
}

// Follows a chain through `table` from `start`. With `need` set, stops after
// that many entries (and fails if the chain ends before); with need ==
// UINT64_MAX, follows it to its end. A repeated sector or a number outside the
// table is corruption.
Result Doc::chain(uint32_t start, const std::vector<uint32_t>& table, uint64_t need,
                  std::vector<uint32_t>* out) const {
  out->clear();
  // The start sector is not looked at when nothing is needed, so an empty mini stream opens
  // whatever start the root entry holds.
  if (need == 0) return S_OK;
  // Without repeats a chain cannot have more entries than its table, so an impossible size taken
  // from the file is refused before any sector is followed.
  if (need != UINT64_MAX && need > table.size()) return STG_E_DOCFILECORRUPT;
  std::vector<bool> seen(table.size(), false);
  uint32_t s = start;
  while (out->size() < need) {
    if (s == ENDOFCHAIN) {
      if (need == UINT64_MAX) return S_OK;
      return STG_E_DOCFILECORRUPT;
    }
    // ENDOFCHAIN must be tested first, since it also lies beyond the table. The other special
    // numbers are caught here: the tables never hold more than MAXREGSECT entries. Each pass marks
    // a new sector, so the loop ends even on a circular chain.
    if (s >= table.size() || seen[s]) return STG_E_DOCFILECORRUPT;
    seen[s] = true;
    out->push_back(s);
    s = table[s];
  }
  return S_OK;
}

Result Doc::load() {
  uint8_t h[512];
  if (file_size < 512) return STG_E_INVALIDHEADER;
  if (Result r = read_raw(0, h, sizeof h); r != S_OK) return r;
  if (memcmp(h, kSignature, 8) != 0) return STG_E_INVALIDHEADER;
  // 24: minor version, 26: major version, 28: byte order, 30: sector shift,
  // 32: mini sector shift.
  major = le16(h + 26);
  uint16_t shift = le16(h + 30);
  if (le16(h + 28) != 0xFFFE) return STG_E_INVALIDHEADER;
  if (major == 3 && shift == 9) ss = 512;
  else if (major == 4 && shift == 12) ss = 4096;
  else return STG_E_INVALIDHEADER;
  if (le16(h + 32) != 6) return STG_E_INVALIDHEADER;
  // 44: FAT sector count, 48: first directory sector, 56: mini stream cutoff,
  // 60: first mini-FAT sector, 64: mini-FAT sector count, 68: first DIFAT
  // sector, 72: DIFAT sector count, 76: the first 109 FAT sector numbers.
  uint32_t nfat = le32(h + 44);
  uint32_t first_dir = le32(h + 48);
  if (le32(h + 56) != MINI_CUTOFF) return STG_E_INVALIDHEADER;
  uint32_t first_minifat = le32(h + 60);
  uint32_t first_difat = le32(h + 68);
  uint32_t ndifat = le32(h + 72);

  // The header takes a whole sector, so sector s starts at (s + 1) * ss. A partial last sector
  // counts: 1600 bytes with ss 512 give (1088 + 511) / 512 = 3 sectors, the third holding 64
  // bytes.
  nsect = file_size <= ss ? 0 : (file_size - ss + ss - 1) / ss;
  // The cap keeps sector numbers apart from the special values, and keeps the 32-bit sums d + 1, f
  // + 1 and s + 1 from wrapping before they are widened.
  if (nsect > MAXREGSECT) nsect = MAXREGSECT;
  const uint32_t per = ss / 4;
  // Bounds the header's counts by the real file length before vectors are sized from them.
  if (nfat > nsect || ndifat > nsect) return STG_E_DOCFILECORRUPT;

  // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<uint32_t> fat_sectors;
  for (uint32_t i = 0; i < 109 && fat_sectors.size() < nfat; ++i)
    fat_sectors.push_back(le32(h + 76 + 4 * i));
  std::vector<uint8_t> buf(ss);
  std::vector<bool> seen_difat;
  uint32_t d = first_difat;
  for (uint32_t i = 0; i < ndifat && fat_sectors.size() < nfat; ++i) {
    if (d >= nsect) return STG_E_DOCFILECORRUPT;
    // Allocated only once a DIFAT sector is really visited; most small files have none. It stops a
    // DIFAT chain that loops back on itself.
    if (seen_difat.empty()) seen_difat.assign(size_t(nsect), false);
    if (seen_difat[d]) return STG_E_DOCFILECORRUPT;
    seen_difat[d] = true;
    if (Result r = read_raw(uint64_t(d + 1) * ss, buf.data(), ss); r != S_OK) return r;
    // The last of the per entries is the link to the next DIFAT sector, so a 512-byte sector gives
    // 127 FAT sector numbers.
    for (uint32_t k = 0; k + 1 < per && fat_sectors.size() < nfat; ++k)
      fat_sectors.push_back(le32(buf.data() + 4 * k));
    d = le32(buf.data() + 4 * (per - 1));
  }
  if (fat_sectors.size() < nfat) return STG_E_DOCFILECORRUPT;

  fat.clear();
  fat.reserve(size_t(std::min<uint64_t>(uint64_t(nfat) * per, nsect)));
  for (uint32_t f : fat_sectors) {
    if (f >= nsect) return STG_E_DOCFILECORRUPT;
    if (Result r = read_raw(uint64_t(f + 1) * ss, buf.data(), ss); r != S_OK) return r;
    // Entries for sectors past the end of the file are dropped: with nsect 200 and two FAT sectors
    // of 128 entries, 200 of 256 are kept. So a sector number that chain() accepts from this table
    // lies in the file.
    for (uint32_t k = 0; k < per && fat.size() < nsect; ++k) fat.push_back(le32(buf.data() + 4 * k));
  }

  // Directory.
  std::vector<uint32_t> dir_chain;
  // The directory's length is not taken from the header, so its chain is followed to the end
  // marker.
  if (Result r = chain(first_dir, fat, UINT64_MAX, &dir_chain); r != S_OK) return r;
  if (dir_chain.empty()) return STG_E_DOCFILECORRUPT;
  std::vector<uint8_t> dir(dir_chain.size() * ss);
  for (size_t i = 0; i < dir_chain.size(); ++i)
    if (Result r = read_raw(uint64_t(dir_chain[i] + 1) * ss, dir.data() + i * ss, ss); r != S_OK)
      return r;
  const size_t nent = dir.size() / 128;

  struct Raw {
    std::shared_ptr<Node> node;
    uint32_t left, right, child;
  };
  std::vector<Raw> ents(nent);
  for (size_t i = 0; i < nent; ++i) {
    const uint8_t* e = dir.data() + i * 128;
    // 0: name (UTF-16, 64 bytes), 64: name length in bytes with the
    // terminator, 66: type, 67: colour, 68/72/76: left, right, child,
    // 80: class id, 96: state bits, 100: created, 108: modified,
    // 116: start sector, 120: size.
    uint8_t type = e[66];
    ents[i].left = le32(e + 68);
    ents[i].right = le32(e + 72);
    ents[i].child = le32(e + 76);
    // Entries of other types keep a null node, which the tree walk below rejects if a link leads
    // to them.
    if (type != TYPE_STORAGE && type != TYPE_STREAM && type != TYPE_ROOT) continue;
    uint16_t nlen = le16(e + 64);
    if (nlen > 64 || nlen % 2) return STG_E_DOCFILECORRUPT;
    auto n = std::make_shared<Node>();
    // The length includes the two-byte terminator: 6 gives two characters, 64 gives the maximum of
    // 31, and 0 or 2 an empty name.
    for (uint32_t k = 0; k + 2 < nlen && k < 62; k += 2) n->name.push_back(char16_t(le16(e + k)));
    n->type = type;
    memcpy(n->clsid.bytes, e + 80, 16);
    n->state_bits = le32(e + 96);
    n->ctime = le64(e + 100);
    n->mtime = le64(e + 108);
    n->start = le32(e + 116);
    // In version 3 only the low 32 bits count; the upper half of the field is ignored.
    n->size = major == 3 ? le32(e + 120) : le64(e + 120);
    ents[i].node = n;
  }
  if (!ents[0].node || ents[0].node->type != TYPE_ROOT) return STG_E_DOCFILECORRUPT;
  root = ents[0].node;

  // Walk the tree: every entry belongs to exactly one storage.
  std::vector<bool> used(nent, false);
  used[0] = true;
  std::vector<size_t> storages{0};
  while (!storages.empty()) {
    size_t sid = storages.back();
    storages.pop_back();
    Node& parent = *ents[sid].node;
    std::vector<uint32_t> stack;
    if (ents[sid].child != NOSTREAM) stack.push_back(ents[sid].child);
    while (!stack.empty()) {
      uint32_t id = stack.back();
      stack.pop_back();
      // Refusing entries already used rules out cycles and shared children, and bounds the walk by
      // the number of entries.
      if (id >= nent || used[id] || !ents[id].node || ents[id].node->type == TYPE_ROOT)
        return STG_E_DOCFILECORRUPT;
      used[id] = true;
      auto& child = ents[id].node;
      // The map sorts siblings itself, so the left/right order in the file is not relied on. Two
      // siblings whose names compare equal are corruption.
      if (!parent.children.emplace(child->name, child).second) return STG_E_DOCFILECORRUPT;
      if (ents[id].left != NOSTREAM) stack.push_back(ents[id].left);
      if (ents[id].right != NOSTREAM) stack.push_back(ents[id].right);
      child->depth = parent.depth + 1;
      if (child->type == TYPE_STORAGE) {
        // The root has depth 0, so the deepest storage accepted has depth 254; a stream may lie
        // one deeper.
        if (child->depth >= MAX_DEPTH) return STG_E_DOCFILECORRUPT;
        storages.push_back(id);
      }
    }
  }

  // Mini stream (the root entry's chain) and the mini-FAT.
  mini_size = root->size;
  std::vector<uint32_t> mini_chain;
  if (Result r = chain(root->start, fat, (mini_size + ss - 1) / ss, &mini_chain); r != S_OK) return r;
  mini_sector_off.clear();
  // The mini stream's sectors may be scattered, so each one's file offset is kept for resolve().
  for (uint32_t s : mini_chain) mini_sector_off.push_back(uint64_t(s + 1) * ss);
  std::vector<uint32_t> mf_chain;
  // Either marker means no mini-FAT. The table then stays empty, and resolving a non-empty small
  // stream fails in chain().
  if (first_minifat != ENDOFCHAIN && first_minifat != FREESECT)
    if (Result r = chain(first_minifat, fat, UINT64_MAX, &mf_chain); r != S_OK) return r;
  const uint64_t nmini = (mini_size + MINI_SECTOR - 1) / MINI_SECTOR;
  minifat.clear();
  for (uint32_t s : mf_chain) {
    if (minifat.size() >= nmini) break;
    if (Result r = read_raw(uint64_t(s + 1) * ss, buf.data(), ss); r != S_OK) return r;
    for (uint32_t k = 0; k < per && minifat.size() < nmini; ++k) minifat.push_back(le32(buf.data() + 4 * k));
  }
  // From here mini_size and mini_sector_off describe the mini stream; the root node no longer
  // does.
  root->size = 0;
  root->start = ENDOFCHAIN;
  return S_OK;
}

// Callers that change a stream run this first, because overlaying new runs needs the old ones to
// cover [0, size). The flag is set only on success, so after a failure the next call starts again
// from an empty list.
Result Doc::resolve(Node& n) {
  if (n.resolved) return S_OK;
  n.runs.clear();
  std::vector<uint32_t> c;
  auto add = [&n](uint64_t pos, uint64_t off, uint64_t len) {
    // Sectors that follow each other in the file merge into one run, so a contiguous stream needs
    // a single entry. Comparing offsets is enough, as pieces arrive in stream order and all lie in
    // the file.
    if (!n.runs.empty() && n.runs.back().off + n.runs.back().len == off) n.runs.back().len += len;
    else n.runs.push_back({pos, off, len});
  };
  if (n.size == 0) {
    // nothing to read
  } else if (n.size < MINI_CUTOFF) {
    // A 150-byte stream needs 3 mini sectors, giving pieces of 64, 64 and 22 bytes.
    uint64_t need = (n.size + MINI_SECTOR - 1) / MINI_SECTOR;
    if (Result r = chain(n.start, minifat, need, &c); r != S_OK) return r;
    for (size_t i = 0; i < c.size(); ++i) {
      // Two steps lead to the file: with ss 512, mini sector 20 is byte 1280 of the mini stream,
      // thus offset 256 in its sector at index 2.
      uint64_t byte = uint64_t(c[i]) * MINI_SECTOR;
      uint64_t sec = byte / ss;
      if (sec >= mini_sector_off.size() || byte >= mini_size)
        return STG_E_DOCFILECORRUPT;
      uint64_t len = std::min<uint64_t>(MINI_SECTOR, n.size - i * MINI_SECTOR);
      add(i * MINI_SECTOR, mini_sector_off[sec] + byte % ss, len);
    }
  } else {
    uint64_t need = (n.size + ss - 1) / ss;
    if (Result r = chain(n.start, fat, need, &c); r != S_OK) return r;
    for (size_t i = 0; i < c.size(); ++i) {
      uint64_t len = std::min<uint64_t>(ss, n.size - i * ss);
      add(i * uint64_t(ss), uint64_t(c[i] + 1) * ss, len);
    }
  }
  n.resolved = true;
  return S_OK;
}

Result Doc::read_at(Node& n, uint64_t pos, void* buf, size_t len) {
  if (len == 0) return S_OK;
  if (Result r = resolve(n); r != S_OK) return r;
  auto* out = static_cast<uint8_t*>(buf);
  // Finds the first run starting after pos, then steps back to the one holding it. With runs at 0
  // and 4096, pos 5000 lands in the second, 904 bytes in.
  auto it = std::upper_bound(n.runs.begin(), n.runs.end(), pos,
                             [](uint64_t p, const Run& run) { return p < run.pos; });
  if (it == n.runs.begin()) return STG_E_DOCFILECORRUPT;
  --it;
  while (len > 0 && it != n.runs.end()) {
    uint64_t in = pos - it->pos;
    size_t take = size_t(std::min<uint64_t>(len, it->len - in));
    if (it->src == ZEROS) {
      memset(out, 0, take);
    } else if (it->src == IN_SCRATCH || it->src == IN_OTHER) {
      const int from = fd_of(*it);
      if (from < 0) return STG_E_READFAULT;
      size_t done = 0;
      while (done < take) {
        ssize_t r = pread(from, out + done, take - done, off_t(it->off + in + done));
        if (r < 0 && x_interrupt_retry(errno)) continue;
        if (r <= 0) return STG_E_READFAULT;
        done += size_t(r);
      }
    } else if (Result r = read_raw(it->off + in, out, take); r != S_OK) {
      return r;
    }
    out += take;
    pos += take;
    len -= take;
    ++it;
  }
  // Bytes still wanted after the last run mean the range went past what the runs cover.
  return len == 0 ? S_OK : STG_E_DOCFILECORRUPT;
}

}  // namespace stg::detail
