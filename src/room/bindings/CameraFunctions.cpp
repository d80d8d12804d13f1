// The camera functions' registrar, the checks every camera handler shares,
// and the handlers that make, destroy, apply and copy cameras.
#include "room/bindings/CameraFunctions.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "vm/ArgumentReaders.h"

namespace camerafn {

// Handlers with a fixed argument count call this before anything else. The result is set to -1 up
// front, so a handler that returns early, or has nothing to report, needs no further write. On
// false the error is already raised, and the handler must return without reading its arguments.
bool Start(RValue& result, int argc, int count, const char* name)
{
    SetReal(&result, -1.0);
    if (argc == count) return true;
    QXError("%s() - wrong number of arguments", name);
    return false;
}

// Null when the manager finds no camera for the id in the first argument, so callers must test the
// pointer before using it.
CCamera* CameraArg(RValue* args) { return CameraManager().GetCamera(QXGetInt32(args, 0)); }

void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetReal(&result, -1.0);
    if (argc != 0) return QXError("camera_create() - doesn't take any arguments");
    // Overwrites the -1 with the new camera's id, which is how scripts name the camera in later
    // calls.
    SetReal(&result, double(CameraManager().CreateCamera()->m_id));
}

void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    // Only a minimum is checked, so Start, which wants an exact count, doesn't fit here. Testing
    // before CreateCamera also means that a refused call leaves no unused camera behind.
    if (argc < 4) return QXError("camera_create_view() - must have at least 4 arguments");
    CCamera* camera = CameraManager().CreateCamera();
    camera->m_viewX = QXGetFloat(args, 0);
    camera->m_viewY = QXGetFloat(args, 1);
    camera->m_viewWidth = QXGetFloat(args, 2);
    camera->m_viewHeight = QXGetFloat(args, 3);
    camera->m_viewAngle = argc > 4 ? QXGetFloat(args, 4) : 0.0f;
    // Optional arguments are positional: a call with six sets angle and target, and leaves both
    // speeds at -1 and both borders at 0. To give a border, a script must therefore pass the
    // angle, target and speeds as well. Arguments after the tenth are ignored.
    camera->m_target = argc > 5 ? QXGetInt32(args, 5) : -1;
    camera->m_speedX = argc > 6 ? QXGetFloat(args, 6) : -1.0f;
    camera->m_speedY = argc > 7 ? QXGetFloat(args, 7) : -1.0f;
    camera->m_borderX = argc > 8 ? QXGetFloat(args, 8) : 0.0f;
    camera->m_borderY = argc > 9 ? QXGetFloat(args, 9) : 0.0f;
    // The matrices are built last, once the fields hold their values, and around the view's centre
    // rather than its corner. A view at (100, 50) of size 320 by 180 is built around (260, 140).
    camera->Build2DView(camera->m_viewX + camera->m_viewWidth / 2, camera->m_viewY + camera->m_viewHeight / 2);
    SetReal(&result, double(camera->m_id));
}

void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, argc, 1, "camera_destroy")) return;
    // Destroying also lets go of it as the active camera.
    if (const CCamera* camera = CameraArg(args)) CameraManager().DestroyCamera(camera->m_id);
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, argc, 1, "camera_apply")) return;
    CCamera* camera = CameraArg(args);
    // An unknown id changes nothing, so the camera applied before stays the active one.
    if (!camera) return;
    camera->ApplyMatrices();
    // This is the pointer that camera_get_active reads back.
    CameraManager().m_activeCamera = camera;
}

void F_CameraCopyTransforms(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, argc, 2, "camera_copy_transforms")) return;
    // The destination is the first argument and the source the second. Both are looked up and
    // compared before the first write, so a call that fails leaves the destination untouched.
    CCamera* to = CameraArg(args);
    if (!to) return QXError("camera_copy_transforms() - camera to copy to doesn't exist");
    CCamera* from = CameraManager().GetCamera(QXGetInt32(args, 1));
    if (!from) return QXError("camera_copy_transforms() - camera to copy from doesn't exist");
    if (from == to) return QXError("camera_copy_transforms() - source and destination cameras are the same");
    // The view rectangle, speeds, borders, angle and both matrices are carried over. m_target is
    // not, so the destination goes on with the target it had. A new view field has to be added to
    // this list by hand to be copied.
    to->m_viewX = from->m_viewX;
    to->m_viewY = from->m_viewY;
    to->m_viewWidth = from->m_viewWidth;
    to->m_viewHeight = from->m_viewHeight;
    to->m_speedX = from->m_speedX;
    to->m_speedY = from->m_speedY;
    to->m_borderX = from->m_borderX;
    to->m_borderY = from->m_borderY;
    to->m_viewAngle = from->m_viewAngle;
    // The source's matrices are taken as they stand instead of being rebuilt with Build2DView, so
    // ones a script has set itself survive the copy.
    to->SetViewMat(from->m_viewMat);
    to->SetProjMat(from->m_projMat);
}

void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!Start(result, argc, 0, "camera_get_active")) return;
    // With no active camera the -1 from Start remains.
    if (const CCamera* camera = CameraManager().m_activeCamera) SetReal(&result, double(camera->m_id));
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (!Start(result, argc, 0, "camera_get_default")) return;
    // The stored id is reported only while a camera with that id exists, so a default that has
    // since been destroyed reads as -1.
    if (CameraManager().GetCamera(DefaultCameraID)) SetReal(&result, double(DefaultCameraID));
}

void F_CameraSetDefault(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, argc, 1, "camera_set_default")) return;
    // Only an id that finds a camera is stored; any other leaves the earlier default in place,
    // without an error.
    if (const CCamera* camera = CameraArg(args)) DefaultCameraID = camera->m_id;
}

} // namespace camerafn

// Registered before the other families, as start-up runs it first: the
// order and the counts fix the functions' indices.
void CCameraManager::SetupQBLFunctions()
{
    using namespace camerafn;
    Function_Add("camera_create", F_CameraCreate, 0, true);
    // The count here is the minimum of 4, while the handler accepts up to six optional arguments
    // more. For the handlers above that go through Start, the count must equal the one passed
    // there, so change the two together.
    Function_Add("camera_create_view", F_CameraCreateView, 4, true);
    Function_Add("camera_destroy", F_CameraDestroy, 1, true);
    Function_Add("camera_apply", F_CameraApply, 1, true);
    Function_Add("camera_copy_transforms", F_CameraCopyTransforms, 2, true);
    Function_Add("camera_get_active", F_CameraGetActive, 0, true);
    Function_Add("camera_get_default", F_CameraGetDefault, 0, true);
    Function_Add("camera_set_default", F_CameraSetDefault, 1, true);
    Function_Add("camera_set_view_mat", F_CameraSetViewMat, 2, true);
    Function_Add("camera_set_proj_mat", F_CameraSetProjMat, 2, true);
    Function_Add("camera_set_update_script", F_CameraSetUpdateScript, 2, true);
    Function_Add("camera_set_begin_script", F_CameraSetBeginScript, 2, true);
    Function_Add("camera_set_end_script", F_CameraSetEndScript, 2, true);
    // Counts include the camera id: 3 stands for the camera and a pair of values, 2 for the camera
    // and one value.
    Function_Add("camera_set_view_pos", F_CameraSetViewPos, 3, true);
    Function_Add("camera_set_view_size", F_CameraSetViewSize, 3, true);
    Function_Add("camera_set_view_speed", F_CameraSetViewSpeed, 3, true);
    Function_Add("camera_set_view_border", F_CameraSetViewBorder, 3, true);
    Function_Add("camera_set_view_angle", F_CameraSetViewAngle, 2, true);
    Function_Add("camera_set_view_target", F_CameraSetViewTarget, 2, true);
    Function_Add("camera_get_view_mat", F_CameraGetViewMat, 1, true);
    Function_Add("camera_get_proj_mat", F_CameraGetProjMat, 1, true);
    Function_Add("camera_get_update_script", F_CameraGetUpdateScript, 1, true);
    Function_Add("camera_get_begin_script", F_CameraGetBeginScript, 1, true);
    Function_Add("camera_get_end_script", F_CameraGetEndScript, 1, true);
    // Position, size, speed and border are set in pairs but read back one value at a time, so each
    // pair has two getters that take just the camera.
    Function_Add("camera_get_view_x", F_CameraGetViewX, 1, true);
    Function_Add("camera_get_view_y", F_CameraGetViewY, 1, true);
    Function_Add("camera_get_view_width", F_CameraGetViewWidth, 1, true);
    Function_Add("camera_get_view_height", F_CameraGetViewHeight, 1, true);
    Function_Add("camera_get_view_speed_x", F_CameraGetViewSpeedX, 1, true);
    Function_Add("camera_get_view_speed_y", F_CameraGetViewSpeedY, 1, true);
    Function_Add("camera_get_view_border_x", F_CameraGetViewBorderX, 1, true);
    Function_Add("camera_get_view_border_y", F_CameraGetViewBorderY, 1, true);
    Function_Add("camera_get_view_angle", F_CameraGetViewAngle, 1, true);
    Function_Add("camera_get_view_target", F_CameraGetViewTarget, 1, true);
    // The view functions carry on the same index sequence, so a camera function inserted above
    // would shift all of these as well.
    Function_Add("view_get_camera", F_ViewGetCamera, 1, true);
    Function_Add("view_get_visible", F_ViewGetVisible, 1, true);
    Function_Add("view_get_xport", F_ViewGetXport, 1, true);
    Function_Add("view_get_yport", F_ViewGetYport, 1, true);
    Function_Add("view_get_wport", F_ViewGetWport, 1, true);
    Function_Add("view_get_hport", F_ViewGetHport, 1, true);
    Function_Add("view_get_surface_id", F_ViewGetSurfaceId, 1, true);
    Function_Add("view_set_camera", F_ViewSetCamera, 2, true);
    Function_Add("view_set_visible", F_ViewSetVisible, 2, true);
    Function_Add("view_set_xport", F_ViewSetXport, 2, true);
    Function_Add("view_set_yport", F_ViewSetYport, 2, true);
    Function_Add("view_set_wport", F_ViewSetWport, 2, true);
    Function_Add("view_set_hport", F_ViewSetHport, 2, true);
    Function_Add("view_set_surface_id", F_ViewSetSurfaceId, 2, true);
}
