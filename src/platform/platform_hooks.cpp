/*
 * Joins the platform layer to the engine at start-up. One call binds the input variables,
 * registers the platform's constants and hands out function pointers for console output, path
 * resolving, HTTP, device ids and the player's identity. Push events from the application delegate
 * are routed into the push queue.
 */
#include "platform/platform_hooks.h"

#include "foundation/async_requests.h"
#include "foundation/console.h"
#include "foundation/constants.h"
#include "foundation/file_layer.h"
#include "host/game_service.h"
#include "library/ds_map_secure.h"
#include "platform/app_delegate.h"
#include "platform/device_id.h"
#include "platform/extension_links.h"
#include "platform/input_variables.h"
#include "platform/io_input.h"
#include "platform/ios_http.h"
#include "platform/ios_options.h"
#include "platform/ios_services.h"
#include "platform/os_variables.h"
#include "platform/platform_paths.h"
#include "platform/platform_services.h"
#include "platform/push_notifications.h"

void Platform_RegisterHooks() {
  InputVariables_Bind();
  InitOSVariables();
  Zanthe_RegisterConstants();
  Console_SetOutput({IOS_ConsoleOutput, IOS_ErrorOutput, IOS_ShowMessage, IOS_ShowErrorMessage});
  Error_SetInputHook(IO_Clear);
  Platform_SetResolvePathHook(IOS_ResolvePath);
  HttpRequest_SetTransferHooks({IOS_HttpGet, IOS_HttpPost, IOS_HttpRequest});
  DsMap_SetDeviceIdHook(IOS_GetDeviceID);
  DsMap_SetFormerDeviceIdHook(IOS_GetFormerDeviceID);
  Platform_LinkExtensions();
  App_SetPushEventHook(Push_QueueEvent);
  Host_GameService_SetPlayerSource([](SGameServicePlayer& player) {
    std::string id, alias;
    // A missing or empty id returns false before player is touched. An absent or empty alias falls
    // back to the id, so id "7" alone gives alias "7".
    if (!IOS_GetOption("GamePlayerID", id) || id.empty()) return false;
    player.id = id;
    player.alias = IOS_GetOption("GamePlayerAlias", alias) && !alias.empty() ? alias : id;
    return true;
  });
}
