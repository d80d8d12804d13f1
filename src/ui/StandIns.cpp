#include "ui/StandIns.h"

#include <iterator>

bool UILayers_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void FINALIZE_Yoga() {}

StandInTable UiStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(UILayers_Load, "true, the chunk unread: no UI layers"),
        SOLVANE_STAND_IN(FINALIZE_Yoga, "nothing"),
    };
    return {"ui", kEntries, std::size(kEntries)};
}
