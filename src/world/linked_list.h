// SLinkedList: a doubly linked list of pointers with nodes allocated per
// entry, appended at the tail. Nodes come from a pool of blocks, so the nodes
// of entries appended one after another lie side by side in memory and a walk
// over a long list reads them in few cache lines.
//
// An item knows its nodes: T has a member `Node* m_pListNodes`, the latest of
// its nodes in every list that holds it, whose `sibling` is the earliest: the
// nodes form a ring through `sibling` in the order they were appended, so an
// append is one step however many lists hold the item (an instance of a type
// deep in a chain of parents is in the list of every ancestor). Removing an
// item is a walk of that ring, whatever the length of the list; an item
// leaves every list (LeaveAll) before it is freed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "foundation/prefetch.h"
#include "world/record_blocks.h"

template <typename T>
struct SLinkedList {
  struct Node {
    Node* next;
    Node* prev;
    T* item;
    SLinkedList* list;  // the list holding the node; null while it is free
    Node* sibling;      // the item's next node in its ring (its earliest after its latest)
  };
  Node* head = nullptr;
  Node* tail = nullptr;
  int32_t count = 0;
  // Grows with every node taken out (Remove, Clear): a walk may follow the
  // links it saw ahead of its place only while this holds.
  uint64_t removals = 0;

  SLinkedList() = default;
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;
  ~SLinkedList() { Clear(); }

  void Append(T* item) {
    Node* n = NewNode(Node{nullptr, tail, item, this, nullptr});
    if (tail) tail->next = n;
    else head = n;
    tail = n;
    ++count;
    Node* latest = item->m_pListNodes;
    n->sibling = latest ? latest->sibling : n;
    if (latest) latest->sibling = n;
    item->m_pListNodes = n;
  }
  // Removes the first node holding the item: its earliest node in this list.
  bool Remove(T* item) {
    Node* latest = item->m_pListNodes;
    if (!latest) return false;
    for (Node *before = latest, *n = latest->sibling;; before = n, n = n->sibling) {
      if (n->list == this) {
        Unchain(item, before, n);
        Take(n);
        return true;
      }
      if (n == latest) return false;
    }
  }
  // Takes the item out of every list for which leave(list) holds, in one
  // walk of its nodes.
  template <typename Leave>
  static void LeaveWhere(T* item, Leave&& leave) {
    Node* latest = item->m_pListNodes;
    if (!latest) return;
    for (Node *before = latest, *n = latest->sibling;;) {
      Node* const following = n->sibling;
      const bool last = n == latest;
      if (leave(static_cast<const SLinkedList*>(n->list))) {
        Unchain(item, before, n);
        n->list->Take(n);
      } else {
        before = n;
      }
      if (last) return;
      n = following;
    }
  }
  // Takes the item out of every list that holds it.
  static void LeaveAll(T* item) {
    while (Node* latest = item->m_pListNodes) {
      Node* n = latest->sibling;
      Unchain(item, latest, n);
      n->list->Take(n);
    }
  }
  // Whether the node is in the list and holds the item.
  bool Holds(const Node* node, const T* item) const { return node && node->list == this && node->item == item; }
  void Clear() {
    ++removals;
    while (head) {
      Node* n = head;
      head = n->next;
      Node* before = n;
      while (before->sibling != n) before = before->sibling;
      Unchain(n->item, before, n);
      FreeNode(n);
    }
    tail = nullptr;
    count = 0;
  }

 private:
  // Takes n, whose predecessor in the item's ring is before, out of the ring.
  static void Unchain(T* item, Node* before, Node* n) {
    if (before == n) {
      item->m_pListNodes = nullptr;
      return;
    }
    before->sibling = n->sibling;
    if (item->m_pListNodes == n) item->m_pListNodes = before;
  }
  void Take(Node* n) {
    (n->prev ? n->prev->next : head) = n->next;
    (n->next ? n->next->prev : tail) = n->prev;
    FreeNode(n);
    --count;
    ++removals;
  }
  // The pool: blocks of nodes that are never given back (a freed node waits
  // for the next append), threaded through their next links when free. The
  // first block holds 256 nodes, each next one twice as many up to 16 MiB;
  // those of 2 MiB and more lie on huge pages (world/record_blocks.h).
  static constexpr size_t kFirstBlockNodes = 256;
  static constexpr size_t kLastBlockNodes = 8 * kRecordBlockHuge / sizeof(Node);
  struct SPool {
    Node* free = nullptr;
    Node* fresh = nullptr;  // the unused rest of the newest block
    size_t freshLeft = 0;
    size_t nextBlock = kFirstBlockNodes;  // nodes
    void* blocks = nullptr;  // each block's first node links the previous block
  };
  static SPool& Pool() {
    static SPool pool;
    return pool;
  }
  static Node* NewNode(const Node& value) {
    SPool& pool = Pool();
    Node* n = pool.free;
    if (n) pool.free = n->next;
    else n = FreshNode(pool);
    *n = value;
    return n;
  }
  // The next untouched node of the newest block (a new block when none is
  // left), out of line so the path of a freed node stays short.
  [[gnu::noinline]] static Node* FreshNode(SPool& pool) {
    if (pool.freshLeft == 0) {
      const size_t nodes = pool.nextBlock;
      auto* block = static_cast<Node*>(RecordBlock_Alloc(sizeof(Node) * nodes));
      block[0].next = static_cast<Node*>(pool.blocks);
      pool.blocks = block;
      pool.fresh = block + 1;
      pool.freshLeft = nodes - 1;
      pool.nextBlock = std::min(nodes * 2, kLastBlockNodes);
    }
    Node* n = pool.fresh++;
    --pool.freshLeft;
    if (pool.freshLeft > 3) Cache_PrefetchWrite(pool.fresh + 3);  // a node ahead, untouched
    return n;
  }
  static void FreeNode(Node* n) {
    SPool& pool = Pool();
    n->item = nullptr;
    n->list = nullptr;
    n->sibling = nullptr;
    n->prev = nullptr;
    n->next = pool.free;
    pool.free = n;
  }
};
