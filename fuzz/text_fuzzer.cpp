// libFuzzer target over the runner's small text files. The first byte picks
// the reader (by its value modulo 4); the rest is the text.
//  0: controller mappings (gamecontrollerdb.txt, SDL_GAMECONTROLLERCONFIG),
//     then listed and the list read again;
//  1: an input script (vantor --input);
//  2: the bundle's application settings (app_settings.ini);
//  3: the user defaults of the save area (user_defaults.ini).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/app_settings.h"
#include "platform/gamepad.h"
#include "platform/input_script.h"

namespace {

void Mappings(const std::string& text) {
  Gamepad_ClearMappings();
  const int32_t added = Gamepad_ParseMappingText(text);
  if (added < 0 || added > Gamepad_MappingCount()) std::abort();
  const std::string listed = Gamepad_ListMappings();
  Gamepad_ClearMappings();
  Gamepad_ParseMappingText(listed);
  Gamepad_ClearMappings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string value;
  switch (mode) {
    case 0: Mappings(text); break;
    case 1: {
      std::vector<SInputScriptEvent> events;
      std::string error;
      InputScript_Parse(text, "fuzz", events, error);
      break;
    }
    case 2:
      AppSettings_SetText(fuzz::AsText(data + 1, size - 1).c_str());
      AppSettings_Get("ZTHostIP", value);
      AppSettings_GetList("UISupportedInterfaceOrientations");
      AppSettings_Has("ZTTargetRunner");
      AppSettings_Reload();
      break;
    default:
      fuzz::PutFile(kUserDefaultsFile, data + 1, size - 1);
      UserDefaults_Reload();
      UserDefaults_Get("host_ip_address_preference", value);
      UserDefaults_Set("host_port_preference", "51268");
      UserDefaults_Reload();
      break;
  }
  fuzz::ResetErrors();
  return 0;
}
