#include "world/collision_pass.h"

#include <algorithm>
#include <vector>

#include "drawing/sprite.h"
#include "world/collision_pair_index.h"
#include "world/collision_tracking.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"

int32_t Collision_PassNumber = 0;
int32_t Collision_PairIndexMinimum = 64;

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
  if (other == mover || other->TreeStateRead().collisionPass == Collision_PassNumber) return 1;
  if (!Collision_TypesMeet(mover, other)) return 1;
  if (g_candidates.size() == g_candidates.capacity())
    g_candidates.reserve(std::max<size_t>(g_candidates.capacity(), 32) * 2);
  g_candidates.push_back(SCandidate{mover, other});
  return 1;
}

// Whether the mask (else the sprite) of a precise instance animates.
bool AnimatedPreciseMask(const CGameInstance* instance) {
  if (!instance->m_precise) return false;
  const int32_t sprite = Instance_MaskSprite(instance);
  return Sprite_Exists(sprite) && Sprite_Get(sprite)->m_frameCount >= 2;
}

void MoveBack(CGameInstance* instance) {
  instance->SetPosition(instance->m_xprevious, instance->m_yprevious);
  instance->SetPathPosition(instance->m_pathPositionPrevious);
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
      CGameInstance* next = m->TreeStateRead().moved.next;
      if (m->m_marked || m->m_deactivated) {
        Collision_TakeOffMoved(m);
        m = next;
        continue;
      }
      int32_t hits = 0;
      CollisionTree_Query(tree, tree->Root(), Collision_InstanceRect(m), &hits, PairCallback, m);
      Collision_TakeOffMoved(m);
      if (AnimatedPreciseMask(m)) keep.push_back(m);
      m->TreeState().collisionPass = Collision_PassNumber;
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

namespace {

// Every pair of the two lists, the next node taken before each handling.
void WalkAllPairs(CGameObject* first, CGameObject* second, int64_t stamp) {
  for (auto* na = first->m_Instances.head; na;) {
    auto* nextA = na->next;
    CGameInstance* a = na->item;
    if (Instance_Eligible(a, stamp)) {
      for (auto* nb = second->m_Instances.head; nb;) {
        auto* nextB = nb->next;
        CGameInstance* b = nb->item;
        if (Instance_Eligible(b, stamp) && Collision_Instance(a, b, true)) HandleOverlap(a, b);
        nb = nextB;
      }
    }
    na = nextA;
  }
}

CCollisionPairIndex g_pairIndex;
std::vector<int32_t> g_met;

// a's turn through the index: the same tests with the same outcomes as the
// walk over the whole second list, minus those of boxes that cannot overlap
// (which change nothing). a's box is brought up to date when the walk's next
// test would do it; after any event that moved an instance of the list, or a,
// the rest of the turn is looked up again.
void MeetIndexed(CCollisionPairIndex& index, CGameInstance* a, int64_t stamp) {
  for (int32_t after = -1;;) {
    if (a->m_marked || index.NextEligible(after, a, stamp) < 0) return;
    if (a->m_bboxDirty) Compute_BoundingBox(a, true);
    const SInstanceBox box = a->m_bbox;
    index.Query(box, after, g_met);
    bool again = false;
    for (size_t k = 0; k < g_met.size() && !again; ++k) {
      const int32_t p = g_met[k];
      CGameInstance* b = index.At(p);
      if (!b || !Instance_Eligible(b, stamp) || !Collision_Instance(a, b, true)) continue;
      const uint64_t changes = index.Changes();
      HandleOverlap(a, b);
      const SInstanceBox& now = a->m_bbox;
      again = index.Changes() != changes || a->m_marked || a->m_bboxDirty || now.left != box.left ||
              now.top != box.top || now.right != box.right || now.bottom != box.bottom;
      after = p;
    }
    if (!again) return;
    // g_met is filled again: copy nothing out of it past here.
  }
}

// The entry's pairs through an index of the second list, built at the first
// live instance of the first (before any event of the entry: instances
// listed later are new, and new instances take no part).
void WalkIndexed(CGameObject* first, CGameObject* second, int64_t stamp) {
  auto& list = first->m_Instances;
  bool built = false;
  // However the walk ends, nothing tells the index any more.
  struct SDone {
    ~SDone() {
      Collision_RunningPairIndex = nullptr;
      g_pairIndex.Reset();
    }
  } done;
  for (auto* na = list.head; na;) {
    auto* nextA = na->next;
    CGameInstance* a = na->item;
    CGameInstance* nextItem = nextA ? nextA->item : nullptr;
    const uint64_t removals = list.removals;
    if (Instance_Eligible(a, stamp)) {
      if (!built) {
        g_pairIndex.Build(second->m_Instances);
        Collision_RunningPairIndex = &g_pairIndex;
        built = true;
      }
      MeetIndexed(g_pairIndex, a, stamp);
    }
    // An instance that left its list at once: go on where the links still lead.
    if (list.removals != removals && nextA && !list.Holds(nextA, nextItem))
      nextA = list.Holds(na, a) ? na->next : nullptr;
    na = nextA;
  }
}

}  // namespace

void Collision_PairListPass() {
  // The pairs as they were when the pass began, whatever its events change
  // (a deleted type's pairs then meet no instance).
  struct SHold {
    SHold() { Object_HoldCollisionPairs(); }
    ~SHold() { Object_ReleaseCollisionPairs(); }
  } hold;
  for (int32_t k = 0;; ++k) {
    int32_t count = 0;
    const SCollisionPair* pairs = Object_HeldCollisionPairs(count);
    if (k >= count) break;
    const SCollisionPair pair = pairs[k];
    if (!pair.enabled) continue;
    CGameObject* first = Object_Get(pair.first);
    CGameObject* second = Object_Get(pair.second);
    if (!first || !second || first->m_Instances.count == 0) continue;
    const int64_t stamp = Instance_TakePassStamp();
    // Few of the first type, or few of the second: the walk costs no more
    // than building the index.
    if (first->m_Instances.count >= 4 && second->m_Instances.count >= Collision_PairIndexMinimum)
      WalkIndexed(first, second, stamp);
    else
      WalkAllPairs(first, second, stamp);
  }
}

void Collision_Pass() {
  if (Collision_TreeMode())
    Collision_TreePass();
  else
    Collision_PairListPass();
}

void HandleCollision() { Collision_Pass(); }
