/*
 * Defines a do-nothing function and two variables at neutral values, then lists all three with a
 * short note on each in a static table.
 */
#include "gfx/StandIns.h"

#include <iterator>

void Graphics_EndInit() {}
const char* ShaderErrorName = nullptr;
int32_t ShaderVorP = 0;

StandInTable GraphicsStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Graphics_EndInit, "nothing"),
        SOLVANE_STAND_IN(ShaderErrorName, "null: no shader error names its shader"),
        SOLVANE_STAND_IN(ShaderVorP, "0"),
    };
    return {"gfx", kEntries, std::size(kEntries)};
}
