#include "audio/front/AudioBusStructs.h"

namespace {
AudioBusStruct* g_mainBusStruct = nullptr;
} // namespace

namespace AudioBusStructManager {

void Init() {}
AudioBusStruct* CreateStruct() { return nullptr; }
AudioBusStruct* GetStruct(int32_t) { return nullptr; }
AudioBusStruct* GetMainBusStruct() { return g_mainBusStruct; }
void DestroyStruct(int32_t) {}
void Reset() { g_mainBusStruct = nullptr; }

} // namespace AudioBusStructManager

namespace AudioEffectStructManager {

AudioEffectStruct* CreateStruct(int32_t, QXObjectBase*) { return nullptr; }

} // namespace AudioEffectStructManager
