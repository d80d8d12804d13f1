#include "net/StandIns.h"

#include <iterator>

void ProcessNetworking() {}
void QuitNetworkingFunctions() {}
void Wallpaper_InitNetworkManager() {}
void Wallpaper_ProcessNetworkManager() {}
void InitNetworkingFunctions() {}
void InitWallpaperFunctions() {}

StandInTable NetStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(ProcessNetworking, "nothing: no network events"),
        SOLVANE_STAND_IN(QuitNetworkingFunctions, "nothing"),
        SOLVANE_STAND_IN(Wallpaper_InitNetworkManager, "nothing"),
        SOLVANE_STAND_IN(Wallpaper_ProcessNetworkManager, "nothing"),
        SOLVANE_STAND_IN(InitNetworkingFunctions, "nothing: no networking functions are registered"),
        SOLVANE_STAND_IN(InitWallpaperFunctions, "nothing: no live-wallpaper functions are registered"),
    };
    return {"net", kEntries, std::size(kEntries)};
}
