// The particle engine: particle types, systems with their emitters and live
// particles (particle_types.cpp, particle_systems.cpp), their step and
// spawning (particle_step.cpp), their drawing with the 14 shape textures
// (particle_draw.cpp) and the built-in effects (particle_effects.cpp). The
// script built-ins are in particle_functions.cpp. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// The triangle wave the wiggles follow: p over [0, 4) rises to 2 and falls back.
inline float Particle_Triangle(float p) { return p <= 2 ? p : 4 - p; }

struct SParticleType {
  int32_t sprite;
  uint8_t spriteAnimate, spriteStretch, spriteRandom;
  int32_t shape;
  float sizeMin, sizeMax, sizeIncr, sizeWiggle;
  float xScale, yScale;
  int32_t lifeMin, lifeMax;
  int32_t deathType, deathNumber;
  int32_t stepType, stepNumber;
  float speedMin, speedMax, speedIncr, speedWiggle;
  float dirMin, dirMax, dirIncr, dirWiggle;
  float gravity, gravityDir;
  float angMin, angMax, angIncr, angWiggle;
  uint8_t angRelative;
  int32_t colourMode;
  int32_t colourParam[6];
  float alphaStart, alphaMiddle, alphaEnd;
  uint8_t additive;
};

struct SParticle {
  uint8_t alive;
  int32_t type;
  int32_t age, life;
  float x, y, xPrevious, yPrevious;
  float speed, direction, orientation;
  int32_t colour;
  float alpha, size;
  int32_t frame, seed;
};

struct SParticleEmitter {
  uint8_t inUse;
  int32_t streamNumber;
  float xMin, xMax, yMin, yMax;
  int32_t distribution, shape, streamType;
};

// Particles are held by value: a slot past the live count keeps its old
// contents and is overwritten when reused; the live ones are the prefix. A
// system holds at most kMaxParticles live particles: creation, bursts,
// streams and spawns past it make nothing more.
constexpr int32_t kMaxParticles = 100000;
struct SParticleSystem {
  std::vector<SParticle> particles;
  int32_t particleCount = 0;
  std::vector<SParticleEmitter> emitters;  // an emitter's index is its slot
  uint8_t drawOldToNew = 1;
  float depth = 0, x = 0, y = 0;
  uint8_t autoUpdate = 1, autoDraw = 1;
  int32_t elementId = -1, layerId = -1;
  uint8_t destroyWithRoom = 0;
};

// ---- The room the systems live in (registered by the world) ----------------
// Version-2 content only: particle-system layer elements of the running room.
// Unset: no element is ever made and no layer is found.
struct SParticleRoomHooks {
  // Where layer id lies: 0 no target room, -1 not in the target room, 1 in
  // the target room, which is the current room (its depth in *depth), 2 in a
  // target room that is another room.
  int32_t (*layerPlace)(int32_t layerId, int32_t* depth) = nullptr;
  // The id of the target room's layer of that name (any case), -1 none.
  int32_t (*layerByName)(const char* name) = nullptr;
  // A new element of the system on the current room's layer (id) or at a
  // depth (a managed layer, made when missing): its id, -1 on failure.
  int32_t (*addToLayer)(int32_t system, int32_t layerId) = nullptr;
  int32_t (*addAtDepth)(int32_t system, int32_t depth) = nullptr;
  // Destroys the current room's element (a managed layer left empty goes too).
  void (*destroyElement)(int32_t elementId) = nullptr;
  // The current room's speed, width and height (0 without a room).
  int32_t (*roomSpeed)() = nullptr;
  int32_t (*roomWidth)() = nullptr;
  int32_t (*roomHeight)() = nullptr;
};
void Particle_SetRoomHooks(const SParticleRoomHooks& hooks);
const SParticleRoomHooks& Particle_RoomHooks();
// The texture made from built-in resource entry index (registered by the
// runner); unset: no shape textures.
void Particle_SetShapeTextureMaker(int32_t (*maker)(int32_t index));

// ---- Types -------------------------------------------------------------------
int32_t ParticleType_Create();
bool ParticleType_Exists(int32_t index);
SParticleType* ParticleType_Get(int32_t index);  // null when invalid
int32_t ParticleType_Count();                    // slots of the table
void ParticleType_Clear(int32_t index);
void ParticleType_Destroy(int32_t index);
void ParticleType_Shape(int32_t index, int32_t shape);
void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t index, float xScale, float yScale);
void ParticleType_Life(int32_t index, int32_t min, int32_t max);
void ParticleType_Speed(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Gravity(int32_t index, float amount, float direction);
void ParticleType_Orientation(int32_t index, bool relative, float min, float max, float incr, float wiggle);
void ParticleType_Step(int32_t index, int32_t number, int32_t type);
void ParticleType_Death(int32_t index, int32_t number, int32_t type);
void ParticleType_Colour1(int32_t index, int32_t c1);
void ParticleType_Colour2(int32_t index, int32_t c1, int32_t c2);
void ParticleType_Colour3(int32_t index, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_ColourMix(int32_t index, int32_t c1, int32_t c2);
void ParticleType_ColourRGB(int32_t index, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                            int32_t bMax);
void ParticleType_ColourHSV(int32_t index, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                            int32_t vMax);
void ParticleType_Alpha1(int32_t index, float a);
void ParticleType_Alpha2(int32_t index, float a1, float a2);
void ParticleType_Alpha3(int32_t index, float a1, float a2, float a3);
void ParticleType_Blend(int32_t index, bool additive);
// Releases every type and the table; the effect types are gone.
void ParticleType_FreeAll();

// ---- Systems -------------------------------------------------------------------
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
bool ParticleSystem_Exists(int32_t index);
SParticleSystem* ParticleSystem_Get(int32_t index);  // null when invalid
int32_t ParticleSystem_Count();                      // slots of the table
void ParticleSystem_Clear(int32_t index);
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_DestroyAll();
void ParticleSystem_DrawOrder(int32_t index, bool oldToNew);
void ParticleSystem_Position(int32_t index, float x, float y);
void ParticleSystem_AutomaticUpdate(int32_t index, bool on);
void ParticleSystem_AutomaticDraw(int32_t index, bool on);
void ParticleSystem_Depth(int32_t index, float depth);
int32_t ParticleSystem_GetLayer(int32_t index);
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
void ParticleSystem_RoomStart();
void ParticleSystem_RoomEnd();
void Particles_Clear(int32_t index);
int32_t Particles_Count(int32_t index);

// ---- Emitters ------------------------------------------------------------------
int32_t ParticleEmitter_Create(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
void ParticleEmitter_Region(int32_t system, int32_t emitter, int32_t shape, int32_t distribution, float xMin,
                            float xMax, float yMin, float yMax);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);

// ---- Simulation (particle_step.cpp) --------------------------------------------
void Particles_Create(int32_t system, int32_t type, int32_t count, float x, float y);
void Particles_CreateColour(int32_t system, int32_t type, int32_t colour, int32_t count, float x, float y);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t count);
void ParticleSystem_Update(int32_t system);
float Particle_RandomDistributed(int32_t distribution, float min, float max);

// ---- Drawing (particle_draw.cpp) -----------------------------------------------
void ParticleSystem_DrawIt(int32_t system);
void ParticleSystem_Draw(int32_t system);
float Particle_MaxDepth();
float Particle_NextDepth(float depth);
void Particle_DrawAtDepth(float depth);
// The texture id of a shape (0..13), -1 when none was made.
int32_t Particle_ShapeTexture(int32_t shape);

// ---- Built-in effects (particle_effects.cpp) -------------------------------------
void Effect_Create(bool below, int32_t kind, int32_t size, int32_t colour, float x, float y);
void Effect_Clear();
// The time scale g from the game speed and the measured rate.
double Effect_TimeScale(int32_t speed, double fps);
// The below and above systems (-1 until the first effect).
int32_t Effect_System(bool below);
// Forgets the effect types (their table was released).
void Effect_ForgetTypes();
