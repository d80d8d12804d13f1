// The audio front end as the runner sees it, still without a mixer.
#pragma once

#include <cstdint>

void Audio_Init();
void Audio_Tick();
void Audio_Quit();
void Audio_EngineReportStatus();
bool Audio_WADLoadGroups(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Audio_WADLoadAudioDataForGroup(const uint8_t* data, const uint8_t* base, int group);
bool Audio_WADLoadAssets(const uint8_t* data, uint32_t length, const uint8_t* base);
