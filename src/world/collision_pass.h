// The collision pass of the step: the pairs of overlapping instances whose
// object types meet by a collision event get the solid rule and their
// collision events. With the collision-tree option only the instances of the
// moved list are looked up in the tree; without it every instance pair of the
// object-type pair list is tested.
#pragma once

#include <cstdint>

class CGameInstance;

// The pass in the mode the option chooses.
void Collision_Pass();
// The collision pass of the step (Collision_Pass).
void HandleCollision();
void Collision_TreePass();
void Collision_PairListPass();
// Tests and handles one pair (mover a, other b); in tree mode the partner
// goes back on the moved list.
void Collision_HandlePair(CGameInstance* a, CGameInstance* b, bool treeMode);
// Whether either object type has a collision event with the other.
bool Collision_TypesMeet(const CGameInstance* a, const CGameInstance* b);
// The number of the current tree pass (grows by one after each).
extern int32_t Collision_PassNumber;
// The pair-list pass finds the pairs of an entry through an index of the
// second type's instances (world/collision_pair_index.h) when that type has at
// least this many (and the first at least 4); else it tests every pair.
extern int32_t Collision_PairIndexMinimum;
