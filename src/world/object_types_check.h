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
#include <map>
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

// The lists and pairs as kept, and as made from scratch (object_lists.cpp).
struct SObjectLists {
  bool built = false;
  bool left = false;  // left as they were by a cleared parent
  bool pairMode = false;
  std::map<uint32_t, std::vector<int32_t>> lists;  // by Object_EventKey, non-empty ones
  std::vector<uint64_t> pairs;                     // {lower, higher} index, ascending
  std::vector<uint64_t> arrayPairs;                // those of Object_CollisionPairs
};
void Object_ListsNow(SObjectLists& now);
void Object_ListsRebuilt(SObjectLists& made);
