/*
 * Keeps the collision tree in step with instances that move, change shape or leave. Changes are
 * noted on two intrusive lists, dirty for boxes to recompute and moved for the next collision
 * pass. A query enters through Collision_QueryTree, which rebuilds the tree for a new room and
 * then lets Collision_FlushDirty recompute the boxes and move their entries in one batch. The
 * record of each filed instance keeps treeBox, the rectangle its entry was filed under, and
 * removal searches by it.
 */
#include "world/collision_tracking.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/run_globals.h"
#include "world/collision_pair_index.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

CCollisionTree* Collision_Tree = nullptr;

namespace {

// An intrusive list through one of the links of the instances' tree records;
// new entries at the head. An instance without a record is on no list.
struct SInstanceList {
  // Selects which links of the record this list uses, so one instance can be on both lists at
  // once.
  SInstanceListLink SInstanceTreeState::*link;
  CGameInstance* head = nullptr;

  static SInstanceListLink& LinkOf(CGameInstance* instance, SInstanceListLink SInstanceTreeState::*link) {
    return instance->TreeState().*link;
  }
  void Remove(CGameInstance* instance) {
    if (!instance->m_pTree) return;
    SInstanceListLink& l = instance->m_pTree->*link;
    // No previous link and not the head means the instance is not on this list. The head has no
    // previous link either, hence the second test.
    if (!l.prev && head != instance) return;
    (l.prev ? LinkOf(l.prev, link).next : head) = l.next;
    if (l.next) LinkOf(l.next, link).prev = l.prev;
    l = SInstanceListLink{};
  }
  void PushFront(CGameInstance* instance) {
    // Unlinking first makes a repeated push move the instance to the head instead of linking it
    // twice.
    Remove(instance);
    SInstanceListLink& l = LinkOf(instance, link);
    l.prev = nullptr;
    l.next = head;
    if (head) LinkOf(head, link).prev = instance;
    head = instance;
  }
  // Unlinks one by one instead of just dropping the head, because leftover links would pass for
  // membership in Remove.
  void Clear() {
    while (head) Remove(head);
  }
};

SInstanceList g_moved{&SInstanceTreeState::moved};
SInstanceList g_dirty{&SInstanceTreeState::dirty};
// The running room the tree was built for.
const CGameRoom* g_treeRoom = nullptr;
// Tree walks under way. It is a count and not a flag so that walks can nest; while it is above
// zero, Collision_UpdateInstance leaves the tree alone.
int32_t g_walks = 0;

bool Collides(const CGameInstance* instance) {
  return !instance->m_marked && !instance->m_deactivated && instance->m_pObject &&
         (instance->m_pObject->m_flags & OBJECT_FLAG_COLLISIONS) != 0;
}

// The tree's area and overlap arithmetic needs ordered edges: left 10 and right 4 become minX 4
// and maxX 10.
SCollisionRect Ordered(const SInstanceBox& b) {
  return SCollisionRect{std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
                        std::max(b.top, b.bottom)};
}

void EnsureTree() {
  if (Collision_Tree) return;
  Collision_Tree = new CCollisionTree();
  g_treeRoom = Run_Room;
}

// Takes the instance's entry out, by its own box first and else by a search
// of the whole tree (its box may have changed past the bookkeeping).
void RemoveEntry(CGameInstance* instance) {
  if (!instance->m_pTree || !instance->m_pTree->inCollisionTree) return;
  instance->m_pTree->inCollisionTree = 0;
  const SInstanceBox& b = instance->m_pTree->treeBox;
  const SCollisionRect r{b.left, b.top, b.right, b.bottom};
  if (Collision_Tree->RemoveExact(r, instance) != 0) Collision_Tree->Remove(Collision_Tree->Cover(), instance);
}

void InsertEntry(CGameInstance* instance) {
  const SCollisionRect r = Ordered(instance->m_bbox);
  Collision_Tree->Insert(r, instance, 0);
  SInstanceTreeState& state = instance->TreeState();
  // Stores the ordered rectangle just as inserted, so that RemoveExact can later follow the same
  // one down.
  state.treeBox = SInstanceBox{r.minX, r.minY, r.maxX, r.maxY};
  state.inCollisionTree = 1;
}

// A new tree over the running room's live colliding instances.
void BuildTree(bool allMoved) {
  delete Collision_Tree;
  Collision_Tree = new CCollisionTree();
  g_treeRoom = Run_Room;
  if (!Run_Room) return;
  // A flag left from the old tree would claim an entry the new tree does not hold, so it is
  // cleared on deactivated instances as well.
  for (CGameInstance* i = Run_Room->m_pFirstDeactivated; i; i = i->m_pNext)
    if (i->m_pTree) i->m_pTree->inCollisionTree = 0;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) {
    if (i->m_pTree) i->m_pTree->inCollisionTree = 0;
    if (!Collides(i)) continue;
    if (i->m_bboxDirty) Compute_BoundingBox(i, false);
    InsertEntry(i);
    if (allMoved) g_moved.PushFront(i);
  }
}

}  // namespace

bool Collision_TreeMode() { return Game_Options.collisionTree; }

SCollisionRect Collision_InstanceRect(const CGameInstance* instance) { return Ordered(instance->m_bbox); }

void Collision_MarkMoved(CGameInstance* instance) {
  // Told before the option is checked, because the pair-list pass is the one that runs with the
  // option off.
  if (Collision_RunningPairIndex) Collision_RunningPairIndex->Moved(instance);
  if (!Game_Options.collisionTree || instance->m_retired) return;
  g_dirty.PushFront(instance);
  g_moved.PushFront(instance);
}

namespace {}  // namespace

uint64_t Collision_SpatialKey(const SInstanceBox& b) {
  // Puts two empty places between neighbouring bits of the low 21 bits: 3 (binary 11) becomes 9
  // (binary 1001).
  auto spread = [](uint64_t v) {
    v &= 0x1FFFFF;
    v = (v | v << 32) & 0x1F00000000FFFFull;
    v = (v | v << 16) & 0x1F0000FF0000FFull;
    v = (v | v << 8) & 0x100F00F00F00F00Full;
    v = (v | v << 4) & 0x10C30C30C30C30C3ull;
    v = (v | v << 2) & 0x1249249249249249ull;
    return v;
  };
  // The offset makes corners from -8388608 upward non-negative before the shift cuts them into
  // cells: lefts 0 to 7 all give cell 1048576. Bits of the left edge take places 0, 3, 6 and so
  // on, those of the top edge 1, 4, 7.
  return spread(uint64_t(uint32_t(b.left) + 0x800000u) >> 3) | spread(uint64_t(uint32_t(b.top) + 0x800000u) >> 3) << 1;
}

namespace {

// One entry move of a flush.
struct SMove {
  uint64_t key;
  CGameInstance* instance;
  // from is the rectangle the entry is filed under and is read only when inTree is set.
  SCollisionRect from, to;
  bool inTree;
};
std::vector<SMove> g_batch;

bool SameRect(const SCollisionRect& r, const SInstanceBox& b) {
  return r.minX == b.left && r.minY == b.top && r.maxX == b.right && r.maxY == b.bottom;
}

}  // namespace

void Collision_FlushDirty() {
  // Boxes first, in list order, noting each entry's move; then the entries
  // move in room order, so that walks down the tree for neighbouring
  // instances share their nodes.
  g_batch.clear();
  while (CGameInstance* i = g_dirty.head) {
    // Taken off before the checks, so that skipped instances leave the list too and the loop moves
    // on.
    g_dirty.Remove(i);
    if (i->m_marked || i->m_deactivated) continue;
    Compute_BoundingBox(i, false);
    if (!Collides(i)) continue;
    const SCollisionRect to = Ordered(i->m_bbox);
    SInstanceTreeState& state = i->TreeState();
    if (state.inCollisionTree && SameRect(to, state.treeBox)) continue;
    const SInstanceBox& b = state.treeBox;
    g_batch.push_back(SMove{Collision_SpatialKey(i->m_bbox), i, SCollisionRect{b.left, b.top, b.right, b.bottom}, to,
                            state.inCollisionTree != 0});
    // b refers to this record, so the old edges had to be copied into the batch first. From here
    // until the loop below has run, the records are ahead of the tree.
    state.treeBox = SInstanceBox{to.minX, to.minY, to.maxX, to.maxY};
    state.inCollisionTree = 1;
  }
  if (g_batch.empty()) return;
  EnsureTree();
  // Up to 32 moves keep the list order; the order affects the cost of the work and not which
  // entries end up in the tree.
  if (g_batch.size() > 32)
    std::sort(g_batch.begin(), g_batch.end(), [](const SMove& a, const SMove& b) { return a.key < b.key; });
  for (const SMove& m : g_batch) {
    if (m.inTree && Collision_Tree->RemoveExact(m.from, m.instance) != 0)
      Collision_Tree->Remove(Collision_Tree->Cover(), m.instance);
    Collision_Tree->Insert(m.to, m.instance, 0);
  }
}

void Collision_UpdateInstance(CGameInstance* instance, const SInstanceBox&) {
  if (!Game_Options.collisionTree || !Collides(instance)) return;
  if (g_walks > 0) {
    // The tree is being walked: the entry moves at the next flush.
    g_dirty.PushFront(instance);
    return;
  }
  EnsureTree();
  const SInstanceTreeState& state = instance->TreeStateRead();
  if (state.inCollisionTree && SameRect(Ordered(instance->m_bbox), state.treeBox)) return;
  // Removal comes first because InsertEntry overwrites the treeBox that it searches by. For an
  // instance without an entry it does nothing.
  RemoveEntry(instance);
  InsertEntry(instance);
}

void Collision_AddInstance(CGameInstance* instance) {
  if (!Game_Options.collisionTree) return;
  EnsureTree();
  Compute_BoundingBox(instance, true);
  g_moved.PushFront(instance);
}

void Collision_RemoveInstance(CGameInstance* instance) {
  if (Collision_RunningPairIndex) Collision_RunningPairIndex->Removed(instance);
  if (Collision_Tree) RemoveEntry(instance);
  // Covers the case without a tree, where RemoveEntry was not called to clear the flag.
  if (instance->m_pTree) instance->m_pTree->inCollisionTree = 0;
  g_dirty.Remove(instance);
  g_moved.Remove(instance);
}

bool Collision_DestroyTree() {
  if (!Collision_Tree) return false;
  delete Collision_Tree;
  Collision_Tree = nullptr;
  return true;
}

void Collision_RebuildTree() {
  if (!Game_Options.collisionTree) return;
  // With false the moved list stays as it is; only the build for a query fills it.
  BuildTree(false);
}

CCollisionTree* Collision_QueryTree() {
  if (!Game_Options.collisionTree) return nullptr;
  if (!Collision_Tree || g_treeRoom != Run_Room) {
    // Emptied before the build, since clearing afterwards would drop the instances that BuildTree
    // has just put on the moved list.
    Collision_ClearLists();
    BuildTree(true);
  }
  Collision_FlushDirty();
  return Collision_Tree;
}

CGameInstance* Collision_MovedHead() { return g_moved.head; }
void Collision_PutOnMoved(CGameInstance* instance) { g_moved.PushFront(instance); }
void Collision_TakeOffMoved(CGameInstance* instance) { g_moved.Remove(instance); }

void Collision_ClearLists() {
  g_moved.Clear();
  g_dirty.Clear();
}

SCollisionWalkGuard::SCollisionWalkGuard() { ++g_walks; }
SCollisionWalkGuard::~SCollisionWalkGuard() { --g_walks; }
