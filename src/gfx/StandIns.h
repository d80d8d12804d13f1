// Stand-ins for the parts of the rendering core not built yet: each accepts
// its call and does no work (the loaders accept their chunk unread).
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

class CRoom;

void Graphics_EndInit();
void FINALIZE_Graphics_Display();
bool EffectDefs_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void EffectsManager_StepEffectsForRoom(CRoom* room);

StandInTable GraphicsStandIns();
