// The collision and instance queries behind the position, collision and
// place built-ins: which instance lies at a point, in a shape or at a place,
// how many instances a target has, which one is nearest or furthest, and
// whether a place is free. Targets: -3 every active instance, 0..99999 an
// object type with its descendants, above that one instance id; anything
// else names nothing. Marked and deactivated instances never answer. With the
// collision-tree option the rectangle, line and place queries look their
// candidates up in the tree.
#pragma once

#include <cstdint>

class CGameInstance;
class CGameObject;

CGameInstance* Command_CollisionPoint(CGameInstance* caller, int32_t target, bool precise, bool notMe, float x,
                                      float y);
CGameInstance* Command_CollisionRectangle(CGameInstance* caller, int32_t target, bool precise, bool notMe, float x1,
                                          float y1, float x2, float y2);
// (x1, y1, x2, y2) is the bounding rectangle of the ellipse.
CGameInstance* Command_CollisionEllipse(CGameInstance* caller, int32_t target, bool precise, bool notMe, float x1,
                                        float y1, float x2, float y2);
CGameInstance* Command_CollisionLine(CGameInstance* caller, int32_t target, bool precise, bool notMe, float x1,
                                     float y1, float x2, float y2);
// The precise point query without not-me.
CGameInstance* Command_InstancePosition(int32_t target, float x, float y);
bool Command_PositionMeeting(int32_t target, float x, float y);
// The first instance of the target that the caller, moved to (x, y), collides
// with. The caller ends where it started.
CGameInstance* Command_InstancePlace(CGameInstance* caller, int32_t target, float x, float y);
bool Command_PlaceMeeting(CGameInstance* caller, int32_t target, float x, float y);
// Whether the caller moved to (x, y) collides with no instance / no solid one.
bool Command_PlaceEmpty(CGameInstance* caller, float x, float y);
bool Command_PlaceFree(CGameInstance* caller, float x, float y);
int32_t Command_InstanceNumber(int32_t target);
// By the squared distance of the instances' positions to the point; the
// first of equal candidates wins; an instance id finds none.
CGameInstance* Command_InstanceNearest(int32_t target, float x, float y);
CGameInstance* Command_InstanceFurthest(int32_t target, float x, float y);

constexpr int32_t QUERY_MODE_TREE = 1;
constexpr int32_t QUERY_MODE_SCAN = 2;
constexpr int32_t QUERY_MODE_NO_OBJECT = -1;
// Whether a query of the target goes through the tree (1) or the lists (2);
// -1 for an object type that does not exist. object gets the object type
// (null when there is none).
int32_t Command_TreeQueryMode(int32_t target, CGameObject** object);
// Whether tree callbacks must ignore every leaf: never.
bool Collision_IsSuspended();
// Whether an instance matches an object or id target (an object target: its
// object type or an ancestor).
bool Collision_MatchesTarget(const CGameInstance* instance, int32_t target);
