// Test tooling: the check of what the object types keep by change (the
// links of parents, the children by parent, the lists of instances with
// descendants, the per-event object lists and the collision pairs) against
// the same made again from scratch, after every change of the types and of
// their instances. On with the environment variable VANTOR_TYPES_CHECK set
// (and not "0") at start-up, in builds with the test settings only
// (foundation/test_settings.h), where the engine's calls are kept; a
// difference is said on standard error in one line and ends the run.
#pragma once

#include <cstdint>
#include <vector>

// Whether the check is on.
bool Object_TypesCheckOn();
void Object_SetTypesCheck(bool on);
// The check, when it is on; `after` names the change just made.
void Object_TypesCheck(const char* after);
// The same where the pending lists are applied (between event passes, once
// a room started); the instance lists then also hold exactly the running
// room's active instances.
void Object_TypesCheckSettled(const char* after);

// The lists and pairs as kept, and as made from scratch (object_lists.cpp);
// the same structure is filled again call after call, its buffers kept.
struct SObjectLists {
  bool built = false;
  bool left = false;  // left as they were by a cleared parent
  bool pairMode = false;
  // The per-event lists, one entry an item: the list's Object_EventKey in
  // the high half, the type's index in the low. By key ascending, and
  // within one list in the list's own order (a rebuild's: ascending).
  std::vector<uint64_t> lists;
  std::vector<uint64_t> pairs;       // {lower, higher} index, ascending
  std::vector<uint64_t> arrayPairs;  // those of Object_CollisionPairs, ascending
};
// An entry of SObjectLists::lists, and its two halves.
inline uint64_t Object_ListEntry(uint32_t key, int32_t index) { return (uint64_t(key) << 32) | uint32_t(index); }
inline uint32_t Object_ListEntryKey(uint64_t entry) { return uint32_t(entry >> 32); }
inline int32_t Object_ListEntryIndex(uint64_t entry) { return int32_t(uint32_t(entry)); }
// The position of index in ascending indices (Object_Indices()), or -1.
int32_t Object_PositionOf(const std::vector<int32_t>& indices, int32_t index);
void Object_ListsNow(SObjectLists& now);
void Object_ListsRebuilt(SObjectLists& made);
