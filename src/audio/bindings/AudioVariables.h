// The audio built-in variable: audio_bus_main, the main bus's struct.
#pragma once

// Fills its slot of the built-in variable table.
void InitAudioVariables();
