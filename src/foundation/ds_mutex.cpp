/*
 * Shares one file-private mutex program-wide, reached only through a lock/unlock pair.
 */
#include "foundation/ds_mutex.h"

#include "foundation/threads.h"

namespace {
Mutex g_dsMutex("DsMutex");
}

void DsMutex_Lock() { g_dsMutex.Lock(); }
void DsMutex_Unlock() { g_dsMutex.Unlock(); }
