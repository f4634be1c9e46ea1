#include "world/collision_pass.h"

#include <algorithm>
#include <vector>

#include "drawing/sprite.h"
#include "world/collision_tracking.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"

int32_t Collision_PassNumber = 0;

namespace {

struct SCandidate {
  CGameInstance* mover;
  CGameInstance* other;
};
// Reused from pass to pass.
std::vector<SCandidate> g_candidates;

bool MeetsType(const CGameInstance* self, const CGameInstance* other) {
  if (!self->m_pObject) return false;
  return Object_FindEvent(self->m_objectIndex, EVENT_COLLISION, other->m_objectIndex, nullptr) != nullptr;
}

int PairCallback(void* data, void* context) {
  auto* other = static_cast<CGameInstance*>(data);
  auto* mover = static_cast<CGameInstance*>(context);
  if (other == mover || other->m_collisionPass == Collision_PassNumber) return 1;
  if (!Collision_TypesMeet(mover, other)) return 1;
  if (g_candidates.size() == g_candidates.capacity())
    g_candidates.reserve(std::max<size_t>(g_candidates.capacity(), 32) * 2);
  g_candidates.push_back(SCandidate{mover, other});
  return 1;
}

// Whether the mask (else the sprite) of a precise instance animates.
bool AnimatedPreciseMask(const CGameInstance* instance) {
  if (!instance->m_precise) return false;
  const int32_t sprite = instance->m_maskIndex >= 0 ? instance->m_maskIndex : instance->m_spriteIndex;
  return Sprite_Exists(sprite) && Sprite_Get(sprite)->m_frameCount >= 2;
}

void MoveBack(CGameInstance* instance) {
  instance->SetPosition(instance->m_xprevious, instance->m_yprevious);
  instance->SetPathPosition(instance->m_pathPositionPrevious);
}

bool Eligible(const CGameInstance* instance, int64_t stamp) {
  return Instance_Eligible(instance, stamp);
}

void HandleOverlap(CGameInstance* a, CGameInstance* b) {
  if (a->m_solid || b->m_solid) {
    MoveBack(a);
    MoveBack(b);
  }
  Instance_PerformEvent(a, b, EVENT_COLLISION, b->m_objectIndex);
  Instance_PerformEvent(b, a, EVENT_COLLISION, a->m_objectIndex);
  if (a->m_solid || b->m_solid) {
    a->StepPath();
    b->StepPath();
    a->SetPosition(a->m_x + a->m_hspeed, a->m_y + a->m_vspeed);
    b->SetPosition(b->m_x + b->m_hspeed, b->m_y + b->m_vspeed);
    if (Collision_Instance(a, b, true)) {
      MoveBack(a);
      MoveBack(b);
    }
  }
}

}  // namespace

bool Collision_TypesMeet(const CGameInstance* a, const CGameInstance* b) { return MeetsType(a, b) || MeetsType(b, a); }

void Collision_HandlePair(CGameInstance* a, CGameInstance* b, bool treeMode) {
  if (!Collision_Instance(a, b, true)) return;
  if (treeMode) {
    if (a->m_deactivated || b->m_deactivated) return;
    Collision_PutOnMoved(b);
  }
  HandleOverlap(a, b);
}

void Collision_TreePass() {
  g_candidates.clear();
  std::vector<CGameInstance*> keep;
  if (CCollisionTree* tree = Collision_QueryTree()) {
    SCollisionWalkGuard guard;
    for (CGameInstance* m = Collision_MovedHead(); m;) {
      CGameInstance* next = m->m_movedLink.next;
      if (m->m_marked || m->m_deactivated) {
        Collision_TakeOffMoved(m);
        m = next;
        continue;
      }
      int32_t hits = 0;
      CollisionTree_Query(tree, tree->Root(), Collision_InstanceRect(m), &hits, PairCallback, m);
      Collision_TakeOffMoved(m);
      if (AnimatedPreciseMask(m)) keep.push_back(m);
      m->m_collisionPass = Collision_PassNumber;
      m = next;
    }
  }
  ++Collision_PassNumber;
  while (CGameInstance* m = Collision_MovedHead()) Collision_TakeOffMoved(m);
  for (CGameInstance* m : keep) Collision_PutOnMoved(m);
  for (size_t k = 0; k < g_candidates.size(); ++k) {
    const SCandidate pair = g_candidates[k];
    Collision_HandlePair(pair.mover, pair.other, true);
  }
}

void Collision_PairListPass() {
  for (int32_t k = 0; k < Object_CollisionPairCount; ++k) {
    const SCollisionPair pair = Object_CollisionPairs[k];
    if (!pair.enabled) continue;
    CGameObject* first = Object_Get(pair.first);
    CGameObject* second = Object_Get(pair.second);
    if (!first || !second || first->m_Instances.count == 0) continue;
    const int64_t stamp = Event_Pass_Counter++;
    for (auto* na = first->m_Instances.head; na;) {
      auto* nextA = na->next;
      CGameInstance* a = na->item;
      if (Eligible(a, stamp)) {
        for (auto* nb = second->m_Instances.head; nb;) {
          auto* nextB = nb->next;
          CGameInstance* b = nb->item;
          if (Eligible(b, stamp) && Collision_Instance(a, b, true)) HandleOverlap(a, b);
          nb = nextB;
        }
      }
      na = nextA;
    }
  }
}

void Collision_Pass() {
  if (Collision_TreeMode())
    Collision_TreePass();
  else
    Collision_PairListPass();
}

void HandleCollision() { Collision_Pass(); }
