// Doubly linked lists of pointers. A position names one item; a walk
//   for (x_list_pos pos = x_list_get_head_position(l); pos;) {
//     x_list_pos here = pos; void* item = x_list_get_next(l, &pos);
//     if (dead(item)) x_list_remove_at(l, here); }
// survives removing the item it has just passed. Items belong to the caller.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct x_list x_list;
typedef struct x_list_node* x_list_pos;

X_API x_list* x_list_create(void);          // null when out of memory
X_API void x_list_destroy(x_list* list);    // frees the links, not the items
// Adds an item at the head or the tail: its position, or null (list
// unchanged) when memory runs out.
X_API x_list_pos x_list_add_head(x_list* list, void* item);
X_API x_list_pos x_list_add_tail(x_list* list, void* item);
X_API x_list_pos x_list_get_head_position(const x_list* list);  // null when empty
// The item at *pos; *pos moves to the next position (null after the last).
// Null when pos or *pos is null.
X_API void* x_list_get_next(const x_list* list, x_list_pos* pos);
X_API void* x_list_get_at(const x_list* list, x_list_pos pos);
// Unlinks the position and returns its item; the position is gone after.
X_API void* x_list_remove_at(x_list* list, x_list_pos pos);
X_API void* x_list_remove_head(x_list* list);  // null when empty
X_API size_t x_list_get_count(const x_list* list);

X_END_DECLS
