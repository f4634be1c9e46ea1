// The gamepad built-ins over the pad table (gamepad.h). A pad index outside
// the table leaves the result at 0 (the description an empty string).
#include <cstdint>
#include <string>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/value.h"
#include "platform/gamepad.h"
#include "platform/platform_services.h"

namespace {

// The pad of argument 0 (when passed), or null; asking about pads starts
// reading the system's controllers.
CGamepad* PadOf(int argc, SValue* args, int32_t* index = nullptr) {
  // Comes before the argument check, so even a call without arguments counts as asking. SDL is
  // first read at the next Pad_Update, so the first query can still find pads 1 to 4 unconnected.
  Pad_UseSystemControllers();
  if (argc < 1) return nullptr;
  const int32_t pad = Arg_GetInt32(args, 0);
  if (index) *index = pad;
  return Pad_Get(pad);
}
// The -1 passes through the code mapping unchanged, so a call without a code finds no button down
// and reads a value of 0.
int32_t CodeOf(int argc, SValue* args) { return argc > 1 ? Arg_GetInt32(args, 1) : -1; }

VANTOR_BUILTIN(F_GamepadIsSupported) { SValue_SetReal(result, 1.0); }
VANTOR_BUILTIN(F_GamepadGetDeviceCount) {
  Pad_UseSystemControllers();
  // The size of the table, 5 once Pad_CreateDevices has run, however many pads are connected.
  SValue_SetReal(result, double(Pad_Count()));
}
VANTOR_BUILTIN(F_GamepadIsConnected) {
  CGamepad* pad = PadOf(argc, args);
  SValue_SetReal(result, pad && pad->Connected() ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_GamepadGetDescription) {
  CGamepad* pad = PadOf(argc, args);
  SValue_SetString(result, pad ? pad->Description().c_str() : "");
}
VANTOR_BUILTIN(F_GamepadGetButtonThreshold) {
  if (CGamepad* pad = PadOf(argc, args)) SValue_SetReal(result, double(pad->threshold));
}
VANTOR_BUILTIN(F_GamepadSetButtonThreshold) {
  CGamepad* pad = PadOf(argc, args);
  if (!pad || argc < 2) return;
  const double value = Arg_GetReal(args, 1);
  // Both ends are accepted; 1.5 or a NaN is reported and the old threshold stays.
  if (value >= 0 && value <= 1) pad->threshold = float(value);
  else Error_ShowRuntime("Button threshold is outside the accepted range", false);
}
VANTOR_BUILTIN(F_GamepadGetAxisDeadzone) {
  if (CGamepad* pad = PadOf(argc, args)) SValue_SetReal(result, double(pad->deadZone));
}
VANTOR_BUILTIN(F_GamepadSetAxisDeadzone) {
  CGamepad* pad = PadOf(argc, args);
  if (!pad || argc < 2) return;
  const double value = Arg_GetReal(args, 1);
  if (value >= 0 && value <= 1) pad->deadZone = float(value);
  else Error_ShowRuntime("Axis dead zone is outside the accepted range", false);
}
VANTOR_BUILTIN(F_GamepadButtonCount) {
  if (CGamepad* pad = PadOf(argc, args)) SValue_SetReal(result, double(pad->ButtonCount()));
}
VANTOR_BUILTIN(F_GamepadAxisCount) {
  if (CGamepad* pad = PadOf(argc, args)) SValue_SetReal(result, double(pad->AxisCount()));
}
VANTOR_BUILTIN(F_GamepadButtonCheck) {
  // PadOf fills the index before the mapping uses it. The mapping needs it because a code's place
  // depends on the pad: GP_FACE1 is button 0 on pad 0 and button 11 on a recognised controller.
  int32_t index = 0;
  if (CGamepad* pad = PadOf(argc, args, &index))
    SValue_SetReal(result, pad->ButtonDown(Pad_MapButton(index, CodeOf(argc, args))) ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_GamepadButtonCheckPressed) {
  // Asking does not consume the press: repeated calls between two updates give the same answer.
  int32_t index = 0;
  if (CGamepad* pad = PadOf(argc, args, &index))
    SValue_SetReal(result, pad->ButtonPressed(Pad_MapButton(index, CodeOf(argc, args))) ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_GamepadButtonCheckReleased) {
  int32_t index = 0;
  if (CGamepad* pad = PadOf(argc, args, &index))
    SValue_SetReal(result, pad->ButtonReleased(Pad_MapButton(index, CodeOf(argc, args))) ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_GamepadButtonValue) {
  int32_t index = 0;
  if (CGamepad* pad = PadOf(argc, args, &index))
    SValue_SetReal(result, double(pad->ButtonValue(Pad_MapButton(index, CodeOf(argc, args)))));
}
VANTOR_BUILTIN(F_GamepadAxisValue) {
  // Axis codes have their own mapping: GP_AXISLV becomes 0x8001 on pad 0, which turns the sign,
  // and -1 on a standard controller, which has no axes.
  int32_t index = 0;
  if (CGamepad* pad = PadOf(argc, args, &index))
    SValue_SetReal(result, double(pad->AxisValue(Pad_MapAxis(index, CodeOf(argc, args)))));
}
VANTOR_BUILTIN(F_GamepadSetVibration) {
  CGamepad* pad = PadOf(argc, args);
  // Both strengths are clamped to 0 to 1 and stored on the pad; with fewer than three arguments
  // nothing changes.
  if (pad && argc > 2) pad->SetVibration(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
VANTOR_BUILTIN(F_GamepadSetColour) {
  if (argc < 2) return;
  // No pad is looked up or changed; the colour's low 24 bits are logged with bit 24 set, so 0xFF
  // prints as 0x10000ff.
  DebugConsole->Output("setting pad color to 0x%x\n", (uint32_t(Arg_GetInt32(args, 1)) & 0xFFFFFFu) | 0x1000000u);
}
VANTOR_BUILTIN(F_GamepadAddMappingFromString) {
  if (argc < 1) return;
  const char* text = Arg_GetString(args, 0);
  // The null check comes first because a std::string can't be built from null. The whole text is
  // one mapping here, without the splitting into lines that the file form does.
  if (!text || !Gamepad_ParseMapping(text)) DebugConsole->Output("Unable to parse mapping string - %s\n", text ? text : "");
}
VANTOR_BUILTIN(F_GamepadAddMappingFromFile) {
  if (argc < 1) return;
  const char* name = Arg_GetString(args, 0);
  int64_t length = 0;
  uint8_t* data = name != nullptr ? LoadSave_ReadFoundFile(name, &length) : nullptr;
  if (!data) return;
  const int32_t added = Gamepad_ParseMappingText(std::string(reinterpret_cast<const char*>(data), size_t(length)));
  // Freed only after the string has copied the bytes; the text was taken by its length, so it
  // needs no terminator.
  MemoryManager::Free(data);
  SValue_SetReal(result, double(added));
}
VANTOR_BUILTIN(F_GamepadGetHardwareMappings) { SValue_SetString(result, Gamepad_ListMappings().c_str()); }

}  // namespace

// Registers the names, then has Gamepad_SetUpRun load the mappings and create the pads. Calling it
// again would drop added mappings, thresholds and dead zones.
void InitGamepadFunctions() {
  // The first number in each row matches the argument count the function looks for, such as 3 for
  // gamepad_set_vibration. Both spellings of colour share one function.
  static const SBuiltinRow kRows[] = {
      {"gamepad_is_supported", F_GamepadIsSupported, 0, 1},
      {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0, 1},
      {"gamepad_is_connected", F_GamepadIsConnected, 1, 1},
      {"gamepad_get_description", F_GamepadGetDescription, 1, 1},
      {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1, 1},
      {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2, 1},
      {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1, 1},
      {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2, 1},
      {"gamepad_button_count", F_GamepadButtonCount, 1, 1},
      {"gamepad_button_check", F_GamepadButtonCheck, 2, 1},
      {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2, 1},
      {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2, 1},
      {"gamepad_button_value", F_GamepadButtonValue, 2, 1},
      {"gamepad_axis_count", F_GamepadAxisCount, 1, 1},
      {"gamepad_axis_value", F_GamepadAxisValue, 2, 1},
      {"gamepad_set_vibration", F_GamepadSetVibration, 3, 1},
      {"gamepad_set_color", F_GamepadSetColour, 2, 1},
      {"gamepad_set_colour", F_GamepadSetColour, 2, 1},
      {"gamepad_add_hardware_mapping_from_string", F_GamepadAddMappingFromString, 1, 1},
      {"gamepad_add_hardware_mapping_from_file", F_GamepadAddMappingFromFile, 1, 1},
      {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0, 1},
  };
  Code_Function_RegisterRows(kRows);
  Gamepad_SetUpRun();
}
