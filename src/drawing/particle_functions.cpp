// The particle built-ins: types, systems, particles, emitters and the
// built-in effects. Each reads its arguments and calls the engine
// (drawing/particles.h).
#include "drawing/drawing_args.h"
#include "drawing/drawing_services.h"
#include "drawing/particles.h"
#include "foundation/builtins.h"
#include "foundation/value.h"

namespace {
// Thin wrappers that let scripts drive the particle engine. Each wrapper picks its arguments out
// by position, reorders them where the engine's signature differs, and hands them on; those with
// an answer write a real to result, with booleans turned into 1 or 0. Systems, types and emitters
// travel as plain integer indexes, so no wrapper holds a pointer or any state of its own. The
// table at the end pairs script names and argument counts with the wrappers, and
// InitParticleFunctions hands that table to the function registry.
#define PART_BUILTIN(name) VANTOR_BUILTIN(name)
// Relies on the names argc and args from the built-in's parameter list, so it works only inside a
// wrapper body. It is undefined again below to keep the one-letter name from leaking into the rest
// of the file.
#define A SDrawArgs a{argc, args}

// The layer of a layer argument: a name (any case) or an id of the layer
// target room; -1 when neither names a layer.
int32_t LayerArgument(const SDrawArgs& a, int i) {
  // An absent argument gives the same -1 as an unknown layer, so callers have one failure value to
  // test.
  if (!a.Has(i)) return -1;
  const SParticleRoomHooks& hooks = Particle_RoomHooks();
  if (SValue_Kind(a.args[i]) == VALUE_STRING) {
    const char* name = Arg_GetString(a.args, i);
    // The hooks are optional: with no layerByName installed every name counts as unknown.
    return hooks.layerByName ? hooks.layerByName(name) : -1;
  }
  const int32_t id = a.Int(i, -1);
  int32_t depth = 0;
  // The id is only passed through when layerPlace answers above 0. The depth it fills in is not
  // needed here and is dropped.
  return hooks.layerPlace && hooks.layerPlace(id, &depth) > 0 ? id : -1;
}

// The result is a table slot, and slots are reused: after a type is destroyed, its number can be
// given to a later type.
PART_BUILTIN(F_PART_Type_Create) { SValue_SetReal(result, ParticleType_Create()); }
PART_BUILTIN(F_PART_Type_Destroy) { A; ParticleType_Destroy(a.Int(0)); }
PART_BUILTIN(F_PART_Type_Exists) { A; SValue_SetReal(result, ParticleType_Exists(a.Int(0)) ? 1 : 0); }
PART_BUILTIN(F_PART_Type_Clear) { A; ParticleType_Clear(a.Int(0)); }
PART_BUILTIN(F_PART_Type_Shape) { A; ParticleType_Shape(a.Int(0), a.Int(1)); }
PART_BUILTIN(F_PART_Type_Sprite) { A; ParticleType_Sprite(a.Int(0), a.Int(1), a.Bool(2), a.Bool(3), a.Bool(4)); }
PART_BUILTIN(F_PART_Type_Size) { A; ParticleType_Size(a.Int(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4)); }
PART_BUILTIN(F_PART_Type_Scale) { A; ParticleType_Scale(a.Int(0), a.Float(1), a.Float(2)); }
PART_BUILTIN(F_PART_Type_Life) { A; ParticleType_Life(a.Int(0), a.Int(1), a.Int(2)); }
// Argument 1 is the number and argument 2 the spawned type. A negative number is a chance for each
// particle on each step: -4 spawns one particle about every fourth step, while 4 spawns four every
// step.
PART_BUILTIN(F_PART_Type_Step) { A; ParticleType_Step(a.Int(0), a.Int(1), a.Int(2)); }
PART_BUILTIN(F_PART_Type_Death) { A; ParticleType_Death(a.Int(0), a.Int(1), a.Int(2)); }
PART_BUILTIN(F_PART_Type_Speed) { A; ParticleType_Speed(a.Int(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4)); }
PART_BUILTIN(F_PART_Type_Direction) {
  A;
  ParticleType_Direction(a.Int(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
PART_BUILTIN(F_PART_Type_Orientation) {
  A;
  // Scripts pass the relative flag last, as argument 5, but the engine takes it straight after the
  // index.
  ParticleType_Orientation(a.Int(0), a.Bool(5), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
PART_BUILTIN(F_PART_Type_Gravity) { A; ParticleType_Gravity(a.Int(0), a.Float(1), a.Float(2)); }
PART_BUILTIN(F_PART_Type_Color_Mix) { A; ParticleType_ColourMix(a.Int(0), a.Int(1), a.Int(2)); }
PART_BUILTIN(F_PART_Type_Color_Rgb) {
  A;
  ParticleType_ColourRGB(a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6));
}
PART_BUILTIN(F_PART_Type_Color_Hsv) {
  A;
  ParticleType_ColourHSV(a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5), a.Int(6));
}
PART_BUILTIN(F_PART_Type_Color1) { A; ParticleType_Colour1(a.Int(0), a.Int(1)); }
PART_BUILTIN(F_PART_Type_Color2) { A; ParticleType_Colour2(a.Int(0), a.Int(1), a.Int(2)); }
PART_BUILTIN(F_PART_Type_Color3) { A; ParticleType_Colour3(a.Int(0), a.Int(1), a.Int(2), a.Int(3)); }
PART_BUILTIN(F_PART_Type_Alpha1) { A; ParticleType_Alpha1(a.Int(0), a.Float(1)); }
PART_BUILTIN(F_PART_Type_Alpha2) { A; ParticleType_Alpha2(a.Int(0), a.Float(1), a.Float(2)); }
PART_BUILTIN(F_PART_Type_Alpha3) { A; ParticleType_Alpha3(a.Int(0), a.Float(1), a.Float(2), a.Float(3)); }
PART_BUILTIN(F_PART_Type_Blend) { A; ParticleType_Blend(a.Int(0), a.Bool(1)); }

// Here -1 means no layer, and true makes the system persistent, so ParticleSystem_RoomEnd does not
// destroy it.
PART_BUILTIN(F_PART_System_Create) { SValue_SetReal(result, ParticleSystem_Create(-1, true)); }
PART_BUILTIN(F_PART_System_Create_Layer) {
  A;
  const int32_t layer = LayerArgument(a, 0);
  // Without a second argument the system is not persistent and goes at the next room end, unlike
  // one from part_system_create.
  const bool persistent = a.Has(1) && a.Bool(1);
  // An unresolved layer has to stop here. ParticleSystem_Create reads -1 as "no layer" and would
  // make a system at depth 0 instead of failing.
  SValue_SetReal(result, layer == -1 ? -1 : ParticleSystem_Create(layer, persistent));
}
PART_BUILTIN(F_PART_System_Get_Layer) { A; SValue_SetReal(result, ParticleSystem_GetLayer(a.Int(0))); }
PART_BUILTIN(F_PART_System_Layer) {
  A;
  const int32_t index = a.Int(0), layer = LayerArgument(a, 1);
  // An unknown layer leaves the system where it was. The result is -1 in both cases, so it does
  // not tell a script whether the move took place.
  if (layer != -1) ParticleSystem_SetLayer(index, layer);
  SValue_SetReal(result, -1);
}
PART_BUILTIN(F_PART_System_Destroy) { A; ParticleSystem_Destroy(a.Int(0)); }
PART_BUILTIN(F_PART_System_Exists) { A; SValue_SetReal(result, ParticleSystem_Exists(a.Int(0)) ? 1 : 0); }
PART_BUILTIN(F_PART_System_Clear) { A; ParticleSystem_Clear(a.Int(0)); }
PART_BUILTIN(F_PART_System_Draw_Order) { A; ParticleSystem_DrawOrder(a.Int(0), a.Bool(1)); }
PART_BUILTIN(F_PART_System_Depth) { A; ParticleSystem_Depth(a.Int(0), a.Float(1)); }
PART_BUILTIN(F_PART_System_Position) { A; ParticleSystem_Position(a.Int(0), a.Float(1), a.Float(2)); }
PART_BUILTIN(F_PART_System_Automatic_Update) { A; ParticleSystem_AutomaticUpdate(a.Int(0), a.Bool(1)); }
PART_BUILTIN(F_PART_System_Automatic_Draw) { A; ParticleSystem_AutomaticDraw(a.Int(0), a.Bool(1)); }
// Runs one step at once, whatever the automatic update flag says, since ParticleSystem_Update does
// not look at it.
PART_BUILTIN(F_PART_System_Update) { A; ParticleSystem_Update(a.Int(0)); }
PART_BUILTIN(F_PART_System_Drawit) { A; ParticleSystem_DrawIt(a.Int(0)); }

PART_BUILTIN(F_PART_Particles_Create) {
  A;
  const int32_t number = a.Int(4);
  // Scripts order these as system, x, y, type, number. Zero or less makes nothing and prints
  // nothing, even for a missing system; the "1 in -n" reading of negative numbers belongs to
  // bursts, streams and step or death spawns, not to this call.
  if (number > 0) Particles_Create(a.Int(0), a.Int(3), number, a.Float(1), a.Float(2));
}
PART_BUILTIN(F_PART_Particles_Create_Color) {
  A;
  const int32_t number = a.Int(5);
  // The colour is written over the one the type chose at birth. Types in colour mode 1 or 2
  // compute it afresh on each step, so for them it lasts only until the next update.
  if (number > 0) Particles_CreateColour(a.Int(0), a.Int(3), a.Int(4), number, a.Float(1), a.Float(2));
}
PART_BUILTIN(F_PART_Particles_Clear) { A; Particles_Clear(a.Int(0)); }
PART_BUILTIN(F_PART_Particles_Count) { A; SValue_SetReal(result, Particles_Count(a.Int(0))); }

PART_BUILTIN(F_PART_Emitter_Create) { A; SValue_SetReal(result, ParticleEmitter_Create(a.Int(0))); }
PART_BUILTIN(F_PART_Emitter_Destroy) { A; ParticleEmitter_Destroy(a.Int(0), a.Int(1)); }
PART_BUILTIN(F_PART_Emitter_Destroy_All) { A; ParticleEmitter_DestroyAll(a.Int(0)); }
// Emitter indexes are counted within their system, so emitter 0 of one system is unrelated to
// emitter 0 of another, and both numbers are needed.
PART_BUILTIN(F_PART_Emitter_Exists) { A; SValue_SetReal(result, ParticleEmitter_Exists(a.Int(0), a.Int(1)) ? 1 : 0); }
PART_BUILTIN(F_PART_Emitter_Clear) { A; ParticleEmitter_Clear(a.Int(0), a.Int(1)); }
PART_BUILTIN(F_PART_Emitter_Region) {
  A;
  // Shape and distribution are arguments 6 and 7 but go before the bounds in the engine call. The
  // bounds come in pairs by axis, not by corner: 10, 50, 20, 60 covers x from 10 to 50 and y from
  // 20 to 60.
  ParticleEmitter_Region(a.Int(0), a.Int(1), a.Int(6), a.Int(7), a.Float(2), a.Float(3), a.Float(4), a.Float(5));
}
// A negative number makes one particle or none: -5 makes one only when Random_Int(5) gives 0.
PART_BUILTIN(F_PART_Emitter_Burst) { A; ParticleEmitter_Burst(a.Int(0), a.Int(1), a.Int(2), a.Int(3)); }
// Only stores the type and number; the particles appear at the end of each later
// ParticleSystem_Update, and a number of 0 stops the stream.
PART_BUILTIN(F_PART_Emitter_Stream) { A; ParticleEmitter_Stream(a.Int(0), a.Int(1), a.Int(2), a.Int(3)); }

// The two create wrappers differ only in this first flag. The float arguments 1 and 2 move behind
// the integers 3 and 4.
PART_BUILTIN(F_EFFECT_Create_Below) { A; Effect_Create(true, a.Int(0), a.Int(3), a.Int(4), a.Float(1), a.Float(2)); }
PART_BUILTIN(F_EFFECT_Create_Above) { A; Effect_Create(false, a.Int(0), a.Int(3), a.Int(4), a.Float(1), a.Float(2)); }
PART_BUILTIN(F_EFFECT_Clear) { Effect_Clear(); }

#undef A
#undef PART_BUILTIN

// Marks the three layer rows. Their engine side depends on Run_Version2: without it
// ParticleSystem_SetLayer returns at once and ParticleSystem_Create ignores the layer.
constexpr EBuiltinRuns kLayers = BUILTIN_VERSION2_ONLY;
// The third column is the argument count and must cover the highest position the wrapper reads:
// orientation reads up to argument 5, so its row says 6. Both spellings of colour share one
// wrapper, and the names without a digit, such as part_type_color and part_type_alpha, are the
// three-value forms.
constexpr SBuiltinRow kParticleFunctions[] = {
    {"part_type_create", F_PART_Type_Create, 0},
    {"part_type_destroy", F_PART_Type_Destroy, 1},
    {"part_type_exists", F_PART_Type_Exists, 1},
    {"part_type_clear", F_PART_Type_Clear, 1},
    {"part_type_shape", F_PART_Type_Shape, 2},
    {"part_type_sprite", F_PART_Type_Sprite, 5},
    {"part_type_size", F_PART_Type_Size, 5},
    {"part_type_scale", F_PART_Type_Scale, 3},
    {"part_type_life", F_PART_Type_Life, 3},
    {"part_type_step", F_PART_Type_Step, 3},
    {"part_type_death", F_PART_Type_Death, 3},
    {"part_type_speed", F_PART_Type_Speed, 5},
    {"part_type_direction", F_PART_Type_Direction, 5},
    {"part_type_orientation", F_PART_Type_Orientation, 6},
    {"part_type_gravity", F_PART_Type_Gravity, 3},
    {"part_type_color_mix", F_PART_Type_Color_Mix, 3},
    {"part_type_color_rgb", F_PART_Type_Color_Rgb, 7},
    {"part_type_color_hsv", F_PART_Type_Color_Hsv, 7},
    {"part_type_color1", F_PART_Type_Color1, 2},
    {"part_type_color2", F_PART_Type_Color2, 3},
    {"part_type_color3", F_PART_Type_Color3, 4},
    {"part_type_color", F_PART_Type_Color3, 4},
    {"part_type_colour_mix", F_PART_Type_Color_Mix, 3},
    {"part_type_colour_rgb", F_PART_Type_Color_Rgb, 7},
    {"part_type_colour_hsv", F_PART_Type_Color_Hsv, 7},
    {"part_type_colour1", F_PART_Type_Color1, 2},
    {"part_type_colour2", F_PART_Type_Color2, 3},
    {"part_type_colour3", F_PART_Type_Color3, 4},
    {"part_type_colour", F_PART_Type_Color3, 4},
    {"part_type_alpha1", F_PART_Type_Alpha1, 2},
    {"part_type_alpha2", F_PART_Type_Alpha2, 3},
    {"part_type_alpha3", F_PART_Type_Alpha3, 4},
    {"part_type_alpha", F_PART_Type_Alpha3, 4},
    {"part_type_blend", F_PART_Type_Blend, 2},
    {"part_system_create", F_PART_System_Create, 0},
    {"part_system_destroy", F_PART_System_Destroy, 1},
    {"part_system_exists", F_PART_System_Exists, 1},
    {"part_system_clear", F_PART_System_Clear, 1},
    {"part_system_draw_order", F_PART_System_Draw_Order, 2},
    {"part_system_depth", F_PART_System_Depth, 2},
    {"part_system_position", F_PART_System_Position, 3},
    {"part_system_automatic_update", F_PART_System_Automatic_Update, 2},
    {"part_system_automatic_draw", F_PART_System_Automatic_Draw, 2},
    {"part_system_update", F_PART_System_Update, 1},
    {"part_system_drawit", F_PART_System_Drawit, 1},
    {"part_system_create_layer", F_PART_System_Create_Layer, 2, 0, kLayers},
    {"part_system_get_layer", F_PART_System_Get_Layer, 1, 0, kLayers},
    {"part_system_layer", F_PART_System_Layer, 2, 0, kLayers},
    {"part_particles_create", F_PART_Particles_Create, 5},
    {"part_particles_create_color", F_PART_Particles_Create_Color, 6},
    {"part_particles_create_colour", F_PART_Particles_Create_Color, 6},
    {"part_particles_clear", F_PART_Particles_Clear, 1},
    {"part_particles_count", F_PART_Particles_Count, 1},
    {"part_emitter_create", F_PART_Emitter_Create, 1},
    {"part_emitter_destroy", F_PART_Emitter_Destroy, 2},
    {"part_emitter_destroy_all", F_PART_Emitter_Destroy_All, 1},
    {"part_emitter_exists", F_PART_Emitter_Exists, 2},
    {"part_emitter_clear", F_PART_Emitter_Clear, 2},
    {"part_emitter_region", F_PART_Emitter_Region, 8},
    {"part_emitter_burst", F_PART_Emitter_Burst, 4},
    {"part_emitter_stream", F_PART_Emitter_Stream, 4},
    {"effect_create_below", F_EFFECT_Create_Below, 5},
    {"effect_create_above", F_EFFECT_Create_Above, 5},
    {"effect_clear", F_EFFECT_Clear, 0},
};
}  // namespace

// The one function here with external linkage. The wrappers sit in an unnamed namespace, so one
// that has no row in the table cannot be reached by scripts.
void InitParticleFunctions() { Code_Function_RegisterRows(kParticleFunctions); }
