// UI layers as the runner sees them, still without work.
#pragma once

#include <cstdint>

bool UILayers_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void FINALIZE_Yoga();
