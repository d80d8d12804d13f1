// Stand-ins for sequences, curves, time sources and tags, not
// built yet: they accept their calls (their chunks unread) and do no work.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

class CInstance;
class CRoom;
class CTimeLine;

void INITIALIZE_Time_Main();
void FINALIZE_Time_Main();
bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void TimeSources_Tick(int64_t elapsedMicros);
void SequenceManager_PerformInstanceEvents(CRoom* room, int eventType, int eventSubtype);
void SequenceManager_UpdateInstancesForRoom(CRoom* room);
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();

// The step's time-source stage: passes the global source's and the delayed
// calls' accumulated time to their children, ticks the game source by the
// step's delta time, then fires the due children of all three.
void TimeSources_HandleStep(int64_t deltaMicros);

void InitTimeFunctions();

StandInTable SequenceStandIns();
