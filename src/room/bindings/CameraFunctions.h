// The camera and view functions' handlers, split by what they act on, and
// the checks every camera handler starts with.
#pragma once

#include "vm/FunctionTable.h"

// Game code reaches a room's cameras through the handlers declared here, which share one
// signature: the arguments come in as a count and an array, and the answer goes out through the
// first parameter. The matrix and property handlers call Start, stop if it answers false, then let
// CameraArg turn argument 0 into a camera and do nothing more when that is null, so the preset -1
// stands. Changes to position, size and angle mark the camera's view dirty, and the matrix
// handlers rebuild a dirty view before they touch a matrix, which lets game code mix the two kinds
// of call.
class CCamera;

namespace camerafn {

// Sets the result to -1 and checks that exactly `count` arguments came:
// otherwise raises "NAME() - wrong number of arguments" and answers false.
bool Start(RValue& result, int argc, int count, const char* name);
// The camera that argument 0 names, or null.
CCamera* CameraArg(RValue* args);

// Cameras made, destroyed, applied and copied; the active and default ones.
void F_CameraCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraCreateView(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraApply(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraCopyTransforms(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetActive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetDefault(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetDefault(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The view and projection matrices as 16-number arrays.
void F_CameraSetViewMat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Needs the camera and an array of 16 numbers. Another kind of value or another length raises a
// script error and leaves the projection as it was.
void F_CameraSetProjMat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The answer is a fresh array filled from the numbers of the matrix. Changing an entry leaves the
// camera alone until the array is handed to camera_set_view_mat.
void F_CameraGetViewMat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// With no such camera the answer is the number -1 and not an array, so game code has to know the
// camera exists before indexing it.
void F_CameraGetProjMat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The scripts, the view rectangle, follow settings and target.
void F_CameraSetUpdateScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetBeginScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetEndScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetViewPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Takes the camera, the width and the height. Setting 640 and 360 stores both and marks the view
// dirty, so a matrix read next is rebuilt from the new size.
void F_CameraSetViewSize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Speeds, like borders, are stored without marking the view dirty, as the matrices are not built
// from them.
void F_CameraSetViewSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetViewBorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraSetViewAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The target is kept as one integer, and a negative one reads back as -1, meaning nothing is
// followed.
void F_CameraSetViewTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetUpdateScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetBeginScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetEndScript(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// This and the number getters below answer the stored field as it stands and do not cause a
// rebuild.
void F_CameraGetViewX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewSpeedX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewSpeedY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewBorderX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewBorderY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CameraGetViewTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The running room's views, through the view built-in variables.
void F_ViewGetCamera(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetXport(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetYport(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetWport(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetHport(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewGetSurfaceId(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetCamera(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetXport(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetYport(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetWport(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetHport(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ViewSetSurfaceId(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

} // namespace camerafn
