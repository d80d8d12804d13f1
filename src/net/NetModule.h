// Networking, rollback and the live-wallpaper link as the runner sees them, still without work.
#pragma once

#include <cstdint>

void ProcessNetworking();
void QuitNetworkingFunctions();
void Wallpaper_InitNetworkManager();
void Wallpaper_ProcessNetworkManager();
