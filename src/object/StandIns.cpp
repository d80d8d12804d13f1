#include "object/StandIns.h"

#include <iterator>

void Path_Init() {}
bool Path_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void Path_Quit() {}
void INITIALIZE_Path() {}

StandInTable ObjectStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Path_Init, "nothing"),
        SOLVANE_STAND_IN(Path_Load, "true, the chunk unread: no paths"),
        SOLVANE_STAND_IN(Path_Quit, "nothing"),
        SOLVANE_STAND_IN(INITIALIZE_Path, "nothing"),
    };
    return {"object", kEntries, std::size(kEntries)};
}
