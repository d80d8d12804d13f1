// Sequences, curves, timelines, time sources and tags as the runner sees them, still without work.
#pragma once

#include <cstdint>

void INITIALIZE_Time_Main();
void FINALIZE_Time_Main();
void FINALIZE_Sequence_Main();
void FINALIZE_Timeline_Main();
bool AnimCurve_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Sequence_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Sequence_Prepare();
bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void TimeLine_Init();
bool TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool TimeLine_Prepare();
void TimeLine_Quit();
void TimeSources_Tick(int64_t elapsedMicros);
void SequenceManager_PerformInstanceEvents(class CRoom* room, int eventType, int eventSubtype);
void SequenceManager_UpdateInstancesForRoom(class CRoom* room);
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();
