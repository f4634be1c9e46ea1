// Room built-ins: they change a room's record in the room table, from which
// the running room is made when the room starts.
#include <algorithm>
#include <cmath>

#include "drawing/background.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/value_helpers.h"
#include "library/arrays.h"
#include "runner/resource_functions.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

// Lets scripts edit rooms by index through their stored records. RoomArg finds the room from
// argument 0, and ViewArg also checks the slot in argument 1; when either fails, setters change
// nothing and getters return a fixed fallback. Values go directly into the record's fields, except
// that texts pass through ReplaceText, and instances and tiles through the room's own record
// methods. Edits act on the record, so they show when a room is next made from it.
CGameRoom* RoomArg(const SValue* args) { return Room_Get(Arg_GetInt32(args, 0)); }

// A view or background slot index 0..7 (negatives fail as unsigned).
bool SlotIndex(int32_t index) { return uint32_t(index) < uint32_t(ROOM_SLOT_COUNT); }

// The view (argument 1) of the room (argument 0), or null.
RoomView* ViewArg(const SValue* args) {
  CGameRoom* room = RoomArg(args);
  const int32_t slot = Arg_GetInt32(args, 1);
  // The slot is checked before the array is indexed, so callers need to test only for null.
  return room && SlotIndex(slot) ? &room->m_views[slot] : nullptr;
}

// The field owns its text: the old copy is freed and a new one made, with null stored as an empty
// string. The new text must not point into the old one, which is gone by the time of the copy.
void ReplaceText(char*& field, const char* text) {
  VM_Free(field);
  field = VM_StrDup(text ? text : "");
}

void RealRow(SValue& result, const double (&values)[5]) {
  SValue zero{};
  Array_Create(result, 5, zero);
  // The row exists only once Array_Create has made the five items, so the values are filled in
  // afterwards.
  SRefArrayRow& row = result.pRefArray->rows[0];
  for (int32_t i = 0; i < 5; ++i) SValue_SetReal(row.items[i], values[i]);
}

}  // namespace

VANTOR_BUILTIN_ARGS(F_ROOM_Exists, 1) { SValue_SetReal(result, Room_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_ROOM_Name, 1) { SValue_SetString(result, Room_GetName(Arg_GetInt32(args, 0))); }

VANTOR_BUILTIN_ARGS(F_ROOM_Set_Width, 2) {
  if (CGameRoom* room = RoomArg(args)) room->m_width = Arg_GetInt32(args, 1);
}
VANTOR_BUILTIN_ARGS(F_ROOM_Set_Height, 2) {
  if (CGameRoom* room = RoomArg(args)) room->m_height = Arg_GetInt32(args, 1);
}
VANTOR_BUILTIN_ARGS(F_ROOM_Set_Caption, 2) {
  if (CGameRoom* room = RoomArg(args)) ReplaceText(room->m_pCaption, Arg_GetString(args, 1));
}
VANTOR_BUILTIN_ARGS(F_ROOM_Set_Code, 2) {
  if (CGameRoom* room = RoomArg(args)) ReplaceText(room->m_pCodeText, Arg_GetString(args, 1));
}
VANTOR_BUILTIN_ARGS(F_ROOM_Set_Persistent, 2) {
  if (CGameRoom* room = RoomArg(args)) room->m_persistent = Arg_GetBool(args, 1);
}
VANTOR_BUILTIN_ARGS(F_ROOM_Set_Background_Colour, 3) {
  CGameRoom* room = RoomArg(args);
  if (!room) return;
  room->m_colour = uint32_t(Arg_GetInt32(args, 1));
  room->m_showColour = Arg_GetBool(args, 2) ? 1 : 0;
}

VANTOR_BUILTIN_ARGS(F_ROOM_Set_Background, 12) {
  CGameRoom* room = RoomArg(args);
  if (!room) return;
  int32_t slot = Arg_GetInt32(args, 1);
  if (!SlotIndex(slot)) return;
  RoomBackground& b = room->m_backgrounds[slot];
  b.visible = Arg_GetBool(args, 2);
  b.foreground = Arg_GetBool(args, 3);
  b.index = Arg_GetInt32(args, 4);
  b.x = Arg_GetFloat(args, 5);
  b.y = Arg_GetFloat(args, 6);
  b.htiled = Arg_GetBool(args, 7);
  b.vtiled = Arg_GetBool(args, 8);
  // The call has no scale arguments, so a scale left from an earlier setup of the slot is reset to
  // 1.
  b.xscale = b.yscale = 1.0f;
  b.hspeed = Arg_GetFloat(args, 9);
  b.vspeed = Arg_GetFloat(args, 10);
  b.alpha = Arg_GetFloat(args, 11);
}

VANTOR_BUILTIN_ARGS(F_ROOM_Set_View, 16) {
  RoomView* view = ViewArg(args);
  if (!view) return;
  RoomView& v = *view;
  v.visible = Arg_GetBool(args, 2);
  v.xview = Arg_GetFloat(args, 3);
  v.yview = Arg_GetFloat(args, 4);
  v.wview = Arg_GetFloat(args, 5);
  v.hview = Arg_GetFloat(args, 6);
  v.xport = Arg_GetInt32(args, 7);
  v.yport = Arg_GetInt32(args, 8);
  v.wport = Arg_GetInt32(args, 9);
  v.hport = Arg_GetInt32(args, 10);
  v.hborder = Arg_GetInt32(args, 11);
  v.vborder = Arg_GetInt32(args, 12);
  v.hspeed = Arg_GetInt32(args, 13);
  v.vspeed = Arg_GetInt32(args, 14);
  v.object = Arg_GetInt32(args, 15);
}

// Changes only visibility and the port rectangle; the view area, borders, speeds, followed object
// and camera keep their values.
VANTOR_BUILTIN_ARGS(F_ROOM_Set_Viewport, 7) {
  RoomView* view = ViewArg(args);
  if (!view) return;
  RoomView& v = *view;
  v.visible = Arg_GetBool(args, 2);
  v.xport = Arg_GetInt32(args, 3);
  v.yport = Arg_GetInt32(args, 4);
  v.wport = Arg_GetInt32(args, 5);
  v.hport = Arg_GetInt32(args, 6);
}

VANTOR_BUILTIN_ARGS(F_ROOM_Get_Viewport, 2) {
  const CGameRoom* room = RoomArg(args);
  // With no room the slot becomes -1 and argument 1 is not read. Scripts still get five items, all
  // zero, so they can index the result without checking.
  int32_t slot = room ? Arg_GetInt32(args, 1) : -1;
  if (!room || !SlotIndex(slot)) {
    RealRow(result, {0, 0, 0, 0, 0});
    return;
  }
  const RoomView& v = room->m_views[slot];
  RealRow(result, {v.visible ? 1.0 : 0.0, double(v.xport), double(v.yport), double(v.wport), double(v.hport)});
}

VANTOR_BUILTIN_ARGS(F_ROOM_Set_View_Enabled, 2) {
  if (CGameRoom* room = RoomArg(args)) room->m_viewsEnabled = Arg_GetBool(args, 1) ? 1 : 0;
}

VANTOR_BUILTIN_ARGS(F_ROOM_Get_Camera, 2) {
  const CGameRoom* room = RoomArg(args);
  int32_t slot = room ? Arg_GetInt32(args, 1) : -1;
  // -1 stands for a missing room or a slot out of range.
  SValue_SetReal(result, room && SlotIndex(slot) ? room->m_views[slot].camera : -1);
}

VANTOR_BUILTIN_ARGS(F_ROOM_Set_Camera, 3) {
  CGameRoom* room = RoomArg(args);
  if (!room) return;
  int32_t slot = Arg_GetInt32(args, 1);
  if (SlotIndex(slot)) room->m_views[slot].camera = Arg_GetInt32(args, 2);
}

VANTOR_BUILTIN(F_ROOM_Add) { SValue_SetReal(result, Room_Add()); }
VANTOR_BUILTIN_ARGS(F_ROOM_Duplicate, 1) { SValue_SetReal(result, Room_Duplicate(Arg_GetInt32(args, 0))); }

VANTOR_BUILTIN_ARGS(F_ROOM_Assign, 2) {
  if (!Room_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_ShowRuntime("Error assigning a room.", false);
}

VANTOR_BUILTIN_ARGS(F_ROOM_Instance_Add, 4) {
  CGameRoom* room = RoomArg(args);
  if (!room) {
    SValue_SetReal(result, -1);
    return;
  }
  float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  // The script passes the position first and the object last, in argument 3, while the record
  // method wants the object first.
  SValue_SetReal(result, room->AddInstanceRecord(Arg_GetInt32(args, 3), x, y));
}

// The room's instance records are emptied.
VANTOR_BUILTIN_ARGS(F_ROOM_Instance_Clear, 1) {
  if (CGameRoom* room = RoomArg(args)) room->ClearInstanceRecords();
}

namespace {
// Adds a tile record; the background is checked before the room.
void AddTile(SValue& result, const SValue* args, float xscale, float yscale, uint32_t colour) {
  // Set before the checks, so a missing background and a missing room both return -1; only the
  // background is reported as an error.
  SValue_SetReal(result, -1);
  int32_t background = Arg_GetInt32(args, 1);
  if (!Background_Exists(background)) {
    Error_ShowRuntime("Background does not exist.", false);
    return;
  }
  CGameRoom* room = RoomArg(args);
  if (!room) return;
  // Arguments 2 to 8 go on in script order. Positions 6 and 7 are read as whole numbers and then
  // converted, so 10.5 does not keep its fraction.
  int32_t id = room->AddTileRecord(background, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                                   Arg_GetInt32(args, 5), float(Arg_GetInt32(args, 6)), float(Arg_GetInt32(args, 7)),
                                   Arg_GetInt32(args, 8), xscale, yscale, colour);
  SValue_SetReal(result, id);
}
}  // namespace

// Scale 1 and full white with full alpha, the same colour the extended call makes from an alpha of
// 1.
VANTOR_BUILTIN_ARGS(F_ROOM_Tile_Add, 9) { AddTile(result, args, 1, 1, 0xFFFFFFFFu); }

VANTOR_BUILTIN_ARGS(F_ROOM_Tile_Add_Ext, 12) {
  float xscale = Arg_GetFloat(args, 9), yscale = Arg_GetFloat(args, 10);
  float alpha = std::clamp(Arg_GetFloat(args, 11), 0.0f, 1.0f);
  // The clamp lets NaN through, since every comparison with it is false, and converting NaN to an
  // integer is undefined, so it becomes 0 first.
  if (std::isnan(alpha)) alpha = 0;
  // The fraction is cut off, not rounded: an alpha of 0.5 gives 127.5, then 127 (0x7F), and the
  // colour below becomes 0x7FFFFFFF.
  uint32_t a = uint32_t(std::trunc(alpha * 255.0f));
  AddTile(result, args, xscale, yscale, (a << 24) | 0xFFFFFFu);
}

VANTOR_BUILTIN_ARGS(F_ROOM_Tile_Clear, 1) {
  if (CGameRoom* room = RoomArg(args)) room->ClearTileRecords();
}
