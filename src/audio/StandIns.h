// Stand-ins for the parts of the audio front end not built yet: the sound
// functions' registrar registers nothing.
#pragma once

#include "core/StandInTable.h"

void InitSoundFunctions();

StandInTable AudioStandIns();
