#include "platform/StandIns.h"

#include <iterator>

void IO_Render() {}
void Extension_PrePrepare() {}
void CleanGestures() {}

StandInTable PlatformStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(IO_Render, "nothing: no virtual keys drawn"),
        SOLVANE_STAND_IN(Extension_PrePrepare, "nothing"),
        SOLVANE_STAND_IN(CleanGestures, "nothing: no gestures tracked"),
    };
    return {"platform", kEntries, std::size(kEntries)};
}
