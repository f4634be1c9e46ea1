/*
 * Converts between calendar fields and time values, which are milliseconds since the start of 1970
 * kept in a double, with NaN for no valid date, and binds the script Date functions to that
 * arithmetic. Building a date runs from components through Date_MakeDay and Date_MakeTime to
 * Date_MakeDate, and the ISO text takes the opposite path through the year, month and day
 * functions. No local time zone enters the calculation: components are taken as UTC. A Date object
 * keeps its time value in the property "[[PrimitiveValue]]", where toISOString finds it.
 * JS_BindDateLibrary has to run once the global Date function and its prototype exist, otherwise
 * it binds nothing.
 */
#include "objects/js_date.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/args.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

constexpr double kMsPerDay = 8.64e7;
// Days before each month in a common year, January at index 0. MonthStart adds the leap day from
// March on.
constexpr int kMonthStarts[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

double PositiveModulo(double a, double b) {
  // fmod keeps the sign of a, which is negative for times before 1970: hour -1 modulo 24 must
  // become 23.
  double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

bool InLeapYear(double year) {
  // By these rules 2000 is a leap year and 1900 is not.
  return std::fmod(year, 4) == 0 && (std::fmod(year, 100) != 0 || std::fmod(year, 400) == 0);
}

double MonthStart(int month, double year) { return kMonthStarts[month] + (month >= 2 && InLeapYear(year) ? 1 : 0); }

double TimeFromYear(double year) { return kMsPerDay * Date_DayFromYear(year); }

// Counted from 0. The floor matters before 1970: t = -1 falls on day -1, and 1969 starts at day
// -365, so the result is 364, 31 December.
double DayWithinYear(double t) { return std::floor(t / kMsPerDay) - Date_DayFromYear(Date_YearFromTime(t)); }

int MonthIndex(double t) {
  double day = DayWithinYear(t);
  double year = Date_YearFromTime(t);
  // Searches down from December for the first month that starts on or before the day. Day 59 is 29
  // February in a leap year, where March starts at 60, and 1 March in a common year.
  int month = 11;
  while (month > 0 && day < MonthStart(month, year)) --month;
  return month;
}

// The clock is read in whole seconds, so the milliseconds are 0.
double DateNow() { return double(std::time(nullptr)) * 1000.0; }

// The time value of two or more components (year, month, date, hours,
// minutes, seconds, ms); missing ones take the defaults given.
double FromComponents(const double (&c)[7]) {
  double year = c[0];
  if (!std::isnan(year)) {
    // Years 0 to 99 mean 1900 to 1999, judged after truncation: 99.9 becomes 1999, while 100 stays
    // the year 100.
    double whole = std::trunc(year);
    if (whole >= 0 && whole <= 99) year = 1900 + whole;
  }
  return Date_MakeDate(Date_MakeDay(year, c[1], c[2]), Date_MakeTime(c[3], c[4], c[5], c[6]));
}

// A new Date object holding the time value.
void NewDate(SValue& out, double t) {
  CObjectBase* date = JS_NewPlainObject("Date", JS_Runtime.datePrototype);
  JS_AddRealProperty(date, "[[PrimitiveValue]]", t, 0);
  JS_SetObject(out, date);
}

double ConstructTime(int argc, SValue* args) {
  if (argc <= 0) return DateNow();
  if (argc == 1) {
    if (SValue_Kind(args[0]) == VALUE_STRING) return Date_ParseText(JS_TextOf(args[0]));
    return Arg_GetReal(args, 0);
  }
  // Missing fields default to the first of the month at midnight. Arguments after the seventh are
  // ignored.
  double c[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < argc && i < 7; ++i) c[i] = Arg_GetReal(args, i);
  // Reading an argument can leave a script exception pending, and the components are then not
  // used.
  if (JS_ExceptionState.deliveryPending) return 0;
  return Date_TimeClip(FromComponents(c));
}

void SetDateReal(SValue& result, double d) {
  SValue_Clear(result);
  JS_SetReal(result, d);
}

// Reads exactly n ASCII digits at p; advances p past them.
bool Digits(const char*& p, int n, double& out) {
  double v = 0;
  // A terminating NUL fails the digit test, so the scan does not run past the end of a short text.
  // p and out change only on success, which lets callers keep their defaults.
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  p += n;
  out = v;
  return true;
}

// A separator followed by n digits (p unchanged when the field is incomplete).
bool Field(const char*& p, char separator, int n, double& out) {
  if (*p != separator) return false;
  // The digits are read through a copy, so a separator without its digits is not consumed.
  const char* q = p + 1;
  if (!Digits(q, n, out)) return false;
  p = q;
  return true;
}

}  // namespace

double Date_DayFromYear(double y) {
  // 365 days a year plus the leap days since 1970: for 1973 that is 1095 + 1 = 1096, the 1 being
  // 29 February 1972.
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double Date_YearFromTime(double t) {
  if (!std::isfinite(t)) return JS_NaN();
  // The estimate is within a year of the answer wherever years are still
  // whole doubles; past that (|t| far beyond every clipped time) a step no
  // longer moves y, so the correction is bounded to a few steps.
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  for (int i = 0; i < 4 && TimeFromYear(y) > t; ++i) --y;
  // The average year length can land one year short: 1 January 1971 is day 365, 365 / 365.2425
  // floors to 0, and this step moves 1970 up to 1971.
  for (int i = 0; i < 4 && TimeFromYear(y + 1) <= t; ++i) ++y;
  return y;
}

// Months count from 0. The finite test is needed because comparisons with NaN are false, so
// MonthIndex would stop at once and answer 11.
double Date_MonthFromTime(double t) { return std::isfinite(t) ? MonthIndex(t) : JS_NaN(); }

double Date_DateFromTime(double t) {
  if (!std::isfinite(t)) return JS_NaN();
  int month = MonthIndex(t);
  return DayWithinYear(t) - MonthStart(month, Date_YearFromTime(t)) + 1;
}

double Date_MakeTime(double h, double min, double s, double ms) {
  if (!std::isfinite(h) || !std::isfinite(min) || !std::isfinite(s) || !std::isfinite(ms)) return JS_NaN();
  // Fields outside their usual range carry over once the day is added: minute -1 gives -60000,
  // which is 23:59 of the day before.
  return std::floor(h) * 3600000.0 + std::floor(min) * 60000.0 + std::floor(s) * 1000.0 + std::floor(ms);
}

double Date_MakeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return JS_NaN();
  // Months outside 0 to 11 move the year: month 14 of 2023 becomes March 2024, and month -1
  // becomes December of the previous year. Likewise, date 0 gives the last day of the month
  // before.
  double y = std::floor(year) + std::floor(month / 12);
  if (std::fabs(y) > 1e9) return JS_NaN();  // far beyond every representable time value
  int m = int(PositiveModulo(std::floor(month), 12));
  return Date_DayFromYear(y) + MonthStart(m, y) + std::floor(date) - 1;
}

double Date_MakeDate(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return JS_NaN();
  return day * kMsPerDay + time;
}

double Date_TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return JS_NaN();
  // Adding 0.0 turns a negative zero into plain zero.
  return std::floor(t) + 0.0;
}

double Date_ParseText(const char* text) {
  const char* p = text ? text : "";
  double year, month = 1, date = 1, hours = 0, minutes = 0, seconds = 0, ms = 0, offset = 0;
  if (!Digits(p, 4, year)) return 0;
  // The chain stops at the first field that is missing, and the later ones keep their defaults, so
  // "2024-05" means midnight on 1 May 2024.
  if (Field(p, '-', 2, month) && Field(p, '-', 2, date) && Field(p, 'T', 2, hours) && Field(p, ':', 2, minutes) &&
      Field(p, ':', 2, seconds) && Field(p, '.', 3, ms)) {
    double oh, om = 0;
    char sign = *p;
    if ((sign == '+' || sign == '-') && (++p, Digits(p, 2, oh))) {
      Field(p, ':', 2, om);
      // The offset is subtracted at the end, so 12:00 with +02:00 becomes 10:00 UTC. The minutes
      // of the offset may be left out.
      offset = (oh * 3600000.0 + om * 60000.0) * (sign == '-' ? -1 : 1);
    }
  }
  // The text counts months from 1, Date_MakeDay from 0.
  return Date_MakeDate(Date_MakeDay(year, month - 1, date), Date_MakeTime(hours, minutes, seconds, ms)) - offset;
}

bool Date_ISOText(double t, char* out, size_t size) {
  // Beyond the clipped range (+-8.64e15 ms, years -271821 to 275760) the
  // year has no six-digit text.
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return false;
  double year = Date_YearFromTime(t);
  char yearText[16];
  // Years outside 0 to 9999 take a sign and six digits, so -1 is written "-000001".
  if (year >= 0 && year <= 9999) std::snprintf(yearText, sizeof yearText, "%04d", int(year));
  else std::snprintf(yearText, sizeof yearText, "%c%06d", year < 0 ? '-' : '+', int(std::fabs(year)));
  // Floors and positive remainders keep times before 1970 right: t = -1 gives
  // 1969-12-31T23:59:59.999Z.
  std::snprintf(out, size, "%s-%02d-%02dT%02d:%02d:%02d.%03dZ", yearText, int(Date_MonthFromTime(t)) + 1,
                int(Date_DateFromTime(t)), int(PositiveModulo(std::floor(t / 3600000.0), 24)),
                int(PositiveModulo(std::floor(t / 60000.0), 60)), int(PositiveModulo(std::floor(t / 1000.0), 60)),
                int(PositiveModulo(t, 1000)));
  return true;
}

void Date_Construct(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  double t = ConstructTime(argc, args);
  SValue date;
  NewDate(date, t);
  SValue_Clear(result);
  result = date;
}

void Date_Call(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args) {
  SValue date = SValue_MakeUndefined();
  Date_Construct(date, self, other, argc, args);
  SValue text;
  JS_SetUnset(text);
  // The prototype's toString is one of the methods left out: this throws.
  int r = JS_ToString(text, date);
  // When toString has thrown, neither branch runs and result keeps what it held.
  if (r == JS_DONE) {
    SValue_Clear(result);
    result = text;
  } else if (r == JS_FAILED) {
    JS_ThrowTypeError("NoMessage");
  }
}

void Date_Now(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) { SetDateReal(result, DateNow()); }

void Date_UTC(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  double c[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < argc && i < 7; ++i) c[i] = Arg_GetReal(args, i);
  // The components go through the same path as in the constructor, but the result is a number:
  // year 2024 with month 0 gives 1704067200000.
  SetDateReal(result, Date_TimeClip(FromComponents(c)));
}

void Date_Parse(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
  SetDateReal(result, Date_ParseText(text));
}

void Date_ToISOString(SValue& result, CGameInstance* self, CGameInstance*, int, SValue*) {
  auto* object = reinterpret_cast<CObjectBase*>(self);
  int32_t id = JS_NameId(object, "[[PrimitiveValue]]", false);
  if (id < 0) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  double t = 0;
  if (SValue* cell = object ? JS_FindOwnCell(object, id) : nullptr) {
    // Numbers and bools are read directly, and other primitives are converted first.
    if (JS_IsNumberKind(SValue_Kind(*cell)) || SValue_Kind(*cell) == VALUE_BOOL) t = JS_NumberOf(*cell);
    else if (SValue_Kind(*cell) != VALUE_UNSET && !JS_IsObjectValue(*cell)) {
      SValue n;
      JS_SetUnset(n);
      if (JS_ToNumber(n, *cell) == JS_DONE) t = n.val;
    }
  }
  char text[64];
  // A stored NaN, such as one from a component that was not a number, ends here as a RangeError.
  if (!Date_ISOText(t, text, sizeof text)) {
    JS_ThrowRangeError("Invalid time value");
    return;
  }
  SValue_Clear(result);
  SValue_InitString(result, text);
}

void JS_BindDateLibrary() {
  if (!GlobalObject || !JS_Runtime.datePrototype) return;
  SValue constructor;
  JS_GetOwnProperty(GlobalObject, &constructor, "Date");
  if (!JS_IsObjectValue(constructor) || constructor.pObj->m_kind != OBJECT_KIND_FUNCTION) return;
  auto* function = static_cast<CFunctionObject*>(constructor.pObj);
  // Date has two entry points: a plain call answers text, while construction makes the object.
  function->m_native = Date_Call;
  function->m_constructHook = Date_Construct;
  JS_NewNativeFunction(function, "now", Date_Now, 0, 0);
  JS_NewNativeFunction(function, "UTC", Date_UTC, 7, 0);
  JS_NewNativeFunction(function, "parse", Date_Parse, 0, 0);
  // This one goes on the prototype, where Date objects find it by inheritance. The three above
  // belong to the constructor itself.
  JS_NewNativeFunction(JS_Runtime.datePrototype, "toISOString", Date_ToISOString, 0, 6);
}
