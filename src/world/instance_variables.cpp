// The built-in variables that live on an instance, bound to their rows of the
// variable table. The motion setters go through the instance's own methods,
// which keep the coupled fields consistent. Reads on something that is not an
// instance fail; writes to it change nothing.
#include "world/world_variables.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/args.h"
#include "foundation/report_name.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_error.h"
#include "world/instance.h"
#include "world/instance_sprites.h"
#include "world/layers.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

// Returns true so that a getter can end in i && RealOk(...): without an instance the && stops
// first, the result is left untouched and the read fails.
bool RealOk(SValue* result, double value) {
  result->v64 = 0;
  result->val = value;
  result->flags = 0;
  result->kind = VALUE_REAL;
  return true;
}

// The value as a number: a real's payload directly, any other kind converted.
double Number(const SValue* value) {
  if (SValue_Kind(*value) == VALUE_REAL) return value->val;
  SValue copy = *value;
  return SValue_ToReal(copy);
}
float ToFloat(double value) { return static_cast<float>(value); }
// Narrows to float first and then rounds to the nearest integer, by default with halves going to
// the even side: 2.5 gives 2, 3.5 gives 4. Past 16777216 the float step itself loses units, so
// 16777217 gives 16777216.
int32_t Near32(double value) { return static_cast<int32_t>(std::lrintf(ToFloat(value))); }
// Set for any number that does not round to zero, negative ones too: -1 and 0.6 give 1, 0.5 gives
// 0.
uint8_t Bit(double value) { return Near32(value) != 0; }
// Unlike Bit this rounds the double directly and takes only positive results as set: 1 gives 1,
// while 0.5 and -1 give 0.
uint8_t Flag(double value) { return std::lrint(value) > 0; }
float ToFloat(const SValue* value) { return ToFloat(Number(value)); }
int32_t Near32(const SValue* value) { return Near32(Number(value)); }

// A plain field: get reads it, set stores it converted. Each comes with its
// number forms (Num_, SetNum_), which the getter and setter go through.
#define FIELD_VARIABLE(name, field, convert)                                                   \
  double Num_##name(CGameInstance* i) { return i->field; }                                   \
  void SetNum_##name(CGameInstance* i, double v) { i->field = convert(v); }                  \
  bool Get_##name(CGameInstance* i, int32_t, SValue* r) { return i && RealOk(r, Num_##name(i)); } \
  bool Set_##name(CGameInstance* i, int32_t, const SValue* v) {                              \
    if (i) SetNum_##name(i, Number(v));                                                      \
    return true;                                                                             \
  }
// A field whose setter is a method of the instance.
#define METHOD_VARIABLE(name, field, method, convert)                                          \
  double Num_##name(CGameInstance* i) { return i->field; }                                   \
  void SetNum_##name(CGameInstance* i, double v) { i->method(convert(v)); }                  \
  bool Get_##name(CGameInstance* i, int32_t, SValue* r) { return i && RealOk(r, Num_##name(i)); } \
  bool Set_##name(CGameInstance* i, int32_t, const SValue* v) {                              \
    if (i) SetNum_##name(i, Number(v));                                                      \
    return true;                                                                             \
  }
// Makes the number form and the getter only; a name that can be written gets its setter by hand.
// The expression must use i, the macro's own parameter name. Num_ does not test the instance for
// null, here or in the macros above, so whoever calls a number form directly must already hold an
// instance, while Get_ tests first.
#define READ_VARIABLE(name, expression)                       \
  double Num_##name(CGameInstance* i) { return (expression); } \
  bool Get_##name(CGameInstance* i, int32_t, SValue* r) { return i && RealOk(r, Num_##name(i)); }

// SetPosition takes both coordinates, so the one not being written is passed back as it stands.
// METHOD_VARIABLE passes a single argument, so x and y need these handwritten setters.
void SetNum_x(CGameInstance* i, double v) { i->SetPosition(ToFloat(v), i->m_y); }
void SetNum_y(CGameInstance* i, double v) { i->SetPosition(i->m_x, ToFloat(v)); }
bool Set_x(CGameInstance* i, int32_t, const SValue* v) {
  if (i) SetNum_x(i, Number(v));
  return true;
}
bool Set_y(CGameInstance* i, int32_t, const SValue* v) {
  if (i) SetNum_y(i, Number(v));
  return true;
}
READ_VARIABLE(x, i->m_x)
READ_VARIABLE(y, i->m_y)
FIELD_VARIABLE(xprevious, m_xprevious, ToFloat)
FIELD_VARIABLE(yprevious, m_yprevious, ToFloat)
FIELD_VARIABLE(xstart, m_xstart, ToFloat)
FIELD_VARIABLE(ystart, m_ystart, ToFloat)
METHOD_VARIABLE(hspeed, m_hspeed, SetHSpeed, ToFloat)
METHOD_VARIABLE(vspeed, m_vspeed, SetVSpeed, ToFloat)
METHOD_VARIABLE(direction, m_direction, SetDirection, ToFloat)
METHOD_VARIABLE(speed, m_speed, SetSpeed, ToFloat)
FIELD_VARIABLE(friction, m_friction, ToFloat)
FIELD_VARIABLE(gravity, m_gravity, ToFloat)
METHOD_VARIABLE(gravity_direction, GravityDirection(), SetGravityDirection, ToFloat)
READ_VARIABLE(object_index, i->m_objectIndex)
READ_VARIABLE(id, i->m_id)

int32_t AlarmSlot(int32_t index) { return index >= 0 && index < INSTANCE_ALARM_COUNT ? index : 0; }
// The index picks the alarm; the other variables ignore theirs. One outside the range reads slot
// 0, so index -1 gives the same alarm as index 0.
bool Get_alarm(CGameInstance* i, int32_t index, SValue* r) { return i && RealOk(r, i->GetAlarm(AlarmSlot(index))); }
// Uses the same slot rule as the getter, so an out-of-range index writes alarm 0. The value is
// rounded by Near32: 29.7 sets 30.
bool Set_alarm(CGameInstance* i, int32_t index, const SValue* v) {
  if (i) i->SetAlarm(AlarmSlot(index), Near32(v));
  return true;
}

// These three go through Bit, so -1 turns them on; timeline_running and timeline_loop go through
// Flag, where -1 turns them off.
FIELD_VARIABLE(solid, m_solid, Bit)
FIELD_VARIABLE(visible, m_visible, Bit)
FIELD_VARIABLE(persistent, m_persistent, Bit)

READ_VARIABLE(depth, i->m_depth)
bool Set_depth(CGameInstance* i, int32_t, const SValue* v) {
  if (i) i->SetDepth(ToFloat(v));
  return true;
}

// Refreshes the box before each read, so none of the four edges is taken from m_bbox without it.
// The reference points into the instance and lives no longer than it does.
const SInstanceBox& FreshBox(CGameInstance* i) {
  Instance_RefreshBox(i);
  return i->m_bbox;
}
READ_VARIABLE(bbox_left, FreshBox(i).left)
READ_VARIABLE(bbox_right, FreshBox(i).right)
READ_VARIABLE(bbox_top, FreshBox(i).top)
READ_VARIABLE(bbox_bottom, FreshBox(i).bottom)

READ_VARIABLE(sprite_index, i->m_spriteIndex)
bool Set_sprite_index(CGameInstance* i, int32_t, const SValue* v) {
  if (!i) return true;
  SValue copy = *v;
  i->SetSpriteIndex(SValue_ToInt32(copy));
  return true;
}
METHOD_VARIABLE(image_index, m_imageIndex, SetImageIndex, ToFloat)
READ_VARIABLE(image_single, i->m_imageSpeed != 0 ? -1.0 : double(i->m_imageIndex))
bool Set_image_single(CGameInstance* i, int32_t, const SValue* v) {
  // Combines frame and speed in one variable. Writing 3 stores index 3 and speed 0, and a read
  // then gives 3; if image_speed is later set to 0.5, a read gives -1.
  if (!i) return true;
  double n = Number(v);
  if (n >= 0) {
    i->m_imageIndex = static_cast<float>(n);
    i->m_imageSpeed = 0;
  } else {
    // A negative number only starts the animation at speed 1; the current frame index is kept, and
    // the number itself is not stored.
    i->m_imageSpeed = 1;
  }
  return true;
}
READ_VARIABLE(image_number, i->GetImageNumber())

// A fact of the instance's sprite scaled by the image scale (f32), 0 without a sprite.
double SpriteFact(CGameInstance* i, int32_t SSpriteFacts::*fact, float scale) {
  // The member pointer picks width, height or an origin from the facts, so one body serves four
  // variables. The product is taken in float: width 32 with scale 1.5 gives 48, and with scale -1
  // it gives -32.
  SSpriteFacts facts;
  if (!InstanceSprite_Facts(i->m_spriteIndex, facts)) return 0;
  return static_cast<float>(static_cast<float>(facts.*fact) * scale);
}
READ_VARIABLE(sprite_width, SpriteFact(i, &SSpriteFacts::width, i->m_imageXScale))
READ_VARIABLE(sprite_height, SpriteFact(i, &SSpriteFacts::height, i->m_imageYScale))
READ_VARIABLE(sprite_xoffset, SpriteFact(i, &SSpriteFacts::xorigin, i->m_imageXScale))
READ_VARIABLE(sprite_yoffset, SpriteFact(i, &SSpriteFacts::yorigin, i->m_imageYScale))

METHOD_VARIABLE(image_xscale, m_imageXScale, SetImageXScale, ToFloat)
METHOD_VARIABLE(image_yscale, m_imageYScale, SetImageYScale, ToFloat)
METHOD_VARIABLE(image_angle, m_imageAngle, SetImageAngle, ToFloat)
FIELD_VARIABLE(image_alpha, m_imageAlpha, ToFloat)
READ_VARIABLE(image_blend, i->m_imageBlend)
bool Set_image_blend(CGameInstance* i, int32_t, const SValue* v) {
  // The number is rounded to a signed integer and then taken as unsigned, so -1 becomes
  // 4294967295. Whole values up to 16777216 pass the float step of Near32 exactly.
  if (i) i->m_imageBlend = static_cast<uint32_t>(Near32(v));
  return true;
}
FIELD_VARIABLE(image_speed, m_imageSpeed, ToFloat)
METHOD_VARIABLE(mask_index, m_maskIndex, SetMaskIndex, Near32)

READ_VARIABLE(path_index, i->m_pathIndex)
METHOD_VARIABLE(path_position, m_pathPosition, SetPathPosition, ToFloat)
METHOD_VARIABLE(path_positionprevious, m_pathPositionPrevious, SetPathPositionPrevious, ToFloat)
// A field of the side record: read as the default without one, written into
// one made then (a default written into none makes none).
#define EXTRAS_VARIABLE(name, field, convert)                                                       \
  double Num_##name(CGameInstance* i) { return i->ExtrasRead().field; }                            \
  void SetNum_##name(CGameInstance* i, double v) { i->SetExtra(&SInstanceExtras::field, convert(v)); } \
  bool Get_##name(CGameInstance* i, int32_t, SValue* r) { return i && RealOk(r, Num_##name(i)); } \
  bool Set_##name(CGameInstance* i, int32_t, const SValue* v) {                              \
    if (i) SetNum_##name(i, Number(v));                                                      \
    return true;                                                                             \
  }
METHOD_VARIABLE(path_speed, PathSpeed(), SetPathSpeed, ToFloat)
EXTRAS_VARIABLE(path_scale, pathScale, ToFloat)
EXTRAS_VARIABLE(path_orientation, pathOrientation, ToFloat)
EXTRAS_VARIABLE(path_endaction, pathEndAction, Near32)

EXTRAS_VARIABLE(timeline_index, timelineIndex, Near32)
EXTRAS_VARIABLE(timeline_position, timelinePosition, ToFloat)
EXTRAS_VARIABLE(timeline_speed, timelineSpeed, ToFloat)
FIELD_VARIABLE(timeline_running, m_timelineRunning, Flag)
EXTRAS_VARIABLE(timeline_loop, timelineLoop, Flag)

// Physics: bodies come with the physics world of a room, which does not run
// yet, so every instance is without a body.
bool Get_physics(CGameInstance*, int32_t, SValue*) { return false; }
bool Set_physics_world(CGameInstance*, int32_t, const SValue*) {
  VM_Error("Can not set any physics properties as physics has not been in this room.");
  return false;
}
// Reports the object by name, or as undefined when there is no instance, and fails in both cases,
// unlike the ordinary setters, which return true for a null instance.
bool Set_physics_body(CGameInstance* i, int32_t, const SValue*) {
  const SReportName name =
      Error_ReportName(i ? Object_GetName(i->m_objectIndex) : "<undefined>", kMessageNameLimit);
  VM_Error("Can not set the physics property for object \"%.*s%s\", as physics have not been enabled for this object.",
           name.length, name.text, name.marker);
  return false;
}

// The instance's layer: -1 when on none or on a managed layer.
double LayerOf(const CGameInstance* i) {
  if (!i->m_onLayer || !Run_Room) return -1;
  CRoomLayer* layer = Run_Room->FindLayer(i->m_layerId);
  // A managed layer answers -1 just as no layer does, in line with layer_get_all, which leaves
  // managed layers out.
  return layer && !layer->m_managed ? layer->m_id : -1;
}
READ_VARIABLE(layer, LayerOf(i))
bool Set_layer(CGameInstance* i, int32_t, const SValue* v) {
  if (!i) return true;
  CGameRoom* room = Room_Running();
  // Taken off first, while m_layerId still holds the old layer's id.
  room->RemoveInstanceFromLayer(i);
  // Drops the fraction toward zero, so 5.9 gives layer 5, where Near32 would give 6.
  i->m_layerId = static_cast<int32_t>(std::trunc(Number(v)));
  // Looked up after the removal, since taking an instance off can destroy a managed layer. An id
  // that matches no layer leaves the instance added to none.
  if (CRoomLayer* layer = room->FindLayer(i->m_layerId)) room->AddInstanceToLayerPtr(layer, i);
  return true;
}

#undef FIELD_VARIABLE
#undef METHOD_VARIABLE
#undef READ_VARIABLE

}  // namespace

// Each macro turns one name into both the script's string and the pasted names Get_, Set_, Num_
// and SetNum_, so a variable and its functions cannot drift apart: a missing function stops the
// build.
void InstanceVariables_Bind() {
#define RW(name) Variable_BuiltIn_Bind(#name, Get_##name, Set_##name)
// With number forms: a field or method variable, a read-only one, one with its own setter.
#define RWN(name) Variable_BuiltIn_Bind(#name, Get_##name, Set_##name, Num_##name, SetNum_##name)
#define RON(name) Variable_BuiltIn_Bind(#name, Get_##name, nullptr, Num_##name, nullptr)
// The number setter is null because the handwritten Set_ of these variables has no SetNum_
// counterpart; writes have to arrive as a script value.
#define RWR(name) Variable_BuiltIn_Bind(#name, Get_##name, Set_##name, Num_##name, nullptr)
  RWN(x);
  RWN(y);
  RWN(xprevious);
  RWN(yprevious);
  RWN(xstart);
  RWN(ystart);
  RWN(hspeed);
  RWN(vspeed);
  RWN(direction);
  RWN(speed);
  RWN(friction);
  RWN(gravity);
  RWN(gravity_direction);
  RON(object_index);
  RON(id);
  // Bound without number forms, since those take only an instance and could not say which alarm.
  RW(alarm);
  RWN(solid);
  RWN(visible);
  RWN(persistent);
  RWR(depth);
  RON(bbox_left);
  RON(bbox_right);
  RON(bbox_top);
  RON(bbox_bottom);
  RWR(sprite_index);
  RWN(image_index);
  RWR(image_single);
  RON(image_number);
  RON(sprite_width);
  RON(sprite_height);
  RON(sprite_xoffset);
  RON(sprite_yoffset);
  RWN(image_xscale);
  RWN(image_yscale);
  RWN(image_angle);
  RWN(image_alpha);
  RWR(image_blend);
  RWN(image_speed);
  RWN(mask_index);
  RON(path_index);
  RWN(path_position);
  RWN(path_positionprevious);
  RWN(path_speed);
  RWN(path_scale);
  RWN(path_orientation);
  RWN(path_endaction);
  RWN(timeline_index);
  RWN(timeline_position);
  RWN(timeline_speed);
  RWN(timeline_running);
  RWN(timeline_loop);
  // Settable physics variables: those of position and velocity need the world first.
  static const char* const kPhysicsWorld[] = {"phy_position_x", "phy_position_y", "phy_linear_velocity_x",
                                              "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y"};
  static const char* const kPhysicsSettable[] = {
      "phy_rotation",        "phy_position_x",      "phy_position_y",      "phy_angular_velocity",
      "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",       "phy_speed_y",
      "phy_angular_damping", "phy_linear_damping",  "phy_bullet",          "phy_fixed_rotation",
      "phy_active"};
  for (const char* name : kPhysicsSettable) {
    bool world = std::any_of(std::begin(kPhysicsWorld), std::end(kPhysicsWorld),
                             [&](const char* w) { return std::string_view(w) == name; });
    // Reads of these names fail through Get_physics. phy_position_x is in kPhysicsWorld and gets
    // Set_physics_world; phy_rotation is not and gets Set_physics_body.
    Variable_BuiltIn_Bind(name, Get_physics, world ? Set_physics_world : Set_physics_body);
  }
  static const char* const kPhysicsRead[] = {
      "phy_mass",    "phy_inertia",   "phy_com_x",     "phy_com_y",           "phy_speed",
      "phy_dynamic", "phy_kinematic", "phy_sleeping",  "phy_position_xprevious", "phy_position_yprevious",
      "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y"};
  for (const char* name : kPhysicsRead) Variable_BuiltIn_Bind(name, Get_physics, nullptr);
  RWR(layer);
#undef RW
#undef RWN
#undef RON
#undef RWR
}

#undef EXTRAS_VARIABLE
