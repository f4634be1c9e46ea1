// The drawing, particle, sound, CD, display, resource and effect actions, and
// their registration after the other action names.
#include <cmath>
#include <string>

#include "audio/audio_engine.h"
#include "audio/audio_properties.h"
#include "audio/cd_player.h"
#include "audio/sound.h"
#include "audio/sound_slots.h"
#include "drawing/background.h"
#include "drawing/particles.h"
#include "drawing/sprite.h"
#include "drawing/text_draw.h"
#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "rendering/graphics_device.h"
#include "platform/dialog_functions.h"
#include "platform/io_input.h"
#include "rendering/primitives.h"
#include "rendering/rendering_services.h"
#include "world/action_builtins.h"
#include "world/actions.h"
#include "world/instance.h"
#include "world/instance_self.h"
#include "world/room.h"
#include "world/runner_commands.h"

namespace {

// --- the one place the sound actions reach the sound system ---
// The audio engine when the game selected it, else the legacy sounds.
bool ActionSound_Play(int32_t index, bool loop) {
  // The flag is read on each call, so sounds go to whichever system is in use at that moment. The
  // same test opens the stop and query helpers; all three must agree, or a sound started in one
  // system would be stopped or looked up in the other.
  if (Audio_State.inUse) {
    Audio_PlaySimple(index, loop ? 1 : 0, 1);
    // With the audio engine in use the result is true whatever the index, so F_ACTION_Sound
    // reports a missing sound only on the legacy path.
    return true;
  }
  CSound* sound = Sound_GetByIndex(index);
  if (!sound) return false;
  // The legacy slot layer takes the file name and the slot number together; stopping and querying
  // pass the same pair.
  SoundSlot_Play(sound->FileName(), sound->GetSlot(), loop);
  return true;
}
bool ActionSound_Stop(int32_t index) {
  if (Audio_State.inUse) {
    Audio_StopSound(index);
    return true;
  }
  CSound* sound = Sound_GetByIndex(index);
  if (!sound) return false;
  SoundSlot_Stop(sound->FileName(), sound->GetSlot());
  return true;
}
bool ActionSound_IsPlaying(int32_t index) {
  if (Audio_State.inUse) return Audio_IsPlaying(index);
  CSound* sound = Sound_GetByIndex(index);
  // A missing sound counts as not playing. Unlike play and stop, the query gives its caller no way
  // to tell the two apart.
  return sound && SoundSlot_IsPlaying(sound->FileName(), sound->GetSlot());
}

// The emitter slot of a burst or stream: the emitter id, or -1 after a report.
int32_t EmitterForAction(int32_t slot) {
  // The call makes sure Action_ParticleSystem holds an id before the caller passes that global on.
  // The slot is used as an index unchecked, so callers run Action_ParticleSlotValid first.
  Action_EnsureParticleSystem();
  // Only a value below 0 means an empty slot; 0 passes as an emitter id.
  if (Action_ParticleEmitters[slot] < 0) {
    Error_ShowRuntime("The particle emitter must first be created.", false);
    return -1;
  }
  return Action_ParticleEmitters[slot];
}
}  // namespace

// --- drawing ---

VANTOR_BUILTIN(F_ACTION_DrawSprite) {
  const int32_t index = Arg_GetInt32(args, 0);
  // The check comes before Sprite_Get, whose result is dereferenced below without a test.
  if (!Sprite_Exists(index)) {
    Error_ShowRuntime("Trying to draw a non-existing sprite.", false);
    return;
  }
  int32_t frame = Arg_GetInt32(args, 3);
  // A negative frame asks for the instance's current image, rounded down: m_imageIndex 2.7 draws
  // frame 2. Without an instance frame 0 is drawn.
  if (frame < 0) frame = self ? int32_t(std::floor(self->m_imageIndex)) : 0;
  Sprite_Get(index)->Draw(frame, 0xFFFFFF, Action_RelativeX(self, args, 1), Action_RelativeY(self, args, 2), 1, 1, 0, 1);
}

// Draws the background once or tiled along both axes, at a position that follows the relative
// flag. One flag drives both axes, so tiling along a single axis is not available here.
VANTOR_BUILTIN(F_ACTION_DrawBackground) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Background_Exists(index)) {
    Error_ShowRuntime("Trying to draw a non-existing background.", false);
    return;
  }
  const bool tiled = Arg_GetInt32(args, 3) > 0;
  // The room's size goes to DrawTiled as the area from (0, 0). With no running room the area is 0
  // by 0.
  const CGameRoom* room = Room_Running();
  const float width = room ? float(room->m_width) : 0, height = room ? float(room->m_height) : 0;
  Background_Get(index)->DrawTiled(tiled, tiled, 0xFFFFFF, Action_RelativeX(self, args, 1), Action_RelativeY(self, args, 2), 1, 1,
                                   0, 0, width, height, 1);
}

// The two -1 arguments are passed by all three text actions, so a change to them belongs in each.
// Only the position is relative to the instance.
VANTOR_BUILTIN(F_ACTION_DrawText) {
  Text_Draw(Action_Text(args[0]).c_str(), -1, -1, Action_RelativeX(self, args, 1), Action_RelativeY(self, args, 2));
}

// Arguments 3 to 5 go through unchanged; the relative flag affects only x and y, not the
// transformation.
VANTOR_BUILTIN(F_ACTION_DrawTextTransformed) {
  Text_DrawTransformed(Action_Text(args[0]).c_str(), -1, -1, Action_RelativeX(self, args, 1), Action_RelativeY(self, args, 2),
                       Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}

// Works like F_ACTION_DrawText for values that are not strings. A string replaces the converted
// text with its raw form, so "a#b" is drawn with its "#" kept.
VANTOR_BUILTIN(F_ACTION_DrawVariable) {
  std::string text = Action_Text(args[0]);
  // The value's own text: no "#" turned into line breaks.
  if (SValue_Kind(args[0]) == VALUE_STRING) text = Arg_GetString(args, 0);
  Text_Draw(text.c_str(), -1, -1, Action_RelativeX(self, args, 1), Action_RelativeY(self, args, 2));
}

// Both corners are offset separately. With the relative flag set and the instance at (100, 50),
// the arguments 10, 10, 30, 20 give the corners (110, 60) and (130, 70), so the size stays the
// same.
VANTOR_BUILTIN(F_ACTION_DrawRectangle) {
  GR_DrawRectangle(Arg_GetInt32(args, 4) > 0, Action_RelativeX(self, args, 0), Action_RelativeY(self, args, 1),
                   Action_RelativeX(self, args, 2), Action_RelativeY(self, args, 3));
}

// Takes its coordinates as given, without the relative rule that F_ACTION_DrawRectangle applies;
// the vertical gradient, ellipse, line and arrow actions do likewise.
VANTOR_BUILTIN(F_ACTION_DrawGradientHor) {
  const uint32_t c1 = uint32_t(Arg_GetInt32(args, 4)), c2 = uint32_t(Arg_GetInt32(args, 5));
  // The order of the four corner colours sets the direction of the blend. Going round the
  // rectangle from the top left, c1, c2, c2, c1 puts c1 on the left side and c2 on the right.
  GR_DrawRectangleColour(c1, c2, c2, c1, false, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                         Arg_GetFloat(args, 3));
}

VANTOR_BUILTIN(F_ACTION_DrawGradientVert) {
  const uint32_t c1 = uint32_t(Arg_GetInt32(args, 4)), c2 = uint32_t(Arg_GetInt32(args, 5));
  // Here c1, c1, c2, c2 gives the top corners c1 and the bottom corners c2. This order is the only
  // difference from the horizontal action.
  GR_DrawRectangleColour(c1, c1, c2, c2, false, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                         Arg_GetFloat(args, 3));
}

VANTOR_BUILTIN(F_ACTION_DrawEllipse) {
  GR_DrawEllipse(Arg_GetBool(args, 4), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                 Arg_GetFloat(args, 3));
}

VANTOR_BUILTIN(F_ACTION_DrawEllipseGradient) {
  GR_DrawEllipseColour(uint32_t(Arg_GetInt32(args, 4)), uint32_t(Arg_GetInt32(args, 5)), false,
                       Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

VANTOR_BUILTIN(F_ACTION_DrawLine) {
  GR_DrawLine(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

VANTOR_BUILTIN(F_ACTION_DrawArrow) {
  GR_DrawArrow(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
               Arg_GetFloat(args, 4));
}

VANTOR_BUILTIN(F_ACTION_Colour) { GR_SetColour(uint32_t(Arg_GetInt32(args, 0))); }

// Sets the font and the horizontal alignment together; the vertical alignment is left alone.
VANTOR_BUILTIN(F_ACTION_Font) {
  Text_SetFont(Arg_GetInt32(args, 0));
  Text_SetHAlign(Arg_GetInt32(args, 1));
}

// --- particles ---

VANTOR_BUILTIN(F_ACTION_PartSystCreate) {
  const int32_t system = Action_EnsureParticleSystem();
  // An existing system is reused rather than replaced, so what it held must be cleared before the
  // new depth is set.
  ParticleSystem_Clear(system);
  ParticleSystem_Depth(system, Arg_GetFloat(args, 0));
  // Marks every slot as empty. From here on the type actions make a new type on first use, and
  // burst or stream reports an error until an emitter is created. Ids held before this are
  // forgotten, so nothing may rely on them afterwards.
  for (int32_t i = 0; i < ACTION_PARTICLE_SLOTS; ++i) Action_ParticleTypes[i] = Action_ParticleEmitters[i] = -1;
}

// Does nothing when there is no system. Setting the id back to -1 is what lets
// Action_EnsureParticleSystem make a new one later; without it the next action would use a
// destroyed id.
VANTOR_BUILTIN(F_ACTION_PartSystDestroy) {
  if (Action_ParticleSystem < 0) return;
  ParticleSystem_Destroy(Action_ParticleSystem);
  Action_ParticleSystem = -1;
}

// Empties an existing system but, unlike the create action, leaves its depth and the slots alone.
// It does not make a system just to clear it.
VANTOR_BUILTIN(F_ACTION_PartSystClear) {
  if (Action_ParticleSystem >= 0) Particles_Clear(Action_ParticleSystem);
}

// Fills a type slot with shape, size range and two colours. The steps run in the order the other
// type actions share: check the slot, make sure of the system, then get or make the type.
VANTOR_BUILTIN(F_ACTION_PartTypeCreateOld) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (!Action_ParticleSlotValid(slot)) return;
  Action_EnsureParticleSystem();
  const int32_t type = Action_EnsureParticleType(slot);
  ParticleType_Shape(type, Arg_GetInt32(args, 1));
  ParticleType_Size(type, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), 0, 0);
  ParticleType_Colour2(type, Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
}

// Differs from the old form in taking a sprite and a size change (argument 5) instead of two
// colours. On a filled slot it changes the existing type, so settings not named here stay as they
// were.
VANTOR_BUILTIN(F_ACTION_PartTypeCreate) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (!Action_ParticleSlotValid(slot)) return;
  Action_EnsureParticleSystem();
  const int32_t type = Action_EnsureParticleType(slot);
  ParticleType_Shape(type, Arg_GetInt32(args, 1));
  ParticleType_Sprite(type, Arg_GetInt32(args, 2), true, false, false);
  ParticleType_Size(type, Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), 0);
}

VANTOR_BUILTIN(F_ACTION_PartTypeColour) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (!Action_ParticleSlotValid(slot)) return;
  Action_EnsureParticleSystem();
  const int32_t type = Action_EnsureParticleType(slot);
  const int32_t c1 = Arg_GetInt32(args, 2), c2 = Arg_GetInt32(args, 3);
  // Argument 1 chooses how the two colours are used: 0 passes them to the mix call, anything else
  // to the two-colour call. The alpha pair is set in either case.
  if (Arg_GetInt32(args, 1) != 0) ParticleType_Colour2(type, c1, c2);
  else ParticleType_ColourMix(type, c1, c2);
  ParticleType_Alpha2(type, Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}

VANTOR_BUILTIN(F_ACTION_PartTypeLife) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (!Action_ParticleSlotValid(slot)) return;
  Action_EnsureParticleSystem();
  ParticleType_Life(Action_EnsureParticleType(slot), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

VANTOR_BUILTIN(F_ACTION_PartTypeSpeed) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (!Action_ParticleSlotValid(slot)) return;
  Action_EnsureParticleSystem();
  const int32_t type = Action_EnsureParticleType(slot);
  // Argument 5 changes sign on its way in: a value of 0.1 arrives as -0.1, so a positive argument
  // takes speed away. The direction range comes from arguments 3 and 4, ahead of it in the list.
  ParticleType_Speed(type, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), -Arg_GetFloat(args, 5), 0);
  ParticleType_Direction(type, Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), 0, 0);
}

VANTOR_BUILTIN(F_ACTION_PartTypeGravity) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (!Action_ParticleSlotValid(slot)) return;
  Action_EnsureParticleSystem();
  ParticleType_Gravity(Action_EnsureParticleType(slot), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

// Links a type to two others, one released while a particle lives and one when it dies. All three
// slots must be valid before anything changes; one bad slot drops the whole action after its
// report.
VANTOR_BUILTIN(F_ACTION_PartTypeSecondary) {
  const int32_t slot = Arg_GetInt32(args, 0), stepSlot = Arg_GetInt32(args, 1), deathSlot = Arg_GetInt32(args, 3);
  if (!Action_ParticleSlotValid(slot) || !Action_ParticleSlotValid(stepSlot) || !Action_ParticleSlotValid(deathSlot))
    return;
  Action_EnsureParticleSystem();
  // The main type is made before the other slots are read. If stepSlot or deathSlot names the same
  // slot, it therefore yields the new id instead of -1.
  const int32_t type = Action_EnsureParticleType(slot);
  // The linked slots are read as they stand, and no type is made for them, so the actions that
  // create those types should run first.
  ParticleType_Step(type, Arg_GetInt32(args, 2), Action_ParticleTypes[stepSlot]);
  ParticleType_Death(type, Arg_GetInt32(args, 4), Action_ParticleTypes[deathSlot]);
}

VANTOR_BUILTIN(F_ACTION_PartEmitCreate) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (!Action_ParticleSlotValid(slot)) return;
  const int32_t system = Action_EnsureParticleSystem();
  // An emitter is made only for an empty slot. Calling the action again with the same slot keeps
  // the emitter and just gives it a new region.
  if (Action_ParticleEmitters[slot] < 0) Action_ParticleEmitters[slot] = ParticleEmitter_Create(system);
  ParticleEmitter_Region(system, Action_ParticleEmitters[slot], Arg_GetInt32(args, 1), 0, Arg_GetFloat(args, 2),
                         Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}

VANTOR_BUILTIN(F_ACTION_PartEmitDestroy) {
  const int32_t slot = Arg_GetInt32(args, 0);
  if (!Action_ParticleSlotValid(slot)) return;
  const int32_t system = Action_EnsureParticleSystem();
  // Destroying an empty slot is silent, unlike a burst or stream on one.
  if (Action_ParticleEmitters[slot] < 0) return;
  ParticleEmitter_Destroy(system, Action_ParticleEmitters[slot]);
  // Marks the slot as empty, so a later burst reports the missing emitter and a later create makes
  // a new one.
  Action_ParticleEmitters[slot] = -1;
}

// Both slots are checked first because each indexes an array. The emitter must already exist, and
// the type id is passed on as stored, without being made here.
VANTOR_BUILTIN(F_ACTION_PartEmitBurst) {
  const int32_t slot = Arg_GetInt32(args, 0), typeSlot = Arg_GetInt32(args, 1);
  if (!Action_ParticleSlotValid(slot) || !Action_ParticleSlotValid(typeSlot)) return;
  const int32_t emitter = EmitterForAction(slot);
  if (emitter >= 0)
    ParticleEmitter_Burst(Action_ParticleSystem, emitter, Action_ParticleTypes[typeSlot], Arg_GetInt32(args, 2));
}

// Same checks and order as the burst action; only the final call differs, handing the number to
// the emitter as a stream.
VANTOR_BUILTIN(F_ACTION_PartEmitStream) {
  const int32_t slot = Arg_GetInt32(args, 0), typeSlot = Arg_GetInt32(args, 1);
  if (!Action_ParticleSlotValid(slot) || !Action_ParticleSlotValid(typeSlot)) return;
  const int32_t emitter = EmitterForAction(slot);
  if (emitter >= 0)
    ParticleEmitter_Stream(Action_ParticleSystem, emitter, Action_ParticleTypes[typeSlot], Arg_GetInt32(args, 2));
}

// --- sound ---

VANTOR_BUILTIN(F_ACTION_Sound) {
  if (!ActionSound_Play(Arg_GetInt32(args, 0), Arg_GetBool(args, 1)))
    Error_ShowRuntime("Trying to play non-existing sound.", false);
}

VANTOR_BUILTIN(F_ACTION_EndSound) {
  if (!ActionSound_Stop(Arg_GetInt32(args, 0))) Error_ShowRuntime("Trying to stop non-existing sound.", false);
}

// Gives 1 or 0 as a real. A sound that does not exist gives 0 without a report.
VANTOR_BUILTIN(F_ACTION_IfSound) { SValue_SetReal(result, ActionSound_IsPlaying(Arg_GetInt32(args, 0)) ? 1 : 0); }

// --- CD ---

VANTOR_BUILTIN(F_ACTION_CDPlay) { CD_Play(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
VANTOR_BUILTIN(F_ACTION_CDStop) { CD_Stop(); }
VANTOR_BUILTIN(F_ACTION_CDPause) { CD_Pause(); }
VANTOR_BUILTIN(F_ACTION_CDResume) { CD_Resume(); }
VANTOR_BUILTIN(F_ACTION_CDPresent) { SValue_SetReal(result, CD_Present()); }
VANTOR_BUILTIN(F_ACTION_CDPlaying) { SValue_SetReal(result, CD_IsPlaying()); }

// --- display and resources ---

namespace {
// The file argument of a replace action: null (after the report) when the
// resource's file is not there.
const char* ExistingFile(const SValue* args, int i) {
  const char* name = Arg_GetString(args, i);
  // The null test must come first, as the name is then used for the lookup. An empty result means
  // no file was found. The name itself is returned, not the path the lookup gave.
  if (name == nullptr || LoadSave_FindRegularFile(name).empty()) {
    Error_ShowRuntime("File does not exist.", false);
    return nullptr;
  }
  return name;
}
}  // namespace

VANTOR_BUILTIN(F_ACTION_ShowVideo) {
  const char* file = Arg_GetString(args, 0);
  const bool full = Arg_GetBool(args, 1);
  // The two settings are opposites and are written before showVideo runs, so that the playback
  // started by the call can find them set. They keep these values afterwards.
  Splash_Settings().fullscreen = full;
  Splash_Settings().main = !full;
  if (World_RunnerCommands().showVideo(file, Arg_GetBool(args, 2)) == 0)
    Error_ShowRuntime("Video file not found (or name too long).", false);
  // Input is cleared whether or not the video was shown, so the game does not go on with key or
  // button state from before or during playback.
  IO_Clear();
}

VANTOR_BUILTIN(F_ACTION_ReplaceSprite) {
  const int32_t index = Arg_GetInt32(args, 0);
  // The index is checked before the file, so when both are bad only the missing resource is
  // reported and the sprite stays untouched.
  if (!Sprite_Exists(index)) {
    Error_ShowRuntime("Trying to replace non-existing resource.", false);
    return;
  }
  const char* file = ExistingFile(args, 1);
  if (!file) return;
  // The old sprite supplies every setting except the file and argument 2. Its fields are read as
  // call arguments, before the replacement begins; the pointer should not be used after that call.
  const CSprite* sprite = Sprite_Get(index);
  Sprite_Replace(index, file, Arg_GetInt32(args, 2), sprite->m_precise != 0, sprite->m_transparent != 0,
                 sprite->m_smooth != 0, sprite->m_preload != 0, sprite->m_xOrigin, sprite->m_yOrigin);
}

VANTOR_BUILTIN(F_ACTION_ReplaceSound) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Sound_Exists(index)) {
    Error_ShowRuntime("Trying to replace non-existing resource.", false);
    return;
  }
  const char* file = ExistingFile(args, 1);
  if (!file) return;
  // The new file inherits the kind and preload setting of the old sound, so the action needs only
  // an index and a name.
  const CSound* sound = Sound_GetByIndex(index);
  Sound_Replace(index, file, sound->m_kind, sound->m_preload);
}

VANTOR_BUILTIN(F_ACTION_ReplaceBackground) {
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Background_Exists(index)) {
    Error_ShowRuntime("Trying to replace non-existing resource.", false);
    return;
  }
  const char* file = ExistingFile(args, 1);
  if (!file) return;
  // Transparency, smoothing and preloading carry over from the old background, read before it is
  // replaced.
  const CBackground* background = Background_Get(index);
  Background_Replace(index, file, background->GetTransparent(), background->GetSmooth(), background->GetPreload());
}

// Stores the cursor sprite and shows or hides the system cursor independently, so both can be
// visible at once. Values of 1 or more show the system cursor; 0 and negative values hide it.
VANTOR_BUILTIN(F_ACTION_SetCursor) {
  Run_CursorSprite = Arg_GetInt32(args, 0);
  Game_Options.showCursor = Arg_GetInt32(args, 1) >= 1;
  Window_SetCursor(Game_Options.showCursor ? 0 : -1);
}

VANTOR_BUILTIN(F_ACTION_Webpage) {
  // The kind test guards the call through &&: a number such as 5 is never turned into text and
  // opened, but takes the same error report as a failed launch.
  const bool opened = SValue_Kind(args[0]) == VALUE_STRING && File_ShellExecute(Arg_GetString(args, 0), "") != 0;
  if (!opened) Error_ShowRuntime("Failed to open the webpage.", false);
}

// The window is always full screen here and cannot leave it: every mode,
// the toggle included, asks for what the window already is or refuses.
VANTOR_BUILTIN(F_ACTION_Fullscreen) { Arg_GetInt32(args, 0); }

VANTOR_BUILTIN(F_ACTION_Snapshot) { World_RunnerCommands().screenSave(Arg_GetString(args, 0)); }

// --- effects ---

VANTOR_BUILTIN(F_ACTION_Effect) {
  // The last argument is inverted: true reaches Effect_Create as false. It comes first in the
  // call, while the position, which follows the relative flag, comes last.
  Effect_Create(!Arg_GetBool(args, 5), Arg_GetInt32(args, 0), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                Action_RelativeX(self, args, 1), Action_RelativeY(self, args, 2));
}

namespace {
// Each row gives a script name, its handler and the argument count. The count equals the highest
// argument index the handler reads plus one, as with 4 for action_draw_sprite, which reads 0 to 3;
// keep both in step when a handler changes. The two spellings of colour share one handler.
constexpr SBuiltinRow kMediaActions[] = {
    // Drawing.
    {"action_draw_sprite", OnInstance<F_ACTION_DrawSprite>, 4, 0},
    {"action_draw_background", OnInstance<F_ACTION_DrawBackground>, 4, 0},
    {"action_draw_text", OnInstance<F_ACTION_DrawText>, 3, 0},
    {"action_draw_text_transformed", OnInstance<F_ACTION_DrawTextTransformed>, 6, 1},
    {"action_draw_variable", OnInstance<F_ACTION_DrawVariable>, 3, 0},
    {"action_draw_rectangle", OnInstance<F_ACTION_DrawRectangle>, 5, 0},
    {"action_draw_gradient_hor", OnInstance<F_ACTION_DrawGradientHor>, 6, 1},
    {"action_draw_gradient_vert", OnInstance<F_ACTION_DrawGradientVert>, 6, 1},
    {"action_draw_ellipse", OnInstance<F_ACTION_DrawEllipse>, 5, 0},
    {"action_draw_ellipse_gradient", OnInstance<F_ACTION_DrawEllipseGradient>, 6, 1},
    {"action_draw_line", OnInstance<F_ACTION_DrawLine>, 4, 0},
    {"action_draw_arrow", OnInstance<F_ACTION_DrawArrow>, 5, 0},
    {"action_color", OnInstance<F_ACTION_Colour>, 1, 0},
    {"action_colour", OnInstance<F_ACTION_Colour>, 1, 0},
    {"action_font", OnInstance<F_ACTION_Font>, 2, 0},
    // Particles.
    {"action_partsyst_create", OnInstance<F_ACTION_PartSystCreate>, 1, 1},
    {"action_partsyst_destroy", OnInstance<F_ACTION_PartSystDestroy>, 0, 1},
    {"action_partsyst_clear", OnInstance<F_ACTION_PartSystClear>, 0, 1},
    {"action_parttype_create_old", OnInstance<F_ACTION_PartTypeCreateOld>, 6, 1},
    {"action_parttype_create", OnInstance<F_ACTION_PartTypeCreate>, 6, 1},
    {"action_parttype_color", OnInstance<F_ACTION_PartTypeColour>, 6, 1},
    {"action_parttype_colour", OnInstance<F_ACTION_PartTypeColour>, 6, 1},
    {"action_parttype_life", OnInstance<F_ACTION_PartTypeLife>, 3, 1},
    {"action_parttype_speed", OnInstance<F_ACTION_PartTypeSpeed>, 6, 1},
    {"action_parttype_gravity", OnInstance<F_ACTION_PartTypeGravity>, 3, 1},
    {"action_parttype_secondary", OnInstance<F_ACTION_PartTypeSecondary>, 5, 1},
    {"action_partemit_create", OnInstance<F_ACTION_PartEmitCreate>, 6, 1},
    {"action_partemit_destroy", OnInstance<F_ACTION_PartEmitDestroy>, 1, 1},
    {"action_partemit_burst", OnInstance<F_ACTION_PartEmitBurst>, 3, 1},
    {"action_partemit_stream", OnInstance<F_ACTION_PartEmitStream>, 3, 1},
    // Sound.
    {"action_sound", OnInstance<F_ACTION_Sound>, 2, 0},
    {"action_end_sound", OnInstance<F_ACTION_EndSound>, 1, 0},
    {"action_if_sound", OnInstance<F_ACTION_IfSound>, 1, 0},
    // CD.
    {"action_cd_play", OnInstance<F_ACTION_CDPlay>, 2, 1},
    {"action_cd_stop", OnInstance<F_ACTION_CDStop>, 0, 1},
    {"action_cd_pause", OnInstance<F_ACTION_CDPause>, 0, 1},
    {"action_cd_resume", OnInstance<F_ACTION_CDResume>, 0, 1},
    {"action_cd_present", OnInstance<F_ACTION_CDPresent>, 0, 1},
    {"action_cd_playing", OnInstance<F_ACTION_CDPlaying>, 0, 1},
    // Display and resources.
    {"action_show_video", OnInstance<F_ACTION_ShowVideo>, 3, 1},
    {"action_replace_sprite", OnInstance<F_ACTION_ReplaceSprite>, 3, 1},
    {"action_replace_sound", OnInstance<F_ACTION_ReplaceSound>, 2, 1},
    {"action_replace_background", OnInstance<F_ACTION_ReplaceBackground>, 2, 1},
    {"action_set_cursor", OnInstance<F_ACTION_SetCursor>, 2, 1},
    {"action_webpage", OnInstance<F_ACTION_Webpage>, 1, 1},
    {"action_fullscreen", OnInstance<F_ACTION_Fullscreen>, 1, 0},
    {"action_snapshot", OnInstance<F_ACTION_Snapshot>, 1, 1},
    // Effects.
    {"action_effect", OnInstance<F_ACTION_Effect>, 6, 1},
};
}  // namespace

// The table has static storage, so its rows remain valid after registration returns.
void Action_RegisterMedia() { Code_Function_RegisterRows(kMediaActions); }
