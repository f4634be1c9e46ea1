/*
 * Gives the collision tree's hooks empty bodies: calls change nothing, and Collision_DestroyTree
 * returns false.
 */
#include "runner/collision_tree.h"

void Collision_MarkMoved(CGameInstance*) {}
void Collision_UpdateInstance(CGameInstance*, const SInstanceBox&) {}
void Collision_AddInstance(CGameInstance*) {}
void Collision_RemoveInstance(CGameInstance*) {}
bool Collision_DestroyTree() { return false; }
void Collision_RebuildTree() {}
