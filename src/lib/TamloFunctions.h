// The operating-system functions' work in each step.
#pragma once

// Once per step, from the frame's input handling: the system's pause of
// this step.
void UpdateTamloFunctions();
