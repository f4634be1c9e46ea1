/*
 * Implements the script date functions as thin handlers over the datetime value. Most pass their
 * arguments to a small shared helper, which calls the Date_ functions or does plain arithmetic and
 * stores the result. Creation, field getters and strings follow the timezone mode that
 * F_Date_Set_Timezone changes; increments work in UTC, and spans and comparisons use the bare
 * numbers. The argument macro pads short calls with zeros, so bodies read their arguments without
 * testing argc.
 */
#include "library/date_functions.h"

#include <cmath>

#include "foundation/args.h"
#include "interpreter/vm_error.h"
#include "library/builtin_handler.h"
#include "library/dates.h"
#include "library/maths.h"

namespace {

// Date_FromFields sets value on failure too, to the value of -1 seconds, so the result is defined
// even if VM_Error returns.
void CreateChecked(SValue& result, int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                   int64_t second) {
  double value;
  if (!Date_FromFields(year, month, day, hour, minute, second, value))
    VM_Error("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  SValue_SetReal(result, value);
}

// A value that cannot be broken down, or a field sum outside int, gives -1 rather than an error.
void Increment(SValue& result, SValue* args, EDateField field) {
  double value = Arg_GetReal(args, 0);
  SValue_SetReal(result, Date_Increment(value, field, Arg_GetInt32(args, 1)));
}

// A field of the value's calendar fields in the current mode, or failed.
template <typename Field>
void DateField(SValue& result, SValue* args, Field field, double failed) {
  tm fields{};
  // The field function runs only after a successful breakdown, so it can rely on filled fields.
  // The fallback differs by handler: -1 for the calendar getters, 365 for the days in a year, 0
  // for the rest.
  SValue_SetReal(result, Date_ToFields(Arg_GetReal(args, 0), fields) ? double(field(fields)) : failed);
}

// The factor is the number of units in a day, and the absolute value makes argument order
// irrelevant: 10.0 and 11.5 with factor 24 give 36 hours.
void Span(SValue& result, SValue* args, double factor) {
  SValue_SetReal(result, std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1)) * factor);
}

// Gives 1 when a is greater, 0 when equal and -1 otherwise, which includes a NaN on either side.
double CompareSign(double a, double b) { return a == b ? 0.0 : (a > b ? 1.0 : -1.0); }

}  // namespace

VANTOR_BUILTIN(F_Date_Current_DateTime) { SValue_SetReal(result, Date_Current()); }

VANTOR_BUILTIN_ARGS(F_Date_Create_DateTime, 6) {
  int32_t year = Arg_GetInt32(args, 0);
  // Years below 1900 are raised to 1900 here; F_Date_Create_Date passes its year on unchanged.
  CreateChecked(result, year < 1900 ? 1900 : year, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
}

VANTOR_BUILTIN_ARGS(F_Date_Create_Date, 3) {
  CreateChecked(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), 0, 0, 0);
}

VANTOR_BUILTIN_ARGS(F_Date_Create_Time, 3) {
  // The time is placed on 31 December 1899, day 1 of the count, so in UTC mode 06:00:00 gives
  // about 1.25 and not 0.25.
  CreateChecked(result, 1899, 12, 31, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

VANTOR_BUILTIN_ARGS(F_Date_Valid_DateTime, 6) {
  bool valid = Date_ValidDate(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)) &&
               Date_ValidTime(Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
  SValue_SetReal(result, valid ? 1.0 : 0.0);
}

VANTOR_BUILTIN_ARGS(F_Date_Valid_Date, 3) {
  SValue_SetReal(result, Date_ValidDate(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_Date_Valid_Time, 3) {
  SValue_SetReal(result, Date_ValidTime(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_Date_Inc_Year, 2) { Increment(result, args, EDateField::Year); }
// Only the month field moves and timegm normalises the rest: 31 January 2023 plus one month
// becomes 31 February, which is 3 March.
VANTOR_BUILTIN_ARGS(F_Date_Inc_Month, 2) { Increment(result, args, EDateField::Month); }
VANTOR_BUILTIN_ARGS(F_Date_Inc_Week, 2) { Increment(result, args, EDateField::Week); }
VANTOR_BUILTIN_ARGS(F_Date_Inc_Day, 2) { Increment(result, args, EDateField::Day); }
VANTOR_BUILTIN_ARGS(F_Date_Inc_Hour, 2) { Increment(result, args, EDateField::Hour); }
VANTOR_BUILTIN_ARGS(F_Date_Inc_Minute, 2) { Increment(result, args, EDateField::Minute); }
VANTOR_BUILTIN_ARGS(F_Date_Inc_Second, 2) { Increment(result, args, EDateField::Second); }

VANTOR_BUILTIN_ARGS(F_Date_Get_Year, 1) { DateField(result, args, [](const tm& f) { return f.tm_year + 1900; }, -1); }
VANTOR_BUILTIN_ARGS(F_Date_Get_Month, 1) { DateField(result, args, [](const tm& f) { return f.tm_mon + 1; }, -1); }
VANTOR_BUILTIN_ARGS(F_Date_Get_Day, 1) { DateField(result, args, [](const tm& f) { return f.tm_mday; }, -1); }
VANTOR_BUILTIN_ARGS(F_Date_Get_Hour, 1) { DateField(result, args, [](const tm& f) { return f.tm_hour; }, -1); }
VANTOR_BUILTIN_ARGS(F_Date_Get_Minute, 1) { DateField(result, args, [](const tm& f) { return f.tm_min; }, -1); }
VANTOR_BUILTIN_ARGS(F_Date_Get_Second, 1) { DateField(result, args, [](const tm& f) { return f.tm_sec; }, -1); }
// Counts from 0 for Sunday to 6 for Saturday, as struct tm does.
VANTOR_BUILTIN_ARGS(F_Date_Get_Weekday, 1) { DateField(result, args, [](const tm& f) { return f.tm_wday; }, -1); }

VANTOR_BUILTIN_ARGS(F_Date_Get_Week, 1) {
  // The integer division drops the time of day and leaves a day number from 0; weeks are blocks of
  // seven days from 1 January, whatever the weekday. 11 January is day 10, so week 1.
  DateField(
      result, args, [](const tm& f) { return std::floor(double(Date_SecondOfYear(f) / 86400) * (1.0 / 7.0)); }, -1);
}

// This and the next three count from 0 and differ only in the divisor. 2 January 03:00:00 is
// second 97200, so day 1, hour 27 and minute 1620. Failure also gives 0, the same as the start of
// the year.
VANTOR_BUILTIN_ARGS(F_Date_Get_Day_Of_Year, 1) {
  DateField(result, args, [](const tm& f) { return Date_SecondOfYear(f) / 86400; }, 0);
}
VANTOR_BUILTIN_ARGS(F_Date_Get_Hour_Of_Year, 1) {
  DateField(result, args, [](const tm& f) { return Date_SecondOfYear(f) / 3600; }, 0);
}
VANTOR_BUILTIN_ARGS(F_Date_Get_Minute_Of_Year, 1) {
  DateField(result, args, [](const tm& f) { return Date_SecondOfYear(f) / 60; }, 0);
}
VANTOR_BUILTIN_ARGS(F_Date_Get_Second_Of_Year, 1) {
  DateField(result, args, [](const tm& f) { return Date_SecondOfYear(f); }, 0);
}

// The factor is an average, so calendar years need not give whole numbers: 365 days come out as
// about 0.9993.
VANTOR_BUILTIN_ARGS(F_Date_Year_Span, 2) { Span(result, args, 0.0027378507871321013); }
// An average here too: 30 days come out as about 0.986 months.
VANTOR_BUILTIN_ARGS(F_Date_Month_Span, 2) { Span(result, args, 0.03285420944558522); }
VANTOR_BUILTIN_ARGS(F_Date_Week_Span, 2) {
  SValue_SetReal(result, std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1)) / 7.0);
}
VANTOR_BUILTIN_ARGS(F_Date_Day_Span, 2) {
  // fmax and fmin pass over a NaN, so one NaN argument gives 0 here, where the other spans give
  // NaN.
  double a = Arg_GetReal(args, 0), b = Arg_GetReal(args, 1);
  SValue_SetReal(result, std::fmax(a, b) - std::fmin(a, b));
}
VANTOR_BUILTIN_ARGS(F_Date_Hour_Span, 2) { Span(result, args, 24.0); }
VANTOR_BUILTIN_ARGS(F_Date_Minute_Span, 2) { Span(result, args, 1440.0); }
VANTOR_BUILTIN_ARGS(F_Date_Second_Span, 2) { Span(result, args, 86400.0); }

VANTOR_BUILTIN_ARGS(F_Date_Compare_DateTime, 2) {
  SValue_SetReal(result, CompareSign(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}
// Both values are read as 32-bit integers before comparing, so this works on day numbers and takes
// no account of the timezone mode.
VANTOR_BUILTIN_ARGS(F_Date_Compare_Date, 2) {
  SValue_SetReal(result, CompareSign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}
// Compares what Math_Frac leaves of each value; equality is exact, with no tolerance for rounding.
VANTOR_BUILTIN_ARGS(F_Date_Compare_Time, 2) {
  SValue_SetReal(result, CompareSign(Math_Frac(Arg_GetReal(args, 0)), Math_Frac(Arg_GetReal(args, 1))));
}

VANTOR_BUILTIN_ARGS(F_Date_Date_Of, 1) { SValue_SetReal(result, Arg_GetInt32(args, 0)); }
VANTOR_BUILTIN_ARGS(F_Date_Time_Of, 1) { SValue_SetReal(result, Math_Frac(Arg_GetReal(args, 0))); }

// The patterns are strftime's: %c is date and time, %x the date alone, %X the time alone.
VANTOR_BUILTIN_ARGS(F_Date_DateTime_String, 1) { Builtin_SetText(result, Date_Format(Arg_GetReal(args, 0), "%c")); }
VANTOR_BUILTIN_ARGS(F_Date_Date_String, 1) { Builtin_SetText(result, Date_Format(Arg_GetReal(args, 0), "%x")); }
VANTOR_BUILTIN_ARGS(F_Date_Time_String, 1) { Builtin_SetText(result, Date_Format(Arg_GetReal(args, 0), "%X")); }

VANTOR_BUILTIN_ARGS(F_Date_Days_In_Month, 1) {
  // The year is widened before 1900 is added, so a tm_year near the int limit cannot overflow.
  DateField(result, args, [](const tm& f) { return Date_DaysInMonth(int64_t(f.tm_year) + 1900, f.tm_mon + 1); }, 0);
}
VANTOR_BUILTIN_ARGS(F_Date_Days_In_Year, 1) {
  DateField(result, args, [](const tm& f) { return Date_IsLeapYear(int64_t(f.tm_year) + 1900) ? 366 : 365; }, 365);
}
VANTOR_BUILTIN_ARGS(F_Date_Leap_Year, 1) {
  DateField(result, args, [](const tm& f) { return Date_IsLeapYear(int64_t(f.tm_year) + 1900) ? 1 : 0; }, 0);
}
VANTOR_BUILTIN_ARGS(F_Date_Is_Today, 1) {
  // Both sides are broken down in the current mode, so "today" is the local or the UTC day
  // accordingly. Year and day of year alone would settle it; the month test agrees with them.
  tm now = Date_CurrentTm();
  DateField(result, args,
      [&now](const tm& f) {
        return f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0;
      },
      0);
}

// Script value 0 selects local time and any other UTC, so setting 5 reads back as 1.
VANTOR_BUILTIN_ARGS(F_Date_Set_Timezone, 1) { Date_SetLocalMode(Arg_GetInt32(args, 0) == 0); }
VANTOR_BUILTIN(F_Date_Get_Timezone) { SValue_SetReal(result, Date_LocalMode() ? 0.0 : 1.0); }
