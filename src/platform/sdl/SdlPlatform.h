// The platform back end of the desktop window: the game's window is an SDL2
// window made for an OpenGL ES 3 context. Messages are only logged (by the
// caller), so nothing blocks; gamepads are not opened.
#pragma once

#include "platform/PlatformDevice.h"

const PlatformBackend* SdlPlatformBackend();
