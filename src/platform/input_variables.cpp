// The global built-in variables over the input state: the mouse position in
// the room (through the views), the mouse buttons and the keyboard, bound to
// their rows of the variable table. Their accessors ignore the instance.
#include "platform/input_variables.h"

#include <cstdint>

#include "interpreter/builtin_variable_values.h"
#include "interpreter/builtin_variables.h"
#include "platform/io_state.h"
#include "rendering/rendering_frame.h"

namespace {

bool Get_mouse_x(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Window_ViewsMouseGetX(0)); }
bool Get_mouse_y(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Window_ViewsMouseGetY(0)); }
bool Get_mouse_button(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, IO_GetMouseButton(0)); }
bool Set_mouse_button(TIgnoredInstance, int32_t, const SValue* v) {
  IO_SetMouseButton(0, BuiltinVar_Nearest(v));
  return true;
}
bool Get_mouse_lastbutton(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, IO_GetLastMouseButton(0)); }
bool Set_mouse_lastbutton(TIgnoredInstance, int32_t, const SValue* v) {
  IO_SetLastMouseButton(0, BuiltinVar_Nearest(v));
  return true;
}
bool Get_keyboard_key(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, IO_GetCurrentKey()); }
// A code outside the key range is dropped by IO_SetCurrentKey, yet the assignment still answers
// true. The last key below has no such check.
bool Set_keyboard_key(TIgnoredInstance, int32_t, const SValue* v) {
  IO_SetCurrentKey(BuiltinVar_Nearest(v));
  return true;
}
bool Get_keyboard_lastkey(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, IO_GetLastKey()); }
bool Set_keyboard_lastkey(TIgnoredInstance, int32_t, const SValue* v) {
  IO_SetLastKey(BuiltinVar_Nearest(v));
  return true;
}
// Writes the 16-bit character as UTF-8 in one to three bytes: 0x41 stays one byte, 0xE9 becomes C3
// A9 and 0x20AC becomes E2 82 AC. A last character of 0 gives an empty text.
bool Get_keyboard_lastchar(TIgnoredInstance, int32_t, SValue* r) {
  const uint16_t c = IO_GetLastChar();
  // Room for three bytes and the terminator, which the zero fill supplies.
  char text[4] = {};
  if (c < 0x80) {
    text[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    text[0] = static_cast<char>(0xC0 | (c >> 6));
    text[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text[0] = static_cast<char>(0xE0 | (c >> 12));
    text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return BuiltinVar_Text(r, text);
}
bool Set_keyboard_lastchar(TIgnoredInstance, int32_t, const SValue* v) {
  const char* text = BuiltinVar_TextOf(v);
  // A null or empty text leaves the last character as it was.
  if (text && text[0]) IO_SetLastChar(static_cast<signed char>(text[0]));
  return true;
}
bool Get_keyboard_string(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Text(r, IO_GetKeyboardString().c_str());
}
// A null text empties the string; a longer one is cut at IO_KEYBOARD_STRING_MAX characters.
bool Set_keyboard_string(TIgnoredInstance, int32_t, const SValue* v) {
  IO_SetKeyboardString(BuiltinVar_TextOf(v));
  return true;
}
}  // namespace

void InputVariables_Bind() {
// The one name serves as the script's name and as the accessor's suffix: RW(mouse_button) binds
// "mouse_button" to Get_mouse_button and Set_mouse_button. An accessor must therefore be spelled
// exactly like its variable. RO passes a null setter.
#define RO(name) Variable_BuiltIn_Bind(#name, Get_##name, nullptr)
#define RW(name) Variable_BuiltIn_Bind(#name, Get_##name, Set_##name)
  RO(mouse_x);
  RO(mouse_y);
  RW(mouse_button);
  RW(mouse_lastbutton);
  RW(keyboard_key);
  RW(keyboard_lastkey);
  RW(keyboard_lastchar);
  RW(keyboard_string);
#undef RO
#undef RW
}
