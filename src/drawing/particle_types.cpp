// Particle types: the table in which a new type takes the first empty slot,
// their settings, and the hooks the particle engine is given.
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "drawing/particles.h"

namespace {
// Owns the particle types through raw pointers, with the position in g_types as the handle and
// null for a free slot. Particles store that index and look the type up on every step, so a
// changed setting reaches particles already alive, except for values drawn at birth such as life.
// The setters only store values and ignore an unknown index. The single set of room hooks that the
// system code and the layer arguments consult is also kept here.
std::vector<SParticleType*> g_types;
SParticleRoomHooks g_roomHooks;

// The values of a new or cleared type; the last three colour parameters and
// the additive flag keep theirs.
void ResetType(SParticleType& t) {
  t.sprite = -1;
  t.spriteAnimate = 1;
  t.spriteStretch = 0;
  t.spriteRandom = 0;
  t.shape = 0;
  t.sizeMin = t.sizeMax = 1;
  t.sizeIncr = t.sizeWiggle = 0;
  t.xScale = t.yScale = 1;
  // Life is counted in steps. Equal bounds make the birth code take the value without drawing a
  // random number.
  t.lifeMin = t.lifeMax = 100;
  // The numbers of 0 are what turn spawning off; 0 as a type is a valid index.
  t.deathType = t.deathNumber = t.stepType = t.stepNumber = 0;
  t.speedMin = t.speedMax = t.speedIncr = t.speedWiggle = 0;
  t.dirMin = t.dirMax = t.dirIncr = t.dirWiggle = 0;
  t.gravity = 0;
  // Points toward growing y, since the sine of 270 degrees is -1 and the step code negates it. It
  // has no effect while gravity is 0.
  t.gravityDir = 270;
  t.angMin = t.angMax = t.angIncr = t.angWiggle = 0;
  t.angRelative = 0;
  t.colourMode = 0;
  t.colourParam[0] = t.colourParam[1] = t.colourParam[2] = 0xFFFFFF;
  t.alphaStart = t.alphaMiddle = t.alphaEnd = 1;
}

void SetColours(int32_t index, int32_t mode, std::initializer_list<int32_t> values) {
  SParticleType* t = ParticleType_Get(index);
  if (!t) return;
  t->colourMode = mode;
  int32_t i = 0;
  // Parameters past the given values keep their old contents, which the mode must not read. The
  // longest list passed is the six of the RGB and HSV ranges.
  for (int32_t v : values) t->colourParam[i++] = v;
}
}  // namespace

void Particle_SetRoomHooks(const SParticleRoomHooks& hooks) { g_roomHooks = hooks; }
const SParticleRoomHooks& Particle_RoomHooks() { return g_roomHooks; }

int32_t ParticleType_Create() {
  size_t slot = 0;
  while (slot < g_types.size() && g_types[slot]) ++slot;
  if (slot == g_types.size()) g_types.push_back(nullptr);
  // The braces give a starting value to the fields that ResetType leaves untouched.
  auto* t = new SParticleType{};
  ResetType(*t);
  g_types[slot] = t;
  return int32_t(slot);
}

SParticleType* ParticleType_Get(int32_t index) {
  // The pointer holds until that type is destroyed; growth of the table moves only the pointers,
  // not the types.
  return index >= 0 && size_t(index) < g_types.size() ? g_types[size_t(index)] : nullptr;
}
bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }
int32_t ParticleType_Count() { return int32_t(g_types.size()); }

void ParticleType_Clear(int32_t index) {
  if (SParticleType* t = ParticleType_Get(index)) ResetType(*t);
}

void ParticleType_Destroy(int32_t index) {
  SParticleType* t = ParticleType_Get(index);
  if (!t) return;
  delete t;
  // Living particles of this type are not removed. They go on aging to their end but no longer
  // move or change colour, unless a new type takes the slot and governs them.
  g_types[size_t(index)] = nullptr;
}

void ParticleType_FreeAll() {
  for (SParticleType* t : g_types) delete t;
  g_types.clear();
  g_types.shrink_to_fit();
  // Indexes given out earlier now name nothing and numbering starts from 0 again, so the effects
  // code has to be told.
  Effect_ForgetTypes();
}

void ParticleType_Shape(int32_t index, int32_t shape) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->shape = shape;
    // Choosing a shape drops the sprite, whereas choosing a sprite leaves the shape stored.
    t->sprite = -1;
  }
}

void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->sprite = sprite;
    t->spriteAnimate = animate;
    t->spriteStretch = stretch;
    t->spriteRandom = random;
  }
}

void ParticleType_Size(int32_t index, float min, float max, float incr, float wiggle) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncr = incr;
    t->sizeWiggle = wiggle;
  }
}

void ParticleType_Scale(int32_t index, float xScale, float yScale) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->xScale = xScale;
    t->yScale = yScale;
  }
}

// A maximum that is not above the minimum gives each particle the minimum.
void ParticleType_Life(int32_t index, int32_t min, int32_t max) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->lifeMin = min;
    t->lifeMax = max;
  }
}

void ParticleType_Speed(int32_t index, float min, float max, float incr, float wiggle) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncr = incr;
    t->speedWiggle = wiggle;
  }
}

void ParticleType_Direction(int32_t index, float min, float max, float incr, float wiggle) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->dirMin = min;
    t->dirMax = max;
    t->dirIncr = incr;
    t->dirWiggle = wiggle;
  }
}

void ParticleType_Gravity(int32_t index, float amount, float direction) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->gravity = amount;
    t->gravityDir = direction;
  }
}

void ParticleType_Orientation(int32_t index, bool relative, float min, float max, float incr, float wiggle) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->angMin = min;
    t->angMax = max;
    t->angIncr = incr;
    t->angWiggle = wiggle;
    t->angRelative = relative;
  }
}

// A type set to spawn itself here gets a runtime error during the update and no particles;
// ParticleType_Death has no such limit.
void ParticleType_Step(int32_t index, int32_t number, int32_t type) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->stepNumber = number;
    t->stepType = type;
  }
}

void ParticleType_Death(int32_t index, int32_t number, int32_t type) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->deathNumber = number;
    t->deathType = type;
  }
}

// Modes 0, 1 and 2 are one fixed colour, a blend over life and a blend through a middle colour.
// With three colours and a life of 100, age 25 is halfway from the first to the second and age 75
// halfway from the second to the third.
void ParticleType_Colour1(int32_t index, int32_t c1) { SetColours(index, 0, {c1}); }
void ParticleType_Colour2(int32_t index, int32_t c1, int32_t c2) { SetColours(index, 1, {c1, c2}); }
void ParticleType_Colour3(int32_t index, int32_t c1, int32_t c2, int32_t c3) { SetColours(index, 2, {c1, c2, c3}); }
// Mode 5 picks one random blend of the two colours at birth, and the particle keeps it.
void ParticleType_ColourMix(int32_t index, int32_t c1, int32_t c2) { SetColours(index, 5, {c1, c2}); }
void ParticleType_ColourRGB(int32_t index, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                            int32_t bMax) {
  SetColours(index, 3, {rMin, rMax, gMin, gMax, bMin, bMax});
}
void ParticleType_ColourHSV(int32_t index, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                            int32_t vMax) {
  SetColours(index, 4, {hMin, hMax, sMin, sMax, vMin, vMax});
}

void ParticleType_Alpha1(int32_t index, float a) { ParticleType_Alpha3(index, a, a, a); }
// The midpoint makes the two halves of the fade one straight line: 1 and 0 give 1, 0.5, 0.
void ParticleType_Alpha2(int32_t index, float a1, float a2) { ParticleType_Alpha3(index, a1, (a1 + a2) * 0.5f, a2); }
void ParticleType_Alpha3(int32_t index, float a1, float a2, float a3) {
  if (SParticleType* t = ParticleType_Get(index)) {
    t->alphaStart = a1;
    t->alphaMiddle = a2;
    t->alphaEnd = a3;
  }
}

void ParticleType_Blend(int32_t index, bool additive) {
  if (SParticleType* t = ParticleType_Get(index)) t->additive = additive;
}
