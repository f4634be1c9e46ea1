// ds_map: the script-visible dictionary of values, and the map table.
//
// A chained hash table with a bucket count fixed at creation (256 unless
// given): a key lives in bucket CRC-32(key) AND (buckets - 1), new entries go
// to the tail of their bucket, and iteration runs buckets 0..n-1, head to tail.
// That order is what scripts see (find first/next/previous/last, the text
// form). Beside the buckets each map keeps an index from the full 32-bit hash
// to its entries, so a lookup does not walk a long bucket; the index changes
// no order and no result.
//
// Maps named by ids are reached from other threads: their users hold
// "DsMutex" (library/ds_mutex.h). The class itself takes no lock except in Clear.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"

struct SDsMapEntry {
  SValue key;
  SValue value;
};

class CDsMap {
 public:
  static constexpr int32_t kDefaultBuckets = 256;

  CDsMap() : CDsMap(kDefaultBuckets) {}
  // A bucket count of 0 or less gives the default.
  explicit CDsMap(int32_t buckets);
  ~CDsMap();
  CDsMap(const CDsMap&) = delete;
  CDsMap& operator=(const CDsMap&) = delete;

  // The first entry of the key's bucket with the key's hash whose key compares
  // equal under the current precision, or null.
  SDsMapEntry* Find(const SValue& key);
  SValue* FindValue(const SValue& key) {
    SDsMapEntry* entry = Find(key);
    return entry != nullptr ? &entry->value : nullptr;
  }
  // Adds copies when the key is absent (1); a present key is left unchanged (0).
  int32_t Add(const SValue& key, const SValue& value);
  // Present: oldOut (optional) gets the old value, the key and value are
  // replaced. Absent: oldOut gets the new value, and the pair is added.
  void Set(const SValue& key, const SValue& value, SValue* oldOut);
  // Present: the value is replaced (1). Absent: added (0).
  int32_t Replace(const SValue& key, const SValue& value);
  // 1 removed, 0 none.
  int32_t Delete(const SValue& key);
  // Nested release of every value in iteration order; the buckets stay.
  void Clear();
  // Copies of the source's entries in its iteration order, rehashed; a map
  // copied onto itself is unchanged.
  void Assign(const CDsMap& source);
  SDsMapEntry* FindFirst();
  SDsMapEntry* FindLast();
  SDsMapEntry* FindNext(const SValue& key);
  SDsMapEntry* FindPrevious(const SValue& key);
  int32_t Count() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  bool Exists(const SValue& key) { return Find(key) != nullptr; }
  int32_t BucketCount() const { return m_mask + 1; }
  // Add with a string key; the value is the string when given, else the real.
  int32_t AddStringKey(const char* key, const char* text, double real);
  void Mark(uint32_t* bitmap, int32_t bitCount);
  // Upper-case hex of header 402, the count and the key/value records in iteration order.
  std::string WriteToString();
  // Clears, then reads the hex form (header 402 or 401) or the colon form. 1
  // read, 0 refused. A hex text whose counts or lengths cannot be true is
  // refused before the map is touched.
  int32_t ReadFromString(const char* text);

  // Calls visit(entry) in iteration order.
  template <class F>
  void ForEach(F&& visit) {
    for (int32_t b = 0; b <= m_mask; ++b)
      for (SNode* node = m_buckets[b].head; node != nullptr; node = node->next) visit(node->entry);
  }

  // Hash of a key (CRC-32 of its text, its payload bits or its value as a double).
  static uint32_t HashKey(const SValue& key);

 private:
  struct SNode {
    SNode* prev;
    SNode* next;
    uint32_t hash;
    SNode* sameHash;  // next node with this hash, in iteration order
    SDsMapEntry entry;
  };
  struct SBucket {
    SNode* head;
    SNode* tail;
  };
  struct SIndexSlot {
    uint32_t hash;
    SNode* first;  // null: empty slot
  };

  // Nodes come from blocks the map keeps until it goes (each block twice the
  // last, up to kMaxBlockNodes nodes), so adding an entry costs no call of the
  // memory manager; a freed node waits for the next Append.
  static constexpr int32_t kFirstBlockNodes = 8;
  static constexpr int32_t kMaxBlockNodes = 1024;
  SNode* NewNode();
  void FreeNode(SNode* node);
  void FreeBlocks();
  void SwapNodes(CDsMap& other);

  SNode* FindNode(const SValue& key, uint32_t hash);
  SNode* FindNodeByCompare(const SValue& key);
  // Appends a node owning copies of key and value; no duplicate check.
  SNode* Append(const SValue& key, const SValue& value, uint32_t hash);
  void Unlink(SNode* node);
  // Releases every entry (with nested, each value's nested containers first).
  void FreeAll(bool nested = false);
  template <class F>
  void FreeByBuckets(F&& release);
  SIndexSlot* IndexFind(uint32_t hash);
  void IndexInsert(SNode* node);
  void IndexRemove(SNode* node);
  void IndexGrow();
  void ReadColonForm(const char* text);
  SNode* NextInOrder(SNode* node);

  SBucket* m_buckets = nullptr;
  int32_t m_mask = 0;
  int32_t m_count = 0;
  SIndexSlot* m_index = nullptr;
  uint32_t m_indexMask = 0;
  int32_t m_indexUsed = 0;
  uint32_t m_serial = 0;
  SNode* m_freeNodes = nullptr;
  SNode* m_fresh = nullptr;  // the unused rest of the newest block
  int32_t m_freshLeft = 0;
  int32_t m_nextBlockNodes = kFirstBlockNodes;
  void* m_blocks = nullptr;  // each block's first node's place links the previous block

 public:
  // A number no other map of this run has had (tells a map from a later one
  // that reused its id).
  uint32_t Serial() const { return m_serial; }
};

// Under "DsMutex": a free map id (the allocation rule of the id tables). Hold
// "DsMutex" from before this call until the map is stored.
int32_t DsMap_AllocateId();
// Stores a new map in an allocated id.
void DsMap_Store(int32_t id, CDsMap* map);
// A new map of that many buckets (0 or less: 256) in a new id, in one locked section.
int32_t DsMap_Create(int32_t buckets = CDsMap::kDefaultBuckets);
// The live map of that id, or null. Hold "DsMutex" while using it when
// another thread could destroy it.
CDsMap* DsMap_Get(int32_t id);
// Destroys the map (nested containers go); a missing id is reported as
// "ds_map_destroy" reports it, a free one in range is ignored.
void DsMap_DestroyById(int32_t id);
// Destroys the map of that id only when it is still the map with that serial.
void DsMap_DestroyIfSerial(int32_t id, uint32_t serial);
// Under "DsMutex": add a string key with a real or string value to a live
// map (1 added, 0 present or no such map).
int32_t DsMap_AddRealById(int32_t id, const char* key, double value);
int32_t DsMap_AddStringById(int32_t id, const char* key, const char* value);
