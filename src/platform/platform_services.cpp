#include "platform/platform_services.h"

#include "foundation/builtins.h"
#include "objects/object_runtime_services.h"
#include "platform/achievement_functions.h"
#include "platform/achievements.h"
#include "platform/cloud_functions.h"
#include "platform/device_functions.h"
#include "platform/dialog_functions.h"
#include "platform/gesture_settings.h"
#include "platform/interaction_functions.h"
#include "platform/os_functions.h"
#include "platform/push_notifications.h"
#include "platform/social_functions.h"
#include "platform/stub_families.h"
#include "platform/url_services.h"

// The interaction area: the input built-ins, the dialogs, then the gesture
// settings (the runner adds the high-score names after them).
void InitInteractionFunctions() {
  Interaction_RegisterInputFunctions();
  Interaction_RegisterDialogFunctions();
  InitGestureFunctions();
}
// The device services: the achievement queue and the callback queue start
// empty, then every name of the area in its order, the script runtime's
// helpers last.
void InitZantheFunctions() {
  Callbacks_Reset();
  Achievement_Init();
  Achievement_RegisterFunctions();
  OS_RegisterFunctions();
  DeviceServices_RegisterFunctions();
  StubFamilies_RegisterDeviceStubs();
  static const SBuiltinRow kCloudRows[] = {
      {"cloud_file_save", F_Cloud_FileSave, 2},
      {"cloud_string_save", F_Cloud_StringSave, 2},
      {"cloud_synchronise", F_Cloud_Synchronise, 0},
      {"base64_encode", F_BASE64_Encode, 1},
      {"base64_decode", F_BASE64_Decode, 1},
      {"md5_string_utf8", F_MD5_StringUTF8, 1},
      {"md5_string_unicode", F_MD5_StringUnicode, 1},
      {"md5_file", F_MD5_File, 1},
      {"sha1_string_utf8", F_SHA1_StringUTF8, 1},
      {"sha1_string_unicode", F_SHA1_StringUnicode, 1},
      {"sha1_file", F_SHA1_File, 1},
  };
  Code_Function_RegisterRows(kCloudRows);
  Social_RegisterFunctions();
  JS_RegisterVMHelpers();
}
void Zanthe_End() { Achievement_End(); }
void IOS_SetPowerSave(int32_t on) {}
void IOS_GameFileHook() {}
void SetupPushNotifications() {
  Push_SetEnabled(false);
  Push_SetUp();
}
