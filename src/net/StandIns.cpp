#include "net/StandIns.h"

#include <iterator>

void ProcessNetworking() {}
void QuitNetworkingFunctions() {}
void Wallpaper_InitNetworkManager() {}
void Wallpaper_ProcessNetworkManager() {}

StandInTable NetStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(ProcessNetworking, "nothing: no network events"),
        SOLVANE_STAND_IN(QuitNetworkingFunctions, "nothing"),
        SOLVANE_STAND_IN(Wallpaper_InitNetworkManager, "nothing"),
        SOLVANE_STAND_IN(Wallpaper_ProcessNetworkManager, "nothing"),
    };
    return {"net", kEntries, std::size(kEntries)};
}
