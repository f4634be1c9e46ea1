/*
 * Holds the display-link settings and the pause flag, and passes push delivery and native
 * callbacks on to their queues. Repeated pause requests merge into one flag.
 */
#include "platform/platform_frame.h"

#include "platform/url_services.h"
#include "platform/push_notifications.h"

bool Platform_DisplayLinkInUse = false;
float Platform_DisplayRefreshRate = 60.0f;
int32_t Platform_DisplayLinkInterval = 1;

bool Zanthe_PauseRequested = false;

void Zanthe_RequestPauseEvent() { Zanthe_PauseRequested = true; }
void Platform_DeliverPushNotifications(void (*perform)(int32_t subtype)) { Push_DispatchEvents(perform); }
void Platform_RunNativeCallbacks() { Callbacks_Process(); }
