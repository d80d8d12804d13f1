#include "sequence/SequenceModule.h"

void INITIALIZE_Time_Main() {}
void FINALIZE_Time_Main() {}
void FINALIZE_Sequence_Main() {}
void FINALIZE_Timeline_Main() {}
bool AnimCurve_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Sequence_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Sequence_Prepare() { return true; }
bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void TimeLine_Init() {}
bool TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool TimeLine_Prepare() { return true; }
void TimeLine_Quit() {}
void TimeSources_Tick(int64_t elapsedMicros) {}
void SequenceManager_PerformInstanceEvents(class CRoom* room, int eventType, int eventSubtype) {}
void SequenceManager_UpdateInstancesForRoom(class CRoom* room) {}
void ProcessSpriteMessageEvents() {}
void ResetSpriteMessageEvents() {}
