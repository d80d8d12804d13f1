// Stand-ins for the parts of the rendering core not built yet: each accepts
// its call and does no work (the loaders accept their chunk unread, the
// vertex-buffer registrar registers nothing).
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

class CRoom;

void Graphics_EndInit();
bool EffectDefs_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void EffectsManager_StepEffectsForRoom(CRoom* room);
void InitBufferVertexFunctions();

// The shader being compiled and its stage (bit 0 set: fragment), which
// name the failing code in the header of a shader error. No compile sets
// them: a shader that fails to compile is logged, not raised as an error.
extern const char* ShaderErrorName;
extern int32_t ShaderVorP;

StandInTable GraphicsStandIns();
