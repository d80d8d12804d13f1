#include "room/StandIns.h"

#include <iterator>

void CameraManager_SetupQBLFunctions() {}
void Draw_Room() {}

StandInTable RoomStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(CameraManager_SetupQBLFunctions, "nothing: no camera functions registered"),
        SOLVANE_STAND_IN(Draw_Room, "nothing: rooms draw nothing"),
    };
    return {"room", kEntries, std::size(kEntries)};
}
