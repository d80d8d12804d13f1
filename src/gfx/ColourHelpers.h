// Small colour conversions of the drawing code. Colours are 0xBBGGRR with
// alpha, where present, in the top byte.
#pragma once

#include <cstdint>

// Alpha from 0..1 (clamped; NaN gives 0) to 0..255, truncated.
uint32_t ConvertAlpha(float alpha);
// The colour's RGB with the low byte of alpha on top.
uint32_t GR_Color_To_D3DColor(uint32_t colour, uint32_t alpha);
uint32_t GR_D3DColor_Change_Alpha(uint32_t colour, uint32_t alpha);
// colour1 x (1 - amount) + colour2 x amount per channel, rounded to the
// nearest (ties to even); the alpha byte of the result is 0.
uint32_t GR_Color_Merge(uint32_t colour1, uint32_t colour2, float amount);

// Red, green and blue packed red-high (the TRGB word); red is not masked.
uint32_t Color_RGB(int red, int green, int blue);
// A TRGB word to a colour word (red in the low byte).
uint32_t Color_RGBToColor(uint32_t rgb);

// Hue, saturation and value, each 0..255 (hue 255 is a full turn).
struct THSV {
    float h, s, v;
};
// Each component clamped to 0..255.
THSV Color_HSV(float h, float s, float v);
THSV Color_RGBtoHSV(uint32_t rgb);
THSV Color_ColorToHSV(uint32_t colour);
uint32_t Color_HSVToColor(THSV hsv);
uint32_t Color_Merge(uint32_t a, uint32_t b, float t);
// Per channel a x b / 255, truncated.
uint32_t Color_Multiply(uint32_t a, uint32_t b);
