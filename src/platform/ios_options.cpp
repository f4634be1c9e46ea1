/*
 * Looks an option up in the application's settings, then through the registered hook in the
 * options INI; an empty setting gives way to an INI entry.
 */
#include "platform/ios_options.h"

#include "foundation/ini_file.h"
#include "platform/app_settings.h"

namespace {

TOptionsIniHook g_optionsIni = nullptr;

}  // namespace

void IOS_SetOptionsIniHook(TOptionsIniHook hook) { g_optionsIni = hook; }

bool IOS_GetOption(const char* key, std::string& value) {
  std::string setting;
  const bool hasSetting = AppSettings_Get(key, setting);
  if (hasSetting && !setting.empty()) {
    value = setting;
    return true;
  }
  IniFile* options = g_optionsIni != nullptr ? g_optionsIni() : nullptr;
  IniKey* entry = options != nullptr ? options->FindKey(options->FindSection("iOS"), key) : nullptr;
  if (entry == nullptr) {
    value = setting;
    return hasSetting;
  }
  const std::string& text = entry->value;
  // The size test keeps a lone quote from counting as both ends: "1" in quotes gives 1, a single
  // quote stays as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') value = text.substr(1, text.size() - 2);
  else value = text;
  return true;
}
