// The runner's pending lists: instances whose object, depth or activation
// changed during the current event phase.
#pragma once

#include <cstdint>
#include <vector>

class CGameInstance;

extern std::vector<CGameInstance*> PendingObjectChangeList;
extern std::vector<CGameInstance*> PendingDepthList;
extern std::vector<CGameInstance*> PendingActivationList;

// After an event phase: relinks the pending object changes and places the
// pending depth changes in the running room's active list, then empties the
// lists. (Activation changes come with the running room's activation.)
void UpdateActiveLists();
