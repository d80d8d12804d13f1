// The operating system's pause: when the application stops being the one
// the player uses, the game sees a pause in exactly one step.
#pragma once

// Asks for a pause in the next step.
void RaiseOSPauseEvent();
// Once per step: turns a pending pause into this step's pause, and ends the
// pause of the step before.
void OSPause_Update();
// Whether this step is paused by the system.
bool OSPause_IsPaused();
