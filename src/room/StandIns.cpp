#include "room/StandIns.h"

#include <iterator>

void CameraManager_SetupQBLFunctions() {}
void DrawLayerTilemapElement(const float*, CLayer*, CLayerTilemapElement*, float, float, float) {}

StandInTable RoomStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(CameraManager_SetupQBLFunctions, "nothing: no camera functions registered"),
        SOLVANE_STAND_IN(DrawLayerTilemapElement, "nothing: tilemap layers draw nothing"),
    };
    return {"room", kEntries, std::size(kEntries)};
}
