#include "gfx/StandIns.h"

#include <iterator>

void Graphics_EndInit() {}
void FINALIZE_Graphics_Display() {}
bool EffectDefs_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void EffectsManager_StepEffectsForRoom(CRoom*) {}

StandInTable GraphicsStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Graphics_EndInit, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Graphics_Display, "nothing"),
        SOLVANE_STAND_IN(EffectDefs_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(EffectsManager_StepEffectsForRoom, "nothing: layer effects never step"),
    };
    return {"gfx", kEntries, std::size(kEntries)};
}
