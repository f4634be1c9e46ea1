// The runner's pending lists: instances whose object, depth or activation
// changed during the current event phase.
#pragma once

#include <cstdint>
#include <vector>

class CGameInstance;

extern std::vector<CGameInstance*> PendingObjectChangeList;
extern std::vector<CGameInstance*> PendingDepthList;
extern std::vector<CGameInstance*> PendingActivationList;
