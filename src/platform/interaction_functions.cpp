/*
 * Gives scripts the keyboard and mouse built-ins over the shared input state and registers them by
 * name. A check built-in hands its code, together with the reader for held, pressed or released,
 * to IO_CheckKey or IO_CheckMouseButton, which resolve the codes for none and any. Presses and
 * releases made by scripts go into the event queue and show up once events are next processed,
 * while the clearing functions change the flags of the current step at once. Names that do nothing
 * here share one empty handler.
 */
#include "platform/interaction_functions.h"

#include <climits>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/value.h"
#include "platform/io_input.h"

// The reader passed in picks which flags are asked. With only key 65 held, IO_KeyDown gives true
// for 65 and 1 and false for 0.
bool IO_CheckKey(int32_t key, bool (*read)(int32_t)) {
  if (key == 0 || key == 1) {
    bool any = false;
    // The scan covers codes 0 and 1 too, although a script can't ask for those two singly.
    for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k) any = read(k);
    return key == 0 ? !any : any;
  }
  // The range is tested first, so read is not called with a code outside the table.
  return key >= 2 && key < IO_KEY_COUNT && read(key);
}

// Any is -1 here, not 1 as for keys, because 1 is a real button. Only device 0 is asked.
bool IO_CheckMouseButton(int32_t button, bool (*read)(int32_t, int32_t)) {
  if (button == 0 || button == -1) {
    const bool any = read(1, 0) || read(2, 0) || read(3, 0);
    return button == 0 ? !any : any;
  }
  return button >= 1 && button <= 3 && read(button, 0);
}

const char* IOS_GetOpenFileName() { return nullptr; }
const char* IOS_GetSaveFileName() { return nullptr; }

namespace {

// Reads argument 0 as an integer code; a call without it reads -2147483648,
// which no check answers.
int32_t Code(int argc, SValue* args) { return argc > 0 ? Arg_GetInt32(args, 0) : INT32_MIN; }

// Leaves result as the caller prepared it.
VANTOR_BUILTIN(F_KeyboardNothing) {}
// Kind 0 is a press and 1 a release. The code passes through IO_TranslateKey on its way into the
// queue, so 19 arrives as 38.
VANTOR_BUILTIN(F_KeyboardKeyPress) {
  if (argc > 0) IO_QueueKeyEvent(0, Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN(F_KeyboardKeyRelease) {
  if (argc > 0) IO_QueueKeyEvent(1, Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN(F_KeyboardSetMap) {
  if (argc > 1) IO_SetKeyMap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
// A code outside the map comes back unchanged; without an argument, result is not written.
VANTOR_BUILTIN(F_KeyboardGetMap) {
  if (argc > 0) SValue_SetReal(result, double(IO_GetKeyMap(Arg_GetInt32(args, 0))));
}
VANTOR_BUILTIN(F_KeyboardUnsetMap) { IO_ResetKeyMap(); }
VANTOR_BUILTIN(F_KeyboardCheck) { SValue_SetReal(result, IO_CheckKey(Code(argc, args), IO_KeyDown) ? 1.0 : 0.0); }
VANTOR_BUILTIN(F_KeyboardCheckPressed) {
  SValue_SetReal(result, IO_CheckKey(Code(argc, args), IO_KeyPressed) ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_KeyboardCheckReleased) {
  SValue_SetReal(result, IO_CheckKey(Code(argc, args), IO_KeyReleased) ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_MouseCheckButton) {
  SValue_SetReal(result, IO_CheckMouseButton(Code(argc, args), IO_MouseButtonDown) ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_MouseCheckButtonPressed) {
  SValue_SetReal(result, IO_CheckMouseButton(Code(argc, args), IO_MouseButtonPressed) ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_MouseCheckButtonReleased) {
  SValue_SetReal(result, IO_CheckMouseButton(Code(argc, args), IO_MouseButtonReleased) ? 1.0 : 0.0);
}
VANTOR_BUILTIN(F_MouseWheelUp) { SValue_SetReal(result, IO_MouseWheelUp(0) ? 1.0 : 0.0); }
VANTOR_BUILTIN(F_MouseWheelDown) { SValue_SetReal(result, IO_MouseWheelDown(0) ? 1.0 : 0.0); }
// Clears the flags of this step only. A key whose release has not arrived reads as held again once
// events are next processed.
VANTOR_BUILTIN(F_KeyboardClear) {
  if (argc > 0) IO_ClearKey(Arg_GetInt32(args, 0));
}
// Code -1 clears all three buttons of device 0. A missing argument or a code such as 0 has no
// slot, and the call does nothing.
VANTOR_BUILTIN(F_MouseClear) {
  const int32_t button = Code(argc, args);
  if (button == -1) {
    for (int32_t b = 1; b <= 3; ++b) IO_ClearMouseButton(b, 0);
  } else {
    IO_ClearMouseButton(button, 0);
  }
}
VANTOR_BUILTIN(F_IoClear) { IO_Clear(); }
// Registered with no arguments: the setting is read only when one is passed.
VANTOR_BUILTIN(F_DeviceMouseDbclickEnable) {
  if (argc > 0) IO_SetDoubleTapEnabled(Arg_GetBool(args, 0));
}

}  // namespace

// The table is static, so rows and names stay valid after the call even if the registry keeps
// pointers to them.
void Interaction_RegisterInputFunctions() {
  static const SBuiltinRow kRows[] = {
      {"keyboard_get_numlock", F_KeyboardNothing, 0},
      {"keyboard_set_numlock", F_KeyboardNothing, 1},
      {"keyboard_key_press", F_KeyboardKeyPress, 1},
      {"keyboard_key_release", F_KeyboardKeyRelease, 1},
      {"keyboard_set_map", F_KeyboardSetMap, 2},
      {"keyboard_get_map", F_KeyboardGetMap, 1},
      {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
      {"keyboard_check", F_KeyboardCheck, 1},
      {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
      {"keyboard_check_released", F_KeyboardCheckReleased, 1},
      {"keyboard_check_direct", F_KeyboardNothing, 1},
      {"mouse_check_button", F_MouseCheckButton, 1},
      {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
      {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
      {"mouse_wheel_up", F_MouseWheelUp, 0},
      {"mouse_wheel_down", F_MouseWheelDown, 0},
      {"joystick_exists", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_direction", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_name", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_axes", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_buttons", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_has_pov", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_check_button", F_KeyboardNothing, 2, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_xpos", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_ypos", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_zpos", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_rpos", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_upos", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_vpos", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"joystick_pov", F_KeyboardNothing, 1, 0, BUILTIN_VERSION1_ONLY},
      {"keyboard_clear", F_KeyboardClear, 1},
      {"mouse_clear", F_MouseClear, 1},
      {"io_clear", F_IoClear, 0},
      {"io_handle", F_KeyboardNothing, 0},
      {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
      {"keyboard_wait", F_KeyboardNothing, 0},
      {"mouse_wait", F_KeyboardNothing, 0},
      {"browser_input_capture", F_KeyboardNothing, 1},
      {"gpio_set", F_KeyboardNothing, 2},
      {"gpio_clear", F_KeyboardNothing, 1},
      {"gpio_get", F_KeyboardNothing, 1},
      {"gpio_set_mode", F_KeyboardNothing, 2},
      {"F_GPIO_Set_Function", F_KeyboardNothing, 2},
  };
  // The count follows from the table, so a new row needs no other change here.
  Code_Function_RegisterRows(kRows, sizeof kRows / sizeof kRows[0]);
}
