// Handlers of the date and time built-ins (registered by InitMiscFunctions).
#pragma once

#include "library/builtin_handler.h"

// Declares the handlers that make, step, take apart, compare and format datetime values for
// scripts. Those that read arguments are defined through VANTOR_BUILTIN_ARGS, which expands to
// this same VANTOR_BUILTIN signature, so the declarations need not show argument counts.
// F_Date_Set_Timezone changes a mode shared by later calls, so the order of calls matters to
// creation, field getters and strings.
VANTOR_BUILTIN(F_Date_Current_DateTime);
VANTOR_BUILTIN(F_Date_Create_DateTime);
VANTOR_BUILTIN(F_Date_Create_Date);
VANTOR_BUILTIN(F_Date_Create_Time);
VANTOR_BUILTIN(F_Date_Valid_DateTime);
VANTOR_BUILTIN(F_Date_Valid_Date);
VANTOR_BUILTIN(F_Date_Valid_Time);
VANTOR_BUILTIN(F_Date_Inc_Year);
VANTOR_BUILTIN(F_Date_Inc_Month);
VANTOR_BUILTIN(F_Date_Inc_Week);
VANTOR_BUILTIN(F_Date_Inc_Day);
VANTOR_BUILTIN(F_Date_Inc_Hour);
VANTOR_BUILTIN(F_Date_Inc_Minute);
VANTOR_BUILTIN(F_Date_Inc_Second);
VANTOR_BUILTIN(F_Date_Get_Year);
VANTOR_BUILTIN(F_Date_Get_Month);
VANTOR_BUILTIN(F_Date_Get_Week);
VANTOR_BUILTIN(F_Date_Get_Day);
VANTOR_BUILTIN(F_Date_Get_Hour);
VANTOR_BUILTIN(F_Date_Get_Minute);
VANTOR_BUILTIN(F_Date_Get_Second);
VANTOR_BUILTIN(F_Date_Get_Weekday);
VANTOR_BUILTIN(F_Date_Get_Day_Of_Year);
VANTOR_BUILTIN(F_Date_Get_Hour_Of_Year);
VANTOR_BUILTIN(F_Date_Get_Minute_Of_Year);
VANTOR_BUILTIN(F_Date_Get_Second_Of_Year);
VANTOR_BUILTIN(F_Date_Year_Span);
VANTOR_BUILTIN(F_Date_Month_Span);
VANTOR_BUILTIN(F_Date_Week_Span);
VANTOR_BUILTIN(F_Date_Day_Span);
VANTOR_BUILTIN(F_Date_Hour_Span);
VANTOR_BUILTIN(F_Date_Minute_Span);
VANTOR_BUILTIN(F_Date_Second_Span);
// The three comparisons answer 1, 0 or -1 as the first argument is greater, equal or smaller.
VANTOR_BUILTIN(F_Date_Compare_DateTime);
VANTOR_BUILTIN(F_Date_Compare_Date);
VANTOR_BUILTIN(F_Date_Compare_Time);
VANTOR_BUILTIN(F_Date_Date_Of);
VANTOR_BUILTIN(F_Date_Time_Of);
VANTOR_BUILTIN(F_Date_DateTime_String);
VANTOR_BUILTIN(F_Date_Date_String);
VANTOR_BUILTIN(F_Date_Time_String);
VANTOR_BUILTIN(F_Date_Days_In_Month);
VANTOR_BUILTIN(F_Date_Days_In_Year);
VANTOR_BUILTIN(F_Date_Leap_Year);
VANTOR_BUILTIN(F_Date_Is_Today);
VANTOR_BUILTIN(F_Date_Set_Timezone);
VANTOR_BUILTIN(F_Date_Get_Timezone);
