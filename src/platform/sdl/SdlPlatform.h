// The platform back end of the desktop window: the game's window is an SDL2
// window made for an OpenGL ES 3 context. Messages and dialogs are SDL's
// message boxes and a text-entry window of our own (SdlDialogs); gamepads
// are not opened.
#pragma once

#include "platform/PlatformDevice.h"

const PlatformBackend* SdlPlatformBackend();

struct SDL_Window;
// The game's window (null until it is made); dialogs are shown over it.
SDL_Window* SdlPlatform_Window();
