// What the room drawing asks of cameras: make one current for drawing, set
// one to a view rectangle, and run its begin, end and update scripts.
#pragma once

class CCamera;
struct RValue;

// Rebuilds a dirty view, sets the visible-area extents from the camera and
// hands its view and projection to the graphics layer (the projection
// flipped to match the current render target).
void RoomDraw_ApplyMatrices(CCamera* camera);
// Sets a camera to a view rectangle and makes it current for drawing;
// nothing for a null camera. A 3D camera keeps its own rectangle.
void RoomDraw_UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera);
// The default camera, or the manager's scratch camera when there is none,
// set to the rectangle and made active.
CCamera* RoomDraw_UpdateDefaultCamera(float x, float y, float width, float height, float angle);
// The camera's begin, end or update script; false when none ran.
bool RoomDraw_CameraBegin(CCamera* camera);
bool RoomDraw_CameraEnd(CCamera* camera);
bool RoomDraw_CameraScript(CCamera* camera, RValue& script);
// A view's camera once a frame: its update script, or else following its
// target instance within the borders, the room and the speed limit.
void RoomDraw_CameraUpdate(CCamera* camera);
