// The built-in variables of the keyboard and the mouse, over the input state.
#pragma once

// Fills their slots of the built-in variable table.
void InitInputVariables();
