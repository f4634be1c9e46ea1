// The pending lists of the running room: instances whose object, depth or
// activation changed during the current event phase.
#pragma once

#include <cstdint>
#include <vector>

class CGameInstance;
class CObjectBase;

extern std::vector<CGameInstance*> PendingObjectChangeList;
extern std::vector<CGameInstance*> PendingDepthList;
extern std::vector<CGameInstance*> PendingActivationList;

// After an event phase: moves the pending (de)activations between the running
// room's lists, relinks the pending object changes and places the pending
// depth changes in the active list, then empties the lists.
void UpdateActiveLists();
// Re-sorts the instances of the depth-change list into the active list, each
// after the instances already at its depth; destroyed ones are left alone.
void Run_ProcessDepthChanges();
// Appends the live instances of exactly an object index on the object-change
// list, then on the activation list (the with-statement's pending targets).
void Pending_AppendLiveOfObject(int32_t objectIndex, std::vector<CObjectBase*>& list);
