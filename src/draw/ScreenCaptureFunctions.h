// Screen capture and pixel reads, and what the surface functions share with
// them: turning a grabbed pixel into a script value and saving RGBA pixels
// as a PNG in the save area.
#pragma once

#include <cstdint>

struct RValue;

// result becomes the pixel (in the texture format's layout) as a number or
// a new array; false, leaving the number 0, for a format it cannot convert.
bool ConvertSurfColToRValue(const uint8_t* pixel, int format, RValue* result);
// Drops the alpha of a pixel value: a number keeps its low 24 bits, an
// array its first three elements.
void DropPixelAlpha(RValue* value);
// Sets the alpha of width x height RGBA8 pixels to 255: saved pictures are
// opaque, as the screen shows them.
void MakeOpaque(uint8_t* pixels, int width, int height);
// Writes width x height RGBA8 pixels, made opaque, as a PNG under the game's
// file name; a name outside the save area writes nothing (logged).
bool SaveOpaquePNG(const char* name, uint8_t* pixels, int width, int height);

void AddScreenCaptureFunctions();
