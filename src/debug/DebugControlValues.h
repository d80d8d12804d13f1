// The arithmetic behind the debug-view controls, apart from drawing: where
// a stepped slider stands and what a position writes, colours between the
// script's packing and the editor's components, and which frame of a sprite
// a frame value shows.
#pragma once

#include <cstdint>

struct RValue;

// A stepped slider offers positions 0 .. SliderPositions; a step of 0 (which
// would divide by zero), or a range of more positions than the widget takes
// (half the int range), offers the one position 0.
int32_t SliderPositions(double minimum, double maximum, double step);
int32_t SliderPosition(double value, double minimum, double step);
// The value a real slider writes for a position.
double SliderValueAt(int32_t position, double minimum, double step);
// The value an integer slider writes for a position.
int32_t SliderIntValueAt(int32_t position, double minimum, double step);

// Dear ImGui's sliders refuse bounds beyond half their type's extremes (an
// assertion ends the process): the bounds a slider is drawn with, each kept
// inside those limits (a NaN bound becomes the nearer limit).
void SliderFloatRange(double minimum, double maximum, float* low, float* high);
void SliderIntRange(double minimum, double maximum, int32_t* low, int32_t* high);
// A value a float slider shows, inside the float range.
float SliderShownFloat(double value);

// Whether a bound value reads as a real, an integer or a boolean without
// the conversion raising a script error (a text that is no number, an
// array, a struct, undefined, unset): a control given such a value is drawn
// as one whose reference failed.
bool ReadsAsReal(const RValue& value);
bool ReadsAsInt32(const RValue& value);
bool ReadsAsBool(const RValue& value);

// A colour value's four bytes, lowest first (red, green, blue, alpha), as
// components 0..1.
void ColourComponents(int32_t colour, float rgba[4]);
// The value the colour editor writes: red, green and blue from the editor,
// alpha kept from the old value, each product truncated to a byte.
int64_t ColourValue(const float rgb[3], float alpha);

// The frame of a sprite of frameCount frames that a frame value shows
// (-1 frames: the first), always inside 0 .. entries-1; -1 without entries.
int32_t SpriteFrameShown(int32_t frame, int32_t frameCount, int32_t entries);
