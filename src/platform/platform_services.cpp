#include "platform/platform_services.h"

#include "platform/gesture_settings.h"

void IO_ReadVirtualKeysIni(void* options) {}
// The interaction area's own built-ins come with the platform layer; the
// gesture settings are registered from here.
void InitInteractionFunctions() { InitGestureFunctions(); }
void InitGamepadFunctions() {}
void InitSteamFunctions() {}
void InitPushFunctions() {}
void InitZantheFunctions() {}
void InitWin8Functions() {}
void Zanthe_End() {}
void IOS_SetPowerSave(int32_t on) {}
int32_t IOS_GetDeviceKind() { return 0; }
void IOS_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) {}
void IOS_RequestOrientationUpdate() {}
void IOS_GameFileHook() {}
void SetupPushNotifications() {}
void Zanthe_DefineConstants() {}
