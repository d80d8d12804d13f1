// The graphics back end without a display: an OpenGL ES 3 context on
// Mesa's surfaceless EGL platform (software rendering), drawing into a
// framebuffer object of the game's size. Where no EGL device can be opened
// it says so once and the game runs without drawing.
#pragma once

#include "gfx/GraphicsDevice.h"

const GraphicsBackend* HeadlessGraphicsBackend();

// Starts making the EGL display and context on a thread of its own (the
// driver's loading takes a good part of a start), so that it overlaps what
// the host does before the game opens the device; Open waits for it. Once
// per process; a later call does nothing.
void HeadlessGraphics_Prepare();
// Waits for that thread, for a host that ends before the game opened the
// device.
void HeadlessGraphics_FinishPreparing();
