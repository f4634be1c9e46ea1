// The engine side of the drag-and-drop actions: their module state, the
// relative rule, the keypad motion, creating and destroying instances the
// way actions do, the lives and health transitions and the tables behind the
// health bar and the high-score box. The built-ins that expose them live in
// action_functions*.cpp.
#pragma once

#include <cstdint>

class CGameInstance;
struct SValue;

constexpr int32_t ACTION_PARTICLE_SLOTS = 16;

// The one particle system the particle actions use (-1 none), and their type
// and emitter slots.
extern int32_t Action_ParticleSystem;
extern int32_t Action_ParticleTypes[ACTION_PARTICLE_SLOTS];
extern int32_t Action_ParticleEmitters[ACTION_PARTICLE_SLOTS];

// No particle system; every slot 0.
void Action_ResetState();

// A particle action's type or emitter slot: 0..15, else a runtime error (not
// fatal) and false, so nothing outside the slots is read or written.
bool Action_ParticleSlotValid(int32_t slot);
// The actions' particle system, made (persistent, no layer) when there is none.
int32_t Action_EnsureParticleSystem();
// The particle type of a valid slot, made when the slot holds a value below 0.
int32_t Action_EnsureParticleType(int32_t slot);

// value, or base + value while the relative flag is set.
float Action_Relative(float base, float value);
double Action_Relative(double base, double value);
// Argument i taken relative to the instance's x or y (0 without an instance).
float Action_RelativeX(const CGameInstance* self, const SValue* args, int i);
float Action_RelativeY(const CGameInstance* self, const SValue* args, int i);

// The keypad motion: directions holds nine "0"/"1" characters (the bottom
// row first); a random "1" picks the direction, the fifth one stops. False
// when the text is not nine characters long (nothing changes then).
bool Action_MoveDirections(CGameInstance* instance, const char* directions, float speed);

// A new instance of the object at (x, y) (relative to self) with its
// pre-create and create events; the motion variant sets speed and direction
// first. Null after "Creating instance for non-existing object: %d".
CGameInstance* Action_CreateObject(CGameInstance* self, int32_t object, float x, float y);
CGameInstance* Action_CreateObjectMotion(CGameInstance* self, int32_t object, float x, float y, float speed,
                                         float direction);
// One of the four objects picked at random among those that exist; nothing
// (and no report) when none does.
CGameInstance* Action_CreateObjectRandom(CGameInstance* self, const int32_t objects[4], float x, float y);

// score, lives and health as the actions set them; lives falling from above
// 0 to below 1 fires other event 6 for every instance, health falling from
// above 0 to 0 or less other event 9.
void Action_SetScore(int32_t value);
void Action_SetLives(int32_t value);
void Action_SetHealth(double value);

// The health bar's background colour by index (0..16, else black) and its
// colours at 0, 50 and 100 by bar index (0..17, else black), as 0xBBGGRR.
uint32_t Action_HealthBackColour(int32_t back);
void Action_HealthBarColours(int32_t bar, uint32_t colours[3]);

// The box of the high-score table: 200 x 200 around the centre of a room of
// the given size (each half by integer division).
void Action_HighscoreBox(int32_t roomWidth, int32_t roomHeight, float box[4]);

// The outcome of a comparison by an action's operation code: 1 less,
// 2 greater, anything else equal.
bool Action_Compare(double value, double against, int32_t operation);
