// The collision tree of the running room (with the collision-tree option)
// and the two instance lists that keep it in step: the dirty list (boxes to
// recompute, and their entries to move, before the next query) and the moved
// list (instances the next collision pass queries). Every entry point does
// nothing while the option is off.
#pragma once

#include <cstdint>

#include "world/collision_tree.h"

struct SInstanceBox;
class CGameInstance;

// The tree (null until first needed, and after Collision_DestroyTree).
extern CCollisionTree* Collision_Tree;

// Whether the option is set.
bool Collision_TreeMode();

// An instance moved or changed shape: at the head of the dirty and moved lists
// (and the running pair-list pass's index is told).
void Collision_MarkMoved(CGameInstance* instance);
// Recomputes the boxes of the dirty list's live instances (moving their
// entries) and empties it.
void Collision_FlushDirty();
// An instance's box was recomputed; its entry moves to the current box.
// previous is the box it had (the entry's own box is kept with the instance).
void Collision_UpdateInstance(CGameInstance* instance, const SInstanceBox& previous);
// A new instance: its box enters the tree and it goes on the moved list.
void Collision_AddInstance(CGameInstance* instance);
// The instance leaves the tree, both lists and the running pair-list pass's index.
void Collision_RemoveInstance(CGameInstance* instance);
// Destroys the tree; false when there was none.
bool Collision_DestroyTree();
// A new tree from the running room's live instances.
void Collision_RebuildTree();

// The tree of the running room brought up to date for a query: built anew
// (every live instance then on the moved list) when the running room is not
// the one the tree was built for, then the dirty list flushed. Null while the
// option is off.
CCollisionTree* Collision_QueryTree();

// The moved list.
CGameInstance* Collision_MovedHead();
void Collision_PutOnMoved(CGameInstance* instance);
void Collision_TakeOffMoved(CGameInstance* instance);
// Empties both lists.
void Collision_ClearLists();

// Interleaved bits of a box's corner in cells of 8 pixels: boxes near each
// other in the room get near keys (batches of tree work go in this order).
uint64_t Collision_SpatialKey(const SInstanceBox& box);

// An instance's box as a tree rectangle (each pair of edges in order).
SCollisionRect Collision_InstanceRect(const CGameInstance* instance);

// Brackets a tree walk whose callbacks may recompute boxes: entry moves are
// then put off to the next flush instead of changing the tree under the walk.
struct SCollisionWalkGuard {
  SCollisionWalkGuard();
  ~SCollisionWalkGuard();
  SCollisionWalkGuard(const SCollisionWalkGuard&) = delete;
  SCollisionWalkGuard& operator=(const SCollisionWalkGuard&) = delete;
};
