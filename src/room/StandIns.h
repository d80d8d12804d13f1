// Stand-ins for the camera and view script functions and the drawing of
// tilemap elements, not built yet: they do no work.
#pragma once

#include "core/StandInTable.h"

struct CLayer;
struct CLayerTilemapElement;

void CameraManager_SetupQBLFunctions();
// A tilemap element of a layer (with a layer, x, y and depth are not used).
void DrawLayerTilemapElement(const float rect[4], CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth);

StandInTable RoomStandIns();
