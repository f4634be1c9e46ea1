// The miscellaneous area's registration routine: events, external calls
// (outside Steam mode), debug output, alarms, variables by name, clipboard,
// dates and times, and the game speed, in registration order.
#include "foundation/builtins.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_callstack.h"
#include "library/date_functions.h"
#include "library/debug_output.h"
#include "library/event_functions.h"
#include "library/library_services.h"
#include "library/misc_builtins.h"
#include "library/variable_functions.h"

namespace {

// One row per script name. The fields go to Code_Function_Register as they stand, apart from
// external, which InitMiscFunctions uses to decide whether the row is registered.
struct SMiscEntry {
  // Points at a string literal in the table below, so the text lives as long as the program and is
  // not to be freed.
  const char* name;
  // Several names may share one handler: F_Misc_Nothing stands behind seven rows and
  // F_Date_Current_DateTime behind three, so a change to either reaches every name that uses it.
  TBuiltinHandler handler;
  // The external_define and external_call rows carry -1, while their numbered forms have a fixed
  // count. external_callN has N + 1, so external_call3 has 4. external_defineN has N + 3 up to 4,
  // so external_define4 has 7, and stays at 3 from 5 to 8, where the DefineReals handlers take
  // over.
  int32_t argumentCount;
  // Passed through to the registry without being read here. It is 1 for the external rows and the
  // two game speed rows and 0 for the others.
  uint8_t flag;
  bool external;  // left out in Steam mode
};

// The array takes its length from its rows and InitMiscFunctions walks it from top to bottom, so a
// new function needs only a row here and a handler that fits TBuiltinHandler. The 21 external rows
// follow the four event rows, which makes window_handle the 26th registration normally and the
// fifth in Steam mode; a function's place in the order therefore depends on the mode.
const SMiscEntry kMiscFunctions[] = {
    {"event_inherited", F_Event_Inherited, 0, 0, false},
    {"event_perform", F_Event_Perform, 2, 0, false},
    {"event_user", F_Event_User, 1, 0, false},
    {"event_perform_object", F_Event_Perform_Object, 3, 0, false},
    {"external_define", F_EXTERNAL_Define, -1, 1, true},
    {"external_call", F_EXTERNAL_Call, -1, 1, true},
    {"external_free", F_EXTERNAL_Free, 1, 1, true},
    {"external_define0", F_EXTERNAL_DefineTyped<0>, 3, 1, true},
    {"external_call0", F_EXTERNAL_CallN<0>, 1, 1, true},
    {"external_define1", F_EXTERNAL_DefineTyped<1>, 4, 1, true},
    {"external_call1", F_EXTERNAL_CallN<1>, 2, 1, true},
    {"external_define2", F_EXTERNAL_DefineTyped<2>, 5, 1, true},
    {"external_call2", F_EXTERNAL_CallN<2>, 3, 1, true},
    {"external_define3", F_EXTERNAL_DefineTyped<3>, 6, 1, true},
    {"external_call3", F_EXTERNAL_CallN<3>, 4, 1, true},
    {"external_define4", F_EXTERNAL_DefineTyped<4>, 7, 1, true},
    {"external_call4", F_EXTERNAL_CallN<4>, 5, 1, true},
    {"external_define5", F_EXTERNAL_DefineReals<5>, 3, 1, true},
    {"external_call5", F_EXTERNAL_CallN<5>, 6, 1, true},
    {"external_define6", F_EXTERNAL_DefineReals<6>, 3, 1, true},
    {"external_call6", F_EXTERNAL_CallN<6>, 7, 1, true},
    {"external_define7", F_EXTERNAL_DefineReals<7>, 3, 1, true},
    {"external_call7", F_EXTERNAL_CallN<7>, 8, 1, true},
    {"external_define8", F_EXTERNAL_DefineReals<8>, 3, 1, true},
    {"external_call8", F_EXTERNAL_CallN<8>, 9, 1, true},
    {"window_handle", F_Misc_Nothing, 0, 0, false},
    {"window_device", F_Misc_Nothing, 0, 0, false},
    {"show_debug_message", F_SHOW_Debug_Message, 1, 0, false},
    {"show_debug_overlay", F_SHOW_Debug_Overlay, 1, 0, false},
    {"debug_event", F_DEBUG_Event, 1, 0, false},
    {"debug_get_callstack", F_DEBUG_Get_Callstack, 0, 0, false},
    {"set_program_priority", F_Misc_Nothing, 1, 0, false},
    {"set_application_title", F_Misc_Nothing, 1, 0, false},
    {"alarm_set", F_Alarm_Set, 2, 0, false},
    {"alarm_get", F_Alarm_Get, 1, 0, false},
    {"variable_global_exists", F_Variable_Global_Exists, 1, 0, false},
    {"variable_global_get", F_Variable_Global_Get, 1, 0, false},
    {"variable_global_set", F_Variable_Global_Set, 2, 0, false},
    {"variable_instance_exists", F_Variable_Instance_Exists, 2, 0, false},
    {"variable_instance_get", F_Variable_Instance_Get, 2, 0, false},
    {"variable_instance_set", F_Variable_Instance_Set, 3, 0, false},
    {"variable_instance_get_names", F_Variable_Instance_Get_Names, 1, 0, false},
    {"clipboard_has_text", F_Misc_Nothing, 0, 0, false},
    {"clipboard_set_text", F_Misc_Nothing, 1, 0, false},
    {"clipboard_get_text", F_Misc_Nothing, 0, 0, false},
    {"date_current_datetime", F_Date_Current_DateTime, 0, 0, false},
    {"date_current_date", F_Date_Current_DateTime, 0, 0, false},
    {"date_current_time", F_Date_Current_DateTime, 0, 0, false},
    {"date_create_datetime", F_Date_Create_DateTime, 6, 0, false},
    {"date_create_date", F_Date_Create_Date, 3, 0, false},
    {"date_create_time", F_Date_Create_Time, 3, 0, false},
    {"date_valid_datetime", F_Date_Valid_DateTime, 6, 0, false},
    {"date_valid_date", F_Date_Valid_Date, 3, 0, false},
    {"date_valid_time", F_Date_Valid_Time, 3, 0, false},
    {"date_inc_year", F_Date_Inc_Year, 2, 0, false},
    {"date_inc_month", F_Date_Inc_Month, 2, 0, false},
    {"date_inc_week", F_Date_Inc_Week, 2, 0, false},
    {"date_inc_day", F_Date_Inc_Day, 2, 0, false},
    {"date_inc_hour", F_Date_Inc_Hour, 2, 0, false},
    {"date_inc_minute", F_Date_Inc_Minute, 2, 0, false},
    {"date_inc_second", F_Date_Inc_Second, 2, 0, false},
    {"date_get_year", F_Date_Get_Year, 1, 0, false},
    {"date_get_month", F_Date_Get_Month, 1, 0, false},
    {"date_get_week", F_Date_Get_Week, 1, 0, false},
    {"date_get_day", F_Date_Get_Day, 1, 0, false},
    {"date_get_hour", F_Date_Get_Hour, 1, 0, false},
    {"date_get_minute", F_Date_Get_Minute, 1, 0, false},
    {"date_get_second", F_Date_Get_Second, 1, 0, false},
    {"date_get_weekday", F_Date_Get_Weekday, 1, 0, false},
    {"date_get_day_of_year", F_Date_Get_Day_Of_Year, 1, 0, false},
    {"date_get_hour_of_year", F_Date_Get_Hour_Of_Year, 1, 0, false},
    {"date_get_minute_of_year", F_Date_Get_Minute_Of_Year, 1, 0, false},
    {"date_get_second_of_year", F_Date_Get_Second_Of_Year, 1, 0, false},
    {"date_year_span", F_Date_Year_Span, 2, 0, false},
    {"date_month_span", F_Date_Month_Span, 2, 0, false},
    {"date_week_span", F_Date_Week_Span, 2, 0, false},
    {"date_day_span", F_Date_Day_Span, 2, 0, false},
    {"date_hour_span", F_Date_Hour_Span, 2, 0, false},
    {"date_minute_span", F_Date_Minute_Span, 2, 0, false},
    {"date_second_span", F_Date_Second_Span, 2, 0, false},
    {"date_compare_datetime", F_Date_Compare_DateTime, 2, 0, false},
    {"date_compare_date", F_Date_Compare_Date, 2, 0, false},
    {"date_compare_time", F_Date_Compare_Time, 2, 0, false},
    {"date_date_of", F_Date_Date_Of, 1, 0, false},
    {"date_time_of", F_Date_Time_Of, 1, 0, false},
    {"date_datetime_string", F_Date_DateTime_String, 1, 0, false},
    {"date_date_string", F_Date_Date_String, 1, 0, false},
    {"date_time_string", F_Date_Time_String, 1, 0, false},
    {"date_days_in_month", F_Date_Days_In_Month, 1, 0, false},
    {"date_days_in_year", F_Date_Days_In_Year, 1, 0, false},
    {"date_leap_year", F_Date_Leap_Year, 1, 0, false},
    {"date_is_today", F_Date_Is_Today, 1, 0, false},
    {"date_set_timezone", F_Date_Set_Timezone, 1, 0, false},
    {"date_get_timezone", F_Date_Get_Timezone, 0, 0, false},
    {"game_set_speed", F_Game_Set_Speed, 2, 1, false},
    {"game_get_speed", F_Game_Get_Speed, 2, 1, false},
};

}  // namespace

// Goes over the table once, with one registry call for each row it keeps. It holds no record of
// having run, so a second call would register the same names again.
void InitMiscFunctions() {
  // Read once before the loop, so the whole table is judged by one setting. The flag has to be
  // filled in before this call, since a later change neither adds nor removes the external
  // functions.
  bool steam = Run_CommandLineFlags.steam;
  for (const SMiscEntry& entry : kMiscFunctions) {
    // A skipped name is not registered at all, rather than being tied to a handler that does
    // nothing, as the clipboard names are.
    if (entry.external && steam) continue;
    Code_Function_Register(entry.name, entry.handler, entry.argumentCount, entry.flag);
  }
}
