// Stand-ins for what is not built yet: the tags. They accept their calls
// (the tags chunk unread) and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base);

StandInTable SequenceStandIns();
