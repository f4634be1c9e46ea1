#include "library/library_hooks.h"

#include "foundation/async_requests.h"
#include "library/async_events.h"
#include "library/ds_map.h"

void Library_RegisterHooks() {
  HttpRequest_SetHeaderMapHooks({HttpHeaders_NewMap, DsMap_DestroyById, HttpHeaders_Add});
}
