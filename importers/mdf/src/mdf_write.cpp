// The write side of the MDF library: laying out new groups and files when
// they close, and the sorted copy of an unsorted file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mdf_internal.h"

namespace mdf {
namespace {

// Appends a block at the end of a file being written; records where.
void append_block(MdfFile& f, Block* b) {
  // An ID block takes exactly 64 bytes in the file whatever its buffer holds, as the header block
  // starts at offset 64.
  size_t n = b->kind == kId ? 64 : b->b.size();
  write_at(f.src.fd(), f.atomic, f.end, b->b.data(), n);
  // From here on new_off >= 0 means "already in the file": put_linked skips such a block and
  // rewrite_block finds it by this offset.
  b->new_off = int64_t(f.end);
  f.end += n;
}

// Overwrites a block where it stands, so its size must not have changed since it was placed. A
// block appended in this session is found by new_off, one loaded from disk by file_off.
void rewrite_block(MdfFile& f, Block* b) {
  int64_t off = b->new_off >= 0 ? b->new_off : b->file_off;
  write_at(f.src.fd(), f.atomic, uint64_t(off), b->b.data(), b->kind == kId ? 64 : b->b.size());
}

// Four header bytes, the text, then one byte for the terminator: "abc" makes a block of 8 bytes.
// Text beyond 65530 bytes is cut, since the block length must fit 16 bits.
Block* text_block(MdfFile& f, const std::string& text) {
  Block* t = f.new_block(kTX, std::min<size_t>(4 + text.size() + 1, 65535));
  std::memcpy(&t->b[4], text.data(), t->b.size() - 5);
  return t;
}

// A block linked from `holder` written before it (when present).
void put_linked(MdfFile& f, Block* holder, int field) {
  // The new_off test also keeps a block shared by several holders from being written twice.
  Block* t = holder->links.get(field);
  if (t && t->new_off < 0) append_block(f, t);
}

}  // namespace

// Writes from the leaves up: a block can only store the offset of a block that already has one. So
// channels go before their channel group, that before the data group, and the file header is
// updated last, when everything it leads to is in place.
void write_group_layout(MdfGroup& gr) {
  MdfFile& f = *gr.file;
  std::vector<Block*> chain;
  for (Block* n = gr.cg->link(cg::kFirstCn); n; n = n->link(cn::kNext)) chain.push_back(n);
  // Last channel first, because each channel stores the offset of the next one.
  for (size_t k = chain.size(); k-- > 0;) {
    Block* n = chain[k];
    put_linked(f, n, cn::kExtension);
    put_linked(f, n, cn::kConversion);
    put_linked(f, n, cn::kComment);
    for (int field : {cn::kNext, cn::kConversion, cn::kExtension, cn::kComment}) n->resolve(field);
    // No dependency block is written here, so an offset left in this field would point at nothing
    // useful.
    n->put32(cn::kDependency, 0);
    append_block(f, n);
  }
  // Must come before put_linked, which then writes the new text instead of the old comment.
  if (gr.has_new_comment) gr.cg->links.set(cg::kComment, text_block(f, gr.new_comment));
  put_linked(f, gr.cg, cg::kComment);
  for (int field : {cg::kNext, cg::kFirstCn, cg::kComment}) gr.cg->resolve(field);
  append_block(f, gr.cg);
  if (Block* t = gr.dg->links.get(dg::kTrigger)) {
    put_linked(f, t, tr::kComment);
    t->resolve(tr::kComment);
    append_block(f, t);
  }
  for (int field : {dg::kNext, dg::kFirstCg, dg::kTrigger}) gr.dg->resolve(field);
  append_block(f, gr.dg);
  f.hd->resolve(hd::kFirstDg);
  rewrite_block(f, f.hd);
}

// Only the header's own links are settled here; the header keeps its place and is overwritten
// there, after the comment it points to has been appended.
void write_file_layout(MdfFile& f) {
  if (f.has_new_comment) {
    Block* t = text_block(f, f.new_comment);
    f.hd->links.set(hd::kComment, t);
    append_block(f, t);
  }
  for (int field : {hd::kFirstDg, hd::kComment, hd::kProgram}) f.hd->resolve(field);
  rewrite_block(f, f.hd);
}

namespace {

// Shared by all sorts in the process; null means no polling, a nonzero answer means stop.
int (*g_interrupt_poll)(void) = nullptr;

// ---- sorting

struct Out {
  // Owned until sort_file hands it to the commit; leaving early for any reason lets the destructor
  // abort the output. The descriptor belongs to it and is not closed separately.
  x_atomic_file* atomic = nullptr;
  int fd = -1;
  uint64_t end = 0;
  ~Out() {
    if (atomic) x_atomic_abort(atomic);
  }
  // Appends a copy of a block; its offset.
  uint32_t put(const uint8_t* p, size_t n) {
    write_at(fd, atomic, end, p, n);
    uint64_t at = end;
    end += n;
    // Links in the file are 32 bits wide, so no block may end beyond that range.
    if (end > UINT32_MAX) raise(kWriteFailed, "sorted file larger than 4 GB");
    return uint32_t(at);
  }
  uint32_t put(const std::vector<uint8_t>& b) { return put(b.data(), b.size()); }
  // A missing block gives 0, which is stored as the empty link.
  uint32_t put(const Block* b) { return b ? put(b->b.data(), b->b.size()) : 0; }
};

// One per source channel group. Both used and buf.size() are multiples of the record size, so a
// buffer fills exactly and no record is split between two flushes.
struct Entry {
  uint64_t out;       // where this group's next records go
  uint16_t size;      // record size
  uint8_t id;         // record id in the source
  uint64_t bytes;     // records x record size
  std::vector<uint8_t> buf;
  size_t used = 0;
  size_t capacity = 0;  // whole records
};

// Advances e.out, so the group's next flush continues where this one ended. Also serves for the
// partly filled buffer at the end.
void flush(Out& o, Entry& e) {
  if (e.used == 0) return;
  write_at(o.fd, o.atomic, e.out, e.buf.data(), e.used);
  e.out += e.used;
  e.used = 0;
}

// Buffers for the groups of one data group, shared out by their share of
// its bytes within a fixed budget; a buffer holds at least one record and
// at most 65280 bytes, what one group cannot use goes to the others.
void size_buffers(std::vector<Entry*>& es) {
  // Example with 10-byte records, groups A of 10000 and B of 3990000 bytes: A's share is 4989,
  // plus one record 4999; B's is cut to 65280 and the rest goes into carry. The second pass raises
  // A to 10000. A then buffers 1000 records, B 6528.
  constexpr uint64_t kBudget = 2000000 - 4096, kCap = 65280;
  uint64_t total = 0;
  for (Entry* e : es) total += e->bytes;
  if (total == 0) return;
  std::vector<uint64_t> v(es.size(), 0);
  uint64_t carry = 0;
  for (size_t k = 0; k < es.size(); ++k) {
    if (es[k]->bytes == 0) continue;
    uint64_t share = uint64_t(std::floor(double(kBudget) * double(es[k]->bytes) / double(total)));
    // The extra record size keeps a tiny share from rounding down to less than one record.
    v[k] = std::min(share, es[k]->bytes) + es[k]->size;
    if (v[k] > kCap) carry += v[k] - kCap, v[k] = kCap;
  }
  for (size_t k = 0; k < es.size() && carry; ++k) {
    if (es[k]->bytes == 0 || v[k] >= es[k]->bytes || v[k] >= kCap) continue;
    uint64_t add = std::min(carry, es[k]->bytes - v[k]);
    v[k] += add, carry -= add;
    if (v[k] > kCap) carry += v[k] - kCap, v[k] = kCap;
  }
  for (size_t k = 0; k < es.size(); ++k) {
    Entry& e = *es[k];
    if (e.bytes == 0) continue;
    // A record longer than kCap still gets room for one, so such a buffer exceeds the cap. The
    // division then drops any partial record: 65280 bytes at 100 per record become 652 records.
    uint64_t size = std::max<uint64_t>(v[k], e.size);
    e.capacity = size_t(size / e.size);
    e.buf.resize(e.capacity * e.size);
  }
}

// Output order is ID, header, program block, comment, a reserved data area, then all other blocks.
// The first pass only measures and decides; the second copies the blocks and assigns each group
// its slice of the data area; the third distributes the records into those slices.
int16_t sort_file(const std::string& src_path, const std::string& dst_path) {
  struct stat sa, sb;
  // Compares device and inode, so another spelling of the path or a hard link is caught too. A
  // destination that does not exist yet passes.
  if (stat(src_path.c_str(), &sa) == 0 && stat(dst_path.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
      sa.st_ino == sb.st_ino)
    raise(kWriteFailed, dst_path + " is the source");
  std::unique_ptr<MdfFile> f = load_file(src_path, MDF_READ, false);
  bool unsorted = false;
  uint64_t data = 0;
  for (Block* d = f->hd->link(hd::kFirstDg); d; d = d->link(dg::kNext)) {
    int n = 0;
    for (Block* c = d->link(dg::kFirstCg); c; c = c->link(cg::kNext)) {
      ++n;
      data += uint64_t(c->u32(cg::kRecords)) * c->u16(cg::kRecordSize);
    }
    // The stored group count is enough to call the file unsorted, even if the chain holds only one
    // group.
    if (n > 1 || d->u16(dg::kCgCount) > 1) unsorted = true;
  }
  // Returns before the destination is opened, so an existing file there stays untouched.
  if (!unsorted) return kAlreadySorted;
  if (data > UINT32_MAX) raise(kFileFormat, "data larger than 4 GB");

  Out o;
  x_error* err = nullptr;
  o.atomic = x_atomic_open(dst_path.c_str(), &err);
  if (!o.atomic) {
    x_error_free(err);
    raise(kCannotOpenFile, dst_path);
  }
  o.fd = x_atomic_fd(o.atomic);
  std::vector<uint8_t> head = f->hd->b.copy();
  o.put(std::vector<uint8_t>(f->id->b.begin(), f->id->b.begin() + 64));
  // Holds the header's place for now; it is written again once its links are known.
  o.put(head);
  uint32_t pr = o.put(f->hd->link(hd::kProgram));
  uint32_t comment = o.put(f->hd->link(hd::kComment));
  const uint64_t d0 = o.end;
  // Skips the data area, whose size is known from the counts; blocks put from here on land behind
  // it.
  o.end = d0 + data;

  std::vector<Entry> entries;
  std::vector<std::pair<Block*, size_t>> dg_first_entry;  // each source DG and its first entry
  // Each new data group links to the one before it, so the output chain runs backwards: source
  // groups A, B, C are reached from the header as C, B, A. The channels below are chained the same
  // way through prev_cn.
  uint32_t prev_dg = 0, groups = 0;
  uint64_t running = d0;
  for (Block* d = f->hd->link(hd::kFirstDg); d; d = d->link(dg::kNext)) {
    dg_first_entry.push_back({d, entries.size()});
    for (Block* c = d->link(dg::kFirstCg); c; c = c->link(cg::kNext)) {
      uint32_t tr_off = 0;
      // Every channel group gets its own data group, hence its own copy of the trigger and its
      // comment.
      if (Block* t = d->link(dg::kTrigger)) {
        std::vector<uint8_t> tb = t->b.copy();
        x_put_le32(&tb[tr::kComment], o.put(t->link(tr::kComment)));
        tr_off = o.put(tb);
      }
      uint32_t prev_cn = 0;
      for (Block* n = c->link(cg::kFirstCn); n; n = n->link(cn::kNext)) {
        std::vector<uint8_t> nb = n->b.copy();
        x_put_le32(&nb[cn::kConversion], o.put(n->link(cn::kConversion)));
        x_put_le32(&nb[cn::kExtension], o.put(n->link(cn::kExtension)));
        x_put_le32(&nb[cn::kComment], o.put(n->link(cn::kComment)));
        x_put_le32(&nb[cn::kDependency], 0);  // dependency blocks are not read, so not copied
        x_put_le32(&nb[cn::kNext], prev_cn);
        prev_cn = o.put(nb);
      }
      std::vector<uint8_t> cb = c->b.copy();
      x_put_le32(&cb[cg::kComment], o.put(c->link(cg::kComment)));
      x_put_le32(&cb[cg::kFirstCn], prev_cn);
      x_put_le32(&cb[cg::kNext], 0);
      x_put_le16(&cb[cg::kRecordId], 0);
      uint32_t cg_off = o.put(cb);
      // Built from zeros rather than copied, so the record id count stays 0, matching records
      // written without ids.
      std::vector<uint8_t> db(dg::kSize, 0);
      x_put_le16(&db[0], kDG);
      x_put_le16(&db[2], dg::kSize);
      x_put_le32(&db[dg::kNext], prev_dg);
      x_put_le32(&db[dg::kFirstCg], cg_off);
      x_put_le32(&db[dg::kTrigger], tr_off);
      // Slices follow each other without gaps: with d0 = 1000 and groups of 600 and 400 bytes,
      // data starts at 1000 and 1600.
      x_put_le32(&db[dg::kData], uint32_t(running));
      x_put_le16(&db[dg::kCgCount], 1);
      prev_dg = o.put(db);
      ++groups;
      Entry e;
      e.out = running;
      e.size = c->u16(cg::kRecordSize);
      e.id = uint8_t(c->u16(cg::kRecordId));
      e.bytes = uint64_t(c->u32(cg::kRecords)) * e.size;
      running += e.bytes;
      entries.push_back(std::move(e));
    }
  }
  x_put_le32(&head[hd::kFirstDg], prev_dg);
  x_put_le32(&head[hd::kProgram], pr);
  x_put_le32(&head[hd::kComment], comment);
  // The count field has 16 bits; with more groups it stays at 65535 while the chain still holds
  // them all.
  x_put_le16(&head[hd::kDgCount], uint16_t(std::min<uint32_t>(groups, 65535)));
  write_at(o.fd, o.atomic, 64, head.data(), head.size());

  for (size_t k = 0; k < dg_first_entry.size(); ++k) {
    Block* d = dg_first_entry[k].first;
    size_t first = dg_first_entry[k].second;
    size_t last = k + 1 < dg_first_entry.size() ? dg_first_entry[k + 1].second : entries.size();
    std::vector<Entry*> es;
    uint64_t records = 0;
    size_t e_index = 0;
    for (Block* c = d->link(dg::kFirstCg); c; c = c->link(cg::kNext), ++e_index)
      records += c->u32(cg::kRecords);
    // Pointers into entries hold because the vector no longer grows.
    for (size_t i = first; i < last; ++i) es.push_back(&entries[i]);
    size_buffers(es);
    uint16_t nids = d->u16(dg::kRecordIds);
    if (nids > 2) raise(kFileFormat, "record ids");
    uint64_t pos = d->u32(dg::kData);
    // Records without ids all go to the first group; when those have no
    // bytes there is nothing to copy, however many a damaged count claims
    // (some four billion would otherwise be counted one by one).
    if (nids == 0 && !es.empty() && es.front()->size == 0) records = 0;
    for (uint64_t r = 0; r < records; ++r) {
      // Asked before the first record and then every 4096, to keep the poll cheap.
      if ((r & 4095) == 0 && g_interrupt_poll && g_interrupt_poll()) raise(kInterrupted, "interrupted");
      Entry* e = es.empty() ? nullptr : es.front();
      if (nids) {
        uint8_t id;
        if (!f->src.read(pos, &id, 1)) raise(kFileFormat, "record at " + std::to_string(pos));
        pos += 1;
        e = nullptr;
        // If two groups carry the same id, the first in the chain takes the record.
        for (Entry* x : es)
          if (x->id == id) {
            e = x;
            break;
          }
        if (!e) raise(kFileFormat, "record id " + std::to_string(id));
      }
      if (!e) raise(kFileFormat, "records without a group");
      if (e->size) {
        // A group that counted no records has no buffer to read into.
        if (e->buf.empty()) raise(kFileFormat, "more records than counted");
        if (!f->src.read(pos, e->buf.data() + e->used, e->size)) raise(kFileFormat, "record at " + std::to_string(pos));
        e->used += e->size;
        if (e->used == e->buf.size()) flush(o, *e);
      }
      // The trailing id byte stays behind: sorted records carry no ids.
      pos += e->size + (nids == 2 ? 1 : 0);
    }
    // Writes the remainders and frees the memory, so the buffer budget applies to one data group
    // at a time.
    for (Entry* e : es) {
      flush(o, *e);
      std::vector<uint8_t>().swap(e->buf);
    }
  }
  // The last check: a stop asked for now leaves the old file, and once the
  // copy has its name the sort has finished.
  if (g_interrupt_poll && g_interrupt_poll()) raise(kInterrupted, "interrupted");
  x_error* cerr = nullptr;
  x_atomic_file* a = o.atomic;
  // Cleared before the commit, so that the destructor does not abort a file the commit has taken
  // over.
  o.atomic = nullptr;
  if (!x_atomic_commit(a, &cerr)) {
    std::string why = cerr ? x_error_get_message(cerr) : dst_path;
    x_error_free(cerr);
    raise(kWriteFailed, why);
  }
  return 0;
}

}  // namespace
}  // namespace mdf

using namespace mdf;

int16_t MDF_SortFile(const char* source, const char* destination) {
  return guarded(true, [&]() -> int16_t {
    // Null must be turned away before the std::string parameters are built from it.
    if (!source || !*source) raise(kCannotOpenFile, "");
    if (!destination || !*destination) raise(kCannotOpenFile, "");
    return sort_file(source, destination);
  });
}

// Null switches polling off again.
void MDF_SetInterruptPoll(int (*poll)(void)) { g_interrupt_poll = poll; }

// Goes by the chains alone, not the stored group count that sort_file also considers, and stops at
// the first data group with two or more channel groups.
int16_t MDF_SortState(const char* path) {
  return guarded(true, [&]() -> int16_t {
    if (!path || !*path) raise(kCannotOpenFile, "");
    std::unique_ptr<MdfFile> f = load_file(path, MDF_READ, false);
    for (Block* d = f->hd->link(hd::kFirstDg); d; d = d->link(dg::kNext)) {
      int n = 0;
      for (Block* c = d->link(dg::kFirstCg); c; c = c->link(cg::kNext)) ++n;
      if (n > 1) return kGroupsShareDataGroup;
    }
    return 0;
  });
}
