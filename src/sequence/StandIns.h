// Stand-ins for what is not built yet: the step's sequence update and
// tags. They accept their calls (the tags chunk unread) and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

class CInstance;
class CRoom;
class CTimeLine;

bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void SequenceManager_UpdateInstancesForRoom(CRoom* room);

StandInTable SequenceStandIns();
