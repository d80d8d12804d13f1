// The graphics back end of the desktop window: an OpenGL ES 3 context on an
// SDL2 window. The game draws into a framebuffer object of the window's
// drawable size, which is copied to the window when a frame is ready.
#pragma once

#include "gfx/GraphicsDevice.h"

struct SDL_Window;

const GraphicsBackend* SdlGraphicsBackend();
// The window the device opens on (made by the platform back end); null
// when it goes, which releases the context made on it.
void SdlGraphics_SetWindow(SDL_Window* window);
// The window's drawable size changed: the frame is remade at the new size.
void SdlGraphics_Resized();
