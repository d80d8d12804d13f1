// The inverse of a 4 x 4 matrix of floats stored row by row, used by cameras
// and by the graphics device.
#pragma once

// Inverts in place; a singular matrix is left unchanged (false).
bool InvertMatrix4(float m[16]);
