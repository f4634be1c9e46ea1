#include "runner/runner_hooks.h"

#include "foundation/run_globals.h"
#include "interpreter/vm_instances.h"
#include "runner/pending_lists.h"
#include "runner/profiler.h"

void Runner_RegisterHooks() {
  Profiler_SetHooks({CProfiler::Push, CProfiler::Pop, CProfiler::SetSuspended});
  VM_SetPendingInstancesHook(Pending_AppendLiveOfObject);
}
