// The renderer's built-in: webgl_enabled.
#pragma once

// Fills its slot of the built-in variable table.
void InitGraphicsVariables();
