/*
 * Converts between the datetime value and calendar fields by way of whole seconds since 1970.
 * Reading goes through Date_ToSeconds and BreakDown, writing through mktime or timegm and then
 * Date_FromSeconds. The mode in g_local picks local time or UTC for both directions, but
 * Date_Increment stays in UTC.
 */
#include "library/dates.h"

#include <clocale>
#include <climits>
#include <cmath>
#include <vector>

namespace {

bool g_local = true;

bool FitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

bool BreakDown(int64_t t, bool local, tm& fields) {
  time_t seconds = time_t(t);
  return local ? localtime_r(&seconds, &fields) != nullptr : gmtime_r(&seconds, &fields) != nullptr;
}

const int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

void Date_SetLocalMode(bool local) { g_local = local; }
bool Date_LocalMode() { return g_local; }

// The half second guards the truncation in Date_ToSeconds against rounding: 100 seconds is stored
// as 100.5 and reads back as 100, where a bare 100 might come back as 99.
double Date_FromSeconds(int64_t t) { return (double(t) + 0.5) / 86400.0 + DATE_UNIX_EPOCH; }

bool Date_ToSeconds(double value, int64_t& t) {
  // Every value counts its seconds from 1970 the same way, those within a
  // moment of it included.
  double seconds = (value - DATE_UNIX_EPOCH) * 86400.0;
  // Written as a negated comparison so that NaN fails too; the bound lies just under 2^63, which
  // keeps the cast below defined.
  if (!(std::fabs(seconds) < 9.2e18)) return false;
  t = int64_t(std::trunc(seconds));
  return true;
}

bool Date_ToFields(double value, tm& fields) {
  int64_t t;
  return Date_ToSeconds(value, t) && BreakDown(t, g_local, fields);
}

bool Date_FromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                     double& value) {
  tm fields{};
  // Offsets are taken in 64 bits and checked before narrowing, since struct tm holds plain ints.
  int64_t parts[6] = {year - 1900, month - 1, day, hour, minute, second};
  bool fits = true;
  for (int64_t part : parts) fits = fits && FitsInt(part);
  // Starting at -1 sends fields that do not fit down the same failure path as a refusal by the
  // library.
  time_t t = -1;
  if (fits) {
    fields.tm_year = int(parts[0]);
    fields.tm_mon = int(parts[1]);
    fields.tm_mday = int(parts[2]);
    fields.tm_hour = int(parts[3]);
    fields.tm_min = int(parts[4]);
    fields.tm_sec = int(parts[5]);
    // A negative flag makes mktime work out for itself whether daylight saving applies.
    fields.tm_isdst = -1;
    t = g_local ? mktime(&fields) : timegm(&fields);
  }
  value = Date_FromSeconds(int64_t(t));
  return t != time_t(-1);
}

// 2024 and 2000 are leap years, 1900 is not.
bool Date_IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int32_t Date_DaysInMonth(int64_t year, int32_t month) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && Date_IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

bool Date_ValidDate(int32_t year, int32_t month, int32_t day) {
  return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, month);
}

bool Date_ValidTime(int32_t hour, int32_t minute, int32_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

double Date_Increment(double value, EDateField field, int32_t amount) {
  int64_t t;
  tm fields{};
  // UTC days all have 86400 seconds, so a step of days keeps the time of day across daylight
  // saving changes.
  if (!Date_ToSeconds(value, t) || !BreakDown(t, false, fields)) return -1.0;
  int* target = nullptr;
  int64_t step = amount;
  switch (field) {
    case EDateField::Year: target = &fields.tm_year; break;
    case EDateField::Month: target = &fields.tm_mon; break;
    // Widened before multiplying, so a large week count cannot overflow 32 bits.
    case EDateField::Week: target = &fields.tm_mday; step = int64_t(amount) * 7; break;
    case EDateField::Day: target = &fields.tm_mday; break;
    case EDateField::Hour: target = &fields.tm_hour; break;
    case EDateField::Minute: target = &fields.tm_min; break;
    case EDateField::Second: target = &fields.tm_sec; break;
  }
  int64_t sum = int64_t(*target) + step;
  if (!FitsInt(sum)) return -1.0;
  *target = int(sum);
  return Date_FromSeconds(int64_t(timegm(&fields)));
}

int32_t Date_SecondOfYear(const tm& fields) {
  if (int64_t(fields.tm_year) + 1900 < 0) return 0;
  int64_t year = int64_t(fields.tm_year) + 1900;
  int32_t before = 0;
  // tm_mon counts from 0, so this adds the full months before the current one: for March, 31 + 28
  // = 59 days, or 60 in a leap year.
  for (int32_t m = 1; m <= fields.tm_mon && m < 12; ++m) before += Date_DaysInMonth(year, m);
  // tm_mday counts from 1, hence the day taken off at the end: 1 March of a common year gives 59 *
  // 86400 = 5097600.
  return (before + fields.tm_mday) * 86400 + fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec - 86400;
}

double Date_Current() { return Date_FromSeconds(int64_t(time(nullptr))); }

tm Date_CurrentTm() {
  tm fields{};
  BreakDown(int64_t(time(nullptr)), g_local, fields);
  return fields;
}

std::string Date_Format(double value, const char* pattern) {
  tm fields{};
  if (!Date_ToFields(value, fields)) return "invalid time";
  // The locale is process-wide, so it is put back to "C" before returning; left in place, it could
  // change the decimal separator in other number formatting.
  std::setlocale(LC_ALL, "");
  std::string out;
  // No fixed-size buffer: grow until the text fits.
  for (size_t size = 256; size <= (size_t(1) << 20); size *= 4) {
    std::vector<char> buffer(size);
    // strftime returns 0 both when the text does not fit and when it is empty, so the size limit
    // is what ends the loop; the result is then an empty string.
    size_t length = strftime(buffer.data(), size, pattern, &fields);
    if (length > 0) {
      out.assign(buffer.data(), length);
      break;
    }
  }
  std::setlocale(LC_ALL, "C");
  return out;
}
