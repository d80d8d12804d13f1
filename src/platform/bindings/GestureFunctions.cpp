// The gesture settings as game code reads and changes them: times in
// seconds (kept in microseconds), distances in inches, angles in degrees.
// No range checks: what game code gives is kept.
#include "platform/bindings/GestureFunctions.h"

#include "core/RValue.h"
#include "core/Saturate.h"
#include "platform/Gestures.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Returns a reference to the one global settings object, so a setter's change is what the matching
// getter reads next. Nothing is copied or cached here.
GestureSettings& S() { return g_GestureSettings; }

// Scaled as a double, then cut toward zero: 0.25 seconds is kept as 250000, and 0.0000015 seconds
// as 1. The saturating conversion keeps a huge script value at the limit of the 64-bit range,
// where a plain cast would be undefined.
int64_t Micros(RValue* args) { return TruncSaturated64(QXGetReal(args, 0) * 1000000.0); }
// Converts to double before dividing, so 250000 reads back as 0.25; an integer division would give
// 0.
void Seconds(RValue& result, int64_t micros) { SetReal(&result, double(micros) / 1000000.0); }

// The time settings pass through Micros on the way in and Seconds on the way out. Both halves of a
// pair have to change together, or scripts would read back a value a million times off.
void F_GestureDragTime(RValue&, CInstance*, CInstance*, int, RValue* args) { S().dragTime = Micros(args); }
void F_GestureGetDragTime(RValue& result, CInstance*, CInstance*, int, RValue*) { Seconds(result, S().dragTime); }
// Taken as a float, so a script that sets 0.1 reads back about 0.100000001. Comparing the getter's
// result for exact equality can fail for such values.
void F_GestureDragDistance(RValue&, CInstance*, CInstance*, int, RValue* args) { S().dragDistance = QXGetFloat(args, 0); }
void F_GestureGetDragDistance(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, S().dragDistance); }
// Kept in the unit the script used, with no scaling in either direction.
void F_GestureFlickSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) { S().flickSpeed = QXGetFloat(args, 0); }
void F_GestureGetFlickSpeed(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, S().flickSpeed); }
void F_GestureDoubleTapTime(RValue&, CInstance*, CInstance*, int, RValue* args) { S().doubleTapTime = Micros(args); }
void F_GestureGetDoubleTapTime(RValue& result, CInstance*, CInstance*, int, RValue*) { Seconds(result, S().doubleTapTime); }
// Separate from the double-tap time: setting one leaves the other as it was.
void F_GestureDoubleTapDistance(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    S().doubleTapDistance = QXGetFloat(args, 0);
}
void F_GestureGetDoubleTapDistance(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, S().doubleTapDistance);
}
void F_GesturePinchDistance(RValue&, CInstance*, CInstance*, int, RValue* args) { S().pinchDistance = QXGetFloat(args, 0); }
void F_GestureGetPinchDistance(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, S().pinchDistance); }
// Kept as given, without wrapping: 370 reads back as 370, not 10. The towards and away angles are
// two independent fields, and nothing here keeps one in line with the other.
void F_GesturePinchAngleTowards(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    S().pinchAngleTowards = QXGetFloat(args, 0);
}
void F_GestureGetPinchAngleTowards(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, S().pinchAngleTowards);
}
void F_GesturePinchAngleAway(RValue&, CInstance*, CInstance*, int, RValue* args) { S().pinchAngleAway = QXGetFloat(args, 0); }
void F_GestureGetPinchAngleAway(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, S().pinchAngleAway); }
// A time like the drag and double-tap ones, so it needs the microsecond conversion that the rotate
// angle below does without.
void F_GestureRotateTime(RValue&, CInstance*, CInstance*, int, RValue* args) { S().rotateTime = Micros(args); }
void F_GestureGetRotateTime(RValue& result, CInstance*, CInstance*, int, RValue*) { Seconds(result, S().rotateTime); }
void F_GestureRotateAngle(RValue&, CInstance*, CInstance*, int, RValue* args) { S().rotateAngle = QXGetFloat(args, 0); }
void F_GestureGetRotateAngle(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, S().rotateAngle); }
// Kept as a yes or no despite the name: a script that sets 3 reads back 1, because the getter
// turns the flag into 1 or 0.
void F_GestureTapCount(RValue&, CInstance*, CInstance*, int, RValue* args) { S().tapCount = QXGetBool(args, 0); }
void F_GestureGetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, S().tapCount ? 1 : 0); }

} // namespace

// Setters are registered with one argument and getters with none, matching what the handlers read:
// a setter uses argument 0 without checking the count. A new setting needs both entries here.
void AddGestureFunctions()
{
    Function_Add("gesture_drag_time", F_GestureDragTime, 1, false);
    Function_Add("gesture_get_drag_time", F_GestureGetDragTime, 0, false);
    Function_Add("gesture_drag_distance", F_GestureDragDistance, 1, false);
    Function_Add("gesture_get_drag_distance", F_GestureGetDragDistance, 0, false);
    Function_Add("gesture_flick_speed", F_GestureFlickSpeed, 1, false);
    Function_Add("gesture_get_flick_speed", F_GestureGetFlickSpeed, 0, false);
    Function_Add("gesture_double_tap_time", F_GestureDoubleTapTime, 1, false);
    Function_Add("gesture_get_double_tap_time", F_GestureGetDoubleTapTime, 0, false);
    Function_Add("gesture_double_tap_distance", F_GestureDoubleTapDistance, 1, false);
    Function_Add("gesture_get_double_tap_distance", F_GestureGetDoubleTapDistance, 0, false);
    Function_Add("gesture_pinch_distance", F_GesturePinchDistance, 1, false);
    Function_Add("gesture_get_pinch_distance", F_GestureGetPinchDistance, 0, false);
    Function_Add("gesture_pinch_angle_towards", F_GesturePinchAngleTowards, 1, false);
    Function_Add("gesture_get_pinch_angle_towards", F_GestureGetPinchAngleTowards, 0, false);
    Function_Add("gesture_pinch_angle_away", F_GesturePinchAngleAway, 1, false);
    Function_Add("gesture_get_pinch_angle_away", F_GestureGetPinchAngleAway, 0, false);
    Function_Add("gesture_rotate_time", F_GestureRotateTime, 1, false);
    Function_Add("gesture_get_rotate_time", F_GestureGetRotateTime, 0, false);
    Function_Add("gesture_rotate_angle", F_GestureRotateAngle, 1, false);
    Function_Add("gesture_get_rotate_angle", F_GestureGetRotateAngle, 0, false);
    Function_Add("gesture_tap_count", F_GestureTapCount, 1, false);
    Function_Add("gesture_get_tap_count", F_GestureGetTapCount, 0, false);
}
