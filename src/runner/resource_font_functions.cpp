// Font, path, script and timeline resource built-ins.
#include <cstring>

#include "drawing/font.h"
#include "drawing/sprite.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/value_helpers.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "objects/js_services.h"
#include "runner/resource_functions.h"
#include "world/instance.h"
#include "world/path.h"
#include "world/path_table.h"
#include "world/timelines.h"

namespace {

// The most arguments script_execute passes on (the index's slot included).
constexpr int32_t kScriptExecuteMaxArgs = 16;

// Sends field's answer for the font in argument 0, or absent when Font_Get returns null. No error
// is raised, so each caller picks an absent value that suits its query.
template <typename F>
void FontQuery(SValue& result, const SValue* args, double absent, F&& field) {
  const CFont* font = Font_Get(Arg_GetInt32(args, 0));
  SValue_SetReal(result, font ? double(field(*font)) : absent);
}

// Null stands for a missing path; the existence check comes first, so Path_Get is asked only for
// indices that exist.
CPath* PathArg(const SValue* args) { return Path_Exists(Arg_GetInt32(args, 0)) ? Path_Get(Arg_GetInt32(args, 0)) : nullptr; }

// The path counterpart of FontQuery, equally silent about a missing path.
template <typename F>
void PathQuery(SValue& result, const SValue* args, double absent, F&& field) {
  const CPath* path = PathArg(args);
  SValue_SetReal(result, path ? double(field(*path)) : absent);
}

// A point query: -1 without the path; outside the points the default point.
template <typename F>
void PathPointQuery(SValue& result, const SValue* args, F&& field) {
  const CPath* path = PathArg(args);
  if (!path) {
    SValue_SetReal(result, -1);
    return;
  }
  SValue_SetReal(result, field(path->GetPoint(Arg_GetInt32(args, 1))));
}

// Applies an edit in place. A missing path is ignored without an error and the result is left as
// it came in, which holds for every built-in below that uses this helper.
template <typename F>
void PathChange(const SValue* args, F&& change) {
  if (CPath* path = PathArg(args)) change(*path);
}

// Callers must test for null, since no existence check is made here.
CTimeLine* TimeLineArg(const SValue* args) { return TimeLine_Get(Arg_GetInt32(args, 0)); }

// One argument of script_execute into the local array: strings and arrays
// gain a reference, objects pass the write barrier, the rest as they are.
void PassArgument(SValue& to, const SValue& from) {
  // Copies the bits only; the cases below add the reference that the copy needs, because the
  // passed values are released after the call while the originals in args remain.
  to = from;
  switch (from.kind & KIND_MASK) {
    case VALUE_STRING:
      if (from.pRefString) ++from.pRefString->m_refCount;
      break;
    case VALUE_ARRAY:
      if (from.pRefArray) ++from.pRefArray->refcount;
      break;
    case VALUE_OBJECT:
      GC_WriteBarrier(VM_GCOwnerTop(), from.pObj);
      break;
    case VALUE_PTR:
      // Cleared on the copy alone, so the script's argument does not claim a pointer that the
      // caller's value may own.
      to.flags &= ~VALUE_FLAG_OWNS_POINTER;
      break;
    default:
      break;
  }
}

}  // namespace

// Fonts.
VANTOR_BUILTIN_ARGS(F_Font_Exists, 1) { SValue_SetReal(result, Font_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_Font_Name, 1) { SValue_SetString(result, Font_GetName(Arg_GetInt32(args, 0))); }
// Asks the font object for its name, whereas F_Font_Name looks one up by index. A missing font
// gives an empty string.
VANTOR_BUILTIN_ARGS(F_Font_Get_FontName, 1) {
  const CFont* font = Font_Get(Arg_GetInt32(args, 0));
  SValue_SetString(result, font ? font->GetName() : "");
}
// A missing font reads as size 0, and likewise as not bold and not italic below, so only
// F_Font_Exists tells the cases apart. The first and last characters use -1 instead.
VANTOR_BUILTIN_ARGS(F_Font_Get_Size, 1) {
  FontQuery(result, args, 0, [](const CFont& f) { return f.GetSize(); });
}
VANTOR_BUILTIN_ARGS(F_Font_Get_Bold, 1) {
  FontQuery(result, args, 0, [](const CFont& f) { return f.GetBold() ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_Font_Get_Italic, 1) {
  FontQuery(result, args, 0, [](const CFont& f) { return f.GetItalic() ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_Font_Get_First, 1) {
  FontQuery(result, args, -1, [](const CFont& f) { return f.GetFirst(); });
}
VANTOR_BUILTIN_ARGS(F_Font_Get_Last, 1) {
  FontQuery(result, args, -1, [](const CFont& f) { return f.GetLast(); });
}
// One setting for the whole program rather than for a font; F_Font_Add_Get_Enable_AA reads the
// same variable back.
VANTOR_BUILTIN_ARGS(F_Font_Add_Enable_AA, 1) { Font_AntiAlias = Arg_GetBool(args, 0); }
VANTOR_BUILTIN(F_Font_Add_Get_Enable_AA) { SValue_SetReal(result, Font_AntiAlias ? 1 : 0); }

// The arguments are name, size, bold, italic, first and last character. Whatever Font_Add returns
// goes to the script unchanged.
VANTOR_BUILTIN_ARGS(F_Font_Add, 6) {
  const char* name = Arg_GetString(args, 0);
  int32_t size = Arg_GetInt32(args, 1);
  bool bold = Arg_GetBool(args, 2), italic = Arg_GetBool(args, 3);
  int32_t first = Arg_GetInt32(args, 4), last = Arg_GetInt32(args, 5);
  SValue_SetReal(result, Font_Add(name, size, bold, italic, first, last));
}

VANTOR_BUILTIN_ARGS(F_Font_Add_Sprite, 4) {
  int32_t sprite = Arg_GetInt32(args, 0);
  int32_t first = Arg_GetInt32(args, 1);
  bool proportional = Arg_GetBool(args, 2);
  int32_t separation = Arg_GetInt32(args, 3);
  // A bad sprite gives both an error and -1, and Font_AddSprite is not reached.
  if (!Sprite_Exists(sprite)) {
    Error_ShowRuntime("Trying to create font from non-existing sprite.", false);
    SValue_SetReal(result, -1);
    return;
  }
  SValue_SetReal(result, Font_AddSprite(sprite, first, proportional, separation));
}

// Differs from F_Font_Add_Sprite in argument 1, which is a string map of characters instead of the
// first character's number.
VANTOR_BUILTIN_ARGS(F_Font_Add_Sprite_Ext, 4) {
  int32_t sprite = Arg_GetInt32(args, 0);
  const char* map = Arg_GetString(args, 1);
  bool proportional = Arg_GetBool(args, 2);
  int32_t separation = Arg_GetInt32(args, 3);
  if (!Sprite_Exists(sprite)) {
    Error_ShowRuntime("Trying to create font from non-existing sprite.", false);
    SValue_SetReal(result, -1);
    return;
  }
  SValue_SetReal(result, Font_AddSpriteExt(sprite, map, proportional, separation));
}

VANTOR_BUILTIN_ARGS(F_Font_Replace_Sprite, 5) {
  int32_t index = Arg_GetInt32(args, 0), sprite = Arg_GetInt32(args, 1);
  if (!Font_Exists(index)) Error_ShowRuntime("Trying to replace non-existing font.", false);
  // On a bad sprite the result is left untouched, unlike the -1 given when adding a font from one.
  if (!Sprite_Exists(sprite)) {
    Error_ShowRuntime("Trying to replace font from non-existing sprite.", false);
    return;
  }
  int32_t first = Arg_GetInt32(args, 2);
  bool proportional = Arg_GetBool(args, 3);
  int32_t separation = Arg_GetInt32(args, 4);
  SValue_SetReal(result, Font_ReplaceSprite(index, sprite, first, proportional, separation));
}

VANTOR_BUILTIN_ARGS(F_Font_Replace_Sprite_Ext, 5) {
  int32_t index = Arg_GetInt32(args, 0), sprite = Arg_GetInt32(args, 1);
  if (!Font_Exists(index)) Error_ShowRuntime("Trying to replace non-existing font.", false);
  if (!Sprite_Exists(sprite)) {
    Error_ShowRuntime("Trying to replace font from non-existing sprite.", false);
    return;
  }
  // Argument 2 is the string map here and the first character in F_Font_Replace_Sprite; the other
  // positions are the same.
  const char* map = Arg_GetString(args, 2);
  bool proportional = Arg_GetBool(args, 3);
  int32_t separation = Arg_GetInt32(args, 4);
  SValue_SetReal(result, Font_ReplaceSpriteExt(index, sprite, map, proportional, separation));
}

VANTOR_BUILTIN_ARGS(F_Font_Delete, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  // A missing font raises an error and sets no result; otherwise the result is 1 or 0 as
  // Font_Delete reports.
  if (!Font_Exists(index)) {
    Error_ShowRuntime("Trying to delete non-existing font.", false);
    return;
  }
  SValue_SetReal(result, Font_Delete(index) ? 1 : 0);
}

// Stored as given, with no range check here, in a variable shared by all fonts.
VANTOR_BUILTIN_ARGS(F_Font_Set_Dynamic_Texture_Size, 1) { Font_DynamicTextureSize = Arg_GetInt32(args, 0); }
VANTOR_BUILTIN(F_Font_Get_Dynamic_Texture_Size) { SValue_SetReal(result, Font_DynamicTextureSize); }

// Scripts.
VANTOR_BUILTIN_ARGS(F_Script_Exists, 1) { SValue_SetReal(result, Script_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_Script_Name, 1) { SValue_SetString(result, Script_GetName(Arg_GetInt32(args, 0))); }

VANTOR_BUILTIN_ARGS(F_Script_Get_Text, 1) {
  const CScript* script = Script_Data(Arg_GetInt32(args, 0));
  // GetText hands over memory that this built-in has to release. It is freed only after the result
  // has been set from it, since SValue_SetString reads the text.
  char* text = script ? script->GetText() : nullptr;
  SValue_SetString(result, text ? text : "");
  VM_Free(text);
}

// Runs either a callable object or a script index, with the remaining arguments passed on. It
// takes a variable number of arguments, so it checks argc itself before touching args[0].
VANTOR_BUILTIN(F_Script_Execute) {
  if (argc < 1) {
    Error_ShowRuntime("Trying to execute non-existing script.", false);
    return;
  }
  // A callable object gets the caller's arguments directly, without the copy or the limit used for
  // script indices below. An object that is not callable falls through and is read as an index.
  if (Game_ObjectRuntime && (args[0].kind & KIND_MASK) == VALUE_OBJECT && JS_IsCallable(args[0])) {
    JS_CallIfCallable(self, &result, args[0], argc - 1, args + 1);
    return;
  }
  int32_t index = Arg_GetInt32(args, 0);
  if (!Script_Exists(index)) {
    Error_ShowRuntime("Trying to execute non-existing script.", false);
    return;
  }
  // The limit counts the index's slot, so at most 15 arguments reach the script: with argc 20,
  // count is 16 and args[1] to args[15] are passed. The rest are dropped without an error.
  int32_t count = argc < kScriptExecuteMaxArgs ? argc : kScriptExecuteMaxArgs;
  SValue passed[kScriptExecuteMaxArgs] = {};
  // Shifts by one to leave out the index: with argc 3, args[1] and args[2] become passed[0] and
  // passed[1], and the script sees a count of 2.
  for (int32_t i = 1; i < count; ++i) PassArgument(passed[i - 1], args[i]);
  SScriptArguments arguments{count - 1, passed};
  // The return value is collected here, so the caller's result is not touched while the script
  // runs.
  SValue local{};
  // Script_Perform sets the argument count for the call, puts the previous
  // one back and releases the passed values.
  bool ok = Script_Perform(index, self, other, count - 1, &local, &arguments);
  // The flag is lowered before the error is shown, so the same error is not taken for a new one
  // later. A failure without the flag passes silently.
  if (!ok && VMErrorRaised) {
    VMErrorRaised = false;
    Error_ShowRuntime(ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "", false);
  }
  // Releases the old value first, then moves local in by plain copy. The reference passes to the
  // result, so local must not be cleared afterwards.
  SValue_Clear(result);
  result = local;
}

// Paths.
VANTOR_BUILTIN_ARGS(F_Path_Exists, 1) { SValue_SetReal(result, Path_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_Path_Name, 1) { SValue_SetString(result, Path_GetName(Arg_GetInt32(args, 0))); }
// Missing paths read as -1 here and in the kind, precision and number queries.
VANTOR_BUILTIN_ARGS(F_Path_Get_Length, 1) {
  PathQuery(result, args, -1, [](const CPath& p) { return p.GetLength(); });
}
VANTOR_BUILTIN_ARGS(F_Path_Get_Kind, 1) {
  PathQuery(result, args, -1, [](const CPath& p) { return p.GetKind(); });
}
// A missing path reads as 0, the same as an open one.
VANTOR_BUILTIN_ARGS(F_Path_Get_Closed, 1) {
  PathQuery(result, args, 0, [](const CPath& p) { return p.GetClosed() ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_Path_Get_Precision, 1) {
  PathQuery(result, args, -1, [](const CPath& p) { return p.GetPrecision(); });
}
VANTOR_BUILTIN_ARGS(F_Path_Get_Number, 1) {
  PathQuery(result, args, -1, [](const CPath& p) { return p.GetNumber(); });
}
VANTOR_BUILTIN_ARGS(F_Path_Get_Time, 2) {
  const CPath* path = PathArg(args);
  // Scales argument 1 by the path's own time: 0.5 on a path whose GetTime is 200 gives 100.
  SValue_SetReal(result, path ? Arg_GetReal(args, 1) * path->GetTime() : -1.0);
}
// Argument 1 is the index of a stored point; F_Path_Get_X takes a fractional position instead.
VANTOR_BUILTIN_ARGS(F_Path_Get_Point_X, 2) {
  PathPointQuery(result, args, [](const SPathPoint& p) { return p.x; });
}
VANTOR_BUILTIN_ARGS(F_Path_Get_Point_Y, 2) {
  PathPointQuery(result, args, [](const SPathPoint& p) { return p.y; });
}
VANTOR_BUILTIN_ARGS(F_Path_Get_Point_Speed, 2) {
  PathPointQuery(result, args, [](const SPathPoint& p) { return p.speed; });
}
// The position is passed as a float, so it can fall between stored points. A result of -1 may mean
// a missing path or a real coordinate, and F_Path_Exists settles which.
VANTOR_BUILTIN_ARGS(F_Path_Get_X, 2) {
  const CPath* path = PathArg(args);
  SValue_SetReal(result, path ? path->GetX(Arg_GetFloat(args, 1)) : -1.0);
}
VANTOR_BUILTIN_ARGS(F_Path_Get_Y, 2) {
  const CPath* path = PathArg(args);
  SValue_SetReal(result, path ? path->GetY(Arg_GetFloat(args, 1)) : -1.0);
}
VANTOR_BUILTIN_ARGS(F_Path_Get_Speed, 2) {
  const CPath* path = PathArg(args);
  SValue_SetReal(result, path ? path->GetSpeed(Arg_GetFloat(args, 1)) : -1.0);
}
VANTOR_BUILTIN_ARGS(F_Path_Set_Kind, 2) {
  // Only 1 selects kind 1; every other number, such as 2 or -1, becomes 0.
  PathChange(args, [&](CPath& p) { p.SetKind(Arg_GetInt32(args, 1) == 1 ? 1 : 0); });
}
VANTOR_BUILTIN_ARGS(F_Path_Set_Closed, 2) {
  PathChange(args, [&](CPath& p) { p.SetClosed(Arg_GetBool(args, 1)); });
}
VANTOR_BUILTIN_ARGS(F_Path_Set_Precision, 2) {
  PathChange(args, [&](CPath& p) { p.SetPrecision(Arg_GetInt32(args, 1)); });
}
VANTOR_BUILTIN(F_Path_Add) { SValue_SetReal(result, Path_Add()); }

VANTOR_BUILTIN_ARGS(F_Path_Duplicate, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  // Reported as an error, with no result set, so the script does not receive an index for a copy
  // that was never made.
  if (!Path_Exists(index)) {
    Error_ShowRuntime("Trying to duplicate non-existing path.", false);
    return;
  }
  SValue_SetReal(result, Path_Duplicate(index));
}

VANTOR_BUILTIN_ARGS(F_Path_Assign, 2) {
  // Both indices go to Path_Assign unchecked, and its single failure result covers either being
  // wrong, hence the general message.
  if (!Path_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_ShowRuntime("Error assigning a path.", false);
}

VANTOR_BUILTIN_ARGS(F_Path_Append, 2) {
  // Unlike the edits made through PathChange, appending reports a missing path, with separate
  // messages for the target and the source.
  CPath* path = PathArg(args);
  if (!path) {
    Error_ShowRuntime("Appending to non-existing path.", false);
    return;
  }
  int32_t source = Arg_GetInt32(args, 1);
  if (!Path_Exists(source)) {
    Error_ShowRuntime("Appending a non-existing path.", false);
    return;
  }
  path->Append(Path_Get(source));
}

VANTOR_BUILTIN_ARGS(F_Path_Delete, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  // Checked first so that a missing path raises an error, while a result of 0 means that
  // Path_Delete itself refused.
  if (!Path_Exists(index)) {
    Error_ShowRuntime("Trying to delete non-existing path.", false);
    return;
  }
  SValue_SetReal(result, Path_Delete(index) ? 1 : 0);
}

// Arguments 1 to 3 are the new point's x, y and speed.
VANTOR_BUILTIN_ARGS(F_Path_Add_Point, 4) {
  PathChange(args, [&](CPath& p) { p.AddPoint(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)); });
}
// Argument 1 is a point index, so x, y and speed move up to arguments 2 to 4. F_Path_Change_Point
// has the same layout.
VANTOR_BUILTIN_ARGS(F_Path_Insert_Point, 5) {
  PathChange(args, [&](CPath& p) {
    p.InsertPoint(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
  });
}
VANTOR_BUILTIN_ARGS(F_Path_Change_Point, 5) {
  PathChange(args, [&](CPath& p) {
    p.ChangePoint(Arg_GetInt32(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
  });
}
VANTOR_BUILTIN_ARGS(F_Path_Delete_Point, 2) {
  PathChange(args, [&](CPath& p) { p.DeletePoint(Arg_GetInt32(args, 1)); });
}
// Removes the points but keeps the path, so its index stays valid; F_Path_Delete is the one that
// gives the index up.
VANTOR_BUILTIN_ARGS(F_Path_Clear_Points, 1) {
  PathChange(args, [](CPath& p) { p.Clear(); });
}
VANTOR_BUILTIN_ARGS(F_Path_Reverse, 1) {
  PathChange(args, [](CPath& p) { p.Reverse(); });
}
VANTOR_BUILTIN_ARGS(F_Path_Mirror, 1) {
  PathChange(args, [](CPath& p) { p.Mirror(); });
}
VANTOR_BUILTIN_ARGS(F_Path_Flip, 1) {
  PathChange(args, [](CPath& p) { p.Flip(); });
}
VANTOR_BUILTIN_ARGS(F_Path_Rotate, 2) {
  PathChange(args, [&](CPath& p) { p.Rotate(Arg_GetFloat(args, 1)); });
}
// The two factors are separate, the first for x and the second for y; F_Path_Shift takes its
// offsets in the same order.
VANTOR_BUILTIN_ARGS(F_Path_Rescale, 3) {
  PathChange(args, [&](CPath& p) { p.Rescale(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)); });
}
VANTOR_BUILTIN_ARGS(F_Path_Shift, 3) {
  PathChange(args, [&](CPath& p) { p.Shift(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)); });
}

// Timelines.
VANTOR_BUILTIN_ARGS(F_TimeLine_Exists, 1) {
  SValue_SetReal(result, TimeLine_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_TimeLine_Name, 1) { SValue_SetString(result, TimeLine_GetName(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN(F_TimeLine_Add) { SValue_SetReal(result, TimeLine_Add()); }

VANTOR_BUILTIN_ARGS(F_TimeLine_Delete, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  // As with fonts and paths, a missing timeline raises an error and sets no result.
  if (!TimeLine_Exists(index)) {
    Error_ShowRuntime("Trying to delete non-existing timeline.", false);
    return;
  }
  SValue_SetReal(result, TimeLine_Delete(index) ? 1 : 0);
}

// A missing timeline is ignored without an error, here and in F_TimeLine_Clear.
VANTOR_BUILTIN_ARGS(F_TimeLine_Moment_Clear, 2) {
  if (CTimeLine* timeline = TimeLineArg(args)) timeline->ClearMoment(Arg_GetInt32(args, 1));
}
VANTOR_BUILTIN_ARGS(F_TimeLine_Clear, 1) {
  if (CTimeLine* timeline = TimeLineArg(args)) timeline->Clear();
}
VANTOR_BUILTIN_ARGS(F_TimeLine_Size, 1) {
  const CTimeLine* timeline = TimeLineArg(args);
  // -1 means no such timeline, while 0 means one without moments.
  SValue_SetReal(result, timeline ? timeline->GetMomentCount() : -1);
}
VANTOR_BUILTIN_ARGS(F_TimeLine_Max_Moment, 1) {
  const CTimeLine* timeline = TimeLineArg(args);
  if (!timeline) {
    SValue_SetReal(result, -1);
    return;
  }
  int32_t count = timeline->GetMomentCount();
  // Takes the time of the last entry, which is the largest only while moments are kept in
  // ascending order. Times 0, 30 and 60 give a count of 3, so entry 2 is read and the answer is
  // 60. An empty timeline also gives 0, as does one whose only moment is at 0; F_TimeLine_Size
  // tells them apart.
  SValue_SetReal(result, count > 0 ? timeline->GetMomentTime(count - 1) : 0);
}
// Kept callable but only prints a note: no moment is added and the result is not set.
VANTOR_BUILTIN(F_TimeLine_Moment_Add) { DebugConsole->Output("timeline_moment_add :: deprecated function\n"); }

VANTOR_BUILTIN_ARGS(F_TimeLine_Moment_Add_Script, 3) {
  CTimeLine* timeline = TimeLineArg(args);
  if (!timeline) return;
  int32_t time = Arg_GetInt32(args, 1), script = Arg_GetInt32(args, 2);
  // A negative index means no moment at that time yet. An existing one gets the new script instead
  // of a second entry, so adding at time 30 twice leaves one moment there, running the later
  // script.
  if (timeline->FindMoment(time) < 0)
    timeline->AddMomentScript(time, script);
  else
    timeline->SetMomentScript(time, script);
}
