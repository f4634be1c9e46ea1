// The built-in variables over the interpreter's and the foundation's own
// state: constants, the game's directories, the error state and the frame's
// delta time.
#include <string>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "foundation/value_helpers.h"
#include "interpreter/builtin_variable_values.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/interpreter_services.h"

namespace {

// Supplies the accessors for built-ins that need no object's state and hands them to the built-in
// variable table. Variable_BindPlainBuiltins enters them by row name, after which reads and writes
// arrive through the table's function pointers. A getter fills the result and answers true; those
// made by READ_VARIABLE answer false when there is no instance.
bool Get_pointer_invalid(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Pointer(r, -1); }
bool Get_pointer_null(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Pointer(r, 0); }
bool Get_undefined(TIgnoredInstance, int32_t, SValue* r) {
  *r = SValue_MakeUndefined();
  return true;
}
bool Get_working_directory(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Text(r, Variable_GetWorkingDirectory());
}
bool Get_temp_directory(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Text(r, File_GetTempDirectory()); }
bool Get_program_directory(TIgnoredInstance, int32_t, SValue* r) {
  // A null path becomes "", since a string can't be built from null.
  std::string directory = File_ExtractDir(Platform_GetExecutablePath() ? Platform_GetExecutablePath() : "");
  // Drops one trailing separator, so "/games/demo/" reads as "/games/demo".
  if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
  return BuiltinVar_Text(r, directory.c_str());
}
bool Get_zero(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, 0); }
bool Get_error_occurred(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, ErrorOccurred ? 1 : 0); }
bool Set_error_occurred(TIgnoredInstance, int32_t, const SValue* v) {
  // Numbers from 0.5 up set the flag: 0.5 reads back as 1, 0.4 as 0.
  ErrorOccurred = BuiltinVar_Number(v) >= 0.5;
  return true;
}
// error_last holds a new reference to an assigned string; a value of another
// kind empties it.
bool Get_error_last(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Text(r, SRefString_Text(ErrorLast));
}
bool Set_error_last(TIgnoredInstance, int32_t, const SValue* v) {
  // The new reference is taken before the old one is released. Assigning the record already held
  // takes its count from 1 to 2 and back to 1, so it is never freed midway.
  BuiltinVar_Replace(ErrorLast, BuiltinVar_Retain(v));
  return true;
}

// TIgnoredInstance variables of plain values: they read on an instance only, with
// their number forms.
#define READ_VARIABLE(name, expression)                \
  double Num_##name(TIgnoredInstance) { return (expression); } \
  bool Get_##name(TIgnoredInstance i, int32_t, SValue* r) { return i && BuiltinVar_Real(r, Num_##name(i)); }
READ_VARIABLE(display_aa, 0)
READ_VARIABLE(delta_time, double(Run_DeltaTime))
READ_VARIABLE(webgl_enabled, 1)
#undef READ_VARIABLE

}  // namespace

// Variable_BuiltIn_Init calls this before it fills the rows. A name missing from the fixed rows is
// only reported and stays unbound.
void Variable_BindPlainBuiltins() {
#define RO(name) Variable_BuiltIn_Bind(#name, Get_##name, nullptr)
#define RW(name) Variable_BuiltIn_Bind(#name, Get_##name, Set_##name)
#define RON(name) Variable_BuiltIn_Bind(#name, Get_##name, nullptr, Num_##name)
  RO(pointer_invalid);
  RO(pointer_null);
  RO(undefined);
  RO(working_directory);
  RO(temp_directory);
  RO(program_directory);
  // These two share Get_zero, so they can't go through RO, which would look for a getter named
  // after the row.
  Variable_BuiltIn_Bind("event_action", Get_zero, nullptr);
  Variable_BuiltIn_Bind("secure_mode", Get_zero, nullptr);
  RW(error_occurred);
  RW(error_last);
  RON(display_aa);
  RON(delta_time);
  RON(webgl_enabled);
#undef RO
#undef RW
#undef RON
}
