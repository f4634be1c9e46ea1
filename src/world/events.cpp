// Event records, the inherited lookup through the parent chain and the one
// entry through which an instance's events run.
#include "world/events.h"

#include <cstring>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_error.h"
#include "foundation/game_file.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

// Loads event code, finds the handler an object has or inherits, and runs it for an instance. The
// Perform functions first apply the room-change filter, except PerformEventAlways, then look the
// event up through a cache or take an answer found earlier, and end in RunEvent, which counts the
// depth, sets the running event and executes the code. These globals are the shared state: scope
// objects change them for one run and put them back afterwards. Cached answers hold only while
// Object_EventGeneration stays the same.
int32_t Current_Event_Object = 0;
int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Event_Action = 0;
int32_t Event_Recursion_Depth = 0;
bool Event_ArgumentRelative = false;

// Call this with no event running: a live SEventLevel would still decrement afterwards and take
// the depth from 0 to -1.
void Event_ResetContext() {
  Current_Event_Object = 0;
  Current_Event_Type = 0;
  Current_Event_Number = 0;
  Current_Event_Action = 0;
  Event_Recursion_Depth = 0;
  Event_ArgumentRelative = false;
}

CObjectEvent::~CObjectEvent() { delete m_pCode; }

// True also covers an event that ends up without code; false comes only after the damage has been
// reported.
bool CObjectEvent::Load(uint32_t actionListOffset) {
  if (!Code_HasChunk) return true;
  SWadView view = Wad_View();
  uint32_t count, action, codeIndex;
  if (!view.ReadU32(actionListOffset, count)) {
    GameFile_Damaged("An event's action list lies outside the file");
    return false;
  }
  // An event without actions has no code: it stays absent.
  if (count == 0) return true;
  // Only the first action is followed. With the list at 1000, the count is at 1000 and the
  // action's offset at 1004; if that holds 2000, the code index is at 2032. The 64-bit sums keep
  // an offset near the 32-bit limit from wrapping round to the start of the file.
  if (!view.ReadU32(uint64_t(actionListOffset) + 4, action) || !view.ReadU32(uint64_t(action) + 32, codeIndex)) {
    GameFile_Damaged("An event's action list lies outside the file");
    return false;
  }
  m_pName = "";
  // The event owns its unit, so loading again replaces the earlier one.
  delete m_pCode;
  m_pCode = new CCodeUnit(static_cast<int32_t>(codeIndex), false);
  return true;
}

bool CObjectEvent::Compile() { return Code_PrepareUnit(m_pCode); }

namespace {
// An event's actions start not relative; the older setting comes back
// however the event is left (a refused request can leave it as an exception).
class CRelativeScope {
 public:
  CRelativeScope() : m_older(Event_ArgumentRelative) { Event_ArgumentRelative = false; }
  ~CRelativeScope() { Event_ArgumentRelative = m_older; }
  CRelativeScope(const CRelativeScope&) = delete;
  CRelativeScope& operator=(const CRelativeScope&) = delete;

 private:
  bool m_older;
};
}  // namespace

void CObjectEvent::Execute(CGameInstance* self, CGameInstance* other) {
  CRelativeScope relative;
  SValue result{};
  // Gives the release check below a defined kind to read even if the code returns nothing.
  result.kind = VALUE_UNDEFINED;
  Code_Execute(self, other, m_pCode, &result, 0);
  // The event's return value is dropped here, so this is the last chance to free what it holds.
  if (SValue_NeedsRelease(result)) SValue_Free(result);
}

namespace {

// Walks from start up its parents looking for (type, subtype); the walk is
// bounded by the number of object slots.
CObjectEvent* WalkChain(const CGameObject* start, int32_t type, int32_t subtype, int32_t* owner) {
  const CGameObject* object = start;
  // A chain without a loop ends well before the bound; with 3 slots at most 4 objects are visited,
  // so parents that form a circle still end the walk.
  for (int32_t steps = 0; object && steps <= Object_Count; ++steps) {
    if (CObjectEvent* event = object->GetEvent(type, subtype)) {
      // Written only on a hit, so callers set their own default beforehand.
      if (owner) *owner = object->m_index;
      return event;
    }
    if (object->m_parentIndex < 0) break;
    object = Object_Get(object->m_parentIndex);
  }
  return nullptr;
}

// For a collision the subtype is the other object's index, so a miss is tried again with each of
// that object's ancestors. If A has parent B and meets C, whose parent is D, the order is A-C,
// B-C, A-D, B-D: an inherited handler for C wins over A's own handler for D.
CObjectEvent* InheritedLookup(const CGameObject* start, int32_t type, int32_t subtype, int32_t* owner) {
  if (!start) return nullptr;
  if (CObjectEvent* event = WalkChain(start, type, subtype, owner)) return event;
  if (type != EVENT_COLLISION) return nullptr;
  const CGameObject* other = Object_Get(subtype);
  if (!other) return nullptr;
  const CGameObject* ancestor = other;
  for (int32_t steps = 0; steps <= Object_Count; ++steps) {
    if (ancestor->m_parentIndex < 0) break;
    ancestor = Object_Get(ancestor->m_parentIndex);
    if (!ancestor) break;
    if (CObjectEvent* event = WalkChain(start, type, ancestor->m_index, owner)) return event;
  }
  return nullptr;
}

// Answers of the inherited lookup, direct-mapped by (object, type, subtype),
// valid while the object generation they were found under holds.
struct SLookupEntry {
  uint32_t generation = 0;
  int32_t objectIndex = 0, type = 0, subtype = 0;
  int32_t owner = 0;
  // Null is an answer too: misses are cached like hits.
  CObjectEvent* event = nullptr;
};
// Must stay a power of two, because the slot is picked with a mask of kLookupSlots - 1.
constexpr uint32_t kLookupSlots = 1024;
SLookupEntry g_eventLookups[kLookupSlots];

CObjectEvent* CachedLookup(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner) {
  // Out-of-range arguments go the long way, which reports them.
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0) return InheritedLookup(Object_Get(objectIndex), type, subtype, owner);
  const uint32_t hash = (uint32_t(objectIndex) * 0x9E3779B1u) ^ (uint32_t(type) << 8) ^ uint32_t(subtype);
  // Folds the high half of the hash into the bits the mask keeps. Different keys can share a slot:
  // object 0 with type 0, subtype 5 and with type 4, subtype 5 both land in slot 5, so the whole
  // key is compared below and the later request replaces the earlier.
  SLookupEntry& entry = g_eventLookups[(hash ^ (hash >> 16)) & (kLookupSlots - 1)];
  if (entry.generation != Object_EventGeneration || entry.objectIndex != objectIndex || entry.type != type ||
      entry.subtype != subtype) {
    int32_t found = objectIndex;
    // The key is stored only after the lookup returns, so an exception on the way leaves the
    // slot's older answer whole.
    entry.event = InheritedLookup(Object_Get(objectIndex), type, subtype, &found);
    entry.owner = found;
    entry.generation = Object_EventGeneration;
    entry.objectIndex = objectIndex;
    entry.type = type;
    entry.subtype = subtype;
  }
  if (entry.event && owner) *owner = entry.owner;
  return entry.event;
}

// Types that run while a room change is pending: create, destroy, alarm, other, pre-create.
constexpr uint32_t kPendingRoomTypes = 0x4087;

// True means the event is skipped. Clean-up is decided first and ignores a pending room; other
// types pass freely while none is pending (-1), and after that need a persistent instance or room.
bool FilteredOut(const CGameInstance* self, int32_t type) {
  if (type == EVENT_CLEANUP) return VMErrorRaised;
  if (Run_PendingRoom == -1) return false;
  bool persistent = (self && self->m_persistent) || (Run_Room && Run_Room->m_persistent);
  if (!persistent) return true;
  // The range test has to precede the shift, which is undefined for negative or too large counts.
  // Type 7 gives 0x4087 >> 7 = 0x81, low bit set, so it runs; type 3 gives 0x810, low bit clear,
  // so it is skipped.
  return type < 0 || type > 14 || ((kPendingRoomTypes >> type) & 1) == 0;
}

// One more event run for its lifetime.
struct SEventLevel {
  SEventLevel() { ++Event_Recursion_Depth; }
  ~SEventLevel() { --Event_Recursion_Depth; }
  SEventLevel(const SEventLevel&) = delete;
  SEventLevel& operator=(const SEventLevel&) = delete;
};

// The depth and the running event are given back however the event is left
// (an exception on its way to an older run's report names that run's event).
void RunEvent(CGameInstance* self, CGameInstance* other, CObjectEvent* event, int32_t owner, int32_t type,
              int32_t subtype) {
  const SEventLevel level;
  // The depth already includes this event, so exactly EVENT_RECURSION_LIMIT nested events may run;
  // the next is reported and never becomes the running event.
  if (Event_Recursion_Depth > EVENT_RECURSION_LIMIT) {
    Error_ShowRuntime("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                      true);
    return;
  }
  const CEventContextScope running(owner, type, subtype);
  event->Execute(self, other);
}

void RunFound(CGameInstance* self, CGameInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  // The lookup replaces this with the ancestor's index when the event is inherited, so the running
  // event names the object that defines it.
  int32_t owner = objectIndex;
  CObjectEvent* event = Object_FindEvent(objectIndex, type, subtype, &owner);
  if (event) RunEvent(self, other, event, owner, type, subtype);
}

}  // namespace

// Looks at this object's own table only, without parents. A slot that is empty or not loaded
// counts as absent, which lets the walk go on to the parent.
CObjectEvent* CGameObject::GetEvent(int32_t type, int32_t subtype) const {
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0) {
    Error_ShowRuntime("Invalid event argument", true);
    return nullptr;
  }
  const SEventTable& table = m_events[type];
  if (subtype >= table.count) return nullptr;
  CObjectEvent* event = table.entries[subtype];
  return event && event->IsLoaded() ? event : nullptr;
}

CObjectEvent* CGameObject::FindEvent(int32_t type, int32_t subtype) const {
  return InheritedLookup(this, type, subtype, nullptr);
}

// Unlike FindEvent, this reports no error for bad arguments and does not try the ancestors of the
// other object in a collision, so it can be false where FindEvent finds a handler.
bool CGameObject::HasEvent(int32_t type, int32_t subtype) const {
  if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0) return false;
  const CGameObject* object = this;
  for (int32_t steps = 0; object && steps <= Object_Count; ++steps) {
    const SEventTable& table = object->m_events[type];
    if (subtype < table.count && table.entries[subtype] && table.entries[subtype]->IsLoaded()) return true;
    if (object->m_parentIndex < 0) break;
    object = Object_Get(object->m_parentIndex);
  }
  return false;
}

CObjectEvent* Object_FindEvent(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner) {
  return CachedLookup(objectIndex, type, subtype, owner);
}

void PerformEvent(CGameInstance* self, CGameInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  if (FilteredOut(self, type)) return;
  RunFound(self, other, objectIndex, type, subtype);
}

// Skips only the room-change and clean-up filter; the recursion limit still applies.
void PerformEventAlways(CGameInstance* self, CGameInstance* other, int32_t objectIndex, int32_t type,
                        int32_t subtype) {
  RunFound(self, other, objectIndex, type, subtype);
}

// Saves the lookup for a caller that runs one event on many instances. The type and subtype must
// be those given to Find, since here they only feed the filter and the running event's context.
void PerformFoundEvent(CGameInstance* self, CGameInstance* other, const SFoundEvent& found, int32_t type,
                       int32_t subtype) {
  if (!found.event || FilteredOut(self, type)) return;
  RunEvent(self, other, found.event, found.owner, type, subtype);
}

void SFoundEvent::Find(int32_t objectIndex, int32_t type, int32_t subtype) {
  // The type and subtype are not compared, so each SFoundEvent must serve a single pair: asking
  // again for the same object with another subtype would keep the first answer.
  if (generation == Object_EventGeneration && object == objectIndex) return;
  owner = objectIndex;
  event = Object_FindEvent(objectIndex, type, subtype, &owner);
  object = objectIndex;
  generation = Object_EventGeneration;
}

void Instance_PerformEvent(CGameInstance* self, CGameInstance* other, int32_t type, int32_t subtype) {
  if (self) PerformEvent(self, other, self->m_objectIndex, type, subtype);
}

void PerformEventAll(int32_t type, int32_t subtype) {
  // A pending room stops the whole round, persistent instances included; asking whether any object
  // has the event avoids a walk that would run nothing.
  if (Run_PendingRoom != -1 || !Run_Room || !Object_AnyHasEvent(type, subtype)) return;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i;) {
    // Read before the event runs, since its code may change the list around this instance.
    CGameInstance* next = i->m_pNext;
    // The flags are read at each instance's turn, so one marked by an earlier event in this round
    // is skipped. PerformEvent filters again each time, which covers a room change requested
    // midway.
    if (!i->m_marked && !i->m_deactivated) PerformEvent(i, i, i->m_objectIndex, type, subtype);
    i = next;
  }
}
