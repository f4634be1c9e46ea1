// Event numbering, the current-event context and readable event names.
#pragma once

#include <cstdint>

// Event type of a running timeline moment (the number is then the moment's time).
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;

// The running event: index of the object type whose table held it, its type
// and subtype, and its action index. Saved and restored around every event run.
extern int32_t Current_Event_Object;
extern int32_t Current_Event_Type;
extern int32_t Current_Event_Number;
extern int32_t Current_Event_Action;

// Readable event name used in error reports. The text lives in a static
// buffer (or is constant) and stays valid until the next call.
const char* EventToString(int32_t type, int32_t subtype);
// Readable key name, in a static buffer (or constant) valid until the next call.
const char* KeyToString(int32_t key);
