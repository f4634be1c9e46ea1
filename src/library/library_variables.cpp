// The library's global built-in variables, bound to their rows of the
// variable table: the clock and the calendar, and the running event's maps.
#include "library/library_variables.h"

#include <ctime>

#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "interpreter/builtin_variable_values.h"
#include "interpreter/builtin_variables.h"
#include "library/dates.h"
#include "library/library_services.h"

namespace {

bool Get_current_time(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Real(r, static_cast<double>(Timing_Time() / 1000));
}
#define DATE_FIELD(name, expression)                              \
  bool Get_current_##name(TIgnoredInstance, int32_t, SValue* r) { \
    const tm now = Date_CurrentTm();                              \
    return BuiltinVar_Real(r, (expression));                      \
  }
DATE_FIELD(year, now.tm_year + 1900)
DATE_FIELD(month, now.tm_mon + 1)
DATE_FIELD(day, now.tm_mday)
DATE_FIELD(weekday, now.tm_wday)
DATE_FIELD(hour, now.tm_hour)
DATE_FIELD(minute, now.tm_min)
DATE_FIELD(second, now.tm_sec)
#undef DATE_FIELD

// The event maps belong to the running event, not to an instance: they read
// the same through the built-in push, which passes none.
bool Get_async_load(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Async_LoadMap); }
bool Get_event_data(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Event_DataMap); }

}  // namespace

void LibraryVariables_Bind() {
#define RO(name) Variable_BuiltIn_Bind(#name, Get_##name, nullptr)
  RO(current_time);
  RO(current_year);
  RO(current_month);
  RO(current_day);
  RO(current_weekday);
  RO(current_hour);
  RO(current_minute);
  RO(current_second);
  RO(async_load);
  RO(event_data);
#undef RO
}
