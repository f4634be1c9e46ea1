// The message, question, test, score, lives and health actions.
#include <cmath>
#include <string>

#include "drawing/sprite.h"
#include "drawing/text_draw.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/random.h"
#include "foundation/run_globals.h"
#include "interpreter/math_epsilon.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "library/ds_core.h"
#include "platform/highscore_draw.h"
#include "platform/io_input.h"
#include "platform/io_state.h"
#include "platform/ios_services.h"
#include "rendering/healthbar.h"
#include "world/action_builtins.h"
#include "world/actions.h"
#include "world/collision_queries.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/motion_builtins.h"
#include "world/object_types.h"
#include "world/room.h"
#include "world/runner_commands.h"

namespace {

// The text form of a value with every "#" turned into a line break.
std::string ActionText(const SValue& value) {
  // The text is built in a buffer from MemoryManager and copied to a std::string before the buffer
  // is freed, so callers own nothing that needs freeing.
  int64_t capacity = 64;
  auto* buffer = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
  char* cursor = buffer;
  SValue_AppendText(cursor, buffer, capacity, value);
  std::string text = buffer;
  MemoryManager::Free(buffer);
  // Works on the copy, so the value itself keeps its "#". "Lives#3" comes out as two lines.
  for (char& c : text)
    if (c == '#') c = '\n';
  return text;
}

bool PlaceIsEmpty(CGameInstance* self, const SValue* args) {
  // Without an instance the place counts as empty: F_ACTION_IfEmpty then answers true and
  // F_ACTION_IfCollision false.
  if (!self) return true;
  const float x = Action_RelativeX(self, args, 0), y = Action_RelativeY(self, args, 1);
  // Argument 2 chooses the test: 0 asks Command_PlaceFree, another number Command_PlaceEmpty.
  return Arg_GetInt32(args, 2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// The caption's text followed by the number, at the (relative) position.
void DrawCaptioned(CGameInstance* self, const SValue* args, int32_t number) {
  // Nothing is put between the two, so a space must be part of the caption: "Score: " and 250 give
  // "Score: 250".
  const std::string text = ActionText(args[2]) + std::to_string(number);
  Text_Draw(text.c_str(), -1, -1, Action_RelativeX(self, args, 0), Action_RelativeY(self, args, 1));
}

// A new shared string of the text for a caption; the previous one is released.
void SetCaptionText(SRefString*& caption, const char* text) {
  // The new string is made before the old one is released, in case the text belongs to the old
  // caption. The caption then takes over the record's reference, so the record must not be
  // cleared. A null text becomes an empty string.
  SValue record{};
  SValue_InitString(record, text ? text : "");
  if (caption) SRefString::Release(caption);
  caption = record.pRefString;
}

}  // namespace

// Gives other files the same line break rule as the actions here.
std::string Action_Text(const SValue& value) { return ActionText(value); }

// --- messages and questions ---

VANTOR_BUILTIN(F_ACTION_Message) {
  // Input is cleared after the message, so that keys or clicks from that time do not act on the
  // game.
  Trace_ShowMessage(ActionText(args[0]).c_str());
  IO_Clear();
}

VANTOR_BUILTIN(F_ACTION_ShowInfo) { IO_Clear(); }

VANTOR_BUILTIN(F_ACTION_IfEmpty) { Game_SetFlag(result, PlaceIsEmpty(self, args)); }

// The exact opposite of F_ACTION_IfEmpty, with the same arguments.
VANTOR_BUILTIN(F_ACTION_IfCollision) { Game_SetFlag(result, !PlaceIsEmpty(self, args)); }

VANTOR_BUILTIN(F_ACTION_If) {
  // Passes the value itself on, not a flag made from it as the other tests do.
  SValue_Clear(result);
  SValue_Copy(result, args[0]);
}

VANTOR_BUILTIN(F_ACTION_IfNumber) {
  const int32_t count = Command_InstanceNumber(Arg_GetInt32(args, 0));
  // Argument 2 selects the kind of comparison, as in the score, lives and health tests.
  Game_SetFlag(result, Action_Compare(count, Arg_GetReal(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN(F_ACTION_IfObject) {
  // Without an instance no meeting is possible. The object comes first here, so the position sits
  // in arguments 1 and 2.
  if (!self) return Game_SetFlag(result, false);
  Game_SetFlag(result, Command_PlaceMeeting(self, Arg_GetInt32(args, 0), Action_RelativeX(self, args, 1), Action_RelativeY(self, args, 2)));
}

VANTOR_BUILTIN(F_ACTION_IfQuestion) {
  const int32_t answer = IOS_ShowQuestion("", ActionText(args[0]).c_str());
  // Only the answer 1 counts as yes.
  Game_SetFlag(result, answer == 1);
  IO_Clear();
}

VANTOR_BUILTIN(F_ACTION_IfDice) {
  const double sides = Arg_GetReal(args, 0);
  // Written as a negated test so that not-a-number also ends here, together with one side or
  // fewer.
  if (!(sides > 1)) return Game_SetFlag(result, true);
  // Thousandths keep fractional sides meaningful. Six sides give a range of 6000, of which results
  // up to 1000 win: about one in six. Huge values are held at INT32_MAX.
  const double range = std::nearbyint(sides * 1000.0);
  Game_SetFlag(result, Random_Int(range < 2147483647.0 ? int32_t(range) : INT32_MAX) < 1001);
}

VANTOR_BUILTIN(F_ACTION_IfMouse) {
  const int32_t button = Arg_GetInt32(args, 0);
  // Asking for "pressed" as well as "down" also covers a click already released. Values outside 1
  // to 3 ask instead whether no button is held.
  if (button >= 1 && button <= 3)
    return Game_SetFlag(result, IO_MouseButtonDown(button, 0) || IO_MouseButtonPressed(button, 0));
  Game_SetFlag(result, IO_GetMouseButton(0) == 0);
}

VANTOR_BUILTIN(F_ACTION_IfAligned) { F_PlaceSnapped(result, self, other, argc, args); }

VANTOR_BUILTIN(F_ACTION_ExecuteScript) {
  const int32_t script = Arg_GetInt32(args, 0);
  // An unknown script leaves the result untouched.
  if (!Script_Exists(script)) return;
  SValue passed[5] = {};
  // Argument 0 is the script, so arguments 1 to 5 become the script's 0 to 4.
  for (int i = 0; i < 5; ++i) {
    SValue_Copy(passed[i], args[i + 1]);
    // The copies live on this frame: an array without an owner must not adopt one.
    if (SValue_Kind(passed[i]) == VALUE_ARRAY && passed[i].pRefArray && passed[i].pRefArray->owner == &passed[i])
      passed[i].pRefArray->owner = nullptr;
  }
  SScriptArguments arguments{5, passed};
  SValue local{};
  // The result starts as the real number 0, which is what remains if the script sets nothing.
  local.kind = VALUE_REAL;
  // Script_Perform releases the passed copies.
  const bool ok = Script_Perform(script, self, other, 5, &local, &arguments);
  if (!ok && VMErrorRaised) {
    // The flag is lowered before the error is shown, so it is not found still raised afterwards.
    VMErrorRaised = false;
    Error_ShowRuntime(ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "", false);
  }
  // The old result is released, then ownership of the script's value moves over; clearing local as
  // well would release it twice.
  SValue_Clear(result);
  result = local;
}

VANTOR_BUILTIN(F_ACTION_Inherited) {
  // A time line's moment and the code a room places belong to no object.
  if (!Event_IsObjectEvent(Current_Event_Type)) return;
  // Starts from the object whose event is running, not from self's own object. If B has parent A
  // and self is a child of B, B's event leads to A.
  const CGameObject* object = Object_Get(Current_Event_Object);
  // An object without an existing parent does nothing.
  if (!object || !Object_Exists(object->m_parentIndex)) return;
  PerformEvent(self, other, object->m_parentIndex, Current_Event_Type, Current_Event_Number);
}

VANTOR_BUILTIN(F_ACTION_IfVariable) {
  const int32_t c = DS_CompareValues(&args[0], &args[1], Math_Epsilon);
  bool outcome;
  // Only the sign of the comparison matters. Comparing 3 with 5 is negative, so kinds 1 and 3
  // hold; unlisted kinds test for equality.
  switch (Arg_GetInt32(args, 2)) {
    case 1: outcome = c < 0; break;
    case 2: outcome = c > 0; break;
    case 3: outcome = c <= 0; break;
    case 4: outcome = c >= 0; break;
    default: outcome = c == 0; break;
  }
  Game_SetFlag(result, outcome);
}

// --- score, lives and health ---

VANTOR_BUILTIN(F_ACTION_SetScore) { Action_SetScore(Arg_GetInt32(args, 0)); }

VANTOR_BUILTIN(F_ACTION_IfScore) {
  Game_SetFlag(result, Action_Compare(Run_GameScore, Arg_GetReal(args, 0), Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN(F_ACTION_DrawScore) { DrawCaptioned(self, args, Run_GameScore); }

VANTOR_BUILTIN(F_ACTION_HighscoreShow) {
  const CGameRoom* room = Room_Running();
  float box[4];
  // The box depends on the room's size alone; the action's own arguments are not read.
  Action_HighscoreBox(room->m_width, room->m_height, box);
  SValue corners[4] = {};
  for (int i = 0; i < 4; ++i) SValue_SetReal(corners[i], box[i]);
  // Takes the drawing function's unused result and is cleared afterwards.
  SValue none{};
  F_DRAW_Highscore(none, nullptr, nullptr, 4, corners);
  SValue_Clear(none);
}

VANTOR_BUILTIN(F_ACTION_HighscoreClear) { World_RunnerCommands().highScoreClear(); }

VANTOR_BUILTIN(F_ACTION_SetLife) { Action_SetLives(Arg_GetInt32(args, 0)); }

VANTOR_BUILTIN(F_ACTION_IfLife) {
  // The compared value is read as a whole number, unlike in the score and health tests.
  Game_SetFlag(result, Action_Compare(Run_GameLives, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN(F_ACTION_DrawLife) { DrawCaptioned(self, args, Run_GameLives); }

VANTOR_BUILTIN(F_ACTION_DrawLifeImages) {
  const int32_t index = Arg_GetInt32(args, 2);
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
  // A missing sprite or fewer than one life draws nothing.
  if (!sprite || Run_GameLives < 1) return;
  const float x = Action_RelativeX(self, args, 0), y = Action_RelativeY(self, args, 1);
  // Images stand side by side at the sprite's width: from x 100 with width 16, three lives land at
  // 100, 116 and 132.
  for (int32_t i = 0; i < Run_GameLives; ++i)
    sprite->Draw(0, 0xFFFFFF, x + float(i) * float(sprite->m_width), y, 1.0f, 1.0f, 0.0f, 1.0f);
}

VANTOR_BUILTIN(F_ACTION_SetHealth) { Action_SetHealth(Arg_GetReal(args, 0)); }

VANTOR_BUILTIN(F_ACTION_IfHealth) {
  Game_SetFlag(result, Action_Compare(Run_GameHealth, Arg_GetReal(args, 0), Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN(F_ACTION_DrawHealth) {
  // Background 0 also switches the background off. Both corners follow the relative flag, so the
  // bar moves with self.
  const int32_t back = Arg_GetInt32(args, 4);
  uint32_t colours[3];
  Action_HealthBarColours(Arg_GetInt32(args, 5), colours);
  GR_DrawHealthbar(Action_HealthBackColour(back), colours[0], colours[1], colours[2], 0, back != 0, true,
                   Action_RelativeX(self, args, 0), Action_RelativeY(self, args, 1), Action_RelativeX(self, args, 2),
                   Action_RelativeY(self, args, 3), float(Run_GameHealth));
}

VANTOR_BUILTIN(F_ACTION_SetCaption) {
  // Arguments come in pairs of switch and caption, for score, lives and health. The text is
  // replaced even when its switch is off.
  Run_ShowScore = Arg_GetBool(args, 0);
  Run_ShowScoreSet = true;
  SetCaptionText(Run_CaptionScore, Arg_GetString(args, 1));
  Run_ShowLives = Arg_GetBool(args, 2);
  SetCaptionText(Run_CaptionLives, Arg_GetString(args, 3));
  Run_ShowHealth = Arg_GetBool(args, 4);
  SetCaptionText(Run_CaptionHealth, Arg_GetString(args, 5));
}
