#include "platform/platform_services.h"

#include "foundation/builtins.h"
#include "platform/cloud_functions.h"
#include "platform/dialog_functions.h"
#include "platform/gesture_settings.h"
#include "platform/interaction_functions.h"
#include "platform/push_notifications.h"

// The interaction area: the input built-ins, the dialogs, then the gesture
// settings (the runner adds the high-score names after them).
void InitInteractionFunctions() {
  Interaction_RegisterInputFunctions();
  Interaction_RegisterDialogFunctions();
  InitGestureFunctions();
}
void InitSteamFunctions() {}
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
void SetupPushNotifications() {
  Push_SetEnabled(false);
  Push_SetUp();
}
void Zanthe_DefineConstants() {}
