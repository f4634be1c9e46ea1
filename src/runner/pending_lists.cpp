#include "runner/pending_lists.h"

std::vector<CGameInstance*> PendingObjectChangeList;
std::vector<CGameInstance*> PendingDepthList;
std::vector<CGameInstance*> PendingActivationList;
