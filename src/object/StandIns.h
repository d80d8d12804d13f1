// Stand-ins for paths, not built yet: they accept their
// calls (the path chunk unread) and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Path_Init();
bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Path_Quit();
void INITIALIZE_Path();

StandInTable ObjectStandIns();
