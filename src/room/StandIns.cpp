#include "room/StandIns.h"

#include <iterator>

void CameraManager_SetupQBLFunctions() {}

StandInTable RoomStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(CameraManager_SetupQBLFunctions, "nothing: no camera functions registered"),
    };
    return {"room", kEntries, std::size(kEntries)};
}
