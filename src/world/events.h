// Event numbering, event records, the inherited event lookup and the entry
// through which every event of an instance runs, with the current-event
// context and readable event and key names.
#pragma once

#include <cstdint>

class CCodeUnit;
class CGameInstance;

// Event types.
constexpr int32_t EVENT_CREATE = 0;
constexpr int32_t EVENT_DESTROY = 1;
constexpr int32_t EVENT_ALARM = 2;
constexpr int32_t EVENT_STEP = 3;
constexpr int32_t EVENT_COLLISION = 4;
constexpr int32_t EVENT_KEYBOARD = 5;
constexpr int32_t EVENT_MOUSE = 6;
constexpr int32_t EVENT_OTHER = 7;
constexpr int32_t EVENT_DRAW = 8;
constexpr int32_t EVENT_KEYPRESS = 9;
constexpr int32_t EVENT_KEYRELEASE = 10;
constexpr int32_t EVENT_TRIGGER = 11;
constexpr int32_t EVENT_CLEANUP = 12;
constexpr int32_t EVENT_GESTURE = 13;
constexpr int32_t EVENT_PRECREATE = 14;
constexpr int32_t EVENT_STEP_NORMAL = 0;
constexpr int32_t EVENT_STEP_BEGIN = 1;
constexpr int32_t EVENT_STEP_END = 2;
constexpr int32_t EVENT_OTHER_END_OF_PATH = 8;

// Event type of a running timeline moment (the number is then the moment's time).
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;
// Event types of the code a room places, run outside any event: the room's
// creation code (object: the room index, number 0) and an instance's creation
// and pre-create code (object: the instance's object index, number: its id).
constexpr int32_t EVENT_ROOM_CREATION_CODE = 100001;
constexpr int32_t EVENT_INSTANCE_CREATION_CODE = 100002;
constexpr int32_t EVENT_INSTANCE_PRECREATE_CODE = 100003;
// Whether an event type is one of an object type's own tables (not a moment
// nor a room's code), so that an inherited run can go on to the parent.
inline bool Event_IsObjectEvent(int32_t type) { return type < EVENT_TIMELINE_MOMENT; }
// Event runs that may nest.
constexpr int32_t EVENT_RECURSION_LIMIT = 32;

// One event of one object type: the code unit that holds its code.
class CObjectEvent {
 public:
  CObjectEvent() = default;
  CObjectEvent(const CObjectEvent&) = delete;
  CObjectEvent& operator=(const CObjectEvent&) = delete;
  virtual ~CObjectEvent();

  // Fills the event from the action list at a file offset (checked against the
  // file). Without code in the game nothing is done and the event stays
  // absent. False after reporting a damaged file.
  bool Load(uint32_t actionListOffset);
  // Per-event preparation: checks the event's bytecode.
  bool Compile();
  // Runs the code for self and other with the relative flag cleared.
  void Execute(CGameInstance* self, CGameInstance* other);
  bool IsLoaded() const { return m_pName != nullptr; }

  CCodeUnit* m_pCode = nullptr;  // owned
  const char* m_pName = nullptr;  // null: absent
};

// The running event: index of the object type whose table held it, its type
// and subtype, and its action index. Saved and restored around every event run.
extern int32_t Current_Event_Object;
extern int32_t Current_Event_Type;
extern int32_t Current_Event_Number;
extern int32_t Current_Event_Action;

// Sets the running event's object, type and number for its lifetime and
// restores the ones it found.
class CEventContextScope {
 public:
  CEventContextScope(int32_t object, int32_t type, int32_t number)
      : m_object(Current_Event_Object), m_type(Current_Event_Type), m_number(Current_Event_Number) {
    Current_Event_Object = object;
    Current_Event_Type = type;
    Current_Event_Number = number;
  }
  CEventContextScope(const CEventContextScope&) = delete;
  CEventContextScope& operator=(const CEventContextScope&) = delete;
  ~CEventContextScope() {
    Current_Event_Object = m_object;
    Current_Event_Type = m_type;
    Current_Event_Number = m_number;
  }

 private:
  int32_t m_object, m_type, m_number;
};
// Nested event runs (0 when none runs).
extern int32_t Event_Recursion_Depth;
// The drag-and-drop relative flag ("argument_relative").
extern bool Event_ArgumentRelative;
// The event context of a run that has run no event yet (all of the above as
// at the process's start), set as each run starts: the preparation of
// object types and the placing of a room's instances set the running event
// and leave it, and a run's first code (its global initialisation, its
// scripts' bodies, run before any event) reads it in its reports and
// through event_type, event_number and event_object.
void Event_ResetContext();

// The inherited lookup from an object index; owner gets the index of the
// object whose table held the event.
CObjectEvent* Object_FindEvent(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner);
// Runs the inherited event of an object type on an instance, unless a pending
// room change filters it out.
void PerformEvent(CGameInstance* self, CGameInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The same without the room-change filter (asynchronous and network events).
void PerformEventAlways(CGameInstance* self, CGameInstance* other, int32_t objectIndex, int32_t type,
                        int32_t subtype);
// One answer of the inherited lookup kept by a pass for the object type whose
// instances it visits: Find looks again only when the object differs or the
// object generation (Object_EventGeneration) has moved since.
struct SFoundEvent {
  CObjectEvent* event = nullptr;
  int32_t owner = 0;
  int32_t object = -1;
  uint32_t generation = 0;
  void Find(int32_t objectIndex, int32_t type, int32_t subtype);
};
// PerformEvent of an event found beforehand for self's object type (the same
// filter, recursion limit and event context); nothing when none was found.
void PerformFoundEvent(CGameInstance* self, CGameInstance* other, const SFoundEvent& found, int32_t type,
                       int32_t subtype);
// PerformEvent with self's own object index; nothing for a null self.
void Instance_PerformEvent(CGameInstance* self, CGameInstance* other, int32_t type, int32_t subtype);
// PerformEvent on every live instance of the running room's active list.
void PerformEventAll(int32_t type, int32_t subtype);

// Readable event name used in error reports. The text lives in a static
// buffer (or is constant) and stays valid until the next call.
const char* EventToString(int32_t type, int32_t subtype);
// Readable key name, in a static buffer (or constant) valid until the next call.
const char* KeyToString(int32_t key);
