// Allocator policy for large matrices.
//
// Scripts allocate and release big element arrays all the time: every read
// of a variable into an expression is a copy, and most operator results
// replace an operand. Left to its defaults, glibc serves blocks above its
// mmap threshold (32 MiB at most) from fresh mappings and unmaps them on
// release, so each copy of a large matrix pays one page fault per 4 KiB page;
// on a virtual machine that costs more than the arithmetic itself. Serving
// blocks up to that maximum from the heap, and trimming the heap only when
// more than 512 MiB at its top are free, lets released storage be reused at
// once. Larger blocks keep their own mappings. Every host of the interpreter
// gets this through ql_create.
#include <malloc.h>

#include "ql_internal.h"

namespace ql {

void keep_large_blocks() {
  static const bool done = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc refuses more on 64-bit
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
  }();
  (void)done;
}

}  // namespace ql
