#include "audio/StandIns.h"

#include <iterator>


bool Audio_WADLoadGroups(const uint8_t*, uint32_t, const uint8_t*) { return true; }
bool Audio_WADLoadAudioDataForGroup(const uint8_t*, const uint8_t*, int) { return true; }
bool Audio_WADLoadAssets(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void InitSoundFunctions() {}

StandInTable AudioStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Audio_WADLoadGroups, "true, the chunk unread"),
        SOLVANE_STAND_IN(Audio_WADLoadAudioDataForGroup, "true, the chunk unread"),
        SOLVANE_STAND_IN(Audio_WADLoadAssets, "true, the chunk unread: no sounds"),
        SOLVANE_STAND_IN(InitSoundFunctions, "nothing: no sound functions are registered"),
    };
    return {"audio", kEntries, std::size(kEntries)};
}
