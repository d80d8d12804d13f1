#include "audio/bindings/AudioVariables.h"

#include "audio/front/AudioBusStructs.h"
#include "core/RValue.h"
#include "vm/BuiltinRegistrars.h"

namespace {

// The struct value holds no struct while the buses are not made.
bool GV_AudioBusMain(CInstance*, int32_t, RValue* out)
{
    SetObject(out, AudioBusStructManager::GetMainBusStruct());
    return true;
}

const BuiltinFill kAudioVariables[] = {
    {"audio_bus_main", GV_AudioBusMain, nullptr},
};

} // namespace

void InitAudioVariables() { Variable_BuiltIn_FillAll(kAudioVariables); }
