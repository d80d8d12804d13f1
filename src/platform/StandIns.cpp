#include "platform/StandIns.h"

#include <iterator>

#include "core/Console.h"

void CallExtensionFunction(const char*, const char*, int, const char* const*, const double*, const int32_t*,
                           double&, std::string&, bool&)
{
    ReleaseConsoleOutput("Attempting to call extension function without any extensions\n");
}

StandInTable PlatformStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(CallExtensionFunction, "logs that no extension class exists; the result stays 0"),
    };
    return {"platform", kEntries, std::size(kEntries)};
}
