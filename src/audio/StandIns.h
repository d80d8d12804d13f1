// Stand-ins for the parts of the audio front end not built yet: the audio
// chunks are accepted unread, the sound functions' registrar registers
// nothing, and the device mixes through one bus with no effects.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

namespace qxal {
class BusMixer;
}

bool Audio_WADLoadGroups(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Audio_WADLoadAudioDataForGroup(const uint8_t* data, const uint8_t* base, int group);
bool Audio_WADLoadAssets(const uint8_t* data, uint32_t length, const uint8_t* base);

void InitSoundFunctions();

// The bus mixer the device mixes through: one bus, its mix passed on as it
// is (buses with effects are not built yet). The caller owns it.
qxal::BusMixer* Audio_NewBusMixer();

StandInTable AudioStandIns();
