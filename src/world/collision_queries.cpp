/*
 * Answers which live instance a point, a shape or a moved caller touches, and counts or ranks the
 * instances of a target. A query that can use the tree asks UseTree first: on the tree path it
 * fills an STreeQuery, walks the tree with a Visit callback and reads the result out of that
 * struct; otherwise FirstOf runs over the room's or the object type's list. Place queries set the
 * caller to the tested spot, test, and set it back. Collision_QueryTree has to run before a walk,
 * as it builds and flushes the tree, and the walk runs under an SCollisionWalkGuard.
 */
#include "world/collision_queries.h"

#include <cmath>

#include "foundation/run_globals.h"
#include "world/collision_tracking.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {

constexpr int32_t kAll = -3;
constexpr int32_t kLastObjectIndex = 99999;

// The first live candidate of the target (not the caller with notMe) for which
// test holds, in list order.
template <typename Test>
CGameInstance* FirstOf(int32_t target, CGameInstance* caller, bool notMe, Test&& test) {
  // The live and not-me checks stand before test, so a test with side effects, such as the ranking
  // in NearestOrFurthest, sees only accepted candidates.
  auto accept = [&](CGameInstance* i) { return Instance_Live(i) && !(notMe && i == caller) && test(i); };
  if (target == kAll) {
    if (!Run_Room) return nullptr;
    for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext)
      if (accept(i)) return i;
    return nullptr;
  }
  if (target > kLastObjectIndex) {
    if (notMe && caller && caller->m_id == target) return nullptr;
    CGameInstance* i = Instance_Find(target);
    return i && accept(i) ? i : nullptr;
  }
  // A negative target other than kAll ends up here, finds no object type and gives null.
  CGameObject* object = target >= 0 ? Object_Get(target) : nullptr;
  if (!object) return nullptr;
  for (auto* n = object->m_InstancesRecursive.head; n; n = n->next)
    if (accept(n->item)) return n->item;
  return nullptr;
}

// Whether the tree answers a rectangle, line or place query of the target.
bool UseTree(int32_t target) {
  CGameObject* object = nullptr;
  // An object type that does not exist also gives false; the caller then falls back to the list
  // search, which finds nothing for it.
  return Command_TreeQueryMode(target, &object) == QUERY_MODE_TREE;
}

// The state of one tree query.
struct STreeQuery {
  CGameInstance* caller;
  int32_t target;
  bool precise, notMe;
  // Read by the rectangle and line callbacks. Place queries leave them at zero and hand the walk
  // the caller's own box instead.
  float x1, y1, x2, y2;
  CGameInstance* found = nullptr;
  bool free = true;
  bool solidOnly = false;
};

// The leaf filter every tree callback shares.
CGameInstance* QueryCandidate(void* data, const STreeQuery& q) {
  auto* i = static_cast<CGameInstance*>(data);
  if (!i || !Instance_Live(i)) return nullptr;
  // A leaf may hold an instance of another object type, so the target is checked here. kAll has to
  // skip the check because -3 is compared like an object index.
  if (q.target != kAll && !Collision_MatchesTarget(i, q.target)) return nullptr;
  return i;
}

// Returns 1 to go on and 0 to end the walk, as CollisionTree_Query expects. The box in the tree
// only preselects: the instance's own test decides, with the untruncated corners.
int RectangleVisit(void* data, void* context) {
  auto& q = *static_cast<STreeQuery*>(context);
  CGameInstance* i = QueryCandidate(data, q);
  if (!i || (q.notMe && i == q.caller) || !i->CollisionRectangle(q.precise, q.x1, q.y1, q.x2, q.y2)) return 1;
  q.found = i;
  return 0;
}

int LineVisit(void* data, void* context) {
  auto& q = *static_cast<STreeQuery*>(context);
  CGameInstance* i = QueryCandidate(data, q);
  if (!i || (q.notMe && i == q.caller) || !i->CollisionLine(q.precise, q.x1, q.y1, q.x2, q.y2)) return 1;
  q.found = i;
  return 0;
}

// The caller's own entry is dropped by pointer before any test, whatever notMe says.
int PlaceVisit(void* data, void* context) {
  auto& q = *static_cast<STreeQuery*>(context);
  if (data == q.caller) return 1;
  CGameInstance* i = QueryCandidate(data, q);
  if (!i || !Collision_Instance(q.caller, i, true)) return 1;
  q.found = i;
  return 0;
}

// Ends the walk at the first instance that blocks the place. It reads only caller and solidOnly
// from the query, and it answers through free, not found.
int FreeVisit(void* data, void* context) {
  auto& q = *static_cast<STreeQuery*>(context);
  if (Collision_IsSuspended()) return 1;
  auto* i = static_cast<CGameInstance*>(data);
  if (!i || !Instance_Live(i) || i->m_id == q.caller->m_id || (q.solidOnly && !i->m_solid)) return 1;
  if (!Collision_Instance(q.caller, i, true)) return 1;
  q.free = false;
  return 0;
}

// Truncation goes toward zero and the corners are then ordered: (10, 5) to (2.5, 8) becomes 2, 5,
// 10, 8, and -3.7 becomes -3.
SCollisionRect TruncatedRect(float x1, float y1, float x2, float y2) {
  const int32_t ax = int32_t(std::trunc(x1)), bx = int32_t(std::trunc(x2));
  const int32_t ay = int32_t(std::trunc(y1)), by = int32_t(std::trunc(y2));
  return SCollisionRect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

CGameInstance* PlaceWalk(CGameInstance* caller, int32_t target, float x, float y) {
  const float ox = caller->m_x, oy = caller->m_y;
  // The pair test reads the caller where it stands, so the old position comes back only after the
  // whole walk.
  caller->SetPosition(x, y);
  CGameInstance* found =
      FirstOf(target, caller, false, [&](CGameInstance* i) { return Collision_Instance(caller, i, true); });
  caller->SetPosition(ox, oy);
  return found;
}

// Place empty / free through the tree.
bool TreeFree(CCollisionTree* tree, CGameInstance* caller, float x, float y, bool solidOnly) {
  const float ox = caller->m_x, oy = caller->m_y;
  caller->SetPosition(x, y);
  // The walk below takes its rectangle from the caller's box, so a box left stale by the move must
  // be recomputed first.
  if (caller->m_bboxDirty) Compute_BoundingBox(caller, true);
  STreeQuery q{caller, kAll, true, false, 0, 0, 0, 0};
  q.solidOnly = solidOnly;
  {
    // While the guard lives, a box recomputed by a pair test puts its instance on the dirty list
    // instead of moving entries between the nodes being walked.
    SCollisionWalkGuard guard;
    CollisionTree_Query(tree, tree->Root(), Collision_InstanceRect(caller), nullptr, FreeVisit, &q);
  }
  caller->SetPosition(ox, oy);
  return q.free;
}

bool ListFree(CGameInstance* caller, float x, float y, bool solidOnly) {
  const float ox = caller->m_x, oy = caller->m_y;
  caller->SetPosition(x, y);
  // Without a running room nothing can block, so the place counts as free.
  bool free = true;
  if (Run_Room) {
    for (CGameInstance* i = Run_Room->m_pFirstActive; i && free; i = i->m_pNext) {
      if (!Instance_Live(i) || (solidOnly && !i->m_solid)) continue;
      if (Collision_Instance(caller, i, true)) free = false;
    }
  }
  caller->SetPosition(ox, oy);
  return free;
}

template <typename Better>
CGameInstance* NearestOrFurthest(int32_t target, float px, float py, float start, Better&& better) {
  if (target > kLastObjectIndex) return nullptr;
  float best = start;
  CGameInstance* chosen = nullptr;
  // FirstOf serves as a plain loop here: the callback notes the best so far and returns false, so
  // the search runs through every candidate. better has to be strict, or a later instance at an
  // equal distance would replace the first.
  FirstOf(target, nullptr, false, [&](CGameInstance* i) {
    const float dx = i->m_x - px, dy = i->m_y - py;
    // The squared distance keeps the order without a root: offsets of 3 and 4 give 25.
    const float d = dy * dy + dx * dx;
    if (better(d, best)) {
      best = d;
      chosen = i;
    }
    return false;
  });
  return chosen;
}

}  // namespace

bool Collision_IsSuspended() { return false; }

bool Collision_MatchesTarget(const CGameInstance* instance, int32_t target) {
  if (target > kLastObjectIndex) return instance->m_id == target;
  if (instance->m_objectIndex == target) return true;
  return instance->m_pObject && instance->m_pObject->IsDescendantOf(target);
}

int32_t Command_TreeQueryMode(int32_t target, CGameObject** object) {
  if (object) *object = nullptr;
  if (!Collision_TreeMode() || target > kLastObjectIndex) return QUERY_MODE_SCAN;
  if (target == kAll) return QUERY_MODE_TREE;
  CGameObject* o = target >= 0 ? Object_Get(target) : nullptr;
  if (!o) return QUERY_MODE_NO_OBJECT;
  if (object) *object = o;
  // The root's level stands for the cost of a walk. With a root at level 3, an object type with
  // two instances is scanned and one with three goes through the tree. Before a tree exists the
  // level is 0, so an existing type takes the tree path and Collision_QueryTree builds the tree.
  const int32_t level = Collision_Tree ? Collision_Tree->Root()->level : 0;
  return o->m_InstancesRecursive.count < level ? QUERY_MODE_SCAN : QUERY_MODE_TREE;
}

CGameInstance* Command_CollisionPoint(CGameInstance* caller, int32_t target, bool precise, bool notMe, float x,
                                      float y) {
  return FirstOf(target, caller, notMe, [&](CGameInstance* i) { return i->CollisionPoint(precise, x, y); });
}

CGameInstance* Command_CollisionRectangle(CGameInstance* caller, int32_t target, bool precise, bool notMe, float x1,
                                          float y1, float x2, float y2) {
  // When several instances match, the two paths may answer differently: the tree gives the first
  // in walk order, the list the first in list order.
  if (UseTree(target)) {
    CCollisionTree* tree = Collision_QueryTree();
    STreeQuery q{caller, target, precise, notMe, x1, y1, x2, y2};
    SCollisionWalkGuard guard;
    CollisionTree_Query(tree, tree->Root(), TruncatedRect(x1, y1, x2, y2), nullptr, RectangleVisit, &q);
    return q.found;
  }
  return FirstOf(target, caller, notMe,
                 [&](CGameInstance* i) { return i->CollisionRectangle(precise, x1, y1, x2, y2); });
}

CGameInstance* Command_CollisionEllipse(CGameInstance* caller, int32_t target, bool precise, bool notMe, float x1,
                                        float y1, float x2, float y2) {
  return FirstOf(target, caller, notMe, [&](CGameInstance* i) { return i->CollisionEllipse(precise, x1, y1, x2, y2); });
}

CGameInstance* Command_CollisionLine(CGameInstance* caller, int32_t target, bool precise, bool notMe, float x1,
                                     float y1, float x2, float y2) {
  if (UseTree(target)) {
    CCollisionTree* tree = Collision_QueryTree();
    STreeQuery q{caller, target, precise, notMe, x1, y1, x2, y2};
    SCollisionWalkGuard guard;
    CollisionTree_QueryLine(tree, tree->Root(), x1, y1, x2, y2, nullptr, LineVisit, &q);
    return q.found;
  }
  return FirstOf(target, caller, notMe, [&](CGameInstance* i) { return i->CollisionLine(precise, x1, y1, x2, y2); });
}

CGameInstance* Command_InstancePosition(int32_t target, float x, float y) {
  return Command_CollisionPoint(nullptr, target, true, false, x, y);
}

bool Command_PositionMeeting(int32_t target, float x, float y) {
  return Command_InstancePosition(target, x, y) != nullptr;
}

CGameInstance* Command_InstancePlace(CGameInstance* caller, int32_t target, float x, float y) {
  if (!caller) return nullptr;
  if (!UseTree(target)) return PlaceWalk(caller, target, x, y);
  CCollisionTree* tree = Collision_QueryTree();
  const float ox = caller->m_x, oy = caller->m_y;
  caller->SetPosition(x, y);
  if (caller->m_bboxDirty) Compute_BoundingBox(caller, false);
  // PlaceVisit reads just the caller and the target; the other values are fillers.
  STreeQuery q{caller, target, true, false, 0, 0, 0, 0};
  {
    SCollisionWalkGuard guard;
    CollisionTree_Query(tree, tree->Root(), Collision_InstanceRect(caller), nullptr, PlaceVisit, &q);
  }
  caller->SetPosition(ox, oy);
  return q.found;
}

bool Command_PlaceMeeting(CGameInstance* caller, int32_t target, float x, float y) {
  return Command_InstancePlace(caller, target, x, y) != nullptr;
}

bool Command_PlaceEmpty(CGameInstance* caller, float x, float y) {
  if (!caller) return true;
  // A null tree means the option is off and selects the list. Instance counts are not weighed
  // here, since every object type is a candidate.
  if (CCollisionTree* tree = Collision_QueryTree()) return TreeFree(tree, caller, x, y, false);
  return ListFree(caller, x, y, false);
}

bool Command_PlaceFree(CGameInstance* caller, float x, float y) {
  if (!caller) return true;
  if (CCollisionTree* tree = Collision_QueryTree()) return TreeFree(tree, caller, x, y, true);
  return ListFree(caller, x, y, true);
}

int32_t Command_InstanceNumber(int32_t target) {
  if (target == kAll) {
    int32_t n = 0;
    if (Run_Room)
      for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) n += Instance_Live(i) ? 1 : 0;
    return n;
  }
  if (target > kLastObjectIndex) {
    CGameInstance* i = Instance_Find(target);
    return i && Instance_Live(i) ? 1 : 0;
  }
  CGameObject* object = target >= 0 ? Object_Get(target) : nullptr;
  if (!object) return 0;
  int32_t n = 0;
  for (auto* node = object->m_InstancesRecursive.head; node; node = node->next) n += Instance_Live(node->item) ? 1 : 0;
  // Instances waiting for an object change count by an exact match of m_objectIndex; one of a
  // descendant type adds nothing here.
  for (CGameInstance* i : PendingObjectChangeList) n += i->m_objectIndex == target ? 1 : 0;
  return n;
}

CGameInstance* Command_InstanceNearest(int32_t target, float x, float y) {
  // The start is the largest finite float, so a squared distance that overflows to infinity is not
  // chosen.
  return NearestOrFurthest(target, x, y, 3.4028235e38f, [](float d, float best) { return d < best; });
}

CGameInstance* Command_InstanceFurthest(int32_t target, float x, float y) {
  // A squared distance is at least 0, so starting at -1 lets an instance exactly on the point be
  // chosen too.
  return NearestOrFurthest(target, x, y, -1.0f, [](float d, float best) { return d > best; });
}
