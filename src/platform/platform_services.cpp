#include "platform/platform_services.h"

#include "foundation/builtins.h"
#include "platform/cloud_functions.h"
#include "platform/gesture_settings.h"
#include "platform/interaction_functions.h"

// The interaction area: the input built-ins, then the gesture settings.
void InitInteractionFunctions() {
  Interaction_RegisterInputFunctions();
  InitGestureFunctions();
}
void InitSteamFunctions() {}
void InitPushFunctions() {}
// The device services' built-ins, in their registration order.
void InitZantheFunctions() {
  static const SBuiltinRow kRows[] = {
      {"base64_encode", F_BASE64_Encode, 1},
      {"base64_decode", F_BASE64_Decode, 1},
  };
  Code_Function_RegisterRows(kRows);
}
void InitWin8Functions() {}
void Zanthe_End() {}
void IOS_SetPowerSave(int32_t on) {}
void IOS_GameFileHook() {}
void SetupPushNotifications() {}
void Zanthe_DefineConstants() {}
