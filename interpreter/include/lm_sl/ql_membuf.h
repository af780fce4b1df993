// Registered memory buffers: how scripts name bytes of a real matrix's
// storage by number without ever holding a raw pointer. An address is
// id x 2^32 + byte offset, where the id names a registered storage block;
// the registration ends when the interpreter frees or moves the storage,
// after which the address is refused.
#pragma once
#include <stddef.h>
#include "lm_sl/ql_value.h"

X_BEGIN_DECLS

// Registers the element storage of a real matrix (the same storage always
// gets the same id) and returns the address of its first element; -1 when
// the value is no real matrix or no id is free.
X_API double ql_mem_address(const Datum* value);
// The pointer behind an address when it names `width` bytes inside a live
// registered buffer; null for anything else (stale, out of range, negative,
// fractional or not finite).
X_API void* ql_mem_resolve(double address, size_t width);
// Called by the interpreter whenever element storage is freed or moved.
X_API void ql_mem_forget(const void* storage);

X_END_DECLS
