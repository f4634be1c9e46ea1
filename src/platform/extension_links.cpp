/*
 * Hands the extension bridge the platform's option and launch-option getters, and hooks Forward
 * into the application so that life-cycle messages reach the extensions as selector calls.
 */
#include "platform/extension_links.h"

#include <vector>

#include "extensions/extension_bridge.h"
#include "platform/app_delegate.h"
#include "platform/ios_options.h"

namespace {

SHostValue TextObject(const char* text) { return SHostValue::Text(text, "@"); }

void Forward(const SExtensionMessage& message) {
  std::vector<SHostValue> arguments;
  // One non-null pointer among the three is enough to send all three, in this order; text counts
  // only when all are null.
  if (message.url || message.source || message.annotation) {
    arguments = {TextObject(message.url), TextObject(message.source), TextObject(message.annotation)};
  } else if (message.text) {
    arguments = {SHostValue::Text(message.text, "*")};
  }
  Extension_SendMessage(message.selector, arguments);
}

}  // namespace

void Platform_LinkExtensions() {
  Extension_SetSettingsHooks({.getOption = IOS_GetOption,
                              .launchOptions = []() -> const void* { return App_LaunchOptions(); }});
  App_SetExtensionMessageHook(Forward);
}
