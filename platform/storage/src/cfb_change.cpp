// Changing stream contents between commits: written bytes go to a scratch
// file beside the document and overlay the stream's runs; commit copies the
// runs into the new file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cfb_internal.h"
#include "xlib/x_interrupt.h"

namespace stg::detail {

namespace {

bool joins(const Run& a, const Run& b) {
  if (a.src != b.src || a.pos + a.len != b.pos) return false;
  return a.src == ZEROS || (a.off + a.len == b.off && a.ref == b.ref);
}

// The part [from, to) of a run.
Run part(const Run& r, uint64_t from, uint64_t to) {
  Run p = r;
  p.pos = from;
  p.off = r.src == ZEROS ? 0 : r.off + (from - r.pos);
  p.len = to - from;
  return p;
}

// Puts `nr` over the runs (which cover [0, size)); a gap between the old end
// and nr becomes zeros.
void overlay(std::vector<Run>& runs, uint64_t size, const Run& nr) {
  if (nr.pos > size) runs.push_back({size, 0, nr.pos - size, ZEROS});
  const uint64_t end = nr.pos + nr.len;
  // Fast path: appending at the end, usually right after the last write.
  if (nr.pos >= size || (!runs.empty() && runs.back().pos + runs.back().len <= nr.pos)) {
    if (!runs.empty() && joins(runs.back(), nr)) runs.back().len += nr.len;
    else runs.push_back(nr);
    return;
  }
  std::vector<Run> out;
  out.reserve(runs.size() + 2);
  bool placed = false;
  for (const Run& r : runs) {
    uint64_t rend = r.pos + r.len;
    if (rend <= nr.pos || r.pos >= end) {
      if (r.pos >= end && !placed) {
        out.push_back(nr);
        placed = true;
      }
      out.push_back(r);
      continue;
    }
    if (r.pos < nr.pos) out.push_back(part(r, r.pos, nr.pos));
    if (!placed) {
      out.push_back(nr);
      placed = true;
    }
    if (rend > end) out.push_back(part(r, end, rend));
  }
  if (!placed) out.push_back(nr);
  // Join neighbours that continue each other.
  runs.clear();
  for (const Run& r : out) {
    if (!runs.empty() && joins(runs.back(), r)) runs.back().len += r.len;
    else runs.push_back(r);
  }
}

}  // namespace

Result Doc::write_at(Node& n, uint64_t pos, const void* buf, size_t len) {
  if (len == 0) return S_OK;
  // Before anything is written: a write that fails half-way changed the file too.
  stamp = next_stamp();
  if (Result r = resolve(n); r != S_OK) return r;
  if (scratch_fd < 0) {
    // An unnamed file in the document's folder: it disappears with the
    // process, and it lies on the disk the document will be written to.
    std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
    scratch_fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (scratch_fd < 0) {
      std::string tmpl = path + ".XXXXXX";
      std::vector<char> b(tmpl.begin(), tmpl.end());
      b.push_back('\0');
      scratch_fd = mkstemp(b.data());
      if (scratch_fd < 0) return errno_result(errno);
      unlink(b.data());
    }
    scratch_end = 0;
  }
  const auto* in = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (done < len) {
    ssize_t w = pwrite(scratch_fd, in + done, len - done, off_t(scratch_end + done));
    if (w < 0 && x_interrupt_retry(errno)) continue;
    if (w <= 0) return errno_result(w < 0 ? errno : ENOSPC);
    done += size_t(w);
  }
  try {
    overlay(n.runs, n.size, {pos, scratch_end, len, IN_SCRATCH});
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  scratch_end += len;
  n.size = std::max(n.size, pos + len);
  return S_OK;
}

Result Doc::link_at(Node& n, uint64_t pos, int src_fd, uint64_t off, uint64_t len) {
  if (len == 0) return S_OK;
  if (Result r = resolve(n); r != S_OK) return r;
  // One descriptor of our own for each source file.
  struct stat want;
  if (fstat(src_fd, &want) != 0) return STG_E_READFAULT;
  uint32_t ref = 0;
  for (; ref < others.size(); ++ref) {
    struct stat st;
    if (fstat(others[ref], &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino) break;
  }
  try {
    if (ref == others.size()) {
      others.reserve(others.size() + 1);
      const int fd = fcntl(src_fd, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) return errno == EMFILE || errno == ENFILE ? STG_E_INSUFFICIENTMEMORY : STG_E_READFAULT;
      others.push_back(fd);
    }
    Run nr{pos, off, len, IN_OTHER};
    nr.ref = ref;
    overlay(n.runs, n.size, nr);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  n.size = std::max(n.size, pos + len);
  return S_OK;
}

int Doc::fd_of(const Run& r) const {
  switch (r.src) {
    case IN_FILE: return from_memory ? -1 : fd;
    case IN_SCRATCH: return scratch_fd;
    case IN_OTHER: return r.ref < others.size() ? others[r.ref] : -1;
    default: return -1;
  }
}

Result Doc::set_size(Node& n, uint64_t size) {
  stamp = next_stamp();
  if (Result r = resolve(n); r != S_OK) return r;
  if (size > n.size) {
    Run z{n.size, 0, size - n.size, ZEROS};
    if (!n.runs.empty() && joins(n.runs.back(), z)) n.runs.back().len += z.len;
    else n.runs.push_back(z);
  } else {
    while (!n.runs.empty() && n.runs.back().pos >= size) n.runs.pop_back();
    if (!n.runs.empty()) n.runs.back().len = std::min(n.runs.back().len, size - n.runs.back().pos);
  }
  n.size = size;
  return S_OK;
}

}  // namespace stg::detail
