// Dates and times as one real, the datetime value: days since 1899-12-30
// 00:00 UTC with the time of day as its fraction (25569 is 1970-01-01). The
// timezone mode decides whether calendar fields are local time or UTC; the
// value itself is always UTC-based. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

constexpr double DATE_UNIX_EPOCH = 25569.0;

// true (local time) at start.
void Date_SetLocalMode(bool local);
bool Date_LocalMode();

// The value of t seconds since 1970-01-01 00:00 UTC: (t + 0.5) / 86400 + 25569.
double Date_FromSeconds(int64_t t);
// The seconds of a value, truncated towards zero; false when they do not fit
// in 64 bits (NaN, infinities, far dates).
bool Date_ToSeconds(double value, int64_t& t);
// The value's calendar fields in the current mode; false when the C library
// cannot break the value down.
bool Date_ToFields(double value, tm& fields);
// The value of calendar fields in the current mode (out-of-range fields are
// normalised); false, with the value of -1 seconds, when the library answers -1.
bool Date_FromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                     double& value);

bool Date_IsLeapYear(int64_t year);
int32_t Date_DaysInMonth(int64_t year, int32_t month);  // month 1..12
// 1970 or later, month 1..12, day within the month.
bool Date_ValidDate(int32_t year, int32_t month, int32_t day);
bool Date_ValidTime(int32_t hour, int32_t minute, int32_t second);

enum class EDateField { Year, Month, Week, Day, Hour, Minute, Second };
// The value advanced in UTC fields (whatever the mode), normalised as timegm
// does; -1 when the value cannot be broken down.
double Date_Increment(double value, EDateField field, int32_t amount);
// Seconds since 1 January 00:00 of the fields' year (0 for a year below 0).
int32_t Date_SecondOfYear(const tm& fields);

// The current time as a value and as fields in the current mode.
double Date_Current();
tm Date_CurrentTm();
// strftime of the value's fields in the user's locale; "invalid time" when the
// value cannot be broken down.
std::string Date_Format(double value, const char* pattern);
