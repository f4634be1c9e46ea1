// "DsMutex": guards the ds_map table, the asynchronous request list and the
// asynchronous pass. Recursive; allocation inside it takes the memory
// manager's mutex after it, and no other lock nests with it.
#pragma once

void DsMutex_Lock();
void DsMutex_Unlock();

// Holds "DsMutex" for the lifetime of the scope.
class DsMutexLock {
 public:
  DsMutexLock() { DsMutex_Lock(); }
  ~DsMutexLock() { DsMutex_Unlock(); }
  DsMutexLock(const DsMutexLock&) = delete;
  DsMutexLock& operator=(const DsMutexLock&) = delete;
};
