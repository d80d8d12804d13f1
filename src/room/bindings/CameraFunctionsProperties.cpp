// A camera's scripts, view rectangle, angle, follow speeds, borders and
// target, set and read by game code.
#include "core/RValue.h"
#include "room/Camera.h"
#include "room/bindings/CameraFunctions.h"
#include "vm/ArgumentReaders.h"

namespace camerafn {
namespace {

// Two numbers from arguments 1 and 2 into a pair of fields; the position,
// size and angle change what the matrices are built from.
void SetPair(RValue& result, int argc, RValue* args, const char* name, float CCamera::*a, float CCamera::*b,
             bool reshapes)
{
    // The count has to be checked before the arguments are touched, since args[1] and args[2]
    // exist only when three were passed.
    if (!Start(result, argc, 3, name)) return;
    // The result is not written again after Start, so a setter answers -1 whether or not the
    // camera was found.
    CCamera* camera = CameraArg(args);
    if (!camera) return;
    // The member pointers choose the fields: camera_set_view_pos(cam, 10, 20) arrives with m_viewX
    // and m_viewY, so 10 goes to the first and 20 to the second.
    camera->*a = QXGetFloat(args, 1);
    camera->*b = QXGetFloat(args, 2);
    // Marking the view is enough here, because the matrix handlers call BuildView on a dirty
    // camera before reading or replacing a matrix. Several changes in a row therefore share one
    // rebuild. The flag is only ever raised here, so a pair that does not reshape leaves an
    // earlier mark standing.
    if (reshapes) camera->m_viewDirty = true;
}

// Reads one float member and widens it to the double a script number holds. A missing camera
// leaves -1, which a field such as the x position can also hold.
void GetField(RValue& result, int argc, RValue* args, const char* name, float CCamera::*field)
{
    if (!Start(result, argc, 1, name)) return;
    if (const CCamera* camera = CameraArg(args)) SetReal(&result, double(camera->*field));
}

// Goes through the camera's own setter and not a member pointer, unlike the number fields, and
// passes the script value on unconverted.
void SetScript(RValue& result, int argc, RValue* args, const char* name, void (CCamera::*set)(const RValue&))
{
    if (!Start(result, argc, 2, name)) return;
    if (CCamera* camera = CameraArg(args)) (camera->*set)(args[1]);
}

void GetScript(RValue& result, int argc, RValue* args, const char* name, RValue CCamera::*script)
{
    if (!Start(result, argc, 1, name)) return;
    // The stored value is copied with ASSIGN_RValue and not as a number, so the script reads back
    // in whatever kind the camera holds it.
    if (const CCamera* camera = CameraArg(args)) ASSIGN_RValue(&result, &(camera->*script));
}

} // namespace

void F_CameraSetUpdateScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript(r, argc, args, "camera_set_update_script", &CCamera::SetUpdateScript);
}
void F_CameraSetBeginScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript(r, argc, args, "camera_set_begin_script", &CCamera::SetBeginScript);
}
void F_CameraSetEndScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript(r, argc, args, "camera_set_end_script", &CCamera::SetEndScript);
}
void F_CameraGetUpdateScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript(r, argc, args, "camera_get_update_script", &CCamera::m_updateScript);
}
void F_CameraGetBeginScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript(r, argc, args, "camera_get_begin_script", &CCamera::m_beginScript);
}
void F_CameraGetEndScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript(r, argc, args, "camera_get_end_script", &CCamera::m_endScript);
}

void F_CameraSetViewPos(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPair(r, argc, args, "camera_set_view_pos", &CCamera::m_viewX, &CCamera::m_viewY, true);
}
void F_CameraSetViewSize(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPair(r, argc, args, "camera_set_view_size", &CCamera::m_viewWidth, &CCamera::m_viewHeight, true);
}
// Passes false for the reshaping flag: how fast the camera follows has no part in the matrices, so
// no rebuild is asked for.
void F_CameraSetViewSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPair(r, argc, args, "camera_set_view_speed", &CCamera::m_speedX, &CCamera::m_speedY, false);
}
void F_CameraSetViewBorder(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPair(r, argc, args, "camera_set_view_border", &CCamera::m_borderX, &CCamera::m_borderY, false);
}

// Written out in full because SetPair expects two values and three arguments, while the angle is a
// single value after the camera.
void F_CameraSetViewAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(r, argc, 2, "camera_set_view_angle")) return;
    CCamera* camera = CameraArg(args);
    if (!camera) return;
    camera->m_viewAngle = QXGetFloat(args, 1);
    // The angle is among the things the matrices are built from, so leaving this out would let the
    // next matrix read answer the old rotation.
    camera->m_viewDirty = true;
}

// Stores the number without looking for an instance or object behind it, and does not mark the
// view dirty.
void F_CameraSetViewTarget(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(r, argc, 2, "camera_set_view_target")) return;
    if (CCamera* camera = CameraArg(args)) camera->m_target = QXGetInt32(args, 1);
}

// An instance id or an object index, handed back as an instance reference.
void F_CameraGetViewTarget(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(r, argc, 1, "camera_get_view_target")) return;
    const CCamera* camera = CameraArg(args);
    // Zero is a valid target, so the test is for negative numbers: a target of 0 comes back as a
    // reference, while -1 leaves the plain number -1 from Start.
    if (camera && camera->m_target >= 0) SetRef(&r, REF_INSTANCE, camera->m_target);
}

void F_CameraGetViewX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_x", &CCamera::m_viewX);
}
void F_CameraGetViewY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_y", &CCamera::m_viewY);
}
void F_CameraGetViewWidth(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_width", &CCamera::m_viewWidth);
}
void F_CameraGetViewHeight(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_height", &CCamera::m_viewHeight);
}
void F_CameraGetViewSpeedX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_speed_x", &CCamera::m_speedX);
}
void F_CameraGetViewSpeedY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_speed_y", &CCamera::m_speedY);
}
void F_CameraGetViewBorderX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_border_x", &CCamera::m_borderX);
}
void F_CameraGetViewBorderY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_border_y", &CCamera::m_borderY);
}
// Answers the angle last stored, even while the view is still dirty and the matrices have not
// caught up with it.
void F_CameraGetViewAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    GetField(r, argc, args, "camera_get_view_angle", &CCamera::m_viewAngle);
}

} // namespace camerafn
