// Stand-ins for the parts of the audio front end not built yet: the audio
// chunks are accepted unread and the sound functions' registrar registers
// nothing.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

bool Audio_WADLoadGroups(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Audio_WADLoadAudioDataForGroup(const uint8_t* data, const uint8_t* base, int group);
bool Audio_WADLoadAssets(const uint8_t* data, uint32_t length, const uint8_t* base);

void InitSoundFunctions();

StandInTable AudioStandIns();
