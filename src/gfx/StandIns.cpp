#include "gfx/StandIns.h"

#include <iterator>

void Graphics_EndInit() {}
bool EffectDefs_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void EffectsManager_StepEffectsForRoom(CRoom*) {}
void InitBufferVertexFunctions() {}
const char* ShaderErrorName = nullptr;
int32_t ShaderVorP = 0;

StandInTable GraphicsStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Graphics_EndInit, "nothing"),
        SOLVANE_STAND_IN(EffectDefs_Load, "true, the chunk unread"),
        SOLVANE_STAND_IN(EffectsManager_StepEffectsForRoom, "nothing: layer effects never step"),
        SOLVANE_STAND_IN(InitBufferVertexFunctions, "nothing: no vertex-buffer functions are registered"),
        SOLVANE_STAND_IN(ShaderErrorName, "null: no shader error names its shader"),
        SOLVANE_STAND_IN(ShaderVorP, "0"),
    };
    return {"gfx", kEntries, std::size(kEntries)};
}
