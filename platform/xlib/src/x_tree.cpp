// AVL trees with parent links, shared by the pointer-keyed and the
// double-keyed trees. The algorithms only ever ask "which side", so a
// comparison that is not a strict order cannot break the tree's structure.
#include "xlib/x_tree.h"
#include "xlib/x_mem.h"
#include "xlib/x_str.h"

#include <cmath>
#include <cstdint>
#include <new>

// Keeps ordered maps from a pointer or a double to a value pointer, as height-balanced binary
// trees. The public functions turn a key into a "which side" function and pass it to the shared
// Avl template, which searches, links and rebalances. Single nodes are allocated and freed by the
// public functions, whole trees by Avl::clear. Nodes serve as iterators through their parent
// links, so a node pointer stays usable until that node is deleted or its tree destroyed. Keys and
// values are stored as given, and pointers among them are not freed here.
struct x_tree_node {
  const void* key;
  void* value;
  x_tree_node* left;
  x_tree_node* right;
  x_tree_node* parent;
  int height;
};

struct x_dtree_node {
  double key;
  void* value;
  x_dtree_node* left;
  x_dtree_node* right;
  x_dtree_node* parent;
  int height;
};

namespace {

// Between calls, parent links mirror child links, a leaf has height 1, the heights of two siblings
// differ by at most one, and count matches the linked nodes. Nodes must come from the x_mem
// allocator, as clear() hands them to x_free.
template <class Node>
struct Avl {
  Node* root = nullptr;
  size_t count = 0;

  static int h(const Node* n) { return n ? n->height : 0; }
  static void fix(Node* n) {
    int l = h(n->left), r = h(n->right);
    n->height = (l > r ? l : r) + 1;
  }
  // Hangs repl, which may be null, where old hung; a null parent means old was the root. The links
  // inside old are left alone, so the caller still has to set them.
  void replace_child(Node* parent, Node* old, Node* repl) {
    if (!parent) root = repl;
    else if (parent->left == old) parent->left = repl;
    else parent->right = repl;
    if (repl) repl->parent = parent;
  }
  // Lifts x's right child y into x's place and returns y. The subtree between the two changes from
  // y's left to x's right, which keeps the key order. y must exist.
  Node* rotate_left(Node* x) {
    Node* y = x->right;
    x->right = y->left;
    if (y->left) y->left->parent = x;
    replace_child(x->parent, x, y);
    y->left = x;
    x->parent = y;
    // x now lies below y, so its height has to be right before y's is computed from it.
    fix(x);
    fix(y);
    return y;
  }
  Node* rotate_right(Node* x) {
    Node* y = x->left;
    x->left = y->right;
    if (y->right) y->right->parent = x;
    replace_child(x->parent, x, y);
    y->right = x;
    x->parent = y;
    fix(x);
    fix(y);
    return y;
  }
  // Restores balance from n up to the root.
  void rebalance(Node* n) {
    // n starts at the lowest node whose subtrees changed; the heights below it must already be
    // right.
    while (n) {
      fix(n);
      int bal = h(n->left) - h(n->right);
      if (bal > 1) {
        // A child leaning inward is turned outward first, or the single rotation would only move
        // the excess to the other side. Inserting 1, 3, 2 does this mirrored: 3 is rotated right
        // below 1, then 1 left, and 2 ends on top. Equal heights, which an erase can leave, need
        // just the single rotation.
        if (h(n->left->left) < h(n->left->right)) rotate_left(n->left);
        n = rotate_right(n);
      } else if (bal < -1) {
        if (h(n->right->right) < h(n->right->left)) rotate_right(n->right);
        // n is now the top of the rotated part, so the step to its parent below skips nothing.
        n = rotate_left(n);
      }
      n = n->parent;
    }
  }

  // cmp(key, node) gives the side: negative left, positive right, 0 found.
  template <class Cmp>
  Node* find(Cmp cmp) const {
    Node* n = root;
    while (n) {
      int c = cmp(n);
      if (c == 0) return n;
      n = c < 0 ? n->left : n->right;
    }
    return nullptr;
  }
  // First node for which not_less(node) holds, assuming it holds for a suffix.
  template <class Pred>
  Node* lower_bound(Pred not_less) const {
    Node* n = root;
    Node* best = nullptr;
    while (n) {
      // A hit is only the best so far; a smaller one can still lie to the left.
      if (not_less(n)) {
        best = n;
        n = n->left;
      } else {
        n = n->right;
      }
    }
    return best;
  }
  template <class Cmp>
  int insert(Node* fresh, Cmp cmp) {
    Node* parent = nullptr;
    // link is the address of the pointer to fill, so an empty tree needs no case of its own: it is
    // then &root.
    Node** link = &root;
    while (*link) {
      parent = *link;
      int c = cmp(parent);
      if (c == 0) return X_TREE_EXISTS;
      link = c < 0 ? &parent->left : &parent->right;
    }
    fresh->left = fresh->right = nullptr;
    fresh->parent = parent;
    fresh->height = 1;
    *link = fresh;
    ++count;
    rebalance(parent);
    return X_TREE_INSERTED;
  }
  // Unlinks n without freeing it. Nodes are relinked rather than their contents copied, so
  // pointers to the other nodes keep their key and value.
  void erase(Node* n) {
    Node* start;
    if (n->left && n->right) {
      // Swap in the in-order successor, which has no left child.
      Node* s = n->right;
      while (s->left) s = s->left;
      // Rebalancing starts at the lowest node that loses height. That is the successor's old
      // parent, or the successor itself when it was n's direct child, since n would be gone from
      // the path.
      start = s->parent == n ? s : s->parent;
      if (s->parent != n) {
        replace_child(s->parent, s, s->right);
        s->right = n->right;
        s->right->parent = s;
      }
      replace_child(n->parent, n, s);
      s->left = n->left;
      s->left->parent = s;
    } else {
      start = n->parent;
      replace_child(n->parent, n, n->left ? n->left : n->right);
    }
    --count;
    rebalance(start);
  }
  Node* first() const {
    Node* n = root;
    while (n && n->left) n = n->left;
    return n;
  }
  Node* last() const {
    Node* n = root;
    while (n && n->right) n = n->right;
    return n;
  }
  static Node* next(const Node* n) {
    if (!n) return nullptr;
    if (n->right) {
      Node* m = n->right;
      while (m->left) m = m->left;
      return m;
    }
    while (n->parent && n->parent->right == n) n = n->parent;
    return n->parent;
  }
  static Node* prev(const Node* n) {
    if (!n) return nullptr;
    if (n->left) {
      Node* m = n->left;
      while (m->right) m = m->right;
      return m;
    }
    while (n->parent && n->parent->left == n) n = n->parent;
    return n->parent;
  }
  void clear() {
    // Frees without recursion: walk down, freeing nodes whose subtrees are done.
    Node* n = root;
    while (n) {
      if (n->left) {
        n = n->left;
      } else if (n->right) {
        n = n->right;
      } else {
        Node* p = n->parent;
        // Clearing the parent's link keeps the walk from going down into the freed node again.
        if (p) (p->left == n ? p->left : p->right) = nullptr;
        x_free(n);
        n = p;
      }
    }
    root = nullptr;
    count = 0;
  }
};

// Reduces a comparison result to -1, 0 or 1.
int sign(int c) { return (c > 0) - (c < 0); }

}  // namespace

struct x_tree {
  Avl<x_tree_node> avl;
  x_compare_func cmp;
};

struct x_dtree {
  Avl<x_dtree_node> avl;
};

int x_compare_str(const void* a, const void* b) {
  return x_str_cmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

int x_compare_ptr(const void* a, const void* b) {
  auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return (x > y) - (x < y);
}

x_tree* x_tree_create(x_compare_func cmp) {
  auto* t = static_cast<x_tree*>(x_malloc(sizeof(x_tree)));
  if (!t) return nullptr;
  new (t) x_tree{};
  // Without a comparison function, keys are ordered by address, so equal text at two addresses
  // makes two keys.
  t->cmp = cmp ? cmp : x_compare_ptr;
  return t;
}

void x_tree_destroy(x_tree* t) {
  if (!t) return;
  t->avl.clear();
  x_free(t);
}

int x_tree_insert(x_tree* t, const void* key, void* value) {
  if (!t) return X_TREE_NO_MEMORY;
  auto side = [&](const x_tree_node* n) { return sign(t->cmp(key, n->key)); };
  // Searching before allocating means a duplicate costs no memory and leaves the stored value as
  // it was.
  if (t->avl.find(side)) return X_TREE_EXISTS;
  auto* n = static_cast<x_tree_node*>(x_malloc(sizeof(x_tree_node)));
  if (!n) return X_TREE_NO_MEMORY;
  n->key = key;
  n->value = value;
  return t->avl.insert(n, side);
}

x_tree_node* x_tree_lookup(const x_tree* t, const void* key) {
  if (!t) return nullptr;
  return t->avl.find([&](const x_tree_node* n) { return sign(t->cmp(key, n->key)); });
}

x_tree_node* x_tree_lower_bound(const x_tree* t, const void* key) {
  if (!t) return nullptr;
  // The arguments are swapped against lookup: the node's key comes first, so >= 0 means it is not
  // less than the searched key.
  return t->avl.lower_bound([&](const x_tree_node* n) { return t->cmp(n->key, key) >= 0; });
}

x_tree_node* x_tree_first(const x_tree* t) { return t ? t->avl.first() : nullptr; }
x_tree_node* x_tree_last(const x_tree* t) { return t ? t->avl.last() : nullptr; }
x_tree_node* x_tree_next(const x_tree*, const x_tree_node* n) { return Avl<x_tree_node>::next(n); }
x_tree_node* x_tree_prev(const x_tree*, const x_tree_node* n) { return Avl<x_tree_node>::prev(n); }

int x_tree_delete(x_tree* t, x_tree_node* n) {
  if (!t || !n) return 0;
  // n must belong to t, as this changes t's root and count.
  t->avl.erase(n);
  x_free(n);
  return 1;
}

size_t x_tree_count(const x_tree* t) { return t ? t->avl.count : 0; }
const void* x_tree_node_key(const x_tree_node* n) { return n ? n->key : nullptr; }
void* x_tree_node_value(const x_tree_node* n) { return n ? n->value : nullptr; }
void x_tree_node_set_value(x_tree_node* n, void* value) {
  if (n) n->value = value;
}

// ---- double keys

int x_dtree_compare(double a, double b) {
  // Each comparison with a NaN is false, so a NaN on either side falls through to -1.
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;
}

// The side on which `key` goes relative to a node: the plain comparison,
// except that a number always goes to the right of a NaN node. With NaN
// keys (which compare -1 against everything) that makes the order total.
static int dtree_side(double key, double node_key) {
  if (std::isnan(node_key) && !std::isnan(key)) return 1;
  return x_dtree_compare(key, node_key);
}

x_dtree* x_dtree_create(void) {
  auto* t = static_cast<x_dtree*>(x_malloc(sizeof(x_dtree)));
  if (t) new (t) x_dtree{};
  return t;
}

void x_dtree_destroy(x_dtree* t) {
  if (!t) return;
  t->avl.clear();
  x_free(t);
}

int x_dtree_insert(x_dtree* t, double key, void* value) {
  if (!t) return X_TREE_NO_MEMORY;
  auto side = [&](const x_dtree_node* n) { return dtree_side(key, n->key); };
  // A NaN key never gets 0 from the side function, so each NaN inserted adds a node in front of
  // the others. 0.0 and -0.0 compare equal and count as one key.
  if (t->avl.find(side)) return X_TREE_EXISTS;
  auto* n = static_cast<x_dtree_node*>(x_malloc(sizeof(x_dtree_node)));
  if (!n) return X_TREE_NO_MEMORY;
  n->key = key;
  n->value = value;
  return t->avl.insert(n, side);
}

x_dtree_node* x_dtree_lookup(const x_dtree* t, double key) {
  if (!t) return nullptr;
  return t->avl.find([&](const x_dtree_node* n) { return dtree_side(key, n->key); });
}

x_dtree_node* x_dtree_lower_bound(const x_dtree* t, double key) {
  // With keys 1, 3 and 5, searching for 2 gives the node of 3; a NaN has no place among them and
  // gives null.
  if (!t || std::isnan(key)) return nullptr;
  // NaN nodes sit in front and are never "not less" than a number.
  return t->avl.lower_bound([&](const x_dtree_node* n) { return !std::isnan(n->key) && n->key >= key; });
}

x_dtree_node* x_dtree_first(const x_dtree* t) { return t ? t->avl.first() : nullptr; }
x_dtree_node* x_dtree_last(const x_dtree* t) { return t ? t->avl.last() : nullptr; }
x_dtree_node* x_dtree_next(const x_dtree*, const x_dtree_node* n) { return Avl<x_dtree_node>::next(n); }
x_dtree_node* x_dtree_prev(const x_dtree*, const x_dtree_node* n) { return Avl<x_dtree_node>::prev(n); }

int x_dtree_delete(x_dtree* t, x_dtree_node* n) {
  if (!t || !n) return 0;
  t->avl.erase(n);
  x_free(n);
  return 1;
}

size_t x_dtree_count(const x_dtree* t) { return t ? t->avl.count : 0; }
// NAN is also what a node with a NaN key returns, so the result alone does not tell a null node
// apart.
double x_dtree_node_key(const x_dtree_node* n) { return n ? n->key : NAN; }
void* x_dtree_node_value(const x_dtree_node* n) { return n ? n->value : nullptr; }
void x_dtree_node_set_value(x_dtree_node* n, void* value) {
  if (n) n->value = value;
}
