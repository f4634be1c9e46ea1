// The saved-game record of one instance: its fields in a fixed order as
// typed buffer items, then its variables when it has slots.
#include "foundation/console.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "library/buffer.h"
#include "library/saved_records.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {

// The count comes from the shared table of instance variable names, not from one instance, and a
// negative count is taken as 0.
int32_t CurrentVariableCount() {
  const int32_t n = Code_Variable_CellCount(Code_Variable_InstanceNames.capacity);
  return n > 0 ? n : 0;
}

}  // namespace

bool CGameInstance::TypeInTable() const { return Object_Get(m_objectIndex) != nullptr; }

// Deserialise reads these items back by position alone, so a field added, removed or moved here
// needs the same change there, with the same item type, or every later value lands in the wrong
// field.
void CGameInstance::Serialise(IBuffer* b) {
  // The four box edges are written below as stored, so a stale box has to be computed first.
  if (m_bboxDirty) Compute_BoundingBox(this, true);
  Saved_WriteS32(b, m_id);
  Saved_WriteFlag(b, m_deactivated);
  Saved_WriteS32(b, m_objectIndex);
  Saved_WriteS32(b, m_spriteIndex);
  Saved_WriteF32(b, m_imageIndex);
  Saved_WriteF32(b, m_imageSpeed);
  Saved_WriteF32(b, m_imageXScale);
  Saved_WriteF32(b, m_imageYScale);
  Saved_WriteF32(b, m_imageAngle);
  Saved_WriteF32(b, m_imageAlpha);
  Saved_WriteU32(b, m_imageBlend);
  Saved_WriteS32(b, m_maskIndex);
  Saved_WriteF32(b, m_depth);
  Saved_WriteFlag(b, m_precise);
  Saved_WriteF32(b, m_x);
  Saved_WriteF32(b, m_y);
  Saved_WriteF32(b, m_xstart);
  Saved_WriteF32(b, m_ystart);
  Saved_WriteF32(b, m_xprevious);
  Saved_WriteF32(b, m_yprevious);
  Saved_WriteF32(b, m_direction);
  Saved_WriteF32(b, m_speed);
  Saved_WriteF32(b, m_friction);
  Saved_WriteF32(b, GravityDirection());
  Saved_WriteF32(b, m_gravity);
  Saved_WriteF32(b, m_hspeed);
  Saved_WriteF32(b, m_vspeed);
  Saved_WriteS32(b, m_bbox.left);
  Saved_WriteS32(b, m_bbox.right);
  Saved_WriteS32(b, m_bbox.top);
  Saved_WriteS32(b, m_bbox.bottom);
  Saved_WriteFlag(b, m_visible);
  Saved_WriteFlag(b, m_solid);
  Saved_WriteFlag(b, m_persistent);
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) Saved_WriteS32(b, GetAlarm(i));
  Saved_WriteFlag(b, m_marked);
  Saved_WriteS32(b, m_pathIndex);
  Saved_WriteF32(b, m_pathPosition);
  Saved_WriteF32(b, m_pathPositionPrevious);
  // The path settings are read through ExtrasRead rather than Extras, so that saving does not make
  // a side record for an instance that has none.
  Saved_WriteF32(b, ExtrasRead().pathSpeed);
  Saved_WriteF32(b, ExtrasRead().pathScale);
  Saved_WriteF32(b, ExtrasRead().pathOrientation);
  Saved_WriteS32(b, ExtrasRead().pathEndAction);
  Saved_WriteF32(b, ExtrasRead().pathXStart);
  Saved_WriteF32(b, ExtrasRead().pathYStart);
  Saved_WriteS32(b, TimelineIndex());
  Saved_WriteF32(b, TimelinePrevious());
  Saved_WriteF32(b, TimelinePosition());
  Saved_WriteF32(b, TimelineSpeed());
  Saved_WriteFlag(b, m_timelineRunning);
  Saved_WriteFlag(b, TimelineLoop());
  Saved_WriteFlag(b, m_outsideRoom);
  Saved_WriteS32(b, m_layerId);
  // Without slots not even a count is written. The reader decides by its own slot count at the
  // same place, so the instance loaded into must have slots exactly when the saved one had.
  if (m_slotCount == 0) return;
  const int32_t count = CurrentVariableCount();
  Saved_WriteS32(b, count);
  // Each index has to write one value, because the reader matches values to cells by index. A
  // missing cell is therefore written as an unset value instead of being skipped.
  SValue unset{};
  unset.kind = VALUE_UNSET;
  for (int32_t i = 0; i < count; ++i) {
    SValue* cell = Variable_Cell(this, i);
    SValue_Serialise(cell ? *cell : unset, b);
  }
}

// Reads a record in the order Serialise wrote it. The first three items are checked before the
// instance is changed, but the rest are assigned as they come and checked only at the end of the
// fixed fields, so after a false answer the instance may be partly overwritten.
bool CGameInstance::Deserialise(IBuffer* b, bool link) {
  SSavedReader r{b};
  const int32_t id = r.S32();
  const bool deactivated = r.Flag();
  const int32_t objectIndex = r.S32();
  if (!r.ok) return false;
  if (Object_Get(objectIndex)) {
    // An instance saved as deactivated is given its object type without being linked, whatever the
    // caller asked for.
    SetObjectIndex(objectIndex, link && !deactivated);
  } else {
    // The object type no longer exists: the instance leaves the type lists and has no object, but
    // keeps the saved index, for which TypeInTable answers false.
    LeaveTypeLists();
    PointAt(m_pObject, nullptr);
    m_objectIndex = objectIndex;
  }
  m_id = id;
  m_deactivated = deactivated;
  m_spriteIndex = r.S32();
  m_imageIndex = r.F32();
  m_imageSpeed = r.F32();
  m_imageXScale = r.F32();
  m_imageYScale = r.F32();
  m_imageAngle = r.F32();
  m_imageAlpha = r.F32();
  m_imageBlend = r.U32();
  m_maskIndex = r.S32();
  m_depth = r.F32();
  m_precise = r.Flag();
  m_x = r.F32();
  m_y = r.F32();
  m_xstart = r.F32();
  m_ystart = r.F32();
  m_xprevious = r.F32();
  m_yprevious = r.F32();
  // Direction, speed and components are assigned directly. The setters would derive them from one
  // another and snap them, and the saved values would not come back exactly.
  m_direction = r.F32();
  m_speed = r.F32();
  m_friction = r.F32();
  SetGravityDirection(r.F32());
  m_gravity = r.F32();
  m_hspeed = r.F32();
  m_vspeed = r.F32();
  m_bbox.left = r.S32();
  m_bbox.right = r.S32();
  m_bbox.top = r.S32();
  m_bbox.bottom = r.S32();
  m_visible = r.Flag();
  m_solid = r.Flag();
  m_persistent = r.Flag();
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) SetAlarm(i, r.S32());
  m_marked = r.Flag();
  // The object pointer is null when the saved type was not found above, and such an instance is
  // not noted.
  if (m_marked && m_pObject) Instance_NoteMarked(this);
  m_pathIndex = r.S32();
  m_pathPosition = r.F32();
  m_pathPositionPrevious = r.F32();
  {
    // The path's settings make a side record only when they are not the defaults.
    SInstanceExtras path;
    // All six items must be consumed whether or not they are kept, so they go into a local first;
    // calling Extras() straight away would make the side record this block tries to avoid.
    path.pathSpeed = r.F32();
    path.pathScale = r.F32();
    path.pathOrientation = r.F32();
    path.pathEndAction = r.S32();
    path.pathXStart = r.F32();
    path.pathYStart = r.F32();
    const SInstanceExtras& now = ExtrasRead();
    if (m_pExtras || path.pathSpeed != now.pathSpeed || path.pathScale != now.pathScale ||
        path.pathOrientation != now.pathOrientation || path.pathEndAction != now.pathEndAction ||
        path.pathXStart != now.pathXStart || path.pathYStart != now.pathYStart) {
      SInstanceExtras& e = Extras();
      e.pathSpeed = path.pathSpeed;
      e.pathScale = path.pathScale;
      e.pathOrientation = path.pathOrientation;
      e.pathEndAction = path.pathEndAction;
      e.pathXStart = path.pathXStart;
      e.pathYStart = path.pathYStart;
    }
  }
  // The timeline's settings, too, make a side record only when not the defaults.
  SetTimelineIndex(r.S32());
  SetTimelinePrevious(r.F32());
  SetTimelinePosition(r.F32());
  SetTimelineSpeed(r.F32());
  m_timelineRunning = r.Flag();
  SetTimelineLoop(r.Flag());
  m_outsideRoom = r.Flag();
  m_layerId = r.S32();
  if (!r.ok || m_slotCount == 0) return r.ok;
  const int32_t count = r.Count(4);
  if (!r.ok) return false;
  // Values are matched by index and not by name, so a different count hints that cells may now
  // stand for other variables. Loading still goes on after the warning.
  if (count != CurrentVariableCount())
    DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
  // Values past the slots are read and dropped so the next record stays in step.
  for (int32_t i = 0; i < count && r.ok; ++i) {
    // The value starts as undefined so that it can be cleared even when the read fails.
    SValue value = SValue_MakeUndefined();
    r.Value(value);
    SValue* cell = r.ok ? Variable_Cell(this, i) : nullptr;
    // Once handed to Variable_TakeSaved the value is not cleared here; only one that found no cell
    // is.
    if (cell) {
      Variable_TakeSaved(*cell, value);
    } else {
      SValue_Clear(value);
    }
  }
  return r.ok;
}
