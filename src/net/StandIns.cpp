#include "net/StandIns.h"

#include <iterator>

void Wallpaper_InitNetworkManager() {}
void Wallpaper_ProcessNetworkManager() {}
void InitWallpaperFunctions() {}

StandInTable NetStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Wallpaper_InitNetworkManager, "nothing"),
        SOLVANE_STAND_IN(Wallpaper_ProcessNetworkManager, "nothing"),
        SOLVANE_STAND_IN(InitWallpaperFunctions, "nothing: no live-wallpaper functions are registered"),
    };
    return {"net", kEntries, std::size(kEntries)};
}
