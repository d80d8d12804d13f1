// The inverse of a 4 x 4 matrix of floats stored row by row, shared by the
// matrix types of cameras and of the graphics device.
#pragma once

// Inverts in place; a singular matrix is left unchanged (false).
bool InvertMatrix4(float m[16]);
