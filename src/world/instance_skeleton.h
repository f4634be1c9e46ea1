// The skeletons of instances whose sprite is a skeleton sprite: made on first
// use, copied with the instance, freed with it or when its sprite changes;
// and the hooks through which skeleton drawing reaches instances.
#pragma once

#include <cstdint>

#include "world/instance.h"

class CSkeletonInstance;

// The instance's skeleton, made now when its sprite is a skeleton sprite;
// null otherwise.
CSkeletonInstance* Instance_GetSkeleton(const CGameInstance* instance);
void Instance_FreeSkeleton(CGameInstance* instance);
// The target gets a copy of the source's skeleton (or none).
void Instance_CopySkeleton(CGameInstance* target, const CGameInstance* source);

// The mask tests of an instance whose mask sprite is a skeleton sprite with
// bounding polygons, posed at the instance's frame, place, scales and angle.
// Each answers false in found when the instance has no polygons to test (the
// caller goes on as for any sprite).
bool InstanceSkeleton_Box(CGameInstance* instance, SInstanceBox& box);
bool InstanceSkeleton_Point(CGameInstance* instance, float px, float py, bool& found);
bool InstanceSkeleton_Rectangle(CGameInstance* instance, float x1, float y1, float x2, float y2, bool& found);
bool InstanceSkeleton_Ellipse(CGameInstance* instance, const SInstanceBox& rectangle, bool& found);
bool InstanceSkeleton_Line(CGameInstance* instance, float x1, float y1, float x2, float y2, bool& found);
bool InstanceSkeleton_Instance(CGameInstance* a, CGameInstance* b, bool& found);

void InstanceSkeleton_RegisterHooks();
