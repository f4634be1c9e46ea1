#include "platform/platform_hooks.h"

#include "library/ds_map_secure.h"
#include "platform/device_id.h"

void Platform_RegisterHooks() {
  DsMap_SetDeviceIdHook(IOS_GetDeviceID);
}
