// The global built-in variables over the running room and the running
// event, bound to their rows of the variable table: the room's size,
// caption, colour and instances, its eight background and view slots, and
// the event's type, number and object. Their accessors ignore the instance.
#include "world/world_variables.h"

#include <cstdint>

#include "drawing/drawing_services.h"
#include "foundation/value_helpers.h"
#include "interpreter/builtin_variable_values.h"
#include "interpreter/builtin_variables.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

CGameRoom* CurrentRoom() { return Run_Room; }
// An index outside the slots goes to slot 0, not to the nearest end: with eight slots, 7 stays 7
// while 8 and -1 both give 0. The slot accessors index the room's arrays with this result, so it
// must stay below ROOM_SLOT_COUNT.
int32_t ClampSlot(int32_t index) { return index >= 0 && index < ROOM_SLOT_COUNT ? index : 0; }

bool Get_argument_relative(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Real(r, Event_ArgumentRelative ? 1 : 0);
}
bool Get_room_first(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Room_First()); }
bool Get_room_last(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Room_Last()); }
bool Get_instance_count(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Real(r, CurrentRoom() ? CurrentRoom()->m_activeCount : 0);
}
// The id is found by walking the active list from its head: index 2 follows m_pNext twice, so
// later indices cost more. No room, or an index outside 0 to m_activeCount - 1, reads as -4.
bool Get_instance_id(TIgnoredInstance, int32_t index, SValue* r) {
  CGameRoom* room = CurrentRoom();
  if (!room || index < 0 || index >= room->m_activeCount) return BuiltinVar_Real(r, -4);
  CGameInstance* i = room->m_pFirstActive;
  // The test of i ends the walk if the list is shorter than m_activeCount; the answer is then -4
  // too.
  for (int32_t k = 0; k < index && i; ++k) i = i->m_pNext;
  return BuiltinVar_Real(r, i ? i->m_id : -4);
}
// The plain-number form of the getter, bound beside it in RoomVariables_Bind. Get_room_width calls
// it, so both forms answer alike, with 0 for no running room.
double Num_room_width(TIgnoredInstance) { return CurrentRoom() ? CurrentRoom()->m_width : 0; }
bool Get_room_width(TIgnoredInstance i, int32_t, SValue* r) { return BuiltinVar_Real(r, Num_room_width(i)); }
// Without a running room the value is dropped and the answer is still true; the other setters here
// do the same.
bool Set_room_width(TIgnoredInstance, int32_t, const SValue* v) {
  if (CurrentRoom()) CurrentRoom()->m_width = BuiltinVar_Nearest(v);
  return true;
}
double Num_room_height(TIgnoredInstance) { return CurrentRoom() ? CurrentRoom()->m_height : 0; }
bool Get_room_height(TIgnoredInstance i, int32_t, SValue* r) { return BuiltinVar_Real(r, Num_room_height(i)); }
bool Set_room_height(TIgnoredInstance, int32_t, const SValue* v) {
  if (CurrentRoom()) CurrentRoom()->m_height = BuiltinVar_Nearest(v);
  return true;
}
// A room whose m_pCaption is null reads as an empty text, the same as no running room.
bool Get_room_caption(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Text(r, CurrentRoom() && CurrentRoom()->m_pCaption ? CurrentRoom()->m_pCaption : "");
}
bool Set_room_caption(TIgnoredInstance, int32_t, const SValue* v) {
  CGameRoom* room = CurrentRoom();
  if (!room) return true;
  const char* text = BuiltinVar_TextOf(v);
  // The copy is made before the old caption is freed, so it would hold even if v's text were the
  // old caption itself. A value that is not a string gives null, which clears the caption.
  char* copy = SValue_Kind(*v) == VALUE_STRING ? VM_StrDup(text ? text : "") : nullptr;
  if (room->m_pCaption) VM_Free(room->m_pCaption);
  room->m_pCaption = copy;
  return true;
}
bool Get_room_persistent(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Real(r, CurrentRoom() && CurrentRoom()->m_persistent ? 1 : 0);
}
bool Set_room_persistent(TIgnoredInstance, int32_t, const SValue* v) {
  if (CurrentRoom()) CurrentRoom()->m_persistent = BuiltinVar_Flag(v);
  return true;
}
bool Get_background_colour(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Real(r, CurrentRoom() ? CurrentRoom()->m_colour : 0);
}
bool Set_background_colour(TIgnoredInstance, int32_t, const SValue* v) {
  if (CurrentRoom()) CurrentRoom()->m_colour = static_cast<uint32_t>(BuiltinVar_Nearest(v));
  return true;
}
bool Get_background_showcolour(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Real(r, CurrentRoom() ? CurrentRoom()->m_showColour : 0);
}
bool Set_background_showcolour(TIgnoredInstance, int32_t, const SValue* v) {
  if (CurrentRoom()) CurrentRoom()->m_showColour = BuiltinVar_Flag(v);
  return true;
}

// --- backgrounds and views: one family each over the room's eight slots ---
#define SLOT_FIELD(prefix, array, name, field, convert)                                          \
  bool Get_##prefix##_##name(TIgnoredInstance, int32_t index, SValue* r) {                                   \
    return BuiltinVar_Real(r, CurrentRoom() ? CurrentRoom()->array[ClampSlot(index)].field : 0); \
  }                                                                                              \
  bool Set_##prefix##_##name(TIgnoredInstance, int32_t index, const SValue* v) {                             \
    if (CurrentRoom()) CurrentRoom()->array[ClampSlot(index)].field = convert(v);                \
    return true;                                                                                 \
  }
// Makes the same unsigned conversion as Set_background_colour, in the shape SLOT_FIELD needs for
// its convert argument.
uint32_t NearestColour(const SValue* v) { return static_cast<uint32_t>(BuiltinVar_Nearest(v)); }

// Each use makes a getter and a setter: this one gives Get_background_visible and
// Set_background_visible, the names that RW pastes together when binding. The convert argument
// serves only the setter. The index passes through ClampSlot, so background_x[9] reads and writes
// slot 0; without a room the getter answers 0.
SLOT_FIELD(background, m_backgrounds, visible, visible, BuiltinVar_Flag)
SLOT_FIELD(background, m_backgrounds, foreground, foreground, BuiltinVar_Flag)
SLOT_FIELD(background, m_backgrounds, index, index, BuiltinVar_Nearest)
SLOT_FIELD(background, m_backgrounds, x, x, BuiltinVar_Float)
SLOT_FIELD(background, m_backgrounds, y, y, BuiltinVar_Float)
SLOT_FIELD(background, m_backgrounds, htiled, htiled, BuiltinVar_Flag)
SLOT_FIELD(background, m_backgrounds, vtiled, vtiled, BuiltinVar_Flag)
SLOT_FIELD(background, m_backgrounds, xscale, xscale, BuiltinVar_Float)
SLOT_FIELD(background, m_backgrounds, yscale, yscale, BuiltinVar_Float)
SLOT_FIELD(background, m_backgrounds, hspeed, hspeed, BuiltinVar_Float)
SLOT_FIELD(background, m_backgrounds, vspeed, vspeed, BuiltinVar_Float)
SLOT_FIELD(background, m_backgrounds, blend, blend, NearestColour)
SLOT_FIELD(background, m_backgrounds, alpha, alpha, BuiltinVar_Float)

bool BackgroundSize(int32_t index, bool width, SValue* r) {
  int32_t w = 0, h = 0;
  // The slot's index names the background whose own size is read; the slot's xscale and yscale
  // play no part. No room, or a failed lookup, answers 0.
  if (!CurrentRoom() || !Background_GetSize(CurrentRoom()->m_backgrounds[ClampSlot(index)].index, w, h))
    return BuiltinVar_Real(r, 0);
  return BuiltinVar_Real(r, width ? w : h);
}
bool Get_background_width(TIgnoredInstance, int32_t index, SValue* r) { return BackgroundSize(index, true, r); }
bool Get_background_height(TIgnoredInstance, int32_t index, SValue* r) { return BackgroundSize(index, false, r); }

bool Get_view_enabled(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Real(r, CurrentRoom() ? CurrentRoom()->m_viewsEnabled : 0);
}
bool Set_view_enabled(TIgnoredInstance, int32_t, const SValue* v) {
  if (CurrentRoom()) CurrentRoom()->m_viewsEnabled = BuiltinVar_Flag(v);
  return true;
}

// A view's hspeed and vspeed go through BuiltinVar_Nearest, where a background's go through
// BuiltinVar_Float. The script name and the field are separate arguments because they can differ,
// as surface_id and surfaceId do.
SLOT_FIELD(view, m_views, visible, visible, BuiltinVar_Flag)
SLOT_FIELD(view, m_views, xview, xview, BuiltinVar_Float)
SLOT_FIELD(view, m_views, yview, yview, BuiltinVar_Float)
SLOT_FIELD(view, m_views, wview, wview, BuiltinVar_Float)
SLOT_FIELD(view, m_views, hview, hview, BuiltinVar_Float)
SLOT_FIELD(view, m_views, xport, xport, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, yport, yport, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, wport, wport, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, hport, hport, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, angle, angle, BuiltinVar_Float)
SLOT_FIELD(view, m_views, hborder, hborder, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, vborder, vborder, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, hspeed, hspeed, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, vspeed, vspeed, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, object, object, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, surface_id, surfaceId, BuiltinVar_Nearest)
SLOT_FIELD(view, m_views, camera, camera, BuiltinVar_Nearest)
#undef SLOT_FIELD

bool Get_event_type(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Current_Event_Type); }
// The event values are read from run globals, so unlike the room's variables they need no running
// room.
bool Get_event_number(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Current_Event_Number); }
bool Get_event_object(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Current_Event_Object); }

}  // namespace

// RO and RW paste the accessor names from the variable's name: RW(room_caption) binds
// "room_caption" to Get_room_caption and Set_room_caption, and RO passes a null setter. A name
// whose accessors are spelled otherwise has to be bound by a full call.
void RoomVariables_Bind() {
#define RO(name) Variable_BuiltIn_Bind(#name, Get_##name, nullptr)
#define RW(name) Variable_BuiltIn_Bind(#name, Get_##name, Set_##name)
  RO(argument_relative);
  RO(room_first);
  RO(room_last);
  RO(instance_count);
  RO(instance_id);
  // Read through self in step code that keeps instances in the room: with their number form.
  Variable_BuiltIn_Bind("room_width", Get_room_width, Set_room_width, Num_room_width, nullptr);
  Variable_BuiltIn_Bind("room_height", Get_room_height, Set_room_height, Num_room_height, nullptr);
  RW(room_caption);
  RW(room_persistent);
  // The two spellings share one pair of accessors, so a write through either name is read back
  // through the other.
  Variable_BuiltIn_Bind("background_color", Get_background_colour, Set_background_colour);
  Variable_BuiltIn_Bind("background_showcolor", Get_background_showcolour, Set_background_showcolour);
  RW(background_colour);
  RW(background_showcolour);

  RW(background_visible);
  RW(background_foreground);
  RW(background_index);
  RW(background_x);
  RW(background_y);
  // Bound without setters: the size belongs to the background the slot names, so it changes by
  // writing background_index.
  RO(background_width);
  RO(background_height);
  RW(background_htiled);
  RW(background_vtiled);
  RW(background_xscale);
  RW(background_yscale);
  RW(background_hspeed);
  RW(background_vspeed);
  RW(background_blend);
  RW(background_alpha);

  // One flag for the whole room, read without the slot index that the view variables after it use.
  RW(view_enabled);
  RW(view_visible);
  RW(view_xview);
  RW(view_yview);
  RW(view_wview);
  RW(view_hview);
  RW(view_xport);
  RW(view_yport);
  RW(view_wport);
  RW(view_hport);
  RW(view_angle);
  RW(view_hborder);
  RW(view_vborder);
  RW(view_hspeed);
  RW(view_vspeed);
  RW(view_object);
  RW(view_surface_id);
  RW(view_camera);

  RO(event_type);
  RO(event_number);
  RO(event_object);
#undef RO
#undef RW
}
