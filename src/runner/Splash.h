// The splash picture shown before the runner starts: a PNG image over a
// solid colour, faded in by the caller's alpha.
#pragma once

#include <cstdint>

// Draws one splash frame on the screen's framebuffer: clears it to the
// colour times alpha, then draws the image (decoded once and kept) as one
// quad whose colour is alpha. Fill mode 2 stretches the image over the
// screen, 1 fits all of it, any other value covers the screen. Nothing
// happens without a GL device.
void RenderSplash(const uint8_t* png, uint32_t length, int fillMode, float red, float green, float blue, float alpha);
// Releases the splash texture and the decoded image.
void FreeSplash();

// The quad of an image of that size on a screen of that size, in clip
// space: left, right, bottom, top.
struct SplashQuad {
    float left, right, bottom, top;
};
SplashQuad SplashQuadFor(int imageWidth, int imageHeight, int screenWidth, int screenHeight, int fillMode);
