// CHashMap: the engine's open-addressing hash map with Robin-Hood probing.
//
// Invariants: the capacity is a power of two; an entry whose hash is 0 is
// empty; every stored hash is non-zero (a key whose masked hash is 0 is
// stored under hash 1, so it stays findable); along any probe sequence the
// residents' distances from their home entries never drop below the probe
// distance until the key is met, which lets lookups stop early. The map
// grows by doubling when, before an insertion, the count exceeds
// capacity x 0.6 (single precision, truncated).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/string_hash.h"

// Integer keys (variable ids): hash (key + 1) & 0x7FFFFFFF.
struct SIntKeyTraits {
  using Key = int32_t;
  static uint32_t Hash(Key key) { return (uint32_t(key) + 1u) & 0x7FFFFFFFu; }
  static bool Same(Key a, Key b) { return a == b; }
  static bool Equal(Key a, Key b) { return a == b; }
};

// Text keys, not owned by the map: MurmurHash3 masked to 31 bits. An insert
// replaces only an entry holding the same key pointer; lookups compare texts.
struct SStringKeyTraits {
  using Key = const char*;
  static uint32_t Hash(Key key) { return CalcStringHash(key) & 0x7FFFFFFFu; }
  static bool Same(Key a, Key b) { return a == b; }
  static bool Equal(Key a, Key b) { return CompareStringKeys(a, b); }
};

inline int32_t HashMap_Threshold(int32_t capacity) { return int32_t(float(capacity) * 0.6f); }

template <typename Traits, typename V>
class CHashMap {
 public:
  using Key = typename Traits::Key;
  struct Element {
    Key k;
    V v;
    uint32_t hash;  // 0: empty
  };

  explicit CHashMap(int32_t capacity) { Reset(capacity); }
  ~CHashMap() { MemoryManager::Free(m_elements); }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  // The stored hash of a key: never 0.
  static uint32_t HashOf(Key key) {
    uint32_t h = Traits::Hash(key);
    return h != 0 ? h : 1u;
  }

  int32_t Distance(int32_t index, uint32_t hash) const {
    return (m_curSize + index - int32_t(hash & uint32_t(m_curMask))) & m_curMask;
  }

  // Inserts (key, value); an entry holding the same key at its own probe
  // distance gets the value instead.
  void Insert(Key key, V value) {
    if (m_numUsed > m_growThreshold) Grow();
    ++m_numUsed;
    Element carried{key, value, HashOf(key)};
    int32_t index = int32_t(carried.hash & uint32_t(m_curMask));
    int32_t distance = 0;
    while (m_elements[index].hash != 0) {
      Element& e = m_elements[index];
      int32_t own = Distance(index, e.hash);
      if (own < distance) {
        Element displaced = e;
        e = carried;
        carried = displaced;
        distance = own;
      } else if (e.hash == carried.hash && own == distance && Traits::Same(e.k, carried.k)) {
        e.v = carried.v;
        --m_numUsed;
        return;
      }
      index = (index + 1) & m_curMask;
      ++distance;
    }
    m_elements[index] = carried;
  }

  // The entry for an equal key (the first met), or null.
  Element* FindElement(Key key) const {
    return Probe(key, [](Key a, Key b) { return Traits::Equal(a, b); });
  }

  V* Find(Key key) const {
    Element* e = FindElement(key);
    return e ? &e->v : nullptr;
  }

  // The entry holding this very key (the same pointer for texts), or null.
  Element* FindSameElement(Key key) const {
    return Probe(key, [](Key a, Key b) { return Traits::Same(a, b); });
  }

  // Removes the first entry of an equal key by backward shift; false when absent.
  bool Remove(Key key) { return Erase(FindElement(key)); }

  // Removes the entry holding this very key; false when absent.
  bool RemoveSame(Key key) { return Erase(FindSameElement(key)); }

  // Removes an entry of the map by backward shift; false for null.
  bool Erase(Element* e) {
    if (!e) return false;
    int32_t hole = int32_t(e - m_elements);
    for (;;) {
      int32_t next = (hole + 1) & m_curMask;
      Element& n = m_elements[next];
      if (n.hash == 0 || Distance(next, n.hash) == 0) break;
      m_elements[hole] = n;
      hole = next;
    }
    m_elements[hole] = Element{};
    --m_numUsed;
    return true;
  }

  // Doubles the capacity; entries are inserted again in array order.
  void Grow() {
    Element* old = m_elements;
    int32_t oldSize = m_curSize;
    Reset(oldSize * 2);
    for (int32_t i = 0; i < oldSize; ++i) {
      if (old[i].hash != 0) Insert(old[i].k, old[i].v);
    }
    MemoryManager::Free(old);
  }

  // Empties the map, keeping its capacity.
  void Clear() {
    MemoryManager::Free(m_elements);
    Reset(m_curSize);
  }

  // Calls f(element) for every occupied entry, in array order.
  template <typename F>
  void ForEach(F&& f) const {
    for (int32_t i = 0; i < m_curSize; ++i) {
      if (m_elements[i].hash != 0) f(m_elements[i]);
    }
  }

  int32_t m_curSize = 0;
  int32_t m_numUsed = 0;
  int32_t m_curMask = 0;
  int32_t m_growThreshold = 0;
  Element* m_elements = nullptr;

 private:
  // The first entry along the key's probe sequence whose hash is the key's
  // and whose key matches, or null.
  template <typename Match>
  Element* Probe(Key key, Match match) const {
    uint32_t h = HashOf(key);
    int32_t index = int32_t(h & uint32_t(m_curMask));
    for (int32_t distance = 0;; ++distance) {
      Element& e = m_elements[index];
      if (e.hash == 0) return nullptr;
      if (e.hash == h && match(e.k, key)) return &e;
      if (Distance(index, e.hash) < distance) return nullptr;
      index = (index + 1) & m_curMask;
    }
  }

  void Reset(int32_t capacity) {
    m_curSize = capacity;
    m_numUsed = 0;
    m_curMask = capacity - 1;
    m_growThreshold = HashMap_Threshold(capacity);
    m_elements = static_cast<Element*>(
        MemoryManager::Alloc(uint64_t(sizeof(Element)) * uint64_t(capacity), __FILE__, __LINE__, true));
  }
};

// Text name -> 32-bit value (variable names, sprite names, built-in variables).
using CStringHashMap = CHashMap<SStringKeyTraits, int32_t>;
