// Angle constants in the float precision that drawing and motion work in.
#pragma once

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = 0.017453292f;
