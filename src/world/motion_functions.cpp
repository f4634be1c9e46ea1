/*
 * Binds the motion built-ins of the script library to the code that does the work. Each built-in
 * reads its arguments by index, calls a motion command, a planner or a grid function, and stores
 * an answer in result where there is one. Built-ins that write a path first resolve it through
 * PathArgument and stop if it does not exist. Those that take a target walk it with
 * SInstanceIterator and skip instances that are marked or deactivated. Two helpers,
 * Instance_BBoxDistance and Instance_WrapWithMargin, are also declared for use elsewhere.
 */
#include <cmath>

#include "foundation/args.h"
#include "foundation/console.h"
#include "world/instance.h"
#include "world/instance_iterator.h"
#include "world/motion_builtins.h"
#include "world/motion_commands.h"
#include "world/motion_grid.h"
#include "world/path_table.h"
#include "world/room.h"

namespace {

// The path a planner writes into, or null after the runtime error.
CPath* PathArgument(const SValue* args, int index) {
  const int32_t path = Arg_GetInt32(args, index);
  if (!Path_Exists(path)) {
    Error_ShowRuntime("Trying to assign to a non-existing path.", false);
    return nullptr;
  }
  return Path_Get(path);
}

// Marked and deactivated instances are passed over by the distance and grid built-ins, which test
// every instance their iterator yields.
bool IsLiveActive(const CGameInstance* instance) { return instance && !instance->m_marked && !instance->m_deactivated; }

}  // namespace

float Instance_BBoxDistance(CGameInstance* a, CGameInstance* b) {
  if (!a || a == b || a->m_marked || a->m_deactivated || !b) return 1000000.0f;
  // Boxes are recomputed lazily: a dirty box still describes an earlier state, so both must be
  // refreshed before their edges are read.
  if (a->m_bboxDirty) Compute_BoundingBox(a, true);
  if (b->m_bboxDirty) Compute_BoundingBox(b, true);
  const SInstanceBox &p = a->m_bbox, &q = b->m_bbox;
  // The gap on each axis, left at 0 where the boxes overlap on it. With p.right 10, q.left 13,
  // p.bottom 20 and q.top 24 the gaps are -3 and -4, and the distance is 5; squaring drops the
  // signs.
  int64_t dx = 0, dy = 0;
  if (p.right < q.left) dx = int64_t(p.right) - q.left;
  else if (q.right < p.left) dx = int64_t(p.left) - q.right;
  if (p.bottom < q.top) dy = int64_t(p.bottom) - q.top;
  else if (q.bottom < p.top) dy = int64_t(p.top) - q.bottom;
  return std::sqrt(float(dx * dx + dy * dy));
}

// Unlike Command_MoveWrap this looks at the position alone, not at the speed or the sprite. Each
// call shifts an axis by one span at most per side test, so an instance very far out may need
// several calls.
void Instance_WrapWithMargin(CGameInstance* instance, bool horizontal, bool vertical, float margin) {
  CGameRoom* room = Room_Running();
  if (!instance || !room) return;
  const float width = float(room->m_width), height = float(room->m_height);
  if (horizontal) {
    float x = instance->m_x;
    // The span is the room plus a margin on both sides. With width 640 and margin 16, x -17
    // becomes 655, which is within the right limit of 656, so the next line does not send it back.
    if (x < -margin) x += 2.0f * margin + width;
    if (x > width + margin) x -= 2.0f * margin + width;
    if (x != instance->m_x) instance->SetPosition(x, instance->m_y);
  }
  if (vertical) {
    float y = instance->m_y;
    if (y < -margin) y += 2.0f * margin + height;
    if (y > height + margin) y -= 2.0f * margin + height;
    // Reads m_x afresh, so a horizontal wrap made just above is kept.
    if (y != instance->m_y) instance->SetPosition(instance->m_x, y);
  }
}

VANTOR_BUILTIN(F_PlaceSnapped) {
  if (!self) return;
  const double hsnap = Arg_GetReal(args, 0), vsnap = Arg_GetReal(args, 1);
  bool snapped = true;
  // The position counts as snapped when it is less than 0.001 from the nearest multiple: with
  // hsnap 16, x 31.9995 passes. A snap of 0 or less leaves its axis out of the test.
  if (hsnap > 0.0 && std::fabs(double(self->m_x) - std::nearbyint(self->m_x / hsnap) * hsnap) >= 0.001) snapped = false;
  if (snapped && vsnap > 0.0 && std::fabs(double(self->m_y) - std::nearbyint(self->m_y / vsnap) * vsnap) >= 0.001)
    snapped = false;
  Game_SetFlag(result, snapped);
}

VANTOR_BUILTIN(F_MoveSnap) { Command_MoveSnap(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }

VANTOR_BUILTIN(F_MoveTowardsPoint) {
  Command_MoveTowardsPoint(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

VANTOR_BUILTIN(F_MoveWrap) {
  // Goes through the margin version; Command_MoveWrap is a separate rule that depends on speed.
  Instance_WrapWithMargin(self, Arg_GetBool(args, 0), Arg_GetBool(args, 1), Arg_GetFloat(args, 2));
}

VANTOR_BUILTIN(F_MotionSet) {
  if (!self) return;
  self->SetDirection(Arg_GetFloat(args, 0));
  self->SetSpeed(Arg_GetFloat(args, 1));
}

VANTOR_BUILTIN(F_MotionAdd) {
  if (self) self->AddMotion(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

VANTOR_BUILTIN(F_DistanceToPoint) {
  if (!self) return;
  if (self->m_bboxDirty) Compute_BoundingBox(self, true);
  const double x = Arg_GetReal(args, 0), y = Arg_GetReal(args, 1);
  const SInstanceBox& box = self->m_bbox;
  // The signed distance to the nearer edge, or 0 between the edges. For a box from 10 to 20, x 25
  // gives 5 and x 4 gives -6.
  const double dx = x < box.left ? x - box.left : x > box.right ? x - box.right : 0.0;
  const double dy = y < box.top ? y - box.top : y > box.bottom ? y - box.bottom : 0.0;
  SValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

VANTOR_BUILTIN(F_DistanceToObject) {
  // Stays the answer when nothing qualifies. Instance_BBoxDistance returns this same value for
  // self against itself and for a null self, so neither can lower it.
  float best = 1000000.0f;
  SInstanceIterator it;
  for (it.Begin(Arg_GetInt32(args, 0), self, other); CGameInstance* i = it.Current(); it.Next()) {
    if (!IsLiveActive(i)) continue;
    const float d = Instance_BBoxDistance(i, self);
    if (d < best) best = d;
  }
  SValue_SetReal(result, best);
}

VANTOR_BUILTIN(F_PathStart) {
  if (!self) return;
  // StartPath takes the script's arguments in another order: 0, then 3 inverted, then 2, then 1.
  self->StartPath(Arg_GetInt32(args, 0), !Arg_GetBool(args, 3), Arg_GetInt32(args, 2), Arg_GetFloat(args, 1), 1.0f,
                  0.0f);
}

VANTOR_BUILTIN(F_PathEnd) {
  if (self) self->StartPath(-1, false, 0, 0.0f, 1.0f, 0.0f);
}

VANTOR_BUILTIN(F_MpLinearStep) {
  // Object -3 means no particular object: argument 3 then picks which of the two place tests the
  // planner uses.
  Game_SetFlag(result, MP_LinearStep(self, -3, Arg_GetBool(args, 3), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                Arg_GetFloat(args, 2)));
}

VANTOR_BUILTIN(F_MpPotentialStep) {
  Game_SetFlag(result, MP_PotentialStep(self, -3, Arg_GetBool(args, 3), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                   Arg_GetFloat(args, 2)));
}

VANTOR_BUILTIN(F_MpLinearStepObject) {
  // With a given object the fixed true has no effect, since the planner then tests for that object
  // alone; it counts only if the script passes -3.
  Game_SetFlag(result, MP_LinearStep(self, Arg_GetInt32(args, 3), true, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                Arg_GetFloat(args, 2)));
}

VANTOR_BUILTIN(F_MpPotentialStepObject) {
  Game_SetFlag(result, MP_PotentialStep(self, Arg_GetInt32(args, 3), true, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1),
                                   Arg_GetFloat(args, 2)));
}

VANTOR_BUILTIN(F_MpPotentialSettings) {
  // The script gives the on-the-spot flag last, while MP_PotentialSettings takes it first.
  MP_PotentialSettings(Arg_GetBool(args, 3), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

VANTOR_BUILTIN(F_MpLinearPath) {
  CPath* path = PathArgument(args, 0);
  // A missing path has already raised the error, and result is left as it was.
  if (!path) return;
  Game_SetFlag(result, MP_LinearPath(self, path, -3, Arg_GetBool(args, 4), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                Arg_GetFloat(args, 3)));
}

VANTOR_BUILTIN(F_MpPotentialPath) {
  CPath* path = PathArgument(args, 0);
  if (!path) return;
  // Argument 4 is the factor that limits the path's length relative to the straight distance,
  // which moves the flag to argument 5.
  Game_SetFlag(result, MP_PotentialPath(self, path, -3, Arg_GetBool(args, 5), Arg_GetFloat(args, 1),
                                   Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4)));
}

VANTOR_BUILTIN(F_MpLinearPathObject) {
  CPath* path = PathArgument(args, 0);
  if (!path) return;
  Game_SetFlag(result, MP_LinearPath(self, path, Arg_GetInt32(args, 4), true, Arg_GetFloat(args, 1),
                                Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)));
}

VANTOR_BUILTIN(F_MpPotentialPathObject) {
  CPath* path = PathArgument(args, 0);
  if (!path) return;
  Game_SetFlag(result, MP_PotentialPath(self, path, Arg_GetInt32(args, 5), true, Arg_GetFloat(args, 1),
                                   Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4)));
}

VANTOR_BUILTIN(F_MpGridCreate) {
  // The new grid's id, or -1 when the sizes are refused.
  SValue_SetReal(result, MPGrid_Create(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

VANTOR_BUILTIN(F_MpGridDestroy) { MPGrid_Destroy(Arg_GetInt32(args, 0)); }
VANTOR_BUILTIN(F_MpGridClearAll) { MPGrid_ClearAll(Arg_GetInt32(args, 0)); }

VANTOR_BUILTIN(F_MpGridClearCell) {
  MPGrid_ClearCell(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

VANTOR_BUILTIN(F_MpGridAddCell) { MPGrid_AddCell(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)); }

VANTOR_BUILTIN(F_MpGridGetCell) {
  SValue_SetReal(result, MPGrid_GetCell(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN(F_MpGridClearRectangle) {
  MPGrid_ClearRectangle(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                        Arg_GetInt32(args, 4));
}

VANTOR_BUILTIN(F_MpGridAddRectangle) {
  MPGrid_AddRectangle(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                      Arg_GetInt32(args, 4));
}

VANTOR_BUILTIN(F_MpGridAddInstances) {
  const int32_t grid = Arg_GetInt32(args, 0);
  const bool precise = Arg_GetBool(args, 2);
  SInstanceIterator it;
  // Each instance is stamped into the grid separately, and an unknown grid id makes each of these
  // calls do nothing.
  for (it.Begin(Arg_GetInt32(args, 1), self, other); CGameInstance* i = it.Current(); it.Next())
    if (IsLiveActive(i)) MPGrid_AddInstances(grid, i, precise);
}

VANTOR_BUILTIN(F_MpGridPath) {
  // Here the path is argument 1, because the grid id comes first.
  CPath* path = PathArgument(args, 1);
  if (!path) return;
  Game_SetFlag(result, MPGrid_Path(Arg_GetInt32(args, 0), path, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                              Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetBool(args, 6)));
}

VANTOR_BUILTIN(F_MpGridDraw) { MPGrid_Draw(Arg_GetInt32(args, 0)); }
VANTOR_BUILTIN(F_MpGridToDsGrid) { MPGrid_ToDsGrid(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

