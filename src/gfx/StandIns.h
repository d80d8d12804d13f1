// Stand-ins for the parts of the rendering core not built yet: each accepts
// its call and does no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

class CRoom;

void Graphics_EndInit();

// The shader being compiled and its stage (bit 0 set: fragment), which
// name the failing code in the header of a shader error. No compile sets
// them: a shader that fails to compile is logged, not raised as an error.
extern const char* ShaderErrorName;
extern int32_t ShaderVorP;

StandInTable GraphicsStandIns();
