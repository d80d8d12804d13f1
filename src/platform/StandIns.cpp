#include "platform/StandIns.h"

#include <iterator>

void Extension_PrePrepare() {}
void CleanGestures() {}
void VirtualKeyboardSetUIset(const char*) {}

StandInTable PlatformStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Extension_PrePrepare, "nothing"),
        SOLVANE_STAND_IN(CleanGestures, "nothing: no gestures tracked"),
        SOLVANE_STAND_IN(VirtualKeyboardSetUIset, "nothing: no on-screen keyboard"),
    };
    return {"platform", kEntries, std::size(kEntries)};
}
