// Stand-ins for the UI layers and flex panels, not built yet: the chunk is
// accepted unread and shut-down does nothing.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

bool UILayers_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void FINALIZE_Yoga();

StandInTable UiStandIns();
