// The gesture_* built-ins: setters take seconds, inches, inches per second,
// degrees or a flag; getters answer reals (times in seconds).
#include <cstdint>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/value.h"
#include "platform/gesture_settings.h"

// Starts with the defaults of SGestureSettings; the setters write straight into it, so the next
// reader on the main thread sees a new value without any further step.
SGestureSettings Gesture_Settings;

namespace {

using TTime = int64_t SGestureSettings::*;
using TFloat = float SGestureSettings::*;

// Seconds to microseconds, truncated; out of the int64 range it saturates (NaN gives 0).
int64_t Microseconds(double seconds) {
  // The scaling is done in double so that fractions survive until the cast: 0.25 gives 250000, and
  // 0.0000015 gives 1.5, cut to 1.
  const double us = seconds * 1000000.0;
  // NaN is the one value unequal to itself; it must leave here, as both range tests below would
  // let it through to the cast.
  if (!(us == us)) return 0;
  // As a double this literal is 2 to the power 63, one above INT64_MAX, so equality has to
  // saturate too: casting a value outside the int64 range is undefined.
  if (us >= 9223372036854775807.0) return INT64_MAX;
  if (us <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(us);
}

// The member pointer is a template argument, so each field gets a plain function of the handler's
// signature and the table needs no extra data per row.
template <TTime Field>
void SetTime(SValue&, CGameInstance*, CGameInstance*, int, SValue* args) {
  Gesture_Settings.*Field = Microseconds(Arg_GetReal(args, 0));
}
template <TFloat Field>
void SetFloat(SValue&, CGameInstance*, CGameInstance*, int, SValue* args) {
  Gesture_Settings.*Field = Arg_GetFloat(args, 0);
}
template <TTime Field>
void GetTime(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  // Undoes the scaling of Microseconds: the default dragTime of 160000 reads back as about 0.16.
  SValue_SetReal(result, double(Gesture_Settings.*Field) * 0.000001);
}
template <TFloat Field>
void GetFloat(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  // Widening a float keeps its rounding: a stored 0.1f reads back as about 0.1000000015, not as
  // the double 0.1.
  SValue_SetReal(result, double(Gesture_Settings.*Field));
}
void SetTapCount(SValue&, CGameInstance*, CGameInstance*, int, SValue* args) {
  Gesture_Settings.tapCount = Arg_GetBool(args, 0);
}
void GetTapCount(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  SValue_SetReal(result, Gesture_Settings.tapCount ? 1.0 : 0.0);
}

// The first number matches what the handler reads: 1 for the setters, which take args[0], and 0
// for the getters, which ignore args. A new field needs a row in both halves, with the time
// templates for int64_t members and the float ones for float members.
const SBuiltinRow kGestureFunctions[] = {
    {"gesture_drag_time", SetTime<&SGestureSettings::dragTime>, 1, 0},
    {"gesture_drag_distance", SetFloat<&SGestureSettings::dragDistance>, 1, 0},
    {"gesture_flick_speed", SetFloat<&SGestureSettings::flickSpeed>, 1, 0},
    {"gesture_double_tap_time", SetTime<&SGestureSettings::doubleTapTime>, 1, 0},
    {"gesture_double_tap_distance", SetFloat<&SGestureSettings::doubleTapDistance>, 1, 0},
    {"gesture_pinch_distance", SetFloat<&SGestureSettings::pinchDistance>, 1, 0},
    {"gesture_pinch_angle_towards", SetFloat<&SGestureSettings::pinchAngleTowards>, 1, 0},
    {"gesture_pinch_angle_away", SetFloat<&SGestureSettings::pinchAngleAway>, 1, 0},
    {"gesture_rotate_time", SetTime<&SGestureSettings::rotateTime>, 1, 0},
    {"gesture_rotate_angle", SetFloat<&SGestureSettings::rotateAngle>, 1, 0},
    {"gesture_tap_count", SetTapCount, 1, 0},
    {"gesture_get_drag_time", GetTime<&SGestureSettings::dragTime>, 0, 0},
    {"gesture_get_drag_distance", GetFloat<&SGestureSettings::dragDistance>, 0, 0},
    {"gesture_get_flick_speed", GetFloat<&SGestureSettings::flickSpeed>, 0, 0},
    {"gesture_get_double_tap_time", GetTime<&SGestureSettings::doubleTapTime>, 0, 0},
    {"gesture_get_double_tap_distance", GetFloat<&SGestureSettings::doubleTapDistance>, 0, 0},
    {"gesture_get_pinch_distance", GetFloat<&SGestureSettings::pinchDistance>, 0, 0},
    {"gesture_get_pinch_angle_towards", GetFloat<&SGestureSettings::pinchAngleTowards>, 0, 0},
    {"gesture_get_pinch_angle_away", GetFloat<&SGestureSettings::pinchAngleAway>, 0, 0},
    {"gesture_get_rotate_time", GetTime<&SGestureSettings::rotateTime>, 0, 0},
    {"gesture_get_rotate_angle", GetFloat<&SGestureSettings::rotateAngle>, 0, 0},
    {"gesture_get_tap_count", GetTapCount, 0, 0},
};

}  // namespace

void InitGestureFunctions() {
  Code_Function_RegisterRows(kGestureFunctions);
}
