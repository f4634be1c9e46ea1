// Services of the platform layer that the frame calls (least bodies until it lands).
#pragma once

#include <cstdint>

void IO_Update();
void Zanthe_UpdatePauseEvent();
// The pause request of the application's life cycle (resign active), which
// the services' tick turns into the scripts' one-step pause.
void Zanthe_RequestPauseEvent();
extern bool Zanthe_PauseRequested;
// The asynchronous pass drains these queues before it walks the requests.
// perform runs the asynchronous event of a subtype with async_load set.
void Platform_DeliverPushNotifications(void (*perform)(int32_t subtype));
void Platform_RunNativeCallbacks();

// The GL view's display link: whether it paces the frames, the display's
// refresh rate and the frame interval the tick asks of it. Without a window
// no display link runs and the tick's wait paces the game.
extern bool Platform_DisplayLinkInUse;
extern float Platform_DisplayRefreshRate;
extern int32_t Platform_DisplayLinkInterval;
