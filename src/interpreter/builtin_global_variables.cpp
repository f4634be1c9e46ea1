// The global built-in variables: constants, room and game state, the running
// room's backgrounds and views, input, score and captions, clock and calendar,
// the running event and errors. Their accessors ignore the instance.
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "drawing/drawing_frame.h"
#include "drawing/drawing_services.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "foundation/text.h"
#include "foundation/timing.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/interpreter_services.h"
#include "interpreter/value_helpers.h"
#include "library/dates.h"
#include "platform/io_state.h"
#include "platform/os_variables.h"
#include "rendering/rendering_frame.h"
#include "runner/game_header.h"
#include "runner/game_loop.h"
#include "runner/room_commands.h"
#include "runner/room_switch.h"
#include "runner/run_values.h"
#include "runner/runner_startup.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using Instance = CGameInstance*;

// Writes the whole slot without releasing anything it held, so the caller must hand in a slot that
// owns no string or array. The getters below pass integers, flags and enum-like numbers through
// here too, so a script sees them all as reals.
bool Real(SValue* r, double value) {
  r->v64 = 0;
  r->val = value;
  r->flags = 0;
  r->kind = VALUE_REAL;
  return true;
}
// The slot is made a plain real first, so SValue_SetString finds a defined value there and not
// leftover bits that might pass for a string it has to let go. A null text becomes an empty
// string, which lets callers pass on a pointer without checking it.
bool Text(SValue* r, const char* text) {
  r->v64 = 0;
  r->flags = 0;
  r->kind = VALUE_REAL;
  SValue_SetString(*r, text ? text : "");
  return true;
}
// The integer is reinterpreted as an address and never followed: -1 gives a pointer with every bit
// set (pointer_invalid) and 0 gives a null one (pointer_null). Like Real, it overwrites the slot
// without releasing its old contents.
bool Pointer(SValue* r, intptr_t value) {
  r->ptr = reinterpret_cast<void*>(value);
  r->flags = 0;
  r->kind = VALUE_PTR;
  return true;
}

// Reals, the usual case, are read directly. Other kinds are converted by SValue_ToReal on a local
// copy, because the assigned value is const and must not be handed over for change.
double Number(const SValue* value) {
  if (SValue_Kind(*value) == VALUE_REAL) return value->val;
  SValue copy = *value;
  return SValue_ToReal(copy);
}
// Rounds by the current floating-point mode, which by default takes halves to the even neighbour:
// 2.5 becomes 2 and 3.5 becomes 4. A static_cast alone would cut 2.9 down to 2.
int32_t Nearest(const SValue* v) { return static_cast<int32_t>(std::lrint(Number(v))); }
// True only when the rounded number is above zero: 0.6 rounds to 1 and is true, 0.5 rounds to 0
// and is false, and negative numbers are false.
uint8_t Flag(const SValue* v) { return std::lrint(Number(v)) > 0; }
float Float(const SValue* v) { return static_cast<float>(Number(v)); }
// The pointer is borrowed from the value's string record and is good only while that record lives;
// copy the text to keep it. Null means either another kind of value or a string without text, so
// callers must check.
const char* TextOf(const SValue* v) {
  return SValue_Kind(*v) == VALUE_STRING && v->pRefString ? v->pRefString->m_pString : nullptr;
}

// A new reference to the string record of a value (null for other kinds).
SRefString* Retain(const SValue* v) {
  // The characters are shared, not copied, so the count must go up here. The caller owns the new
  // reference and has to give it up again, which the setters below do by passing it straight to
  // Replace.
  if (SValue_Kind(*v) != VALUE_STRING || !v->pRefString) return nullptr;
  ++v->pRefString->m_refCount;
  return v->pRefString;
}
// Takes over the caller's reference and drops the slot's old one. In Replace(slot, Retain(v)) the
// argument is evaluated before this body runs, so assigning a slot its own record takes the count
// from 1 to 2 and back to 1; releasing first would destroy the record while it is still wanted. A
// null record just empties the slot.
void Replace(SRefString*& slot, SRefString* record) {
  if (slot) SRefString::Release(slot);
  slot = record;
}

// May be null, so each accessor tests it before use: reads then give 0, -4 or empty text, and
// writes are dropped without an error.
CGameRoom* Room() { return Run_Room; }
// An index out of range falls back to slot 0 and raises no error. With eight slots, both
// background_x[8] and background_x[-1] read and write background_x[0].
int32_t Slot(int32_t index) { return index >= 0 && index < ROOM_SLOT_COUNT ? index : 0; }

// --- arguments and constants ---
bool Get_argument_relative(Instance, int32_t, SValue* r) { return Real(r, Event_ArgumentRelative ? 1 : 0); }
// The global holds the opposite sense, so it is inverted here: a disabled debugger reads as 0.
bool Get_debug_mode(Instance, int32_t, SValue* r) { return Real(r, Game_DebuggerDisabled ? 0 : 1); }
bool Get_pointer_invalid(Instance, int32_t, SValue* r) { return Pointer(r, -1); }
bool Get_pointer_null(Instance, int32_t, SValue* r) { return Pointer(r, 0); }
bool Get_undefined(Instance, int32_t, SValue* r) {
  r->v64 = 0;
  r->flags = 0;
  r->kind = VALUE_UNDEFINED;
  return true;
}

// --- room and game ---
bool Get_room(Instance, int32_t, SValue* r) { return Real(r, Run_CurrentRoom); }
// Nothing is stored in Run_CurrentRoom here, although Get_room reads it. The change is handed to
// Command_RoomGoto, so the room's number must not be written directly in its place.
bool Set_room(Instance, int32_t, const SValue* v) {
  Command_RoomGoto(Nearest(v), Run_TransitionKind);
  return true;
}
bool Get_room_first(Instance, int32_t, SValue* r) { return Real(r, Room_First()); }
bool Get_room_last(Instance, int32_t, SValue* r) { return Real(r, Room_Last()); }
bool Get_transition_kind(Instance, int32_t, SValue* r) { return Real(r, Run_TransitionKind); }
bool Set_transition_kind(Instance, int32_t, const SValue* v) {
  Run_TransitionKind = Nearest(v);
  DebugConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  Run_TransitionKind = 0;
  return true;
}
bool Get_transition_steps(Instance, int32_t, SValue* r) { return Real(r, 0); }
// The assignment is accepted and dropped, so a script that writes transition_steps carries on and
// reads back 0.
bool Set_transition_steps(Instance, int32_t, const SValue*) { return true; }
bool Get_score(Instance, int32_t, SValue* r) { return Real(r, Run_GameScore); }
bool Set_score(Instance, int32_t, const SValue* v) {
  Run_GameScore = Nearest(v);
  return true;
}
bool Get_lives(Instance, int32_t, SValue* r) { return Real(r, Run_GameLives); }
bool Set_lives(Instance, int32_t, const SValue* v) {
  const int32_t old = Run_GameLives;
  Run_GameLives = Nearest(v);
  // Fires only on the crossing from above 0 to below 1: going from 1 to 0 runs the event, going
  // from 0 to -1 does not. The new count is stored beforehand, so the event's code reads it, and a
  // count that code assigns is not overwritten afterwards.
  if (old > 0 && Run_GameLives < 1) PerformEventAll(EVENT_OTHER, 6);
  return true;
}
bool Get_health(Instance, int32_t, SValue* r) { return Real(r, Run_GameHealth); }
bool Set_health(Instance, int32_t, const SValue* v) {
  const double old = Run_GameHealth;
  // Health keeps its fraction, unlike score and lives, which are rounded to whole numbers.
  Run_GameHealth = Number(v);
  // Runs the event on the crossing from above 0 to 0 or less, so a drop from 5 to 0.3 does not
  // count. Written as a negated test, it also treats a NaN as having run out, which a plain <= 0
  // would not.
  if (old > 0 && !(Run_GameHealth > 0)) PerformEventAll(EVENT_OTHER, 9);
  return true;
}
bool Get_game_id(Instance, int32_t, SValue* r) { return Real(r, Run_GameId); }
bool Get_game_guid(Instance, int32_t, SValue* r) { return Text(r, ""); }
bool Get_game_display_name(Instance, int32_t, SValue* r) { return Text(r, Run_DisplayName.c_str()); }
bool Get_game_project_name(Instance, int32_t, SValue* r) { return Text(r, Run_ProjectName.c_str()); }
bool Get_game_save_id(Instance, int32_t, SValue* r) { return Text(r, Platform_GetSaveDirectory()); }
bool Get_working_directory(Instance, int32_t, SValue* r) { return Text(r, Variable_GetWorkingDirectory()); }
bool Get_temp_directory(Instance, int32_t, SValue* r) { return Text(r, File_GetTempDirectory()); }
bool Get_program_directory(Instance, int32_t, SValue* r) {
  std::string directory = File_ExtractDir(Platform_GetExecutablePath() ? Platform_GetExecutablePath() : "");
  // Drops one trailing separator, so "/opt/game/" is returned as "/opt/game". The empty test must
  // come first, since back() on an empty string is undefined.
  if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
  return Text(r, directory.c_str());
}
bool Get_instance_count(Instance, int32_t, SValue* r) { return Real(r, Room() ? Room()->m_activeCount : 0); }
bool Get_instance_id(Instance, int32_t index, SValue* r) {
  CGameRoom* room = Room();
  if (!room || index < 0 || index >= room->m_activeCount) return Real(r, -4);
  CGameInstance* i = room->m_pFirstActive;
  // The active instances form a linked list, so each read walks from its head: index 5 takes five
  // steps, and a script loop over all instances costs quadratic time. The test on i ends the walk
  // if the list is shorter than m_activeCount says, and the result is then -4.
  for (int32_t k = 0; k < index && i; ++k) i = i->m_pNext;
  return Real(r, i ? i->m_id : -4);
}
// Gives the bare number without building an SValue. Get_room_width wraps this same function, so
// the two forms registered for room_width cannot disagree; room_height is built the same way.
double Num_room_width(Instance) { return Room() ? Room()->m_width : 0; }
bool Get_room_width(Instance i, int32_t, SValue* r) { return Real(r, Num_room_width(i)); }
bool Set_room_width(Instance, int32_t, const SValue* v) {
  if (Room()) Room()->m_width = Nearest(v);
  return true;
}
double Num_room_height(Instance) { return Room() ? Room()->m_height : 0; }
bool Get_room_height(Instance i, int32_t, SValue* r) { return Real(r, Num_room_height(i)); }
bool Set_room_height(Instance, int32_t, const SValue* v) {
  if (Room()) Room()->m_height = Nearest(v);
  return true;
}
bool Get_room_caption(Instance, int32_t, SValue* r) {
  return Text(r, Room() && Room()->m_pCaption ? Room()->m_pCaption : "");
}
bool Set_room_caption(Instance, int32_t, const SValue* v) {
  CGameRoom* room = Room();
  if (!room) return true;
  const char* text = TextOf(v);
  // The room owns its caption as a private copy, made with VM_StrDup and therefore freed with
  // VM_Free. The copy is made before the old caption is freed, so the order holds even if the
  // assigned text lay in that buffer. A value that is not a string leaves a null caption, which
  // reads back as empty text.
  char* copy = SValue_Kind(*v) == VALUE_STRING ? VM_StrDup(text ? text : "") : nullptr;
  if (room->m_pCaption) VM_Free(room->m_pCaption);
  room->m_pCaption = copy;
  return true;
}
bool Get_room_speed(Instance, int32_t, SValue* r) {
  // In this mode the speed belongs to the frame timer and not to the room, so it can be read and
  // set even when no room is running.
  if (Run_Version2) return Real(r, Run_FrameTimer.GetFPS());
  return Real(r, Room() ? Room()->m_speed : 0);
}
bool Set_room_speed(Instance, int32_t, const SValue* v) {
  // The test looks at the rounded value, so 0.5 rounds to 0 and is refused while 0.6 rounds to 1
  // and passes. This is the one setter here that can return false; the old speed then stays.
  if (Nearest(v) < 1) {
    Error_ShowRuntime("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  if (Run_Version2) {
    // The timer gets the unrounded number, so 29.97 keeps its fraction here, while the room's own
    // field below would cut it to 29.
    Run_FrameTimer.Init(Number(v));
  } else if (Room()) {
    // The speed read back is 0 for a value below 1 (0.6 passes the test);
    // the tick then paces that room at one frame per second.
    Room()->m_speed = static_cast<int32_t>(Number(v));
  }
  return true;
}
bool Get_room_persistent(Instance, int32_t, SValue* r) { return Real(r, Room() && Room()->m_persistent ? 1 : 0); }
bool Set_room_persistent(Instance, int32_t, const SValue* v) {
  if (Room()) Room()->m_persistent = Flag(v);
  return true;
}
bool Get_background_colour(Instance, int32_t, SValue* r) { return Real(r, Room() ? Room()->m_colour : 0); }
bool Set_background_colour(Instance, int32_t, const SValue* v) {
  if (Room()) Room()->m_colour = static_cast<uint32_t>(Nearest(v));
  return true;
}
bool Get_background_showcolour(Instance, int32_t, SValue* r) { return Real(r, Room() ? Room()->m_showColour : 0); }
bool Set_background_showcolour(Instance, int32_t, const SValue* v) {
  if (Room()) Room()->m_showColour = Flag(v);
  return true;
}

// --- backgrounds and views: one family each over the room's eight slots ---
#define SLOT_FIELD(prefix, array, name, field, convert)                                  \
  bool Get_##prefix##_##name(Instance, int32_t index, SValue* r) {                      \
    return Real(r, Room() ? Room()->array[Slot(index)].field : 0);                       \
  }                                                                                     \
  bool Set_##prefix##_##name(Instance, int32_t index, const SValue* v) {                \
    if (Room()) Room()->array[Slot(index)].field = convert(v);                           \
    return true;                                                                        \
  }
// Gives SLOT_FIELD a single converter name for colours. Negative numbers wrap around, so -1
// becomes 0xFFFFFFFF.
uint32_t NearestColour(const SValue* v) { return static_cast<uint32_t>(Nearest(v)); }

// Each line defines a getter and setter pair, here Get_background_visible and
// Set_background_visible, whose names RW pastes together again at registration. The fourth
// argument is the struct member and the last decides what survives an assignment: Float keeps
// fractions in single precision (0.1 reads back as about 0.100000001), Nearest rounds, and Flag
// reduces to 0 or 1.
SLOT_FIELD(background, m_backgrounds, visible, visible, Flag)
SLOT_FIELD(background, m_backgrounds, foreground, foreground, Flag)
SLOT_FIELD(background, m_backgrounds, index, index, Nearest)
SLOT_FIELD(background, m_backgrounds, x, x, Float)
SLOT_FIELD(background, m_backgrounds, y, y, Float)
SLOT_FIELD(background, m_backgrounds, htiled, htiled, Flag)
SLOT_FIELD(background, m_backgrounds, vtiled, vtiled, Flag)
SLOT_FIELD(background, m_backgrounds, xscale, xscale, Float)
SLOT_FIELD(background, m_backgrounds, yscale, yscale, Float)
SLOT_FIELD(background, m_backgrounds, hspeed, hspeed, Float)
SLOT_FIELD(background, m_backgrounds, vspeed, vspeed, Float)
SLOT_FIELD(background, m_backgrounds, blend, blend, NearestColour)
SLOT_FIELD(background, m_backgrounds, alpha, alpha, Float)

bool BackgroundSize(int32_t index, bool width, SValue* r) {
  int32_t w = 0, h = 0;
  // The size is looked up through the background that the slot shows at this moment, so it follows
  // a change of background_index. Without a room, or when the lookup fails, both sizes read as 0.
  if (!Room() || !Background_GetSize(Room()->m_backgrounds[Slot(index)].index, w, h)) return Real(r, 0);
  return Real(r, width ? w : h);
}
bool Get_background_width(Instance, int32_t index, SValue* r) { return BackgroundSize(index, true, r); }
bool Get_background_height(Instance, int32_t index, SValue* r) { return BackgroundSize(index, false, r); }

bool Get_view_enabled(Instance, int32_t, SValue* r) { return Real(r, Room() ? Room()->m_viewsEnabled : 0); }
bool Set_view_enabled(Instance, int32_t, const SValue* v) {
  if (Room()) Room()->m_viewsEnabled = Flag(v);
  return true;
}
bool Get_view_current(Instance, int32_t, SValue* r) { return Real(r, Run_CurrentView); }

// The view's area in the room keeps fractions, while its port on the screen, borders and speeds
// are whole numbers. So 0.5 assigned to view_hspeed is stored as 0, though background_hspeed keeps
// it.
SLOT_FIELD(view, m_views, visible, visible, Flag)
SLOT_FIELD(view, m_views, xview, xview, Float)
SLOT_FIELD(view, m_views, yview, yview, Float)
SLOT_FIELD(view, m_views, wview, wview, Float)
SLOT_FIELD(view, m_views, hview, hview, Float)
SLOT_FIELD(view, m_views, xport, xport, Nearest)
SLOT_FIELD(view, m_views, yport, yport, Nearest)
SLOT_FIELD(view, m_views, wport, wport, Nearest)
SLOT_FIELD(view, m_views, hport, hport, Nearest)
SLOT_FIELD(view, m_views, angle, angle, Float)
SLOT_FIELD(view, m_views, hborder, hborder, Nearest)
SLOT_FIELD(view, m_views, vborder, vborder, Nearest)
SLOT_FIELD(view, m_views, hspeed, hspeed, Nearest)
SLOT_FIELD(view, m_views, vspeed, vspeed, Nearest)
SLOT_FIELD(view, m_views, object, object, Nearest)
SLOT_FIELD(view, m_views, surface_id, surfaceId, Nearest)
SLOT_FIELD(view, m_views, camera, camera, Nearest)

// --- input, display and time ---
bool Get_mouse_x(Instance, int32_t, SValue* r) { return Real(r, Window_ViewsMouseGetX(0)); }
bool Get_mouse_y(Instance, int32_t, SValue* r) { return Real(r, Window_ViewsMouseGetY(0)); }
bool Get_mouse_button(Instance, int32_t, SValue* r) { return Real(r, IO_GetMouseButton(0)); }
bool Set_mouse_button(Instance, int32_t, const SValue* v) {
  IO_SetMouseButton(0, Nearest(v));
  return true;
}
bool Get_mouse_lastbutton(Instance, int32_t, SValue* r) { return Real(r, IO_GetLastMouseButton(0)); }
bool Set_mouse_lastbutton(Instance, int32_t, const SValue* v) {
  IO_SetLastMouseButton(0, Nearest(v));
  return true;
}
bool Get_keyboard_key(Instance, int32_t, SValue* r) { return Real(r, IO_GetCurrentKey()); }
bool Set_keyboard_key(Instance, int32_t, const SValue* v) {
  IO_SetCurrentKey(Nearest(v));
  return true;
}
bool Get_keyboard_lastkey(Instance, int32_t, SValue* r) { return Real(r, IO_GetLastKey()); }
bool Set_keyboard_lastkey(Instance, int32_t, const SValue* v) {
  IO_SetLastKey(Nearest(v));
  return true;
}
bool Get_keyboard_lastchar(Instance, int32_t, SValue* r) {
  // The last character is one 16-bit unit, turned into UTF-8 by hand. That takes at most three
  // bytes, and the zeroed fourth byte always ends the string. A character of 0 gives empty text.
  const uint16_t c = IO_GetLastChar();
  char text[4] = {};
  if (c < 0x80) {
    text[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry 5 and 6 bits: 0xE9 becomes C3 A9.
    text[0] = static_cast<char>(0xC0 | (c >> 6));
    text[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    text[0] = static_cast<char>(0xE0 | (c >> 12));
    text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return Text(r, text);
}
bool Set_keyboard_lastchar(Instance, int32_t, const SValue* v) {
  const char* text = TextOf(v);
  // Empty text and values that are not strings leave the last character unchanged. Of a longer
  // text only the first byte is used, so "abc" stores the letter a.
  if (text && text[0]) IO_SetLastChar(static_cast<signed char>(text[0]));
  return true;
}
bool Get_keyboard_string(Instance, int32_t, SValue* r) { return Text(r, IO_GetKeyboardString().c_str()); }
bool Set_keyboard_string(Instance, int32_t, const SValue* v) {
  // A value that is not a string arrives as a null pointer, so IO_SetKeyboardString has to accept
  // null.
  IO_SetKeyboardString(TextOf(v));
  return true;
}
bool Get_cursor_sprite(Instance, int32_t, SValue* r) { return Real(r, Run_CursorSprite); }
bool Set_cursor_sprite(Instance, int32_t, const SValue* v) {
  Run_CursorSprite = Nearest(v);
  return true;
}
bool Get_show_score(Instance, int32_t, SValue* r) { return Real(r, Run_ShowScore); }
bool Set_show_score(Instance, int32_t, const SValue* v) {
  Run_ShowScore = Flag(v);
  // Records that a script has assigned show_score at all, even when it assigned false. The setters
  // for lives and health keep no such mark.
  Run_ShowScoreSet = true;
  return true;
}
bool Get_show_lives(Instance, int32_t, SValue* r) { return Real(r, Run_ShowLives); }
bool Set_show_lives(Instance, int32_t, const SValue* v) {
  Run_ShowLives = Flag(v);
  return true;
}
bool Get_show_health(Instance, int32_t, SValue* r) { return Real(r, Run_ShowHealth); }
bool Set_show_health(Instance, int32_t, const SValue* v) {
  Run_ShowHealth = Flag(v);
  return true;
}
// Covers both a slot that was emptied and a record without text, so the captions and error_last
// always read as a string.
const char* RecordText(const SRefString* s) { return s && s->m_pString ? s->m_pString : ""; }
// Captions and error_last hold a new reference to an assigned string; a value
// of another kind empties them.
bool Get_caption_score(Instance, int32_t, SValue* r) { return Text(r, RecordText(Run_CaptionScore)); }
bool Set_caption_score(Instance, int32_t, const SValue* v) {
  Replace(Run_CaptionScore, Retain(v));
  return true;
}
bool Get_caption_lives(Instance, int32_t, SValue* r) { return Text(r, RecordText(Run_CaptionLives)); }
bool Set_caption_lives(Instance, int32_t, const SValue* v) {
  Replace(Run_CaptionLives, Retain(v));
  return true;
}
bool Get_caption_health(Instance, int32_t, SValue* r) { return Text(r, RecordText(Run_CaptionHealth)); }
bool Set_caption_health(Instance, int32_t, const SValue* v) {
  Replace(Run_CaptionHealth, Retain(v));
  return true;
}
bool Get_fps(Instance, int32_t, SValue* r) { return Real(r, Run_Fps); }
bool Get_fps_real(Instance, int32_t, SValue* r) { return Real(r, Run_FpsReal); }
bool Get_current_time(Instance, int32_t, SValue* r) { return Real(r, static_cast<double>(Timing_Time() / 1000)); }
// Every read asks for the time afresh, so two fields read in a row may belong to different
// moments: just before 11:00 a script can get hour 10 and then minute 0.
#define DATE_FIELD(name, expression)                        \
  bool Get_current_##name(Instance, int32_t, SValue* r) { \
    const tm now = Date_CurrentTm();                        \
    return Real(r, (expression));                           \
  }
// The C library counts tm_year from 1900 and tm_mon from 0, hence the offsets: 124 reads as 2024,
// and January as 1. The weekday is passed on as it is, with Sunday as 0.
DATE_FIELD(year, now.tm_year + 1900)
DATE_FIELD(month, now.tm_mon + 1)
DATE_FIELD(day, now.tm_mday)
DATE_FIELD(weekday, now.tm_wday)
DATE_FIELD(hour, now.tm_hour)
DATE_FIELD(minute, now.tm_min)
DATE_FIELD(second, now.tm_sec)

// --- events, errors and the rest ---
bool Get_event_type(Instance, int32_t, SValue* r) { return Real(r, Current_Event_Type); }
bool Get_event_number(Instance, int32_t, SValue* r) { return Real(r, Current_Event_Number); }
bool Get_event_object(Instance, int32_t, SValue* r) { return Real(r, Current_Event_Object); }
bool Get_zero(Instance, int32_t, SValue* r) { return Real(r, 0); }
bool Get_error_occurred(Instance, int32_t, SValue* r) { return Real(r, ErrorOccurred ? 1 : 0); }
bool Set_error_occurred(Instance, int32_t, const SValue* v) {
  // The threshold differs from Flag: exactly 0.5 is true here, whereas Flag rounds it to 0.
  ErrorOccurred = Number(v) >= 0.5;
  return true;
}
bool Get_error_last(Instance, int32_t, SValue* r) { return Text(r, RecordText(ErrorLast)); }
bool Set_error_last(Instance, int32_t, const SValue* v) {
  Replace(ErrorLast, Retain(v));
  return true;
}
bool Get_application_surface(Instance, int32_t, SValue* r) { return Real(r, Run_ApplicationSurface); }
bool Get_font_texture_page_size(Instance, int32_t, SValue* r) { return Real(r, Font_TexturePageSize); }
bool Set_font_texture_page_size(Instance, int32_t, const SValue* v) {
  SValue copy = *v;
  // Uses SValue_ToInt64 and not Nearest, so a fraction follows that function's rule and not
  // lrint's. The result is then narrowed to 32 bits.
  Font_TexturePageSize = static_cast<int32_t>(SValue_ToInt64(copy));
  return true;
}

}  // namespace

// The name serves both as the script's spelling and as the tail of the accessor's name, so the two
// must match exactly. The null setter marks the variable as having no write accessor.
#define RO(name) Variable_BuiltIn_Add(#name, Get_##name, nullptr)
#define RW(name) Variable_BuiltIn_Add(#name, Get_##name, Set_##name)

void Variable_RegisterGlobalBuiltins() {
  // Must be taken before the first registration below, because it marks where the global entries
  // begin. A global variable added above this line would be counted among the earlier ones.
  Variable_FirstGlobalBuiltin = Variable_BuiltIn_Count();
  RO(argument_relative);
  Variable_RegisterArgumentBuiltins();
  RO(debug_mode);
  RO(pointer_invalid);
  RO(pointer_null);
  RO(undefined);

  RW(room);
  RO(room_first);
  RO(room_last);
  RW(transition_kind);
  RW(transition_steps);
  RW(score);
  RW(lives);
  RW(health);
  RO(game_id);
  RO(game_guid);
  RO(game_display_name);
  RO(game_project_name);
  RO(game_save_id);
  RO(working_directory);
  RO(temp_directory);
  RO(program_directory);
  RO(instance_count);
  RO(instance_id);
  // Read through self in step code that keeps instances in the room: with their number form.
  Variable_BuiltIn_AddNumber("room_width", Get_room_width, Set_room_width, Num_room_width, nullptr);
  Variable_BuiltIn_AddNumber("room_height", Get_room_height, Set_room_height, Num_room_height, nullptr);
  RW(room_caption);
  RW(room_speed);
  RW(room_persistent);
  // Both spellings are bound to the same accessors, so a write through one is seen through the
  // other. They are spelled out because RW would look for a Get_background_color, which does not
  // exist.
  Variable_BuiltIn_Add("background_color", Get_background_colour, Set_background_colour);
  Variable_BuiltIn_Add("background_showcolor", Get_background_showcolour, Set_background_showcolour);
  RW(background_colour);
  RW(background_showcolour);

  RW(background_visible);
  RW(background_foreground);
  RW(background_index);
  RW(background_x);
  RW(background_y);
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

  RW(view_enabled);
  RO(view_current);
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

  RO(mouse_x);
  RO(mouse_y);
  RW(mouse_button);
  RW(mouse_lastbutton);
  RW(keyboard_key);
  RW(keyboard_lastkey);
  RW(keyboard_lastchar);
  RW(keyboard_string);
  RW(cursor_sprite);
  RW(show_score);
  RW(show_lives);
  RW(show_health);
  RW(caption_score);
  RW(caption_lives);
  RW(caption_health);
  RO(fps);
  RO(fps_real);
  RO(current_time);
  RO(current_year);
  RO(current_month);
  RO(current_day);
  RO(current_weekday);
  RO(current_hour);
  RO(current_minute);
  RO(current_second);

  RO(event_type);
  RO(event_number);
  RO(event_object);
  // These two share Get_zero, so RO cannot be used: it would paste Get_event_action and
  // Get_secure_mode.
  Variable_BuiltIn_Add("event_action", Get_zero, nullptr);
  Variable_BuiltIn_Add("secure_mode", Get_zero, nullptr);
  RW(error_occurred);
  RW(error_last);
  RO(application_surface);
  RW(font_texture_page_size);
  // Called last, so anything it adds to the table comes after the names above and after the mark
  // in Variable_FirstGlobalBuiltin.
  InitOSVariables();
}
