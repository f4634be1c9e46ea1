/*
 * Implements a dictionary whose entries sit in two structures at once: bucket lists, which fix the
 * iteration order, and a hash index, which makes lookups quick. A key is hashed, FindNode follows
 * the index to the nodes with that hash, and Append and Unlink update both structures together; a
 * change to one without the other breaks lookup or iteration. Nodes come from blocks owned by the
 * map and go back in bulk when it is emptied. The free functions at the end tie maps to ids, with
 * DsMutexLock guarding creation, lookup and destruction.
 */
#include "library/ds_map.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cmath>
#include <cstring>

#include "foundation/byte_stream.h"
#include "foundation/ds_mutex.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/text.h"
#include "library/ds_core.h"

namespace {

// Atomic because DsMap_Create constructs the map before it takes the lock, so two threads may draw
// serials at once.
std::atomic<uint32_t> g_nextSerial{1};

// The table keeps maps as void pointers and frees them through this handler; the destructor then
// releases nested containers by way of Clear.
void ReleaseMap(void* map) { delete static_cast<CDsMap*>(map); }
void MarkMap(void* map, uint32_t* bitmap, int32_t bitCount) { static_cast<CDsMap*>(map)->Mark(bitmap, bitCount); }

// Spreads the high bits into the low ones before the index masks them. Keys of one bucket share
// their low hash bits, so masking the raw hash would crowd them into neighbouring slots.
uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsFieldEnd(char c) { return c == '\0' || c == ',' || c == ':'; }

}  // namespace

// Under AddressSanitizer a free node is poisoned, so a touch of an entry
// already deleted is reported like any heap misuse.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_MAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_MAP_ASAN 1
#endif
#endif
#ifdef VANTOR_MAP_ASAN
#include <sanitizer/asan_interface.h>
#define MAP_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define MAP_POISON(p, n) ((void)(p), (void)(n))
#define MAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
// What the first node's place of each block holds instead.
struct SNodeBlockHead {
  void* previous;
  // Usable nodes after the head, which itself takes slot 0 and is not counted.
  int64_t nodes;
};
}  // namespace

// Takes a freed node first, then the unused rest of the newest block, then a new block. Since a
// block is added only when the last is used up, just the newest can have unused nodes, which
// FreeAll relies on. The node comes back uninitialised; Append fills it.
CDsMap::SNode* CDsMap::NewNode() {
  if (SNode* node = m_freeNodes) {
    // The free-list link lies inside the poisoned node, so the poison must go before next is read.
    MAP_UNPOISON(node, sizeof(SNode));
    m_freeNodes = node->next;
    return node;
  }
  if (m_freshLeft == 0) {
    static_assert(sizeof(SNodeBlockHead) <= sizeof(SNode));
    const int32_t nodes = m_nextBlockNodes;
    // One slot more than the nodes, for the head: the first block has 9 slots for 8 nodes, the
    // next 17 for 16.
    auto* block = static_cast<SNode*>(MemoryManager::Alloc(uint64_t(nodes + 1) * sizeof(SNode), kDataStructuresTag, __LINE__, false));
    *reinterpret_cast<SNodeBlockHead*>(block) = SNodeBlockHead{m_blocks, nodes};
    m_blocks = block;
    m_fresh = block + 1;
    m_freshLeft = nodes;
    m_nextBlockNodes = std::min(nodes * 2, kMaxBlockNodes);
  }
  --m_freshLeft;
  return m_fresh++;
}

// The key and value must be cleared beforehand. The link reuses next, so a caller walking a bucket
// has to save next before this call.
void CDsMap::FreeNode(SNode* node) {
  node->next = m_freeNodes;
  m_freeNodes = node;
  MAP_POISON(node, sizeof(SNode));
}

void CDsMap::FreeBlocks() {
  while (void* block = m_blocks) {
    const SNodeBlockHead head = *static_cast<SNodeBlockHead*>(block);
    // Lifts the poison from the whole block before the memory manager gets it back. The head could
    // be read before this because slot 0 is never handed out as a node.
    MAP_UNPOISON(block, size_t(head.nodes + 1) * sizeof(SNode));
    m_blocks = head.previous;
    MemoryManager::Free(block);
  }
  m_freeNodes = m_fresh = nullptr;
  m_freshLeft = 0;
  m_nextBlockNodes = kFirstBlockNodes;
}

// Must go with any swap of the buckets: the nodes live in these blocks, and the map left holding
// the blocks would free them under the other's entries.
void CDsMap::SwapNodes(CDsMap& other) {
  std::swap(m_freeNodes, other.m_freeNodes);
  std::swap(m_fresh, other.m_fresh);
  std::swap(m_freshLeft, other.m_freshLeft);
  std::swap(m_nextBlockNodes, other.m_nextBlockNodes);
  std::swap(m_blocks, other.m_blocks);
}

// Numeric kinds are hashed as doubles, so int32 5, int64 5 and real 5.0 share a hash and can find
// each other. Reference kinds hash their payload bits and not their contents. Large int64 values
// that round to the same double collide, and FindNode's comparison has to tell them apart.
uint32_t CDsMap::HashKey(const SValue& key) {
  switch (SValue_Kind(key)) {
    case VALUE_STRING: return CRC32_String(Ds_TextOf(key));
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR: return CRC32_Compute8(uint64_t(key.v64));
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return 0;
    default: {
      double d;
      switch (SValue_Kind(key)) {
        case VALUE_INT32: d = double(key.v32); break;
        case VALUE_INT64: d = double(key.v64); break;
        case VALUE_REAL:
        case VALUE_BOOL: d = key.val; break;
        default: d = 0.0; break;  // null, iterator
      }
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      return CRC32_Compute8(bits);
    }
  }
}

CDsMap::CDsMap(int32_t buckets) {
  if (buckets <= 0) buckets = kDefaultBuckets;
  m_buckets = static_cast<SBucket*>(MemoryManager::Alloc(uint64_t(buckets) * sizeof(SBucket), kDataStructuresTag, __LINE__, true));
  // With 256 buckets the mask is 255, so hash 0x1234 falls in bucket 0x34. Only a power of two
  // puts every bucket to use: 100 gives mask 99, whose four set bits reach 16 buckets.
  m_mask = buckets - 1;
  m_serial = g_nextSerial.fetch_add(1);
}

CDsMap::~CDsMap() {
  // Clear releases the entries and their blocks but keeps the bucket and index arrays, which are
  // freed after it.
  Clear();
  MemoryManager::Free(m_buckets);
  MemoryManager::Free(m_index);
}

// --- the hash index: open addressing, linear probing, at most half full ---

CDsMap::SIndexSlot* CDsMap::IndexFind(uint32_t hash) {
  if (m_index == nullptr) return nullptr;
  // Ends because the index is at most half full, so an empty slot lies on every probe path. Slots
  // are matched by the full hash, and the one found heads the chain of nodes sharing it.
  for (uint32_t i = Mix(hash) & m_indexMask;; i = (i + 1) & m_indexMask) {
    SIndexSlot& slot = m_index[i];
    if (slot.first == nullptr) return nullptr;
    if (slot.hash == hash) return &slot;
  }
}

// Starts at 16 slots and then doubles. Only slots move; the nodes and their sameHash chains stay
// put, and m_indexUsed is unchanged. Hashes in the old table are distinct, so the first empty slot
// will do.
void CDsMap::IndexGrow() {
  uint32_t capacity = m_index == nullptr ? 16 : (m_indexMask + 1) * 2;
  SIndexSlot* old = m_index;
  uint32_t oldCapacity = old == nullptr ? 0 : m_indexMask + 1;
  m_index = static_cast<SIndexSlot*>(MemoryManager::Alloc(uint64_t(capacity) * sizeof(SIndexSlot), kDataStructuresTag, __LINE__, true));
  m_indexMask = capacity - 1;
  for (uint32_t k = 0; k < oldCapacity; ++k) {
    if (old[k].first == nullptr) continue;
    uint32_t i = Mix(old[k].hash) & m_indexMask;
    while (m_index[i].first != nullptr) i = (i + 1) & m_indexMask;
    m_index[i] = old[k];
  }
  MemoryManager::Free(old);
}

void CDsMap::IndexInsert(SNode* node) {
  node->sameHash = nullptr;
  if (SIndexSlot* slot = IndexFind(node->hash)) {
    // Same hash means same bucket, and a new node goes to the bucket's tail:
    // the end of the chain keeps it in iteration order.
    SNode* last = slot->first;
    while (last->sameHash != nullptr) last = last->sameHash;
    last->sameHash = node;
    return;
  }
  // Counts distinct hashes, as a repeated hash has returned above. In 16 slots the eighth fits (16
  // > 16 is false) and the ninth grows the index to 32. The home slot is computed afterwards
  // because growth changes the mask.
  if (m_index == nullptr || uint32_t(m_indexUsed + 1) * 2 > m_indexMask + 1) IndexGrow();
  uint32_t i = Mix(node->hash) & m_indexMask;
  while (m_index[i].first != nullptr) i = (i + 1) & m_indexMask;
  m_index[i] = {node->hash, node};
  ++m_indexUsed;
}

void CDsMap::IndexRemove(SNode* node) {
  SIndexSlot* slot = IndexFind(node->hash);
  if (slot == nullptr) return;
  // A node further down the chain is cut out of it, and the slot itself is not touched.
  if (slot->first != node) {
    SNode* before = slot->first;
    while (before->sameHash != nullptr && before->sameHash != node) before = before->sameHash;
    if (before->sameHash == node) before->sameHash = node->sameHash;
    return;
  }
  // Other nodes still share the hash, so the slot stays in use and the next one becomes its head.
  if (node->sameHash != nullptr) {
    slot->first = node->sameHash;
    return;
  }
  // Backward-shift deletion keeps every probe chain unbroken.
  uint32_t hole = uint32_t(slot - m_index);
  for (uint32_t i = (hole + 1) & m_indexMask; m_index[i].first != nullptr; i = (i + 1) & m_indexMask) {
    uint32_t home = Mix(m_index[i].hash) & m_indexMask;
    // An entry moves into the hole only if its home is not past the hole; otherwise a probe from
    // its home would miss it. With mask 15 and the hole at 5, an entry at 6 with home 5 moves (1
    // >= 1), while one with home 6 stays (0 >= 1 fails). Masking the differences keeps this right
    // across the wrap from slot 15 to 0.
    if (((i - home) & m_indexMask) >= ((i - hole) & m_indexMask)) {
      m_index[hole] = m_index[i];
      hole = i;
    }
  }
  m_index[hole] = {0, nullptr};
  --m_indexUsed;
}

// --- nodes ---

CDsMap::SNode* CDsMap::Append(const SValue& key, const SValue& value, uint32_t hash) {
  SNode* node = NewNode();
  node->hash = hash;
  // The node holds raw or leftover bytes, so both fields become valid values before the copies are
  // made.
  node->entry.key = SValue{};
  node->entry.value = SValue{};
  SValue_Copy(node->entry.key, key);
  SValue_Copy(node->entry.value, value);
  SBucket& bucket = m_buckets[hash & uint32_t(m_mask)];
  node->prev = bucket.tail;
  node->next = nullptr;
  if (bucket.tail != nullptr) bucket.tail->next = node;
  else bucket.head = node;
  bucket.tail = node;
  // Needs node->hash set and the node already at the bucket's tail, so that chain order and bucket
  // order agree.
  IndexInsert(node);
  ++m_count;
  return node;
}

// Detaches the node from the index and its bucket but frees nothing: the caller clears the values
// and then calls FreeNode.
void CDsMap::Unlink(SNode* node) {
  IndexRemove(node);
  SBucket& bucket = m_buckets[node->hash & uint32_t(m_mask)];
  if (node->prev != nullptr) node->prev->next = node->next;
  else bucket.head = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  else bucket.tail = node->prev;
  --m_count;
}

CDsMap::SNode* CDsMap::FindNode(const SValue& key, uint32_t hash) {
  SIndexSlot* slot = IndexFind(hash);
  if (slot == nullptr) return nullptr;
  // The precision applies only among nodes with the key's own hash, so a stored real merely close
  // to the key is normally not found here.
  const double epsilon = DS_GetPrecision();
  const bool real = SValue_Kind(key) == VALUE_REAL;
  for (SNode* node = slot->first; node != nullptr; node = node->sameHash) {
    // Two reals of one hash: the usual comparison, without the call.
    if (real && SValue_Kind(node->entry.key) == VALUE_REAL) {
      double d = node->entry.key.val - key.val;
      // A NaN difference counts as equal, which lets a NaN key find itself, and an infinite one
      // too, since infinity minus infinity is NaN.
      if (std::isnan(d) || std::fabs(d) <= epsilon) return node;
      continue;
    }
    if (DS_CompareValues(&node->entry.key, &key, epsilon) == 0) return node;
  }
  return nullptr;
}

CDsMap::SNode* CDsMap::NextInOrder(SNode* node) {
  if (node->next != nullptr) return node->next;
  // The bucket is finished, so the head of the next non-empty one follows; there is no wrap to
  // bucket 0.
  for (int32_t b = int32_t(node->hash & uint32_t(m_mask)) + 1; b <= m_mask; ++b)
    if (m_buckets[b].head != nullptr) return m_buckets[b].head;
  return nullptr;
}

// The node find-next and find-previous step from: the key's own entry when
// the map holds it (found through the hash), else the first entry in
// iteration order whose key compares equal. Taking the key's own entry first
// keeps a walk by find-next from looping when two stored keys compare equal
// within the precision; string keys that compare equal always hash alike.
CDsMap::SNode* CDsMap::FindNodeByCompare(const SValue& key) {
  if (SNode* node = FindNode(key, HashKey(key))) return node;
  if (SValue_Kind(key) == VALUE_STRING) return nullptr;
  const double epsilon = DS_GetPrecision();
  for (int32_t b = 0; b <= m_mask; ++b)
    for (SNode* node = m_buckets[b].head; node != nullptr; node = node->next)
      if (DS_CompareValues(&node->entry.key, &key, epsilon) == 0) return node;
  return nullptr;
}

// The pointer stays good while other entries are added, because nodes never move; it ends with the
// entry's deletion or when the map is emptied.
SDsMapEntry* CDsMap::Find(const SValue& key) {
  SNode* node = FindNode(key, HashKey(key));
  return node != nullptr ? &node->entry : nullptr;
}

int32_t CDsMap::Add(const SValue& key, const SValue& value) {
  uint32_t hash = HashKey(key);
  if (FindNode(key, hash) != nullptr) return 0;
  Append(key, value, hash);
  return 1;
}

void CDsMap::Set(const SValue& key, const SValue& value, SValue* oldOut) {
  uint32_t hash = HashKey(key);
  SNode* node = FindNode(key, hash);
  if (node == nullptr) {
    if (oldOut != nullptr) DS_Store(*oldOut, value);
    Append(key, value, hash);
    return;
  }
  // Copied out before the stores below overwrite it.
  if (oldOut != nullptr) DS_Store(*oldOut, node->entry.value);
  // The new key has the same hash and compares equal, so the node can stay in its bucket and
  // chain. An int32 5 may become a real 5.0 this way.
  DS_Store(node->entry.key, key);
  DS_Store(node->entry.value, value);
}

// Unlike Set, keeps the stored key as it is and changes only the value.
int32_t CDsMap::Replace(const SValue& key, const SValue& value) {
  uint32_t hash = HashKey(key);
  SNode* node = FindNode(key, hash);
  if (node == nullptr) {
    Append(key, value, hash);
    return 0;
  }
  DS_Store(node->entry.value, value);
  return 1;
}

int32_t CDsMap::Delete(const SValue& key) {
  SNode* node = FindNode(key, HashKey(key));
  if (node == nullptr) return 0;
  // Unlinking comes first, while the links are intact; FreeNode then overwrites next.
  // DS_ReleaseNested is not called here, as it is in Clear.
  Unlink(node);
  SValue_Clear(node->entry.key);
  SValue_Clear(node->entry.value);
  FreeNode(node);
  return 1;
}

void CDsMap::FreeAll(bool nested) {
  auto release = [nested](SNode* node) {
    // Nested release needs the mark bits in kind, so it runs before they are masked off for the
    // plain clears.
    if (nested) DS_ReleaseNested(node->entry.value);
    node->entry.key.kind &= KIND_MASK;
    node->entry.value.kind &= KIND_MASK;
    SValue_Clear(node->entry.key);
    SValue_Clear(node->entry.value);
  };
  if (m_freeNodes == nullptr && m_count > 0) {
    // No entry was ever deleted: every node handed out is live, so the
    // blocks are walked in memory order (the buckets' order jumps about the
    // blocks, a cache miss a node) and the nodes go with their blocks. Which
    // entry is released first changes nothing a script can see.
    bool newest = true;
    for (void* block = m_blocks; block != nullptr;) {
      const SNodeBlockHead head = *static_cast<SNodeBlockHead*>(block);
      SNode* first = static_cast<SNode*>(block) + 1;
      // Unused nodes of the newest block hold no values and must be skipped. With 10 entries in
      // blocks of 8 and 16, m_freshLeft is 14, so 2 nodes are visited there and then all 8 of the
      // older block.
      SNode* end = first + (newest ? head.nodes - m_freshLeft : head.nodes);
      for (SNode* node = first; node != end; ++node) release(node);
      newest = false;
      block = head.previous;
    }
    std::memset(static_cast<void*>(m_buckets), 0, size_t(m_mask + 1) * sizeof(SBucket));
  } else {
    FreeByBuckets(release);
  }
  // The index keeps its capacity and is only emptied, so refilling the map need not grow it again.
  if (m_index != nullptr) std::memset(static_cast<void*>(m_index), 0, size_t(m_indexMask + 1) * sizeof(SIndexSlot));
  m_indexUsed = 0;
  m_count = 0;
  // Every node is free now: the blocks go back.
  FreeBlocks();
}

template <class F>
void CDsMap::FreeByBuckets(F&& release) {
  for (int32_t b = 0; b <= m_mask; ++b) {
    SNode* node = m_buckets[b].head;
    while (node != nullptr) {
      // FreeNode reuses and poisons next, so it is saved first.
      SNode* next = node->next;
      release(node);
      FreeNode(node);
      node = next;
    }
    m_buckets[b] = {nullptr, nullptr};
  }
}

void CDsMap::Clear() {
  DsClearGuard guard(this);
  // One walk: each value's nested release, then its key and node. The nested
  // release may reach other maps, never this one (it is clearing), and reads
  // nothing of the entries already gone.
  FreeAll(true);
}

void CDsMap::Assign(const CDsMap& source) {
  // Must come before FreeAll, which would otherwise empty the source as well.
  if (&source == this) return;
  // Without the nested flag, so DS_ReleaseNested is not run on the old values. The loop below
  // reuses the stored hashes; only the bucket depends on this map's own mask.
  FreeAll();
  for (int32_t b = 0; b <= source.m_mask; ++b)
    for (SNode* node = source.m_buckets[b].head; node != nullptr; node = node->next)
      Append(node->entry.key, node->entry.value, node->hash);
}

SDsMapEntry* CDsMap::FindFirst() {
  for (int32_t b = 0; b <= m_mask; ++b)
    if (m_buckets[b].head != nullptr) return &m_buckets[b].head->entry;
  return nullptr;
}

SDsMapEntry* CDsMap::FindLast() {
  for (int32_t b = m_mask; b >= 0; --b)
    if (m_buckets[b].tail != nullptr) return &m_buckets[b].tail->entry;
  return nullptr;
}

// Steps from a key and not from a cursor, so each step is a fresh lookup. A key deleted before the
// step gives null, as does the last entry's key.
SDsMapEntry* CDsMap::FindNext(const SValue& key) {
  SNode* node = FindNodeByCompare(key);
  if (node == nullptr) return nullptr;
  SNode* next = NextInOrder(node);
  return next != nullptr ? &next->entry : nullptr;
}

SDsMapEntry* CDsMap::FindPrevious(const SValue& key) {
  SNode* node = FindNodeByCompare(key);
  if (node == nullptr) return nullptr;
  if (node->prev != nullptr) return &node->prev->entry;
  // Earlier buckets are entered at their tails, which makes this the exact reverse of FindNext.
  for (int32_t b = int32_t(node->hash & uint32_t(m_mask)) - 1; b >= 0; --b)
    if (m_buckets[b].tail != nullptr) return &m_buckets[b].tail->entry;
  return nullptr;
}

int32_t CDsMap::AddStringKey(const char* key, const char* text, double real) {
  SValue k = SValue_MakeUndefined(), v = SValue_MakeUndefined();
  SValue_InitString(k, key);
  if (text != nullptr) SValue_InitString(v, text);
  else SValue_SetReal(v, real);
  // Add stores its own copies, so both temporaries are cleared whether or not the key was present.
  int32_t added = Add(k, v);
  SValue_Clear(k);
  SValue_Clear(v);
  return added;
}

void CDsMap::Mark(uint32_t* bitmap, int32_t bitCount) {
  ForEach([&](SDsMapEntry& entry) {
    GC_MarkValue(&entry.key, bitmap, bitCount);
    GC_MarkValue(&entry.value, bitmap, bitCount);
  });
}

std::string CDsMap::WriteToString() {
  CStream stream;
  stream.WriteInt32(DS_HEADER_MAP);
  // The count comes before the records because ReadFromString loops by it.
  stream.WriteInt32(m_count);
  ForEach([&](SDsMapEntry& entry) {
    WriteValue(stream, entry.key);
    WriteValue(stream, entry.value);
  });
  return DS_StreamToText(stream);
}

int32_t CDsMap::ReadFromString(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') {
    Clear();
    return 0;
  }
  // A colon is no hex digit, so in second place it tells the colon form from the hex form.
  if (text[1] == ':') {
    Clear();
    ReadColonForm(text);
    return 1;
  }
  CStream stream;
  DS_TextToStream(stream, text);
  int32_t header = stream.ReadInt32();
  if (header != DS_HEADER_MAP && header != DS_HEADER_MAP_OLD) {
    Clear();
    return 0;
  }
  // Read into a scratch map first: a refused text leaves this one as it was.
  int32_t count = 0;
  if (!DS_ReadCount(stream, count, 8)) return 0;
  // The same bucket count as this map, so the bucket arrays can be swapped below while m_mask
  // stays as it is.
  CDsMap scratch(m_mask + 1);
  SValue key = SValue_MakeUndefined(), value = SValue_MakeUndefined();
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    ok = ReadValue(key, stream, DS_LAYOUT_CURRENT) && ReadValue(value, stream, DS_LAYOUT_CURRENT);
    // Add and not Append: if the text repeats a key, the first record wins.
    if (ok) scratch.Add(key, value);
  }
  SValue_Clear(key);
  SValue_Clear(value);
  if (!ok) return 0;
  // The old entries go only now that the whole text has been read. After the swaps, scratch holds
  // this map's emptied arrays and frees them on return; m_serial is not swapped, so the map keeps
  // its identity.
  Clear();
  std::swap(m_buckets, scratch.m_buckets);
  std::swap(m_count, scratch.m_count);
  std::swap(m_index, scratch.m_index);
  std::swap(m_indexMask, scratch.m_indexMask);
  std::swap(m_indexUsed, scratch.m_indexUsed);
  SwapNodes(scratch);
  return 1;
}

void CDsMap::ReadColonForm(const char* text) {
  // flag digit, separator, key field, separator, value field, terminator...
  size_t pos = 0;
  const size_t length = std::strlen(text);
  // Reads from pos up to a comma, colon or the end and leaves pos there; the caller skips that
  // character.
  auto readField = [&](bool isString, SValue& out) {
    const size_t start = pos;
    while (pos < length && !IsFieldEnd(text[pos])) ++pos;
    // Digit pairs; an odd last digit and pairs that are not hex are skipped.
    std::string bytes;
    for (size_t i = start; i + 1 < pos; i += 2) {
      int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
      if (high >= 0 && low >= 0) bytes.push_back(char((high << 4) | low));
    }
    SValue_Clear(out);
    if (isString) {
      SValue_InitString(out, bytes.c_str());
      return;
    }
    // Most significant byte first; missing low-order bytes are 0.
    uint64_t bits = 0;
    // The field 3FF0 gives bytes 3F and F0 followed by six zeros, which is 1.0. Bytes after the
    // eighth are ignored.
    for (size_t i = 0; i < 8; ++i) bits = (bits << 8) | (i < bytes.size() ? uint8_t(bytes[i]) : 0);
    double d;
    std::memcpy(&d, &bits, 8);
    SValue_SetReal(out, d);
  };
  SValue key = SValue_MakeUndefined(), value = SValue_MakeUndefined();
  while (pos < length) {
    // Bit 0 makes the key a string and bit 1 the value; a clear bit means a real. Thus 3:61:62
    // adds key "a" with value "b". Anything but a digit here ends the reading, and the pairs
    // already added stay.
    int flag = text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1;
    if (flag < 0) break;
    ++pos;
    if (pos < length) ++pos;  // separator
    readField((flag & 1) != 0, key);
    if (pos < length) ++pos;  // separator
    readField((flag & 2) != 0, value);
    // No duplicate check: a repeated key gets a second entry, and lookups return the earlier one.
    Append(key, value, HashKey(key));
    if (pos < length) ++pos;  // terminator
  }
  SValue_Clear(key);
  SValue_Clear(value);
}

// --- the map table ---

int32_t DsMap_AllocateId() { return DsTable_Allocate(DS_MapTable()); }

void DsMap_Store(int32_t id, CDsMap* map) {
  // Also taken by DsMap_Create around its call here, so the lock has to allow nesting in one
  // thread.
  DsMutexLock lock;
  DsTable_SetHandlers(DS_MapTable(), ReleaseMap, MarkMap);
  DsTable_Store(DS_MapTable(), id, map);
}

int32_t DsMap_Create(int32_t buckets) {
  auto* map = new CDsMap(buckets);
  // Held from choosing the id to storing the map, so no other thread can be given the same id in
  // between.
  DsMutexLock lock;
  int32_t id = DsMap_AllocateId();
  DsMap_Store(id, map);
  return id;
}

CDsMap* DsMap_Get(int32_t id) {
  DsMutexLock lock;
  return static_cast<CDsMap*>(DsTable_Get(DS_MapTable(), id));
}

void DsMap_DestroyById(int32_t id) {
  DsMutexLock lock;
  if (id < 0 || id >= DS_MapTable().count) return DS_ReportMissing();
  DsTable_Free(DS_MapTable(), id);
}

void DsMap_DestroyIfSerial(int32_t id, uint32_t serial) {
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  // If id 5 was destroyed and given to a later map, the serials differ and that map is left alone.
  // Lookup and release share one locked section, so the id cannot change hands between them.
  if (map != nullptr && map->Serial() == serial) DsTable_Free(DS_MapTable(), id);
}

int32_t DsMap_AddRealById(int32_t id, const char* key, double value) {
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  return map != nullptr && key != nullptr ? map->AddStringKey(key, nullptr, value) : 0;
}

int32_t DsMap_AddStringById(int32_t id, const char* key, const char* value) {
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (map == nullptr || key == nullptr) return 0;
  // A null value is replaced by text because AddStringKey takes null as a request to store the
  // real.
  return map->AddStringKey(key, value != nullptr ? value : "", 0.0);
}

#undef VANTOR_MAP_ASAN
#undef MAP_POISON
#undef MAP_UNPOISON
