/*
 * Carries out the shared work behind the drag-and-drop actions: particle slots, keypad motion,
 * instance creation, score, lives and health, and display values. Event_ArgumentRelative decides
 * in one place whether a value replaces or adds to the current one, and most changes to position,
 * speed and counters pass through that rule. The particle ids are module state filled on demand,
 * with a value below 0 meaning empty. Slots must be validated before the type helper indexes them.
 */
#include "world/actions.h"

#include <cstring>
#include <string>

#include "drawing/particles.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/random.h"
#include "foundation/run_globals.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/object_types.h"
#include "world/room.h"

int32_t Action_ParticleSystem = -1;
int32_t Action_ParticleTypes[ACTION_PARTICLE_SLOTS] = {};
int32_t Action_ParticleEmitters[ACTION_PARTICLE_SLOTS] = {};

// Forgets the ids without destroying what they name. Slots become 0, which does not count as
// empty; F_ACTION_PartSystCreate is what writes -1 into them.
void Action_ResetState() {
  Action_ParticleSystem = -1;
  for (int32_t i = 0; i < ACTION_PARTICLE_SLOTS; ++i) Action_ParticleTypes[i] = Action_ParticleEmitters[i] = 0;
}

bool Action_ParticleSlotValid(int32_t slot) {
  if (slot >= 0 && slot < ACTION_PARTICLE_SLOTS) return true;
  // The text spells out the range, so it must change along with ACTION_PARTICLE_SLOTS.
  Error_ShowRuntime("Particle action slot out of range (0 to 15).", false);
  return false;
}

int32_t Action_EnsureParticleSystem() {
  if (Action_ParticleSystem < 0) Action_ParticleSystem = ParticleSystem_Create(-1, true);
  return Action_ParticleSystem;
}

int32_t Action_EnsureParticleType(int32_t slot) {
  if (Action_ParticleTypes[slot] < 0) Action_ParticleTypes[slot] = ParticleType_Create();
  return Action_ParticleTypes[slot];
}

float Action_Relative(float base, float value) { return Event_ArgumentRelative ? base + value : value; }
float Action_RelativeX(const CGameInstance* self, const SValue* args, int i) {
  return Action_Relative(self ? self->m_x : 0.0f, Arg_GetFloat(args, i));
}
float Action_RelativeY(const CGameInstance* self, const SValue* args, int i) {
  return Action_Relative(self ? self->m_y : 0.0f, Arg_GetFloat(args, i));
}
// The double form keeps precision for health. Pass two floats or two doubles, since a mixed pair
// is ambiguous.
double Action_Relative(double base, double value) { return Event_ArgumentRelative ? base + value : value; }

bool Action_MoveDirections(CGameInstance* instance, const char* directions, float speed) {
  if (!directions || std::strlen(directions) != 9) {
    Error_ShowRuntime("Wrong argument to action_move().", false);
    return false;
  }
  // Without a "1" the draw below would never end, so this test must stay ahead of it.
  if (!instance || !std::strchr(directions, '1')) return true;
  instance->SetSpeed(Action_Relative(instance->m_speed, speed));
  // Redrawing until a marked key comes up gives each marked key the same chance: "100000001"
  // yields 225 or 45 equally often.
  int32_t k = Random_Int(9);
  while (directions[k] != '1') k = Random_Int(9);
  // Keypad layout: the bottom row first, the middle key stops.
  static constexpr float kDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
  if (k == 4) {
    instance->SetDirection(0);
    instance->SetSpeed(0);
    return true;
  }
  instance->SetDirection(kDirections[k]);
  return true;
}

namespace {

// Without self, x and y are absolute even when the relative flag is set.
CGameInstance* Create(CGameInstance* self, int32_t object, float x, float y, const float* motion) {
  CGameRoom* room = Room_Running();
  if (!room) return nullptr;
  if (self) x = Action_Relative(self->m_x, x), y = Action_Relative(self->m_y, y);
  CGameInstance* instance = room->CreateInstance(object, x, y);
  if (!instance) return nullptr;
  // Motion is set before the events, so the create code can read or override it.
  if (motion) {
    instance->SetSpeed(motion[0]);
    instance->SetDirection(motion[1]);
  }
  Instance_PerformEvent(instance, instance, EVENT_PRECREATE, 0);
  Instance_PerformEvent(instance, instance, EVENT_CREATE, 0);
  // Set only after both events have run.
  instance->m_created = 1;
  return instance;
}

}  // namespace

CGameInstance* Action_CreateObject(CGameInstance* self, int32_t object, float x, float y) {
  if (!Command_CreatableObject(object)) return nullptr;
  return Create(self, object, x, y, nullptr);
}

CGameInstance* Action_CreateObjectMotion(CGameInstance* self, int32_t object, float x, float y, float speed,
                                         float direction) {
  if (!Command_CreatableObject(object)) return nullptr;
  const float motion[2] = {speed, direction};
  return Create(self, object, x, y, motion);
}

CGameInstance* Action_CreateObjectRandom(CGameInstance* self, const int32_t objects[4], float x, float y) {
  bool any = false;
  // Makes sure the redraw below can end. Duplicates raise the odds: with 5, 5, 7 and a missing
  // object, 5 is picked two times in three.
  for (int32_t i = 0; i < 4; ++i) any = any || Object_Exists(objects[i]);
  if (!any) return nullptr;
  int32_t k = Random_Int(4);
  while (!Object_Exists(objects[k])) k = Random_Int(4);
  return Create(self, objects[k], x, y, nullptr);
}

void Action_SetScore(int32_t value) {
  // The sum is taken in 64 bits to avoid signed overflow, then narrowed back.
  Run_GameScore = Event_ArgumentRelative ? int32_t(int64_t(Run_GameScore) + value) : value;
}

void Action_SetLives(int32_t value) {
  const int32_t before = Run_GameLives;
  Run_GameLives = Event_ArgumentRelative ? int32_t(int64_t(Run_GameLives) + value) : value;
  // Only the crossing fires: 3 to 0 does, 0 to -1 does not. Handlers already see the new value.
  if (before > 0 && Run_GameLives < 1) PerformEventAll(EVENT_OTHER, 6);
}

void Action_SetHealth(double value) {
  const double before = Run_GameHealth;
  Run_GameHealth = Action_Relative(Run_GameHealth, value);
  // Health is fractional, so 0.5 still counts as alive, whereas lives are tested in whole numbers.
  if (before > 0 && Run_GameHealth <= 0) PerformEventAll(EVENT_OTHER, 9);
}

namespace {
// The sixteen basic colours (0xBBGGRR): black, grey, silver, white, maroon,
// green, olive, navy, purple, teal, red, lime, yellow, blue, fuchsia, aqua.
constexpr uint32_t kBasicColours[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                        0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
                                        0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
}  // namespace

uint32_t Action_HealthBackColour(int32_t back) {
  // Index 0 is no colour of its own (black); 1..16 the basic colours.
  if (back < 1 || back > 16) return 0;
  return kBasicColours[back - 1];
}

void Action_HealthBarColours(int32_t bar, uint32_t colours[3]) {
  colours[0] = colours[1] = colours[2] = 0;
  if (bar == 0) {
    colours[0] = 0x0000FF, colours[1] = 0x00FFFF, colours[2] = 0x00FF00;
  } else if (bar == 1) {
    colours[0] = 0x000000, colours[1] = 0x808080, colours[2] = 0xFFFFFF;
  } else if (bar >= 2 && bar <= 17) {
    // Offset by two because 0 and 1 are gradients: bar 12 reads entry 10, red, which is background
    // index 11.
    colours[0] = colours[1] = colours[2] = kBasicColours[bar - 2];
  }
}

void Action_HighscoreBox(int32_t roomWidth, int32_t roomHeight, float box[4]) {
  // An odd size rounds down: width 641 gives 320, so the box spans 220 to 420.
  const int32_t w = roomWidth / 2, h = roomHeight / 2;
  box[0] = float(w - 100), box[1] = float(h - 100), box[2] = float(w + 100), box[3] = float(h + 100);
}

bool Action_Compare(double value, double against, int32_t operation) {
  if (operation == 1) return value < against;
  if (operation == 2) return value > against;
  // Equality is exact, so 0.1 + 0.2 does not equal 0.3 here.
  return value == against;
}
