#include "platform/platform_frame.h"

bool Platform_DisplayLinkInUse = false;
float Platform_DisplayRefreshRate = 60.0f;
int32_t Platform_DisplayLinkInterval = 1;

void Zanthe_UpdatePauseEvent() {}
void IO_DrawVirtualKeys() {}
void IO_ReleaseVirtualKeys() {}
void Gamepad_PostDiscoveredEvents() {}
void Platform_DeliverPushNotifications() {}
void Platform_RunNativeCallbacks() {}
