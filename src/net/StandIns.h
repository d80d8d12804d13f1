// Stand-ins for the live-wallpaper link, not built yet: they
// accept their calls and do no work (the registrars of their script
// functions register nothing).
#pragma once

#include "core/StandInTable.h"

void Wallpaper_InitNetworkManager();
void Wallpaper_ProcessNetworkManager();

void InitWallpaperFunctions();

StandInTable NetStandIns();
