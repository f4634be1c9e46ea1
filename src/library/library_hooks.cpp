/*
 * Connects the library to its callers: binds its variables, supplies the HTTP header-map callbacks
 * and registers the container root marker.
 */
#include "library/library_hooks.h"

#include "foundation/async_requests.h"
#include "interpreter/vm_gc.h"
#include "library/async_events.h"
#include "library/ds_core.h"
#include "library/ds_map.h"
#include "library/library_variables.h"

void Library_RegisterHooks() {
  LibraryVariables_Bind();
  HttpRequest_SetHeaderMapHooks({HttpHeaders_NewMap, DsMap_DestroyById, HttpHeaders_Add});
  VM_AddRootMarker(DS_MarkAll);
}
