#include "audio/bindings/AudioVariables.h"

#include "audio/front/AudioBusStructs.h"
#include "core/RValue.h"
#include "vm/BuiltinRegistrars.h"

namespace {

// Undefined while the buses are not made (before the audio starts, or
// with audio off): a struct value without a struct would be a struct to
// typeof yet not to is_struct.
bool GV_AudioBusMain(CInstance*, int32_t, RValue* out)
{
    if (AudioBusStruct* bus = AudioBusStructManager::GetMainBusStruct()) SetObject(out, bus);
    else SetUndefined(out);
    return true;
}

const BuiltinFill kAudioVariables[] = {
    {"audio_bus_main", GV_AudioBusMain, nullptr},
};

} // namespace

void InitAudioVariables() { Variable_BuiltIn_FillAll(kAudioVariables); }
