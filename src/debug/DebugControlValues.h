// The arithmetic behind the debug-view controls, apart from drawing: where
// a stepped slider stands and what a position writes, colours between the
// script's packing and the editor's components, and which frame of a sprite
// a frame value shows.
#pragma once

#include <cstdint>

// A stepped slider offers positions 0 .. SliderPositions; a step of 0 (which
// would divide by zero) offers the one position 0.
int32_t SliderPositions(double minimum, double maximum, double step);
int32_t SliderPosition(double value, double minimum, double step);
// The value a real slider writes for a position.
double SliderValueAt(int32_t position, double minimum, double step);
// The value an integer slider writes for a position.
int32_t SliderIntValueAt(int32_t position, double minimum, double step);

// A colour value's four bytes, lowest first (red, green, blue, alpha), as
// components 0..1.
void ColourComponents(int32_t colour, float rgba[4]);
// The value the colour editor writes: red, green and blue from the editor,
// alpha kept from the old value, each product truncated to a byte.
int64_t ColourValue(const float rgb[3], float alpha);

// The frame of a sprite of frameCount frames that a frame value shows
// (-1 frames: the first), always inside 0 .. entries-1; -1 without entries.
int32_t SpriteFrameShown(int32_t frame, int32_t frameCount, int32_t entries);
