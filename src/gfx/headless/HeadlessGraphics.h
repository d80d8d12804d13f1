// The graphics back end without a device: the window, frames and textures
// accept their calls and draw nothing.
#pragma once

#include "gfx/GraphicsDevice.h"

const GraphicsBackend* HeadlessGraphicsBackend();
