// Stand-ins for rollback and the live-wallpaper link, not built yet: they
// accept their calls and do no work (the registrars of their script
// functions register nothing).
#pragma once

#include "core/StandInTable.h"

void Wallpaper_InitNetworkManager();
void Wallpaper_ProcessNetworkManager();

void InitMultiplayerFunctions();
void InitWallpaperFunctions();

StandInTable NetStandIns();
