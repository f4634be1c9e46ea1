// The Date library of the script object runtime: the Date constructor,
// Date.now, Date.UTC, Date.parse and toISOString, over the calendar
// arithmetic of time values (milliseconds since 1970-01-01T00:00:00 UTC, or
// NaN). There is no local time zone: every field is UTC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/value.h"

class CGameInstance;

// Calendar arithmetic.
double Date_DayFromYear(double year);
double Date_YearFromTime(double t);
double Date_MonthFromTime(double t);  // 0 .. 11
double Date_DateFromTime(double t);   // 1 .. 31
double Date_MakeTime(double hours, double minutes, double seconds, double ms);
double Date_MakeDay(double year, double month, double date);
double Date_MakeDate(double day, double time);
double Date_TimeClip(double t);
// The time value of a text of the accepted ISO form (0 when it does not
// begin with four digits).
double Date_ParseText(const char* text);
// The ISO text of a time value ("YYYY-MM-DDTHH:MM:SS.mmmZ"; years outside
// 0 .. 9999 as a sign and six digits). False for NaN.
bool Date_ISOText(double t, char* out, size_t size);

void Date_Construct(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void Date_Call(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void Date_Now(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void Date_UTC(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void Date_Parse(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void Date_ToISOString(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);

// Binds the constructor and its methods (the runtime's set-up calls it).
void JS_BindDateLibrary();
