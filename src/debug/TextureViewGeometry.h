// Where the texture window shows a texture and which part its magnifying
// tooltip shows, and the colours of its checkerboard.
#pragma once

#include <cstdint>

struct TextureDisplay {
    int32_t width = 0, height = 0;  // the image on screen; 0 x 0 shows nothing
};
// The largest power of two below the content width, and the height in
// proportion; a texture without width or height shows nothing.
TextureDisplay TextureDisplaySize(float contentWidth, int32_t textureWidth, int32_t textureHeight);

struct TooltipRegion {
    float side = 0;          // K: display pixels the tooltip magnifies
    float left = 0, top = 0; // L, M: from the image's origin, kept inside it
    float shown = 0;         // S: the tooltip image's side
};
// zoom 1..5; mouse relative to the image's origin.
TooltipRegion TextureTooltipRegion(float mouseX, float mouseY, const TextureDisplay& display, int32_t zoom);

// A checkerboard colour (components 0..1) packed with red in the low byte
// and opaque alpha, each product truncated.
uint32_t CheckerColour(const float rgb[3]);
