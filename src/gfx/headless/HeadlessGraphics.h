// The graphics back end without a display: an OpenGL ES 3 context on
// Mesa's surfaceless EGL platform (software rendering), drawing into a
// framebuffer object of the game's size. Where no EGL device can be opened
// it says so once and the game runs without drawing.
#pragma once

#include "gfx/GraphicsDevice.h"

const GraphicsBackend* HeadlessGraphicsBackend();
