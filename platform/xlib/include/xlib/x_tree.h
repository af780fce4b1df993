// Ordered trees (balanced binary search trees). x_tree orders keys that are
// pointers (strings or anything else) by a comparison callback; x_dtree
// orders doubles. Keys and values belong to the caller: a tree stores the
// pointers and frees neither. Every tree keeps its node count. Nodes stay at
// their address until deleted, so a node pointer is a stable position;
// to delete while walking, take the next node first.
#pragma once
#include <stddef.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// Three-way comparison: negative, 0 or positive as a is less than, equal to
// or greater than b.
typedef int (*x_compare_func)(const void* a, const void* b);
// Comparisons for the common key kinds: texts by x_str_cmp (byte order,
// null first) and raw pointer values.
X_API int x_compare_str(const void* a, const void* b);
X_API int x_compare_ptr(const void* a, const void* b);

// Results of the insert functions.
enum { X_TREE_NO_MEMORY = 0, X_TREE_INSERTED = 1, X_TREE_EXISTS = -1 };

typedef struct x_tree x_tree;
typedef struct x_tree_node x_tree_node;

// A new empty tree ordered by cmp (null: x_compare_ptr); null when out of memory.
X_API x_tree* x_tree_create(x_compare_func cmp);
// Frees the tree and its nodes; null is ignored.
X_API void x_tree_destroy(x_tree* tree);
// Inserts key with value: X_TREE_INSERTED; X_TREE_EXISTS when an equal key is
// present (nothing changes); X_TREE_NO_MEMORY (tree unchanged).
X_API int x_tree_insert(x_tree* tree, const void* key, void* value);
// The node with a key equal to key, or null.
X_API x_tree_node* x_tree_lookup(const x_tree* tree, const void* key);
// The first node whose key is not less than key, or null.
X_API x_tree_node* x_tree_lower_bound(const x_tree* tree, const void* key);
X_API x_tree_node* x_tree_first(const x_tree* tree);  // null when empty
X_API x_tree_node* x_tree_last(const x_tree* tree);   // null when empty
X_API x_tree_node* x_tree_next(const x_tree* tree, const x_tree_node* node);  // null at the end
X_API x_tree_node* x_tree_prev(const x_tree* tree, const x_tree_node* node);  // null at the start
// Removes the node (which must belong to the tree). 1, or 0 for null.
X_API int x_tree_delete(x_tree* tree, x_tree_node* node);
X_API size_t x_tree_count(const x_tree* tree);
X_API const void* x_tree_node_key(const x_tree_node* node);
X_API void* x_tree_node_value(const x_tree_node* node);
X_API void x_tree_node_set_value(x_tree_node* node, void* value);

// Trees keyed by doubles, ordered by the three-way comparison: greater 1,
// equal 0, otherwise -1. A NaN key never equals anything, not even itself:
// every insert of NaN adds a node and lookups of NaN find nothing. NaN nodes
// sit before all numbers (the newest first), so they never disturb the order
// of the numbers.
typedef struct x_dtree x_dtree;
typedef struct x_dtree_node x_dtree_node;

X_API x_dtree* x_dtree_create(void);
X_API void x_dtree_destroy(x_dtree* tree);
X_API int x_dtree_insert(x_dtree* tree, double key, void* value);
X_API x_dtree_node* x_dtree_lookup(const x_dtree* tree, double key);
// The first node whose key is not less than key; null for a NaN key.
X_API x_dtree_node* x_dtree_lower_bound(const x_dtree* tree, double key);
X_API x_dtree_node* x_dtree_first(const x_dtree* tree);
X_API x_dtree_node* x_dtree_last(const x_dtree* tree);
X_API x_dtree_node* x_dtree_next(const x_dtree* tree, const x_dtree_node* node);
X_API x_dtree_node* x_dtree_prev(const x_dtree* tree, const x_dtree_node* node);
X_API int x_dtree_delete(x_dtree* tree, x_dtree_node* node);
X_API size_t x_dtree_count(const x_dtree* tree);
X_API double x_dtree_node_key(const x_dtree_node* node);
X_API void* x_dtree_node_value(const x_dtree_node* node);
X_API void x_dtree_node_set_value(x_dtree_node* node, void* value);
// The comparison the double trees use.
X_API int x_dtree_compare(double a, double b);

X_END_DECLS
