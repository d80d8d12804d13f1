// Stand-ins for what is not built yet: the step's sequence events, sprite
// messages and tags. They accept their calls (the tags chunk
// unread) and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

class CInstance;
class CRoom;
class CTimeLine;

bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void SequenceManager_PerformInstanceEvents(CRoom* room, int eventType, int eventSubtype);
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();

StandInTable SequenceStandIns();
