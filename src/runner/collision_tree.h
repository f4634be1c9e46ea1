// The collision tree that the runner's collision pass keeps over the running
// room's instances (least bodies until the collision pass lands: no tree is
// kept, so these only accept the reports).
#pragma once

struct SInstanceBox;
class CGameInstance;

// An instance moved or changed shape: its box is out of date in the tree.
void Collision_MarkMoved(CGameInstance* instance);
// An instance's box was recomputed; previous is the box it had.
void Collision_UpdateInstance(CGameInstance* instance, const SInstanceBox& previous);
void Collision_AddInstance(CGameInstance* instance);
void Collision_RemoveInstance(CGameInstance* instance);
// Destroys the tree; false when there was none.
bool Collision_DestroyTree();
// Builds the tree again from the running room's active instances.
void Collision_RebuildTree();
