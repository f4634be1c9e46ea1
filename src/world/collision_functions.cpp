/*
 * Script built-ins that unpack their arguments, call the Command_ functions for moves and
 * collision queries, and write the answer into result. Moves act on self and write nothing to
 * result here. Queries that look for an instance answer its id, or -4 when none is found, while
 * tests answer a flag. Scripts pass coordinates before the target, but the Command_ queries take
 * the target first, so the argument indices below run out of order. Only F_PositionMeeting chooses
 * between a plain scan and a walk of the collision tree, for which it has its own visitor.
 */
#include "world/collision_functions.h"

#include <cmath>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "library/builtin_handler.h"
#include "world/collision_moves.h"
#include "world/collision_queries.h"
#include "world/collision_tracking.h"
#include "world/instance.h"

namespace {

constexpr double kNoOne = -4;

// The instance goes back to the script as its id, in a real value. A null pointer becomes -4, so
// callers can pass a query's answer straight in.
void SetInstance(SValue& result, const CGameInstance* instance) {
  SValue_SetReal(result, instance ? instance->m_id : kNoOne);
}

// -1 and -2 as the ids of self and other (when there is one).
int32_t ResolveSelfOrOther(int32_t target, const CGameInstance* self, const CGameInstance* other) {
  // When self or other is absent the target is returned as it came, so -1 with no self stays -1.
  if (target == -1 && self) return self->m_id;
  if (target == -2 && other) return other->m_id;
  return target;
}

}  // namespace

// ---- Places and motions ---------------------------------------------------------

VANTOR_BUILTIN_ARGS(F_MoveRandom, 2) { Command_MoveRandom(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), 100); }

VANTOR_BUILTIN_ARGS(F_PlaceFree, 2) {
  Game_SetFlag(result, Command_PlaceFree(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_PlaceEmpty, 2) {
  Game_SetFlag(result, Command_PlaceEmpty(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_PlaceMeeting, 3) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  // Resolving comes before the test for -4: with a self whose id is 100005, a target of -1 becomes
  // 100005.
  const int32_t target = ResolveSelfOrOther(Arg_GetInt32(args, 2), self, other);
  // -4 is the id used for no instance, so there is nothing to test and result stays as it was
  // handed in.
  if (target == -4) return;
  Game_SetFlag(result, Command_PlaceMeeting(self, target, x, y));
}

VANTOR_BUILTIN_ARGS(F_MoveContact, 1) {
  // The place of self is read below, so this test has to come first.
  if (!self) return;
  const float direction = Arg_GetFloat(args, 0);
  // The present place decides which way to work: from a free place the instance walks up to
  // contact, from a blocked one it walks until it is out. The -1 is no real limit; StepCount turns
  // it into 1000 steps.
  if (Command_PlaceFree(self, self->m_x, self->m_y))
    Command_MoveContact(self, false, direction, -1);
  else
    Command_MoveOutside(self, false, direction, -1);
}

VANTOR_BUILTIN_ARGS(F_MoveContactSolid, 2) {
  // The flag selects the test made at each step: false regards solid instances only, true, as in
  // the next built-in, regards every instance.
  Command_MoveContact(self, false, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}
VANTOR_BUILTIN_ARGS(F_MoveContactAll, 2) {
  Command_MoveContact(self, true, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}
VANTOR_BUILTIN_ARGS(F_MoveOutsideSolid, 2) {
  Command_MoveOutside(self, false, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}
VANTOR_BUILTIN_ARGS(F_MoveOutsideAll, 2) {
  Command_MoveOutside(self, true, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}
// The script's argument picks the search over angles instead of the plain reversal of speeds. The
// last flag is all that separates this handler from the next one.
VANTOR_BUILTIN_ARGS(F_MoveBounce, 1) { Command_MoveBounce(self, Arg_GetBool(args, 0), false); }
VANTOR_BUILTIN_ARGS(F_MoveBounceAll, 1) { Command_MoveBounce(self, Arg_GetBool(args, 0), true); }

// ---- Queries ---------------------------------------------------------------------

// collision_point(x, y, obj, prec, notme)
VANTOR_BUILTIN_ARGS(F_CollisionPoint, 5) {
  SetInstance(result, Command_CollisionPoint(self, Arg_GetInt32(args, 2), Arg_GetBool(args, 3), Arg_GetBool(args, 4),
                                             Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

// collision_rectangle(x1, y1, x2, y2, obj, prec, notme)
VANTOR_BUILTIN_ARGS(F_CollisionRectangle, 7) {
  SetInstance(result, Command_CollisionRectangle(self, Arg_GetInt32(args, 4), Arg_GetBool(args, 5),
                                                 Arg_GetBool(args, 6), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                                 Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)));
}

// collision_circle(x, y, r, obj, prec, notme)
VANTOR_BUILTIN_ARGS(F_CollisionCircle, 6) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
  // A circle is passed as an ellipse in a square box: centre 100, 50 with radius 8 gives the box
  // 92, 42, 108, 58.
  SetInstance(result, Command_CollisionEllipse(self, Arg_GetInt32(args, 3), Arg_GetBool(args, 4), Arg_GetBool(args, 5),
                                               x - r, y - r, x + r, y + r));
}

// collision_ellipse(x1, y1, x2, y2, obj, prec, notme)
VANTOR_BUILTIN_ARGS(F_CollisionEllipse, 7) {
  SetInstance(result, Command_CollisionEllipse(self, Arg_GetInt32(args, 4), Arg_GetBool(args, 5), Arg_GetBool(args, 6),
                                               Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                               Arg_GetFloat(args, 3)));
}

// collision_line(x1, y1, x2, y2, obj, prec, notme)
VANTOR_BUILTIN_ARGS(F_CollisionLine, 7) {
  SetInstance(result, Command_CollisionLine(self, Arg_GetInt32(args, 4), Arg_GetBool(args, 5), Arg_GetBool(args, 6),
                                            Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                            Arg_GetFloat(args, 3)));
}

// instance_number(obj)
VANTOR_BUILTIN_ARGS(F_InstanceNumber, 1) {
  const int32_t target = Arg_GetInt32(args, 0);
  // Self or other is at most one instance, so the count is answered as a flag without a search:
  // set when the instance exists and is neither marked nor deactivated.
  if (target == -1 || target == -2) {
    const CGameInstance* i = target == -1 ? self : other;
    Game_SetFlag(result, i && !i->m_marked && !i->m_deactivated);
    return;
  }
  SValue_SetReal(result, Command_InstanceNumber(target));
}

// instance_position(x, y, obj)
VANTOR_BUILTIN_ARGS(F_InstancePosition, 3) {
  SetInstance(result, Command_InstancePosition(Arg_GetInt32(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

// instance_nearest(x, y, obj)
VANTOR_BUILTIN_ARGS(F_InstanceNearest, 3) {
  SetInstance(result, Command_InstanceNearest(Arg_GetInt32(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

// instance_furthest(x, y, obj)
VANTOR_BUILTIN_ARGS(F_InstanceFurthest, 3) {
  SetInstance(result, Command_InstanceFurthest(Arg_GetInt32(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

// instance_place(x, y, obj)
VANTOR_BUILTIN_ARGS(F_InstancePlace, 3) {
  SetInstance(result, Command_InstancePlace(self, Arg_GetInt32(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

// position_empty(x, y)
VANTOR_BUILTIN_ARGS(F_PositionEmpty, 2) {
  // Empty is the opposite of meeting with target -3, the value for which the visitor below skips
  // its type test.
  Game_SetFlag(result, !Command_PositionMeeting(-3, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

namespace {

// Carries one point query through the tree walk's untyped context pointer; it lives on the
// caller's stack, and met brings the answer back.
struct SPointQuery {
  int32_t target;
  float x, y;
  bool met = false;
};

int PositionMeeting_Visit(void* data, void* context) {
  auto& q = *static_cast<SPointQuery*>(context);
  auto* i = static_cast<CGameInstance*>(data);
  // Returning 1 lets the walk go on to the next instance. The cheap tests of flags and type come
  // before the point test.
  if (!i || i->m_marked || i->m_deactivated) return 1;
  if (q.target != -3 && !Collision_MatchesTarget(i, q.target)) return 1;
  // The tree was asked with whole-number coordinates, so the point is tested again here with the
  // exact ones.
  if (!i->CollisionPoint(true, q.x, q.y)) return 1;
  q.met = true;
  // One hit settles the answer, so the walk need not go on.
  return 0;
}

}  // namespace

// position_meeting(x, y, obj)
VANTOR_BUILTIN_ARGS(F_PositionMeeting, 3) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t target = ResolveSelfOrOther(Arg_GetInt32(args, 2), self, other);
  // Set before the mode is known, so that a mode that is neither scan nor tree answers false.
  Builtin_SetBool(result, false);
  const int32_t mode = Command_TreeQueryMode(target, nullptr);
  if (mode == QUERY_MODE_SCAN) {
    Builtin_SetBool(result, Command_PositionMeeting(target, x, y));
  } else if (mode == QUERY_MODE_TREE) {
    CCollisionTree* tree = Collision_QueryTree();
    // The tree is searched with a rectangle of a single point, its coordinates cut to whole
    // numbers: 12.7 becomes 12. The query keeps the uncut x and y for the visitor.
    const int32_t px = int32_t(x), py = int32_t(y);
    SPointQuery q{target, x, y};
    SCollisionWalkGuard guard;
    CollisionTree_Query(tree, tree->Root(), SCollisionRect{px, py, px, py}, nullptr, PositionMeeting_Visit, &q);
    Builtin_SetBool(result, q.met);
  }
}

