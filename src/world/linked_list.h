// SLinkedList: a doubly linked list of pointers with nodes allocated per
// entry, appended at the tail.
#pragma once

#include <cstdint>

template <typename T>
struct SLinkedList {
  struct Node {
    Node* next;
    Node* prev;
    T* item;
  };
  Node* head = nullptr;
  Node* tail = nullptr;
  int32_t count = 0;

  SLinkedList() = default;
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;
  ~SLinkedList() { Clear(); }

  void Append(T* item) {
    Node* n = new Node{nullptr, tail, item};
    if (tail) tail->next = n;
    else head = n;
    tail = n;
    ++count;
  }
  // Removes the first node holding the item.
  bool Remove(T* item) {
    for (Node* n = head; n; n = n->next) {
      if (n->item != item) continue;
      (n->prev ? n->prev->next : head) = n->next;
      (n->next ? n->next->prev : tail) = n->prev;
      delete n;
      --count;
      return true;
    }
    return false;
  }
  void Clear() {
    while (head) {
      Node* n = head;
      head = n->next;
      delete n;
    }
    tail = nullptr;
    count = 0;
  }
};
