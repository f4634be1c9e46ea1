// The liquid particles of a room's physics world as scripts see them: the
// pending group definition that the group calls build up, the table of group
// slots scripts know by index, pixel and degree conversions, particle data
// written into buffers, and sprite drawing of the particles. The simulation
// itself is the particle system of physics/particles/.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/particles/particle_system.h"

class CPhysicsWorld;
class IBuffer;

class CPhysicsParticles {
 public:
  explicit CPhysicsParticles(CPhysicsWorld* world);

  int32_t CreateParticle(uint32_t flags, uint32_t colour, int32_t category, float x, float y, float vx, float vy,
                         float alpha);
  void DeleteParticle(int32_t index);
  void GroupBegin(uint32_t flags, uint32_t groupFlags, uint32_t colour, int32_t category, float x, float y,
                  float angle, float vx, float vy, float angularVelocity, float alpha, float strength);
  void GroupCircle(float radius);
  void GroupBox(float halfWidth, float halfHeight);
  void GroupPolygon();
  void GroupAddPoint(float x, float y);
  // The slot of the new group, -1 when the pending shape makes none.
  int32_t GroupEnd();
  void GroupJoin(int32_t to, int32_t from);
  void DeleteGroup(int32_t group);
  void DeleteInCircle(float x, float y, float radius);
  void DeleteInBox(float x, float y, float halfWidth, float halfHeight);
  void DeleteInPolygon(const std::vector<float>& xy);
  void SetFlags(int32_t index, uint32_t flags);
  void SetCategoryFlags(int32_t category, uint32_t flags);
  void SetGroupFlags(int32_t group, uint32_t flags);
  uint32_t GetGroupFlags(int32_t group) const;
  int32_t GroupCount(int32_t group) const;

  enum EGroupQuery : int32_t { kMass, kInertia, kCentreX, kCentreY, kVelX, kVelY, kAngularVel, kX, kY, kAngle };
  // 0 for an empty slot or one outside the table.
  double GroupQuery(int32_t group, EGroupQuery what) const;

  // Writes the fields data flags select for particles first .. end - 1 and
  // seeks the buffer back; nothing unless 0 <= first < count and first <= end <= count.
  void DataToBuffer(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) const;
  void GroupDataToBuffer(int32_t group, IBuffer* buffer, uint32_t dataFlags) const;

  int32_t Count() const { return m_system.Count(); }
  int32_t MaxCount() const { return m_system.m_maxCount; }
  void SetMaxCount(int32_t count);
  float Radius() const;
  void SetRadius(float radius);
  float Density() const { return m_system.m_density; }
  void SetDensity(float density);
  float Damping() const { return m_system.m_damping; }
  void SetDamping(float damping);
  float GravityScale() const { return m_system.m_gravityScale; }
  void SetGravityScale(float scale);

  // The particles a draw selects: flags 0 or sharing a bit with the mask,
  // and of the category unless it is 0.
  bool Selected(int32_t index, uint32_t typeMask, int32_t category) const;
  // One quad of the sprite frame per selected particle in its own colour.
  void Draw(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame) const;
  // Scaled, turned (from 0.001 radians) and in one colour and alpha.
  void DrawExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame, uint32_t colour, float xscale,
               float yscale, float radians, float alpha) const;

  // One particle step; the first step whose contacts, or whose pairs with
  // fixtures, reach their bound says so once on the console.
  void Step(float dt);

  CParticleSystem m_system;
  SParticleGroupDef m_pending;
  struct SPendingShape {
    SParticleShape::Kind kind = SParticleShape::kNone;
    float radius = 0;
    int32_t count = 0;
    b2Vec2 points[SParticleShape::kMaxPoints];
  } m_pendingShape;
  // Group serials by slot; 0 is an empty slot.
  std::vector<uint32_t> m_slots;

 private:
  // The live group of a slot, null for an empty slot, one outside the
  // table or one whose group emptied and was removed (the slot is cleared).
  CParticleGroup* Group(int32_t slot) const;

  CPhysicsWorld* m_pWorld;
  // Every slot below this one holds a live group (so a run of group
  // creations does not search the table from its start each time).
  int32_t m_filledBelow = 0;
  bool m_crowdedReported = false;         // said once: the contacts reached their bound
  bool m_amongFixturesReported = false;  // said once: the pairs with fixtures reached theirs
};

// The alpha byte of a 0..1 alpha: the low 8 bits of alpha x 255 truncated.
uint8_t PhysicsParticles_AlphaByte(float alpha);
