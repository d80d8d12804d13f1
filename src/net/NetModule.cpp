/*
 * Empty bodies: calling any of these four functions does nothing.
 */
#include "net/NetModule.h"

void ProcessNetworking() {}
void QuitNetworkingFunctions() {}
void Wallpaper_InitNetworkManager() {}
void Wallpaper_ProcessNetworkManager() {}
