// The framebuffer object that stands for the screen on both GL back ends:
// an RGBA8 colour texture with a packed depth and stencil buffer, the size
// the back end asks for.
#pragma once

#include <cstdint>

struct ScreenFramebuffer {
    uint32_t framebuffer = 0, colour = 0, depthStencil = 0;
    int width = 0, height = 0;
};

// Makes the framebuffer (freeing one made before) and leaves it bound; false,
// with the reason on the debug console, when the GL cannot complete it.
bool ScreenFramebuffer_Make(ScreenFramebuffer& target, int width, int height);
// Frees it and binds the default framebuffer; nothing when none was made.
void ScreenFramebuffer_Free(ScreenFramebuffer& target);
