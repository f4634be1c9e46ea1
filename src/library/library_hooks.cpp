#include "library/library_hooks.h"

#include "interpreter/vm_gc.h"
#include "library/ds_core.h"

void Library_RegisterHooks() {
  VM_AddRootMarker(DS_MarkAll);
}
